// Tests of the question model: the entries and term groups built from a
// capability's texts, term weights and the vocabulary, name words, symbols,
// signatures and learned forms; the model fingerprint; and the process-wide
// cache of built models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ask/question_model.h"

namespace dwem {
namespace {

using Terms = std::vector<std::string>;

// ASSERT macros need a function returning void, so a failed load is recorded with ADD_FAILURE and
// an empty model is returned. The calling test is marked as failed but keeps running on that empty
// model, so failures that follow a "load failed" message are usually its consequence.
ModelData load_ok(std::string_view text) {
  Result<ModelData> r = load_pack(text);
  if (!r.ok()) {
    ADD_FAILURE() << "load failed: " << r.error().message() << "\n" << text;
    return {};
  }
  // Moving the result first lets the loaded model be moved out instead of copied.
  return std::move(r).value();
}

// Copies the set into a vector and sorts it, so that comparisons do not depend on the order in
// which the set is iterated.
Terms sorted_terms(const WordSet& set) {
  Terms terms(set.begin(), set.end());
  std::ranges::sort(terms);
  return terms;
}

// One formula and three procedures: one with every text, one bare, one that
// takes the same required inputs as the first.
constexpr std::string_view kEntriesPack = R"({
  "model": "question_model_entries", "version": "1", "kinds": {},
  "relations": [{
    "key": "ideal_gas_law", "name": "Ideal gas law", "equation": "P V = n R T", "family": "",
    "examples": ["P for n = 1 mol", "volume of two moles"], "assumptions": ["ideal behaviour"],
    "order": ["P", "T"],
    "symbols": {"P": {"kind": "pressure", "desc": "gas pressure"},
                "T": {"kind": "thermodynamic_temperature", "desc": "temperature"}},
    "forms": {}, "residual_terms": [], "residual_bounded": []}],
  "procedures": [
    {"key": "hp_aa_gradient", "name": "Alveolar-arterial gradient", "topic": "respiratory / gas_exchange",
     "keywords": ["hypoxaemia"], "method": "A-a = PAO2 - PaO2",
     "templates": ["A-a gradient: FiO2 = 0.21"], "questions": ["What is the shunt fraction?"],
     "inputs": [
       {"symbol": "FiO2", "kind": "number", "meaning": "inspired fraction", "type": "number"},
       {"symbol": "PB", "kind": "pressure", "meaning": "barometric pressure"},
       {"symbol": "mode", "kind": "number", "meaning": "breathing mode", "type": "choice",
        "choices": ["rest", "exercise"], "required": false}],
     "outputs": [{"symbol": "G", "kind": "pressure", "meaning": "gradient in mmHg"}]},
    {"key": "hp_bare", "name": "Bare"},
    {"key": "hp_twin", "name": "Lungs and lung volumes",
     "inputs": [
       {"symbol": "PaCO2", "kind": "pressure", "meaning": "arterial carbon dioxide"},
       {"symbol": "RQ", "kind": "number", "meaning": "respiratory quotient", "type": "number"}]}
  ],
  "forms": [
    {"q": "what is the weather", "outcome": "OUT_OF_SCOPE"},
    {"q": "gradient please", "outcome": "SOLVED"},
    {"outcome": "NEEDS_INPUT"},
    {"q": "A-a gradient: FiO2 = 0.21", "outcome": "NEEDS_INPUT"}
  ]
})";

// The pack is loaded and its question model built once for the whole suite. The tests reach both
// only through const accessors, so they can run in any order.
class QuestionModelEntries : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    model_ = new ModelData(load_ok(kEntriesPack));
    // This calls the builder directly and not question_model(), so these tests neither fill the
    // process-wide cache nor depend on it.
    qm_ = build_question_model(*model_);
  }
  static void TearDownTestSuite() {
    // The built model is released before the data it was built from, the reverse of the order of
    // construction.
    qm_.reset();
    delete model_;
  }
  static const ModelData& model() { return *model_; }
  static const QuestionModel& qm() { return *qm_; }

 private:
  static inline ModelData* model_ = nullptr;
  static inline std::shared_ptr<const QuestionModel> qm_;
};

