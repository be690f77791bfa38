/*
 * Parses one whole JSON text into a Value by recursive descent, with pos_ walking from begin_ to
 * end_. read_value skips white space and picks the object, array, string, literal or number reader
 * from the first byte, and each reader advances pos_ past what it consumed. The first fault is
 * stored in error_ with its line and column, and every caller checks error_ or a false return and
 * unwinds at once. Arrays and objects gather their children on shared stacks, which each trims
 * back when it closes.
 */
#include "json/reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

#include "json/byte_scan.h"
#include "json/characters.h"
#include "json/number.h"
#include "json/utf8_sequence.h"
#include "util/escape.h"
#include "util/utf8.h"

namespace vt::json {

namespace {

// depth_ counts open containers: 127 nested brackets read, and the 128th fails, which also bounds
// how deep read_value recurses.
constexpr std::size_t kMaxDepth = 127;
// Sign and digits of an integer that surely fits 64 bits: 18 digits, or "-" and 18 digits.
constexpr std::size_t kExactDigits = 18;

// How the string scanner treats each byte.
enum class StringByte : std::uint8_t { Plain, Stop, MultiByte };

// Control bytes, the quote and the backslash end a plain run; bytes from 0x80 up begin a
// multi-byte character that must be checked; the rest are copied as they stand.
constexpr std::array<StringByte, 256> kStringBytes = [] {
  std::array<StringByte, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = c < 0x20 || c == '"' || c == '\\' ? StringByte::Stop
               : c >= 0x80                       ? StringByte::MultiByte
                                                 : StringByte::Plain;
  }
  return table;
}();

class Reader {
 public:
  explicit Reader(std::string_view text)
      : begin_(text.data()), pos_(text.data()), end_(text.data() + text.size()) {}

  std::expected<Value, ReadError> read_document() {
    Value root = read_value();
    if (error_) {
      return std::unexpected(std::move(*error_));
    }
    skip_white_space();
    if (pos_ != end_) {
      fail(pos_ + 1, "trailing characters");
      return std::unexpected(std::move(*error_));
    }
    return root;
  }

 private:
  // Records a fault found after consuming the bytes up to `consumed`.
  bool fail(const char* consumed, const char* text) {
    const std::string_view before(begin_, static_cast<std::size_t>(consumed - begin_));
    const std::size_t last_line_feed = before.rfind('\n');
    ReadError error;
    error.text = text;
    error.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    error.column = last_line_feed == std::string_view::npos ? before.size()
                                                            : before.size() - last_line_feed - 1;
    error_ = std::move(error);
    return false;
  }

  // The fault as a value-reading result; callers check `error_`.
  Value failed(const char* consumed, const char* text) {
    fail(consumed, text);
    // The null Value is only a placeholder; callers look at error_ and drop it.
    return Value();
  }

  void skip_white_space() {
    while (pos_ != end_ && is_json_white_space(static_cast<unsigned char>(*pos_))) {
      ++pos_;
    }
  }

  // Values are returned, so that each is built once where it is stored; a fault sets `error_`.
  Value read_value() {
    skip_white_space();
    if (pos_ == end_) {
      return failed(pos_, "EOF while parsing a value");
    }
    switch (*pos_) {
      case '{':
        return read_object();
      case '[':
        return read_array();
      case '"': {
        // read_string appends straight into the Value's own string.
        Value text{std::string()};
        read_string(text.as_string());
        return text;
      }
      case 't':
        return read_literal("true", true);
      case 'f':
        return read_literal("false", false);
      case 'n':
        return read_literal("null", nullptr);
      default:
        // Anything else, a '+' or a '.' included, is not a value.
        if (*pos_ == '-' || is_json_digit(static_cast<unsigned char>(*pos_))) {
          return read_number();
        }
        return failed(pos_ + 1, "expected value");
    }
  }

