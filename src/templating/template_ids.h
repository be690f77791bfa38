// The identifiers of the built-in Jinja templates of formats 3, 4 and 5.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "templating/error.h"

namespace vt::templating {

// Each family matches its identifiers exactly; anything else is "unknown template id: {id}".
struct VTX3JinjaTemplates {
  enum class Id : std::uint8_t { vtx3_v1, vtx3_v2, vtx3_v3 };

  // "vtx3-v1", "vtx3-v2" or "vtx3-v3".
  static std::expected<Id, TarvoError> from_str(std::string_view id);
  static std::string_view source(Id id);
};

struct VTX4JinjaTemplates {
  enum class Id : std::uint8_t { vtx4_v1, vtx4_v2, vtx4_hf };

  // "vtx4-v1", "vtx4-v2", "vtx4-hf" or "vtx4_hf".
  static std::expected<Id, TarvoError> from_str(std::string_view id);
  static std::string_view source(Id id);
};

struct VTX5JinjaTemplates {
  enum class Id : std::uint8_t { vtx5, vtx5_strict, vtx5_no_escape };

  // "vtx5", "vtx5-strict" or "vtx5-no-escape".
  static std::expected<Id, TarvoError> from_str(std::string_view id);
  static std::string_view source(Id id);
};

// "unknown template id: {id}", the identifier as given.
TarvoError unknown_template_id(std::string_view id);

}  // namespace vt::templating
