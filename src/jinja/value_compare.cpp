/*
 * Defines ordering and equality for values. compare orders numbers by value across bool, int and
 * float, values of different kinds by a fixed kind rank, strings bytewise, and sequences and
 * mappings position by position; engine objects compare only by identity. equals first takes
 * shortcuts for a pair of strings or a pair of ints, then uses equals_at. equals_at treats
 * mappings as unordered key sets, checks sequences element by element and defers to compare for
 * everything else. Both recursions carry a depth: past kMaxWalkDepth, ordering gives unordered and
 * equality gives false.
 */
#include "jinja/value.h"

namespace vt::jinja {

namespace {

bool is_numeric(const Value& v) {
  return v.is_int() || v.is_float() || v.is_bool();
}

Int as_wide(const Value& v) {
  return v.is_bool() ? Int(v.as_bool() ? 1 : 0) : v.as_int();
}

std::partial_ordering compare_numbers(const Value& a, const Value& b) {
  // When neither side is a float, both are compared as Int, which avoids the precision loss of
  // doubles. For example, 2^53+1 and 2^53 would compare equal as doubles.
  if (!a.is_float() && !b.is_float()) {
    const Int x = as_wide(a);
    const Int y = as_wide(b);
    return x < y ? std::partial_ordering::less
                 : (x > y ? std::partial_ordering::greater : std::partial_ordering::equivalent);
  }
  // A float on either side converts both to double, and a NaN makes the result unordered.
  return a.to_double() <=> b.to_double();
}

// Order of kinds for values of kinds that do not compare by content.
int kind_rank(const Value& v) {
  // Numeric pairs are handled before this rank is used, so sharing rank 2 only separates numbers
  // from other kinds. The result is undefined < none < numbers < strings < sequences < mappings <
  // engine objects.
  switch (v.kind()) {
    case Value::Kind::Undefined:
      return 0;
    case Value::Kind::None:
      return 1;
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::Float:
      return 2;
    case Value::Kind::String:
      return 3;
    case Value::Kind::Sequence:
      return 4;
    case Value::Kind::Mapping:
      return 5;
    default:
      return 6;
  }
}

std::partial_ordering compare_at(const Value& a, const Value& b, int depth);

std::partial_ordering compare_sequences(const Value& a, const Value& b, int depth) {
  // Elements are compared lexicographically, and the first difference decides.
  const std::size_t n = std::min(a.sequence_size(), b.sequence_size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto order = compare_at(a.sequence_at(i), b.sequence_at(i), depth + 1);
    if (order != std::partial_ordering::equivalent) {
      return order;
    }
  }
  // When every shared element ties, the shorter sequence is less, so [1, 2] < [1, 2, 3].
  return a.sequence_size() <=> b.sequence_size();
}

std::partial_ordering compare_mappings(const Value& a, const Value& b, int depth) {
  // Mappings are compared by position, key first and then value, so here insertion order matters,
  // unlike in mappings_equal.
  const std::size_t n = std::min(a.mapping_size(), b.mapping_size());
  for (std::size_t i = 0; i < n; ++i) {
    auto order = compare_at(a.mapping_key_at(i), b.mapping_key_at(i), depth + 1);
    if (order == std::partial_ordering::equivalent) {
      order = compare_at(a.mapping_value_at(i), b.mapping_value_at(i), depth + 1);
    }
    if (order != std::partial_ordering::equivalent) {
      return order;
    }
  }
  return a.mapping_size() <=> b.mapping_size();
}

std::partial_ordering compare_at(const Value& a, const Value& b, int depth) {
  // The depth limit stops unbounded recursion into deeply nested structures.
  if (depth > kMaxWalkDepth) {
    return std::partial_ordering::unordered;
  }
  // Numbers are checked before kinds, so true, 1 and 1.0 compare equivalent.
  if (is_numeric(a) && is_numeric(b)) {
    return compare_numbers(a, b);
  }
  if (a.kind() != b.kind()) {
    return kind_rank(a) <=> kind_rank(b);
  }
  switch (a.kind()) {
    case Value::Kind::Undefined:
    case Value::Kind::None:
      return std::partial_ordering::equivalent;
    case Value::Kind::String:
      // Strings compare bytewise through string_view::compare.
      return a.as_string().compare(b.as_string()) <=> 0;
    case Value::Kind::Sequence:
      return compare_sequences(a, b, depth);
    case Value::Kind::Mapping:
      return compare_mappings(a, b, depth);
    default:
      // Engine objects are only equal to themselves.
      return a.object_payload() == b.object_payload() ? std::partial_ordering::equivalent
                                                      : std::partial_ordering::unordered;
  }
}

bool mappings_equal(const Value& a, const Value& b, int depth);

bool equals_at(const Value& a, const Value& b, int depth) {
  // Mappings are equal regardless of key order.
  if (a.is_mapping() && b.is_mapping()) {
    return mappings_equal(a, b, depth);
  }
  if (a.is_sequence() && b.is_sequence()) {
    // A size mismatch decides the result before any element is visited.
    if (a.sequence_size() != b.sequence_size() || depth > kMaxWalkDepth) {
      return false;
    }
    for (std::size_t i = 0; i < a.sequence_size(); ++i) {
      if (!equals_at(a.sequence_at(i), b.sequence_at(i), depth + 1)) {
        return false;
      }
    }
    return true;
  }
  // All other pairs are equal exactly when compare says equivalent, so 1 equals 1.0 and a NaN
  // never equals itself.
  return compare_at(a, b, depth) == std::partial_ordering::equivalent;
}

// Mappings are equal when they hold the same keys with equal values, in any order.
bool mappings_equal(const Value& a, const Value& b, int depth) {
  if (a.mapping_size() != b.mapping_size() || depth > kMaxWalkDepth) {
    return false;
  }
  for (std::size_t i = 0; i < a.mapping_size(); ++i) {
    // Sizes already match, so finding each key of a in b with an equal value is enough for
    // equality.
    const Value other = b.mapping_get(a.mapping_key_at(i));
    if (other.is_undefined() || !equals_at(a.mapping_value_at(i), other, depth + 1)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool equals(const Value& a, const Value& b) {
  // The common cases first: comparing texts, and integers.
  if (a.is_string() && b.is_string()) {
    return a.as_string() == b.as_string();
  }
  if (a.is_int() && b.is_int()) {
    return a.as_int() == b.as_int();
  }
  return equals_at(a, b, 0);
}

std::partial_ordering compare(const Value& a, const Value& b) {
  return compare_at(a, b, 0);
}

}  // namespace vt::jinja
