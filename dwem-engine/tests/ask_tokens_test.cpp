// How a question is cut into tokens (words, numbers, lists, symbols, the
// spaced flag, lower case, the text bounds), the comparison form of a word and
// the content words of a text.
#include "ask/tokens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace dwem {
namespace {

// Tokens as they were written: a blank before each spaced token, then the kind
// (W word, N number, L list, S symbol) and the text between « and ».
std::string layout(std::string_view text) {
  std::string out;
  for (const Token& t : tokenize_question(text)) {
    if (t.spaced) out += ' ';
    // The kind's integer value indexes the letters, so the enumerators have to stay in the order
    // word, number, list, symbol. Reordering them would change the expected text of every layout
    // case.
    out += "WNLS"[static_cast<int>(t.kind)];
    out += "«" + t.text + "»";
  }
  return out;
}

// The first token of a text counts as spaced, so the expected layout of any text that yields
// tokens begins with a blank, even where the text itself has none.
struct LayoutCase {
  const char* text;
  const char* tokens;
};

void expect_layouts(const std::vector<LayoutCase>& cases) {
  for (const LayoutCase& c : cases) EXPECT_EQ(layout(c.text), c.tokens) << c.text;
}

// "A-a" stays one word because a letter follows its hyphen, while a colon or comma stands as a
// symbol of its own without the spaced mark. Blanks alone give no token at all.
TEST(TokenizeQuestion, StructuredQuestion) {
  expect_layouts({
      {"A-a gradient: FiO2 = 0.21, Patm = 760 mmHg",
       " W«A-a» W«gradient»S«:» W«FiO2» S«=» N«0.21»S«,» W«Patm» S«=» N«760» W«mmHg»"},
      {"", ""},
      {" \t\r\n", ""},
  });
}

// A sign joins the number only if the number follows it directly and the sign stands at the start,
// after a blank, or after an opener such as "=", "(", ":" or "<". So "x=-3" carries the number -3,
// but "5-3" stays three tokens and "*" before the sign keeps it a symbol.
TEST(TokenizeQuestion, SignsBelongToNumbersOnlyAfterBlanksAndOpeners) {
  expect_layouts({
      {"x=-3", " W«x»S«=»N«-3»"},
      {"5-3", " N«5»S«-»N«3»"},
      {"a+5", " W«a»S«+»N«5»"},
      {"a -3", " W«a» N«-3»"},
      {"- 3", " S«-» N«3»"},
      {"(-3", " S«(»N«-3»"},
      {"[+2", " S«[»N«+2»"},
      {"a:-.5;+1<-2>+3{-4", " W«a»S«:»N«-.5»S«;»N«+1»S«<»N«-2»S«>»N«+3»S«{»N«-4»"},
      {"a*-3", " W«a»S«*»S«-»N«3»"},
      {"-x", " S«-»W«x»"},
      {"+.5", " N«+.5»"},
      {"-.x", " S«-»S«.»W«x»"},
  });
}

// A part that doesn't complete the number is left for the next token. In "5e" the exponent has no
// digits, so "e" becomes a word; in "2e3x" a letter follows the exponent, so the number shrinks to
// 2 and the word is "e3x". An underscore doesn't have that effect. A comma never groups digits:
// "1,000" is two numbers.
TEST(TokenizeQuestion, NumbersEndWhereTheGrammarEnds) {
  expect_layouts({
      {"1.", " N«1»S«.»"},
      {"1,000", " N«1»S«,»N«000»"},
      {"2e3", " N«2e3»"},
      {"2e3x", " N«2»W«e3x»"},
      {"2e3_", " N«2e3»W«_»"},
      {"5e", " N«5»W«e»"},
      {"1e-x", " N«1»W«e-x»"},
      {"3e-5/s", " N«3e-5»S«/»W«s»"},
      {"1E+5", " N«1E+5»"},
      {"1.5.3", " N«1.5»N«.3»"},
      {".5", " N«.5»"},
      {"2nd", " N«2»W«nd»"},
      {"10%", " N«10»S«%»"},
  });
}

// A hyphen or apostrophe is kept inside a word only when a letter comes right after it, so "x-1"
// splits into three tokens and the doubled apostrophe in "it''s" ends the word at "it". Subscript
// digits and underscores continue a word.
TEST(TokenizeQuestion, WordsJoinHyphensAndApostrophesBeforeLetters) {
  expect_layouts({
      {"don't", " W«don't»"},
      {"rock'n'roll", " W«rock'n'roll»"},
      {"x-1", " W«x»S«-»N«1»"},
      {"A- b", " W«A»S«-» W«b»"},
      {"it''s", " W«it»S«'»S«'»W«s»"},
      {"_tmp a_b2", " W«_tmp» W«a_b2»"},
      {"PaO₂ CO₂", " W«PaO₂» W«CO₂»"},
      {"α-helix", " W«α-helix»"},
      {"°C", " S«°»W«C»"},
      {"a-é", " W«a-é»"},
  });
}

TEST(TokenizeQuestion, CharactersAreNormalisedFirst) {
  // Replacement happens before tokens are cut, so the sign and joining rules apply to the result:
  // "−5" is one number and "a–b" one word. "≥" turns into two characters and hence two symbols,
  // the second unspaced. The literal with \xFF is split in two because "b" would otherwise be read
  // as another hex digit of the escape.
  expect_layouts({
      {"−5", " N«-5»"},
      {"3 × 4", " N«3» S«*» N«4»"},
      {"a·b⋅c", " W«a»S«*»W«b»S«*»W«c»"},
      {"≥ 5", " S«>»S«=» N«5»"},
      {"x≤2", " W«x»S«<»S«=»N«2»"},
      {"a–b 1—2", " W«a-b» N«1»S«-»N«2»"},
      {"don’t ‘x’", " W«don't» S«'»W«x»S«'»"},
      {"“a”", " S«\"»W«a»S«\"»"},
      {"5\u00A0mmHg", " N«5» W«mmHg»"},
      // Other dashes stay as written.
      {"a‐b a‒b", " W«a»S«‐»W«b» W«a»S«‒»W«b»"},
      // A byte that starts no character reads as U+FFFD.
      {"a\xFF" "b", " W«a»S«\uFFFD»W«b»"},
  });
}

TEST(TokenizeQuestion, UnicodeWhiteSpaceSeparatesAndMarksSpaced) {
  expect_layouts({
      {"a\u3000b\u2028c\u0085d\u202Fe", " W«a» W«b» W«c» W«d» W«e»"},
      // Not White_Space: the zero-width space is a symbol.
      {"a\u200Bb", " W«a»S«\u200B»W«b»"},
  });
}

// A list token needs at least two numbers, parted by commas and closed by ")". Its text is
// rewritten with ", " between the numbers and no inner blanks, so "( 1 ,2 )" becomes "(1, 2)".
// When the list fails, "(" becomes a symbol and reading goes on right behind it, which is how
// "((1, 2))" still yields its inner list.
TEST(TokenizeQuestion, ParenthesisedNumberLists) {
  expect_layouts({
      {"(1, 2.5, -3)", " L«(1, 2.5, -3)»"},
      {"( 1 ,2 )", " L«(1, 2)»"},
      {"x(1,\u3000+2e3,.5)", " W«x»L«(1, +2e3, .5)»"},
      {"(1)", " S«(»N«1»S«)»"},
      {"(1, )", " S«(»N«1»S«,» S«)»"},
      {"(a, b)", " S«(»W«a»S«,» W«b»S«)»"},
      {"(1, 2", " S«(»N«1»S«,» N«2»"},
      {"(1e, 2)", " S«(»N«1»W«e»S«,» N«2»S«)»"},
      {"(1.2.3, 4)", " S«(»N«1.2»N«.3»S«,» N«4»S«)»"},
      {"(1 2, 3)", " S«(»N«1» N«2»S«,» N«3»S«)»"},
      {"((1, 2))", " S«(»L«(1, 2)»S«)»"},
  });
}

TEST(TokenizeQuestion, LongNumberListIsOneToken) {
  // 999 numbers fill the 2000 characters that are read.
  std::string text = "(0";
  // The first 0 is already written, so 998 more make 999 numbers. With the closing parenthesis
  // that is 1999 characters; another ",0" would push the parenthesis beyond the limit and no list
  // would be found.
  for (int i = 1; i < 999; ++i) text += ",0";
  const std::vector<Token> t = tokenize_question(text + ")");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].kind, TokenKind::List);
  // Two parentheses, 999 digits and 998 separators of two characters make 2997: the rewritten text
  // can be longer than the input limit.
  EXPECT_EQ(t[0].text.size(), 2u + 999 + 2 * 998);
}

