// The C render functions on configurations decoded from the input: the first bytes choose the
// format, the settings (invalid codes included) and how many messages, tools and documents there
// are; texts follow, each behind a length byte; a custom template, when chosen, is the rest of the
// input. Every result keeps the C face's rules, only an ill-formed template may fail internally,
// and rendering the same record twice gives the same result.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "c_result_tree.h"
#include "util/utf8.h"
#include "varrow_tarvo.h"

using namespace vt::fuzz;

namespace {

// Reads the input front to back, one byte at a time. Once the input is exhausted every read gives
// 0, so a short input decodes as switches off and counts of zero rather than failing. Each text is
// kept in texts_, so the reader must outlive every record that points into it; here it is a local
// of LLVMFuzzerTestOneInput, which also holds the render calls.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

  // Past the end, at_ stays at data_.size() and the byte reads as 0.
  std::uint8_t byte() { return at_ < data_.size() ? data_[at_++] : 0; }
  // Only the low bit counts: 0x03 gives true and 0x02 gives false.
  bool bit() { return byte() & 1; }

  // A text of up to 255 bytes behind its length byte; NUL bytes end C texts, so they are left out.
  const char* text() {
    // The length byte counts input bytes, not kept characters, and the loop also stops at the end
    // of the input. For example, length 3 over 'a', 0, 'b' consumes three bytes and gives "ab";
    // length 10 with four bytes left gives at most four characters.
    const std::size_t length = byte();
    // A deque's emplace_back never moves the elements already in it, so every pointer returned
    // earlier stays valid.
    std::string& text = texts_.emplace_back();
    for (std::size_t i = 0; i < length && at_ < data_.size(); ++i, ++at_)
      if (data_[at_] != 0)
        text.push_back(static_cast<char>(data_[at_]));
    return text.c_str();
  }

  // One switch byte is always read, even when no text follows it.
  const char* optional_text() { return bit() ? text() : nullptr; }

