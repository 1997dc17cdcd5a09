// Tests of the capability search over the physiology model: the rankings,
// rounded scores and snippets of typical queries, as an independent model of
// the search computes them from the merged pack (data/gen_search_rankings.py),
// and the question model built from the real pack.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ask/ask.h"
#include "ask/question_model.h"
#include "ask/search.h"
#include "base/utf8.h"
#include "lib.h"
#include "test_data.h"

namespace dwem {
namespace {

struct Hit {
  std::string key;
  std::string score;  // the number as written
  std::string snippet;
  bool operator==(const Hit&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Hit& h) {
  return out << h.key << " " << h.score << " \"" << h.snippet << "\"";
}

std::vector<Hit> search(std::string_view query, std::size_t limit) {
  const std::string text = search_capabilities(physiology_model(), query, limit);
  const JsonParseResult parsed = parse_json(text);
  std::vector<Hit> hits;
  if (!parsed.ok() || !parsed.value().is_array()) {
    ADD_FAILURE() << "not a JSON array: " << text;
    return hits;
  }
  for (const JsonValue& hit : parsed.value().items()) {
    hits.push_back({hit.find("key")->as_string(), hit.find("score")->number_text(), hit.find("snippet")->as_string()});
  }
  return hits;
}

// query -> its hits in rank order, from the lines "query<TAB>key<TAB>score<TAB>snippet".
std::map<std::string, std::vector<Hit>> expected_rankings() {
  std::map<std::string, std::vector<Hit>> rankings;
  for (const std::string& line : testing::data_lines("search_rankings.txt")) {
    std::vector<std::string> fields;
    for (std::size_t start = 0; start <= line.size();) {
      const std::size_t tab = std::min(line.find('\t', start), line.size());
      fields.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    std::vector<Hit>& hits = rankings[fields[0]];
    if (fields.size() == 4) hits.push_back({fields[1], fields[2], fields[3]});
  }
  return rankings;
}

TEST(PhysiologySearch, RanksScoresAndQuotesAsTheIndependentModel) {
  const auto rankings = expected_rankings();
  ASSERT_GE(rankings.size(), 20u);
  for (const auto& [query, hits] : rankings) {
    EXPECT_EQ(search(query, 60), hits) << "query \"" << query << "\"";
    const std::vector<Hit> first(hits.begin(), hits.begin() + std::min<std::size_t>(hits.size(), 1));
    EXPECT_EQ(search(query, 1), first) << "query \"" << query << "\"";
  }
}

TEST(PhysiologyQuestionModel, IndexesEveryProcedureAndLearnsTheDocumentedForms) {
  const ModelData& model = physiology_model();
  const auto qm = question_model(model);
  EXPECT_EQ(qm.get(), question_model(model).get());
  ASSERT_EQ(qm->entries.size(), model.procedures.size());
  ASSERT_EQ(qm->name_words.size(), model.procedures.size());
  for (std::size_t i = 0; i < model.procedures.size(); ++i) {
    EXPECT_EQ(qm->entries[i].key, model.procedures[i].key);
    EXPECT_EQ(qm->entries[i].groups.size(), 7u);
    EXPECT_GT(qm->name_words[i].total, 0.0f) << model.procedures[i].key;
  }
  EXPECT_TRUE(std::ranges::is_sorted(qm->vocabulary));
  EXPECT_EQ(qm->vocabulary.size(), qm->term_weights.size());
  EXPECT_FALSE(qm->forms.empty());
  EXPECT_LE(qm->forms.size(), model.forms.size());
  EXPECT_TRUE(qm->symbols.contains("fio2"));
}

// A plain model of the tolerant match: every term visited, the full
// Levenshtein table over the first 40 code points, sorted and cut to 40.
std::vector<std::pair<std::string, float>> plain_matches(const std::vector<std::string>& vocabulary,
                                                         std::string_view word, bool as_prefix) {
  const auto code_points = [](std::string_view text) {
    std::u32string out;
    for (std::size_t pos = 0; pos < text.size() && out.size() < 40; pos += utf8_width(text, pos))
      out.push_back(utf8_decode(text, pos));
    return out;
  };
  const std::size_t chars = utf8_length(word);
  const std::u32string w = code_points(word);
  std::vector<std::pair<std::string, float>> out;
  for (const std::string& term : vocabulary) {
    if (term == word) {
      out.emplace_back(term, 1.0f);
    } else if (chars >= 2 && term.starts_with(word) && (chars >= 3 || as_prefix)) {
      out.emplace_back(term, as_prefix ? 0.85f : 0.7f);
    } else if (chars >= 4) {
      const std::u32string t = code_points(term);
      if (std::max(t.size(), w.size()) - std::min(t.size(), w.size()) > 2) continue;  // that far apart at least
      std::vector<std::vector<std::size_t>> d(w.size() + 1, std::vector<std::size_t>(t.size() + 1));
      for (std::size_t i = 0; i <= w.size(); ++i) d[i][0] = i;
      for (std::size_t j = 0; j <= t.size(); ++j) d[0][j] = j;
      for (std::size_t i = 1; i <= w.size(); ++i)
        for (std::size_t j = 1; j <= t.size(); ++j)
          d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (w[i - 1] == t[j - 1] ? 0 : 1)});
      const std::size_t distance = d[w.size()][t.size()];
      if (distance <= (chars < 7 ? 1u : 2u)) out.emplace_back(term, distance <= 1 ? 0.65f : 0.5f);
    }
  }
  std::ranges::stable_sort(out, [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  if (out.size() > 40) out.resize(40);
  return out;
}

// The indexed match against the plain one over the real vocabulary: every
// term, and misspellings of it (a character left out, doubled, changed, two
// swapped, two changed), whole and as typed so far.
TEST(PhysiologyQuestionModel, MatchesTermsAsAPlainScanOfTheVocabulary) {
  const auto qm = question_model(physiology_model());
  std::vector<std::string> words;
  for (const std::string& term : qm->vocabulary) {
    words.push_back(term);
    const std::size_t n = term.size();
    for (const std::size_t at : {std::size_t{0}, n / 2, n - 1}) {
      if (at >= n) continue;
      std::string w = term;
      words.push_back(w.erase(at, 1));
      w = term;
      words.push_back(w.insert(at, 1, term[at]));
      w = term;
      w[at] = w[at] == 'e' ? 'a' : 'e';
      words.push_back(w);
      if (at + 1 < n) {
        w = term;
        std::swap(w[at], w[at + 1]);
        words.push_back(w);
        w[0] = 'q';
        words.push_back(w);
      }
    }
    words.push_back(term.substr(0, (n + 1) / 2));
  }
  for (const std::string& word : words) {
    for (const bool as_prefix : {false, true}) {
      std::vector<std::pair<std::string, float>> got;
      for (const TermMatch& m : match_terms(qm->vocabulary, qm->vocabulary_chars, word, as_prefix))
        got.emplace_back(m.term, m.weight);
      ASSERT_EQ(got, plain_matches(qm->vocabulary, word, as_prefix)) << "word \"" << word << "\"";
    }
  }
}

// The questions the router sees: every documented question and template, each
// as typed (its prefixes) and with a word misspelt.
std::vector<std::string> routed_questions(const ModelData& model) {
  std::vector<std::string> whole;
  for (const JsonValue& form : model.forms) {
    if (const JsonValue* q = form.find("q"); q != nullptr && q->is_string()) whole.push_back(q->as_string());
  }
  for (const Capability& c : model.procedures) {
    whole.insert(whole.end(), c.templates.begin(), c.templates.end());
    whole.insert(whole.end(), c.questions.begin(), c.questions.end());
  }
  std::vector<std::string> questions;
  for (const std::string& q : whole) {
    questions.push_back(q);
    for (std::size_t end = 0; end < q.size(); end += utf8_width(q, end)) {
      if (end % 5 == 3) questions.push_back(q.substr(0, end));
    }
    // A letter doubled and two letters swapped, in the middle of the question.
    const std::size_t at = q.size() / 2;
    if (at + 1 < q.size() && static_cast<unsigned char>(q[at]) < 0x80 &&
        static_cast<unsigned char>(q[at + 1]) < 0x80) {
      std::string doubled = q;
      questions.push_back(doubled.insert(at, 1, q[at]));
      std::string swapped = q;
      std::swap(swapped[at], swapped[at + 1]);
      questions.push_back(swapped);
    }
  }
  return questions;
}

// The key -> score of a search's JSON hits (none for a null score).
std::map<std::string, std::optional<double>> hit_scores(std::string_view query, std::size_t limit) {
  std::map<std::string, std::optional<double>> scores;
  const JsonParseResult parsed = parse_json(search_capabilities(physiology_model(), query, limit));
  if (!parsed.ok() || !parsed.value().is_array()) return scores;
  for (const JsonValue& hit : parsed.value().items()) {
    const JsonValue* score = hit.find("score");
    scores.try_emplace(hit.find("key")->as_string(),
                       score->kind() == JsonValue::Kind::Number ? score->number_value() : std::nullopt);
  }
  return scores;
}

// The answer with the routed capability's score is the plain answer, and the
// score is the one the full ranking's JSON gives that capability among its
// first 20 hits (none when it is not among them).
TEST(PhysiologySearch, AnAnswersScoreIsTheFullRankingsScore) {
  const ModelData& model = physiology_model();
  std::size_t routed = 0;
  for (const std::string& question : routed_questions(model)) {
    const std::string_view q = trim_white_space(question);
    const AnswerWithScore asked = ask_question_and_score(model, q, 20);
    ASSERT_EQ(write_json(asked.answer), write_json(ask_question(model, q))) << "question \"" << q << "\"";
    const JsonValue* key = asked.answer.find("capability");
    if (key == nullptr || !key->is_string()) {
      EXPECT_FALSE(asked.score) << "question \"" << q << "\"";
      continue;
    }
    ++routed;
    const auto scores = hit_scores(q, 20);
    const auto it = scores.find(key->as_string());
    EXPECT_EQ(asked.score, it != scores.end() ? it->second : std::nullopt) << "question \"" << q << "\"";
  }
  EXPECT_GT(routed, 100u);
}

// A key's score by itself, for every capability, at limits that cut the
// ranking: present exactly for the hits the JSON holds, ties at the cut included.
TEST(PhysiologySearch, AKeysScoreIsItsHitsScoreWithinTheLimit) {
  const ModelData& model = physiology_model();
  std::vector<std::string> queries;
  for (const auto& [query, hits] : expected_rankings()) queries.push_back(query);
  for (const JsonValue& form : model.forms) {
    if (const JsonValue* q = form.find("q"); q != nullptr && q->is_string()) queries.push_back(q->as_string());
  }
  std::vector<std::string> keys;
  for (const Relation& r : model.formulas) keys.push_back(r.key);
  for (const Capability& c : model.procedures) keys.push_back(c.key);
  for (const std::string& query : queries) {
    for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{20}}) {
      const auto scores = hit_scores(query, limit);
      for (const std::string& key : keys) {
        const auto it = scores.find(key);
        ASSERT_EQ(search_hit_score(model, query, limit, key), it != scores.end() ? it->second : std::nullopt)
            << "query \"" << query << "\" limit " << limit << " key " << key;
      }
    }
  }
}

}  // namespace
}  // namespace dwem
