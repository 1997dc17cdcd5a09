// Tests of the capability scorer and the capability search: how words count
// per capability and the name reward; tolerant term matching (exact, prefix,
// edit distance); and the search's word rules, rewards, ordering, score
// rounding and snippets over a small fixture model.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <vector>

#include "ask/scorer.h"
#include "ask/search.h"
#include "base/utf8.h"

namespace dwem {
namespace {

using Terms = std::vector<std::string>;

// ---- the scorer, over a hand-made question model ----

struct ScorerEntry {
  std::string key;
  std::vector<std::pair<float, Terms>> groups;
  Terms name_words;
};

QuestionModel scorer_model(const std::vector<ScorerEntry>& entries,
                           const std::vector<std::pair<std::string, float>>& weights) {
  QuestionModel qm;
  for (const auto& [term, weight] : weights) qm.term_weights.emplace(term, weight);
  for (const ScorerEntry& e : entries) {
    CapabilityEntry entry;
    entry.key = e.key;
    for (const auto& [weight, terms] : e.groups) entry.groups.push_back({weight, WordSet(terms.begin(), terms.end())});
    qm.entries.push_back(entry);
    NameWords name{e.name_words, 0.0f, {}, {}};
    for (const std::string& w : e.name_words) {
      auto it = qm.term_weights.find(w);
      if (it != qm.term_weights.end()) name.total += it->second;
    }
    qm.name_words.push_back(name);
  }
  qm.term_entries = term_entries(qm.entries, qm.term_weights);
  return qm;
}

using Lists = std::vector<std::vector<TermMatch>>;

using Scores = std::vector<std::pair<std::string, float>>;

Scores scores(const QuestionModel& qm, const Lists& lists) {
  Scores out;
  for (const ScoredCapability& s : score_capabilities(qm, lists)) out.emplace_back(qm.entries[s.index].key, s.score);
  return out;
}

class Scorer : public ::testing::Test {
 protected:
  // "lung" and "volume" weigh 1.0, "gamma" 2.0, "alpha" 1.0, "beta" 2.0; "orphan" has no weight.
  const QuestionModel qm = scorer_model(
      {
          {"c_greek", {{4.0f, {"gamma"}}, {1.0f, {"alpha", "beta"}}, {0.7f, {"alpha"}}}, {"gamma"}},
          {"b_lung", {{4.0f, {"lung", "volume"}}, {1.5f, {"orphan"}}}, {"lung", "volume"}},
          {"a_nameless", {{1.0f, {"lung"}}}, {}},
      },
      {{"lung", 1.0f}, {"volume", 1.0f}, {"gamma", 2.0f}, {"alpha", 1.0f}, {"beta", 2.0f}});
};

TEST_F(Scorer, GivesNothingWithoutMatchLists) {
  EXPECT_TRUE(scores(qm, {}).empty());
  EXPECT_TRUE(scores(qm, {{}, {}}).empty());
  EXPECT_TRUE(scores(qm, {{{"orphan", 1.0f}}}).empty());  // a term without weight counts nothing
  EXPECT_TRUE(score_capabilities(QuestionModel{}, {{{"lung", 1.0f}}}).empty());
}

TEST_F(Scorer, CountsAWordOnceWithItsBestProduct) {
  // alpha: 1.0 * 1.0 * 1.0 in its best group; beta: 1.0 * 1.0 * 2.0. The word counts 2.0 only.
  EXPECT_EQ(scores(qm, {{{"alpha", 1.0f}, {"beta", 1.0f}}}), (Scores{{"c_greek", 2.0f}}));
}

TEST_F(Scorer, AddsWordsThatMatchTheSameTerm) {
  EXPECT_EQ(scores(qm, {{{"alpha", 0.7f}}, {{"alpha", 0.7f}}}), (Scores{{"c_greek", 0.7f + 0.7f}}));
}

TEST_F(Scorer, GivesAPrefixMatchNoNameReward) {
  // 4.0 * 0.85 * 2.0 in single precision; "gamma" is the whole name but not matched exactly.
  EXPECT_EQ(scores(qm, {{{"gamma", 0.85f}}}), (Scores{{"c_greek", 6.8f}}));
}

TEST_F(Scorer, RewardsTheExactlyMatchedShareOfTheNameWeight) {
  // b_lung: 4.0 per word, then 4.0 * matched name weight / 2.0; a_nameless has no name weight.
  EXPECT_EQ(scores(qm, {{{"lung", 1.0f}}, {{"volume", 1.0f}}}), (Scores{{"b_lung", 12.0f}, {"a_nameless", 1.0f}}));
  EXPECT_EQ(scores(qm, {{{"lung", 1.0f}}}), (Scores{{"b_lung", 6.0f}, {"a_nameless", 1.0f}}));
  EXPECT_EQ(scores(qm, {{{"gamma", 1.0f}}}), (Scores{{"c_greek", 12.0f}}));
}

TEST_F(Scorer, OrdersEqualScoresByKey) {
  const QuestionModel tied = scorer_model({{"z", {{1.0f, {"lung"}}}, {}},
                                           {"m", {{1.0f, {"lung"}}}, {}},
                                           {"za", {{1.0f, {"lung"}}}, {}},
                                           {"top", {{2.0f, {"lung"}}}, {}}},
                                          {{"lung", 1.0f}});
  EXPECT_EQ(scores(tied, {{{"lung", 1.0f}}}), (Scores{{"top", 2.0f}, {"m", 1.0f}, {"z", 1.0f}, {"za", 1.0f}}));
}

// ---- tolerant term matching ----

using Matches = std::vector<std::pair<std::string, float>>;

Matches matches(const Terms& vocabulary, std::string_view word, bool as_prefix) {
  Matches out;
  for (const TermMatch& m : match_terms(vocabulary, word, as_prefix)) out.emplace_back(m.term, m.weight);
  return out;
}

TEST(MatchTerms, MatchesExactlyByPrefixOrWithinTheEditDistance) {
  const Terms vocabulary = {"alveoli", "alveolus",    "clungs", "co",    "cobalt",     "copd",  "entilationx",
                            "gas",     "gases",       "gaz",    "lung",  "lunges",     "naive", "o",
                            "oxygen",  "oxygenation", "venous", "vinas", "ventilation"};
  struct Case {
    std::string word;
    bool as_prefix;
    Matches expected;
  };
  const std::vector<Case> cases = {
      {"o", true, {{"o", 1.0f}}},
      {"co", true, {{"co", 1.0f}, {"cobalt", 0.85f}, {"copd", 0.85f}}},
      {"co", false, {{"co", 1.0f}}},
      {"gas", false, {{"gas", 1.0f}, {"gases", 0.7f}}},  // no edit distance below 4 characters: not "gaz"
      {"oxyg", true, {{"oxygen", 0.85f}, {"oxygenation", 0.85f}}},
      {"oxyg", false, {{"oxygen", 0.7f}, {"oxygenation", 0.7f}}},
      {"venus", false, {{"venous", 0.65f}}},                // distance 1; "vinas" is 2 away
      {"lung", false, {{"lung", 1.0f}, {"lunges", 0.7f}}},  // "clungs" is 2 away: too far for 4 characters
      {"alveoli", false, {{"alveoli", 1.0f}, {"alveolus", 0.5f}}},
      {"ventilation", false, {{"ventilation", 1.0f}, {"entilationx", 0.5f}}},  // a shifted row still ends at 2
      {"naïve", false, {{"naive", 0.65f}}},                                    // characters, not bytes
  };
  for (const Case& c : cases) EXPECT_EQ(matches(vocabulary, c.word, c.as_prefix), c.expected) << c.word;
  EXPECT_TRUE(match_terms({}, "oxygen", true).empty());
}

TEST(MatchTerms, ComparesOnlyTheFirst40CharactersByEditDistance) {
  const std::string base(40, 'x');
  EXPECT_EQ(matches({base + "bbbbb"}, base + "aaaaa", false), (Matches{{base + "bbbbb", 0.65f}}));
}

TEST(MatchTerms, KeepsTheBest40ByWeightThenTerm) {
  Terms vocabulary;
  for (char c = 'z'; c >= 'a'; --c) {
    vocabulary.push_back(std::string("abcd") + c);      // prefix matches, 0.85
    vocabulary.push_back(std::string("abce") + c + c);  // none
  }
  vocabulary.push_back("abxd");  // distance 1
  vocabulary.push_back("abcd");  // exact
  const Matches got = matches(vocabulary, "abcd", true);
  ASSERT_EQ(got.size(), 28u);
  EXPECT_EQ(got[0], (std::pair<std::string, float>{"abcd", 1.0f}));
  EXPECT_EQ(got[1], (std::pair<std::string, float>{"abcda", 0.85f}));
  EXPECT_EQ(got[26], (std::pair<std::string, float>{"abcdz", 0.85f}));
  EXPECT_EQ(got[27], (std::pair<std::string, float>{"abxd", 0.65f}));

  Terms many;
  for (int i = 0; i < 60; ++i) many.push_back("term" + std::to_string(100 + i));
  const Matches cut = matches(many, "term", true);
  ASSERT_EQ(cut.size(), 40u);
  EXPECT_EQ(cut.back().first, "term139");
}

TEST(HitScore, RoundsTo3DecimalsWithHalvesAwayFromZero) {
  const std::vector<std::pair<float, std::string>> cases = {
      {3.1415927f, "3.142"}, {0.0625f, "0.063"},      {13.0f, "13.0"},
      {0.0004f, "0.0"},      {12.7725887f, "12.773"}, {std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& [score, text] : cases) EXPECT_EQ(write_json(hit_score(score)), text) << score;
}

// ---- the search over a fixture model ----

// A text of exactly `chars` characters that names the spirometer, with
// two-byte letters so that characters and bytes differ.
std::string spirometer_text(std::size_t chars) {
  std::string text = "spirometer reading";
  while (utf8_length(text) < chars) text += "é";
  return text;
}

std::string fixture_pack() {
  return R"json({"model": "search_fixture", "version": "1", "kinds": {}, "relations": [], "procedures": [
    {"key": "hp_aa_gradient", "name": "Alveolar-arterial oxygen gradient", "topic": "respiratory / gas_exchange",
     "templates": ["A-a gradient: FiO2 = 0.21, PaO2 = 90 mmHg"], "method": "A-a = PAO2 - PaO2"},
    {"key": "hp_alveolar_gas", "name": "Alveolar gas equation", "topic": "respiratory / gas_exchange",
     "templates": ["Alveolar gas: FiO2 = 0.21"], "method": "PAO2 = FiO2 (PB - PH2O) - PaCO2/R"},
    {"key": "hp_volume_gas", "name": "Volume gas", "topic": "respiratory / lung volumes"},
    {"key": "hp_gas_volume", "name": "Gas volume", "topic": "respiratory / lung volumes"},
    {"key": "hp_venous_content", "name": "Venous oxygen content", "topic": "respiratory / oxygen"},
    {"key": "hp_cardiac_output", "name": "Cardiac output (CO)", "topic": "cardiovascular"},
    {"key": "hp_copd_index", "name": "COPD index", "topic": "respiratory / airways"},
    {"key": "hp_pulse_oximetry", "name": "Pulse oximetry", "topic": "respiratory / oxygen"},
    {"key": "hp_valve_area", "name": "Valve area", "topic": "cardiovascular"},
    {"key": "hp_oxygen_therapy", "name": "Oxygen therapy", "topic": "respiratory / oxygen"},
    {"key": "hp_blood_ph", "name": "pH of blood", "topic": "respiratory / acid-base"},
    {"key": "hp_compliance", "name": "Compliance", "topic": "respiratory / mechanics",
     "templates": ["Static lung stretch: dV = 0.5 L"], "method": "C = dV / dP"},
    {"key": "hp_spirometer_exact", "name": "Spirometer snippet", "templates": [")json" +
         spirometer_text(160) + R"json("], "method": "exact"},
    {"key": "hp_spirometer_long", "name": "Spirometer snippet", "templates": [")json" +
         spirometer_text(161) + R"json("], "method": "long"}
  ]})json";
}