  Value read_literal(std::string_view word, Value value) {
    // The switch already matched the first letter, so checking starts at index 1: "tru" at the end
    // fails with EOF, and "trUe" fails at the U.
    for (std::size_t i = 1; i < word.size(); ++i) {
      if (pos_ + i == end_) {
        return failed(end_, "EOF while parsing a value");
      }
      if (pos_[i] != word[i]) {
        return failed(pos_ + i + 1, "expected ident");
      }
    }
    pos_ += word.size();
    return value;
  }

  // Consumes digits; returns false when there was none.
  bool read_digits() {
    // Both faults return false with error_ set, so the number reader just returns an empty Value.
    if (pos_ == end_) {
      return fail(end_, "EOF while parsing a value");
    }
    if (!is_json_digit(static_cast<unsigned char>(*pos_))) {
      return fail(pos_ + 1, "invalid number");
    }
    while (pos_ != end_ && is_json_digit(static_cast<unsigned char>(*pos_))) {
      ++pos_;
    }
    return true;
  }

  Value read_number() {
    const char* start = pos_;
    const bool negative = *pos_ == '-';
    if (negative) {
      ++pos_;
    }
    bool integer_only = true;
    // A leading zero must stand alone: "01" fails at the 1, while "0.5" and "0e1" go on to their
    // other parts.
    if (pos_ != end_ && *pos_ == '0') {
      ++pos_;
      if (pos_ != end_ && is_json_digit(static_cast<unsigned char>(*pos_))) {
        return failed(pos_ + 1, "invalid number");
      }
    } else if (!read_digits()) {
      return Value();
    }
    if (pos_ != end_ && *pos_ == '.') {
      integer_only = false;
      ++pos_;
      if (!read_digits()) {
        return Value();
      }
    }
    if (pos_ != end_ && (*pos_ == 'e' || *pos_ == 'E')) {
      integer_only = false;
      ++pos_;
      // The exponent's sign is optional but its digits are not: "1e" and "1e+" fail.
      if (pos_ != end_ && (*pos_ == '+' || *pos_ == '-')) {
        ++pos_;
      }
      if (!read_digits()) {
        return Value();
      }
    }
    const std::string_view text(start, static_cast<std::size_t>(pos_ - start));
    // At most 18 characters means at most 18 digits, so the magnitude is below 10^18; the loop
    // cannot overflow and the negation fits int64_t.
    if (integer_only && text.size() <= kExactDigits) {
      // Short integers convert here; the rest goes through the general conversion.
      std::uint64_t magnitude = 0;
      for (const char c : text.substr(negative ? 1 : 0)) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
      }
      return negative ? Value(-static_cast<std::int64_t>(magnitude)) : Value(magnitude);
    }
    // Longer integers and anything with a fraction or an exponent go here; "1e-400" becomes a
    // zero, and "1e400" comes back as nullopt.
    std::optional<Value> number = convert_number(text);
    if (!number) {
      return failed(pos_, "number out of range");
    }
    return std::move(*number);
  }

  // Reads four hex digits after "\u"; `pos_` is on the 'u'.
  bool read_hex_escape(std::uint32_t& unit) {
    unit = 0;
    for (int i = 1; i <= 4; ++i) {
      // Each digit's byte is checked to exist before it is read, so an escape cut off by the end
      // reports EOF rather than a bad digit.
      if (pos_ + i >= end_) {
        return fail(end_, "EOF while parsing a string");
      }
      const int digit = escape::hex_digit_value(static_cast<unsigned char>(pos_[i]));
      if (digit < 0) {
        return fail(pos_ + i + 1, "invalid escape");
      }
      unit = unit * 16 + static_cast<std::uint32_t>(digit);
    }
    // Moves past the 'u' and the four digits.
    pos_ += 5;
    return true;
  }

