/*
 * Resolves the text identifiers of the built-in Jinja templates to enum values, and the enum
 * values to their source texts. Each family has a fixed name table that find_id searches in order,
 * and a switch from id to source. The render code calls from_str and then source.
 */
#include "templating/template_ids.h"

#include <span>
#include <string>

#include "templating/builtin_templates.h"

namespace vt::templating {
namespace {

template <class Id>
struct NamedId {
  std::string_view name;
  Id id;
};

template <class Id>
std::expected<Id, TarvoError> find_id(std::string_view name, std::span<const NamedId<Id>> table) {
  // Exact, case-sensitive comparison in table order; several names may map to one value, as
  // "vtx4-hf" and "vtx4_hf" both give vtx4_hf.
  for (const NamedId<Id>& entry : table) {
    if (entry.name == name) {
      return entry.id;
    }
  }
  // The message holds the name as given, e.g. "vtx3-V1" gives "unknown template id: vtx3-V1".
  return std::unexpected(unknown_template_id(name));
}

using VTX3Id = VTX3JinjaTemplates::Id;
using VTX4Id = VTX4JinjaTemplates::Id;
using VTX5Id = VTX5JinjaTemplates::Id;

constexpr NamedId<VTX3Id> kVTX3Ids[] = {
    {"vtx3-v1", VTX3Id::vtx3_v1}, {"vtx3-v2", VTX3Id::vtx3_v2}, {"vtx3-v3", VTX3Id::vtx3_v3}};
constexpr NamedId<VTX4Id> kVTX4Ids[] = {{"vtx4-v1", VTX4Id::vtx4_v1},
                                        {"vtx4-v2", VTX4Id::vtx4_v2},
                                        {"vtx4-hf", VTX4Id::vtx4_hf},
                                        {"vtx4_hf", VTX4Id::vtx4_hf}};
constexpr NamedId<VTX5Id> kVTX5Ids[] = {{"vtx5", VTX5Id::vtx5},
                                        {"vtx5-strict", VTX5Id::vtx5_strict},
                                        {"vtx5-no-escape", VTX5Id::vtx5_no_escape}};

}  // namespace

TarvoError unknown_template_id(std::string_view id) {
  std::string message = "unknown template id: ";
  message += id;
  return TarvoError::validation_error(std::move(message));
}

std::expected<VTX3Id, TarvoError> VTX3JinjaTemplates::from_str(std::string_view id) {
  return find_id<VTX3Id>(id, kVTX3Ids);
}

std::string_view VTX3JinjaTemplates::source(Id id) {
  switch (id) {
    case Id::vtx3_v1:
      return VTX3_V1_TEMPLATE;
    case Id::vtx3_v2:
      return VTX3_V2_TEMPLATE;
    case Id::vtx3_v3:
      return VTX3_V3_TEMPLATE;
  }
  // Reached only for a value outside the enumerators, where it falls back to the family's first
  // template.
  return VTX3_V1_TEMPLATE;
}

std::expected<VTX4Id, TarvoError> VTX4JinjaTemplates::from_str(std::string_view id) {
  return find_id<VTX4Id>(id, kVTX4Ids);
}

std::string_view VTX4JinjaTemplates::source(Id id) {
  switch (id) {
    case Id::vtx4_v1:
      return VTX4_V1_TEMPLATE;
    case Id::vtx4_v2:
      return VTX4_V2_TEMPLATE;
    case Id::vtx4_hf:
      return VTX4_HF_TEMPLATE;
  }
  return VTX4_V1_TEMPLATE;
}

std::expected<VTX5Id, TarvoError> VTX5JinjaTemplates::from_str(std::string_view id) {
  return find_id<VTX5Id>(id, kVTX5Ids);
}

std::string_view VTX5JinjaTemplates::source(Id id) {
  switch (id) {
    case Id::vtx5:
      return VTX5_TEMPLATE;
    case Id::vtx5_strict:
      return VTX5_STRICT_TEMPLATE;
    case Id::vtx5_no_escape:
      return VTX5_NO_ESCAPE_TEMPLATE;
  }
  return VTX5_TEMPLATE;
}

}  // namespace vt::templating
