// Characters by their Unicode names: ICU's names, the aliases that ICU lacks
// (name_aliases.cpp), and Python 3.11's own rules on case and Unicode's age.
#include "py/regex/char_names.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <span>
#include <string>

#include "base/ascii.h"
#include "py/regex/name_aliases.h"

namespace dwem {

std::optional<char32_t> python_char_named(std::string_view name) {
  // Every name is printable ASCII; this also keeps a NUL from ending the
  // name early for ICU.
  if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= ' ' && c <= '~'; })) return std::nullopt;
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(), to_ascii_upper);
  constexpr std::string_view kSyllable = "HANGUL SYLLABLE ", kIdeograph = "CJK UNIFIED IDEOGRAPH-";
  if (upper.starts_with(kSyllable) || upper.starts_with(kIdeograph)) {
    if (upper != name) return std::nullopt;
    // Python reads the number of an ideograph in four or five digits, ICU
    // in four below U+10000.
    if (upper.starts_with(kIdeograph) && upper.size() == kIdeograph.size() + 5 && upper[kIdeograph.size()] == '0')
      upper.erase(kIdeograph.size(), 1);
  }
  const std::span<const NameAlias> aliases = name_aliases();
  const auto alias = std::ranges::lower_bound(aliases, std::string_view(upper), {}, &NameAlias::name);
  if (alias != aliases.end() && alias->name == upper) return alias->code_point;
  UErrorCode status = U_ZERO_ERROR;
  const UChar32 found = u_charFromName(U_UNICODE_CHAR_NAME, upper.c_str(), &status);
  if (U_FAILURE(status) || found < 0) return std::nullopt;
  // Names given after Unicode 14.0, and those that ICU makes for the Tangut
  // ideographs from their numbers, are unknown to Python 3.11.
  UVersionInfo age;
  u_charAge(found, age);
  const UBlockCode block = ublock_getCode(found);
  if (age[0] > 14 || block == UBLOCK_TANGUT || block == UBLOCK_TANGUT_SUPPLEMENT) return std::nullopt;
  return static_cast<char32_t>(found);
}

}  // namespace dwem
