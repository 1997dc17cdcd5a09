// The question router: the text typed into the ask box becomes either a
// capability to open, with the values the engine read from the question, or a
// short message with up to six capabilities to offer instead. The only place
// where the desktop calls the engine's question entry; it never computes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/json.h"
#include "search/search_box.h"

namespace qelmor {

// One value read from the question, as it goes into the form.
struct ReadValue {
  std::string name;
  std::string value;
  std::string unit;  // empty when the value carries no unit
};

struct Routed {
  CapabilityHit hit;
  std::vector<ReadValue> read_values;       // in the order of the engine's input map
  std::vector<CapabilityHit> alternatives;  // at most 6, score 0.0
  std::string outcome;
  std::string message;
  std::vector<std::string> needs;
  std::optional<std::string> target;
  bool answered = false;  // the engine solved a complete reading: compute at once
};

struct NotRouted {
  std::string message;
  std::vector<CapabilityHit> alternatives;  // at most 6
};

using RoutedQuestion = std::variant<Routed, NotRouted>;

inline constexpr std::string_view kTypeAQuestion = "Type a question, e.g. one of the worked examples.";
inline constexpr std::string_view kNoModelReads =
    "No model reads this question. Try other words, use a worked example's wording, or search on the left.";

RoutedQuestion route_question(std::string_view text);

// The router's reading of an engine answer for the trimmed question, given the
// text of the capability search on it (only read when a capability is named)
// and the fallback search for an answer without alternatives.
RoutedQuestion route_answer(const dwem::JsonValue& answer, std::string_view search_text,
                            const std::function<std::vector<CapabilityHit>()>& fallback_search);

// The same with the routed capability's score given by `score_of` (called
// only for a routed answer, with the capability's key).
RoutedQuestion route_answer(const dwem::JsonValue& answer, const std::function<float(const std::string&)>& score_of,
                            const std::function<std::vector<CapabilityHit>()>& fallback_search);

// A value of the engine's input map as the form's value and unit texts.
ReadValue read_value(std::string name, const dwem::JsonValue& value);

}  // namespace qelmor