// Only square brackets are balanced and the content isn't checked, so "[a, (b]" is a list. An
// unclosed "[" becomes a symbol and the search starts again behind it.
TEST(TokenizeQuestion, BracketedListsAreTakenVerbatim) {
  expect_layouts({
      {"[1, [2, 3]]", " L«[1, [2, 3]]»"},
      {"v=[a, (b]x", " W«v»S«=»L«[a, (b]»W«x»"},
      {"[1, 2", " S«[»N«1»S«,» N«2»"},
      {"[[1]", " S«[»L«[1]»"},
  });
}

TEST(TokenizeQuestion, LowerCaseAndValues) {
  const std::vector<Token> t = tokenize_question("FiO2 ΣΟΦΟΣ İ [A, Β] (1E3, 2) 2E3 X");
  ASSERT_EQ(t.size(), 7u);
  EXPECT_EQ(t[0].lower, "fio2");
  EXPECT_EQ(t[1].lower, "\u03C3\u03BF\u03C6\u03BF\u03C2");  // the final sigma is seen in its word
  // Lower case can take more bytes than the original, so positions in one text don't carry over to
  // the other.
  EXPECT_EQ(t[2].lower, "i\u0307");
  EXPECT_EQ(t[3].lower, "[a, β]");
  EXPECT_EQ(t[4].lower, "(1E3, 2)");  // a number list keeps its text
  EXPECT_EQ(t[5].lower, "2e3");
  EXPECT_EQ(t[5].value, 2000.0);
  // Only number tokens have a value. NaN is unequal to itself, so it has to be tested with isnan.
  for (std::size_t i : {0, 1, 2, 3, 4, 6}) EXPECT_TRUE(std::isnan(t[i].value)) << i;
}