// The other tests of this suite address entries by position: 0 is the formula, and 1 to 3 are the
// procedures. A capability inserted into the pack shifts those indices.
TEST_F(QuestionModelEntries, PutsFormulasFirstThenProceduresInPackOrder) {
  ASSERT_EQ(qm().entries.size(), 4u);
  const std::vector<std::pair<std::string, std::string_view>> expected = {{"ideal_gas_law", "formula"},
                                                                          {"hp_aa_gradient", "procedure"},
                                                                          {"hp_bare", "procedure"},
                                                                          {"hp_twin", "procedure"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(qm().entries[i].key, expected[i].first);
    EXPECT_EQ(qm().entries[i].kind, expected[i].second);
  }
  // name_words runs parallel to entries, one element per capability, so the same index serves for
  // both.
  ASSERT_EQ(qm().name_words.size(), 4u);
}

// The groups follow a fixed order: name, key, keywords, topic, meanings of inputs and outputs,
// templates with questions, and method. A term may sit in several groups with different weights,
// as "gradient" does in four of them here.
TEST_F(QuestionModelEntries, BuildsTheSevenGroupsOfAProcedure) {
  const CapabilityEntry& e = qm().entries[1];
  EXPECT_EQ(e.name, "Alveolar-arterial gradient");
  EXPECT_EQ(e.topic, "respiratory / gas exchange");
  struct Group {
    float weight;
    Terms terms;
  };
  // The lists show how text becomes terms. A hyphenated word is kept whole and also split, so
  // "alveolar-arterial" gives three terms. The key is split at its underscores. PAO2 and PaO2
  // differ only in case and fall together as "pao2". The number 0.21 and the choices "rest" and
  // "exercise" give no terms.
  const std::vector<Group> expected = {
      {4.0f, {"alveolar", "alveolar-arterial", "arterial", "gradient"}},
      {3.5f, {"aa", "gradient", "hp"}},
      {3.0f, {"hypoxaemia"}},
      {2.0f, {"exchange", "gas", "respiratory"}},
      {1.5f, {"barometric", "breathing", "fraction", "gradient", "inspired", "mmhg", "mode", "pressure"}},
      {1.0f, {"a-a", "fio2", "fraction", "gradient", "shunt"}},
      {0.7f, {"a-a", "pao2"}},
  };
  ASSERT_EQ(e.groups.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(e.groups[i].weight, expected[i].weight) << "group " << i;
    EXPECT_EQ(sorted_terms(e.groups[i].terms), expected[i].terms) << "group " << i;
  }
  // Snippets keep the original spelling, in the order templates, questions, method. The method
  // text is also used as the summary.
  EXPECT_EQ(e.snippets, (Terms{"A-a gradient: FiO2 = 0.21", "What is the shunt fraction?", "A-a = PAO2 - PaO2"}));
  EXPECT_EQ(e.summary, "A-a = PAO2 - PaO2");
}

// "other" is only the displayed topic. It adds no term, since otherwise a question containing that
// word would match each procedure that has no topic.
TEST_F(QuestionModelEntries, GivesAProcedureWithoutTopicTheTopicOtherAndAnEmptyTopicGroup) {
  const CapabilityEntry& bare = qm().entries[2];
  EXPECT_EQ(bare.topic, "other");
  // The empty group is kept and not dropped, so the topic group stays at index 3 and the groups
  // after it keep their positions.
  ASSERT_EQ(bare.groups.size(), 7u);
  EXPECT_EQ(bare.groups[3].weight, 2.0f);
  EXPECT_TRUE(bare.groups[3].terms.empty());
  EXPECT_EQ(bare.snippets, Terms{""});  // only the (empty) method
}

// A formula has no keywords group, so its topic group is at index 2 and not 3. Here it is empty
// because the family is empty, although the displayed topic is "formulas".
TEST_F(QuestionModelEntries, BuildsTheSixGroupsOfAFormula) {
  const CapabilityEntry& e = qm().entries[0];
  EXPECT_EQ(e.topic, "formulas");
  struct Group {
    float weight;
    Terms terms;
  };
  // The group of weight 1.5 joins symbol descriptions with kinds: "thermodynamic" occurs only in
  // the kind of T. The examples give "mole" from "moles" but leave "mol" as it is, and they keep
  // the single letters n and p. The assumptions form the last group. The equation gives no terms,
  // so "v" and "r" are absent, and it appears only as last snippet and as summary.
  const std::vector<Group> expected = {
      {4.0f, {"gas", "ideal", "law"}},
      {3.5f, {"gas", "ideal", "law"}},
      {2.0f, {}},
      {1.5f, {"gas", "pressure", "temperature", "thermodynamic"}},
      {1.0f, {"mol", "mole", "n", "p", "two", "volume"}},
      {0.7f, {"behaviour", "ideal"}},
  };
  ASSERT_EQ(e.groups.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(e.groups[i].weight, expected[i].weight) << "group " << i;
    EXPECT_EQ(sorted_terms(e.groups[i].terms), expected[i].terms) << "group " << i;
  }
  EXPECT_EQ(e.snippets, (Terms{"P for n = 1 mol", "volume of two moles", "P V = n R T"}));
  EXPECT_EQ(e.summary, "P V = n R T");
}

// In "Lungs and lung volumes" the plural is reduced and "and" is dropped, which leaves "lung" and
// "volume". The total adds the weight of each distinct word once, so repeating a word in a name
// does not raise it.
TEST_F(QuestionModelEntries, KeepsNameWordsSortedAndDistinctWithTheirTotal) {
  EXPECT_EQ(qm().name_words[1].words, (Terms{"alveolar", "alveolar-arterial", "arterial", "gradient"}));
  EXPECT_EQ(qm().name_words[3].words, (Terms{"lung", "volume"}));
  const float total = qm().term_weights.at("lung") + qm().term_weights.at("volume");
  EXPECT_EQ(qm().name_words[3].total, total);
}

// The optional input "mode" counts like the required ones, while the output G is left out. Because
// the symbols are stored in lower case, a lookup has to lower its word first: PaCO2 is found only
// as "paco2".
TEST_F(QuestionModelEntries, CollectsLowerCasedInputAndFormulaSymbolsButNoOutputs) {
  EXPECT_EQ(sorted_terms(qm().symbols), (Terms{"fio2", "mode", "p", "paco2", "pb", "rq", "t"}));
}

// Each procedure is listed twice, under its required inputs and under all its inputs. Three
// procedures would give six signatures, but hp_aa_gradient and hp_twin share the required one, so
// five remain. The formula is not listed.
TEST_F(QuestionModelEntries, ListsProceduresUnderTheirRequiredAndTheirFullSignatures) {
  using Sig = InputSignature;
  const Sig required = {{"number", "number"}, {"number", "pressure"}};  // an empty type counts as "number"
  EXPECT_EQ(input_signature(model().procedures[0].inputs, true), required);
  // The closing pair {"*", "all"} marks a full signature. Without it hp_twin, whose inputs are all
  // required, would have one signature for both uses. The pair is appended after sorting, since
  // "*" would otherwise come before the letters. A procedure with no inputs still gets both
  // signatures, the empty one and the marker alone.
  const std::vector<std::pair<Sig, Terms>> expected = {
      {required, {"hp_aa_gradient", "hp_twin"}},
      {{{"choice", "number"}, {"number", "number"}, {"number", "pressure"}, {"*", "all"}}, {"hp_aa_gradient"}},
      {{}, {"hp_bare"}},
      {{{"*", "all"}}, {"hp_bare"}},
      {{{"number", "number"}, {"number", "pressure"}, {"*", "all"}}, {"hp_twin"}},
  };
  EXPECT_EQ(qm().signatures.size(), expected.size());
  for (const auto& [sig, keys] : expected) {
    auto it = qm().signatures.find(sig);
    ASSERT_NE(it, qm().signatures.end()) << sig.size() << " pairs";
    EXPECT_EQ(it->second, keys);
  }
}

// Of the four forms, the SOLVED one and the one without a question are dropped, so forms[1] is the
// fourth form of the pack. Its text has 6 tokens but adds only three terms to the groups of its
// procedure, so tokens keep pieces that the terms leave out.
TEST_F(QuestionModelEntries, LeavesOutTheFormsThatAreNotDocumentedQuestions) {
  ASSERT_EQ(qm().forms.size(), 2u);
  EXPECT_EQ(qm().forms[0].outcome, Outcome::OutOfScope);
  EXPECT_EQ(qm().forms[1].outcome, Outcome::NeedsInput);
  EXPECT_EQ(qm().forms[1].tokens.size(), 6u);
}

// An empty type becomes "number" before the sort, so {"", "mass"} equals {"number", "mass"}. Both
// are kept, because a signature also tells how many inputs of a kind are taken.
TEST(InputSignature, SortsByTypeThenKindAndKeepsEqualPairs) {
  std::vector<InputSpec> inputs(5);
  const std::vector<std::pair<std::string, std::string>> declared = {
      {"vector", "length"}, {"", "time"}, {"choice", "number"}, {"number", "mass"}, {"", "mass"}};
  for (std::size_t i = 0; i < declared.size(); ++i) {
    inputs[i].type = declared[i].first;
    inputs[i].kind = declared[i].second;
  }
  // The only optional input is the vector, which sorts last. That is why the required signature
  // below is the full one without its final element.
  inputs[0].required = false;
  const InputSignature all = {
      {"choice", "number"}, {"number", "mass"}, {"number", "mass"}, {"number", "time"}, {"vector", "length"}};
  EXPECT_EQ(input_signature(inputs, false), all);
  const InputSignature required(all.begin(), all.end() - 1);
  EXPECT_EQ(input_signature(inputs, true), required);
}

// Both values fit ln(1 + N / n) for a term found in n of N entries. "common" is in all 96, giving
// ln(1 + 96 / 96) = ln 2 = 0.6931. "k17" is in one, giving ln(1 + 96 / 1) = ln 97 = 4.5747. Even a
// term present everywhere thus keeps a positive weight.
TEST(QuestionModelTerms, WeighsATermInEveryEntryLn2AndATermInOneOf96Ln97) {
  std::string procedures;
  for (int i = 0; i < 96; ++i) {
    if (i > 0) procedures += ",";
    procedures += R"({"key": "k)" + std::to_string(i) + R"(", "name": "common"})";
  }
  const ModelData model = load_ok(R"({"kinds": {}, "relations": [], "procedures": [)" + procedures + "]}");
  const auto qm = build_question_model(model);
  EXPECT_EQ(qm->term_weights.at("common"), 0.6931472f);
  EXPECT_EQ(qm->term_weights.at("k17"), 4.5747108f);
  // The name is the single word "common", so the total equals that one weight. The key is no part
  // of the name words, or ln 97 would be added.
  EXPECT_EQ(qm->name_words[5].total, 0.6931472f);
}

// In UTF-8 "é" starts with the byte 0xC3, above "z" at 0x7A, so "émission" comes last, where a
// language-aware order would put it near "e". "Zeta" and "zeta" become one term, and the key adds
// "k".
TEST(QuestionModelTerms, SortsTheVocabularyByBytes) {
  const ModelData model = load_ok(R"({"kinds": {}, "relations": [], "procedures": [
      {"key": "k", "name": "Zeta émission alpha Beta zeta"}]})");
  const auto qm = build_question_model(model);
  EXPECT_EQ(qm->vocabulary, (Terms{"alpha", "beta", "k", "zeta", "émission"}));
  EXPECT_EQ(qm->term_weights.size(), qm->vocabulary.size());
}

