// Tests of the model data pack reader: a small pack read field by field, the
// faults that stop a load with their exact messages (and which one wins when
// a pack has several), and the lenient reading of optional fields: defaults,
// dimension texts, input bounds and relation defaults.
#include "pack/pack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "py/text.h"
#include "test_data.h"

namespace dwem {
namespace {

// Reads in binary mode so that line ends reach the pack reader unchanged. A file that cannot be
// opened gives an empty text and no error of its own.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ModelData load_ok(std::string_view text) {
  Result<ModelData> r = load_pack(text);
  if (!r.ok()) {
    // The failure is recorded without ending the test, because a function that returns a value
    // cannot use ASSERT. The caller then goes on with an empty ModelData, so tests reach into the
    // result with at(), which throws on a missing entry, or check sizes first.
    ADD_FAILURE() << "load failed: " << r.error().message() << "\n" << text;
    return {};
  }
  return std::move(r).value();
}

// Success is mapped to the text "(loaded)", so one table of strings can hold packs that must fail
// beside packs that must load.
std::string load_fault(std::string_view text) {
  Result<ModelData> r = load_pack(text);
  return r.ok() ? "(loaded)" : r.error().message();
}

// A pack with no kinds, one procedure and no relations.
std::string with_procedure(const std::string& procedure) {
  // The argument is pasted in as raw JSON, so a caller can also pass something that is not an
  // object.
  return R"({"kinds": {}, "relations": [], "procedures": [)" + procedure + "]}";
}

// A pack with one relation whose symbol "x" is the given object.
std::string with_symbol(const std::string& symbol) {
  // The other members of the relation are present and empty, so only the symbol can cause a fault.
  // The key "r" is the prefix that shows up in messages such as "r: bad default".
  return R"({"kinds": {}, "relations": [{"key": "r", "order": ["x"], "symbols": {"x": )" + symbol +
         R"(}, "forms": {}, "residual_terms": [], "residual_bounded": []}]})";
}

// Writes the exponents in order, separated by blanks, with a denominator only when it is not 1.
// Nothing is reduced here, so the "-2/3" expected for "-4/6" proves that the loader reduced it.
std::string dimension_text(const Dimension& d) {
  std::string out;
  for (const Rational64& e : d.exps) {
    if (!out.empty()) out += ' ';
    out += std::to_string(e.num);
    if (e.den != 1) out += '/' + std::to_string(e.den);
  }
  return out;
}

// ---- a whole pack ----

class SmallPack : public ::testing::Test {
 protected:
  // The pack is loaded once for the whole suite, and the tests see it only through a const
  // reference, so none can change it for the next. If the load fails, load_ok has recorded it and
  // returns an empty pack, so the pointer is still not null and the tests fail on their own
  // checks.
  static void SetUpTestSuite() { model_ = new ModelData(load_ok(read_file(std::string(DWEM_TEST_DATA) + "/packs/small.json"))); }
  static void TearDownTestSuite() { delete model_; }
  static const ModelData& model() { return *model_; }

