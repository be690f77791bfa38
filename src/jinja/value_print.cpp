/*
 * Renders values as text. append_printed writes a top-level string unquoted and undefined as
 * nothing, while inside containers strings are quoted and escaped and undefined is spelled out.
 * Integers are built digit by digit, and floats use the shortest round-trip digits, laid out
 * without an exponent and always with a decimal point. Sequences, mappings and namespaces recurse
 * through append_printed_at with a depth counter, and print "..." once kMaxWalkDepth is passed.
 */
#include "jinja/value.h"

#include <charconv>
#include <cmath>

namespace vt::jinja {

void append_int(std::string& out, Int value) {
  char digits[48];
  char* end = digits + sizeof digits;
  char* p = end;
  // Work on the negative side, where the most negative value also fits.
  Int rest = value < 0 ? value : -value;
  do {
    *--p = static_cast<char>('0' - static_cast<int>(rest % 10));
    rest /= 10;
  } while (rest != 0);
  if (value < 0) {
    *--p = '-';
  }
  out.append(p, end);
}

void append_float(std::string& out, double value) {
  // NaN prints as "NaN", and infinities print as "inf" or "-inf".
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  // The shortest digits that read back, laid out without an exponent.
  char buffer[64];
  // Scientific format with no precision gives the shortest digits that round-trip, for example
  // "1.25e+02".
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  // The sign is written now, so that the digits below count only digits.
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  std::string digits;
  for (const char c : text.substr(0, e)) {
    if (c != '.') {
      digits += c;
    }
  }
  int exponent = 0;
  // from_chars does not accept a leading '+', so it is skipped first.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  if (exponent >= 0) {
    // whole is the count of digits before the point. For "125" with exponent 2, whole is 3, giving
    // "125.0". For 1e20, the output is "1" followed by 20 zeros and ".0".
    const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      out += digits;
      out.append(whole - digits.size(), '0');
      out += ".0";
    } else {
      // The digits run past the point: 1.25e0 gives "1.25".
      out.append(digits, 0, whole);
      out += '.';
      out.append(digits, whole);
    }
  } else {
    // Negative exponents add leading zeros: 1.5e-3 has digits "15" and becomes "0.0015".
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
}

// Only the quote, the backslash, \n, \r and \t are escaped; other bytes, including other control
// characters, are copied unchanged.
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  out += '"';
}

namespace {

void append_printed_at(std::string& out, const Value& value, int depth, bool nested);

void append_mapping_body(std::string& out, const Value& value, int depth) {
  out += '{';
  for (std::size_t i = 0; i < value.mapping_size(); ++i) {
    if (i != 0) {
      out += ", ";
    }
    append_printed_at(out, value.mapping_key_at(i), depth + 1, true);
    out += ": ";
    append_printed_at(out, value.mapping_value_at(i), depth + 1, true);
  }
  out += '}';
}

void append_printed_at(std::string& out, const Value& value, int depth, bool nested) {
  if (depth > kMaxWalkDepth) {
    out += "...";
    return;
  }
  switch (value.kind()) {
    case Value::Kind::Undefined:
      // Undefined prints as nothing at top level but as "undefined" inside a container, so [x]
      // with a missing x shows [undefined].
      if (nested) {
        out += "undefined";
      }
      return;
    case Value::Kind::None:
      out += "none";
      return;
    case Value::Kind::Bool:
      out += value.as_bool() ? "true" : "false";
      return;
    case Value::Kind::Int:
      append_int(out, value.as_int());
      return;
    case Value::Kind::Float:
      append_float(out, value.as_float());
      return;
    case Value::Kind::String:
      if (nested) {
        append_quoted(out, value.as_string());
      } else {
        out += value.as_string();
      }
      return;
    case Value::Kind::Sequence:
      out += '[';
      for (std::size_t i = 0; i < value.sequence_size(); ++i) {
        if (i != 0) {
          out += ", ";
        }
        append_printed_at(out, value.sequence_at(i), depth + 1, true);
      }
      out += ']';
      return;
    case Value::Kind::Mapping:
      append_mapping_body(out, value, depth);
      return;
    case Value::Kind::Namespace:
      // A namespace prints as a mapping of its attributes.
      append_mapping_body(out, Value::mapping(value.as_namespace()->attributes()), depth);
      return;
    case Value::Kind::Macro:
      out += "<macro>";
      return;
    case Value::Kind::Loop:
      out += "<loop>";
      return;
    case Value::Kind::Callable:
      out += "<function ";
      out += value.as_callable()->name();
      out += '>';
      return;
  }
}

}  // namespace

void append_printed(std::string& out, const Value& value) {
  // A top-level string is written as is, with no quotes.
  if (value.is_string()) {
    out += value.as_string();
    return;
  }
  append_printed_at(out, value, 0, false);
}

std::string to_text(const Value& value) {
  if (value.is_string()) {
    // A string is copied directly, skipping the append path.
    return std::string(value.as_string());
  }
  std::string out;
  append_printed(out, value);
  return out;
}

}  // namespace vt::jinja
