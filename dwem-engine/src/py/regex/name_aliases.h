// Unicode's name aliases as \N{...} in a pattern reads them: ICU knows the
// corrections among them only.
#pragma once

#include <span>
#include <string_view>

namespace dwem {

struct NameAlias {
  std::string_view name;  // in capitals
  char32_t code_point;
};

// Every alias that CPython 3.11's unicodedata.lookup reads, sorted by name.
std::span<const NameAlias> name_aliases();

}  // namespace dwem
