// Whole-prompt golden files. One case is two files side by side in tests/golden/<group>/:
//   <case>.config.json  {"operation": "render_vtx3" | "render_vtx4" | "render_vtx5",
//                        "config": {...}}, where config is what the hosts' render_vtxN(config)
//                       takes;
//   <case>.prompt.txt   the expected prompt, byte for byte.
// With VT_REGEN_GOLDEN=1 in the environment, check_golden_case rewrites the .prompt.txt file from
// the current render instead of comparing. scripts/regen-golden does this for every group: it runs
// the tests of tests/cpp/templating whose suite name holds "Golden".
//
// A test file instantiates the cases of its group:
//   class LiquidGolden : public ::testing::TestWithParam<std::string> {};
//   TEST_P(LiquidGolden, RendersPrompt) { vt::testing::check_golden_case("liquid", GetParam()); }
//   INSTANTIATE_TEST_SUITE_P(Cases, LiquidGolden,
//                            ::testing::ValuesIn(vt::testing::golden_case_names("liquid")),
//                            vt::testing::GoldenCaseName{});
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.h"
#include "json/value.h"
#include "templating/render.h"
#include "templating/render_options.h"

namespace vt::testing {

inline constexpr std::string_view kGoldenConfigSuffix = ".config.json";
inline constexpr std::string_view kGoldenPromptSuffix = ".prompt.txt";

// tests/golden, found from this header's own place (tests/cpp/support/golden.h).
inline std::filesystem::path golden_root() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "golden";
}

inline std::filesystem::path golden_group_dir(std::string_view group) {
  return golden_root() / std::string(group);
}

// The case names of a group (file names without ".config.json"), sorted.
inline std::vector<std::string> golden_case_names(std::string_view group) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(golden_group_dir(group), error)) {
    const std::string file = entry.path().filename().string();
    if (file.size() > kGoldenConfigSuffix.size() && file.ends_with(kGoldenConfigSuffix)) {
      names.push_back(file.substr(0, file.size() - kGoldenConfigSuffix.size()));
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Test names must be alphanumeric: every other byte of the case name becomes '_'.
struct GoldenCaseName {
  std::string operator()(const ::testing::TestParamInfo<std::string>& info) const {
    std::string name = info.param;
    for (char& c : name) {
      const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (!alnum) {
        c = '_';
      }
    }
    return name;
  }
};

inline std::optional<std::string> read_golden_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Renders the value of one .config.json file: the prompt, or the text a host would show for the
// failure ("Invalid config: ..." or "Render error: ...").
inline std::expected<std::string, std::string> render_golden_config(const json::Value& file) {
  if (!file.is_object()) {
    return std::unexpected("golden config: not an object");
  }
  const json::Value* operation = file.as_object().find("operation");
  const json::Value* config = file.as_object().find("config");
  if (operation == nullptr || !operation->is_string() || config == nullptr) {
    return std::unexpected("golden config: needs \"operation\" and \"config\"");
  }
  auto shown = [](auto rendered) -> std::expected<std::string, std::string> {
    if (!rendered) {
      return std::unexpected("Render error: " + rendered.error().display());
    }
    return std::move(*rendered);
  };
  const std::string& name = operation->as_string();
  if (name == "render_vtx3") {
    auto options = templating::read_render_vtx3_options(*config);
    if (!options) {
      return std::unexpected("Invalid config: " + options.error().display());
    }
    return shown(templating::render_vtx3(*options));
  }
  if (name == "render_vtx4" || name == "render_vtx5") {
    auto options = templating::read_render_vtx4_options(*config);
    if (!options) {
      return std::unexpected("Invalid config: " + options.error().display());
    }
    return shown(name == "render_vtx4" ? templating::render_vtx4(*options)
                                       : templating::render_vtx5(*options));
  }
  return std::unexpected("golden config: unknown operation " + name);
}

// Where two texts first differ, with the expected and actual lines there, for a readable failure.
inline std::string describe_first_difference(std::string_view expected, std::string_view actual) {
  const auto mismatch =
      std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  const std::size_t offset = static_cast<std::size_t>(mismatch.first - expected.begin());
  const std::size_t line_start = expected.substr(0, offset).rfind('\n') + 1;  // npos + 1 == 0
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(
                                   expected.begin(), expected.begin() + offset, '\n'));
  auto line_at = [line_start](std::string_view text) {
    if (line_start > text.size()) {
      return std::string_view();
    }
    std::string_view rest = text.substr(line_start);
    return rest.substr(0, rest.find('\n'));
  };
  std::ostringstream out;
  out << "first difference at byte " << offset << " (line " << line << ")\n"
      << "  expected: " << line_at(expected) << "\n"
      << "  actual:   " << line_at(actual) << "\n"
      << "  lengths: expected " << expected.size() << ", actual " << actual.size();
  return out.str();
}

inline bool golden_regen_requested() {
  const char* flag = std::getenv("VT_REGEN_GOLDEN");
  return flag != nullptr && std::string_view(flag) == "1";
}

// Renders one case and compares it with its .prompt.txt, or rewrites that file under
// VT_REGEN_GOLDEN=1 (only when the text changed).
inline void check_golden_case(std::string_view group, const std::string& name) {
  const std::filesystem::path dir = golden_group_dir(group);
  const std::filesystem::path config_path = dir / (name + std::string(kGoldenConfigSuffix));
  const std::filesystem::path prompt_path = dir / (name + std::string(kGoldenPromptSuffix));

  const std::optional<std::string> config_text = read_golden_file(config_path);
  ASSERT_TRUE(config_text.has_value()) << "cannot read " << config_path;
  auto config = json::read(*config_text);
  ASSERT_TRUE(config.has_value()) << config_path << ": " << config.error().message();

  const auto rendered = render_golden_config(*config);
  ASSERT_TRUE(rendered.has_value()) << config_path << ": " << rendered.error();

  const std::optional<std::string> expected = read_golden_file(prompt_path);
  if (golden_regen_requested()) {
    if (expected != *rendered) {
      std::ofstream out(prompt_path, std::ios::binary | std::ios::trunc);
      out << *rendered;
      ASSERT_TRUE(out.good()) << "cannot write " << prompt_path;
    }
    return;
  }
  ASSERT_TRUE(expected.has_value())
      << "missing " << prompt_path << "; run scripts/regen-golden and review the new file";
  EXPECT_TRUE(*expected == *rendered)
      << prompt_path << ": " << describe_first_difference(*expected, *rendered);
}

}  // namespace vt::testing
