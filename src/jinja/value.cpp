/*
 * Implements Value's owned payloads and its accessors. Template-made texts, sequences and mappings
 * live in Object subclasses that adopt or object hold by reference count. Context data stays in
 * the json tree and is read through Rep::Json views, which from_json converts one item at a time.
 * Each accessor checks the kind first, throwing InternalFailure on a mismatch, and then branches
 * on the representation. An owned sequence is a view of a prefix of a shared item vector:
 * concatenate can grow that vector in place, cannot_reach guards the growth against cycles, and
 * destroy frees payloads without recursing.
 */
#include "jinja/value.h"

#include "util/internal_failure.h"

namespace vt::jinja {

namespace {

class StringObject : public Object {
 public:
  explicit StringObject(std::string text) : text(std::move(text)) {}
  std::string text;
};

// Several sequence Values may share these items, each viewing a prefix of them; the visible length
// lives in the Value (owned_sequence_.length), not here.
class SequenceObject : public Object {
 public:
  explicit SequenceObject(std::vector<Value> items, bool extendable = true)
      : items(std::move(items)), extendable(extendable) {}
  std::vector<Value> items;
  // Whether concatenation may append to the items in place.
  bool extendable;
};

// Built with extendable false, so concatenate never appends to a named tuple in place and copies
// it instead.
class NamedTupleObject : public SequenceObject {
 public:
  NamedTupleObject(std::vector<Value> items, std::span<const std::string_view> field_names)
      : SequenceObject(std::move(items), false), field_names(field_names) {}

  // Names are matched by position: the i-th field name reads the i-th item. A name with no
  // matching item gives undefined.
  Value attribute(std::string_view name) const override {
    for (std::size_t i = 0; i < field_names.size() && i < items.size(); ++i) {
      if (field_names[i] == name) {
        return items[i];
      }
    }
    return Value();
  }