  // `pos_` is on the 'u' of "\u"; leaves it after the escape (both halves of a surrogate pair).
  bool read_unicode_escape(std::string& out) {
    std::uint32_t unit = 0;
    if (!read_hex_escape(unit)) {
      return false;
    }
    // A trailing surrogate with no leading one before it is refused.
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return fail(pos_, "invalid unicode code point");
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (pos_ == end_) {
        return fail(end_, "EOF while parsing a string");
      }
      if (*pos_ != '\\') {
        return fail(pos_ + 1, "lone leading surrogate in hex escape");
      }
      if (pos_ + 1 == end_) {
        return fail(end_, "EOF while parsing a string");
      }
      if (pos_[1] != 'u') {
        return fail(pos_ + 2, "unexpected end of hex escape");
      }
      ++pos_;
      std::uint32_t low = 0;
      if (!read_hex_escape(low)) {
        return false;
      }
      if (low < 0xDC00 || low > 0xDFFF) {
        return fail(pos_, "lone leading surrogate in hex escape");
      }
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    utf8::append_scalar(out, unit);
    return true;
  }

  // Checks the multi-byte character starting at `pos_` and moves past it.
  bool skip_multi_byte() {
    const Utf8Lead lead = utf8_lead(static_cast<unsigned char>(*pos_));
    // A byte for which utf8_lead gives no continuations cannot start a character here.
    if (lead.continuations == 0) {
      return fail(pos_ + 1, "invalid unicode code point");
    }
    for (int i = 1; i <= lead.continuations; ++i) {
      if (pos_ + i >= end_) {
        return fail(end_, "EOF while parsing a string");
      }
      const auto byte = static_cast<unsigned char>(pos_[i]);
      // The first continuation byte is held to the range the lead byte allows, and later ones to
      // 0x80 through 0xBF.
      const unsigned char low = i == 1 ? lead.low : 0x80;
      const unsigned char high = i == 1 ? lead.high : 0xBF;
      if (byte < low || byte > high) {
        return fail(pos_ + i + 1, "invalid unicode code point");
      }
    }
    pos_ += 1 + lead.continuations;
    return true;
  }

  // Moves `pos_` to the next quote, backslash or control character (or the end), checking the
  // multi-byte characters on the way.
  bool skip_plain_run() {
    while (pos_ != end_) {
      // Jump over plain ASCII bytes eight at a time, straight to the first other one.
      if (end_ - pos_ >= 8) {
        // This needs eight readable bytes. A zero mask means all eight are plain; otherwise pos_
        // jumps to the first flagged byte, which the table below then classifies.
        const std::uint64_t mask = special_byte_mask<true>(pos_);
        if (mask == 0) {
          pos_ += 8;
          continue;
        }
        pos_ += first_special_byte(mask);
      }
      const StringByte kind = kStringBytes[static_cast<unsigned char>(*pos_)];
      if (kind == StringByte::Plain) {
        ++pos_;
      } else if (kind == StringByte::Stop) {
        // pos_ stays on the quote, backslash or control byte for read_string to handle.
        return true;
      } else if (!skip_multi_byte()) {
        return false;
      }
    }
    return true;
  }

  // `pos_` is on the opening quote.
  bool read_string(std::string& out) {
    ++pos_;
    for (;;) {
      const char* run = pos_;
      if (!skip_plain_run()) {
        return false;
      }
      // Each run, including its multi-byte characters (already checked), is appended in one piece.
      out.append(run, static_cast<std::size_t>(pos_ - run));
      if (pos_ == end_) {
        return fail(end_, "EOF while parsing a string");
      }
      const char c = *pos_;
      if (c == '"') {
        ++pos_;
        return true;
      }
      // skip_plain_run stops only on a quote, a backslash or a control byte, so any other byte
      // that ends a run here is a control byte.
      if (c != '\\') {
        return fail(pos_ + 1, "control character (\\u0000-\\u001F) found while parsing a string");
      }
      ++pos_;
      if (pos_ == end_) {
        return fail(end_, "EOF while parsing a string");
      }
      if (*pos_ == 'u') {
        if (!read_unicode_escape(out)) {
          return false;
        }
        continue;
      }
      // escape::single_letter translates single-letter escapes; a letter it does not know fails.
      const std::optional<char> escaped = escape::single_letter(*pos_);
      if (!escaped) {
        return fail(pos_ + 1, "invalid escape");
      }
      out += *escaped;
      ++pos_;
    }
  }

  bool enter_container() {
    if (++depth_ > kMaxDepth) {
      return fail(pos_ + 1, "recursion limit exceeded");
    }
    // Skipping white space here lets the caller test for an empty container at once.
    ++pos_;
    skip_white_space();
    return true;
  }

