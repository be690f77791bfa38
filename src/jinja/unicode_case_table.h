// The generated case tables (unicode_case_table.cpp, written by scripts/gen-unicode-case).
#pragma once

#include <cstdint>
#include <span>

namespace vt::jinja::unicode_case::table {

// The code points first, first + stride, ..., last each map to themselves plus delta.
struct CaseRun {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  std::uint8_t stride;
};

// A code point whose mapping is several scalars; unused trailing slots hold 0.
struct SpecialMapping {
  char32_t from;
  char32_t to[3];
};

// Both lists are sorted by code point and never share one.
struct CaseMapping {
  std::span<const CaseRun> runs;
  std::span<const SpecialMapping> specials;
};

// The code points first, first + stride, ..., last have the property.
struct PropertyRun {
  char32_t first;
  char32_t last;
  std::uint8_t stride;
};

const CaseMapping& upper();
const CaseMapping& lower();
const CaseMapping& title();
const CaseMapping& fold();
std::span<const PropertyRun> lowercase();
std::span<const PropertyRun> uppercase();
std::span<const PropertyRun> titlecase();
std::span<const PropertyRun> case_ignorable();

}  // namespace vt::jinja::unicode_case::table