 private:
  static inline ModelData* model_ = nullptr;
};

TEST_F(SmallPack, ReadsIdentityKindsAndLabels) {
  EXPECT_EQ(model().model, "small_model");
  EXPECT_EQ(model().distribution, "dwem-test");
  EXPECT_EQ(model().version, "0.1.0");
  // This is a pointer on the model, left null by a load from text. It is not the "native" flag of
  // a procedure, which is read from the pack and checked further down.
  EXPECT_TRUE(model().native == nullptr);

  ASSERT_EQ(model().kinds.size(), 3u);
  const QuantityKind& p = model().kinds.at("pressure");
  EXPECT_EQ(p.name, "pressure");
  EXPECT_EQ(p.unit, "Pa");
  EXPECT_EQ(dimension_text(p.dim), "1 -1 -2 0 0 0 0 0");
  EXPECT_FALSE(p.difference);
  EXPECT_TRUE(model().kinds.at("temperature_difference").difference);
  const QuantityKind& ratio = model().kinds.at("ratio");
  EXPECT_EQ(ratio.unit, "1");
  // A dimensionless kind compares equal to a default Dimension, whose exponents are all zero.
  EXPECT_EQ(ratio.dim, Dimension{});

  // Only values of exactly two entries are labels; a non-text entry reads as "".
  ASSERT_EQ(model().labels.size(), 3u);
  EXPECT_EQ(model().labels.at("absolute pressure").kind, "pressure");
  EXPECT_EQ(model().labels.at("absolute pressure").role, "absolute");
  EXPECT_EQ(model().labels.at("a rod of length").role, "wire_length");
  EXPECT_EQ(model().labels.at("role not a text").kind, "length");
  EXPECT_EQ(model().labels.at("role not a text").role, "");
}

TEST_F(SmallPack, KeepsQuestionReaderBlocksUninterpreted) {
  // Writing the JSON back and comparing the text checks the order of the members as well as their
  // values, so the blocks must pass through the loader untouched.
  EXPECT_EQ(write_json(model().terms), R"({"sign":["negative"],"kind_tags":{"pressure":"p"}})");
  ASSERT_EQ(model().forms.size(), 2u);
  EXPECT_EQ(write_json(model().forms[1]), R"({"q":"what is the weather","outcome":"OUT_OF_SCOPE"})");
}

TEST_F(SmallPack, ReadsProcedureFields) {
  ASSERT_EQ(model().procedures.size(), 2u);
  const Capability& cap = model().procedures[0];
  EXPECT_EQ(cap.key, "t_gradient");
  EXPECT_EQ(cap.name, "Gradient");
  EXPECT_EQ(cap.method, "G = FiO2 (PB - PH2O) - PaCO2");
  EXPECT_EQ(cap.primary, "G");
  EXPECT_EQ(cap.topic, "respiratory / gas exchange");
  EXPECT_EQ(cap.structured_example, "solve('t_gradient', FiO2=0.21, PB='101325 Pa')");
  EXPECT_TRUE(cap.native);
  EXPECT_EQ(cap.assumptions, (std::vector<std::string>{"steady state", "sea level"}));  // the number is skipped
  EXPECT_EQ(cap.keywords, std::vector<std::string>{"gradient"});
  EXPECT_EQ(cap.templates, std::vector<std::string>{"Gradient: FiO2 = {FiO2}"});
  EXPECT_EQ(cap.questions, std::vector<std::string>{"gradient at FiO2 0.21?"});

  ASSERT_EQ(cap.outputs.size(), 3u);
  // A null expression and a missing one both leave the optional empty. Any other value must be a
  // valid expression node: the fault table below expects "expr": 5 to stop the load.
  EXPECT_FALSE(cap.outputs[0].expr.has_value());  // "expr": null
  ASSERT_TRUE(cap.outputs[1].expr.has_value());
  EXPECT_EQ(cap.outputs[1].expr->kind, ExprKind::Product);
  EXPECT_EQ(cap.outputs[1].meaning, "half");
  EXPECT_FALSE(cap.outputs[2].expr.has_value());  // no "expr" at all
  EXPECT_EQ(cap.outputs[2].kind, "ratio");

  ASSERT_EQ(cap.conditions.size(), 1u);
  // The text, the operator and the difference are separate fields in the pack. The loader does not
  // derive one from another, so each is checked by itself.
  EXPECT_EQ(cap.conditions[0].text, "PB > 0");
  EXPECT_EQ(cap.conditions[0].op, ConditionOp::Greater);
  EXPECT_EQ(cap.conditions[0].diff.name, "PB");
  ASSERT_EQ(cap.equations.size(), 1u);
  EXPECT_EQ(cap.equations[0].lhs.name, "H");
  EXPECT_EQ(cap.equations[0].rhs.kind, ExprKind::Product);

  // A procedure with few fields still loads: its missing lists are empty and its native flag is
  // false.
  const Capability& bare = model().procedures[1];
  EXPECT_EQ(bare.key, "t_bare");
  EXPECT_FALSE(bare.native);
  EXPECT_TRUE(bare.inputs.empty() && bare.outputs.empty() && bare.conditions.empty() && bare.equations.empty());
}

// An input is required unless the pack says so with a JSON boolean; a missing field and the text
// "no" both leave it required. Bounds are kept twice, as a number to compare with and as a text to
// show.
TEST_F(SmallPack, ReadsInputDeclarations) {
  const std::vector<InputSpec>& in = model().procedures[0].inputs;
  ASSERT_EQ(in.size(), 5u);
  EXPECT_EQ(in[0].symbol, "FiO2");
  EXPECT_EQ(in[0].meaning, "fraction of inspired O2");
  EXPECT_EQ(in[0].type, "number");
  EXPECT_TRUE(in[0].required);
  // Bounds are optional, so their presence is asserted before the dereferences that follow.
  ASSERT_TRUE(in[0].min && in[0].max);
  EXPECT_EQ(in[0].min->text, "0");
  EXPECT_EQ(in[0].max->text, "1");

  EXPECT_EQ(in[1].kind, "pressure");
  EXPECT_EQ(in[1].type, "");
  EXPECT_TRUE(in[1].required);  // no "required"
  EXPECT_FALSE(in[1].min || in[1].max || in[1].min_length || in[1].max_length);

  EXPECT_FALSE(in[2].required);
  EXPECT_EQ(in[2].choices, (std::vector<std::string>{"fast", "slow"}));

  EXPECT_TRUE(in[3].required);  // "required": "no" is not a boolean
  EXPECT_EQ(in[3].min->value, -3.0);
  EXPECT_EQ(in[3].min->text, "-3");
  EXPECT_EQ(in[3].max->value, 0.5);
  EXPECT_EQ(in[3].max->text, "0.5");

  // An empty optional never equals a number, so this comparison needs no earlier check that the
  // bound is present.
  EXPECT_EQ(in[4].min_length, 1u);
  EXPECT_EQ(in[4].max_length, 10u);
}

TEST_F(SmallPack, ReadsRelations) {
  ASSERT_EQ(model().formulas.size(), 1u);
  const Relation& rel = model().formulas[0];
  EXPECT_EQ(rel.key, "ideal_gas");
  EXPECT_EQ(rel.name, "Ideal gas law");
  EXPECT_EQ(rel.equation, "P V = n R T");
  EXPECT_EQ(rel.lhs, "P");
  EXPECT_EQ(rel.family, "gases");
  EXPECT_TRUE(rel.dimensions_consistent);
  EXPECT_EQ(rel.assumptions, std::vector<std::string>{"ideal gas"});
  EXPECT_EQ(rel.requires_, std::vector<std::string>{"gas"});
  EXPECT_EQ(rel.excludes, std::vector<std::string>{"liquid"});
  EXPECT_EQ(rel.examples, std::vector<std::string>{"P for n = 1 mol"});
  EXPECT_EQ(rel.residual_terms.size(), 2u);
  EXPECT_TRUE(rel.residual_bounded.empty());

  // "order" decides which symbols are read and in what order; the unused
  // symbol's bad default is never looked at.
  ASSERT_EQ(rel.order.size(), 2u);
  const RelationSymbol& p = rel.order[0];
  EXPECT_EQ(p.name, "P");
  EXPECT_EQ(p.kind, "pressure");
  EXPECT_EQ(p.role, "plain");  // an empty text reads as missing
  EXPECT_EQ(p.sign, "any");
  EXPECT_FALSE(p.default_.has_value());
  const RelationSymbol& t = rel.order[1];
  EXPECT_EQ(t.name, "T");
  EXPECT_EQ(t.desc, "temperature");
  EXPECT_EQ(t.sign, "positive");
  ASSERT_TRUE(t.default_.has_value());
  EXPECT_EQ(t.default_->value, 310.15);
  EXPECT_EQ(t.default_->unit, "K");
  EXPECT_EQ(t.default_->assumption, "body temperature");
  EXPECT_EQ(t.default_->unless, std::vector<std::string>{"cold"});

  // The forms are grouped by a symbol's name, and each name has a list whose order is kept. T has
  // two forms, and the second is recognised by its constant 7.
  ASSERT_EQ(rel.forms.size(), 2u);
  const std::vector<RelationForm>& for_p = rel.forms.at("P");
  ASSERT_EQ(for_p.size(), 1u);
  EXPECT_EQ(for_p[0].form.name, "T");
  ASSERT_TRUE(for_p[0].alt.has_value());
  EXPECT_EQ(for_p[0].alt->x, 2.0);
  EXPECT_EQ(for_p[0].variants.size(), 2u);
  EXPECT_EQ(for_p[0].terms.size(), 1u);
  const std::vector<RelationForm>& for_t = rel.forms.at("T");
  ASSERT_EQ(for_t.size(), 2u);
  // An "alt" that is not an object counts as missing, and so do "variants" that are not an array.
  // An "alt" object that is no known expression still stops the load, as the fault table below
  // shows.
  EXPECT_FALSE(for_t[0].alt.has_value());  // not an object
  EXPECT_TRUE(for_t[0].variants.empty());  // not an array
  EXPECT_EQ(for_t[0].bounded_terms.size(), 1u);
  EXPECT_EQ(for_t[1].form.x, 7.0);
}

// ---- faults ----

TEST(PackLoad, FaultsStopTheLoadWithTheirMessage) {
  // Completes a relation with the members it must have besides its symbols. Leaving one of them
  // out is a fault by itself, as the shorter rows below show.
  const std::string ends = R"(, "forms": {}, "residual_terms": [], "residual_bounded": []})";
  // Many rows add just enough to pass one check and fail at the next, so they also fix the order
  // of the checks. A form with a bad "alt" and no "terms" reports the bad "alt", which shows that
  // "alt" is read first. The exponent 9223372036854775808 is 2**63, one more than a signed 64-bit
  // integer can hold.
  const struct {
    std::string pack;
    std::string fault;
  } cases[] = {
      {"[1]", "no kinds"},
      {"{}", "no kinds"},
      {R"({"kinds": [], "relations": []})", "no kinds"},
      {R"({"kinds": {}, "procedures": []})", "no relations"},
      {R"({"kinds": {}, "relations": {}})", "no relations"},
      {R"({"kinds": {"speed": {"dim": ["0", "a"]}}, "relations": []})", "bad dimension of speed"},
      {R"({"kinds": {"speed": {"dim": ["1/0"]}}, "relations": []})", "bad dimension of speed"},
      {R"({"kinds": {"big": {"dim": ["9223372036854775808"]}}, "relations": []})", "bad dimension of big"},
      // Texts past the eighth are never read.
      {R"({"kinds": {"k": {"dim": ["0", "0", "0", "0", "0", "0", "0", "0", "a"]}}, "relations": []})", "(loaded)"},
      {R"({"kinds": {}, "relations": [7]})", "no symbols"},
      {R"({"kinds": {}, "relations": [{"symbols": []}]})", "no symbols"},
      {R"({"kinds": {}, "relations": [{"symbols": {}}]})", "no forms"},
      {R"({"kinds": {}, "relations": [{"symbols": {}, "forms": {"x": {}}}]})", "bad forms"},
      {R"({"kinds": {}, "relations": [{"symbols": {}, "forms": {}}]})", "expected a list"},
      {R"({"kinds": {}, "relations": [{"symbols": {}, "forms": {}, "residual_terms": []}]})", "expected a list"},
      {R"({"kinds": {}, "relations": [{"symbols": {}, "forms": {}, "residual_terms": [], "residual_bounded": [3]}]})",
       "an expression node must be an object"},
      {R"({"kinds": {}, "relations": [{"symbols": {}, "forms": {"x": [{}]}}]})", "an expression node must be an object"},
      {R"({"kinds": {}, "relations": [{"symbols": {}, "forms": {"x": [{"form": {"n": 1}}]}}]})", "expected a list"},
      {R"({"kinds": {}, "relations": [{"symbols": {}, "forms": {"x": [{"form": {"n": 1}, "alt": {"q": 1}}]}}]})",
       "unknown expression node"},
      {R"({"kinds": {}, "relations": [{"symbols": {}, "forms": {"x": [{"form": {"n": 1}, "variants": [{"s": 1}]}]}}]})",
       "bad symbol"},
      {R"({"kinds": {}, "relations": [{"symbols": {}, "forms": {"x": [{"form": {"n": 1}, "terms": [], "bounded_terms": {}}]}}]})",
       "expected a list"},
      {R"({"kinds": {}, "relations": [{"key": "r", "order": ["x", "y"], "symbols": {"x": {}})" + ends + "]}",
       "r: unknown symbol y"},
      // A symbol object that is not an object reads with every default.
      {R"({"kinds": {}, "relations": [{"order": ["x"], "symbols": {"x": 1})" + ends + "]}", "(loaded)"},
      {with_symbol(R"({"default": {"value": true}})"), "r: bad default"},
      {with_symbol(R"({"default": {"unit": "K"}})"), "r: bad default"},
      {R"({"kinds": {}, "relations": [{"order": ["x"], "symbols": {"x": {"default": {}}})" + ends + "]}",
       ": bad default"},
      {with_procedure(R"({"outputs": [{"expr": 5}]})"), "an expression node must be an object"},
      {with_procedure(R"({"outputs": [{"expr": {"f": "gamma", "a": [{"n": 1}]}}]})"), "unsupported function gamma"},
      {with_procedure(R"({"conditions": [{"text": "x > 0", "op": ">"}]})"), "an expression node must be an object"},
      {with_procedure(R"({"conditions": [1]})"), "an expression node must be an object"},
      {with_procedure(R"({"conditions": [{"text": "x > 0", "diff": {"s": "x"}, "op": "=>"}]})"),
       "unknown condition operator '=>'"},
      {with_procedure(R"({"conditions": [{"text": "x > 0", "diff": {"s": "x"}}]})"), "unknown condition operator ''"},
      {with_procedure(R"({"conditions": [{"text": "x > 0", "diff": {"s": "x"}, "op": "!="}]})"), "(loaded)"},
      {with_procedure(R"({"equations": [{"lhs": {"s": "x"}}]})"), "an expression node must be an object"},
      {with_procedure(R"({"equations": [{"lhs": {"^": [{"n": 1}]}, "rhs": {"n": 1}}]})"), "bad power"},
      {R"({"kinds": {}, "relations": [], "procedures": [1, "x", {"inputs": [7]}]})", "(loaded)"},
  };
  // The whole message has to match, prefix included. A relation without a key has an empty name,
  // so its message begins with the colon, as in ": bad default".
  for (const auto& c : cases) EXPECT_EQ(load_fault(c.pack), c.fault) << c.pack;
}

TEST(PackLoad, SyntaxErrorGivesTheReadersMessage) {
  const std::string text = "{\n  \"kinds\": {},\n  \"relations\": [}\n}";
  // The expected text comes from the JSON reader itself, so the loader must pass its message on
  // unchanged, with no prefix.
  EXPECT_EQ(load_fault(text), parse_json(text).error());
  // The first check would also hold for a message without a position, so this one looks for it.
  // The stray brace stands on the third line of the text.
  EXPECT_NE(load_fault(text).find(" at line 3 column "), std::string::npos) << load_fault(text);
}

TEST(PackLoad, FirstFaultInReadingOrderWins) {
  // Each piece is one pack member with a single fault. They are joined below in the reverse of the
  // reading order, so the position in the text cannot explain which fault is reported.
  const std::string bad_kind = R"("kinds": {"k": {"dim": ["x"]}})";
  const std::string bad_relation = R"("relations": [{"symbols": 0}])";
  const std::string bad_procedure = R"("procedures": [{"outputs": [{"expr": 1}]}])";
  // Kinds come before relations, relations before procedures, whatever the key order in the text.
  EXPECT_EQ(load_fault("{" + bad_procedure + ", " + bad_relation + ", " + bad_kind + "}"), "bad dimension of k");
  // With valid kinds the next fault in line shows: the relation's, although the bad procedure
  // stands before it in the text.
  EXPECT_EQ(load_fault(R"({"kinds": {}, )" + bad_procedure + ", " + bad_relation + "}"), "no symbols");
  // Within a relation: symbols, then forms, then the residual lists.
  EXPECT_EQ(load_fault(R"({"kinds": {}, "relations": [{"symbols": {}, "forms": 1, "residual_terms": 1}]})"), "no forms");
  // The fault reported is that of the empty form, which proves that the symbol's default of 1 was
  // passed over. Had it counted as a default, "r: bad default" would have come first, because
  // symbols are read before forms.
  EXPECT_EQ(load_fault(R"({"kinds": {}, "relations": [{"key": "r", "order": ["x"], "symbols": {"x": {"default": 1}},
      "forms": {"f": [{}]}}]})"),
            "an expression node must be an object");  // a default that is not an object is no default
  // Within a procedure: inputs, outputs, conditions, equations.
  EXPECT_EQ(load_fault(with_procedure(R"({"equations": [{}], "outputs": [{"expr": {"s": 2}}]})")), "bad symbol");
}

