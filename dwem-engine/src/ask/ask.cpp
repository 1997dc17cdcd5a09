// The question entry and the answers it assembles: the limits of a question,
// the documented forms, the plain-words readings of the best-scored
// capabilities, the decision between them, and the AskAnswer object with the
// request it would solve. Runs on the caller's thread and keeps nothing.
#include "ask/ask.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <variant>

#include "base/abort.h"
#include "base/quote.h"
#include "ask/forms.h"
#include "ask/formula_reader.h"
#include "ask/question_model.h"
#include "ask/reader.h"
#include "ask/reader_state.h"
#include "ask/search.h"
#include "ask/target.h"
#include "ask/words.h"
#include "base/text_parts.h"
#include "engine/answer.h"
#include "engine/solve.h"
#include "base/utf8.h"

namespace dwem {
namespace {

// Form matching stops at the 17th match, so the agreement test compares no more than that.
constexpr std::size_t kMaxFormMatches = 17;
// Counts the distinct words kept for the search; later words of the question are dropped.
constexpr std::size_t kMaxContentWords = 60;
// Counts the scored capabilities walked, including those skipped because the formula reader
// handles them.
constexpr std::size_t kMaxVisited = 12;
// Limits the suggestions beside a failed or incomplete reading. The competitors of an ambiguous
// answer are not cut by it.
constexpr std::size_t kMaxAlternatives = 4;
constexpr std::size_t kMaxDebugLines = 8;
constexpr std::size_t kMostReadingsForInsertionSort = 20;
// With a best search score of 10, capabilities scoring below 3 are not read.
constexpr float kShortlistRatio = 0.3f;
// How far an incomplete reading must outscore the best complete one before the user is asked to
// choose.
constexpr float kTopOverComplete = 1.5f;

// Words that change the meaning in a way the readers do not read; compared
// with question_words, so "don't" arrives as "dont" and "anti-clockwise" as
// its pieces.
constexpr std::array<std::string_view, 27> kNegationWords = {
    "no",       "not",       "nor",       "cant",       "dont",          "isnt",          "wont",
    "omit",     "never",     "arent",     "except",     "ignore",        "rather",        "cannot",
    "doesnt",   "without",   "neither",   "instead",    "neglect",       "ignoring",      "shouldnt",
    "omitting", "excluding", "clockwise", "neglecting", "anticlockwise", "counterclockwise"};

constexpr std::string_view kPackageForm =
    "This documented question is not answered by the package: see the capability's guide for what it computes.";
constexpr std::string_view kFormsDisagree =
    "This question matches documented questions of different capabilities, or reads its values differently: "
    "choose one.";

// Name to JSON form, in reading order; a repeated name replaces the earlier value in its place.
JsonValue inputs_object(const NamedInputs& inputs) {
  // For a=1, b=2, a=3 the result is a=3, b=2: the last value wins, the first position stays.
  JsonValue object = JsonValue::object();
  for (const auto& [name, value] : inputs) {
    if (JsonValue* earlier = object.find(name)) {
      *earlier = input_to_json(value);
    } else {
      object.add(name, input_to_json(value));
    }
  }
  return object;
}

// Replacing a member keeps its place.
void replace_member(JsonValue& object, std::string_view key, std::string text) {
  JsonValue* member = object.find(key);
  // A missing member is a broken invariant here, not an addition; the abort reaches the boundary
  // and becomes the internal failure answer.
  if (member == nullptr) abort_computation("the answer has no member " + std::string(key));
  *member = JsonValue::string(std::move(text));
}

void remove_member(JsonValue& object, std::string_view key) {
  // Removing an absent key does nothing, which make_ambiguous needs: an answer built from an
  // incomplete reading has no "answer" member.
  std::erase_if(object.members(), [key](const JsonValue::Member& member) { return member.first == key; });
}

// An answer that names a reading but lets the user choose.
void make_ambiguous(JsonValue& answer, std::string message) {
  // Expects an object from solve_reading, which has both replaced members. The inputs, request and
  // alternatives stay, so the named reading can still be taken up.
  replace_member(answer, "outcome", std::string(outcome_text(Outcome::Ambiguous)));
  remove_member(answer, "answer");
  replace_member(answer, "message", std::move(message));
}

// Joins the reasons in a fixed order: missing inputs, unplaced values, doubts. With a need "mass"
// and two unread values the brackets hold "it needs: mass; 2 stated value(s) could not be placed".
std::string needs_input_message(const std::string& name, const Reading& reading) {
  std::vector<std::string> problems;
  if (!reading.needs.empty()) problems.push_back("it needs: " + join(reading.needs, ", "));
  if (reading.unread > 0) problems.push_back(std::to_string(reading.unread) + " stated value(s) could not be placed");
  problems.insert(problems.end(), reading.doubts.begin(), reading.doubts.end());
  return "This looks like " + name + ", but the question could not be read completely (" + join(problems, "; ") +
         "). Check the inputs and solve it from the form.";
}

// --- Documented forms.

struct FormMatch {
  // Points into the question model's forms, so that model must outlive the match.
  const StructuredForm* form;
  NamedInputs inputs;
};

// Compares inputs position by position, so the same pairs in another order count as different.
// Values are compared in their JSON form.
bool same_values(const FormMatch& a, const FormMatch& b) {
  if (a.form->target != b.form->target || a.inputs.size() != b.inputs.size()) return false;
  for (std::size_t i = 0; i < a.inputs.size(); ++i) {
    if (a.inputs[i].first != b.inputs[i].first) return false;
    if (!(input_to_json(a.inputs[i].second) == input_to_json(b.inputs[i].second))) return false;
  }
  return true;
}

// The answer of the documented forms the span matches, or none when it matches none.
std::optional<JsonValue> answer_from_forms(const ModelData& model, const QuestionModel& qm,
                                           const std::vector<Token>& tokens, const std::vector<Token>& span) {
  std::vector<FormMatch> matches;
  for (const StructuredForm& form : qm.forms) {
    // No value means the form does not match; a matching form may still carry an empty list of
    // inputs.
    std::optional<NamedInputs> inputs = match_form(form, span);
    if (!inputs) continue;
    matches.push_back({&form, std::move(*inputs)});
    if (matches.size() == kMaxFormMatches) break;
  }
  if (matches.empty()) return std::nullopt;

  // A documented refusal written in the words of a capability's documented
  // question (the same sentence with an out-of-range value) is that
  // capability's question: its solver gives the refusal and its reason,
  // rather than the two forms being offered as a choice.
  const auto has_capability = [](const FormMatch& m) { return !m.form->key.empty(); };
  const auto capability_match = std::find_if(matches.begin(), matches.end(), has_capability);
  if (capability_match != matches.end() && !std::all_of(matches.begin(), matches.end(), has_capability)) {
    // The reference is to the key in the question model's form, not in the match, so it stays
    // valid while matches are erased below.
    const std::string& key = capability_match->form->key;
    const bool one_capability = std::all_of(matches.begin(), matches.end(), [&](const FormMatch& m) {
      return !has_capability(m) || m.form->key == key;
    });
    // Matches with keys "", "k", "k" shrink to the two of "k". With "", "k", "m" nothing is
    // dropped, and the question ends as a choice.
    if (one_capability) std::erase_if(matches, [&](const FormMatch& m) { return !has_capability(m); });
  }

  // A form without capability is labelled by its documented outcome.
  std::vector<std::string> labels;
  // The leading "!" keeps refusals apart from capability keys, and refusals with different
  // outcomes apart from each other.
  for (const FormMatch& match : matches) {
    labels.push_back(match.form->key.empty()
                         ? "!" + std::string(match.form->outcome ? outcome_text(*match.form->outcome) : "")
                         : match.form->key);
  }
  // Sorting first brings equal labels together, since unique only drops neighbours.
  std::sort(labels.begin(), labels.end());
  labels.erase(std::unique(labels.begin(), labels.end()), labels.end());

  const FormMatch& first = matches.front();
  // One label is not enough: two forms of the same capability that read different values or
  // targets still disagree. There is at least one match here, so begin() + 1 is valid.
  const bool agree = labels.size() == 1 && std::all_of(matches.begin() + 1, matches.end(), [&](const FormMatch& m) {
                       return same_values(first, m);
                     });
  if (agree && !first.form->key.empty()) {
    Reading reading;
    reading.key = first.form->key;
    reading.inputs = first.inputs;
    reading.target = first.form->target;
    // The target is read again from the whole question, not just the span, and replaces the form's
    // own. The form's target stays when find_capability does not know the key.
    if (const Capability* procedure = find_capability(model, reading.key)) {
      reading.target = read_target(*procedure, tokens);
    }
    return solve_reading(model, reading, "form", {});
  }
  JsonValue answer;
  if (agree) {
    // Agreeing forms without a capability give their documented outcome, or UnrecognizedFormat
    // when none is recorded.
    answer = failure_answer(first.form->outcome.value_or(Outcome::UnrecognizedFormat), std::string(kPackageForm));
  } else {
    // Refusal labels are not keys and cannot be offered. The alternatives member is added even if
    // the list is then short.
    std::erase_if(labels, [](const std::string& label) { return label.starts_with('!'); });
    answer = failure_answer(Outcome::Ambiguous, std::string(kFormsDisagree));
    answer.add("alternatives", JsonValue::array(alternatives_list(model, labels)));
  }
  answer.add("reading", JsonValue::string("form"));
  return answer;
}

// --- Plain words.

bool is_negation_word(std::string_view word) {
  // Compares whole words exactly, so callers must pass them as question_words_of yields them.
  return std::find(kNegationWords.begin(), kNegationWords.end(), word) != kNegationWords.end();
}

std::string quoted_list(const std::vector<std::string>& texts) {
  std::vector<std::string> items;
  for (const std::string& text : texts) items.push_back(quoted_literal(text));
  return "[" + join(items, ", ") + "]";
}

// One line per candidate reading, when DWEM_ASK_DEBUG is exactly "1".
void write_debug_lines(const std::vector<Reading>& readings) {
  const char* flag = std::getenv("DWEM_ASK_DEBUG");
  if (flag == nullptr || std::string_view(flag) != "1") return;
  for (std::size_t i = 0; i < std::min(readings.size(), kMaxDebugLines); ++i) {
    const Reading& r = readings[i];
    char digits[64];
    // to_chars ignores the locale, so the decimal point is the same everywhere; 2.5 is written as
    // 2.500.
    const auto end = std::to_chars(digits, digits + sizeof digits, r.score, std::chars_format::fixed, 3).ptr;
    const std::string score(digits, end);
    std::string line = r.key;
    // Pads the key to 40 characters. The inner min keeps the unsigned subtraction from wrapping:
    // 12 characters get 28 spaces, 45 get none.
    line.append(40 - std::min<std::size_t>(40, utf8_length(r.key)), ' ');
    line += " score " + std::string(7 - std::min<std::size_t>(7, score.size()), ' ') + score;
    line += " complete " + std::string(r.complete() ? "true" : "false");
    line += " needs " + quoted_list(r.needs) + " unread " + std::to_string(r.unread) + " doubt " + quoted_list(r.doubts);
    line += " target " + (r.target ? "Some(" + quoted_literal(*r.target) + ")" : std::string("None")) + "\n";
    // The line goes out in a single write, newline included.
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

// The readings of the best-scored capabilities, best first, with the notes
// that make a reading incomplete added.
std::vector<Reading> plain_readings(const ModelData& model, const QuestionModel& qm, const std::vector<Token>& tokens,
                                    const std::vector<ScoredCapability>& scored, const FormulaReadings& formula) {
  // Formula readings come first and already carry their scores; the procedures read below are
  // appended to them.
  std::vector<Reading> readings = formula.readings;
  const QuestionWords words = question_words_of(tokens);
  // Needs a non-empty list with the best score in front; the caller has already answered the empty
  // case.
  const float threshold = kShortlistRatio * scored.front().score;
  for (std::size_t i = 0; i < std::min(scored.size(), kMaxVisited); ++i) {
    const ScoredCapability& entry = scored[i];
    if (entry.score < threshold) break;  // a NaN score does not stop the walk
    // Entry indexes refer to the question model, so scores computed from another model would be
    // caught here instead of reading out of range.
    if (entry.index >= qm.entries.size()) abort_computation("a scored capability lies outside the question model");
    const Capability* procedure = find_capability(model, qm.entries[entry.index].key);
    if (procedure == nullptr) continue;  // a formula: read by the formula reader
    Reading reading = read_procedure(model, qm, *procedure, tokens, words);
    // The reader's bonus is added only after the shortlist test, so it can reorder capabilities
    // but cannot bring one onto the shortlist.
    reading.score = entry.score + reading.bonus;
    for (const std::string& note : formula.notes) {
      // Only notes about the wording count against procedures too. The others matter just for the
      // message given when nothing reads the question.
      if (note.starts_with("the wording")) reading.doubts.push_back(note);
    }
    readings.push_back(std::move(reading));
  }
  // Sorting waits until the bonuses are in, as they can lift a reading above one with a better
  // search score.
  if (readings.size() <= kMostReadingsForInsertionSort) {
    insertion_sort_readings(readings);
  } else {
    sort_readings(readings);
  }

  // The first such word is enough: its note goes to every reading, formulas included, and the loop
  // stops. This has to come before the completeness test below, which the new doubts affect.
  for (const std::string& word : words.words) {
    if (!is_negation_word(word)) continue;
    const std::string note = "the word '" + word + "' changes the meaning in a way this reader does not read";
    for (Reading& reading : readings) reading.doubts.push_back(note);
    break;
  }

  const auto complete_formula = [&](const Reading& r) {
    return r.complete() && find_procedure(model.formulas, r.key) != nullptr;
  };
  // Formula readings get precedence only if at least one of them is complete; otherwise the list
  // stays as sorted.
  if (!model.formulas.empty() && std::any_of(readings.begin(), readings.end(), complete_formula)) {
    keep_formula_readings(readings, model.formulas);
  }

  // Written last, so the lines show the list that the decision actually works on.
  write_debug_lines(readings);
  return readings;
}

// Searches, reads, then decides: no reading gives a failure, no complete reading asks for inputs,
// close complete readings ask for a choice, and otherwise the best complete reading is solved
// unless an incomplete one clearly outscores it.
JsonValue answer_in_plain_words(const ModelData& model, const QuestionModel& qm, const std::vector<Token>& tokens,
                                const std::vector<Token>& span) {
  // The search sees only the words of the span, while the readers below get all tokens of the
  // question.
  const std::vector<ScoredCapability> scored = score_capabilities(qm, content_words(span));
  if (scored.empty()) {
    return failure_answer(Outcome::UnrecognizedFormat,
                          "No capability of this model matches these words. Search the capabilities or use one of "
                          "the documented examples.");
  }
  FormulaReadings formula;
  // Without formulas in the model this stays empty and contributes neither readings nor notes.
  if (!model.formulas.empty()) formula = read_formula(model, qm, tokens, scored);
  const std::vector<Reading> readings = plain_readings(model, qm, tokens, scored, formula);

  // Happens when the formula reader gave nothing and each capability walked was skipped. Its
  // notes, if present, appear in brackets as the reason.
  if (readings.empty()) {
    const std::string fragment = formula.notes.empty() ? "" : " (" + join(formula.notes, "; ") + ")";
    JsonValue answer = failure_answer(Outcome::OutOfScope, "No capability of this model reads this question" + fragment +
                                                          ". Search the capabilities, or use a documented example.");
    // With no reading to rank, the suggestions come from the search scores instead.
    answer.add("alternatives",
               JsonValue::array(alternatives_list(model, top_capability_keys(scored, kMaxAlternatives, qm))));
    return answer;
  }

  const Reading& top = readings.front();
  // Holds pointers into readings, which is const and therefore does not move. The ranking order is
  // kept, so the front is the best complete reading.
  std::vector<const Reading*> complete;
  for (const Reading& reading : readings) {
    if (reading.complete()) complete.push_back(&reading);
  }
  // The top reading is incomplete here, so solve_reading returns NeedsInput without solving. Up to
  // four readings with other keys are offered beside it.
  if (complete.empty()) {
    std::vector<std::string> others;
    for (auto it = readings.begin() + 1; it != readings.end() && others.size() < kMaxAlternatives; ++it) {
      if (it->key != top.key) others.push_back(it->key);
    }
    return solve_reading(model, top, "reader", alternatives_list(model, others));
  }

  const Reading& best = *complete.front();
  const std::vector<const Reading*> rest(complete.begin() + 1, complete.end());
  const std::vector<std::string> competitors = reading_keys(close_competitors(rest, best, model));
  if (!competitors.empty()) {
    // Solved first only to get the full object; make_ambiguous then takes the result out and puts
    // the choice in its message.
    JsonValue answer = solve_reading(model, best, "reader", alternatives_list(model, competitors));
    make_ambiguous(answer, "This question can be read by several capabilities (" + best.key + ", " +
                               join(competitors, ", ") + "): choose one.");
    return answer;
  }
  // With a best complete score of 4 the limit is 6: a top score of 5.9 still lets the complete
  // reading be solved, while exactly 6 leads to a choice.
  if (top.key == best.key || kTopOverComplete * best.score > top.score) {
    return solve_reading(model, best, "reader", {});
  }
  // The incomplete top reading outscores the complete one 1.5 times (or the scores do not compare).
  JsonValue answer = solve_reading(model, top, "reader", alternatives_list(model, {best.key}));
  // Overwrites the message about missing inputs, but the "needs" list of the incomplete reading
  // stays in the answer.
  make_ambiguous(answer, "This could be " + capability_kind(model, top.key).name + " or " +
                             capability_kind(model, best.key).name + ": choose one.");
  return answer;
}

// The answer; `tokens` and `qm` keep the question's tokens and the question
// model as far as they were taken (qm stays empty for an answer given before).
JsonValue answer_question(const ModelData& model, std::string_view question, std::vector<Token>& tokens,
                          std::shared_ptr<const QuestionModel>& qm) {
  // Checked before tokenizing, so an overlong text costs no further work. The limit counts
  // characters, not bytes, and a question of exactly that length passes.
  if (utf8_length(question) > kMaxQuestionChars) {
    return failure_answer(Outcome::InvalidInput,
                          "The question is longer than " + std::to_string(kMaxQuestionChars) + " characters.");
  }
  tokens = tokenize_question(question);
  // Reaching the token limit already refuses the question, unlike the character limit above.
  if (tokens.size() >= kMaxQuestionTokens) return failure_answer(Outcome::InvalidInput, "The question is too long to read.");
  if (tokens.empty()) {
    return failure_answer(Outcome::UnrecognizedFormat, "Type a question, e.g. one of the documented examples.");
  }
  // Taken only once there is something to read. The caller's shared pointer keeps the model alive
  // for the matches that point into it.
  qm = question_model(model);
  const auto [start, end] = structured_span(tokens);
  // Checked before the copy, which relies on these bounds; an empty span is allowed.
  if (start > end || end > tokens.size()) abort_computation("the structured span lies outside the question");
  const std::vector<Token> span = copy_tokens(tokens, start, end);
  // Documented forms have precedence: plain words are tried only if no form matches at all.
  if (std::optional<JsonValue> answer = answer_from_forms(model, *qm, tokens, span)) return std::move(*answer);
  return answer_in_plain_words(model, *qm, tokens, span);
}

// A reader fault must not end the program.
JsonValue answer_at_boundary(const ModelData& model, std::string_view question, std::vector<Token>& tokens,
                             std::shared_ptr<const QuestionModel>& qm) {
  // Tokens and question model are filled through references, so whatever was taken before an abort
  // remains with the caller.
  return at_computation_boundary([&] { return answer_question(model, question, tokens, qm); },
                                 [] {
                                   // Uses the solver's own internal error, so a reader fault and a
                                   // solver fault are reported with the same outcome and message.
                                   SolveResult internal = internal_error_result();
                                   return failure_answer(internal.outcome, std::move(internal.message));
                                 });
}

}  // namespace

JsonValue ask_question(const ModelData& model, std::string_view question) {
  std::vector<Token> tokens;
  std::shared_ptr<const QuestionModel> qm;
  return answer_at_boundary(model, question, tokens, qm);
}

// Answers first, then looks up how the search scores the capability the answer names, reusing the
// tokens and question model already taken.
AnswerWithScore ask_question_and_score(const ModelData& model, std::string_view question, std::size_t limit) {
  std::vector<Token> tokens;
  std::shared_ptr<const QuestionModel> qm;
  AnswerWithScore out{answer_at_boundary(model, question, tokens, qm), std::nullopt};
  const JsonValue* capability = out.answer.find("capability");
  // Failure answers carry a null capability, so the type is tested as well as the presence; the
  // score then stays empty.
  if (capability == nullptr || !capability->is_string()) return out;
  // A capability is named only after the question model was taken; a model
  // missing all the same is fetched anew.
  out.score = qm != nullptr ? search_hit_score(*qm, question, &tokens, limit, capability->as_string())
                            : search_hit_score(model, question, limit, capability->as_string());
  return out;
}

// Gives one list per distinct content word, in question order, each starting with a single term of
// weight 1.
std::vector<std::vector<TermMatch>> content_words(std::span<const Token> span) {
  std::vector<std::vector<TermMatch>> lists;
  std::unordered_set<std::string> seen;
  for (const Token& token : span) {
    if (token.kind != TokenKind::Word) continue;
    std::string word = token.lower;
    // Apostrophes go before normalizing, so "what's" is looked up as "whats".
    std::erase(word, '\'');
    std::string normal = normalize_word(word);
    // Duplicates are detected after normalizing, so two spellings with the same normal form count
    // once. The set must take its copy here, before the text is moved into the list.
    if (is_stop_word(normal) || !seen.insert(normal).second) continue;
    lists.push_back({TermMatch{std::move(normal), 1.0f}});
    if (lists.size() == kMaxContentWords) break;
  }
  return lists;
}

// Keeps the members of a solved answer that callers look up, with null or empty values, so they
// need not tell the two apart first.
JsonValue failure_answer(Outcome outcome, std::string message) {
  JsonValue answer = JsonValue::object();
  answer.add("outcome", JsonValue::string(std::string(outcome_text(outcome))));
  answer.add("capability", JsonValue::null());
  answer.add("inputs", JsonValue::object());
  answer.add("target", JsonValue::null());
  answer.add("message", JsonValue::string(std::move(message)));
  return answer;
}

// Builds the answer for one reading, whether or not it can be solved. The request is included in
// both cases, so an incomplete reading can be finished from the form.
JsonValue solve_reading(const ModelData& model, const Reading& reading, std::string_view reading_text,
                        JsonValue::Array alternatives) {
  const CapabilityKind capability = capability_kind(model, reading.key);
  const bool formula = capability.kind == "formula";
  // Only a formula is solved for a chosen target. For other kinds the target read is shown in the
  // answer but passed neither to the request nor to the solver.
  const std::optional<std::string> solve_target = formula ? reading.target : std::nullopt;

  JsonValue inputs = inputs_object(reading.inputs);
  JsonValue request = JsonValue::object();
  request.add("key", JsonValue::string(reading.key));
  // Copied here because the same object is moved into the answer further down; the order of the
  // two matters.
  request.add("inputs", inputs);
  write_text_field(request, "target", solve_target);

  JsonValue answer = JsonValue::object();
  answer.add("capability", JsonValue::string(reading.key));
  answer.add("name", JsonValue::string(capability.name));
  answer.add("kind", JsonValue::string(capability.kind));
  answer.add("inputs", std::move(inputs));
  write_text_field(answer, "target", reading.target);
  answer.add("request", std::move(request));
  answer.add("reading", JsonValue::string(std::string(reading_text)));
  // The member is left out entirely when there is nothing to offer.
  if (!alternatives.empty()) answer.add("alternatives", JsonValue::array(std::move(alternatives)));

  // Returns before the solver is called, so incomplete readings have "needs" but no "answer"
  // member.
  if (!reading.complete()) {
    answer.add("outcome", JsonValue::string(std::string(outcome_text(Outcome::NeedsInput))));
    answer.add("needs", text_list_value(reading.needs));
    answer.add("message", JsonValue::string(needs_input_message(capability.name, reading)));
    return answer;
  }
  const SolveResult result = solve_capability(model, reading.key, reading.inputs, solve_target);
  answer.add("outcome", JsonValue::string(std::string(outcome_text(result.outcome))));
  // A solved answer has the capability's name and a full stop as its message; other outcomes pass
  // on the solver's reason.
  answer.add("message", JsonValue::string(result.outcome == Outcome::Solved ? capability.name + "." : result.message));
  // Attached for failed outcomes too, so its presence does not mean that the problem was solved.
  answer.add("answer", answer_object(result));
  return answer;
}

// Keeps the order of the keys and does not remove duplicates; callers pass the keys as they want
// them shown.
JsonValue::Array alternatives_list(const ModelData& model, const std::vector<std::string>& keys) {
  JsonValue::Array alternatives;
  for (const std::string& key : keys) {
    alternatives.push_back(JsonValue::object(
        {{"capability", JsonValue::string(key)}, {"name", JsonValue::string(capability_kind(model, key).name)}}));
  }
  return alternatives;
}

}  // namespace dwem