TEST(TokenizeQuestion, NumberValuesAreCorrectlyRounded) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<const char*, double>> cases = {
      {"x=-3", -3.0},
      {"+.5", 0.5},
      {"3e-5", 3e-5},
      {"0.1", 0.1},
      {"9007199254740993", 9007199254740992.0},  // a tie goes to even
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"1e999", kInf},
      {"-1e999", -kInf},
      {"1e-999", 0.0},
      {"-0", -0.0},
  };
  for (const auto& [text, value] : cases) {
    // The number is the last token in each case; "x=-3" has two tokens before it.
    const std::vector<Token> t = tokenize_question(text);
    ASSERT_EQ(t.back().kind, TokenKind::Number) << text;
    EXPECT_EQ(t.back().value, value) << text;
    // 0.0 and -0.0 compare equal, so the sign needs its own check to tell "-0" from an underflow
    // to zero.
    EXPECT_EQ(std::signbit(t.back().value), std::signbit(value)) << text;
  }
}

TEST(TokenizeQuestion, ReadsAtMost2000CharactersAnd400Tokens) {
  // Characters, not bytes: "é" takes two.
  std::string accented;
  // 1999 letters leave room for one more character, so "b" is kept and "cd" is cut.
  for (int i = 0; i < 1999; ++i) accented += "é";
  const std::vector<Token> word = tokenize_question(accented + "bcd");
  ASSERT_EQ(word.size(), 1u);
  EXPECT_EQ(word[0].text, accented + "b");

  // A replacement by two characters counts as one input character.
  const std::vector<Token> digits = tokenize_question(std::string(1990, ' ') + "≤" + "123456789999");
  // The blanks and "≤" use up 1991 characters, leaving nine digits. The three tokens are "<", "="
  // and the number.
  ASSERT_EQ(digits.size(), 3u);
  EXPECT_EQ(digits[2].text, "123456789");

  std::string letters;
  for (int i = 0; i < 1000; ++i) letters += "a ";
  // This text is exactly 2000 characters long, so the token limit alone cuts the 1000 words.
  EXPECT_EQ(tokenize_question(letters).size(), kMaxQuestionTokens);
  EXPECT_EQ(tokenize_question(std::string(2500, 'x')).front().text.size(), kMaxQuestionChars);
}

