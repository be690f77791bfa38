// The built-in templates reach the library byte for byte as their files hold them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "templating/builtin_templates.h"

namespace vt::templating {
namespace {

// Climbs four parent_path steps from this source file's path, from its directory up to the root,
// then goes down into src/templating/templates. The file is read in binary mode so no line-ending
// translation changes the bytes. A file that does not open fails the expectation and gives an
// empty string.
std::string read_template_file(std::string_view file) {
  const auto dir = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path()
                       .parent_path() / "src" / "templating" / "templates";
  std::ifstream in(dir / std::string(file), std::ios::binary);
  EXPECT_TRUE(in.good()) << file;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Pairs each built-in constant with its template file. Because the check uses EXPECT, every
// mismatch is reported, not just the first.
TEST(Embedding, EveryConstantHoldsItsFileExactly) {
  const struct {
    std::string_view file;
    std::string_view text;
  } cases[] = {
      {"vtx3.liquid", VTX3_LIQUID_TEMPLATE},     {"vtx4.liquid", VTX4_LIQUID_TEMPLATE},
      {"vtx3-v1.jinja", VTX3_V1_TEMPLATE},       {"vtx3-v2.jinja", VTX3_V2_TEMPLATE},
      {"vtx3-v3.jinja", VTX3_V3_TEMPLATE},       {"vtx4-v1.jinja", VTX4_V1_TEMPLATE},
      {"vtx4-v2.jinja", VTX4_V2_TEMPLATE},       {"vtx4-hf.jinja", VTX4_HF_TEMPLATE},
      {"vtx5.jinja", VTX5_TEMPLATE},             {"vtx5-strict.jinja", VTX5_STRICT_TEMPLATE},
      {"vtx5-no-escape.jinja", VTX5_NO_ESCAPE_TEMPLATE},
  };
  for (const auto& [file, text] : cases) {
    EXPECT_EQ(text, read_template_file(file)) << file;
  }
}

}  // namespace
}  // namespace vt::templating