// With N = 0 there are no terms to weigh, and the builder must return empty containers without
// failing.
TEST(QuestionModelTerms, BuildsAnEmptyModelFromNoCapabilities) {
  const ModelData model = load_ok(R"({"kinds": {}, "relations": [], "procedures": []})");
  const auto qm = build_question_model(model);
  EXPECT_TRUE(qm->entries.empty());
  EXPECT_TRUE(qm->vocabulary.empty());
  EXPECT_TRUE(qm->name_words.empty());
  EXPECT_TRUE(qm->signatures.empty());
}

// Expected values from CPython 3.11's hash() of the same bytes with
// PYTHONHASHSEED=0 (SipHash-1-3, both keys 0), confirmed by an independent
// implementation; the message lengths cover every tail length.
TEST(ModelFingerprint, IsSipHash13OfTheIdentityBytes) {
  struct Case {
    std::string model, version;
    std::uint64_t expected;
  };
  // Each row adds one byte of model or version text to the row before. The lengths are therefore
  // consecutive and pass through all eight remainders modulo the 8-byte block.
  const std::vector<Case> cases = {
      {"", "", 0x9404e2e53be38806},       {"a", "", 0xa52f824472100fcd},       {"a", "1", 0xca4574a22d5a7eb2},
      {"ab", "1", 0xda0c749b859b0b1d},    {"abc", "1", 0x5abdd6b8d351e9a9},    {"abcd", "1", 0xcd28de236963d064},
      {"abcde", "1", 0x3c6197f550a0184d}, {"abcdef", "1", 0xf61b0d4e300de59b}, {"abcdefg", "1", 0x81053a0f63cbe4c4},
  };
  for (const Case& c : cases) {
    ModelData model;
    model.model = c.model;
    model.version = c.version;
    EXPECT_EQ(model_fingerprint(model), c.expected) << c.model;
  }

  // A larger identity with several parts. Forms, templates and inputs enter the fingerprint by
  // their number alone, so default elements from resize() are enough, while keys and names need
  // their text.
  ModelData model;
  model.model = "human_physiology";
  model.version = "1.0.0";
  model.forms.resize(136);
  model.formulas.resize(1);
  model.formulas[0].key = "ideal_gas";
  model.procedures.resize(1);
  model.procedures[0].key = "hp_aa_gradient";
  model.procedures[0].name = "Alveolar-arterial oxygen gradient";
  model.procedures[0].templates.resize(2);
  model.procedures[0].inputs.resize(6);
  EXPECT_EQ(model_fingerprint(model), 0x17c82a42483b98f9u);
}

