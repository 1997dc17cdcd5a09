// The capability form: one field per declared input, prefilled with the worked
// example in the kind's SI unit; formula capabilities choose a target.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "compute/answer.h"
#include "compute/capability_form.h"
#include "lib.h"
#include "pack/pack.h"

namespace qelmor {
namespace {

// Here the form is built from the key alone, using the carried data, so a change to that data's
// example, units or input order fails this test even when the builder is untouched.
TEST(CapabilityForm, AaGradientFromTheCarriedData) {
  const std::optional<CapabilityForm> form = build_capability_form("hp_aa_gradient");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->key, "hp_aa_gradient");
  EXPECT_EQ(form->model_id, "human_physiology");
  EXPECT_FALSE(form->target);
  EXPECT_FALSE(form->default_target);
  EXPECT_FALSE(form->target_choosable);
  struct Want {
    const char* name;
    const char* kind_unit;
    const char* value;
  };
  // The rows follow the form's field order, since the loop pairs them by index. Values are
  // compared as text, not as numbers: "101325.0144354" would fail against "101325.01443540001".
  const Want want[] = {{"FiO2", "", "0.21"},
                       {"Patm", "Pa", "101325.01443540001"},
                       {"PH2O", "Pa", "6266.152208505"},
                       {"PaCO2", "Pa", "5332.8954966"},
                       {"PaO2", "Pa", "11999.01486735"},
                       {"RQ", "", "0.8"}};
  // A fatal check, because the loop below indexes fields by the length of this table.
  ASSERT_EQ(form->fields.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const InputField& field = form->fields[i];
    SCOPED_TRACE(field.name);
    EXPECT_EQ(field.name, want[i].name);
    EXPECT_EQ(field.kind_unit, want[i].kind_unit);
    EXPECT_EQ(field.unit, want[i].kind_unit);
    EXPECT_EQ(field.value, want[i].value);
    // A freshly built form holds its defaults as its current values; the two differ only after
    // something edits the form.
    EXPECT_EQ(field.default_value, field.value);
    EXPECT_EQ(field.default_unit, field.unit);
    EXPECT_EQ(field.type, "number");
    EXPECT_TRUE(field.required);
    EXPECT_TRUE(field.choices.empty());
  }
  EXPECT_EQ(form->fields[0].meaning, "inspired O2 fraction");
}

// With no example to copy, the unit stays empty along with the value.
TEST(CapabilityForm, OptionalInputWithoutExampleStaysEmpty) {
  const std::optional<CapabilityForm> form = build_capability_form("hp_anion_gap");
  ASSERT_TRUE(form);
  ASSERT_EQ(form->fields.size(), 4u);
  const InputField& albumin = form->fields[3];
  EXPECT_EQ(albumin.name, "albumin");
  EXPECT_FALSE(albumin.required);
  EXPECT_TRUE(albumin.value.empty());
  EXPECT_TRUE(albumin.default_value.empty());
  EXPECT_TRUE(albumin.unit.empty());
  EXPECT_EQ(form->fields[0].kind_unit, "mol/m^3");
}

// An unknown key gives an empty optional rather than a form without fields, so callers must test
// the result before using it.
TEST(CapabilityForm, UnknownKeyGivesNone) { EXPECT_FALSE(build_capability_form("hp_no_such_thing")); }

// A small model with a formula and a procedure of the same key, kinds with a
// dimensionless unit, and a document entry with units and a target.
const char* kPack = R"({"model": "t", "distribution": "d", "version": "1",
  "kinds": {"flow_rate": {"dim": ["0","3","-1","0","0","0","0","0"], "unit": "m^3/s"},
            "efficiency": {"dim": ["0","0","0","0","0","0","0","0"], "unit": "1"}},
  "procedures": [{"key": "both", "name": "P", "primary": "y", "inputs": [{"symbol": "x", "kind": "number"}],
                  "outputs": [{"symbol": "y", "kind": "number"}]},
                 {"key": "proc", "name": "Q", "primary": "y",
                  "inputs": [{"symbol": "eta", "kind": "efficiency", "type": ""},
                             {"symbol": "sex", "kind": "number", "type": "choice", "choices": ["female", "male"]},
                             {"symbol": "Q", "kind": "flow_rate", "required": false},
                             {"symbol": "z", "kind": "no_such_kind"}],
                  "outputs": [{"symbol": "y", "kind": "number"}]}],
  "relations": [{"key": "both", "name": "F", "equation": "Q = a*b", "lhs": "Q",
                 "order": ["Q", "a", "b"], "forms": {}, "residual_terms": [], "residual_bounded": [],
                 "symbols": {"Q": {"kind": "flow_rate"}, "a": {"kind": "efficiency", "desc": "first"},
                             "b": {"kind": "flow_rate", "default": {"value": 1, "unit": "m^3/s"}}}}]})";

// The pack is parsed once, on the first call, and every later call returns a reference to the same
// model.
const dwem::ModelData& small_model() {
  static const dwem::ModelData model = [] {
    dwem::Result<dwem::ModelData> loaded = dwem::load_pack(kPack);
    // ADD_FAILURE is used because a fatal ASSERT can only appear in a function returning void, and
    // this lambda returns the model.
    if (!loaded.ok()) ADD_FAILURE() << loaded.error().message();
    return std::move(loaded).value();
  }();
  return model;
}

