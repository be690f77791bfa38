// How the filter targets read their input: the first bytes choose the presets and every option
// switch, the rest is the generation, cut into tokens wherever it holds the byte 0xFF (a byte that
// never occurs in UTF-8). Cuts never fall inside a character, and NUL bytes are left out, so that
// the C face receives each token as the same characters the whole text holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parsing/options.h"
#include "varrow_tarvo.h"

namespace vt::fuzz {

// The order matters: read_filter_choice casts bit numbers to this enum, so bit 0 is Vtx3 and bit 5
// is SearchQuery.
enum class Preset { Vtx3, Vtx4, Vtx5, Rag, MultiHop, SearchQuery };

// core_options and c_options apply these choices in the same order, so the core filter and the C
// filter get the same configuration.
struct FilterChoice {
  // Applied in this order.
  std::vector<Preset> presets;
  // Always one of 1, 0, 2 or 5.
  std::uint64_t chunk_size = 1;
  bool left_trimmed = false;
  bool right_trimmed = false;
  bool stream_tool_actions = false;
  bool stream_processed_params = false;
  bool stream_non_grounded_answer = false;
  // Unset: the step is not applied.
  int zarn_decode_xml_text = -1;
  int zarn_nested_xml = -1;
  std::vector<std::string> inclusive_stops;
  std::vector<std::string> exclusive_stops;
  std::string removed_token;  // empty: none removed
  // Always holds at least one token, which may be empty.
  std::vector<std::string> tokens;