  std::span<const std::string_view> field_names;
};

class MappingObject : public Object {
 public:
  explicit MappingObject(Mapping map) : map(std::move(map)) {}
  Mapping map;
};

// The as_ accessors and the sequence and mapping accessors call this when asked for the wrong
// kind; it throws InternalFailure, not a template Error.
[[noreturn]] void wrong_kind(const char* wanted) {
  throw InternalFailure(std::string("jinja value is not ") + wanted);
}

}  // namespace

Value Value::adopt(Kind kind, Object* object, bool safe) {
  Value v(kind);
  v.object_ = object;
  v.object_->refs_ = 1;
  v.safe_ = safe;
  v.rep_ = Rep::Owned;
  return v;
}

Value Value::string(std::string text, bool safe) {
  return adopt(Kind::String, new StringObject(std::move(text)), safe);
}

Value Value::sequence(std::vector<Value> items) {
  // The length is read before the items move into the payload, because after the move `items` no
  // longer holds them.
  const std::size_t length = items.size();
  Value v = adopt(Kind::Sequence, new SequenceObject(std::move(items)));
  // A fresh sequence views all of its payload's items, so a later concatenate with it on the left
  // may append in place.
  v.owned_sequence_.length = length;
  return v;
}

Value Value::named_tuple(std::vector<Value> items, std::span<const std::string_view> field_names) {
  const std::size_t length = items.size();
  Value v = adopt(Kind::Sequence, new NamedTupleObject(std::move(items), field_names));
  v.owned_sequence_.length = length;
  return v;
}

namespace {

// Whether `value` can go into `payload` without making the payload reach itself, which would
// keep it alive for ever. Texts, numbers and context values hold no payload; namespaces are
// cleared when the render ends; other containers are looked through, up to `budget` of them;
// macros and loops (which keep values of their own) and anything past the budget are refused.
bool cannot_reach(const Value& value, const Object* payload, int& budget) {
  switch (value.kind()) {
    case Value::Kind::Sequence:
    case Value::Kind::Mapping: {
      // Borrowed context containers hold no template payload, so they cannot lead back to one.
      if (value.owned_payload() == nullptr) {
        return true;
      }
      // Meeting the payload itself means a cycle. Each container looked through spends one unit of
      // the budget, so with 64 the 65th container is refused instead of being walked.
      if (value.owned_payload() == payload || --budget < 0) {
        return false;
      }
      if (value.is_sequence()) {
        for (std::size_t i = 0; i < value.sequence_size(); ++i) {
          if (!cannot_reach(value.sequence_at(i), payload, budget)) {
            return false;
          }
        }
        return true;
      }
      // Keys are checked too, because sequence keys are containers.
      for (std::size_t i = 0; i < value.mapping_size(); ++i) {
        if (!cannot_reach(value.mapping_key_at(i), payload, budget) ||
            !cannot_reach(value.mapping_value_at(i), payload, budget)) {
          return false;
        }
      }
      return true;
    }
    // A refusal only makes concatenate take its copying path; it never fails the concatenation.
    case Value::Kind::Macro:
    case Value::Kind::Loop:
    case Value::Kind::Callable:
      return false;
    default:
      return true;
  }
}

}  // namespace

Value Value::concatenate(const Value& left, const Value& right) {
  const std::size_t left_size = left.sequence_size();
  const std::size_t right_size = right.sequence_size();
  // Growing in place needs an owned left (a JSON view has no payload to grow) and something to
  // append. An empty right falls through to the copy below.
  if (left.rep_ == Rep::Owned && right_size != 0) {
    auto* payload = static_cast<SequenceObject*>(left.owned_sequence_.payload);
    int budget = 64;
    // Only the view that covers every item may append. If ys = xs + [1] already grew the payload
    // from 2 items to 3, xs still views 2 of them, so xs + [2] must copy or ys would see the 2.
    bool in_place = payload->extendable && payload->items.size() == left_size;
    // The budget of 64 is shared by all of right's items, and the loop stops at the first item
    // that could reach the payload.
    for (std::size_t i = 0; in_place && i < right_size; ++i) {
      in_place = cannot_reach(right.sequence_at(i), payload, budget);
    }
    if (in_place) {
      // right_size was read before this loop, so when right views this same payload (xs + xs) the
      // loop still stops after right's original items. sequence_at also copies each item out
      // before push_back may reallocate.
      for (std::size_t i = 0; i < right_size; ++i) {
        payload->items.push_back(right.sequence_at(i));
      }
      // The result shares left's payload and differs from left only in its length; left keeps its
      // own length.
      Value joined(left);
      joined.owned_sequence_.length = left_size + right_size;
      return joined;
    }
  }
  std::vector<Value> items;
  items.reserve(left_size + right_size);
  for (std::size_t i = 0; i < left_size; ++i) {
    items.push_back(left.sequence_at(i));
  }
  for (std::size_t i = 0; i < right_size; ++i) {
    items.push_back(right.sequence_at(i));
  }
  return sequence(std::move(items));
}

Value Value::mapping(Mapping entries) {
  return adopt(Kind::Mapping, new MappingObject(std::move(entries)));
}

// Unlike adopt, this adds one reference to an object that may already be held. A new Object starts
// at 0, so its first holder brings it to 1.
Value Value::object(Kind kind, Object* object) {
  Value v(kind);
  v.rep_ = Rep::Owned;
  v.object_ = object;
  ++object->refs_;
  return v;
}

// Scalars are converted now, while strings, arrays and objects point into the json tree. The tree
// must therefore outlive the result and every copy made of it.
Value Value::from_json(const json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::Null:
      return none();
    case json::Value::Kind::Bool:
      return boolean(value.as_bool());
    case json::Value::Kind::Int:
      return integer(value.as_int());
    case json::Value::Kind::UInt:
      // An unsigned JSON value above the int64 range still fits, because Int has 128 bits.
      return integer(value.as_uint());
    case json::Value::Kind::Double:
      return floating(value.as_double());
    case json::Value::Kind::String:
      return borrowed_string(value.as_string());
    case json::Value::Kind::Array: {
      Value v(Kind::Sequence);
      v.rep_ = Rep::Json;
      v.json_array_ = &value.as_array();
      return v;
    }
    case json::Value::Kind::Object: {
      Value v(Kind::Mapping);
      v.rep_ = Rep::Json;
      v.json_object_ = &value.as_object();
      return v;
    }
  }
  throw InternalFailure("jinja: unknown JSON kind");
}

// A payload's destructor releases its member Values, and any payload whose count drops to zero
// re-enters here while draining is set, so it is only queued. The loop then deletes the queued
// payloads, which may queue more, until none are left; the stack depth stays the same however
// deeply lists nest. next_pending_ reuses refs_, which is zero by then.
void Value::destroy(Object* object) noexcept {
  // Payloads freed while another is being freed wait in a list linked through their own
  // reference fields instead of nesting the calls.
  thread_local Object* pending = nullptr;
  thread_local bool draining = false;
  if (draining) {
    object->next_pending_ = pending;
    pending = object;
    return;
  }
  draining = true;
  delete object;
  while (pending != nullptr) {
    Object* next = pending;
    pending = next->next_pending_;
    delete next;
  }
  draining = false;
}

void Value::swap(Value& other) noexcept {
  std::swap(kind_, other.kind_);
  std::swap(rep_, other.rep_);
  std::swap(safe_, other.safe_);
  // Copying words_ carries whichever union member is live, since no member is wider than its two
  // 64-bit halves.
  std::swap(words_, other.words_);
}

bool Value::as_bool() const {
  if (kind_ != Kind::Bool) {
    wrong_kind("a boolean");
  }
  return bool_;
}

