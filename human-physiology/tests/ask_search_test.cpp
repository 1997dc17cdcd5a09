// Tests of the capability search over the physiology model: the rankings,
// rounded scores and snippets of typical queries, as an independent model of
// the search computes them from the merged pack (data/gen_search_rankings.py),
// and the question model built from the real pack.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "ask/question_model.h"
#include "ask/search.h"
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

}  // namespace
}  // namespace dwem
