// The `format` filter: printf-style conversions as Python's "%" operator has them.
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "jinja/filters_support.h"
#include "jinja/filters_text.h"
#include "util/try.h"
#include "util/utf8.h"

namespace vt::jinja {
namespace {

using builtin::invalid;
using builtin::wrong_kind;

// Upper bound for both width and precision. read_number stops growing at one past this bound, so
// an oversized number is caught by read_conversion without the size_t ever overflowing.
constexpr std::size_t kMaxWidth = 10000;

// One parsed %-specifier: the optional mapping key from "(name)", the flags - + space 0 #, the
// width, the optional precision and the type character.
struct Conversion {
  std::optional<std::string_view> key;
  bool left = false;
  bool plus = false;
  bool space = false;
  bool zero = false;
  bool alternate = false;
  std::size_t width = 0;
  std::optional<std::size_t> precision;
  char type = 's';
};

// Reads a run of decimal digits at pos and moves pos past it. If no digit is there it returns
// nullopt and leaves pos unchanged. Each step caps the value at kMaxWidth + 1, so
// "99999999999999999999" yields 10001 instead of wrapping around.
std::optional<std::size_t> read_number(std::string_view text, std::size_t& pos) {
  if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') {
    return std::nullopt;
  }
  std::size_t number = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    number = std::min(number * 10 + static_cast<std::size_t>(text[pos] - '0'), kMaxWidth + 1);
    ++pos;
  }
  return number;
}

// Reads the conversion after a "%" at text[pos - 1]; pos ends past its type character.
std::expected<Conversion, Error> read_conversion(std::string_view text, std::size_t& pos) {
  Conversion conversion;
  // The key runs up to the first ')', so a key cannot contain one. "%(name)s" sets the key to
  // "name" and leaves pos on 's'.
  if (pos < text.size() && text[pos] == '(') {
    const std::size_t close = text.find(')', pos);
    if (close == std::string_view::npos) {
      return std::unexpected(invalid("format", "incomplete format key"));
    }
    conversion.key = text.substr(pos + 1, close - pos - 1);
    pos = close + 1;
  }
  // Flags may come in any order and may repeat; the first character that is not a flag ends the
  // loop.
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '-') {
      conversion.left = true;
    } else if (c == '+') {
      conversion.plus = true;
    } else if (c == ' ') {
      conversion.space = true;
    } else if (c == '0') {
      conversion.zero = true;
    } else if (c == '#') {
      conversion.alternate = true;
    } else {
      break;
    }
  }
  conversion.width = read_number(text, pos).value_or(0);
  // A bare '.' with no digits after it gives precision 0, as in "%.f".
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    conversion.precision = read_number(text, pos).value_or(0);
  }
  if (conversion.width > kMaxWidth || conversion.precision.value_or(0) > kMaxWidth) {
    return std::unexpected(invalid("format", "width or precision too large"));
  }
  // The length modifiers h, l and L are skipped and have no effect.
  while (pos < text.size() && (text[pos] == 'h' || text[pos] == 'l' || text[pos] == 'L')) {
    ++pos;
  }
  if (pos >= text.size()) {
    return std::unexpected(invalid("format", "incomplete format"));
  }
  // The type is not checked here. The caller handles '%', and append_conversion rejects types it
  // does not know.
  conversion.type = text[pos++];
  return conversion;
}

void pad(std::string& out, std::string_view body, const Conversion& conversion) {
  // Width counts Unicode scalars, not bytes, so "é" with width 3 gets two spaces of padding.
  const std::size_t length = utf8::count_scalars(body);
  const std::size_t fill = conversion.width > length ? conversion.width - length : 0;
  if (!conversion.left) {
    out.append(fill, ' ');
  }
  out += body;
  if (conversion.left) {
    out.append(fill, ' ');
  }
}