  // Tokens are never changed after reading, so the whole text is the generation without its 0xFF
  // and NUL bytes.
  std::string whole_text() const {
    std::string text;
    for (const std::string& token : tokens)
      text += token;
    return text;
  }
};

// Header bytes missing from a short input read as 0.
inline constexpr std::size_t kHeaderBytes = 4;
inline constexpr unsigned char kCut = 0xFF;

// Stops and removable tokens are taken from texts the presets know, so that they meet real keys.
inline constexpr std::array<std::string_view, 8> kKnownTexts = {
    "<|END_RESPONSE|>", "<|START_", "STOP", "|||", "\n", "<zq>", "</zarn:tool_calls>", "Answer:"};

// Bits 0 to 5 of header[0] add presets in enum order, and bit 6 repeats the first one. For
// example, 0x45 gives Vtx3, Vtx5, Vtx3.
inline FilterChoice read_filter_choice(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, kHeaderBytes> header{};
  for (std::size_t i = 0; i < header.size() && i < data.size(); ++i)
    header[i] = data[i];
  FilterChoice choice;
  for (int bit = 0; bit < 6; ++bit) {
    if (header[0] & (1u << bit))
      choice.presets.push_back(static_cast<Preset>(bit));
  }
  if (header[0] & 0x40)  // the first preset once more, after the others
    if (!choice.presets.empty())
      choice.presets.push_back(choice.presets.front());
  const std::uint8_t switches = header[1];
  choice.left_trimmed = switches & 0x01;
  choice.right_trimmed = switches & 0x02;
  choice.stream_tool_actions = switches & 0x04;
  choice.stream_processed_params = switches & 0x08;
  choice.stream_non_grounded_answer = switches & 0x10;
  // Bit 5 of switches sets the XML-decoding step and bit 6 gives its value. Bit 7 sets the
  // nested-XML step, but its value comes from bit 7 of header[2].
  if (switches & 0x20)
    choice.zarn_decode_xml_text = (switches & 0x40) ? 1 : 0;
  if (switches & 0x80)
    choice.zarn_nested_xml = (header[2] & 0x80) ? 1 : 0;
  static constexpr std::array<std::uint64_t, 4> kChunkSizes = {1, 0, 2, 5};
  // The two low bits of header[2] pick a chunk size: 0b10 gives 2.
  choice.chunk_size = kChunkSizes[header[2] & 0x03];
  // Bits 0 to 2 of header[3] pick the inclusive stop, bits 3 to 5 the exclusive stop and bits 6
  // and 7 the removed token, which can only be one of the first four texts. For example, 0x4B
  // picks "|||", "<|START_" and "<|START_". Bits 2, 3 and 4 of header[2] decide which of them
  // apply.
  const std::string_view known = kKnownTexts[header[3] & 0x07];
  if (header[2] & 0x04)
    choice.inclusive_stops.emplace_back(known);
  if (header[2] & 0x08)
    choice.exclusive_stops.emplace_back(kKnownTexts[(header[3] >> 3) & 0x07]);
  if (header[2] & 0x10)
    choice.removed_token = kKnownTexts[(header[3] >> 6) & 0x03];

  std::string token;
  // When the input is no longer than the header, there is no generation, and the result is one
  // empty token.
  const std::span<const std::uint8_t> rest =
      data.size() > kHeaderBytes ? data.subspan(kHeaderBytes) : std::span<const std::uint8_t>{};
  bool cut_wanted = false;
  // A 0xFF byte only asks for a cut; the cut happens before the next byte that does not continue a
  // UTF-8 character. For example, C3 FF A9 41 keeps C3 A9 together and starts the new token at 41.
  // Several 0xFF bytes in a row give one cut, and a trailing 0xFF gives none.
  for (const std::uint8_t byte : rest) {
    if (byte == kCut) {
      cut_wanted = true;
      continue;
    }
    // A NUL byte is dropped without cancelling a pending cut.
    if (byte == 0)
      continue;
    const bool continuation = (byte & 0xC0) == 0x80;
    if (cut_wanted && !continuation) {
      choice.tokens.push_back(std::move(token));
      token.clear();
      cut_wanted = false;
    }
    token.push_back(static_cast<char>(byte));
  }
  // The last token is always added, even when it is empty.
  choice.tokens.push_back(std::move(token));
  return choice;
}

// The same options as core values and through the C builders.
inline parsing::FilterOptions core_options(const FilterChoice& choice) {
  // Each builder returns a new value that is assigned back. Presets come first, in their listed
  // order, then the chunk size, then the switches, matching the order of the C calls in c_options.
  parsing::FilterOptions options;
  for (const Preset preset : choice.presets) {
    switch (preset) {
      case Preset::Vtx3:
        options = options.vtx3();
        break;
      case Preset::Vtx4:
        options = options.vtx4();
        break;
      case Preset::Vtx5:
        options = options.vtx5();
        break;
      case Preset::Rag:
        options = options.handle_rag();
        break;
      case Preset::MultiHop:
        options = options.handle_multi_hop();
        break;
      case Preset::SearchQuery:
        options = options.handle_search_query();
        break;
    }
  }
  // Always set, including a chunk size of 0.
  options = options.with_chunk_size(choice.chunk_size);
  if (choice.left_trimmed)
    options = options.with_left_trimmed();
  if (choice.right_trimmed)
    options = options.with_right_trimmed();
  if (choice.stream_tool_actions)
    options = options.with_stream_tool_actions();
  if (choice.stream_processed_params)
    options = options.with_stream_processed_params();
  if (choice.stream_non_grounded_answer)
    options = options.with_stream_non_grounded_answer();
  if (choice.zarn_decode_xml_text >= 0)
    options = options.with_zarn_decode_xml_text(choice.zarn_decode_xml_text == 1);
  if (choice.zarn_nested_xml >= 0)
    options = options.with_zarn_nested_xml(choice.zarn_nested_xml == 1);
  if (!choice.inclusive_stops.empty())
    options = options.with_inclusive_stops(choice.inclusive_stops);
  if (!choice.exclusive_stops.empty())
    options = options.with_exclusive_stops(choice.exclusive_stops);
  if (!choice.removed_token.empty())
    options = options.remove_token(choice.removed_token);
  return options;
}

// The pointers refer into texts, so they are only valid while texts lives unchanged.
inline std::vector<const char*> c_texts(const std::vector<std::string>& texts) {
  std::vector<const char*> pointers;
  for (const std::string& text : texts)
    pointers.push_back(text.c_str());
  return pointers;
}

// A new options handle for tarvo_filter_options_free.
inline FilterOptions* c_options(const FilterChoice& choice) {
  // The same steps as core_options, in the same order, applied in place to one handle that the
  // caller must free.
  FilterOptions* options = tarvo_filter_options_new();
  for (const Preset preset : choice.presets) {
    switch (preset) {
      case Preset::Vtx3:
        tarvo_filter_options_vtx3(options);
        break;
      case Preset::Vtx4:
        tarvo_filter_options_vtx4(options);
        break;
      case Preset::Vtx5:
        tarvo_filter_options_vtx5(options);
        break;
      case Preset::Rag:
        tarvo_filter_options_handle_rag(options);
        break;
      case Preset::MultiHop:
        tarvo_filter_options_handle_multi_hop(options);
        break;
      case Preset::SearchQuery:
        tarvo_filter_options_handle_search_query(options);
        break;
    }
  }
  tarvo_filter_options_with_chunk_size(options, choice.chunk_size);
  if (choice.left_trimmed)
    tarvo_filter_options_with_left_trimmed(options);
  if (choice.right_trimmed)
    tarvo_filter_options_with_right_trimmed(options);
  if (choice.stream_tool_actions)
    tarvo_filter_options_stream_tool_actions(options);
  if (choice.stream_processed_params)
    tarvo_filter_options_stream_processed_params(options);
  if (choice.stream_non_grounded_answer)
    tarvo_filter_options_stream_non_grounded_answer(options);
  if (choice.zarn_decode_xml_text >= 0)
    tarvo_filter_options_zarn_decode_xml_text(options, choice.zarn_decode_xml_text == 1);
  if (choice.zarn_nested_xml >= 0)
    tarvo_filter_options_zarn_nested_xml(options, choice.zarn_nested_xml == 1);
  if (!choice.inclusive_stops.empty()) {
    // The pointer array lives only in this block, for the duration of the call; the strings belong
    // to choice.
    const std::vector<const char*> stops = c_texts(choice.inclusive_stops);
    tarvo_filter_options_with_inclusive_stops(options, stops.data(), stops.size());
  }
  if (!choice.exclusive_stops.empty()) {
    const std::vector<const char*> stops = c_texts(choice.exclusive_stops);
    tarvo_filter_options_with_exclusive_stops(options, stops.data(), stops.size());
  }
  if (!choice.removed_token.empty())
    tarvo_filter_options_remove_token(options, choice.removed_token.c_str());
  return options;
}

}  // namespace vt::fuzz
