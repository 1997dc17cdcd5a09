// Characters by their Unicode names, as \N{name} reads them in a pattern and
// in a string literal of Python 3.11.
#pragma once

#include <optional>
#include <string_view>

namespace dwem {

// The code point of a character name as CPython 3.11's unicodedata.lookup
// reads it, named sequences aside: a name or an alias of Unicode 14.0, its
// letters in either case, but for the names of Hangul syllables and unified
// ideographs, which Python builds in capitals only.
std::optional<char32_t> python_char_named(std::string_view name);

}  // namespace dwem
