// Receiver access for objects that hold mutable state: many shared readers or one exclusive
// writer. An overlapping call (re-entry through Python code the call runs, or another thread the
// interpreter let in meanwhile) is refused with RuntimeError instead of waiting.
#pragma once

#include <optional>

#include "python/python_api.h"

namespace vt::python {

class BorrowFlag {
 public:
  class Access {
   public:
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    Access(Access&& other) noexcept : flag_(other.flag_), exclusive_(other.exclusive_) {
      other.flag_ = nullptr;
    }
    Access& operator=(Access&&) = delete;
    ~Access() {
      if (flag_ == nullptr)
        return;
      if (exclusive_) {
        flag_->state_ = 0;
      } else {
        --flag_->state_;
      }
    }

   private:
    friend class BorrowFlag;
    Access(BorrowFlag* flag, bool exclusive) : flag_(flag), exclusive_(exclusive) {}
    BorrowFlag* flag_;
    bool exclusive_;
  };

  // Nothing, with RuntimeError "Already borrowed", while any other access is held.
  std::optional<Access> exclusive() {
    if (state_ != 0) {
      PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
      return std::nullopt;
    }
    state_ = kExclusive;
    return Access(this, true);
  }

  // Nothing, with RuntimeError "Already mutably borrowed", while an exclusive access is held.
  std::optional<Access> shared() {
    if (state_ == kExclusive) {
      PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
      return std::nullopt;
    }
    ++state_;
    return Access(this, false);
  }

 private:
  static constexpr long kExclusive = -1;
  // 0 free, > 0 the number of shared accesses, kExclusive one exclusive access.
  long state_ = 0;
};

}  // namespace vt::python