struct Hit {
  std::string key;
  double score = 0.0;
  std::string snippet;
};

class Search : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Result<ModelData> r = load_pack(fixture_pack());
    ASSERT_TRUE(r.ok()) << r.error().message();
    model_ = new ModelData(std::move(r).value());
  }
  static void TearDownTestSuite() { delete model_; }

  static std::string search(std::string_view query, std::size_t limit = 60) {
    return search_capabilities(*model_, query, limit);
  }

  static std::vector<Hit> hits(std::string_view query, std::size_t limit = 60) {
    const JsonParseResult parsed = parse_json(search(query, limit));
    std::vector<Hit> out;
    if (!parsed.ok() || !parsed.value().is_array()) {
      ADD_FAILURE() << "not a JSON array: " << search(query, limit);
      return out;
    }
    for (const JsonValue& hit : parsed.value().items()) {
      Hit h{hit.find("key")->as_string(), 0.0, hit.find("snippet")->as_string()};
      const std::string& text = hit.find("score")->number_text();
      std::from_chars(text.data(), text.data() + text.size(), h.score);
      out.push_back(h);
    }
    return out;
  }

  static Terms keys(std::string_view query) {
    Terms out;
    for (const Hit& h : hits(query)) out.push_back(h.key);
    return out;
  }

  // The score of `key` among the hits of `query`; -1 when it is not a hit.
  static double score_of(std::string_view query, std::string_view key) {
    for (const Hit& h : hits(query)) {
      if (h.key == key) return h.score;
    }
    return -1.0;
  }

 private:
  static inline ModelData* model_ = nullptr;
};