// Every cache test uses models of its own name, so no record of another test matches.
std::unique_ptr<ModelData> cache_model(const std::string& name) {
  return std::make_unique<ModelData>(load_ok(R"({"model": ")" + name + R"(", "version": "1", "kinds": {},
      "relations": [{"key": "r", "order": [], "symbols": {}, "forms": {}, "residual_terms": [], "residual_bounded": []}],
      "procedures": [{"key": "p", "name": "Lung volume", "method": "V = a b", "templates": ["t"],
                      "inputs": [{"symbol": "a", "kind": "number"}]}],
      "forms": [{"q": "lung volume", "outcome": "NEEDS_INPUT"}]})"));
}

TEST(QuestionModelCache, GivesTheSameModelForTheSameModelData) {
  const auto model = cache_model("cache_same");
  const auto first = question_model(*model);
  const auto second = question_model(*model);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(first->entries.size(), 2u);
}

// Each row changes one thing in a model that is already cached, at the same address, and asks
// again. The last row shows the limit of this: the method text is not fingerprinted, so an edit to
// it in place keeps returning the model built before the edit.
TEST(QuestionModelCache, BuildsAgainWhenTheFingerprintedIdentityChanges) {
  struct Change {
    std::string what;
    void (*apply)(ModelData&);
    bool rebuilt;
  };
  const std::vector<Change> changes = {
      {"model text", [](ModelData& m) { m.model += "x"; }, true},
      {"version", [](ModelData& m) { m.version = "2"; }, true},
      {"form count", [](ModelData& m) { m.forms.emplace_back(); }, true},
      {"formula key", [](ModelData& m) { m.formulas[0].key = "r2"; }, true},
      {"procedure key", [](ModelData& m) { m.procedures[0].key = "p2"; }, true},
      {"procedure name", [](ModelData& m) { m.procedures[0].name = "Lung capacity"; }, true},
      {"template count", [](ModelData& m) { m.procedures[0].templates.emplace_back("u"); }, true},
      {"input count", [](ModelData& m) { m.procedures[0].inputs.emplace_back(); }, true},
      {"method text", [](ModelData& m) { m.procedures[0].method = "V = a"; }, false},
  };
  std::vector<std::unique_ptr<ModelData>> models;  // kept alive: no address is reused
  for (const Change& change : changes) {
    models.push_back(cache_model("cache_change_" + change.what));
    ModelData& model = *models.back();
    // Holding "before" keeps the old model alive. If it were freed, the rebuilt one could be
    // placed at the same address and the pointer comparison would wrongly report no rebuild.
    const auto before = question_model(model);
    change.apply(model);
    const auto after = question_model(model);
    EXPECT_EQ(after.get() != before.get(), change.rebuilt) << change.what;
  }
  // Index 5 is the "procedure name" row, so a row inserted above it shifts this number. The check
  // shows that the rebuilt model really holds the new name.
  EXPECT_EQ(question_model(*models[5])->entries[1].name, "Lung capacity");
}

