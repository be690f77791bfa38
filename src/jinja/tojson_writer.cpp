/*
 * Turns a template Value into JSON text appended to the caller's string. append_json makes one
 * JsonWriter per call, and write dispatches on the value's kind. Sequences and mappings recurse
 * with depth + 1 and fail once depth passes kMaxWalkDepth. Namespaces are written as mappings of
 * their attributes. The separators are chosen once in the constructor, so the spacing choice
 * reaches every level without being passed down. On failure, out may already hold the text written
 * before the error.
 */
#include "jinja/value.h"

#include <cmath>

#include "json/number.h"
#include "json/writer.h"
#include "util/try.h"

namespace vt::jinja {

namespace {

class JsonWriter {
 public:
  // colon_ carries the closing quote of the key: write_mapping opens the quote and colon_ closes
  // it, so with Spaced the value {"a":[1,2]} comes out as {"a": [1, 2]}.
  JsonWriter(std::string& out, JsonSpacing spacing)
      : out_(out),
        comma_(spacing == JsonSpacing::Spaced ? ", " : ","),
        colon_(spacing == JsonSpacing::Spaced ? "\": " : "\":") {}

  // The depth check runs before the kind is looked at, so even a number or an empty list at depth
  // 201 fails; the top call passes depth 0.
  std::expected<void, Error> write(const Value& value, int depth) {
    if (depth > kMaxWalkDepth) {
      return std::unexpected(Error(ErrorKind::InvalidOperation, "value nested too deeply"));
    }
    switch (value.kind()) {
      // Undefined writes as null just like none, so a missing variable gives valid JSON instead of
      // an error.
      case Value::Kind::Undefined:
      case Value::Kind::None:
        out_ += "null";
        return {};
      case Value::Kind::Bool:
        out_ += value.as_bool() ? "true" : "false";
        return {};
      case Value::Kind::Int:
        // Integers up to the full 128-bit range are written in decimal by append_int, with no trip
        // through double.
        append_int(out_, value.as_int());
        return {};
      case Value::Kind::Float: {
        const double d = value.as_float();
        // NaN and the infinities have no JSON number form, so they become null instead of failing.
        if (!std::isfinite(d)) {
          out_ += "null";
          return {};
        }
        char buffer[json::kMaxDoubleLength];
        // format_double fills the stack buffer and returns the number of bytes it used, which is
        // what gets appended.
        out_.append(buffer, json::format_double(d, buffer));
        return {};
      }
      case Value::Kind::String:
        // The safe mark plays no part here: escaped and plain texts are written alike.
        write_string(value.as_string());
        return {};
      case Value::Kind::Sequence:
        out_ += '[';
        for (std::size_t i = 0; i < value.sequence_size(); ++i) {
          if (i != 0) {
            out_ += comma_;
          }
          // VT_TRY returns the child's error at once, which leaves the open '[' and the earlier
          // items in out_.
          VT_TRY(write(value.sequence_at(i), depth + 1));
        }
        out_ += ']';
        return {};
      case Value::Kind::Mapping:
        return write_mapping(value, depth);
      case Value::Kind::Namespace:
        // The namespace's attributes are copied into a temporary mapping Value and written at the
        // same depth as the namespace.
        return write_mapping(Value::mapping(value.as_namespace()->attributes()), depth);
      // Macros, loops and callables end up here, and the error names the kind, as in "cannot
      // serialize macro".
      default:
        return std::unexpected(Error(ErrorKind::InvalidOperation,
                                     "cannot serialize " + std::string(kind_name(value.kind()))));
    }
  }

 private:
  void write_string(std::string_view text) {
    out_ += '"';
    json::append_escaped(text, out_);
    out_ += '"';
  }

  // Keys keep the mapping's order. A key that is not a text is written as its printed text inside
  // quotes, so the integer key 1 writes as "1" and true as "true".
  std::expected<void, Error> write_mapping(const Value& map, int depth) {
    out_ += '{';
    for (std::size_t i = 0; i < map.mapping_size(); ++i) {
      if (i != 0) {
        out_ += comma_;
      }
      const Value key = map.mapping_key_at(i);
      // Scalar keys are written as their printed text; a sequence key has no JSON form.
      if (key.is_sequence()) {
        return std::unexpected(
            Error(ErrorKind::InvalidOperation, "cannot serialize a sequence key"));
      }
      out_ += '"';
      if (key.is_string()) {
        json::append_escaped(key.as_string(), out_);
      } else {
        json::append_escaped(to_text(key), out_);
      }
      out_ += colon_;
      VT_TRY(write(map.mapping_value_at(i), depth + 1));
    }
    out_ += '}';
    return {};
  }

  std::string& out_;
  std::string_view comma_;
  std::string_view colon_;
};

}  // namespace

std::expected<void, Error> append_json(std::string& out, const Value& value, JsonSpacing spacing) {
  return JsonWriter(out, spacing).write(value, 0);
}

}  // namespace vt::jinja
