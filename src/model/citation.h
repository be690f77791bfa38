// Citation records: produced by the streaming filter, read back from earlier messages by rendering.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vt::model {

struct Source {
  std::uint64_t tool_call_index = 0;
  std::vector<std::uint64_t> tool_result_indices;
  // One identifier per result index when the filter has a lookup row for the call; else empty.
  std::vector<std::string> document_ids;

  bool operator==(const Source&) const = default;
};

struct FilterCitation {
  // Unicode scalar positions in the current answer or reasoning segment, end exclusive.
  std::uint64_t start_index = 0;
  std::uint64_t end_index = 0;
  std::string text;
  std::vector<Source> sources;
  bool is_thinking = false;

  bool operator==(const FilterCitation&) const = default;
};

}  // namespace vt::model
