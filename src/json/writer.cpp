/*
 * Serialises a Value to compact JSON. put_value walks the tree recursively and writes through a
 * Sink, which collects bytes in a fixed buffer and appends them to the target string. The Sink
 * flushes when it is destroyed, so write_to's output is complete once it returns. Strings pass
 * through put_escaped, which skips plain bytes eight at a time and copies runs of unchanged bytes
 * in one piece. append_escaped runs the same escaper over a StringOut that appends directly.
 */
#include "json/writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "json/byte_scan.h"
#include "json/number.h"

namespace vt::json {

namespace {

// For each byte: 0 when written unchanged, otherwise the character after the backslash ('u' for
// the \u00xx form).
constexpr std::array<char, 256> kEscapes = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) {
    table[c] = 'u';
  }
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

// Collects output in a fixed buffer and hands it to the string in large pieces, so that the many
// one-character writes stay cheap.
class Sink {
 public:
  explicit Sink(std::string& out) : out_(out) {}
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  ~Sink() { flush(); }

  void put(char c) {
    // A full buffer is flushed before the byte is stored.
    if (used_ == sizeof buffer_) {
      flush();
    }
    buffer_[used_++] = c;
  }

  void put(const char* text, std::size_t size) {
    // A piece that does not fit forces a flush, and one larger than the whole buffer is appended
    // straight to the string.
    if (size > sizeof buffer_ - used_) {
      flush();
      if (size > sizeof buffer_) {
        out_.append(text, size);
        return;
      }
    }
    std::memcpy(buffer_ + used_, text, size);
    used_ += size;
  }

  // Room for `size` bytes written directly, then committed with `commit`.
  char* reserve(std::size_t size) {
    // The caller writes at most `size` bytes at the returned pointer and then commits only the
    // bytes it actually used.
    if (size > sizeof buffer_ - used_) {
      flush();
    }
    return buffer_ + used_;
  }
  void commit(std::size_t size) { used_ += size; }

  void flush() {
    out_.append(buffer_, used_);
    used_ = 0;
  }

 private:
  std::string& out_;
  std::size_t used_ = 0;
  char buffer_[4096];
};

template <typename Out>
void put_escaped(std::string_view text, Out& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char* const data = text.data();
  const std::size_t size = text.size();
  // `run` marks the first pending byte that is written unchanged but has not yet been copied out.
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < size) {
    // Jump over plain bytes eight at a time, straight to the first one that needs an escape.
    if (size - i >= 8) {
      // A zero mask means none of the eight bytes needs attention; otherwise `i` moves to the
      // first flagged byte, which the table then checks.
      const std::uint64_t mask = special_byte_mask<false>(data + i);
      if (mask == 0) {
        i += 8;
        continue;
      }
      i += first_special_byte(mask);
    }
    const auto byte = static_cast<unsigned char>(data[i]);
    const char escape = kEscapes[byte];
    if (escape == 0) {
      ++i;
      continue;
    }
    // The unchanged run before the escape is copied out first, and the next run starts just after
    // the escaped byte.
    out.put(data + run, i - run);
    run = i + 1;
    if (escape == 'u') {
      const char code[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
      out.put(code, 6);
    } else {
      const char short_form[2] = {'\\', escape};
      out.put(short_form, 2);
    }
    ++i;
  }
  // Copies the remaining tail, which may be empty.
  out.put(data + run, size - run);
}

struct StringOut {
  std::string& out;
  void put(const char* text, std::size_t size) { out.append(text, size); }
};

template <typename Integer>
void put_integer(Integer number, Sink& sink) {
  // 24 bytes hold the longest 64-bit integer, 20 characters for both -9223372036854775808 and
  // 18446744073709551615.
  char* at = sink.reserve(24);
  sink.commit(static_cast<std::size_t>(std::to_chars(at, at + 24, number).ptr - at));
}

void put_string(std::string_view text, Sink& sink) {
  sink.put('"');
  put_escaped(text, sink);
  sink.put('"');
}

void put_value(const Value& value, Sink& sink) {
  switch (value.kind()) {
    case Value::Kind::Null:
      sink.put("null", 4);
      return;
    case Value::Kind::Bool:
      if (value.as_bool()) {
        sink.put("true", 4);
      } else {
        sink.put("false", 5);
      }
      return;
    case Value::Kind::Int:
      put_integer(value.as_int(), sink);
      return;
    case Value::Kind::UInt:
      put_integer(value.as_uint(), sink);
      return;
    case Value::Kind::Double:
      // NaN and the infinities have no JSON form, so they are written as null.
      if (std::isfinite(value.as_double())) {
        char* at = sink.reserve(kMaxDoubleLength);
        sink.commit(format_double(value.as_double(), at));
      } else {
        sink.put("null", 4);
      }
      return;
    case Value::Kind::String:
      put_string(value.as_string(), sink);
      return;
    case Value::Kind::Array: {
      sink.put('[');
      bool first = true;
      for (const Value& item : value.as_array()) {
        if (!first) {
          // A comma goes before every item except the first, so an empty array gives [].
          sink.put(',');
        }
        first = false;
        put_value(item, sink);
      }
      sink.put(']');
      return;
    }
    case Value::Kind::Object: {
      sink.put('{');
      bool first = true;
      for (const auto& [key, item] : value.as_object()) {
        if (!first) {
          sink.put(',');
        }
        first = false;
        // Keys are escaped exactly like string values.
        put_string(key, sink);
        sink.put(':');
        put_value(item, sink);
      }
      sink.put('}');
      return;
    }
  }
}

}  // namespace

void append_escaped(std::string_view text, std::string& out) {
  StringOut string_out{out};
  put_escaped(text, string_out);
}

void write_to(const Value& value, std::string& out) {
  // The Sink's destructor at the end of this scope flushes the last buffered bytes into `out`.
  Sink sink(out);
  put_value(value, sink);
}

std::string write(const Value& value) {
  std::string out;
  write_to(value, out);
  return out;
}

}  // namespace vt::json
