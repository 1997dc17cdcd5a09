// Documented questions as the question model keeps them (`StructuredForm`)
// and the value readers that documented forms, the form matcher and the
// question readers share: the unit written after a number, a written list of
// numbers, and equality of documented values. Pure functions; nothing here
// reports an error, an unreadable value simply gives no result.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/outcome.h"
#include "ask/tokens.h"
#include "json/json.h"
#include "units/units.h"

namespace dwem {

// How a documented question writes the value of one input slot.
struct SlotPlain {
  bool integer = false;  // the documented number is an integer literal that fits 64 bits
};
struct SlotPercent {};
struct SlotWithUnit {
  std::string unit;
  bool negated = false;  // formula capabilities only
};
struct SlotToSi {
  std::string unit;
};
struct SlotElement {
  std::size_t index = 0;
  bool integer = false;
};
struct SlotWholeList {};
struct SlotListText {
  bool bracketed = false;
};
using SlotShape =
    std::variant<SlotPlain, SlotPercent, SlotWithUnit, SlotToSi, SlotElement, SlotWholeList, SlotListText>;

struct FormSlot {
  SlotShape shape;
  std::size_t position = 0;  // index into StructuredForm::tokens of the token carrying the value
};

// Fixed: the documented JSON value itself; Slot: read from the question.
using FormValue = std::variant<JsonValue, FormSlot>;

struct FormInput {
  std::string name;
  FormValue value;
};

struct StructuredForm {
  std::vector<Token> tokens;               // the documented question's structured span
  std::vector<std::uint8_t> unit_marks;    // 1 for a token of a slot's unit, one per token
  std::optional<Outcome> outcome;          // documented outcome, none when the form has none or one unknown
  std::string key;                         // capability key of a SOLVED form, else ""
  std::vector<FormInput> inputs;           // empty unless SOLVED
  std::optional<std::string> target;       // only for SOLVED forms with a string target
};

// The unit written right after the number at `at`.
struct UnitRead {
  std::string text;        // token texts joined without separators
  std::size_t count = 0;   // tokens spanned, 1 to 7
  Dimension dimension;
  double factor = 1.0;     // SI value = number * factor + offset
  double offset = 0.0;
};

// The longest unit (up to 7 tokens) written directly after the number at `at`.
std::optional<UnitRead> read_unit_tokens(const std::vector<Token>& tokens, std::size_t at);

// A written list of numbers ("[1, 2.5]", "(1, 2)", lenient "[1, 2, ]"): at most
// 2000 entries per level, numbers and lists at most 2 deep.
std::optional<JsonValue> parse_value_list(std::string_view text);

// Numbers close (1e-9 relative), lists of equal length with equal elements.
bool lists_equal(const JsonValue& a, const JsonValue& b);

// Whether two documented values state the same value (1e-6 relative).
bool same_documented_value(const JsonValue& a, const JsonValue& b, bool formula);

// All eight exponents are 0.
bool is_dimensionless(const Dimension& d);

// |a - b| <= max(|a|, |b|, 1e-300) * tolerance, both finite.
bool numbers_close(double a, double b, double tolerance = 1e-9);

}  // namespace dwem