// The fingerprint does not cover keywords: only the identity tells these apart.
TEST(QuestionModelCache, TellsApartModelsLoadedOneAfterAnotherAtOneAddress) {
  const auto load_with_keyword = [](std::string_view keyword) {
    return load_ok(R"({"model": "cache_slot", "version": "1", "kinds": {}, "relations": [],
        "procedures": [{"key": "p", "name": "Lung volume", "method": "V = a b", "templates": ["t"],
                        "keywords": [")" + std::string(keyword) + R"("], "inputs": [{"symbol": "a", "kind": "number"}]}],
        "forms": []})");
  };
  // The optional gives one fixed piece of storage, so reset() followed by emplace() builds the
  // second model at the address of the first.
  std::optional<ModelData> slot;
  slot.emplace(load_with_keyword("spirometry"));
  const ModelData* first_address = &*slot;
  const auto first = question_model(*slot);
  // These two checks establish the premise: equal fingerprints here and equal addresses below.
  // Without them the test could pass because one of those differed, and would say nothing about
  // the identity.
  EXPECT_EQ(model_fingerprint(*slot), model_fingerprint(load_with_keyword("plethysmography")));
  slot.reset();
  slot.emplace(load_with_keyword("plethysmography"));
  ASSERT_EQ(&*slot, first_address);
  const auto second = question_model(*slot);
  // "first" is still held, so a different pointer really means a different model. The two term
  // checks then show that it was built from the second pack.
  EXPECT_NE(second.get(), first.get());
  EXPECT_TRUE(second->term_weights.contains("plethysmography"));
  EXPECT_FALSE(second->term_weights.contains("spirometry"));
}

