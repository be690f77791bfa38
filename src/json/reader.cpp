#include "json/reader.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "json/number.h"
#include "json/utf8_sequence.h"

namespace vt::json {

namespace {

constexpr std::size_t kMaxDepth = 127;
// Sign and digits of an integer that surely fits 64 bits: 18 digits, or "-" and 18 digits.
constexpr std::size_t kExactDigits = 18;

bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

class Reader {
 public:
  explicit Reader(std::string_view text)
      : begin_(text.data()), pos_(text.data()), end_(text.data() + text.size()) {}

  std::expected<Value, ReadError> read_document() {
    Value root;
    if (!read_value(root)) {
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

  void skip_white_space() {
    while (pos_ != end_ && is_white_space(*pos_)) {
      ++pos_;
    }
  }

  bool read_value(Value& out) {
    skip_white_space();
    if (pos_ == end_) {
      return fail(pos_, "EOF while parsing a value");
    }
    switch (*pos_) {
      case '{':
        return read_object(out);
      case '[':
        return read_array(out);
      case '"':
        out = Value(std::string());
        return read_string(out.as_string());
      case 't':
        return read_literal("true", Value(true), out);
      case 'f':
        return read_literal("false", Value(false), out);
      case 'n':
        return read_literal("null", Value(), out);
      default:
        if (*pos_ == '-' || is_digit(*pos_)) {
          return read_number(out);
        }
        return fail(pos_ + 1, "expected value");
    }
  }

  bool read_literal(std::string_view word, Value value, Value& out) {
    for (std::size_t i = 1; i < word.size(); ++i) {
      if (pos_ + i == end_) {
        return fail(end_, "EOF while parsing a value");
      }
      if (pos_[i] != word[i]) {
        return fail(pos_ + i + 1, "expected ident");
      }
    }
    pos_ += word.size();
    out = std::move(value);
    return true;
  }

  // Consumes digits; returns false when there was none.
  bool read_digits() {
    if (pos_ == end_) {
      return fail(end_, "EOF while parsing a value");
    }
    if (!is_digit(*pos_)) {
      return fail(pos_ + 1, "invalid number");
    }
    while (pos_ != end_ && is_digit(*pos_)) {
      ++pos_;
    }
    return true;
  }

  bool read_number(Value& out) {
    const char* start = pos_;
    const bool negative = *pos_ == '-';
    if (negative) {
      ++pos_;
    }
    bool integer_only = true;
    if (pos_ != end_ && *pos_ == '0') {
      ++pos_;
      if (pos_ != end_ && is_digit(*pos_)) {
        return fail(pos_ + 1, "invalid number");
      }
    } else if (!read_digits()) {
      return false;
    }
    if (pos_ != end_ && *pos_ == '.') {
      integer_only = false;
      ++pos_;
      if (!read_digits()) {
        return false;
      }
    }
    if (pos_ != end_ && (*pos_ == 'e' || *pos_ == 'E')) {
      integer_only = false;
      ++pos_;
      if (pos_ != end_ && (*pos_ == '+' || *pos_ == '-')) {
        ++pos_;
      }
      if (!read_digits()) {
        return false;
      }
    }
    const std::string_view text(start, static_cast<std::size_t>(pos_ - start));
    if (integer_only && text.size() <= kExactDigits) {
      // Short integers convert here; the rest goes through the general conversion.
      std::uint64_t magnitude = 0;
      for (const char c : text.substr(negative ? 1 : 0)) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
      }
      out = negative ? Value(-static_cast<std::int64_t>(magnitude)) : Value(magnitude);
      return true;
    }
    std::optional<Value> number = convert_number(text);
    if (!number) {
      return fail(pos_, "number out of range");
    }
    out = std::move(*number);
    return true;
  }

  // Reads four hex digits after "\u"; `pos_` is on the 'u'.
  bool read_hex_escape(std::uint32_t& unit) {
    unit = 0;
    for (int i = 1; i <= 4; ++i) {
      if (pos_ + i >= end_) {
        return fail(end_, "EOF while parsing a string");
      }
      const int digit = hex_value(pos_[i]);
      if (digit < 0) {
        return fail(pos_ + i + 1, "invalid escape");
      }
      unit = unit * 16 + static_cast<std::uint32_t>(digit);
    }
    pos_ += 5;
    return true;
  }

  // `pos_` is on the 'u' of "\u"; leaves it after the escape (both halves of a surrogate pair).
  bool read_unicode_escape(std::string& out) {
    std::uint32_t unit = 0;
    if (!read_hex_escape(unit)) {
      return false;
    }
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
    append_scalar(out, unit);
    return true;
  }

  static void append_scalar(std::string& out, std::uint32_t scalar) {
    if (scalar < 0x80) {
      out += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
      out += static_cast<char>(0xC0 | (scalar >> 6));
      out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
      out += static_cast<char>(0xE0 | (scalar >> 12));
      out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (scalar >> 18));
      out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (scalar & 0x3F));
    }
  }

