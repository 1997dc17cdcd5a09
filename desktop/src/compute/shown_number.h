// The six significant digits a page shows for a number, taken from the
// number's own decimal text instead of from its double.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qelmor {

// format_answer_value's text of the number whose JSON text is `text` (with
// a fraction or an exponent): the double rounded to six significant digits
// in Python's general format. The text reads back as that double, so the two
// are within half a unit in its last place, which is far less than a unit
// in the sixth digit: the text's own digits round the same way, unless they
// lie within that distance of a halfway point. None for such a text, for a
// text without a fraction or an exponent, for zero, and outside 1e-300 to
// 1e300, where the caller formats the double itself.
std::optional<std::string> shown_number(std::string_view text);

}  // namespace qelmor
