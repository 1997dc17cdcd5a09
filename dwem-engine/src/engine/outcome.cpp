/*
 * Turns outcomes into their JSON texts and back by scanning one shared table, so the two
 * directions agree while each outcome and each text stands in it once.
 */
#include "engine/outcome.h"

#include <array>
#include <utility>

namespace dwem {
namespace {

constexpr std::array<std::pair<Outcome, std::string_view>, 7> kTexts = {{
    {Outcome::Solved, "SOLVED"},
    {Outcome::NeedsInput, "NEEDS_INPUT"},
    {Outcome::InvalidInput, "INVALID_INPUT"},
    {Outcome::Ambiguous, "AMBIGUOUS"},
    {Outcome::OutOfScope, "OUT_OF_SCOPE"},
    {Outcome::UnrecognizedFormat, "UNRECOGNIZED_FORMAT"},
    {Outcome::InternalError, "INTERNAL_ERROR"},
}};

}  // namespace

std::string_view outcome_text(Outcome outcome) {
  for (const auto& [o, text] : kTexts)
    if (o == outcome) return text;
  return "INTERNAL_ERROR";  // unreachable: every outcome has its text
}

// The match is exact and case-sensitive: "solved" gives none.
std::optional<Outcome> outcome_from_text(std::string_view text) {
  for (const auto& [o, t] : kTexts)
    if (t == text) return o;
  return std::nullopt;
}

}  // namespace dwem
