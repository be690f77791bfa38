// The C render records read into the core's render configurations. The C record is only read;
// the result owns copies of everything except the two template texts, which it borrows from the
// C record, so the record must outlive the result's use.
//
// Texts are decoded leniently (each ill-formed UTF-8 sequence becomes U+FFFD), the two template
// texts strictly: an ill-formed template is an internal failure. JSON texts never fail: a NULL or
// unreadable text takes its field's fallback.
#pragma once

#include <optional>

#include "json/value.h"
#include "model/citation.h"
#include "model/message.h"
#include "templating/render_options.h"
#include "varrow_tarvo.h"

namespace vt::capi {

// Multipart items nest at most this deep, as deep as the JSON reader lets objects nest.
inline constexpr std::size_t kMaxMultipartDepth = 127;

// Exactly one JSON value with only white space around it, or nothing (NULL included).
std::optional<json::Value> parse_json_value(const char* text);
// As parse_json_value, and the value must be an object.
std::optional<json::Value> parse_json_object(const char* text);

model::Message convert_cmessage(const CMessage& message);
// Multipart nested deeper than kMaxMultipartDepth is an internal failure.
model::Content convert_ccontent(const CContent& content);
model::Tool convert_ctool(const CTool& tool);
model::ToolCall convert_ctool_call(const CToolCall& call);
model::FilterCitation convert_ccitation(const CFilterCitation& citation);

templating::RenderVtx3Options convert_vtx3_options(const CRenderVtx3Options& options);
// The format-5 switch stays off; the format-5 render sets it.
templating::RenderVtx4Options convert_vtx4_options(const CRenderVtx4Options& options);

}  // namespace vt::capi
