// The built-in prompt templates, embedded byte for byte from src/templating/templates at build
// time. A template whose file is empty is the empty text.
#pragma once

#include <string_view>

namespace vt::templating {

// Liquid: the defaults of the `template` option of formats 3 and 4.
extern const std::string_view VTX3_LIQUID_TEMPLATE;
extern const std::string_view VTX4_LIQUID_TEMPLATE;

// Jinja, format 3: "vtx3-v1", "vtx3-v2", "vtx3-v3".
extern const std::string_view VTX3_V1_TEMPLATE;
extern const std::string_view VTX3_V2_TEMPLATE;
extern const std::string_view VTX3_V3_TEMPLATE;

// Jinja, format 4: "vtx4-v1", "vtx4-v2", "vtx4-hf".
extern const std::string_view VTX4_V1_TEMPLATE;
extern const std::string_view VTX4_V2_TEMPLATE;
extern const std::string_view VTX4_HF_TEMPLATE;

// Jinja, format 5: "vtx5", "vtx5-strict", "vtx5-no-escape".
extern const std::string_view VTX5_TEMPLATE;
extern const std::string_view VTX5_STRICT_TEMPLATE;
extern const std::string_view VTX5_NO_ESCAPE_TEMPLATE;

}  // namespace vt::templating
