#pragma once
// One shared text per distinct name: a parser keeps a table for the source it
// reads, and every use of a name in the tree shares the table's text.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "parser/name.h"

namespace vevez {

class NameTable {
 public:
  // The empty text gives the empty name.
  Name intern(std::string_view text);

 private:
  // Open addressing over a power-of-two count of slots, at most half full; a
  // slot with an empty name is free. The hash is kept to skip most compares.
  struct Slot {
    uint64_t hash = 0;
    Name name;
  };
  void grow();

  std::vector<Slot> slots_;
  size_t used_ = 0;
};

}  // namespace vevez
