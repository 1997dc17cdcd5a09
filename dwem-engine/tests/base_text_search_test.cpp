// The linear substring search against a plain scan: every needle and text
// over a two-letter alphabet up to a length, from every start, and the shapes
// that take the search's other paths: needles that nearly match wherever the
// text holds their rarest byte, where the scan hands over to the two-way
// search, periodic needles, needles whose halves differ, bytes above 0x7F.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_search.h"

namespace dwem {
namespace {

// Every occurrence at or after each start, as std::string_view::find gives
// it, and none from starts far past the end; by TextSearch and by the
// two-way search alone, which TextSearch reaches only for needles that
// nearly match often.
void expect_as_plain_scan(std::string_view text, std::string_view needle) {
  const TextSearch search(needle);
  std::vector<std::size_t> starts{text.size() + 100, std::string_view::npos};
  for (std::size_t from = 0; from <= text.size() + 1; ++from) starts.push_back(from);
  for (std::size_t from : starts) {
    const std::size_t expected = text.find(needle, from);
    ASSERT_EQ(search.find(text, from), expected) << "needle '" << needle << "' text '" << text << "' from " << from;
    ASSERT_EQ(find_text_two_way(text, needle, from), expected)
        << "two-way, needle '" << needle << "' text '" << text << "' from " << from;
  }
}

// All texts over the letters up to the given length.
std::vector<std::string> all_texts(std::string_view letters, std::size_t max_length) {
  std::vector<std::string> out{""};
  for (std::size_t at = 0; out[at].size() < max_length; ++at)
    for (char c : letters) out.push_back(out[at] + c);
  return out;
}

TEST(TextSearch, AgreesWithAPlainScanOnEveryShortText) {
  const std::vector<std::string> texts = all_texts("ab", 11);
  for (const std::string& needle : all_texts("ab", 6))
    for (const std::string& text : texts) expect_as_plain_scan(text, needle);
}

// Fibonacci words are the classic hard case of critical factorisations; the
// rest repeat a period with one byte out of place, or hold non-ASCII bytes,
// whose order as unsigned bytes decides the cut.
TEST(TextSearch, AgreesWithAPlainScanOnStructuredNeedles) {
  std::vector<std::string> fib{"b", "a"};
  while (fib.back().size() < 400) fib.push_back(fib.back() + fib[fib.size() - 2]);
  const std::string long_fib = fib.back() + fib[fib.size() - 2] + fib.back();
  for (const std::string& w : fib) {
    expect_as_plain_scan(long_fib, w);
    expect_as_plain_scan(long_fib, w + "a");
    expect_as_plain_scan(long_fib, "b" + w);
  }
  const std::string periods[] = {"a", "ab", "aab", "abaab", "é", "x\xff", "\x80\x7f"};
  for (const std::string& p : periods) {
    std::string repeated;
    for (int i = 0; i < 40; ++i) repeated += p;
    std::string text = repeated + repeated;
    text[text.size() / 2 + 3] = 'z';
    for (std::size_t cut : {std::size_t{2}, std::size_t{7}, repeated.size() / 2, repeated.size()}) {
      std::string needle = repeated.substr(0, cut);
      expect_as_plain_scan(text, needle);
      expect_as_plain_scan(text, needle + "z");
      needle[needle.size() - 1] = 'z';
      expect_as_plain_scan(text, needle);
      needle = repeated.substr(0, cut);
      needle[0] = 'z';
      expect_as_plain_scan(text, needle);
    }
  }
  expect_as_plain_scan("h\xc3\xa9llo w\xc3\xb6rld \xc3\xa9t\xc3\xa9", "\xc3\xa9t");
  expect_as_plain_scan("\xe2\x82\xac\xe2\x82\xac\xe2\x82\xa4", "\xe2\x82\xa4");
}

TEST(TextSearch, EmptyNeedleOccursAtEveryStartUpToTheEnd) {
  for (std::string_view text : {std::string_view(""), std::string_view("abc")}) expect_as_plain_scan(text, "");
}

// 'q' is a rare letter in prose, so the scan skips on it; in these texts it
// is everywhere, and a needle of q's with one other byte nearly matches at
// every q, until the work outgrows the text passed and the scan hands over
// to the two-way search. The handover comes before, at or after an
// occurrence, or near the end, as the run before the first break and the
// starts vary.
TEST(TextSearch, AgreesWithAPlainScanWhereTheRarestByteFillsTheText) {
  const std::string needles[] = {"qe",        "qqqe",        "qqqqqqqe",        "eqqqqqqq",
                                 "qqqeqqqq",  "qeqeqeqeqe",  "qeqeqeqeq",       "qqeqqeqqeqq",
                                 "qqeqqeqqe", "eqqeqqeqqeq", "qqqqqqqqqqqqqqq", "qqqqqqqqqqqqqqqqqqqqqqqqe"};
  for (std::string_view unit : {"q", "qe", "qqe"})
    for (std::string_view breaker : {"", "e", "q", "qq"})
      for (std::size_t before = 0; before <= 64; before += 3)
        for (std::size_t after : {0, 2, 9, 30}) {
          std::string text;
          for (std::size_t i = 0; i < before; ++i) text += unit;
          text += breaker;
          for (std::size_t i = 0; i < after; ++i) text += unit;
          for (const std::string& needle : needles) expect_as_plain_scan(text, needle);
        }
}

// Rounds of random texts up to a length and needles of a length in
// [shortest, longest], each letter drawn by `letter`. Half of the needles
// are taken from the text, so that most are found.
template <class Letter>
void expect_random_cases_as_plain_scan(std::mt19937& random, Letter letter, int rounds, std::size_t longest_text,
                                       std::size_t shortest, std::size_t longest) {
  auto text_of = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += letter();
    return s;
  };
  for (int round = 0; round < rounds; ++round) {
    const std::string text = text_of(std::uniform_int_distribution<std::size_t>(0, longest_text)(random));
    std::string needle = text_of(std::uniform_int_distribution<std::size_t>(shortest, longest)(random));
    if (round % 2 == 0 && !text.empty()) {
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random);
      needle = text.substr(at, needle.size());
    }
    expect_as_plain_scan(text, needle);
  }
}