bool has(const Terms& keys, std::string_view key) { return std::ranges::find(keys, key) != keys.end(); }

TEST_F(Search, AnswersAnEmptyArrayWhenNoWordMatches) {
  for (std::string_view query : {"", "   ", "= 5 %", "the ", "value ", "zzzzzz", "(1, 2) [3] ?"})
    EXPECT_EQ(search(query), "[]") << query;
  EXPECT_EQ(search("oxygen", 0), "[]");
}

TEST_F(Search, LooksUpAStopWordOnlyWhileItIsBeingTyped) {
  EXPECT_EQ(keys("the"), Terms{"hp_oxygen_therapy"});  // "therapy" begins with "the"
  EXPECT_EQ(search("the "), "[]");
  // Only "value" is a stop word; "values" is looked up and is one edit from "valve".
  EXPECT_EQ(keys("values "), Terms{"hp_valve_area"});
}

TEST_F(Search, ReadsOnlyTheFirst12Words) {
  std::string eleven;
  for (int i = 0; i < 11; ++i) eleven += "and ";
  // The 12th word is still the prefix word although a 13th follows; the 13th counts nothing.
  EXPECT_EQ(search(eleven + "oxyg venous"), search(eleven + "oxyg"));
  EXPECT_EQ(search(eleven + "and venous"), "[]");
  // Complete, the 12th word matches "oxygen" by prefix with a lower weight.
  EXPECT_LT(score_of(eleven + "oxyg ", "hp_venous_content"), score_of(eleven + "oxyg", "hp_venous_content"));
}