  // Checks the multi-byte character starting at `pos_` and moves past it.
  bool skip_multi_byte() {
    const Utf8Lead lead = utf8_lead(static_cast<unsigned char>(*pos_));
    if (lead.continuations == 0) {
      return fail(pos_ + 1, "invalid unicode code point");
    }
    for (int i = 1; i <= lead.continuations; ++i) {
      if (pos_ + i >= end_) {
        return fail(end_, "EOF while parsing a string");
      }
      const auto byte = static_cast<unsigned char>(pos_[i]);
      const unsigned char low = i == 1 ? lead.low : 0x80;
      const unsigned char high = i == 1 ? lead.high : 0xBF;
      if (byte < low || byte > high) {
        return fail(pos_ + i + 1, "invalid unicode code point");
      }
    }
    pos_ += 1 + lead.continuations;
    return true;
  }

  // `pos_` is on the opening quote.
  bool read_string(std::string& out) {
    ++pos_;
    for (;;) {
      const char* run = pos_;
      while (pos_ != end_) {
        const auto c = static_cast<unsigned char>(*pos_);
        if (c == '"' || c == '\\' || c < 0x20) {
          break;
        }
        if (c < 0x80) {
          ++pos_;
        } else if (!skip_multi_byte()) {
          return false;
        }
      }
      out.append(run, pos_);
      if (pos_ == end_) {
        return fail(end_, "EOF while parsing a string");
      }
      const char c = *pos_;
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c != '\\') {
        return fail(pos_ + 1, "control character (\\u0000-\\u001F) found while parsing a string");
      }
      ++pos_;
      if (pos_ == end_) {
        return fail(end_, "EOF while parsing a string");
      }
      switch (*pos_) {
        case '"':
        case '\\':
        case '/':
          out += *pos_;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u':
          if (!read_unicode_escape(out)) {
            return false;
          }
          continue;
        default:
          return fail(pos_ + 1, "invalid escape");
      }
      ++pos_;
    }
  }

  bool enter_container() {
    if (++depth_ > kMaxDepth) {
      return fail(pos_ + 1, "recursion limit exceeded");
    }
    ++pos_;
    skip_white_space();
    return true;
  }

  bool read_array(Value& out) {
    if (!enter_container()) {
      return false;
    }
    // Elements gather on a stack shared by all arrays, so each array is allocated once, at its
    // size.
    const std::size_t first = item_stack_.size();
    if (pos_ == end_) {
      return fail(end_, "EOF while parsing a list");
    }
    if (*pos_ != ']') {
      for (;;) {
        Value item;
        if (!read_value(item)) {
          return false;
        }
        item_stack_.push_back(std::move(item));
        skip_white_space();
        if (pos_ == end_) {
          return fail(end_, "EOF while parsing a list");
        }
        if (*pos_ == ']') {
          break;
        }
        if (*pos_ != ',') {
          return fail(pos_ + 1, "expected `,` or `]`");
        }
        ++pos_;
        skip_white_space();
        if (pos_ != end_ && *pos_ == ']') {
          return fail(pos_ + 1, "trailing comma");
        }
      }
    }
    ++pos_;
    --depth_;
    const auto begin = item_stack_.begin() + static_cast<std::ptrdiff_t>(first);
    out = Value(Array(std::make_move_iterator(begin), std::make_move_iterator(item_stack_.end())));
    item_stack_.erase(begin, item_stack_.end());
    return true;
  }

  bool read_object(Value& out) {
    if (!enter_container()) {
      return false;
    }
    // Members gather on a shared stack, like array elements.
    const std::size_t first = entry_stack_.size();
    if (pos_ == end_) {
      return fail(end_, "EOF while parsing an object");
    }
    if (*pos_ != '}') {
      for (;;) {
        if (*pos_ != '"') {
          return fail(pos_ + 1, "key must be a string");
        }
        std::string key;
        if (!read_string(key)) {
          return false;
        }
        skip_white_space();
        if (pos_ == end_) {
          return fail(end_, "EOF while parsing an object");
        }
        if (*pos_ != ':') {
          return fail(pos_ + 1, "expected `:`");
        }
        ++pos_;
        Value value;
        if (!read_value(value)) {
          return false;
        }
        entry_stack_.emplace_back(std::move(key), std::move(value));
        skip_white_space();
        if (pos_ == end_) {
          return fail(end_, "EOF while parsing an object");
        }
        if (*pos_ == '}') {
          break;
        }
        if (*pos_ != ',') {
          return fail(pos_ + 1, "expected `,` or `}`");
        }
        ++pos_;
        skip_white_space();
        if (pos_ == end_) {
          return fail(end_, "EOF while parsing an object");
        }
        if (*pos_ == '}') {
          return fail(pos_ + 1, "trailing comma");
        }
      }
    }
    ++pos_;
    --depth_;
    const auto begin = entry_stack_.begin() + static_cast<std::ptrdiff_t>(first);
    out = Value(Object(std::vector<Object::Entry>(std::make_move_iterator(begin),
                                                  std::make_move_iterator(entry_stack_.end()))));
    entry_stack_.erase(begin, entry_stack_.end());
    return true;
  }

  const char* begin_;
  const char* pos_;
  const char* end_;
  std::size_t depth_ = 0;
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
