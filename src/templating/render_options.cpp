/*
 * Reads a JSON value into a format-3 or a format-4/5 render configuration. Each format has a
 * constant table of entries (key name, presence and member reader) that model::read_record walks.
 * read_options starts from a default-constructed record, so the defaults the header lists are in
 * place before any key is read. Keys that need a special reader name it: the two template texts
 * are read as borrowed text, documents as a document list, the extra fields as a JSON object and
 * the escapes as a text map.
 */
#include "templating/render_options.h"

#include "model/conversation_reader.h"
#include "model/record_reader.h"
#include "util/try.h"

namespace vt::templating {

namespace {

using model::Presence;
using model::read_member;
using model::read_member_with;
using model::ReadStatus;
using model::RecordSpec;
using model::UnknownKeys;

using V3 = RenderVtx3Options;
// Entry order is also the position order for array input: element 0 is messages, 1 is template_id,
// and so on, so reordering entries changes what positional input means. The count 17 must match
// the entries, and UnknownKeys::refuse rejects any key not listed.
constexpr RecordSpec<V3, 17> kVtx3Spec{
    "RenderVtx3Options",
    UnknownKeys::refuse,
    {{
        {"messages", Presence::defaulted, read_member<&V3::messages>},
        {"template_id", Presence::defaulted, read_member<&V3::template_id>},
        {"template", Presence::defaulted,
         read_member_with<&V3::template_, model::read_borrowed_text>},
        {"template_jinja", Presence::defaulted,
         read_member_with<&V3::template_jinja, model::read_borrowed_text>},
        {"use_jinja", Presence::defaulted, read_member<&V3::use_jinja>},
        {"dev_instruction", Presence::defaulted, read_member<&V3::dev_instruction>},
        {"documents", Presence::defaulted,
         read_member_with<&V3::documents, model::read_document_list>},
        {"available_tools", Presence::defaulted, read_member<&V3::available_tools>},
        {"safety_mode", Presence::defaulted, read_member<&V3::safety_mode>},
        {"citation_quality", Presence::defaulted, read_member<&V3::citation_quality>},
        {"reasoning_type", Presence::defaulted, read_member<&V3::reasoning_type>},
        {"skip_preamble", Presence::defaulted, read_member<&V3::skip_preamble>},
        {"response_prefix", Presence::defaulted, read_member<&V3::response_prefix>},
        {"json_schema", Presence::defaulted, read_member<&V3::json_schema>},
        {"json_mode", Presence::defaulted, read_member<&V3::json_mode>},
        {"additional_template_fields", Presence::defaulted,
         read_member_with<&V3::additional_template_fields, model::read_json_object>},
        {"escaped_special_tokens", Presence::defaulted,
         read_member_with<&V3::escaped_special_tokens, model::read_text_map>},
    }}};

using V4 = RenderVtx4Options;
// No safety_mode, citation_quality or skip_preamble here; platform_instruction and grounding come
// in, so positions differ from format 3 (position 6 is platform_instruction). vtx5_mode has no
// entry at all.
constexpr RecordSpec<V4, 16> kVtx4Spec{
    "RenderVtx4Options",
    UnknownKeys::refuse,
    {{
        {"messages", Presence::defaulted, read_member<&V4::messages>},
        {"template_id", Presence::defaulted, read_member<&V4::template_id>},
        {"template", Presence::defaulted,
         read_member_with<&V4::template_, model::read_borrowed_text>},
        {"template_jinja", Presence::defaulted,
         read_member_with<&V4::template_jinja, model::read_borrowed_text>},
        {"use_jinja", Presence::defaulted, read_member<&V4::use_jinja>},
        {"dev_instruction", Presence::defaulted, read_member<&V4::dev_instruction>},
        {"platform_instruction", Presence::defaulted, read_member<&V4::platform_instruction>},
        {"documents", Presence::defaulted,
         read_member_with<&V4::documents, model::read_document_list>},
        {"available_tools", Presence::defaulted, read_member<&V4::available_tools>},
        {"grounding", Presence::defaulted, read_member<&V4::grounding>},
        {"reasoning_type", Presence::defaulted, read_member<&V4::reasoning_type>},
        {"response_prefix", Presence::defaulted, read_member<&V4::response_prefix>},
        {"json_schema", Presence::defaulted, read_member<&V4::json_schema>},
        {"json_mode", Presence::defaulted, read_member<&V4::json_mode>},
        {"additional_template_fields", Presence::defaulted,
         read_member_with<&V4::additional_template_fields, model::read_json_object>},
        {"escaped_special_tokens", Presence::defaulted,
         read_member_with<&V4::escaped_special_tokens, model::read_text_map>},
    }}};

// One reader for both formats, with N taken from the table's type.
template <class Record, std::size_t N>
model::ReadResult<Record> read_options(const json::Value& value,
                                       const RecordSpec<Record, N>& spec) {
  // Default-constructed first, so defaults such as the built-in Liquid template and citations on
  // stay until a key overwrites them.
  Record options;
  // On failure the read error is returned and the partly filled record is dropped.
  VT_TRY(model::read_record(value, spec, options));
  return options;
}

}  // namespace

model::ReadResult<RenderVtx3Options> read_render_vtx3_options(const json::Value& value) {
  return read_options(value, kVtx3Spec);
}

// Format 5 has no reader of its own and reads this format-4 record.
model::ReadResult<RenderVtx4Options> read_render_vtx4_options(const json::Value& value) {
  return read_options(value, kVtx4Spec);
}

}  // namespace vt::templating
