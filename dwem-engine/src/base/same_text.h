// Byte equality of two short texts (symbols, keys, names), compared in line.
// Lookups by symbol compare a handful of short names that mostly differ in
// their first bytes: a call to memcmp for each costs more than the loop.
#pragma once

#include <cstddef>
#include <string_view>

namespace dwem {

inline bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace dwem
