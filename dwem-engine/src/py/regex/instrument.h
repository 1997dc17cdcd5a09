// Placing the meter's callouts, once for each pattern: the pattern is read
// item by item, as PCRE2 reads it, callouts are placed where a match can
// repeat or backtrack, each with what it charges, and the forms are compiled
// with them. The meter that runs them inside a match is in meter.h.
#pragma once

#include <bitset>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "py/regex/engine.h"
#include "py/regex/translate.h"

namespace dwem {

// The four forms of the translated text t of the Python pattern `source`,
// each with the callouts its counting needs; re.error with the engine's
// message when t does not compile. `watched`: PCRE2's cost is watched for
// RE2 to take an operation, which needs a callout at every pass of a
// counted repetition to see it.
Result<std::shared_ptr<CompiledForms>> compile_counted_forms(std::string_view source, const Translation& translation,
                                                             bool watched);

// One item of a text as PCRE2 reads it: its offset and length.
struct Item {
  std::size_t at;
  std::size_t size;
};

// The items of t as PCRE2 itself reads them, with a callout before each
// (PCRE2_AUTO_CALLOUT); none where t with those callouts does not compile.
// The items that the translation writes (Translation::items) must be these:
// the check that the tree reads as PCRE2 does.
std::optional<std::vector<Item>> engine_items(std::string_view t);

// For a greedy repetition from zero of one item without an upper count
// ([^,]*, .*, \w{0,}), the bytes it goes on over, or more; none for any
// other item, and where this reading does not know the item's bytes.
std::optional<std::bitset<256>> scanned_bytes(const TextItem& item);

}  // namespace dwem