// Each of the four inputs takes a different path: an empty type, a choice, an optional input with
// its own unit, and a kind the pack doesn't define.
TEST(CapabilityForm, ProcedureFieldsFromTheDeclaration) {
  CapData cap;
  // Examples are looked up by symbol. They are added here as Q, sex, eta, yet the fields come out
  // in declared order: eta, sex, Q, z.
  cap.example["Q"] = {"5", "L/min"};
  cap.example["sex"] = {"male", ""};
  cap.example["eta"] = {"0.3", ""};
  const std::optional<CapabilityForm> form = build_form_from(small_model(), &cap, "proc");
  ASSERT_TRUE(form);
  ASSERT_EQ(form->fields.size(), 4u);
  const InputField& eta = form->fields[0];
  // The pack declares this type as an empty string, which the form turns into "number".
  EXPECT_EQ(eta.type, "number");
  EXPECT_EQ(eta.kind_unit, "1");
  // The example's unit is empty, so the kind's unit "1" fills in.
  EXPECT_EQ(eta.unit, "1");
  EXPECT_EQ(eta.value, "0.3");
  const InputField& sex = form->fields[1];
  EXPECT_EQ(sex.type, "choice");
  EXPECT_EQ(sex.choices, (std::vector<std::string>{"female", "male"}));
  EXPECT_EQ(sex.value, "male");
  const InputField& q = form->fields[2];
  EXPECT_FALSE(q.required);
  EXPECT_EQ(q.unit, "L/min");  // the example's own unit wins over the kind's
  EXPECT_EQ(q.default_unit, "L/min");
  const InputField& z = form->fields[3];
  // An undefined kind costs the field its unit, but the field itself is still made.
  EXPECT_TRUE(z.kind_unit.empty());
  EXPECT_TRUE(z.unit.empty());
  EXPECT_TRUE(z.value.empty());
}

// The procedure "both" has one input and the relation has three symbols, so three fields show that
// the relation was used.
TEST(CapabilityForm, FormulaWinsOverAProcedureOfTheSameKey) {
  CapData cap;
  cap.target = "b";
  const std::optional<CapabilityForm> form = build_form_from(small_model(), &cap, "both");
  ASSERT_TRUE(form);
  EXPECT_TRUE(form->target_choosable);
  EXPECT_EQ(form->target, "b");
  EXPECT_EQ(form->default_target, "b");
  ASSERT_EQ(form->fields.size(), 3u);
  // Q has no "desc", so its meaning is the kind name with the underscore as a space; a has one,
  // and it is used as written.
  EXPECT_EQ(form->fields[0].meaning, "flow rate");
  EXPECT_EQ(form->fields[1].meaning, "first");
  EXPECT_TRUE(form->fields[0].required);
  // b has a default in the pack, so it may be left blank; Q has none and is required.
  EXPECT_FALSE(form->fields[2].required);
  EXPECT_EQ(form->fields[2].unit, "m^3/s");

  cap.target = "nope";  // names no symbol: the left-hand symbol
  EXPECT_EQ(build_form_from(small_model(), &cap, "both")->target, "Q");
  // A null CapData is accepted and gives the same fallback target.
  EXPECT_EQ(build_form_from(small_model(), nullptr, "both")->target, "Q");
}

// The engine's fixture of relations: a formula form computes whichever of
// its quantities is chosen as the target, and never sends the target's field.
const dwem::ModelData& formula_model() {
  static const dwem::ModelData model = [] {
    // Binary mode hands the parser the file's bytes without newline translation.
    std::ifstream in(QELMOR_TEST_DATA "/../../../dwem-engine/tests/data/packs/formulas.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    dwem::Result<dwem::ModelData> loaded = dwem::load_pack(text.str());
    if (!loaded.ok()) ADD_FAILURE() << loaded.error().message();
    return std::move(loaded).value();
  }();
  return model;
}

TEST(CapabilityForm, FormulaTargetIsChosenOnTheForm) {
  CapData cap;
  cap.example["v"] = {"19.8", ""};
  cap.example["h"] = {"2000", "cm"};
  const std::optional<CapabilityForm> built = build_form_from(formula_model(), &cap, "fm_free_fall");
  ASSERT_TRUE(built);
  EXPECT_EQ(built->target, "v");  // the left-hand symbol
  ASSERT_EQ(built->fields.size(), 3u);
  EXPECT_EQ(built->fields[1].meaning, "gravitational acceleration");
  EXPECT_FALSE(built->fields[1].required);  // it has a default
  // The default isn't prefilled: the field stays blank and shows only its unit.
  EXPECT_TRUE(built->fields[1].value.empty());
  EXPECT_EQ(built->fields[1].unit, "m/s^2");
  EXPECT_EQ(built->fields[2].unit, "cm");

  const ModelDescriptor descriptor{"formula_fixture", &formula_model, ""};
  // Both results agree with g = 9.80665: sqrt(2 * 9.80665 * 20) = 19.8057 and 19.8^2 / (2 *
  // 9.80665) = 19.9885.
  const struct {
    const char* target;
    const char* value;
    const char* request;
  } cases[] = {
      {"v", "19.8057", R"({"key":"fm_free_fall","inputs":{"h":"2000 cm"},"target":"v"})"},
      {"h", "19.9885", R"({"key":"fm_free_fall","inputs":{"v":"19.8 m/s"},"target":"h"})"},
  };
  for (const auto& c : cases) {
    // A fresh copy per case keeps one case's target from carrying over to the next.
    CapabilityForm form = *built;
    form.target = c.target;
    const ComputedAnswer computed = compute_answer(descriptor, form);
    // The target's field is filled in yet left out of the request, as is the blank g. The example
    // gave v no unit, so "m/s" comes from the form.
    EXPECT_EQ(computed.request_text, c.request);
    EXPECT_EQ(computed.view.outcome, "SOLVED") << computed.view.message;
    // Fatal, because rows[0] is read next.
    ASSERT_FALSE(computed.view.rows.empty()) << c.target;
    EXPECT_EQ(computed.view.rows[0].display, c.value) << c.target;
  }
}

}  // namespace
}  // namespace qelmor