TEST(TextSearch, AgreesWithAPlainScanOnRandomTexts) {
  std::mt19937 random(43);
  for (std::string_view letters : {std::string_view("abc"), std::string_view("ab\x80\xff")}) {
    std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
    expect_random_cases_as_plain_scan(random, [&] { return letters[letter(random)]; }, 3000, 60, 1, 9);
  }
}

// Texts mostly of one letter, with needles of the same make: near matches
// everywhere. The first three letters are rarer than the other of their pair
// (the scan meets the needle's rarest byte at almost every place, and hands
// over to the two-way search anywhere); the last is the common case.
TEST(TextSearch, AgreesWithAPlainScanOnRandomRunsOfOneLetter) {
  std::mt19937 random(7);
  for (std::string_view letters :
       {std::string_view("qe"), std::string_view("z\x80"), std::string_view("\x01 "), std::string_view("eq")}) {
    std::bernoulli_distribution other(0.1);
    expect_random_cases_as_plain_scan(random, [&] { return letters[other(random)]; }, 1500, 150, 2, 20);
  }
}

// A needle that matches almost everywhere up to its last byte: a plain scan
// compares it whole at every position (half a million times a million
// bytes); the linear search is done at once. A hang here is the fault.
TEST(TextSearch, LongNeedleThatNearlyMatchesEverywhere) {
  const std::string text(2000000, 'a');
  const std::string needle = std::string(1000000, 'a') + "b";
  EXPECT_EQ(find_text(text, needle), std::string_view::npos);
  EXPECT_EQ(find_text(text + "b", needle), 1000000u);
  const std::string periodic = std::string(999999, 'a') + "ba";
  EXPECT_EQ(find_text(text + "ba" + text, periodic), 1000001u);
  EXPECT_EQ(find_text(text, std::string(1000000, 'a'), 12345), 12345u);
  // Here the rarest byte of the needle is the one that fills the text, so
  // the scan meets a near match at every byte.
  const std::string rare(2000000, 'q');
  const std::string rare_needle = std::string(1000000, 'q') + "e";
  EXPECT_EQ(find_text(rare, rare_needle), std::string_view::npos);
  EXPECT_EQ(find_text(rare + "e", rare_needle), 1000000u);
  EXPECT_EQ(find_text("e" + rare, "e" + std::string(1000000, 'q'), 1), std::string_view::npos);
}

}  // namespace
}  // namespace dwem