// ---- lenient fields ----

TEST(PackLoad, OptionalBlocksMayBeMissing) {
  const ModelData m = load_ok(R"({"kinds": {}, "relations": []})");
  EXPECT_TRUE(m.procedures.empty() && m.formulas.empty() && m.kinds.empty() && m.labels.empty() && m.forms.empty());
  // A missing "terms" block is a JSON null, so callers can tell it from a block that is present.
  EXPECT_TRUE(m.terms.is_null());
  EXPECT_EQ(m.model, "");

  // Mistyped optional blocks read as missing; "terms" is kept whatever it is.
  const ModelData typed = load_ok(
      R"({"kinds": {}, "relations": [], "procedures": {}, "labels": [], "forms": {}, "terms": 3, "model": 1})");
  EXPECT_TRUE(typed.procedures.empty() && typed.labels.empty() && typed.forms.empty());
  // No type is demanded of "terms", so even a bare number is kept as it was written.
  EXPECT_EQ(write_json(typed.terms), "3");
  EXPECT_EQ(typed.model, "");
}

TEST(PackLoad, KindObjectsAreLenient) {
  // A kind that is not an object still gets an entry, with every field at its default. In "b" each
  // field has the wrong type and reads as missing; its "dim" is a text where a list is needed.
  const ModelData m = load_ok(R"({"kinds": {
      "a": 5,
      "b": {"unit": 7, "difference": "yes", "dim": "1"},
      "c": {"unit": "m"},
      "c": {"unit": "s"}
    }, "relations": []})");
  // Three and not four, because the two entries named "c" end up as one.
  ASSERT_EQ(m.kinds.size(), 3u);
  EXPECT_EQ(m.kinds.at("a").unit, "");
  EXPECT_EQ(m.kinds.at("a").dim, Dimension{});
  EXPECT_EQ(m.kinds.at("b").unit, "");
  EXPECT_FALSE(m.kinds.at("b").difference);
  EXPECT_EQ(m.kinds.at("b").dim, Dimension{});
  EXPECT_EQ(m.kinds.at("c").unit, "s");  // a name met again replaces the earlier kind
}

