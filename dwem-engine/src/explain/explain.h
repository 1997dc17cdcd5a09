// Explanation templates and the display text of answer values. A model's
// authors write an explanation as a template with placeholders such as
// "{in:P}", "{out:y}", "{val:z}" and "{unit:z}"; expand_explanation fills
// one from an answer's values, and format_answer_value gives the text the
// desktop shows for each computed value. Pure functions; neither reports an
// error: what cannot be shown gives none.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"

namespace dwem {

// `context` is {"inputs": {symbol: entry}, "outputs": {symbol: entry}}, each
// entry {"value": any, "unit": text}; a member that is missing or not an
// object counts as empty. None when any placeholder cannot be filled.
std::optional<std::string> expand_explanation(std::string_view template_text, const JsonValue& context);

// Display text of one answer value: numbers in the general format with 6
// significant digits (integers as written), true/false as yes/no, {"re", "im"}
// as "a + bi", lists and objects item by item. None for null, and for a list
// or object holding a value that has no text.
std::optional<std::string> format_answer_value(const JsonValue& value);

}  // namespace dwem
