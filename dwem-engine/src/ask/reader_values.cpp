// The value steps of the procedure reader: values written after their symbol
// ("PaO2 = 90 mmHg"), lists of numbers (written or stated as a run) placed on
// the list inputs, and free numbers placed by the words around them and their
// units. Units are only attached and checked here, never converted: a
// quantity goes on as its number and unit text.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/abort.h"
#include "ask/question_model.h"  // lower_case
#include "ask/reader_state.h"
#include "ask/values.h"
#include "ask/words.h"
#include "base/utf8.h"

namespace dwem {
namespace {

// Most numbers one run of numbers holds.
constexpr std::size_t kMaxRunNumbers = 2000;

void note(ReaderState& s, std::string text) { s.reading.doubts.push_back(std::move(text)); }

// The dimension of the input's kind when it has one; null for a kind the model
// lacks (such as "number") or a dimensionless kind.
const Dimension* kind_dimension(const ModelData& model, const InputSpec& input) {
  const auto kind = model.kinds.find(input.kind);
  if (kind == model.kinds.end() || is_dimensionless(kind->second.dim)) return nullptr;
  return &kind->second.dim;
}

bool takes_number(const InputSpec& input) {
  return input.type.empty() || input.type == "integer" || input.type == "number";
}

bool takes_list(const InputSpec& input) {
  return input.type == "vector" || input.type == "matrix" || input.type == "edges";
}

bool is_whole(double x) { return x - std::trunc(x) == 0.0; }

void mark(ReaderState& s, std::size_t from, std::size_t count) {
  const std::size_t end = std::min(from + count, s.tokens.size());
  for (std::size_t k = from; k < end; ++k) s.used[k] = 1;
}

// --- Values written after their symbol.

std::optional<InputValue> number_after_symbol(ReaderState& s, const InputSpec& input, std::size_t v) {
  if (!takes_number(input)) return std::nullopt;
  const Token& number = s.tokens[v];
  const std::optional<UnitRead> unit = read_unit_tokens(s.tokens, v);
  if (const Dimension* dimension = kind_dimension(s.model, input)) {
    if (!unit || unit->dimension != *dimension) {
      note(s, input.symbol + " needs a unit of its kind");
      return std::nullopt;
    }
    mark(s, v + 1, unit->count);
    return InputValue::str(number.text + ' ' + unit->text);
  }
  if (unit && !is_dimensionless(unit->dimension)) {
    note(s, input.symbol + " is a pure number, but a unit is written after it");
    return std::nullopt;
  }
  // Written after its symbol, a percent sign always makes a fraction, whatever the meaning says.
  if (v + 1 < s.tokens.size() && s.tokens[v + 1].text == "%") {
    s.used[v + 1] = 1;
    return InputValue::real(number.value / 100.0);
  }
  return InputValue::real(number.value);
}

// A word ends its value at the end of the question, a clause mark or "and";
// anything longer is an expression.
bool ends_word_value(const std::vector<Token>& tokens, std::size_t v) {
  if (v + 1 == tokens.size()) return true;
  const Token& next = tokens[v + 1];
  static constexpr std::string_view kClauseMarks[] = {"!", ",", ".", ";", "?"};
  return std::find(std::begin(kClauseMarks), std::end(kClauseMarks), next.text) != std::end(kClauseMarks) ||
         next.lower == "and";
}

std::optional<InputValue> value_after_symbol(ReaderState& s, const InputSpec& input, std::size_t v) {
  const Token& value = s.tokens[v];
  switch (value.kind) {
    case TokenKind::Number:
      return number_after_symbol(s, input, v);
    case TokenKind::List:
      if (input.type == "integer" || input.type == "number") return std::nullopt;
      if (std::optional<JsonValue> list = parse_value_list(value.text))
        return InputValue::array(std::move(list->items()));
      return std::nullopt;
    case TokenKind::Word:
      if (input.type != "choice" && input.type != "text") return std::nullopt;
      if (ends_word_value(s.tokens, v)) return InputValue::str(value.text);
      note(s, input.symbol + " is written as an expression this reader does not read");
      return std::nullopt;
    case TokenKind::Symbol:
      return std::nullopt;
  }
  return std::nullopt;
}

// --- Lists of numbers.

struct StatedList {
  std::size_t position;  // of its first token
  JsonValue::Array items;
};

std::size_t list_depth(const JsonValue::Array& items) {
  return !items.empty() && items.front().is_array() ? 1 + list_depth(items.front().items()) : 1;
}

bool fits(const InputSpec& input, std::size_t depth) {
  return (input.type == "vector" && depth == 1) || ((input.type == "matrix" || input.type == "edges") && depth == 2);
}

// The positions of the numbers of the run that starts at `first`: numbers
// joined by a comma, "and", or both; "and" takes one more number and ends the
// run, unless a comma follows that number (then the run ends before it).
std::vector<std::size_t> number_run(const ReaderState& s, std::size_t first) {
  const std::vector<Token>& tokens = s.tokens;
  const std::size_t n = tokens.size();
  std::vector<std::size_t> run{first};
  while (run.size() < kMaxRunNumbers) {
    std::size_t next = run.back() + 1;
    const bool comma = next < n && tokens[next].text == ",";
    if (comma) ++next;
    const bool and_word = next < n && tokens[next].lower == "and";
    if (and_word) ++next;
    if ((!comma && !and_word) || next >= n || tokens[next].kind != TokenKind::Number || s.used[next]) break;
    if (and_word) {
      if (next + 1 >= n || tokens[next + 1].text != ",") run.push_back(next);
      break;
    }
    run.push_back(next);
  }
  return run;
}

std::vector<StatedList> stated_lists(ReaderState& s) {
  const std::vector<Token>& tokens = s.tokens;
  const bool has_list_inputs = std::any_of(s.capability.inputs.begin(), s.capability.inputs.end(), takes_list);
  const auto parenthesised = std::count_if(tokens.begin(), tokens.end(), [](const Token& t) {
    return t.kind == TokenKind::List && t.text.starts_with('(');
  });
  std::vector<StatedList> lists;
  for (std::size_t g = 0; g < tokens.size(); ++g) {
    if (s.used[g]) continue;
    const Token& token = tokens[g];
    if (token.kind == TokenKind::List) {
      if (token.text.starts_with('(') && parenthesised >= 2)
        note(s, "points written as pairs are read only by a documented form");
      if (std::optional<JsonValue> list = parse_value_list(token.text))
        lists.push_back({g, std::move(list->items())});
      else
        note(s, "a list that is not a list of numbers");
      s.used[g] = 1;
    } else if (has_list_inputs && token.kind == TokenKind::Number) {
      const std::vector<std::size_t> run = number_run(s, g);
      if (run.size() < 3) continue;
      JsonValue::Array items;
      for (std::size_t p : run) {
        items.push_back(JsonValue::number(tokens[p].value));
        s.used[p] = 1;
      }
      lists.push_back({g, std::move(items)});
      g = run.back();
    }
  }
  return lists;
}

// Several lists facing several list inputs: placed by the words before each
// list when every list wins its input clearly; else nothing is placed.
bool place_lists_by_words(ReaderState& s, std::vector<StatedList>& lists, const std::vector<const InputSpec*>& open) {
  std::vector<WordSet> words;
  for (const InputSpec* input : open) words.push_back(input_word_set(*input));
  std::vector<std::vector<float>> scores(lists.size(), std::vector<float>(open.size(), 0.0f));
  bool scored = false;
  for (std::size_t r = 0; r < lists.size(); ++r) {
    const std::vector<WeightedWord> context = context_words(s.tokens, s.tokens.size(), lists[r].position, 0);
    const std::size_t depth = list_depth(lists[r].items);
    for (std::size_t c = 0; c < open.size(); ++c) {
      if (!fits(*open[c], depth)) continue;
      scores[r][c] = context_score(context, words[c], s.qm.term_weights);
      scored = scored || scores[r][c] > 0.0f;
    }
  }
  const Assignment assignment = assign_by_margin(scores, lists.size(), 1.25f);
  if (assignment.free_rows.empty() && assignment.pairs.size() == lists.size()) {
    for (const auto& [r, c] : assignment.pairs) s.give(open[c]->symbol, InputValue::array(std::move(lists[r].items)));
    return true;
  }
  if (scored) note(s, "which list is which is not clear from the words before them");
  return false;
}

// Lists in order onto the open list inputs in order; an optional input that
// does not fit is passed over, a required one stops the search.
void place_lists_in_order(ReaderState& s, std::vector<StatedList>& lists, const std::vector<const InputSpec*>& open) {
  std::size_t cursor = 0;
  for (StatedList& list : lists) {
    const std::size_t depth = list_depth(list.items);
    const InputSpec* found = nullptr;
    for (; cursor < open.size(); ++cursor) {
      if (fits(*open[cursor], depth)) {
        found = open[cursor++];
        break;
      }
      if (open[cursor]->required) break;
    }
    if (found)
      s.give(found->symbol, InputValue::array(std::move(list.items)));
    else
      ++s.reading.unread;
  }
}

// --- Free numbers.

struct FreeNumber {
  std::size_t position;
  double value;
  std::optional<UnitRead> unit;
  bool percent;
  std::vector<WeightedWord> context;