// A Greek letter is spelled out only when it is the whole word. A final "s" goes from four
// characters on, except after "s", "u" or "i"; "ies" becomes "y" only from five on, hence "flies"
// to "fly" but "pies" to "pie". The exception for "times" is case-sensitive.
TEST(NormalizeWord, ComparisonForms) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"σ", "sigma"},  {"Δ", "delta"},  {"δ", "delta"},   {"µ", "mu"},         {"μ", "mu"},
      {"π", "pi"},     {"σσ", "σσ"},    {"times", "times"}, {"Times", "Time"}, {"gas", "gas"},
      {"pies", "pie"}, {"ies", "ies"},  {"arteries", "artery"}, {"flies", "fly"}, {"lungs", "lung"},
      {"dies", "die"}, {"mass", "mass"}, {"virus", "virus"}, {"basis", "basis"}, {"",  ""},
      {"αβγs", "αβγ"},  // four characters in seven bytes
      {"éies", "éie"},  // four characters: only the final "s" goes
      {"a-a", "a-a"},
  };
  for (const auto& [word, form] : cases) EXPECT_EQ(normalize_word(word), form) << word;
}

// Repeats are kept, and numbers, lists and symbols are dropped. A hyphenated word comes first as a
// whole, then its pieces that aren't stop words.
TEST(TextTerms, ContentWordsInTextOrder) {
  using Words = std::vector<std::string>;
  const std::vector<std::pair<const char*, Words>> cases = {
      {"What is the A-a gradient?", {"a-a", "gradient"}},
      {"Oxygen's partial pressures", {"oxygen", "partial", "pressure"}},
      {"What's the value", {}},
      {"lungs and lung", {"lung", "lung"}},
      {"end-tidal CO2", {"end-tidal", "end", "tidal", "co2"}},
      {"per-minute answers", {"per-minute", "minute"}},  // "answers" normalises to a stop word
      {"the-of", {"the-of"}},  // its pieces are stop words
      {"σ 5 mmHg (1, 2)", {"sigma", "mmhg"}},
  };
  for (const auto& [text, terms] : cases) EXPECT_EQ(text_terms(text), terms) << text;
}

TEST(StopWords, TableOf110DistinctWordsComparedExactly) {
  std::vector<std::string_view> sorted(kStopWords.begin(), kStopWords.end());
  // adjacent_find sees only neighbours, so duplicates show up only after sorting.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  for (std::string_view w : kStopWords) EXPECT_TRUE(is_stop_word(w)) << w;
  // The lookup doesn't lower, trim or normalise its argument, so a caller has to bring the word
  // into its comparison form first.
  for (std::string_view w : {"What", "whats ", "", "value2", "answers", "mmhg"}) EXPECT_FALSE(is_stop_word(w)) << w;
}

}  // namespace
}  // namespace dwem
