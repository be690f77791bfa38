#include "templating/citation_markup.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <utility>

namespace vt::templating {

namespace {

bool starts_scalar(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

void append_tag(const CitationInsertInfo& tag, std::string& out) {
  if (!tag.closing) {
    out += "<zq>";
    return;
  }
  out += "</zq: ";
  out += tag.label;
  out += '>';
}

// By position, tags at one position in their given order. (std::stable_sort would do, but its
// temporary buffer is deprecated in the standard library that clang builds against here.)
void sort_by_position_stably(std::vector<CitationInsertInfo>& tags) {
  std::vector<std::size_t> order(tags.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&tags](std::size_t a, std::size_t b) {
    return tags[a].position != tags[b].position ? tags[a].position < tags[b].position : a < b;
  });
  std::vector<CitationInsertInfo> sorted;
  sorted.reserve(tags.size());
  for (const std::size_t i : order) {
    sorted.push_back(std::move(tags[i]));
  }
  tags = std::move(sorted);
}

}  // namespace

std::string citation_label(const model::FilterCitation& citation) {
  std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> groups;
  // Tool-call index -> its group, so that many sources of distinct calls stay linear.
  std::unordered_map<std::uint64_t, std::size_t> group_of_call;
  for (const model::Source& source : citation.sources) {
    const auto [found, added] = group_of_call.try_emplace(source.tool_call_index, groups.size());
    if (added) {
      groups.push_back({source.tool_call_index, {}});
    }
    std::vector<std::uint64_t>& indices = groups[found->second].second;
    indices.insert(indices.end(), source.tool_result_indices.begin(),
                   source.tool_result_indices.end());
  }
  std::string label;
  for (const auto& [tool_call_index, result_indices] : groups) {
    if (!label.empty()) {
      label += ',';
    }
    label += std::to_string(tool_call_index);
    label += ":[";
    for (std::size_t i = 0; i < result_indices.size(); ++i) {
      if (i > 0) {
        label += ',';
      }
      label += std::to_string(result_indices[i]);
    }
    label += ']';
  }
  return label;
}

void append_citation_tags(const model::FilterCitation& citation,
                          std::vector<CitationInsertInfo>& tags) {
  tags.push_back({"", citation.start_index, false});
  tags.push_back({citation_label(citation), citation.end_index, true});
}

std::string build_text_with_citation(std::string_view text, std::vector<CitationInsertInfo>& tags) {
  if (tags.empty()) {
    return std::string(text);
  }
  sort_by_position_stably(tags);
  std::string out;
  out.reserve(text.size() + tags.size() * 8);
  auto next_tag = tags.begin();
  std::uint64_t scalar = 0;
  // The text between two tag positions is copied as one run.
  std::size_t copied = 0;
  for (std::size_t at = 0; at < text.size() && next_tag != tags.end(); ++at) {
    if (!starts_scalar(text[at])) {
      continue;
    }
    if (next_tag->position == scalar) {
      out.append(text, copied, at - copied);
      copied = at;
      for (; next_tag != tags.end() && next_tag->position == scalar; ++next_tag) {
        append_tag(*next_tag, out);
      }
    }
    ++scalar;
  }
  out.append(text, copied);
  if (next_tag != tags.end()) {
    // The whole text was scanned, so `scalar` counts all its characters.
    for (; next_tag != tags.end() && next_tag->position == scalar; ++next_tag) {
      append_tag(*next_tag, out);
    }
  }
  return out;
}

}  // namespace vt::templating