  bool unit_free() const { return !unit || is_dimensionless(unit->dimension); }
};

std::vector<FreeNumber> free_numbers(const ReaderState& s) {
  const std::vector<Token>& tokens = s.tokens;
  const std::size_t n = tokens.size();
  std::vector<FreeNumber> numbers;
  for (std::size_t t = 0; t < n; ++t) {
    // A number after "^" is an exponent, not a stated value.
    if (tokens[t].kind != TokenKind::Number || s.used[t] || (t > 0 && tokens[t - 1].text == "^")) continue;
    FreeNumber number{t, tokens[t].value, read_unit_tokens(tokens, t), t + 1 < n && tokens[t + 1].text == "%", {}};
    const std::size_t extent = number.percent ? 1 : number.unit ? number.unit->count : 0;
    number.context = context_words(tokens, n, t, extent);
    numbers.push_back(std::move(number));
  }
  return numbers;
}

bool eligible(const ModelData& model, const FreeNumber& number, const InputSpec& input) {
  const Dimension* dimension = kind_dimension(model, input);
  const bool unit_fits = dimension ? number.unit && number.unit->dimension == *dimension : number.unit_free();
  return unit_fits && (input.type != "integer" || (is_whole(number.value) && !number.percent));
}

// A meaning that names nothing specific ("value", "the data", "x").
bool generic_meaning(const InputSpec& input) {
  for (const std::string& term : text_terms(input.meaning)) {
    if (utf8_length(term) >= 2 && !in_table(kListNouns, term)) return false;
  }
  return true;
}

// The one required input left open may take the one number left free when
// nothing else speaks for or against it.
std::optional<std::pair<std::size_t, std::size_t>> lone_number(const ReaderState& s,
                                                               const std::vector<FreeNumber>& numbers,
                                                               const std::vector<const InputSpec*>& open,
                                                               const std::vector<std::vector<float>>& scores,
                                                               const Assignment& assignment) {
  if (assignment.free_rows.size() != 1) return std::nullopt;
  std::optional<std::size_t> column;
  for (std::size_t c : assignment.free_columns) {
    if (!open[c]->required) continue;
    if (column) return std::nullopt;
    column = c;
  }
  if (!column) return std::nullopt;
  const std::size_t row = assignment.free_rows.front();
  const FreeNumber& number = numbers[row];
  const InputSpec& input = *open[*column];
  if (std::any_of(scores[row].begin(), scores[row].end(), [](float x) { return x != 0.0f; })) return std::nullopt;
  if (kind_dimension(s.model, input) || !number.unit_free() || !generic_meaning(input)) return std::nullopt;
  if (input.type == "integer" && !is_whole(number.value)) return std::nullopt;
  for (const OutputSpec& output : s.capability.outputs) {
    const std::vector<std::string> terms = text_terms(output.meaning);
    if (context_score(number.context, WordSet(terms.begin(), terms.end()), s.qm.term_weights) > 0.0f)
      return std::nullopt;
  }
  return std::pair{row, *column};
}

// The words of an output: its meaning's terms and the pieces of its symbol.
WordSet output_word_set(const OutputSpec& output) {
  const std::vector<std::string> terms = text_terms(output.meaning);
  WordSet words(terms.begin(), terms.end());
  add_split_words(words, lower_case(output.symbol), '_');
  return words;
}

void note_result_words(ReaderState& s, const std::vector<FreeNumber>& numbers,
                       const std::vector<const InputSpec*>& open,
                       const std::vector<std::pair<std::size_t, std::size_t>>& pairs) {
  if (pairs.empty()) return;
  std::vector<WordSet> outputs;
  for (const OutputSpec& output : s.capability.outputs) outputs.push_back(output_word_set(output));
  for (const auto& [r, c] : pairs) {
    const FreeNumber& number = numbers[r];
    const float own = context_score(number.context, input_word_set(*open[c]), s.qm.term_weights);
    for (const WordSet& output : outputs) {
      if (context_score(number.context, output, s.qm.term_weights) > own) {
        note(s, "the words before " + s.tokens[number.position].text + " describe a result, not " + open[c]->symbol);
        break;
      }
    }
  }
}

// Truncated toward zero, NaN as 0, clamped to the signed 64-bit range.
std::int64_t truncated_integer(double x) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (std::isnan(x)) return 0;
  if (x >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (x <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

InputValue placed_value(const ReaderState& s, const FreeNumber& number, const InputSpec& input) {
  const Token& token = s.tokens[number.position];
  if (kind_dimension(s.model, input)) {
    if (!number.unit) abort_computation("a number placed on an input with a dimension has no unit");
    return InputValue::str(token.text + ' ' + number.unit->text);
  }
  // A percent stays as written where the input itself is meant in percent.
  if (number.percent && lower_case(input.meaning).find("percent") == std::string::npos)
    return InputValue::real(number.value / 100.0);
  if (input.type == "integer") return InputValue::integer(truncated_integer(number.value));
  return InputValue::real(number.value);
}

}  // namespace

void read_symbol_values(ReaderState& s) {
  const std::vector<Token>& tokens = s.tokens;
  std::vector<std::string> symbols;  // lower-cased, in declared order
  for (const InputSpec& input : s.capability.inputs) symbols.push_back(lower_case(input.symbol));
  for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
    const Token& name = tokens[i];
    if (name.kind != TokenKind::Word || (tokens[i + 1].text != "=" && tokens[i + 1].text != ":")) continue;
    const std::size_t v = i + 2;
    const auto match = std::find(symbols.begin(), symbols.end(), name.lower);
    if (match == symbols.end()) {
      // A value for another capability's input: this capability cannot place it.
      if (s.qm.symbols.contains(name.lower) &&
          (tokens[v].kind == TokenKind::Number || tokens[v].kind == TokenKind::List)) {
        s.used[v] = 1;
        ++s.reading.unread;
      }
      continue;
    }
    const InputSpec& input = s.capability.inputs[static_cast<std::size_t>(match - symbols.begin())];
    std::optional<InputValue> value = value_after_symbol(s, input, v);
    if (!value) continue;
    if (s.given_value(input.symbol)) note(s, input.symbol + " is given twice");
    s.give(input.symbol, std::move(*value));
    s.used[i] = s.used[i + 1] = s.used[v] = 1;
  }
}

void read_number_lists(ReaderState& s) {
  std::vector<StatedList> lists = stated_lists(s);
  if (lists.empty()) return;
  const WordSet given = s.given_symbols();
  std::vector<const InputSpec*> open;
  std::size_t pos = 0;
  while (const InputSpec* input = next_open_list_input(s.capability.inputs, pos, given)) open.push_back(input);
  if (lists.size() >= 2 && open.size() >= 2 && place_lists_by_words(s, lists, open)) return;
  place_lists_in_order(s, lists, open);
}

void place_free_numbers(ReaderState& s) {
  const std::vector<FreeNumber> numbers = free_numbers(s);
  if (numbers.empty()) return;
  const WordSet given = s.given_symbols();
  std::vector<const InputSpec*> open;
  std::size_t pos = 0;
  while (const InputSpec* input = next_open_number_input(s.capability.inputs, pos, given)) open.push_back(input);

  std::vector<std::vector<float>> scores(numbers.size(), std::vector<float>(open.size(), 0.0f));
  for (std::size_t c = 0; c < open.size(); ++c) {
    const WordSet words = input_word_set(*open[c]);
    for (std::size_t r = 0; r < numbers.size(); ++r) {
      if (eligible(s.model, numbers[r], *open[c]))
        scores[r][c] = context_score(numbers[r].context, words, s.qm.term_weights);
    }
  }
  Assignment assignment = assign_by_margin(scores, numbers.size(), 1.5f);
  std::size_t left = assignment.free_rows.size();
  if (const auto lone = lone_number(s, numbers, open, scores, assignment)) {
    assignment.pairs.push_back(*lone);
    left = 0;
  }
  note_result_words(s, numbers, open, assignment.pairs);
  for (const auto& [r, c] : assignment.pairs) s.give(open[c]->symbol, placed_value(s, numbers[r], *open[c]));
  s.reading.unread += left;
}

}  // namespace dwem
