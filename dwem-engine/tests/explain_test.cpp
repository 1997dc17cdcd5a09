// Tests of explanation templates and answer value text: which braces are
// placeholders, where each kind of placeholder looks its entry up, how units
// are shown or dropped, that one unfillable placeholder voids the whole
// explanation, and the display text of every kind of JSON value (numbers as
// CPython's '{:.6g}' shows them, see explain_values.txt).
#include "explain/explain.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "test_data.h"

namespace dwem {
namespace {

JsonValue json(std::string_view text) {
  JsonParseResult r = parse_json(text);
  if (!r.ok()) ADD_FAILURE() << r.error() << ": " << text;
  return r.ok() ? std::move(r).value() : JsonValue();
}

const char* const kContext = R"({
  "inputs": {
    "P": {"value": 90, "unit": "mmHg"},
    "FiO2": {"value": 0.21},
    "z": {"value": 1, "unit": "m"},
    "n": {"value": 3, "unit": null},
    "w": {"value": 2, "unit": 5},
    "one": {"value": 2, "unit": "1"},
    "_x1": {"value": true},
    "q": 5,
    "novalue": {"unit": "m"},
    "nullvalue": {"value": null, "unit": "m"}
  },
  "outputs": {
    "y": {"value": 1.23456789, "unit": "1"},
    "z": {"value": 2.5, "unit": "s"},
    "c": {"value": {"re": 1, "im": -2}},
    "list": {"value": [1, 2.5], "unit": "L"}
  }
})";

TEST(ExpandExplanation, FillsPlaceholdersFromTheAnswer) {
  const JsonValue context = json(kContext);
  const struct {
    const char* template_text;
    std::optional<std::string> expanded;
  } cases[] = {
      // Text that holds no placeholder comes back unchanged.
      {"", ""},
      {"no placeholders here", "no placeholders here"},
      {"{word} {in:9x} {in: P} {IN:P} {in::P} {in:P:Q} {in:P-Q} {} { {in:P", "{word} {in:9x} {in: P} {IN:P} {in::P} {in:P:Q} {in:P-Q} {} { {in:P"},
      {"{x} {in:P}", "{x} 90 mmHg"},
      {"{{in:P}}", "{90 mmHg}"},
      {"Δ {in:P} — ok", "Δ 90 mmHg — ok"},
      // in and out look in their own table; val and unit prefer the outputs.
      {"{in:P}", "90 mmHg"},
      {"{unit:P}", "mmHg"},
      {"{val:P}", "90 mmHg"},
      {"{in:z} / {out:z} / {val:z} / {unit:z}", "1 m / 2.5 s / 2.5 s / s"},
      {"{in:y}", std::nullopt},
      {"{out:P}", std::nullopt},
      {"{val:missing}", std::nullopt},
      // Units: "1" and null show nothing; a non-text unit shows as JSON.
      {"{out:y}", "1.23457"},
      {"{unit:y}", std::nullopt},
      {"{in:n}", "3"},
      {"{unit:n}", std::nullopt},
      {"{in:FiO2}", "0.21"},
      {"{in:one}", "2"},
      {"{in:w}", "2 5"},
      {"{in:_x1}", "yes"},
      {"{out:c}", "1 - 2i"},
      {"{out:list}", "[1, 2.5] L"},
      // The entry must be an object; in, out and val need a value that shows; unit does not.
      {"{in:q}", std::nullopt},
      {"{in:novalue}", std::nullopt},
      {"{unit:novalue}", "m"},
      {"{in:nullvalue}", std::nullopt},
      // One unfillable placeholder anywhere voids the whole text.
      {"A-a = {out:y}; PB {in:P}.", "A-a = 1.23457; PB 90 mmHg."},
      {"{in:P} then {out:P}", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_explanation(c.template_text, context), c.expanded) << c.template_text;
}

TEST(ExpandExplanation, MissingOrMistypedTablesAreEmpty) {
  for (const char* context : {"null", "[]", R"({"inputs": [], "outputs": 3})", R"({"outputs": {"P": {"value": 1}}})"}) {
    const JsonValue c = json(context);
    EXPECT_EQ(expand_explanation("plain {text}", c), "plain {text}") << context;
    EXPECT_EQ(expand_explanation("{in:P}", c), std::nullopt) << context;
  }
}

TEST(FormatAnswerValue, ShowsEachKindOfValue) {
  const std::vector<std::string> lines = testing::data_lines("explain_values.txt");
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string value = line.substr(0, tab);
    const std::string expected = line.substr(tab + 1);
    const std::optional<std::string> shown = format_answer_value(json(value));
    if (expected == "none") {
      EXPECT_EQ(shown, std::nullopt) << value;
    } else {
      EXPECT_EQ(shown, json(expected).as_string()) << value;
    }
  }
}

}  // namespace
}  // namespace dwem
