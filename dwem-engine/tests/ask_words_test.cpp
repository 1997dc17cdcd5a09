// The word tests of the plain-words readers: the head phrase and its
// qualifier, the asked phrase of a question, word splitting and filtering,
// the outputs an asked word names, and the placement of stated values by the
// words around them (context words, their score, the margin assignment).
#include <gtest/gtest.h>

#include <charconv>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/abort.h"
#include "ask/words.h"

namespace dwem {
namespace {

using Words = std::vector<std::string>;

// As an end index this leaves the window bounded by the token count alone, because a phrase is
// read up to the smaller of count and end.
constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

// One call of the head phrase reader with its expected result. start and end are token indexes,
// not byte offsets, and end is exclusive: with 1 and 3, "calculate the cardiac output ." is read
// as "the cardiac", which leaves "cardiac".
struct PhraseCase {
  const char* text;
  std::size_t start;
  std::size_t end;
  Words head;
  Words qualifiers;
};

TEST(HeadPhraseWords, ReadsHeadAndQualifier) {
  // The two rows of eight and nine words differ in the token after the cut. After "eight" comes
  // "in", which opens the qualifier "lung"; in the other row the cut falls before "nine", which
  // opens nothing, so the qualifier stays empty although "in the lung" follows later. In "the
  // total value of the required dose" the first three words are passed over as lead-in, and "of"
  // then counts as a head word because no head word stands before it.
  const std::vector<PhraseCase> cases = {
      {"hydrostatic pressure of a blood column: h = 130 cm, rho = 1060 kg/m^3",
       0,
       kAll,
       {"hydrostatic", "pressure"},
       {"blood", "column"}},
      // "from" breaks the head but opens no qualifier.
      {"alveolar ventilation from CO2 output: VCO2 = 200 mL/min, PaCO2 = 40 mmHg",
       0,
       kAll,
       {"alveolar", "ventilation"},
       {}},
      // "or" ends the qualifier.
      {"vessels in series or parallel: R = [2, 3, 6], arrangement = parallel", 0, kAll, {"vessels"}, {"series"}},
      // Cut at 8 head words; the qualifier starts at the token after the 8th.
      {"one two three four five six seven eight in the lung",
       0,
       kAll,
       {"one", "two", "three", "four", "five", "six", "seven", "eight"},
       {"lung"}},
      {"one two three four five six seven eight nine in the lung",
       0,
       kAll,
       {"one", "two", "three", "four", "five", "six", "seven", "eight"},
       {}},
      // At most 6 qualifier words; fillers do not count.
      {"rate of the alpha beta gamma delta epsilon zeta eta",
       0,
       kAll,
       {"rate"},
       {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"}},
      // Numbers, "%" and "'" are passed over before the first head word.
      {"the 3 % ' oxygen fraction", 0, kAll, {"oxygen", "fraction"}, {}},
      {"pressure 40 mmHg", 0, kAll, {"pressure"}, {}},
      {": pressure", 0, kAll, {}, {}},
      // Lead-in words only before the first head word; phrase breaks only after it.
      {"the total value of the required dose", 0, kAll, {"of", "the", "required", "dose"}, {}},
      {"the patient's cardiac output", 0, kAll, {"patients", "cardiac", "output"}, {}},
      // The window: from start up to min(count, end).
      {"calculate the cardiac output .", 1, kAll, {"cardiac", "output"}, {}},
      {"calculate the cardiac output .", 1, 3, {"cardiac"}, {}},
      {"", 0, kAll, {}, {}},
  };
  // Passing tokens.size() as the count leaves the window to each row's start and end; the count
  // itself is tested separately below.
  for (const PhraseCase& c : cases) {
    const std::vector<Token> tokens = tokenize_question(c.text);
    const PhraseWords phrase = head_phrase_words(tokens, tokens.size(), c.start, c.end);
    EXPECT_EQ(phrase.head, c.head) << c.text;
    EXPECT_EQ(phrase.qualifiers, c.qualifiers) << c.text;
  }
}

// The text has three tokens, but a count of 2 hides "output", so the phrase ends after "cardiac"
// even though the end is unlimited.
TEST(HeadPhraseWords, CountLimitsTheWindow) {
  const std::vector<Token> tokens = tokenize_question("the cardiac output");
  EXPECT_EQ(head_phrase_words(tokens, 2, 0, kAll).head, Words{"cardiac"});
}

// The result is a pair of token indexes: the last question verb and the sentence mark that closes
// its sentence, or the token count when no mark follows. In "calculate x. what is y? z" the tokens
// are calculate 0, x 1, "." 2, what 3, is 4, y 5, "?" 6, z 7, which gives 3 and 6. In ". a . b"
// the mark at 0 is ignored and the one at 2 ends the span.
TEST(QuestionVerbSpan, LastVerbToItsSentenceMark) {
  const struct {
    const char* text;
    std::size_t position;
    std::size_t end;
  } cases[] = {
      {"", 0, 0},
      {"calculate x. what is y? z", 3, 6},
      {"what is y", 0, 3},
      // Without a verb the end is looked for after index 0.
      {". a . b", 0, 2},
      {"a b", 0, 2},
  };
  for (const auto& c : cases) {
    const std::vector<Token> tokens = tokenize_question(c.text);
    EXPECT_EQ(question_verb_span(tokens, tokens.size()), std::pair(c.position, c.end)) << c.text;
  }
}

// The last question verb decides, so "Find the shunt fraction. Then estimate the cardiac output."
// yields only the second quantity. An empty list means that no asked quantity was found. That
// holds for texts opened by "Is" or "Given", and also for "40 mmHg PaCO2", which opens with a
// value.
TEST(AskedPhraseWords, NamesTheAskedQuantity) {
  const std::vector<std::pair<const char*, Words>> cases = {
      {"calculate the cardiac output.", {"cardiac", "output"}},
      {"Find the shunt fraction. Then estimate the cardiac output.", {"cardiac", "output"}},
      {"what is the cardiac output? HR = 70", {"cardiac", "output"}},
      {"How much oxygen is bound?", {"oxygen"}},
      // No question verb: read from the start unless a check word opens it.
      {"A-a gradient: FiO2 = 0.21, Patm = 760 mmHg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, PaO2 = 90 mmHg, RQ = 0.8",
       {"a-a", "gradient"}},
      {"alveolar ventilation from CO2 output: VCO2 = 200 mL/min, PaCO2 = 40 mmHg", {"alveolar", "ventilation"}},
      {"Is the A-a gradient normal?", {}},
      {"Given FiO2 = 0.21, the alveolar PO2", {}},
      {"40 mmHg PaCO2", {}},
      {"", {}},
  };
  for (const auto& [text, words] : cases) {
    const std::vector<Token> tokens = tokenize_question(text);
    EXPECT_EQ(asked_phrase_words(tokens, tokens.size()), words) << text;
  }
}

TEST(WordFilters, ContentWordSet) {
  // The hyphen splits "albumin-corrected" into two words, "and" is dropped, and the repeated
  // "anion gap" collapses because the result is a set.
  EXPECT_EQ(content_word_set("Serum anion gap and albumin-corrected anion gap"),
            (WordSet{"serum", "anion", "gap", "albumin", "corrected"}));
  // Two characters, a list noun.
  EXPECT_EQ(content_word_set("pH measurement of CO2"), WordSet{"co2"});
}

// Words are stored in the singular, including "arteries" as "artery". The plural list nouns
// "values" and "readings" are kept out just like the stop word "the", so a plural does not slip
// through the filter.
TEST(WordFilters, AddContentWord) {
  WordSet set;
  for (const char* word : {"lungs", "values", "the", "readings", "arteries"}) add_content_word(set, word);
  EXPECT_EQ(set, (WordSet{"lung", "artery"}));
}

TEST(WordFilters, NextContentWord) {
  // Each word that must be dropped fails a different test: "hi" is too short, "the" is a stop word
  // and "data" is a list noun. "ωω" takes four bytes in UTF-8, so a length test on bytes would let
  // it through.
  const Words words = {"hi", "the", "data", "pressure", "ωω", "alveolar", "venous"};
  const auto collect = [&](const WordSet& exclusion) {
    Words out;
    // The cursor lives outside the loop because each call moves it past the word it yields; the
    // loop ends when no further word qualifies.
    std::size_t pos = 0;
    while (auto word = next_content_word(words, pos, exclusion)) out.push_back(*word);
    return out;
  };
  // Characters are counted, not bytes: "ωω" has two.
  EXPECT_EQ(collect({}), (Words{"pressure", "alveolar", "venous"}));
  EXPECT_EQ(collect({"alveolar"}), (Words{"pressure", "venous"}));
}

// The one-letter "x" passes here, while stop words and list nouns such as "value" and "number" are
// still dropped.
TEST(WordFilters, NextPlainWordHasNoLengthTest) {
  const Words words = {"the", "x", "value", "po2", "number"};
  Words out;
  std::size_t pos = 0;
  while (auto word = next_plain_word(words, pos)) out.push_back(*word);
  // The parentheses are needed: the preprocessor does not treat braces as grouping, so the comma
  // inside the list would otherwise split the macro's arguments.
  EXPECT_EQ(out, (Words{"x", "po2"}));
}

TEST(WordFilters, SplitKeepsEmptyPieces) {
  // Each piece is put in the singular on its own. A text with n separators gives n + 1 pieces, so
  // two hyphens in a row leave an empty one between them, and an empty text gives one empty piece,
  // not an empty list.
  EXPECT_EQ(split_normalized_words("lungs--arteries", '-'), (Words{"lung", "", "artery"}));
  EXPECT_EQ(split_normalized_words("-a-", '-'), (Words{"", "a", ""}));
  EXPECT_EQ(split_normalized_words("", '_'), Words{""});
  WordSet set;
  // Splitting only normalises and does not filter: "values" is stored as "value", a word the
  // content filter would drop, and the double underscore puts an empty word in the set.
  add_split_words(set, "p_alv__mean_values", '_');
  EXPECT_EQ(set, (WordSet{"p", "alv", "", "mean", "value"}));
}

// The list keeps order, repeats and stop words: "A-a" gives "a" twice. Numbers, written lists and
// symbols give no word, so of "PaO2 = 90 mmHg, [1, 2]" only the name and the unit remain, in lower
// case.
TEST(WordFilters, QuestionWords) {
  // Not normalised: "gradient's" keeps its plural-looking ending.
  EXPECT_EQ(question_words(tokenize_question("the A-a gradient's value")),
            (Words{"the", "a", "a", "gradients", "value"}));
  EXPECT_EQ(question_words(tokenize_question("PaO2 = 90 mmHg, [1, 2]")), (Words{"pao2", "mmhg"}));
}

// Hyphens, underscores and runs of spaces all separate words. Unlike the splitter above, this
// reader gives no empty pieces: two spaces yield nothing between them, and an empty text yields an
// empty list. Stop words such as "or" are kept.
TEST(WordFilters, TextWordList) {
  EXPECT_EQ(text_word_list("left-ventricular_Failure"), (Words{"left", "ventricular", "failure"}));
  EXPECT_EQ(text_word_list("Series  or PARALLEL"), (Words{"series", "or", "parallel"}));
  EXPECT_EQ(text_word_list(""), Words{});
}

TEST(WordFilters, SharedWordCount) {
  EXPECT_EQ(shared_word_count({"a", "b", "c"}, {"b", "c", "d"}), 2u);
  EXPECT_EQ(shared_word_count({"a"}, {}), 0u);
}

TEST(WordFilters, WordInCapabilityTerms) {
  // Only the entry at index 1 gets terms, so the same word can be found there and missed at index
  // 0. A word may come from any group of the entry: "rate" stands in the second one.
  std::vector<CapabilityEntry> entries(2);
  entries[1].groups = {{1.0f, {"cardiac", "output"}}, {0.5f, {"heart", "rate"}}};
  EXPECT_TRUE(word_in_capability_terms(entries, 2, 1, "rate"));
  EXPECT_TRUE(word_in_capability_terms(entries, 2, 1, "cardiac"));
  EXPECT_FALSE(word_in_capability_terms(entries, 2, 1, "pressure"));
  EXPECT_FALSE(word_in_capability_terms(entries, 2, 0, "rate"));
  // The index must be below the count passed in, not just within the vector: entry 1 exists here,
  // but a count of 1 puts it out of range and the call aborts.
  EXPECT_THROW(word_in_capability_terms(entries, 1, 1, "rate"), ComputationAborted);
}

// A hyphenated word stays whole and is followed by its pieces, less the stop words: "out-of-range"
// adds only "range". Single words are put in the singular, and list nouns such as "value" are
// dropped.
TEST(AskedWordList, ExpandsHyphenatedWordsAndDropsPlainOnes) {
  const std::vector<std::pair<Words, Words>> cases = {
      {{"albumin-corrected"}, {"albumin-corrected", "albumin", "corrected"}},
      // Both pieces of "a-a" are the stop word "a".
      {{"a-a", "gradient"}, {"a-a", "gradient"}},
      {{"value", "pressures"}, {"pressure"}},
      {{"out-of-range", "lungs"}, {"out-of-range", "range", "lung"}},
      {{}, {}},
  };
  for (const auto& [phrase, asked] : cases)
    EXPECT_EQ(asked_word_list(phrase), asked) << ::testing::PrintToString(phrase);
}

// Only the symbol and the meaning are filled in, so a match in these tests can come from nothing
// else.
std::vector<OutputSpec> outputs_of(const std::vector<std::pair<const char*, const char*>>& symbol_meanings) {
  std::vector<OutputSpec> outputs;
  for (const auto& [symbol, meaning] : symbol_meanings) outputs.push_back(OutputSpec{symbol, "", meaning, {}});
  return outputs;
}

// Drives the cursor to the end and gathers the position of every output the head word names.
std::vector<std::size_t> named_positions(const std::vector<OutputSpec>& outputs, std::string_view head_word) {
  std::vector<std::size_t> positions;
  std::size_t pos = 0;
  while (auto named = output_named_by(outputs, pos, head_word)) positions.push_back(*named);
  return positions;
}

// An output is named by the last word of its meaning's head phrase or by a piece of its symbol,
// compared in lower case. "barometric pressure in mmHg" answers to "pressure" but not to
// "barometric", and "Patm_kPa" to both "patm" and "kpa". "Qs_Qt" has no meaning, so only its
// symbol can match.
TEST(OutputNamedBy, LastHeadWordOrSymbolPiece) {
  const auto outputs = outputs_of({{"Patm", "barometric pressure in mmHg"},
                                   {"PiO2", "humidified inspired PO2 in mmHg"},
                                   {"Patm_kPa", "barometric pressures in kPa"},
                                   {"BMR_kJ", "basal metabolic rate in kJ/day"},
                                   {"Qs_Qt", ""}});
  const std::vector<std::pair<const char*, std::vector<std::size_t>>> cases = {
      {"pressure", {0, 2}}, {"po2", {1}},  {"kpa", {2}}, {"patm", {0, 2}},   {"bmr", {3}},
      {"kj", {3}},          {"rate", {3}}, {"qt", {4}},  {"barometric", {}}, {"humidified", {}},
  };
  for (const auto& [head, positions] : cases) EXPECT_EQ(named_positions(outputs, head), positions) << head;
}

// Each find is the number of asked words in the record's set, with the record's symbol. For the
// head "pressure", record 0 holds both asked words and scores 2, record 1 scores 1, and records 2
// and 3 are passed over because they lack the head.
TEST(NextOutputWithWord, CountsAskedWordsOfRecordsHoldingTheHead) {
  const std::vector<OutputRecord> records = {
      {{"barometric", "pressure", "mmhg"}, "Patm"}, {{"pressure"}, "P"}, {{}, "E"}, {{"po2"}, "PiO2"}};
  const auto collect = [&](const std::vector<std::size_t>& positions, std::string_view head, const Words& asked) {
    std::vector<std::pair<std::size_t, std::string>> out;
    std::size_t cursor = 0;
    while (auto found = next_output_with_word(positions, cursor, records, head, asked)) out.push_back(*found);
    return out;
  };
  using Found = std::vector<std::pair<std::size_t, std::string>>;
  EXPECT_EQ(collect({0, 1, 2, 3}, "pressure", {"barometric", "pressure"}), (Found{{2, "Patm"}, {1, "P"}}));
  // An asked word listed twice counts twice.
  EXPECT_EQ(collect({1}, "pressure", {"pressure", "pressure"}), (Found{{2, "P"}}));
  // The positions give the order, and an empty set is never yielded.
  EXPECT_EQ(collect({3, 0}, "po2", {"po2"}), (Found{{1, "PiO2"}}));
  EXPECT_EQ(collect({2}, "", {""}), Found{});
  // Positions index the records, which run from 0 to 3 here; 4 is treated as a fault and is not
  // skipped.
  EXPECT_THROW(collect({4}, "po2", {"po2"}), ComputationAborted);
}

// An empty type counts as a number, along with "number" and "integer"; "vector", "matrix" and
// "edges" are lists. "text" and "boolean" belong to none of the three families, so g and i never
// appear. Symbols in the given set are skipped, and one that matches no input, such as "x",
// changes nothing.
TEST(NextOpenInput, EachFamilyInDeclaredOrderWithoutGiven) {
  std::vector<InputSpec> inputs;
  for (const auto& [symbol, type] : std::vector<std::pair<const char*, const char*>>{{"a", ""},
                                                                                     {"b", "integer"},
                                                                                     {"c", "choice"},
                                                                                     {"d", "vector"},
                                                                                     {"e", "number"},
                                                                                     {"f", "matrix"},
                                                                                     {"g", "text"},
                                                                                     {"h", "edges"},
                                                                                     {"i", "boolean"},
                                                                                     {"j", "choice"}}) {
    InputSpec input;
    input.symbol = symbol;
    input.type = type;
    inputs.push_back(input);
  }
  using Next = const InputSpec* (*)(const std::vector<InputSpec>&, std::size_t&, const WordSet&);
  // The three readers share one signature, so a single loop can drive each of them through a
  // function pointer. A null result marks the end.
  const auto collect = [&](Next next, const WordSet& given) {
    std::string out;
    std::size_t pos = 0;
    while (const InputSpec* input = next(inputs, pos, given)) out += input->symbol;
    return out;
  };
  EXPECT_EQ(collect(next_open_number_input, {}), "abe");
  EXPECT_EQ(collect(next_open_number_input, {"b"}), "ae");
  EXPECT_EQ(collect(next_open_list_input, {}), "dfh");
  EXPECT_EQ(collect(next_open_list_input, {"d", "h"}), "f");
  EXPECT_EQ(collect(next_open_choice_input, {"x"}), "cj");
}

// The words of the meaning and the pieces of the symbol go into one set, so "tidal" and "volumes"
// from the symbol merge with "tidal volume". The one-letter piece "v" is kept, but the empty piece
// from the double underscore is not, unlike in the plain splitter.
TEST(InputWordSet, MeaningTermsAndSymbolPieces) {
  InputSpec input;
  input.symbol = "PaCO2";
  input.meaning = "arterial PCO2";
  EXPECT_EQ(input_word_set(input), (WordSet{"arterial", "pco2", "paco2"}));
  input.symbol = "V__tidal_volumes";
  input.meaning = "the tidal volume";
  EXPECT_EQ(input_word_set(input), (WordSet{"tidal", "volume", "v"}));
}

// The context of the last number or written list of the text, as "word:weight" items.
std::string context_text(const char* text, std::size_t extent) {
  const std::vector<Token> tokens = tokenize_question(text);
  // The search goes back from the last token, so a text with several values is tested on its last
  // one. Each text must hold at least one number or written list.
  std::size_t position = tokens.size() - 1;
  while (tokens[position].kind != TokenKind::Number && tokens[position].kind != TokenKind::List) --position;
  std::string out;
  for (const WeightedWord& w : context_words(tokens, tokens.size(), position, extent)) {
    char weight[32];
    // Without a precision, to_chars writes the shortest decimal that reads back as the same float,
    // so 0.8f becomes "0.8" and 1.0f becomes "1". It adds no terminator, which is why the string
    // is built up to written.ptr.
    const auto written = std::to_chars(weight, weight + sizeof weight, w.weight);
    out += (out.empty() ? "" : " ") + w.word + ":" + std::string(weight, written.ptr);
  }
  return out;
}

TEST(ContextWords, WeightedWordsAroundAValue) {
  // The second field is the number of tokens after the value to step over, such as its unit. Going
  // backward, the two nearest words weigh 1 and the next four 0.8; a seventh is not read. Going
  // forward, the nearest weighs 1.5 and later ones 0.5. In the first row "mL" is stepped over,
  // "per" uses up the nearest place without being listed, and "beat" gets 0.5. The pieces of a
  // hyphenated word share one weight.
  const std::vector<std::tuple<const char*, std::size_t, const char*>> cases = {
      // A comma ends the backward part; a stop word counts as a word taken.
      {"heart rate 70, stroke volume 80 mL per beat and more", 1, "volume:1 stroke:1 beat:0.5"},
      {"PaCO2 = 40 mmHg", 1, "paco2:1"},
      {"mean systemic arterial blood pressures 90", 0, "pressure:1 blood:1 arterial:0.8 systemic:0.8 mean:0.8"},
      {"one two three four five six seven 5", 0, "seven:1 six:1 five:0.8 four:0.8 three:0.8 two:0.8"},
      {"70 beats each minute of rest today", 0, "beat:1.5 minute:0.5"},
      {"albumin-corrected gap 3", 0, "gap:1 albumin:1 corrected:1"},
      // Numbers, lists, sentence marks and "and" end a part; other symbols are passed over.
      {"PaO2 90 PaCO2 40", 0, "paco2:1"},
      {"pressure. 40 : mmHg / kPa; volume", 0, "mmhg:1.5 kpa:0.5"},
      {"pressure and [1, 2] weights", 0, "weight:1.5"},
      // A word on both sides is listed twice.
      {"pressure 40 mmHg pressure", 1, "pressure:1 pressure:1.5"},
  };
  for (const auto& [text, extent, expected] : cases) EXPECT_EQ(context_text(text, extent), expected) << text;
}

// A position equal to the count is allowed: there is no value token, and the two words before it
// are still read. One past that aborts.
TEST(ContextWords, PositionBeyondCountIsAFault) {
  const std::vector<Token> tokens = tokenize_question("blood pressure");
  EXPECT_EQ(context_words(tokens, 2, 2, 0).size(), 2u);
  EXPECT_THROW(context_words(tokens, 2, 3, 0), ComputationAborted);
}

TEST(ContextScore, FirstOccurrenceCountsWithItsWeightTimesTheWordWeight) {
  const std::vector<WeightedWord> context = {{"pressure", 1.0f}, {"arterial", 0.8f}, {"pressure", 1.5f}};
  const WordSet input = {"pressure", "arterial"};
  EXPECT_EQ(context_score(context, input, {}), 1.8f);
  EXPECT_EQ(context_score(context, input, {{"pressure", 0.2f}, {"arterial", 3.0f}}), 1.0f * 0.5f + 0.8f * 3.0f);
  EXPECT_EQ(context_score(context, {"pressure"}, {{"volume", 4.0f}}), 1.0f);
  EXPECT_EQ(context_score({}, input, {}), 0.0f);
  EXPECT_EQ(context_score(context, {}, {}), 0.0f);
  EXPECT_EQ(context_score(context, {"volume"}, {}), 0.0f);
}

// matrix holds the scores as [row][column]. pairs is compared in order, so it also fixes the order
// in which the pairs are made; the free lists hold what stays unpaired, in ascending order.
struct AssignCase {
  const char* name;
  std::vector<std::vector<float>> matrix;
  float ratio;
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  std::vector<std::size_t> free_rows;
  std::vector<std::size_t> free_columns;
};

// The highest remaining cell is paired only if it is at least ratio times its best rival in the
// same row and column. With ratio 1.5, 2.0 against 1.5 fails, since 2.25 is needed. Rivals stay in
// play after their column is paired: with ratio 1.25, 3.0 takes column 1, yet the 1.7 there still
// blocks the 2.0 in row 0, which would need 2.125. Cells of zero or less are never paired.
TEST(AssignByMargin, PairsOnlyClearWinners) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<AssignCase> cases = {
      {"both clear", {{2.0f, 1.0f}, {0.0f, 1.8f}}, 1.5f, {{0, 0}, {1, 1}}, {}, {}},
      {"row rival too close", {{2.0f, 1.5f}}, 1.5f, {}, {0}, {0, 1}},
      {"column rival too close", {{2.0f, 0.0f}, {1.5f, 0.0f}}, 1.5f, {}, {0, 1}, {0, 1}},
      {"zeros", {{0.0f, 0.0f}, {0.0f, 0.0f}}, 1.5f, {}, {0, 1}, {0, 1}},
      {"best first", {{1.0f, 0.0f, 0.0f}, {0.0f, 3.0f, 0.0f}}, 1.25f, {{1, 1}, {0, 0}}, {}, {2}},
      {"ties to the first cell; an equal rival does not block",
       {{1.0f, 1.0f}, {1.0f, 1.0f}},
       1.0f,
       {{0, 0}, {1, 1}},
       {},
       {}},
      {"a rival in a paired column still blocks", {{2.0f, 1.7f}, {0.0f, 3.0f}}, 1.25f, {{1, 1}}, {0}, {0}},
      {"NaN and negative cells never win or rival", {{nan, 2.0f}, {-5.0f, nan}}, 1.5f, {{0, 1}}, {1}, {0}},
      {"no rows", {}, 1.5f, {}, {}, {}},
      {"no columns", {{}, {}}, 1.5f, {}, {0, 1}, {}},
  };
  for (const AssignCase& c : cases) {
    const Assignment a = assign_by_margin(c.matrix, c.matrix.size(), c.ratio);
    EXPECT_EQ(a.pairs, c.pairs) << c.name;
    EXPECT_EQ(a.free_rows, c.free_rows) << c.name;
    EXPECT_EQ(a.free_columns, c.free_columns) << c.name;
  }
}

TEST(AssignByMargin, ShortRowIsAFault) {
  // Rows must be equally long: here the second has one cell against two in the first, and the call
  // aborts instead of taking the missing cell as zero.
  EXPECT_THROW(assign_by_margin({{1.0f, 2.0f}, {1.0f}}, 2, 1.5f), ComputationAborted);
}

}  // namespace
}  // namespace dwem
