/*
 * Reads the arguments of one filter, test or function call: finds a keyword argument by name,
 * rejects arguments where none are allowed, and binds positional and keyword arguments to a list
 * of parameter names, reporting surplus, unknown, repeated or missing ones.
 */
#include <string>

#include "jinja/builtins.h"

namespace vt::jinja {

const Value* Args::keyword(std::string_view name) const {
  // A linear scan in call order; when a name was passed twice, the first value is returned.
  for (const Keyword& keyword : keywords_) {
    if (keyword.name == name) {
      return &keyword.value;
    }
  }
  return nullptr;
}

std::expected<void, Error> Args::expect_none() const {
  if (!empty()) {
    return std::unexpected(Error(ErrorKind::TooManyArguments));
  }
  return {};
}

// `bound` needs one slot per name, all nullptr on entry, as bind provides. Example: names {"a",
// "b"} and the call f(1, a=2): the 1 fills slot 0, so the keyword a finds that slot taken and
// fails as a duplicate.
std::expected<void, Error> Args::bind_into(std::span<const std::string_view> names,
                                           std::size_t required,
                                           std::span<const Value*> bound) const {
  if (positional_.size() > names.size()) {
    return std::unexpected(Error(ErrorKind::TooManyArguments));
  }
  for (std::size_t i = 0; i < positional_.size(); ++i) {
    bound[i] = &positional_[i];
  }
  for (const Keyword& keyword : keywords_) {
    std::size_t slot = 0;
    while (slot < names.size() && names[slot] != keyword.name) {
      ++slot;
    }
    if (slot == names.size()) {
      return std::unexpected(Error(ErrorKind::TooManyArguments,
                                   "unknown keyword argument `" + std::string(keyword.name) + "`"));
    }
    if (bound[slot] != nullptr) {
      return std::unexpected(Error(ErrorKind::TooManyArguments,
                                   "duplicate argument `" + std::string(keyword.name) + "`"));
    }
    bound[slot] = &keyword.value;
  }
  // Only the first `required` slots are checked; later ones may stay nullptr for the caller to
  // read as not given.
  for (std::size_t i = 0; i < required; ++i) {
    if (bound[i] == nullptr) {
      return std::unexpected(Error(ErrorKind::MissingArgument));
    }
  }
  return {};
}

}  // namespace vt::jinja