// Cuts the text to its first count scalars without splitting a UTF-8 sequence; min keeps substr in
// range if next_scalar steps past the end.
std::string first_scalars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < count && pos < text.size(); ++i) {
    utf8::next_scalar(text, pos);
  }
  return std::string(text.substr(0, std::min(pos, text.size())));
}

// Booleans become 1 or 0. Floats are accepted only for d, i and u, and are truncated toward zero,
// so 3.9 with %d gives 3 while 3.9 with %x fails. Non-finite floats and floats of magnitude 1e38
// or more are refused.
std::expected<Int, Error> integer_of(const Value& value, const Conversion& conversion) {
  if (value.is_int()) {
    return value.as_int();
  }
  if (value.is_bool()) {
    return value.as_bool() ? 1 : 0;
  }
  const bool decimal = conversion.type == 'd' || conversion.type == 'i' || conversion.type == 'u';
  if (decimal && value.is_float() && std::isfinite(value.as_float()) &&
      std::fabs(value.as_float()) < 1e38) {
    return static_cast<Int>(value.as_float());
  }
  return std::unexpected(
      wrong_kind("format", std::string("an integer for %") + conversion.type, value));
}

void append_integer(std::string& out, Int value, const Conversion& conversion) {
  const unsigned base = conversion.type == 'o'                               ? 8
                        : (conversion.type == 'x' || conversion.type == 'X') ? 16
                                                                             : 10;
  const char* digit_chars = conversion.type == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string digits;
  // Work on the negative side, where the most negative value also fits.
  Int rest = value < 0 ? value : -value;
  do {
    // Here rest is zero or negative, so its remainder is too, and negating the remainder gives the
    // digit index. For 255 with %x, rest -255 gives remainder -15 ('f') and rest -15, which gives
    // remainder -15 ('f') and rest 0, so the result is "ff".
    digits.insert(digits.begin(), digit_chars[-static_cast<int>(rest % static_cast<Int>(base))]);
    rest /= static_cast<Int>(base);
  } while (rest != 0);
  // Precision sets a minimum number of digits, padded with zeros that go after any sign or prefix.
  if (conversion.precision && digits.size() < *conversion.precision) {
    digits.insert(0, *conversion.precision - digits.size(), '0');
  }
  std::string prefix = value < 0 ? "-" : conversion.plus ? "+" : conversion.space ? " " : "";
  if (conversion.alternate && base != 10) {
    prefix += base == 8 ? "0o" : (conversion.type == 'X' ? "0X" : "0x");
  }
  // The zero flag fills between the sign or prefix and the digits. -5 with %05d becomes "-0005",
  // which leaves pad nothing to fill. The '-' flag turns this off.
  if (conversion.zero && !conversion.left && prefix.size() + digits.size() < conversion.width) {
    digits.insert(0, conversion.width - prefix.size() - digits.size(), '0');
  }
  pad(out, prefix + digits, conversion);
}

std::expected<void, Error> append_float(std::string& out, const Value& value,
                                        const Conversion& conversion) {
  if (!value.is_number() && !value.is_bool()) {
    return std::unexpected(
        wrong_kind("format", std::string("a number for %") + conversion.type, value));
  }
  // Rebuilds a printf spec from the parsed fields and lets snprintf format the double. The width
  // is always written and the precision defaults to 6, so "%e" becomes "%0.6e".
  std::string spec = "%";
  spec += conversion.left ? "-" : "";
  spec += conversion.plus ? "+" : "";
  spec += conversion.space ? " " : "";
  spec += conversion.zero ? "0" : "";
  spec += conversion.alternate ? "#" : "";
  spec += std::to_string(conversion.width);
  spec += '.';
  spec += std::to_string(conversion.precision.value_or(6));
  spec += conversion.type;
  const double number = value.to_double();
  // The first call only measures the length. The second writes into a buffer with room for the
  // terminating NUL, which is then popped.
  const int length = std::snprintf(nullptr, 0, spec.c_str(), number);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), spec.c_str(), number);
  text.pop_back();
  out += text;
  return {};
}