TEST_F(Search, ReadsOnlyTheFirst200Characters) {
  std::string blanks;
  for (int i = 0; i < 196; ++i) blanks += "\u3000";  // ideographic space: one character, three bytes
  EXPECT_EQ(search(blanks + "oxygen"), search("oxyg"));
}

TEST_F(Search, MatchesShortWordsByPrefixOnlyWhileTheyAreBeingTyped) {
  const Terms typing = keys("co");
  EXPECT_TRUE(has(typing, "hp_cardiac_output"));
  EXPECT_TRUE(has(typing, "hp_copd_index"));
  EXPECT_TRUE(has(typing, "hp_compliance"));
  EXPECT_EQ(keys("co "), Terms{"hp_cardiac_output"});
  EXPECT_EQ(keys("venus "), Terms{"hp_venous_content"});
}

TEST_F(Search, LooksUpHyphenatedWordsWholeAndByTheirPieces) {
  EXPECT_EQ(keys("A-a"), Terms{"hp_aa_gradient"});
  const Terms pieces = keys("co-oximetry ");
  EXPECT_EQ(pieces.size(), 2u);
  EXPECT_TRUE(has(pieces, "hp_pulse_oximetry"));
  EXPECT_TRUE(has(pieces, "hp_cardiac_output"));  // the piece "co" is not the prefix word
}

