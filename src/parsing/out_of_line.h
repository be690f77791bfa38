// An optional value kept on the heap, for the fields of a record that are rarely set: the record
// itself stays small. Copies copy the value, and two compare equal when both are empty or both
// hold equal values, as std::optional does.
#pragma once

#include <memory>
#include <utility>

namespace vt::parsing {

template <class T>
class OutOfLine {
 public:
  OutOfLine() = default;
  OutOfLine(T value) : value_(std::make_unique<T>(std::move(value))) {}
  OutOfLine(const OutOfLine& other) : value_(other ? std::make_unique<T>(*other) : nullptr) {}
  OutOfLine(OutOfLine&&) noexcept = default;
  OutOfLine& operator=(const OutOfLine& other) {
    if (this != &other)
      value_ = other ? std::make_unique<T>(*other) : nullptr;
    return *this;
  }
  OutOfLine& operator=(OutOfLine&&) noexcept = default;
  OutOfLine& operator=(T value) {
    emplace(std::move(value));
    return *this;
  }
  ~OutOfLine() = default;

  template <class... Args>
  T& emplace(Args&&... args) {
    value_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *value_;
  }
  void reset() { value_.reset(); }

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }

  friend bool operator==(const OutOfLine& a, const OutOfLine& b) {
    return a && b ? *a == *b : a.has_value() == b.has_value();
  }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace vt::parsing
