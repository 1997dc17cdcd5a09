// The helpers the question entry uses on readings: their order, the formula
// preference, the readings that compete with the best one, the words of the
// quantity a reading asks for, and the names and keys of capabilities.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "base/abort.h"
#include "ask/reader.h"

namespace dwem {
namespace {

// Only the three fields these helpers are tested on are set. Without a third argument the target
// is nullopt, so the reading asks for no particular output.
Reading reading(std::string key, float score, std::optional<std::string> target = std::nullopt) {
  Reading r;
  r.key = std::move(key);
  r.score = score;
  r.target = std::move(target);
  return r;
}

// Appends the target after a slash, as in "hp_a/x", so that readings equal in score and key can
// still be told apart when an order is checked.
std::vector<std::string> keys_of(const std::vector<Reading>& readings) {
  std::vector<std::string> keys;
  for (const Reading& r : readings) keys.push_back(r.key + (r.target ? "/" + *r.target : ""));
  return keys;
}

using Sort = void (*)(std::vector<Reading>&);

class SortReadings : public ::testing::TestWithParam<Sort> {};

TEST_P(SortReadings, ScoreDescendingThenKeyThenStable) {
  const struct {
    std::vector<Reading> readings;
    std::vector<std::string> order;
  } cases[] = {
      {{reading("hp_b", 2.5f), reading("hp_a", 2.5f)}, {"hp_a", "hp_b"}},
      {{reading("hp_a", 1.0f), reading("hp_c", 3.0f), reading("hp_b", 2.0f)}, {"hp_c", "hp_b", "hp_a"}},
      // A key that is a prefix of the other comes first.
      {{reading("hp_ab", 1.0f), reading("hp_a", 1.0f)}, {"hp_a", "hp_ab"}},
      // Equal in score and key: the order stays.
      {{reading("hp_a", 1.0f, "x"), reading("hp_b", 2.0f), reading("hp_a", 1.0f, "y"), reading("hp_a", 1.0f, "z")},
       {"hp_b", "hp_a/x", "hp_a/y", "hp_a/z"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    // The sorts work in place and the table is const, so each case sorts a copy.
    std::vector<Reading> readings = c.readings;
    GetParam()(readings);
    EXPECT_EQ(keys_of(readings), c.order);
  }
}

// NaN compares false with every number, so it has no place in a descending order. Both sorts must
// abort on it rather than return some arbitrary order.
TEST_P(SortReadings, NaNScoreIsAFault) {
  std::vector<Reading> readings = {reading("hp_a", 1.0f), reading("hp_b", std::numeric_limits<float>::quiet_NaN())};
  EXPECT_THROW(GetParam()(readings), ComputationAborted);
}

}  // namespace
// The sort by its name in the test list and ctest, not by its address (found
// by argument-dependent lookup, hence outside the unnamed namespace).
static void PrintTo(Sort sort, std::ostream* os) {
  *os << (sort == &sort_readings ? "sort_readings" : "insertion_sort_readings");
}
namespace {
// Runs each TEST_P above once per sort. PrintTo names any sort other than sort_readings
// "insertion_sort_readings", so a third sort added here needs its own name there.
INSTANTIATE_TEST_SUITE_P(BothSorts, SortReadings, ::testing::Values(&insertion_sort_readings, &sort_readings));

// Key and score repeat together only after 28 steps (7 times 4), so readings 0 and 28, and 1 and
// 29, are full ties. Their targets show whether both sorts keep them in input order; the other
// readings test score and key.
TEST(SortReadingsAgree, OnALongList) {
  std::vector<Reading> a;
  for (int i = 0; i < 30; ++i)
    a.push_back(reading("hp_" + std::to_string(i % 7), static_cast<float>(i % 4), std::to_string(i)));
  std::vector<Reading> b = a;
  insertion_sort_readings(a);
  sort_readings(b);
  EXPECT_EQ(keys_of(a), keys_of(b));
}

Relation relation(std::string key, std::string name) {
  Relation r;
  r.key = std::move(key);
  r.name = std::move(name);
  return r;
}

// Readings are matched to formulas by key and filtered in place. The result follows the readings:
// f_b stays before f_a although the formula list has them the other way round.
TEST(KeepFormulaReadings, KeepsFormulaReadingsInOrder) {
  const std::vector<Relation> formulas = {relation("f_a", "A"), relation("f_b", "B")};
  std::vector<Reading> readings = {reading("p_1", 1.0f), reading("f_b", 2.0f), reading("p_2", 3.0f),
                                   reading("f_a", 4.0f)};
  keep_formula_readings(readings, formulas);
  EXPECT_EQ(keys_of(readings), (std::vector<std::string>{"f_b", "f_a"}));

  readings = {reading("p_1", 1.0f), reading("f_a", 1.0f)};
  // With no formulas nothing matches, so the list ends up empty instead of being left as it was.
  keep_formula_readings(readings, {});
  EXPECT_TRUE(readings.empty());
}

// Two procedures whose outputs CO and Q mean the same quantity, and a third
// output of another quantity.
ModelData competing_model() {
  ModelData model;
  Capability fick;
  fick.key = "hp_fick";
  fick.name = "Cardiac output by the Fick principle";
  // This meaning and that of Q below differ in plural, capitals and ending, yet both must reduce
  // to the words "cardiac output".
  fick.outputs = {{"CO", "", "cardiac outputs in L/min", {}}, {"SV", "", "stroke volume in mL", {}}};
  Capability thermo;
  thermo.key = "hp_thermo";
  thermo.name = "Cardiac output by thermodilution";
  // E has an empty meaning, which gives the case of an output without head words.
  thermo.outputs = {{"Q", "", "Cardiac output, by thermodilution", {}}, {"E", "", "", {}}};
  model.procedures = {fick, thermo};
  // Shares its key with a procedure on purpose, so that a lookup by key has to choose between the
  // two lists.
  model.formulas = {relation("hp_thermo", "Thermodilution formula")};
  return model;
}

// With a best score of 10, the factor 1.2 puts the first limit at about 8.33: 8.4 competes by
// score alone, 8.0 does not. A reading of the same quantity competes down to half the best score,
// 5.0 included and 4.9 not. An equal symbol is enough even for hp_x, which the model does not
// contain.
TEST(CloseCompetitors, WithinTheFactorOrAskingTheSameQuantity) {
  const ModelData model = competing_model();
  const Reading best = reading("hp_fick", 10.0f, "CO");
  const struct {
    const char* name;
    Reading other;
    bool competes;
  } cases[] = {
      {"within 1.2", reading("hp_x", 8.4f), true},
      {"beyond 1.2 without a target", reading("hp_x", 8.0f), false},
      {"beyond 1.2, another quantity", reading("hp_fick", 8.0f, "SV"), false},
      {"same symbol", reading("hp_fick", 8.0f, "CO"), true},
      {"same symbol at half the score", reading("hp_x", 5.0f, "CO"), true},
      {"same symbol below half the score", reading("hp_x", 4.9f, "CO"), false},
      {"same head words of another symbol", reading("hp_thermo", 5.0f, "Q"), true},
      {"an output without head words", reading("hp_thermo", 5.0f, "E"), false},
      {"a target the capability does not give", reading("hp_thermo", 5.0f, "CO2"), false},
      {"NaN", reading("hp_x", std::numeric_limits<float>::quiet_NaN(), "CO"), false},
  };
  for (const auto& c : cases) {
    // The list holds pointers into the case table, which outlives the call.
    const std::vector<const Reading*> rest = {&c.other};
    EXPECT_EQ(close_competitors(rest, best, model).size(), c.competes ? 1u : 0u) << c.name;
  }
}

TEST(CloseCompetitors, KeepsTheOrderOfTheRest) {
  const ModelData model = competing_model();
  const Reading best = reading("hp_fick", 10.0f, "CO");
  // Against 10, a passes by score and b fails. At 6.0, c is below 8.33 but above 5.0, and passes
  // because Q means the same quantity as CO.
  const Reading a = reading("hp_a", 9.0f), b = reading("hp_b", 1.0f), c = reading("hp_thermo", 6.0f, "Q");
  EXPECT_EQ(reading_keys(close_competitors({&a, &b, &c}, best, model)),
            (std::vector<std::string>{"hp_a", "hp_thermo"}));
}

// The symbol is looked up among the outputs of the reading's own capability. CO therefore yields
// nothing under hp_thermo, although hp_fick has it. An empty meaning, a missing target and an
// unknown key also give nullopt, not an empty list or an abort.
TEST(TargetWords, NormalisedHeadWordsOfTheTargetMeaning) {
  const ModelData model = competing_model();
  using Words = std::optional<std::vector<std::string>>;
  EXPECT_EQ(target_words(model.procedures, reading("hp_fick", 1.0f, "CO")), (Words{{"cardiac", "output"}}));
  EXPECT_EQ(target_words(model.procedures, reading("hp_thermo", 1.0f, "Q")), (Words{{"cardiac", "output"}}));
  EXPECT_EQ(target_words(model.procedures, reading("hp_thermo", 1.0f, "E")), std::nullopt);
  EXPECT_EQ(target_words(model.procedures, reading("hp_thermo", 1.0f)), std::nullopt);
  EXPECT_EQ(target_words(model.procedures, reading("hp_thermo", 1.0f, "CO")), std::nullopt);
  EXPECT_EQ(target_words(model.procedures, reading("hp_none", 1.0f, "CO")), std::nullopt);
}

// The key hp_thermo is in both lists, and the formula's name and kind win. An unknown key gives
// empty strings instead of failing.
TEST(CapabilityKind, FormulasFirst) {
  const ModelData model = competing_model();
  const struct {
    const char* key;
    const char* name;
    const char* kind;
  } cases[] = {
      {"hp_thermo", "Thermodilution formula", "formula"},
      {"hp_fick", "Cardiac output by the Fick principle", "procedure"},
      {"hp_none", "", ""},
  };
  for (const auto& c : cases) {
    const CapabilityKind found = capability_kind(model, c.key);
    EXPECT_EQ(found.name, c.name) << c.key;
    EXPECT_EQ(found.kind, c.kind) << c.key;
  }
}

TEST(TopCapabilityKeys, FirstEntriesInListOrder) {
  QuestionModel qm;
  for (const char* key : {"hp_a", "hp_b", "hp_c"}) {
    CapabilityEntry entry;
    entry.key = key;
    qm.entries.push_back(entry);
  }
  // The first number is an index into qm.entries, so 2 stands for hp_c and 0 for hp_a.
  const std::vector<ScoredCapability> scored = {{2, 3.0f}, {0, 1.0f}};
  // A limit above the length of the list returns what there is.
  EXPECT_EQ(top_capability_keys(scored, 4, qm), (std::vector<std::string>{"hp_c", "hp_a"}));
  EXPECT_EQ(top_capability_keys(scored, 1, qm), std::vector<std::string>{"hp_c"});
  // Index 3 is one past the last of the three entries and must abort instead of being read or
  // skipped.
  EXPECT_THROW(top_capability_keys({{3, 1.0f}}, 4, qm), ComputationAborted);
}

}  // namespace
}  // namespace dwem
