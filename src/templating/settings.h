// The generation settings of a render configuration, read from their lower-case names.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "json/value.h"
#include "model/record_error.h"

namespace vt::templating {

enum class SafetyMode : std::uint8_t { unknown, none, strict, contextual };
enum class CitationQuality : std::uint8_t { unknown, off, on };
enum class Grounding : std::uint8_t { unknown, enabled, disabled };
enum class ReasoningType : std::uint8_t { unknown, enabled, disabled };

// The value that the ASCII-lower-cased text names, or the rejection message holding that lowered
// text.
std::expected<SafetyMode, std::string> parse_safety_mode(std::string_view text);
std::expected<CitationQuality, std::string> parse_citation_quality(std::string_view text);
std::expected<Grounding, std::string> parse_grounding(std::string_view text);
std::expected<ReasoningType, std::string> parse_reasoning_type(std::string_view text);

// The lower-case name of each value, as the parse functions read it.
std::string_view setting_name(SafetyMode mode);
std::string_view setting_name(CitationQuality quality);
std::string_view setting_name(Grounding grounding);
std::string_view setting_name(ReasoningType type);

// From a JSON string; any other kind fails with expecting text "a string".
model::ReadStatus read_field(const json::Value& value, SafetyMode& out);
model::ReadStatus read_field(const json::Value& value, CitationQuality& out);
model::ReadStatus read_field(const json::Value& value, Grounding& out);
model::ReadStatus read_field(const json::Value& value, ReasoningType& out);

}  // namespace vt::templating
