/*
 * Turns a typed question, or an answer already in JSON, into either a routed capability with the
 * values read for it or a not-routed result with suggestions. route_question trims the text, asks
 * the model and hands the answer on. Both forms of route_answer end in the one taking a score
 * callback, where a string member "capability" decides between the two results. Members are mostly
 * looked up by kind, so one of the wrong kind counts as missing. The fallback search is passed as
 * a callback and runs only when nothing was routed and the answer offers no usable alternatives.
 */
#include "route/router.h"

#include "ask/ask.h"
#include "ask/search.h"
#include "base/ascii.h"
#include "base/utf8.h"
#include "lib.h"

namespace qelmor {

using dwem::JsonValue;

namespace {

using dwem::is_ascii_digit;

// The pointer refers into the object, so it must not outlive it. Null stands for both a missing
// member and one of another kind.
const JsonValue* member_of_kind(const JsonValue& object, std::string_view key, JsonValue::Kind kind) {
  const JsonValue* value = object.find(key);
  return value != nullptr && value->kind() == kind ? value : nullptr;
}

std::string text_or_empty(const JsonValue& object, std::string_view key) {
  const JsonValue* value = member_of_kind(object, key, JsonValue::Kind::String);
  return value != nullptr ? value->as_string() : std::string();
}


// "760 mmHg" -> 760 and mmHg; anything that is not a number, then white
// space, then a unit stays whole.
void split_number_unit(std::string_view text, ReadValue& out) {
  const std::string_view t = dwem::trim_white_space(text);
  // The whole text is stored first, so each early return below leaves it unsplit with an empty
  // unit.
  out.value = std::string(t);
  out.unit.clear();
  std::size_t at = 0;
  if (at < t.size() && (t[at] == '+' || t[at] == '-')) ++at;
  if (at == t.size()) return;
  const std::size_t digits_from = at;
  bool any_digit = false;
  while (at < t.size() && (is_ascii_digit(t[at]) || t[at] == '.')) any_digit |= is_ascii_digit(t[at++]);
  // A point or a sign without a digit, such as "-.", is not a number.
  if (at == digits_from || !any_digit) return;
  if (at < t.size() && (t[at] == 'e' || t[at] == 'E')) {
    // The exponent is taken only when a digit follows: "1.5e3 Pa" splits into 1.5e3 and Pa, but in
    // "5eV" the e stays in the rest, which then lacks the leading white space and keeps the text
    // whole.
    std::size_t exp = at + 1;
    if (exp < t.size() && (t[exp] == '+' || t[exp] == '-')) ++exp;
    if (exp < t.size() && is_ascii_digit(t[exp])) {
      while (exp < t.size() && is_ascii_digit(t[exp])) ++exp;
      at = exp;
    }
  }
  const std::string_view rest = t.substr(at);
  // "760" and "5kg" both stop here. As the text was trimmed at its end, white space at this point
  // means that a unit follows, so the unit stored below is not empty.
  if (rest.empty() || !dwem::is_white_space_at(rest, 0)) return;
  out.value = std::string(t.substr(0, at));
  out.unit = std::string(dwem::trim_white_space(rest));
}

// Keeps the answer's order and any repeats; route_answer removes repeats for a routed question.
// Entries without a string "capability" are skipped, and the score is 0 because none is read here.
std::vector<CapabilityHit> alternatives_of(const JsonValue& answer) {
  std::vector<CapabilityHit> hits;
  const JsonValue* list = member_of_kind(answer, "alternatives", JsonValue::Kind::Array);
  if (list == nullptr) return hits;
  for (const JsonValue& element : list->items()) {
    const JsonValue* key = member_of_kind(element, "capability", JsonValue::Kind::String);
    if (key == nullptr) continue;
    hits.push_back(make_search_hit(hp::kModelId, key->as_string(), text_or_empty(element, "name"), "", 0.0f));
  }
  return hits;
}

// The first element with this key decides, even if it has no numeric score, in which case the
// result is 0. A text that is not a JSON array, or lacks the key, gives 0 as well.
float routed_score(std::string_view search_text, const std::string& key) {
  const dwem::JsonParseResult parsed = dwem::parse_json(search_text);
  if (!parsed.ok() || !parsed.value().is_array()) return 0.0f;
  for (const JsonValue& element : parsed.value().items()) {
    const JsonValue* k = member_of_kind(element, "key", JsonValue::Kind::String);
    if (k == nullptr || k->as_string() != key) continue;
    const JsonValue* score = member_of_kind(element, "score", JsonValue::Kind::Number);
    return score != nullptr ? static_cast<float>(*score->number_value()) : 0.0f;
  }
  return 0.0f;
}

}  // namespace

// Only strings are split into value and unit; the other kinds leave the unit empty, and null
// leaves the value empty too.
ReadValue read_value(std::string name, const JsonValue& value) {
  ReadValue out;
  out.name = std::move(name);
  switch (value.kind()) {
    case JsonValue::Kind::Null:
      break;
    case JsonValue::Kind::Bool:
      out.value = value.as_bool() ? "true" : "false";
      break;
    case JsonValue::Kind::Number:
      out.value = value.number_text();
      break;
    case JsonValue::Kind::String:
      split_number_unit(value.as_string(), out);
      break;
    case JsonValue::Kind::Array: {
      bool flat = true;
      // One nested array or object is enough to have the whole array written as JSON. A flat one
      // is joined without brackets, its strings unquoted: ["N2", "O2"] becomes N2, O2.
      for (const JsonValue& item : value.items()) flat = flat && !item.is_array() && !item.is_object();
      if (!flat) {
        out.value = dwem::write_json(value);
        break;
      }
      for (std::size_t i = 0; i < value.items().size(); ++i) {
        const JsonValue& item = value.items()[i];
        if (i > 0) out.value += ", ";
        out.value += item.is_string() ? item.as_string() : dwem::write_json(item);
      }
      break;
    }
    case JsonValue::Kind::Object:
      out.value = dwem::write_json(value);
      break;
  }
  return out;
}

RoutedQuestion route_answer(const JsonValue& answer, std::string_view search_text,
                            const std::function<std::vector<CapabilityHit>()>& fallback_search) {
  // The search text is parsed only if a capability was routed, because the score callback is not
  // called otherwise.
  return route_answer(answer, [&](const std::string& key) { return routed_score(search_text, key); }, fallback_search);
}

RoutedQuestion route_answer(const JsonValue& answer, const std::function<float(const std::string&)>& score_of,
                            const std::function<std::vector<CapabilityHit>()>& fallback_search) {
  const JsonValue* capability = member_of_kind(answer, "capability", JsonValue::Kind::String);
  if (capability != nullptr) {
    Routed routed;
    const std::string& key = capability->as_string();
    routed.hit = make_search_hit(hp::kModelId, key, text_or_empty(answer, "name"), "", score_of(key));
    const JsonValue* request = member_of_kind(answer, "request", JsonValue::Kind::Object);
    const JsonValue* inputs = request != nullptr ? member_of_kind(*request, "inputs", JsonValue::Kind::Object) : nullptr;
    // The inputs inside the request take precedence; those at the top level serve only when the
    // request has none.
    if (inputs == nullptr) inputs = member_of_kind(answer, "inputs", JsonValue::Kind::Object);
    if (inputs != nullptr) {
      for (const JsonValue::Member& member : inputs->members()) {
        routed.read_values.push_back(read_value(member.first, member.second));
      }
    }
    if (request != nullptr) {
      if (const JsonValue* target = member_of_kind(*request, "target", JsonValue::Kind::String)) {
        routed.target = target->as_string();
      }
    }
    for (CapabilityHit& hit : alternatives_of(answer)) {
      // The routed capability is not offered as an alternative to itself.
      if (hit.model_id == routed.hit.model_id && hit.key == routed.hit.key) continue;
      bool repeated = false;
      for (const CapabilityHit& kept : routed.alternatives) repeated |= kept.model_id == hit.model_id && kept.key == hit.key;
      if (!repeated) routed.alternatives.push_back(std::move(hit));
    }
    // Cut after the filtering, so that repeats do not use up any of the six places.
    if (routed.alternatives.size() > 6) routed.alternatives.resize(6);
    routed.outcome = text_or_empty(answer, "outcome");
    const JsonValue* solved = answer.find("answer");
    // An ambiguous outcome does not count as answered even if an answer is present. Otherwise any
    // value but null does, including false or 0.
    routed.answered = routed.outcome != "AMBIGUOUS" && solved != nullptr && !solved->is_null();
    routed.message = text_or_empty(answer, "message");
    if (const JsonValue* needs = member_of_kind(answer, "needs", JsonValue::Kind::Array)) {
      for (const JsonValue& need : needs->items()) {
        if (need.is_string()) routed.needs.push_back(need.as_string());
      }
    }
    return routed;
  }
  NotRouted not_routed;
  not_routed.alternatives = alternatives_of(answer);
  // The answer's message is passed on only for an ambiguous outcome; in other cases the standard
  // text below takes its place.
  if (text_or_empty(answer, "outcome") == "AMBIGUOUS") not_routed.message = text_or_empty(answer, "message");
  if (not_routed.alternatives.empty()) not_routed.alternatives = fallback_search();
  if (not_routed.alternatives.size() > 6) not_routed.alternatives.resize(6);
  if (not_routed.message.empty()) not_routed.message = std::string(kNoModelReads);
  return not_routed;
}

RoutedQuestion route_question(std::string_view text) {
  const std::string_view question = dwem::trim_white_space(text);
  // Blank input returns before the model is touched.
  if (question.empty()) return NotRouted{std::string(kTypeAQuestion), {}};
  dwem::force_physiology_model();
  const dwem::ModelData& model = dwem::physiology_model();
  // The capability's score comes from a search of the same text (its first
  // 20 hits), computed with the answer from the same tokens and question model.
  const dwem::AnswerWithScore asked = dwem::ask_question_and_score(model, question, 20);
  // The key is ignored, since the score already belongs to the capability of this answer; without
  // a score it is 0. Both lambdas capture locals by reference, which holds because route_answer
  // calls them before it returns and does not keep them.
  const auto score_of = [&](const std::string&) { return asked.score ? static_cast<float>(*asked.score) : 0.0f; };
  return route_answer(asked.answer, score_of, [&] { return search_model(question, 6); });
}

}  // namespace qelmor
