// Unicode case mapping of UTF-8 text: the full mappings (SpecialCasing, and
// Final_Sigma when lowering) in the root locale, as Python's str.upper() and
// str.lower() give them, so a result never depends on the machine.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace dwem {

enum class CaseMapping { Upper, Lower };

// Appends the mapping of `text` to `out`, piece by piece, as long as `out`
// stays within `bound` bytes: false as soon as it would pass it (`out` then
// holds part of the mapping). A mapping grows a text threefold at most, so
// the bound is kept while the text is built.
bool append_case_mapped(std::string& out, std::string_view text, CaseMapping to,
                        std::size_t bound = std::numeric_limits<std::size_t>::max());

// The lower-case mapping of `text`; ASCII text is mapped without ICU.
std::string lower_case(std::string_view text);

}  // namespace dwem
