// Unicode case mapping of UTF-8 text: the full mappings (SpecialCasing, and
// Final_Sigma when lowering) in the root locale, as Python's str.upper() and
// str.lower() give them, so a result never depends on the machine.
#pragma once

#include <string>
#include <string_view>

namespace dwem {

enum class CaseMapping { Upper, Lower };

// Appends the mapping of `text` to `out`.
void append_case_mapped(std::string& out, std::string_view text, CaseMapping to);

// The lower-case mapping of `text`; ASCII text is mapped without ICU.
std::string lower_case(std::string_view text);

}  // namespace dwem