TEST(QuestionModelCache, GivesACopyItsOwnModel) {
  const auto model = cache_model("cache_copy");
  const auto original = question_model(*model);
  ModelData copy = *model;
  // The keyword is changed before the copy is first looked up. Keywords are not fingerprinted, so
  // a lookup made earlier would have cached a model without "bronchus".
  copy.procedures[0].keywords = {"bronchus"};
  EXPECT_NE(question_model(copy).get(), original.get());
  EXPECT_TRUE(question_model(copy)->term_weights.contains("bronchus"));
  // Looking up the copy must not displace the record of the original.
  EXPECT_EQ(question_model(*model).get(), original.get());
}

// The cache keeps 64 models. Records left by other tests are older than these and go first, so
// after 65 new models the last 64 remain, whatever the cache held before.
TEST(QuestionModelCache, EvictsTheOldestOf65ModelsWhichStaysUsable) {
  std::vector<std::unique_ptr<ModelData>> models;
  std::vector<std::shared_ptr<const QuestionModel>> held;
  for (int i = 0; i < 65; ++i) {
    models.push_back(cache_model("cache_evict_" + std::to_string(i)));
    held.push_back(question_model(*models.back()));
  }
  // The models expected to be present are checked before model 0 is asked for again. Rebuilding
  // model 0 adds a record to the full cache and pushes out another one.
  EXPECT_EQ(question_model(*models[64]).get(), held[64].get());
  EXPECT_EQ(question_model(*models[1]).get(), held[1].get());
  const auto again = question_model(*models[0]);
  // held[0] is still alive, so the rebuilt model cannot have its address. Eviction only drops the
  // cache's own reference, and whoever holds the shared pointer can go on reading the old model.
  EXPECT_NE(again.get(), held[0].get());
  EXPECT_EQ(held[0]->entries[1].key, "p");
  EXPECT_EQ(held[0]->vocabulary, again->vocabulary);
}

}  // namespace
}  // namespace dwem