std::expected<void, Error> append_char(std::string& out, const Value& value,
                                       const Conversion& conversion) {
  std::string body;
  // An integer is accepted as a code point in 0..0x10FFFF outside the surrogate range; a string is
  // accepted when it holds exactly one scalar.
  if (value.is_int() && value.as_int() >= 0 && value.as_int() <= 0x10FFFF &&
      (value.as_int() < 0xD800 || value.as_int() > 0xDFFF)) {
    utf8::append_scalar(body, static_cast<char32_t>(value.as_int()));
  } else if (value.is_string() && utf8::count_scalars(value.as_string()) == 1) {
    body = value.as_string();
  } else {
    return std::unexpected(wrong_kind("format", "a character or code point for %c", value));
  }
  pad(out, body, conversion);
  return {};
}

std::expected<void, Error> append_conversion(std::string& out, const Value& value,
                                             const Conversion& conversion) {
  switch (conversion.type) {
    case 's':
    case 'r':
    case 'a': {
      std::string text;
      // 's' uses the value's text form, while 'r' and 'a' both use its literal form. Precision
      // truncates the result of all three.
      if (conversion.type == 's') {
        text = to_text(value);
      } else {
        builtin::append_literal(text, value);
      }
      if (conversion.precision) {
        text = first_scalars(text, *conversion.precision);
      }
      pad(out, text, conversion);
      return {};
    }
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
      VT_ASSIGN_OR_RETURN(const Int integer, integer_of(value, conversion));
      append_integer(out, integer, conversion);
      return {};
    }
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
      return append_float(out, value, conversion);
    case 'c':
      return append_char(out, value, conversion);
    default:
      return std::unexpected(
          invalid("format", std::string("unsupported format character '") + conversion.type + "'"));
  }
}

}  // namespace

// Copies the literal text up to each '%', parses the conversion there, and takes its argument
// either by key from the keywords or as the next positional argument. Mixing positional and
// keyword arguments is refused. A conversion of type '%' takes no argument. Positional arguments
// left unused at the end are an error.
std::expected<Value, Error> format_filter(State&, const Value& input, const Args& args) {
  if (!args.positional().empty() && !args.keywords().empty()) {
    return std::unexpected(invalid("format", "takes positional or keyword arguments, not both"));
  }
  const builtin::InputText input_text(input);
  const std::string_view text = input_text.view();
  std::string out;
  out.reserve(text.size());
  std::size_t next_argument = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t percent = text.find('%', pos);
    // When no '%' remains, npos appends the rest of the text and the loop ends.
    out.append(text, pos, percent == std::string::npos ? std::string::npos : percent - pos);
    if (percent == std::string::npos) {
      break;
    }
    pos = percent + 1;
    VT_ASSIGN_OR_RETURN(const Conversion conversion, read_conversion(text, pos));
    // Any specifier that ends in '%' yields one literal '%', including one with flags or a width
    // such as "%5%".
    if (conversion.type == '%') {
      out += '%';
      continue;
    }
    const Value* argument = nullptr;
    if (conversion.key) {
      // Checked apart from the key lookup so that a named conversion with no keywords at all gets
      // its own message.
      if (args.keywords().empty()) {
        return std::unexpected(invalid("format", "a named conversion needs keyword arguments"));
      }
      argument = args.keyword(*conversion.key);
      if (argument == nullptr) {
        return std::unexpected(
            invalid("format", "no keyword argument `" + std::string(*conversion.key) + "`"));
      }
    } else {
      if (next_argument >= args.positional().size()) {
        return std::unexpected(invalid("format", "not enough arguments for the format text"));
      }
      argument = &args.positional()[next_argument++];
    }
    VT_TRY(append_conversion(out, *argument, conversion));
  }
  // For example "%s" with two positional arguments fails here after the first one is converted.
  if (next_argument < args.positional().size()) {
    return std::unexpected(invalid("format", "not all arguments converted"));
  }
  return Value::string(std::move(out));
}

}  // namespace vt::jinja
