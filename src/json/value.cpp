#include "json/value.h"

#include <functional>

#include "util/internal_failure.h"

namespace vt::json {

namespace {

// Objects up to this size are searched linearly; larger ones get the hash index.
constexpr std::size_t kLinearSearchLimit = 8;

std::size_t hash_key(std::string_view key) {
  return std::hash<std::string_view>{}(key);
}

[[noreturn]] void wrong_kind(const char* wanted) {
  throw InternalFailure(std::string("JSON value is not ") + wanted);
}

}  // namespace

// Entry positions plus one; 0 marks a free slot. The size is a power of two.
struct Object::Index {
  std::vector<std::uint32_t> slots;
};

Object::Object() = default;
Object::Object(const Object& other)
    : entries_(other.entries_),
      index_(other.index_ ? std::make_unique<Index>(*other.index_) : nullptr) {}
Object::Object(Object&&) noexcept = default;
Object& Object::operator=(const Object& other) {
  if (this != &other) {
    entries_ = other.entries_;
    index_ = other.index_ ? std::make_unique<Index>(*other.index_) : nullptr;
  }
  return *this;
}
Object& Object::operator=(Object&&) noexcept = default;
Object::~Object() = default;

Object::Object(std::initializer_list<Entry> entries) {
  for (const Entry& entry : entries) {
    insert_or_assign(entry.first, entry.second);
  }
}

std::ptrdiff_t Object::position_of(std::string_view key) const {
  if (!index_) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].first == key) {
        return static_cast<std::ptrdiff_t>(i);
      }
    }
    return -1;
  }
  const std::vector<std::uint32_t>& slots = index_->slots;
  const std::size_t mask = slots.size() - 1;
  for (std::size_t slot = hash_key(key) & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t stored = slots[slot];
    if (stored == 0) {
      return -1;
    }
    if (entries_[stored - 1].first == key) {
      return static_cast<std::ptrdiff_t>(stored - 1);
    }
  }
}

bool Object::add_to_index(std::size_t position) {
  std::vector<std::uint32_t>& slots = index_->slots;
  const std::size_t mask = slots.size() - 1;
  const std::string& key = entries_[position].first;
  std::size_t slot = hash_key(key) & mask;
  while (slots[slot] != 0) {
    if (entries_[slots[slot] - 1].first == key) {
      return false;
    }
    slot = (slot + 1) & mask;
  }
  slots[slot] = static_cast<std::uint32_t>(position + 1);
  return true;
}

bool Object::rebuild_index() {
  std::size_t capacity = 16;
  while (capacity < entries_.size() * 2) {
    capacity *= 2;
  }
  if (!index_) {
    index_ = std::make_unique<Index>();
  }
  index_->slots.assign(capacity, 0);
  bool unique = true;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    unique = add_to_index(i) && unique;
  }
  return unique;
}

Object::Object(std::vector<Entry> entries) : entries_(std::move(entries)) {
  bool unique = true;
  if (entries_.size() > kLinearSearchLimit) {
    unique = rebuild_index();
  } else {
    for (std::size_t i = 1; i < entries_.size() && unique; ++i) {
      for (std::size_t j = 0; j < i && unique; ++j) {
        unique = entries_[i].first != entries_[j].first;
      }
    }
  }
  if (!unique) {
    // Rare: merge the repeats one insertion at a time.
    std::vector<Entry> repeated = std::move(entries_);
    entries_.clear();
    index_.reset();
    for (Entry& entry : repeated) {
      insert_or_assign(std::move(entry.first), std::move(entry.second));
    }
  }
}

const Value* Object::find(std::string_view key) const {
  const std::ptrdiff_t position = position_of(key);
  return position < 0 ? nullptr : &entries_[static_cast<std::size_t>(position)].second;
}

Value* Object::find(std::string_view key) {
  const std::ptrdiff_t position = position_of(key);
  return position < 0 ? nullptr : &entries_[static_cast<std::size_t>(position)].second;
}

Value& Object::insert_or_assign(std::string key, Value value) {
  const std::ptrdiff_t position = position_of(key);
  if (position >= 0) {
    Value& stored = entries_[static_cast<std::size_t>(position)].second;
    stored = std::move(value);
    return stored;
  }
  entries_.emplace_back(std::move(key), std::move(value));
  if (!index_) {
    if (entries_.size() > kLinearSearchLimit) {
      rebuild_index();
    }
  } else if (entries_.size() * 2 > index_->slots.size()) {
    rebuild_index();
  } else {
    add_to_index(entries_.size() - 1);
  }
  return entries_.back().second;
}

bool Object::operator==(const Object& other) const {
  return entries_ == other.entries_;
}

bool Value::as_bool() const {
  if (const bool* b = std::get_if<bool>(&data_)) {
    return *b;
  }
  wrong_kind("a boolean");
}

std::int64_t Value::as_int() const {
  if (const std::int64_t* i = std::get_if<std::int64_t>(&data_)) {
    return *i;
  }
  wrong_kind("a signed integer");
}

std::uint64_t Value::as_uint() const {
  if (const std::uint64_t* u = std::get_if<std::uint64_t>(&data_)) {
    return *u;
  }
  wrong_kind("an unsigned integer");
}

double Value::as_double() const {
  if (const double* d = std::get_if<double>(&data_)) {
    return *d;
  }
  wrong_kind("a double");
}

const std::string& Value::as_string() const {
  if (const std::string* s = std::get_if<std::string>(&data_)) {
    return *s;
  }
  wrong_kind("a string");
}

std::string& Value::as_string() {
  if (std::string* s = std::get_if<std::string>(&data_)) {
    return *s;
  }
  wrong_kind("a string");
}

const Array& Value::as_array() const {
  if (const Array* a = std::get_if<Array>(&data_)) {
    return *a;
  }
  wrong_kind("an array");
}

Array& Value::as_array() {
  if (Array* a = std::get_if<Array>(&data_)) {
    return *a;
  }
  wrong_kind("an array");
}

const Object& Value::as_object() const {
  if (const Object* o = std::get_if<Object>(&data_)) {
    return *o;
  }
  wrong_kind("an object");
}

Object& Value::as_object() {
  if (Object* o = std::get_if<Object>(&data_)) {
    return *o;
  }
  wrong_kind("an object");
}

double Value::to_double() const {
  switch (kind()) {
    case Kind::Int:
      return static_cast<double>(std::get<std::int64_t>(data_));
    case Kind::UInt:
      return static_cast<double>(std::get<std::uint64_t>(data_));
    case Kind::Double:
      return std::get<double>(data_);
    default:
      wrong_kind("a number");
  }
}

bool Value::operator==(const Value& other) const {
  if (is_int() && other.is_uint()) {
    const std::int64_t i = std::get<std::int64_t>(data_);
    return i >= 0 && static_cast<std::uint64_t>(i) == std::get<std::uint64_t>(other.data_);
  }
  if (is_uint() && other.is_int()) {
    return other == *this;
  }
  return data_ == other.data_;
}

}  // namespace vt::json