  // Consumes everything that is left, so any read after this one gets 0 or an empty text; it must
  // be the last read.
  const char* rest() {
    std::string& text = texts_.emplace_back();
    for (; at_ < data_.size(); ++at_)
      if (data_[at_] != 0)
        text.push_back(static_cast<char>(data_[at_]));
    return text.c_str();
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
  // Stable addresses for the C records that point into them.
  std::deque<std::string> texts_;
};

// A byte picks an id modulo 12; for example, byte 13 picks index 1, "vtx3-v2". The list includes
// "" and "nope", so ids beyond the first ten reach the renderer too.
constexpr std::array<const char*, 12> kTemplateIds = {
    "vtx3-v1", "vtx3-v2", "vtx3-v3",     "vtx4-v1",        "vtx4-v2", "vtx4-hf",
    "vtx4_hf", "vtx5",    "vtx5-strict", "vtx5-no-escape", "",        "nope"};

// Everything a decoded record points at.
struct Storage {
  // Deques hold elements whose addresses go into records, such as &images.emplace_back() and
  // parts.data(), because growing a deque never relocates them. tool_calls and citations are sized
  // once per input before they are filled. messages, tools and documents are complete before
  // fill_shared_fields takes their data().
  std::deque<std::vector<CContent>> contents;
  std::deque<CImage> images;
  std::vector<std::vector<CToolCall>> tool_calls;
  std::deque<std::vector<std::size_t>> indices;
  std::deque<std::vector<CSource>> sources;
  std::vector<std::vector<CFilterCitation>> citations;
  std::vector<CMessage> messages;
  std::vector<CTool> tools;
  std::vector<const char*> documents;
};

// Bits 0 to 2 of the shape byte give the type (0 to 7). Bits 3 to 6 each read one text, in the
// order text, thinking, image, document. Bit 7 adds 0 to 3 nested parts. For example, shape 0x89
// gives type 1, reads a text, then reads a part-count byte.
CContent read_content(ByteReader& in, Storage& storage, int depth) {
  CContent content{};
  const std::uint8_t shape = in.byte();
  content.type = shape & 7;
  if (shape & 0x08)
    content.text = in.text();
  if (shape & 0x10)
    content.thinking = in.text();
  if (shape & 0x20)
    content.image = &storage.images.emplace_back(CImage{in.text()});
  if (shape & 0x40)
    content.document = in.text();
  // Only top-level content can hold parts. At depth 1, bit 7 is ignored and no count byte is read,
  // so nesting stops after one level.
  if ((shape & 0x80) && depth == 0) {
    // This reference stays valid while the nested read_content calls add more vectors to
    // storage.contents, because the container is a deque.
    std::vector<CContent>& parts = storage.contents.emplace_back();
    const std::size_t count = in.byte() & 3;
    for (std::size_t i = 0; i < count; ++i)
      parts.push_back(read_content(in, storage, depth + 1));
    content.multipart = parts.data();
    content.multipart_len = parts.size();
  }
  return content;
}

void read_messages(ByteReader& in, Storage& storage, std::size_t count) {
  // Sized before the loop so that storage.tool_calls[m] and storage.citations[m] exist for every
  // message.
  storage.tool_calls.resize(count);
  storage.citations.resize(count);
  for (std::size_t m = 0; m < count; ++m) {
    CMessage message{};
    // Bits 0 to 2 give the role, bits 3 and 4 give 0 to 3 contents, bit 5 gives 0 or 1 tool calls,
    // bit 6 gives a tool_call_id and bit 7 gives one citation. For example, 0x6A gives role 2, one
    // content, one tool call and an id, but no citation.
    const std::uint8_t shape = in.byte();
    message.role = shape & 7;
    std::vector<CContent>& contents = storage.contents.emplace_back();
    for (std::size_t i = 0, n = (shape >> 3) & 3; i < n; ++i)
      contents.push_back(read_content(in, storage, 0));
    message.content = contents.data();
    message.content_len = contents.size();
    for (std::size_t i = 0, n = (shape >> 5) & 1; i < n; ++i)
      storage.tool_calls[m].push_back(CToolCall{in.text(), in.text(), in.text()});
    message.tool_calls = storage.tool_calls[m].data();
    message.tool_calls_len = storage.tool_calls[m].size();
    if (shape & 0x40)
      message.tool_call_id = in.text();
    if (shape & 0x80) {
      CFilterCitation citation{};
      // Both indices are raw bytes, so a citation whose start is after its end also reaches the
      // renderer.
      citation.start_index = in.byte();
      citation.end_index = in.byte();
      // The record's text field is a non-const char*; the characters stay owned by the reader.
      citation.text = const_cast<char*>(in.optional_text());
      std::vector<std::size_t>& result_indices = storage.indices.emplace_back();
      for (std::size_t i = 0, n = in.byte() & 3; i < n; ++i)
        result_indices.push_back(in.byte());
      std::vector<CSource>& sources = storage.sources.emplace_back();
      // The tool-call index byte is read after the result indices.
      sources.push_back(CSource{in.byte(), result_indices.data(), result_indices.size()});
      citation.sources = sources.data();
      citation.sources_len = sources.size();
      citation.is_thinking = in.bit();
      storage.citations[m].push_back(citation);
    }
    // A message without a citation points at an empty vector with a count of 0.
    message.citations = storage.citations[m].data();
    message.citations_len = storage.citations[m].size();
    storage.messages.push_back(message);
  }
}

// Settings shared by both record formats; a null pointer means unset. The liquid and jinja
// templates start as "" rather than null. At most one of them receives the custom template, chosen
// by use_jinja.
struct Common {
  bool use_jinja = false;
  const char* template_id = nullptr;
  const char* liquid = "";
  const char* jinja = "";
  const char* dev_instruction = nullptr;
  const char* response_prefix = nullptr;
  const char* json_schema = nullptr;
  bool json_mode = false;
  const char* additional_template_fields = nullptr;
  const char* escaped_special_tokens = nullptr;
};

// The fields the format-3 and format-4 records share.
template <class Options>
void fill_shared_fields(Options& options, const Common& common, const Storage& storage) {
  // The stored data() pointers are only valid as long as storage is not changed, so this must run
  // after all reading is done.
  options.messages = storage.messages.data();
  options.messages_len = storage.messages.size();
  options.template_id = common.template_id;
  options.template_ = common.liquid;
  options.template_jinja = common.jinja;
  options.use_jinja = common.use_jinja;
  options.dev_instruction = common.dev_instruction;
  options.documents = storage.documents.data();
  options.documents_len = storage.documents.size();
  options.available_tools = storage.tools.data();
  options.available_tools_len = storage.tools.size();
  options.response_prefix = common.response_prefix;
  options.json_schema = common.json_schema;
  options.json_mode = common.json_mode;
  options.additional_template_fields = common.additional_template_fields;
  options.escaped_special_tokens = common.escaped_special_tokens;
}

// Renders twice and checks the result; an internal failure is allowed only for a template that
// is not valid UTF-8.
template <class Options, class Render>
void render_and_check(const Options& options, Render render, const Common& common) {
  // An error that starts with "internal error: " is accepted only when one of the two templates is
  // not valid UTF-8. Because the unused slot stays "", that means the custom template.
  CRenderResult* first = render(&options);
  check_render_result(first);
  if (first->error != nullptr && std::string_view(first->error).starts_with("internal error: "))
    require(!vt::utf8::is_valid(common.liquid) || !vt::utf8::is_valid(common.jinja),
            "only an ill-formed template fails internally");
  CRenderResult* second = render(&options);
  check_render_result(second);
  // Two texts are the same when both are null, or when neither is null and their characters match;
  // null and "" count as different.
  const auto same = [](const char* a, const char* b) {
    return (a == nullptr) == (b == nullptr) && (a == nullptr || std::string_view(a) == b);
  };
  require(same(first->text, second->text) && same(first->error, second->error),
          "a second render gives the same result");
  // Both results are freed only after the comparison, because same() reads from both.
  tarvo_render_result_free(first);
  tarvo_render_result_free(second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in(std::span(data, size));
  // Five header bytes come first. After them the reads follow a fixed order: template id byte, dev
  // instruction, response prefix, JSON schema, additional fields, escaped tokens, messages, tools,
  // documents, platform instruction, and finally the custom template.
  const std::uint8_t shape = in.byte();
  const std::uint8_t settings = in.byte();
  const std::uint8_t more_settings = in.byte();
  const std::uint8_t counts = in.byte();
  const std::uint8_t switches = in.byte();
  // Low bits 0, 1, 2 and 3 map to formats 0, 1, 2 and 0, so format 0 gets two of the four values.
  const int format = (shape & 3) % 3;

  Common common;
  common.use_jinja = shape & 0x04;
  if (shape & 0x08)
    common.template_id = kTemplateIds[in.byte() % kTemplateIds.size()];
  if (shape & 0x20)
    common.dev_instruction = in.text();
  if (shape & 0x40)
    common.response_prefix = in.text();
  common.json_mode = shape & 0x80;
  if (counts & 0x80)
    common.json_schema = in.text();
  if (switches & 0x04)
    common.additional_template_fields = in.text();
  if (switches & 0x08)
    common.escaped_special_tokens = in.text();

  Storage storage;
  // Bits 0 to 2 of counts give 0 to 7 messages, bits 3 and 4 give tools, bits 5 and 6 give
  // documents, and bit 7 gives a schema. For example, 0xAB gives 3 messages, 1 tool, 1 document
  // and a schema.
  read_messages(in, storage, counts & 7);
  for (std::size_t i = 0, n = (counts >> 3) & 3; i < n; ++i)
    storage.tools.push_back(CTool{in.text(), in.text(), in.optional_text()});
  for (std::size_t i = 0, n = (counts >> 5) & 3; i < n; ++i)
    storage.documents.push_back(in.optional_text());
  // Read for every format, so the rest of the input has the same layout whichever format is
  // chosen; only formats 1 and 2 use it.
  const char* platform_instruction = (switches & 0x02) ? in.text() : nullptr;
  if (shape & 0x10)
    (common.use_jinja ? common.jinja : common.liquid) = in.rest();

  // Each nibble holds a code in bits 0 to 2 and a presence flag in bit 3. For example, settings
  // 0x9B gives code 3 with its flag set, and the high nibble 0x9 gives code 1 with its flag set.
  // Codes up to 7 are passed on unchecked.
  const auto code = [](std::uint8_t nibble) { return static_cast<std::int32_t>(nibble & 7); };
  const auto has = [](std::uint8_t nibble) { return (nibble & 8) != 0; };
  // Only format 0 reads the high nibble of settings as a second setting and uses skip_preamble.
  if (format == 0) {
    CRenderVtx3Options options{};
    fill_shared_fields(options, common, storage);
    options.safety_mode = code(settings);
    options.has_safety_mode = has(settings);
    options.citation_quality = code(settings >> 4);
    options.has_citation_quality = has(settings >> 4);
    options.reasoning_type = code(more_settings);
    options.has_reasoning_type = has(more_settings);
    options.skip_preamble = switches & 0x01;
    render_and_check(options, tarvo_render_vtx3, common);
    return 0;
  }
  // Formats 1 and 2 fill the same record and differ only in which render function receives it.
  CRenderVtx4Options options{};
  fill_shared_fields(options, common, storage);
  options.platform_instruction = platform_instruction;
  options.grounding = code(settings);
  options.has_grounding = has(settings);
  options.reasoning_type = code(more_settings);
  options.has_reasoning_type = has(more_settings);
  render_and_check(options, format == 1 ? tarvo_render_vtx4 : tarvo_render_vtx5, common);
  return 0;
}
