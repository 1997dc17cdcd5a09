// The outcome of an answer. Kept as an enumeration inside the engine and
// written as its text only where an answer leaves it as JSON.
#pragma once

#include <optional>
#include <ostream>
#include <string_view>

namespace dwem {

enum class Outcome : unsigned char {
  Solved,
  NeedsInput,
  InvalidInput,
  Ambiguous,
  OutOfScope,
  UnrecognizedFormat,
  InternalError,
};

// "SOLVED", "NEEDS_INPUT", ...
std::string_view outcome_text(Outcome outcome);

// The outcome a text names, as a documented question of a pack records it.
std::optional<Outcome> outcome_from_text(std::string_view text);

inline std::ostream& operator<<(std::ostream& out, Outcome outcome) { return out << outcome_text(outcome); }

}  // namespace dwem
