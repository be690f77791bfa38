/*
 * Maps the four generation-setting enums to and from their lower-case names through one name table
 * each, indexed by the enum's underlying value. setting_name looks a name up by index. The parse
 * functions hand the same table to the shared enum parser, and read_field reads a JSON string
 * through the matching parse function.
 */
#include "templating/settings.h"

#include <array>

#include "model/enum_text.h"
#include "model/record_reader.h"

namespace vt::templating {
namespace {

// Order must match the enum declaration, because the value is the index: strict is 2, so
// kSafetyModeNames[2] is "strict". A new enumerator needs a name here and a larger array size.
constexpr std::array<std::string_view, 4> kSafetyModeNames = {"unknown", "none", "strict",
                                                              "contextual"};
constexpr std::array<std::string_view, 3> kCitationQualityNames = {"unknown", "off", "on"};
constexpr std::array<std::string_view, 3> kGroundingNames = {"unknown", "enabled", "disabled"};
constexpr std::array<std::string_view, 3> kReasoningTypeNames = {"unknown", "enabled", "disabled"};

}  // namespace

std::string_view setting_name(SafetyMode mode) {
  // Precondition: mode is a declared enumerator, because its cast value is used as the index
  // without a check.
  return kSafetyModeNames[static_cast<std::size_t>(mode)];
}

std::string_view setting_name(CitationQuality quality) {
  return kCitationQualityNames[static_cast<std::size_t>(quality)];
}

std::string_view setting_name(Grounding grounding) {
  return kGroundingNames[static_cast<std::size_t>(grounding)];
}

std::string_view setting_name(ReasoningType type) {
  return kReasoningTypeNames[static_cast<std::size_t>(type)];
}

std::expected<SafetyMode, std::string> parse_safety_mode(std::string_view text) {
  return model::parse_enum_as<SafetyMode>(text, {"SafetyMode", kSafetyModeNames});
}

std::expected<CitationQuality, std::string> parse_citation_quality(std::string_view text) {
  return model::parse_enum_as<CitationQuality>(text, {"CitationQuality", kCitationQualityNames});
}

std::expected<Grounding, std::string> parse_grounding(std::string_view text) {
  return model::parse_enum_as<Grounding>(text, {"Grounding", kGroundingNames});
}

std::expected<ReasoningType, std::string> parse_reasoning_type(std::string_view text) {
  return model::parse_enum_as<ReasoningType>(text, {"ReasoningType", kReasoningTypeNames});
}

model::ReadStatus read_field(const json::Value& value, SafetyMode& out) {
  // Every table includes "unknown", so that text is read as the unknown value like any other name.
  return model::read_enum_name(value, out, parse_safety_mode);
}

model::ReadStatus read_field(const json::Value& value, CitationQuality& out) {
  return model::read_enum_name(value, out, parse_citation_quality);
}

model::ReadStatus read_field(const json::Value& value, Grounding& out) {
  return model::read_enum_name(value, out, parse_grounding);
}

model::ReadStatus read_field(const json::Value& value, ReasoningType& out) {
  return model::read_enum_name(value, out, parse_reasoning_type);
}

}  // namespace vt::templating
