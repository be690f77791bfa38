// Numbers names: the same name always gets the same index into one list of distinct names. Both
// template engines use it to give each variable name one slot while parsing. Template authors
// choose the names, so they are hashed under the process's secret key (json/key_hash.h): no
// crafted set of names can make every lookup a linear probe.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vt::json {

class NameInterner {
 public:
  // Interns into `names`, which must outlive the interner; names it already holds keep their
  // indices, and each new name is appended. The texts the views show must stay valid as long as
  // the list is used.
  explicit NameInterner(std::vector<std::string_view>& names);

  // The index of `name` in the list, appending it the first time it is seen.
  std::uint32_t intern(std::string_view name);

 private:
  // Each slot keeps the low bits of its name's hash beside the index, so that a probe compares
  // texts only when those agree and growing the table hashes nothing again.
  struct Slot {
    std::uint32_t index;
    std::uint32_t hash;
  };

  // Places an entry in its first free slot.
  void place(Slot entry);
  // Moves every entry into a table twice the size.
  void grow();

  std::vector<std::string_view>& names_;
  // Open addressing with linear probes, at most half the slots taken.
  std::vector<Slot> slots_;
};

}  // namespace vt::json