TEST(PackLoad, DimensionTexts) {
  // Each expected text has eight exponents. Shorter lists are filled with zeros and a ninth text
  // is dropped. Fractions and decimals come out in lowest terms, so "-4/6" gives -2/3 and "0.25"
  // gives 1/4, and blanks around a number are ignored.
  const struct {
    const char* dim;
    const char* exponents;
  } cases[] = {
      {R"(["0", "1", "-2"])", "0 1 -2 0 0 0 0 0"},
      {R"(["1", "2", "3", "4", "5", "6", "7", "8", "9"])", "1 2 3 4 5 6 7 8"},
      {R"(["1/2", " 0.5 ", "-4/6", "0.25"])", "1/2 1/2 -2/3 1/4 0 0 0 0"},
      {R"([1, "1", null, "2"])", "1 2 0 0 0 0 0 0"},  // non-texts are skipped before counting
      {R"([])", "0 0 0 0 0 0 0 0"},
  };
  for (const auto& c : cases) {
    const ModelData m = load_ok(std::string(R"({"kinds": {"k": {"dim": )") + c.dim + R"(}}, "relations": []})");
    // When a load fails, load_ok has already recorded it and returned a pack without kinds. The
    // guard keeps at() from throwing, so the remaining rows still run.
    if (m.kinds.count("k")) {
      EXPECT_EQ(dimension_text(m.kinds.at("k").dim), c.exponents) << c.dim;
    }
  }
}