  Value read_array() {
    if (!enter_container()) {
      return Value();
    }
    // Elements gather on a stack shared by all arrays, so each array is allocated once, at its
    // size.
    const std::size_t first = item_stack_.size();
    if (pos_ == end_) {
      return failed(end_, "EOF while parsing a list");
    }
    if (*pos_ != ']') {
      for (;;) {
        // Nested arrays push above this array's elements and trim back to their own mark before
        // returning, so the stack from first to the end holds exactly this array's elements.
        item_stack_.push_back(read_value());
        if (error_) {
          return Value();
        }
        skip_white_space();
        if (pos_ == end_) {
          return failed(end_, "EOF while parsing a list");
        }
        if (*pos_ == ']') {
          break;
        }
        if (*pos_ != ',') {
          return failed(pos_ + 1, "expected `,` or `]`");
        }
        ++pos_;
        skip_white_space();
        // "[1,]" and "[1, ]" fail here as trailing commas.
        if (pos_ != end_ && *pos_ == ']') {
          return failed(pos_ + 1, "trailing comma");
        }
      }
    }
    ++pos_;
    --depth_;
    const auto begin = item_stack_.begin() + static_cast<std::ptrdiff_t>(first);
    Value array(Array(std::make_move_iterator(begin), std::make_move_iterator(item_stack_.end())));
    // Trimming back to first leaves the stack as the enclosing array had it.
    item_stack_.erase(begin, item_stack_.end());
    return array;
  }

  Value read_object() {
    if (!enter_container()) {
      return Value();
    }
    // Members gather on a shared stack, like array elements.
    const std::size_t first = entry_stack_.size();
    if (pos_ == end_) {
      return failed(end_, "EOF while parsing an object");
    }
    if (*pos_ != '}') {
      for (;;) {
        // White space after '{' and after each ',' was already skipped, so the next byte must open
        // the key.
        if (*pos_ != '"') {
          return failed(pos_ + 1, "key must be a string");
        }
        // Key and value are read aside, since reading the value may grow the stack.
        std::string key;
        if (!read_string(key)) {
          return Value();
        }
        skip_white_space();
        if (pos_ == end_) {
          return failed(end_, "EOF while parsing an object");
        }
        if (*pos_ != ':') {
          return failed(pos_ + 1, "expected `:`");
        }
        ++pos_;
        Value value = read_value();
        if (error_) {
          return Value();
        }
        // The entry is pushed only once its value is complete, so the entries of nested objects
        // have already been trimmed and this one follows its own object's earlier members.
        entry_stack_.emplace_back(std::move(key), std::move(value));
        skip_white_space();
        if (pos_ == end_) {
          return failed(end_, "EOF while parsing an object");
        }
        if (*pos_ == '}') {
          break;
        }
        if (*pos_ != ',') {
          return failed(pos_ + 1, "expected `,` or `}`");
        }
        ++pos_;
        skip_white_space();
        if (pos_ == end_) {
          return failed(end_, "EOF while parsing an object");
        }
        if (*pos_ == '}') {
          return failed(pos_ + 1, "trailing comma");
        }
      }
    }
    ++pos_;
    --depth_;
    const auto begin = entry_stack_.begin() + static_cast<std::ptrdiff_t>(first);
    Value object(Object(std::vector<Object::Entry>(std::make_move_iterator(begin),
                                                   std::make_move_iterator(entry_stack_.end()))));
    entry_stack_.erase(begin, entry_stack_.end());
    return object;
  }

  const char* begin_;
  const char* pos_;
  const char* end_;
  std::size_t depth_ = 0;
  // Set only by fail and never cleared; read makes a fresh Reader for each document.
  std::optional<ReadError> error_;
  std::vector<Value> item_stack_;
  std::vector<Object::Entry> entry_stack_;
};

}  // namespace

std::string ReadError::message() const {
  return text + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::expected<Value, ReadError> read(std::string_view text) {
  return Reader(text).read_document();
}

}  // namespace vt::json
