// Citation tags written back into the text of an earlier answer, so that the model sees which spans
// it cited: "<zq>" before a span, "</zq: {label}>" after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/citation.h"

namespace vt::templating {

struct CitationInsertInfo {
  // Empty for an opening tag.
  std::string label;
  // The Unicode scalar before which the tag goes; the text's scalar count for a tag after the end.
  std::uint64_t position = 0;
  bool closing = false;
};

// The sources grouped by tool-call index in order of first appearance, each group written as
// "{index}:[{result indices joined by ','}]", groups joined by ','. Repeated result indices stay.
std::string citation_label(const model::FilterCitation& citation);

// Appends the opening tag at the citation's start and the closing tag, with its label, at its end.
void append_citation_tags(const model::FilterCitation& citation,
                          std::vector<CitationInsertInfo>& tags);

// Writes every tag before the scalar at its position (tags at one position in the order given;
// `tags` is sorted stably in place). Tags past the end of the text are dropped.
std::string build_text_with_citation(std::string_view text, std::vector<CitationInsertInfo>& tags);

}  // namespace vt::templating