Int Value::as_int() const {
  if (kind_ != Kind::Int) {
    wrong_kind("an integer");
  }
  // Reassembles the halves stored by integer(), high shifted above low. Doing this in unsigned
  // 128-bit keeps the shift defined for negative values before the cast back.
  return static_cast<Int>((static_cast<unsigned __int128>(words_.high) << 64) | words_.low);
}

double Value::as_float() const {
  if (kind_ != Kind::Float) {
    wrong_kind("a float");
  }
  return float_;
}

// Booleans count as 1.0 and 0.0. Any kind other than Int and Bool goes through as_float, which
// throws unless the value is a float.
double Value::to_double() const {
  if (kind_ == Kind::Int) {
    return static_cast<double>(as_int());
  }
  if (kind_ == Kind::Bool) {
    return bool_ ? 1.0 : 0.0;
  }
  return as_float();
}

std::string_view Value::as_string() const {
  if (kind_ != Kind::String) {
    wrong_kind("a string");
  }
  if (rep_ == Rep::Owned) {
    return static_cast<const StringObject*>(object_)->text;
  }
  return {view_.data, view_.size};
}

// For an owned sequence the length comes from the value, not the payload, because a longer view
// may have appended more items to the payload.
std::size_t Value::sequence_size() const {
  if (kind_ != Kind::Sequence) {
    wrong_kind("a sequence");
  }
  if (rep_ == Rep::Json) {
    return json_array_->size();
  }
  return owned_sequence_.length;
}

// There is no bounds check, so index must be below sequence_size(). A JSON item is converted anew
// on every call.
Value Value::sequence_at(std::size_t index) const {
  if (kind_ != Kind::Sequence) {
    wrong_kind("a sequence");
  }
  if (rep_ == Rep::Json) {
    return from_json((*json_array_)[index]);
  }
  return static_cast<const SequenceObject*>(object_)->items[index];
}

std::size_t Value::mapping_size() const {
  if (kind_ != Kind::Mapping) {
    wrong_kind("a mapping");
  }
  if (rep_ == Rep::Json) {
    return json_object_->size();
  }
  return static_cast<const MappingObject*>(object_)->map.size();
}

Value Value::mapping_key_at(std::size_t index) const {
  if (kind_ != Kind::Mapping) {
    wrong_kind("a mapping");
  }
  if (rep_ == Rep::Json) {
    // Keys of a context object are always texts, borrowed from the tree.
    return borrowed_string((json_object_->begin() + index)->first);
  }
  return static_cast<const MappingObject*>(object_)->map.key_at(index);
}

Value Value::mapping_value_at(std::size_t index) const {
  if (kind_ != Kind::Mapping) {
    wrong_kind("a mapping");
  }
  if (rep_ == Rep::Json) {
    return from_json((json_object_->begin() + index)->second);
  }
  return static_cast<const MappingObject*>(object_)->map.value_at(index);
}

Value Value::mapping_get(const Value& key) const {
  if (kind_ != Kind::Mapping) {
    wrong_kind("a mapping");
  }
  if (rep_ == Rep::Json) {
    // Context objects have only text keys, so a key of any other kind is absent without being
    // compared.
    return key.is_string() ? mapping_get(key.as_string()) : Value();
  }
  const Value* found = static_cast<const MappingObject*>(object_)->map.find(key);
  return found ? *found : Value();
}

Value Value::mapping_get(std::string_view key) const {
  if (kind_ != Kind::Mapping) {
    wrong_kind("a mapping");
  }
  if (rep_ == Rep::Json) {
    const json::Value* found = json_object_->find(key);
    return found ? from_json(*found) : Value();
  }
  const Value* found = static_cast<const MappingObject*>(object_)->map.find(key);
  return found ? *found : Value();
}

Value Object::attribute(std::string_view) const {
  return Value();
}

// Two views of one owned payload share an identity even when their lengths differ, as xs and an
// in-place xs + [1] do.
const void* Value::identity() const {
  switch (rep_) {
    case Rep::Owned:
      return object_;
    case Rep::Json:
      return kind_ == Kind::Sequence ? static_cast<const void*>(json_array_)
                                     : static_cast<const void*>(json_object_);
    default:
      return nullptr;
  }
}

// Only the four engine-object kinds answer. An owned text or container gives nullptr here even
// though it holds a payload; owned_payload covers those.
Object* Value::object_payload() const {
  switch (kind_) {
    case Kind::Namespace:
    case Kind::Macro:
    case Kind::Loop:
    case Kind::Callable:
      return object_;
    default:
      return nullptr;
  }
}

// Returns nullptr for any other kind instead of throwing, unlike the as_ accessors above.
Namespace* Value::as_namespace() const {
  return kind_ == Kind::Namespace ? static_cast<Namespace*>(object_) : nullptr;
}

Callable* Value::as_callable() const {
  return kind_ == Kind::Callable ? static_cast<Callable*>(object_) : nullptr;
}

}  // namespace vt::jinja
