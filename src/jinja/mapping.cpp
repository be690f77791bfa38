// Mapping keys: which values can be keys, their hash, and the mapping that indexes them.
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "jinja/value.h"
#include "json/key_hash.h"

namespace vt::jinja {

namespace {

// Mappings up to this size are searched linearly; larger ones get the hash index.
constexpr std::size_t kLinearSearchLimit = 8;

// Keys nested deeper than this are refused, and hashing stops there (deeper parts hash alike).
constexpr int kMaxKeyDepth = 16;

// Hashes raw memory through the same key hash that string keys use.
std::uint64_t hash_bytes(const void* data, std::size_t size) {
  return json::key_hash(std::string_view(static_cast<const char*>(data), size));
}

std::uint64_t hash_integer(Int value) {
  return hash_bytes(&value, sizeof value);
}

// Beyond the depth limit every part hashes to 0, so very deep keys can only collide, never
// diverge. Equal keys must get equal hashes, because the index matches on hash first.
std::uint64_t hash_at(const Value& value, int depth) {
  if (depth > kMaxKeyDepth) {
    return 0;
  }
  switch (value.kind()) {
    case Value::Kind::Undefined:
      return 0x5eed0001;
    case Value::Kind::None:
      return 0x5eed0002;
    case Value::Kind::Bool:
      return hash_integer(value.as_bool() ? 1 : 0);
    case Value::Kind::Int:
      return hash_integer(value.as_int());
    case Value::Kind::Float: {
      // A float holding a whole number equals that integer, so it hashes as one.
      const double d = value.as_float();
      // Whole floats below 1e38 fit in Int, so 2.0 hashes like 2 and -0.0 like 0. NaN, infinities
      // and fractions hash their raw bytes.
      if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e38) {
        return hash_integer(static_cast<Int>(d));
      }
      return hash_bytes(&d, sizeof d);
    }
    case Value::Kind::String:
      return json::key_hash(value.as_string());
    case Value::Kind::Sequence: {
      std::uint64_t h = 0x5eed0003;
      for (std::size_t i = 0; i < value.sequence_size(); ++i) {
        // Rotating before each combine makes the order of items count, so [1, 2] and [2, 1] hash
        // differently.
        h = std::rotl(h, 7) ^ hash_at(value.sequence_at(i), depth + 1);
      }
      return h;
    }
    case Value::Kind::Mapping: {
      // A sum, so that the order of the entries does not matter.
      std::uint64_t h = 0x5eed0004;
      for (std::size_t i = 0; i < value.mapping_size(); ++i) {
        h += hash_at(value.mapping_key_at(i), depth + 1) * 31 +
             hash_at(value.mapping_value_at(i), depth + 1);
      }
      return h;
    }
    // Other kinds hash by the address of their object, so only the identical object matches.
    default: {
      const Object* payload = value.object_payload();
      return hash_bytes(&payload, sizeof payload);
    }
  }
}

// Scalars and sequences of keys are accepted. Mappings, undefined and object kinds are not. A
// sequence at depth 16 or deeper is refused, so hashing an accepted key never passes the depth
// limit.
bool is_key_at(const Value& value, int depth) {
  switch (value.kind()) {
    case Value::Kind::None:
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::Float:
    case Value::Kind::String:
      return true;
    case Value::Kind::Sequence:
      if (depth >= kMaxKeyDepth) {
        return false;
      }
      for (std::size_t i = 0; i < value.sequence_size(); ++i) {
        if (!is_key_at(value.sequence_at(i), depth + 1)) {
          return false;
        }
      }
      return true;
    default:
      return false;
  }
}

bool is_text(const Value& key, std::string_view text) {
  return key.is_string() && key.as_string() == text;
}

}  // namespace

std::uint64_t hash_value(const Value& value) {
  return hash_at(value, 0);
}

bool is_key_type(const Value& value) {
  return is_key_at(value, 0);
}

// With no index, the entries are scanned in order and hash is ignored. Otherwise the index narrows
// the search by hash, and equals confirms each candidate.
std::ptrdiff_t Mapping::position_of(const Value& key, std::uint64_t hash) const {
  if (index_.empty()) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (equals(entries_[i].first, key)) {
        return static_cast<std::ptrdiff_t>(i);
      }
    }
    return -1;
  }
  return index_.find(hash,
                     [&](std::size_t position) { return equals(entries_[position].first, key); });
}

std::ptrdiff_t Mapping::position_of(std::string_view key) const {
  if (index_.empty()) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (is_text(entries_[i].first, key)) {
        return static_cast<std::ptrdiff_t>(i);
      }
    }
    return -1;
  }
  return index_.find(json::key_hash(key),
                     [&](std::size_t position) { return is_text(entries_[position].first, key); });
}

// String keys take the string_view path, which hashes with key_hash just as hash_at does for
// strings, so both paths find the same entry. A value that cannot be a key finds nothing rather
// than failing. The hash is computed only when an index exists.
const Value* Mapping::find(const Value& key) const {
  if (key.is_string()) {
    return find(key.as_string());
  }
  if (!is_key_type(key)) {
    return nullptr;
  }
  const std::ptrdiff_t position = position_of(key, index_.empty() ? 0 : hash_value(key));
  return position < 0 ? nullptr : &entries_[static_cast<std::size_t>(position)].second;
}

const Value* Mapping::find(std::string_view key) const {
  const std::ptrdiff_t position = position_of(key);
  return position < 0 ? nullptr : &entries_[static_cast<std::size_t>(position)].second;
}

void Mapping::rebuild_index() {
  index_.reset(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    index_.add(hash_value(entries_[i].first), i);
  }
}

// An existing key keeps its position and only its value is replaced, so entries stay in
// first-insertion order. A hash of 0 is never stored: when the index is empty, the incremental add
// is skipped, and a rebuild hashes every entry again.
std::expected<void, Error> Mapping::insert_or_assign(Value key, Value value) {
  if (!is_key_type(key)) {
    return std::unexpected(Error(ErrorKind::NonKey));
  }
  const std::uint64_t hash = index_.empty() ? 0 : hash_value(key);
  const std::ptrdiff_t position = position_of(key, hash);
  if (position >= 0) {
    entries_[static_cast<std::size_t>(position)].second = std::move(value);
    return {};
  }
  // Positions are stored in 32 bits; a mapping that large is past any memory there is.
  if (entries_.size() >= UINT32_MAX - 1) {
    throw std::bad_alloc();
  }
  entries_.emplace_back(std::move(key), std::move(value));
  // Up to eight entries, no index is kept. After that, whenever the index reports it is too small,
  // it is rebuilt from all entries. Otherwise the new entry is added to the existing index.
  if (entries_.size() > kLinearSearchLimit && index_.too_small_for(entries_.size())) {
    rebuild_index();
  } else if (!index_.empty()) {
    index_.add(hash, entries_.size() - 1);
  }
  return {};
}

}  // namespace vt::jinja