TEST(PackLoad, InputBoundsKeepTheirText) {
  // CPython's repr of the bound as a float, or the integer's own text.
  const std::vector<std::string> lines = testing::data_lines("pack_bounds.txt");
  // Without this check an empty data file would let the loop below pass while testing nothing.
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    // A line holds three fields: the bound as JSON, the repr of the double it must give, and the
    // text that must be kept. A "-" in the second field says that the JSON must give no bound at
    // all.
    const std::vector<std::string> f = testing::split_blanks(line);
    ASSERT_EQ(f.size(), 3u) << line;
    // The same JSON goes into both fields, so the lower and the upper bound are held to the same
    // reading.
    const ModelData m = load_ok(with_procedure(R"({"inputs": [{"min": )" + f[0] + R"(, "max": )" + f[0] + "}]}"));
    const InputSpec& in = m.procedures.at(0).inputs.at(0);
    if (f[1] == "-") {
      EXPECT_FALSE(in.min.has_value() || in.max.has_value()) << f[0];
      continue;
    }
    ASSERT_TRUE(in.min.has_value() && in.max.has_value()) << f[0];
    // Comparing reprs lets the data file state the expected double as text, and a difference in
    // the last bit would still show.
    EXPECT_EQ(float_repr(in.min->value), f[1]) << f[0];
    EXPECT_EQ(in.min->text, f[2]) << f[0];
    EXPECT_EQ(in.max->text, f[2]) << f[0];
  }
  // A number inside a text is no bound, and neither is null; both load without a fault.
  const ModelData m = load_ok(with_procedure(R"({"inputs": [{"min": "1", "max": null}]})"));
  EXPECT_FALSE(m.procedures[0].inputs[0].min || m.procedures[0].inputs[0].max);
}

