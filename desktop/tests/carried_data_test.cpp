// The documents the program carries: the model index with this model's entry
// only, and the model document, whose entries agree with the index and the
// engine's pack and whose worked examples all solve.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "compute/answer.h"
#include "compute/capability_form.h"
#include "data/model_document.h"
#include "data/model_index.h"
#include "lib.h"

namespace qelmor {
namespace {

// The lookup yields an optional position that is dereferenced directly, so the id must name a
// carried descriptor. The result is a reference to the document that model_document hands out, not
// a copy.
const ModelDocument& carried_document() { return model_document(*find_model_descriptor("human_physiology")); }

TEST(CarriedIndex, HoldsThisModelWithItsSevenTopicsInStoredOrder) {
  ASSERT_EQ(model_index().size(), 1u);
  const IndexModel* model = find_index_model("human_physiology");
  ASSERT_NE(model, nullptr);
  // Compares addresses, not contents: the lookup must return a pointer to the index's own entry,
  // so model_index() has to give the same storage on each call.
  EXPECT_EQ(model, &model_index().front());
  EXPECT_EQ(model->display, "Human Physiology");
  EXPECT_EQ(model->field, "Life Sciences");
  EXPECT_EQ(model->version, "1.0.0");
  EXPECT_TRUE(model->summary.ends_with("(computed values, not medical advice)"));
  // Topic names in their stored order, each with its number of capabilities. Adding or removing a
  // capability means changing its topic's count here and the total checked after the loop.
  const std::vector<std::pair<std::string, std::size_t>> topics = {
      {"Body composition", 5}, {"Body fluids", 6}, {"Cardiovascular", 26}, {"Metabolism", 8},
      {"Nerve and muscle", 12}, {"Renal", 12},     {"Respiratory", 27}};
  // Fatal on a mismatch, because the loop below uses one position for both lists.
  ASSERT_EQ(model->topics.size(), topics.size());
  std::set<std::string> keys;
  for (std::size_t i = 0; i < topics.size(); ++i) {
    const IndexTopic& topic = model->topics[i];
    EXPECT_EQ(topic.name, topics[i].first);
    EXPECT_EQ(topic.caps.size(), topics[i].second) << topic.name;
    for (std::size_t j = 0; j < topic.caps.size(); ++j) {
      EXPECT_EQ(topic.caps[j].kind, "procedure");
      // The set outlives the topic loop, so a key repeated under a different topic fails as well
      // as one repeated within a topic.
      EXPECT_TRUE(keys.insert(topic.caps[j].key).second) << topic.caps[j].key;
      // Stored by title with case ignored; consumers keep this order.
      if (j > 0) {
        // Copies, since the lowercasing below works in place and the index must stay as it is.
        std::string a = topic.caps[j - 1].title, b = topic.caps[j].title;
        for (std::string* s : {&a, &b}) {
          // The cast to unsigned char is needed because std::tolower is undefined for negative
          // values, which a plain char can hold for non-ASCII bytes.
          for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // Strictly less, so two neighbouring titles that differ only in case fail too. "alveolar
        // gas equation" sorts before "alveolar ventilation from co2 output..." because 'g' comes
        // before 'v'.
        EXPECT_LT(a, b);
      }
    }
  }
  // The topic counts added up: 5 + 6 + 26 + 8 + 12 + 12 + 27 = 96.
  EXPECT_EQ(keys.size(), 96u);
  const IndexTopic& respiratory = model->topics.back();
  EXPECT_EQ(respiratory.caps[0].key, "hp_alveolar_gas_equation");
  EXPECT_EQ(respiratory.caps[0].title, "Alveolar gas equation");
  EXPECT_EQ(respiratory.caps[1].key, "hp_alveolar_ventilation_co2");
  EXPECT_EQ(respiratory.caps[1].title, "Alveolar ventilation from CO2 output and arterial PCO2");
  EXPECT_EQ(find_index_model("other_model"), nullptr);
}

TEST(CarriedDocument, DescribesTheModel) {
  EXPECT_EQ(find_model_descriptor("human_physiology"), std::optional<std::size_t>(0));
  // Ids match by exact case.
  EXPECT_EQ(find_model_descriptor("Human_Physiology"), std::nullopt);
  const ModelDocument& doc = carried_document();
  EXPECT_EQ(doc.id, "human_physiology");
  EXPECT_EQ(doc.dist, "human-physiology-qelmor");
  EXPECT_EQ(doc.display, "Human Physiology");
  EXPECT_EQ(doc.version, "1.0.0");
  EXPECT_TRUE(doc.explain.empty());
  // Every entry is a capability of the index.
  const IndexModel& index = *find_index_model("human_physiology");
  // Checks one direction only, from document to index. The next test starts from the engine's
  // procedures and looks each one up in both.
  for (const auto& [key, cap] : doc.caps) EXPECT_NE(find_index_capability(index, key).capability, nullptr) << key;
}

// Every capability the engine answers has its display data, named as in the
// index, with an equation, its conditions and outputs, a documented question
// and an example of declared inputs only.
TEST(CarriedDocument, CoversEveryCapabilityOfThePack) {
  const dwem::ModelData& model = dwem::physiology_model();
  const ModelDocument& doc = carried_document();
  const IndexModel& index = *find_index_model("human_physiology");
  // A lower bound rather than an exact count; it keeps the loop from passing with nothing to check
  // if the pack were empty.
  ASSERT_GE(model.procedures.size(), 27u);
  for (const dwem::Capability& capability : model.procedures) {
    SCOPED_TRACE(capability.key);
    const CapData* cap = doc.find_cap(capability.key);
    // Fatal because the pointer is dereferenced below; a failure here ends the whole test, leaving
    // later capabilities unchecked.
    ASSERT_NE(cap, nullptr);
    const IndexPlace place = find_index_capability(index, capability.key);
    ASSERT_NE(place.capability, nullptr);
    EXPECT_EQ(cap->name, place.capability->title);
    EXPECT_EQ(cap->name, capability.name);
    EXPECT_EQ(cap->kind, "procedure");
    EXPECT_FALSE(cap->purpose.empty());
    EXPECT_FALSE(cap->eq.empty());
    EXPECT_TRUE(cap->math);
    // at(0) throws when a capability has no questions, which the test framework reports as a
    // failure.
    EXPECT_EQ(cap->question, capability.questions.at(0));
    EXPECT_FALSE(cap->target);
    ASSERT_EQ(cap->conditions.size(), capability.assumptions.size());
    for (std::size_t i = 0; i < cap->conditions.size(); ++i) {
      EXPECT_EQ(cap->conditions[i], dwem::JsonValue::string(capability.assumptions[i]));
    }
    // The math forms of the conditions are optional as a whole: either none, or one for each
    // condition.
    if (!cap->cond_math.empty()) {
      EXPECT_EQ(cap->cond_math.size(), cap->conditions.size());
    }
    ASSERT_EQ(cap->outputs.size(), capability.outputs.size());
    for (std::size_t i = 0; i < cap->outputs.size(); ++i) {
      EXPECT_EQ(cap->outputs[i].symbol, capability.outputs[i].symbol);
      EXPECT_EQ(cap->outputs[i].meaning, capability.outputs[i].meaning);
      EXPECT_TRUE(cap->outputs[i].unit.empty());
    }
    for (const auto& [symbol, pair] : cap->example) {
      bool declared = false;
      // Stays true once one declared input has the example's symbol, so inputs left out of the
      // example are not reported.
      for (const dwem::InputSpec& input : capability.inputs) declared |= input.symbol == symbol;
      EXPECT_TRUE(declared) << symbol;
      EXPECT_TRUE(pair.unit.empty()) << symbol;
    }
  }
}

TEST(CarriedDocument, EveryWorkedExampleSolves) {
  // Position 0 is the one find_model_descriptor gives for human_physiology.
  const ModelDescriptor& descriptor = model_descriptors()[0];
  for (const dwem::Capability& capability : dwem::physiology_model().procedures) {
    SCOPED_TRACE(capability.key);
    // Built from the key alone, so the values solved are those the form starts with.
    const std::optional<CapabilityForm> form = build_capability_form(capability.key);
    ASSERT_TRUE(form);
    const ComputedAnswer computed = compute_answer(descriptor, *form);
    EXPECT_EQ(computed.view.outcome, "SOLVED") << computed.view.message;
    // An output that needs an optional input the example leaves out is not given.
    EXPECT_FALSE(computed.view.rows.empty());
    EXPECT_LE(computed.view.rows.size(), capability.outputs.size());
  }
}

}  // namespace
}  // namespace qelmor