TEST_F(Search, AddsTenForTheKeyAndThreeForAPartOfTheName) {
  // A final "!" is no word: the matches stay, only the key and name tests fail.
  struct Case {
    std::string query;
    std::string key;
    double reward;
  };
  const std::vector<Case> cases = {
      {"hp aa gradient", "hp_aa_gradient", 10.0},
      {"HP AA Gradient", "hp_aa_gradient", 10.0},
      {"gas", "hp_alveolar_gas", 3.0},
      {"gas", "hp_gas_volume", 3.0},
      {"gas", "hp_aa_gradient", 0.0},
      {"gas volume", "hp_gas_volume", 3.0},
      {"gas volume", "hp_volume_gas", 0.0},
      {"ph", "hp_blood_ph", 0.0},
      {"alveolar gas", "hp_alveolar_gas", 3.0},
  };
  for (const Case& c : cases) {
    const double with = score_of(c.query, c.key);
    const double without = score_of(c.query + "!", c.key);
    ASSERT_GE(without, 0.0) << c.query << " " << c.key;
    EXPECT_NEAR(with - without, c.reward, 0.0011) << c.query << " " << c.key;
  }
}

TEST_F(Search, OrdersEqualScoresByKey) {
  const std::vector<Hit> got = hits("volume gas!");
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0].key, "hp_gas_volume");
  EXPECT_EQ(got[1].key, "hp_volume_gas");
  EXPECT_EQ(got[0].score, got[1].score);
}

TEST_F(Search, ReturnsAtMostLimitHitsBestFirst) {
  const std::vector<Hit> all = hits("oxygen", 100);
  ASSERT_EQ(all.size(), 4u);
  for (std::size_t i = 1; i < all.size(); ++i) EXPECT_GE(all[i - 1].score, all[i].score);
  const std::vector<Hit> best = hits("oxygen", 1);
  ASSERT_EQ(best.size(), 1u);
  EXPECT_EQ(best[0].key, all[0].key);
}

TEST_F(Search, CutsSnippetsAt160CharactersAndFallsBackToTheMethod) {
  const std::vector<Hit> got = hits("spirometer");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].key, "hp_spirometer_exact");
  EXPECT_EQ(got[0].snippet, spirometer_text(160));
  EXPECT_EQ(got[1].snippet, spirometer_text(160) + "…");
  // "compliance" is only in the name: no example text holds it.
  EXPECT_EQ(hits("compliance")[0].snippet, "C = dV / dP");
  EXPECT_EQ(hits("stretch")[0].snippet, "Static lung stretch: dV = 0.5 L");
}

TEST(SearchHits, WritesEachHitCompactlyInItsKeyOrder) {
  Result<ModelData> r = load_pack(R"json({"model": "search_one", "kinds": {}, "relations": [], "procedures": [
      {"key": "hp_lung", "name": "Lung", "method": "V = f(lung)"}]})json");
  ASSERT_TRUE(r.ok());
  // One entry: every term weighs ln 2. 4 ln 2 for the name group, 4.0 name
  // reward, 3.0 for covering the name, 3.0 for a part of the name.
  EXPECT_EQ(search_capabilities(r.value(), "Lung", 60),
            R"([{"key":"hp_lung","name":"Lung","kind":"procedure","topic":"other","score":12.773,)"
            R"json("snippet":"V = f(lung)"}])json");
}

}  // namespace
}  // namespace dwem
