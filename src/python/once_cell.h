// A process-wide object built once, on first need, under the interpreter lock.
//
// A caller that finds the cell empty gives up the interpreter lock while it waits for the cell's
// mutex and takes it back before building, so no first caller ever waits for another while
// holding the lock. A failed build stores nothing; a later caller tries again.
#pragma once

#include <atomic>
#include <mutex>

#include "python/python_api.h"

namespace vt::python {

class OnceCell {
 public:
  // `build` returns a new reference, or null with a Python error set. Returns a borrowed
  // reference that lives for the process, or null with the error of the failed build.
  template <class Build>
  PyObject* get_or_build(Build&& build) {
    if (PyObject* ready = value_.load(std::memory_order_acquire))
      return ready;
    std::unique_lock lock(mutex_, std::defer_lock);
    Py_BEGIN_ALLOW_THREADS;
    lock.lock();
    Py_END_ALLOW_THREADS;
    PyObject* ready = value_.load(std::memory_order_acquire);
    if (ready == nullptr) {
      ready = build();
      if (ready != nullptr)
        value_.store(ready, std::memory_order_release);
    }
    return ready;
  }

 private:
  std::atomic<PyObject*> value_{nullptr};
  std::mutex mutex_;
};

}  // namespace vt::python
