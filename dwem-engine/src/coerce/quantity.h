// Raw number-typed inputs read into numbers: a plain number, or a quantity
// written as a number and an optional unit text, converted to the SI unit of
// its kind. The solve paths word the failures themselves; here a failure
// only says what went wrong.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "coerce/coerce.h"  // InputValue
#include "pack/pack.h"      // QuantityKind, UnitReading

namespace dwem {

// A plain number: Int, Float, Bool (1 or 0), or a Str that, without its
// White_Space anywhere, is a fraction "a/b" or a number without letters
// besides the exponent's "e". None for anything else.
std::optional<double> read_plain_number(const InputValue& raw);

// A quantity as written, viewing the raw text or `default_unit`.
struct QuantityText {
  double number = 0.0;
  std::string_view unit;
};

// An Int or a Float is a number in `default_unit`; a Str is a number followed
// by an optional unit text ("37 degC", "37degC", "1.5e3 Pa", ".5 L", "12").
// None for any other value and for a Str that does not start with a number.
std::optional<QuantityText> read_quantity_text(const InputValue& raw, std::string_view default_unit);

// read_quantity_text with the unit copied.
struct WrittenQuantity {
  double number = 0.0;
  std::string unit;
};
std::optional<WrittenQuantity> read_quantity(const InputValue& raw, std::string_view default_unit);

// A quantity of a kind in SI units, with the number and unit text it was written with.
struct SiQuantity {
  double si = 0.0;
  double number = 0.0;
  std::string_view unit;  // views the raw text or the kind's unit
};

// Why a quantity was refused: its text or its unit does not read, or the
// unit (the text viewed) has another dimension than the kind.
struct QuantityFailure {
  bool other_dimension = false;
  std::string_view unit;
};

// The SI value of `raw` as a quantity of `kind`: number x factor + offset,
// the offset left out for a difference kind. `kind_unit` is the kind's unit
// as read when the pack loaded, when it reads; a unit written as the kind's
// own then needs no second reading.
std::variant<SiQuantity, QuantityFailure> read_si_quantity(const InputValue& raw, const QuantityKind& kind,
                                                          const std::optional<UnitReading>& kind_unit = std::nullopt);

}  // namespace dwem