TEST(PackLoad, LengthBoundsAreWholeNumbersOnly) {
  // What decides is how the number is written and not only its value: 1.0, 1e2 and -0 are whole
  // numbers but are refused as lengths. The largest accepted value is 2**64 - 1, and one more
  // gives no bound instead of wrapping round to 0. A refused length is treated as missing and does
  // not stop the load.
  const struct {
    const char* json;
    std::optional<std::uint64_t> length;
  } cases[] = {
      {"0", 0},
      {"1", 1},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", std::nullopt},
      {"1.0", std::nullopt},
      {"-1", std::nullopt},
      {"-0", std::nullopt},
      {"1e2", std::nullopt},
      {"\"3\"", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string field = c.json;
    const ModelData m = load_ok(with_procedure(R"({"inputs": [{"min_length": )" + field + R"(, "max_length": )" + field + "}]}"));
    const InputSpec& in = m.procedures.at(0).inputs.at(0);
    EXPECT_EQ(in.min_length, c.length) << c.json;
    EXPECT_EQ(in.max_length, c.length) << c.json;
  }
}

TEST(PackLoad, RelationDefaultValues) {
  // Texts follow CPython's float() without digit underscores; see pack_default_text.txt.
  const std::vector<std::string> lines = testing::data_lines("pack_default_text.txt");
  ASSERT_FALSE(lines.empty());
  // Each line holds a JSON value, a tab and the expected outcome. An outcome that starts with "!"
  // is the message of a fault; any other is the repr of the double that must be read.
  for (const std::string& line : lines) {
    // The line is split at its first tab and not at blanks, so the JSON value may itself contain
    // spaces.
    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string json_text = line.substr(0, tab);
    const std::string expected = line.substr(tab + 1);
    Result<ModelData> r = load_pack(with_symbol(R"({"default": {"value": )" + json_text + "}}"));
    // The fault is compared before anything is read from the result, since a pack that failed to
    // load has no relation to look into.
    if (expected[0] == '!') {
      EXPECT_EQ(r.ok() ? "(loaded)" : r.error().message(), expected.substr(1)) << json_text;
      continue;
    }
    ASSERT_TRUE(r.ok()) << json_text << ": " << r.error().message();
    EXPECT_EQ(float_repr(r->formulas[0].order[0].default_->value), expected) << json_text;
  }
  // A number whose text does not read as a finite double gives 0.0.
  const struct {
    const char* json;
    double value;
  } numbers[] = {{"2", 2.0}, {"-2.5e3", -2500.0}, {"1e999", 0.0}, {"-1e999", 0.0}};
  // A JSON number that is too large still loads and gives 0.0, whereas a value of the wrong type,
  // such as true, stops the load with "bad default".
  for (const auto& c : numbers) {
    const ModelData m = load_ok(with_symbol(std::string(R"({"default": {"value": )") + c.json + "}}"));
    EXPECT_EQ(m.formulas.at(0).order.at(0).default_->value, c.value) << c.json;
  }
}

TEST(PackLoad, RelationSymbolOptionalFields) {
  // Fields of the wrong type read as missing and do not stop the load. What they fall back to
  // differs by field: "role" becomes "plain", "sign" becomes "any", and "kind" and "unit" become
  // empty texts. In "unless" only the number is skipped, and the texts around it keep their order.
  const ModelData m = load_ok(with_symbol(R"({"role": 3, "sign": null, "kind": 1,
      "default": {"value": 1, "unit": 2, "assumption": 3, "unless": ["a", 4, "b"]}})"));
  const RelationSymbol& s = m.formulas.at(0).order.at(0);
  EXPECT_EQ(s.role, "plain");
  EXPECT_EQ(s.sign, "any");
  EXPECT_EQ(s.kind, "");
  ASSERT_TRUE(s.default_.has_value());
  EXPECT_EQ(s.default_->unit, "");
  // The assumption is an optional, so a missing one can be told from an empty text; the unit above
  // has no such distinction.
  EXPECT_FALSE(s.default_->assumption.has_value());
  EXPECT_EQ(s.default_->unless, (std::vector<std::string>{"a", "b"}));
}

// ---- lookups ----

TEST(FindProcedure, MatchesTheKeyExactlyAndTakesTheFirst) {
  // Two procedures share the key "hp_a" and differ in name, so the name shows which one was found.
  // The loader accepts the repeated key and keeps both, unlike a repeated kind, where the later
  // one replaces the earlier.
  const ModelData m = load_ok(R"({"kinds": {}, "relations": [],
      "procedures": [{"key": "hp_a", "name": "first"}, {"key": "hp_b"}, {"key": "hp_a", "name": "second"}]})");
  const Capability* a = find_procedure(m.procedures, "hp_a");
  // Null is the answer for a key that is not there, so the result is asserted before its name is
  // read.
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->name, "first");
  // The key is compared as it stands: letter case is not folded and a trailing blank is not
  // trimmed.
  EXPECT_EQ(find_procedure(m.procedures, "HP_A"), nullptr);
  EXPECT_EQ(find_procedure(m.procedures, "hp_a "), nullptr);
  EXPECT_EQ(find_procedure(m.procedures, ""), nullptr);
  // The same lookup also takes the list of relations. That list is empty here, so a key that
  // exists among the procedures is not found in it.
  EXPECT_EQ(find_procedure(m.formulas, "hp_a"), nullptr);
}

}  // namespace
}  // namespace dwem
