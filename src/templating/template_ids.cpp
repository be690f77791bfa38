#include "templating/template_ids.h"

#include <string>

#include "templating/builtin_templates.h"

namespace vt::templating {

TarvoError unknown_template_id(std::string_view id) {
  std::string message = "unknown template id: ";
  message += id;
  return TarvoError::validation_error(std::move(message));
}

std::expected<VTX3JinjaTemplates::Id, TarvoError> VTX3JinjaTemplates::from_str(
    std::string_view id) {
  if (id == "vtx3-v1") {
    return Id::vtx3_v1;
  }
  if (id == "vtx3-v2") {
    return Id::vtx3_v2;
  }
  if (id == "vtx3-v3") {
    return Id::vtx3_v3;
  }
  return std::unexpected(unknown_template_id(id));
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
  return VTX3_V1_TEMPLATE;
}

std::expected<VTX4JinjaTemplates::Id, TarvoError> VTX4JinjaTemplates::from_str(
    std::string_view id) {
  if (id == "vtx4-v1") {
    return Id::vtx4_v1;
  }
  if (id == "vtx4-v2") {
    return Id::vtx4_v2;
  }
  if (id == "vtx4-hf" || id == "vtx4_hf") {
    return Id::vtx4_hf;
  }
  return std::unexpected(unknown_template_id(id));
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

}  // namespace vt::templating
