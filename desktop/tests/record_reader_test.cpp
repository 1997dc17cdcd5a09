// The record reader rules on both carried documents: object and array forms,
// missing, duplicate and unknown fields, wrong types, invalid lengths,
// trailing characters and the nesting limit, each with its exact message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/model_document.h"
#include "data/model_index.h"

namespace qelmor {
namespace {

const std::string kTopic = R"({"name": "Respiratory", "caps": [["hp_a", "A", "procedure"]]})";
// Writes one model in object form. The topics argument replaces the whole list, brackets included,
// so a test can also pass something that is not a list.
std::string entry(const std::string& id, const std::string& topics = "[" + kTopic + "]") {
  return R"({"id": ")" + id + R"(", "display": "D", "field": "F", "summary": "S", "version": "1", "topics": )" + topics +
         "}";
}

struct IndexCase {
  const char* name;
  std::string text;
  std::string error;  // empty: reads
};

// Each message is compared whole. Faults against the record rules end in a path to the value; a
// text that is cut short is reported by line and column instead.
TEST(IndexReader, FollowsTheRecordRules) {
  // In a path, a field of an object is written by name and an element of an array by position, so
  // a topic is at [0].topics[0] in the object form but at [0][5][0] in the array form, topics
  // being the sixth element. An array with too few elements is an invalid length, one with too
  // many has trailing characters. The cut text has 149 characters, so its end is reported at
  // column 150.
  const std::vector<IndexCase> cases = {
      {"object form", "[" + entry("m") + "]", ""},
      {"blanks after the document", "[" + entry("m") + "] \n\t\r", ""},
      {"unknown key skipped with any value", R"([{"id": "m", "extra": {"deep": [1, {"x": null}]}, "display": "D",
          "field": "F", "summary": "S", "version": "1", "topics": []}])",
       ""},
      {"array form", R"([["m", "D", "F", "S", "1", [["Respiratory", []]]]])", ""},
      {"empty caps", R"([{"id": "m", "display": "D", "field": "F", "summary": "S", "version": "1",
          "topics": [{"name": "T", "caps": []}]}])",
       ""},
      {"short entry array", R"([["m", "D", "F", "S", "1"]])",
       "invalid length 5, expected struct IndexModel with 6 elements at [0]"},
      {"long entry array", R"([["m", "D", "F", "S", "1", [], "x"]])", "trailing characters at [0]"},
      {"short topic array", R"([["m", "D", "F", "S", "1", [["T"]]]])",
       "invalid length 1, expected struct IndexTopic with 2 elements at [0][5][0]"},
      {"short triple", "[" + entry("m", R"([{"name": "T", "caps": [["hp_a", "A"]]}])") + "]",
       "invalid length 2, expected a tuple of size 3 at [0].topics[0].caps[0]"},
      {"long triple", "[" + entry("m", R"([{"name": "T", "caps": [["hp_a", "A", "procedure", "x"]]}])") + "]",
       "trailing characters at [0].topics[0].caps[0]"},
      {"triple not an array", "[" + entry("m", R"([{"name": "T", "caps": ["hp_a"]}])") + "]",
       "invalid type: string \"hp_a\", expected a tuple of size 3 at [0].topics[0].caps[0]"},
      {"duplicate field", R"([{"id": "m", "id": "n", "display": "D", "field": "F", "summary": "S", "version": "1",
          "topics": []}])",
       "duplicate field `id` at [0]"},
      {"missing field", R"([{"id": "m", "display": "D", "field": "F", "version": "1", "topics": []}])",
       "missing field `summary` at [0]"},
      {"null for a text", R"([{"id": null, "display": "D", "field": "F", "summary": "S", "version": "1",
          "topics": []}])",
       "invalid type: null, expected a string at [0].id"},
      {"number for a text", "[" + entry("m", R"([{"name": 7, "caps": []}])") + "]",
       "invalid type: integer `7`, expected a string at [0].topics[0].name"},
      {"object for a list", "[" + entry("m", "{}") + "]", "invalid type: map, expected a sequence at [0].topics"},
      {"text for a record", R"(["m"])", "invalid type: string \"m\", expected struct IndexModel at [0]"},
      {"not a list", R"({"id": "m"})", "invalid type: map, expected a sequence"},
      {"case matters in keys", R"([{"ID": "m", "display": "D", "field": "F", "summary": "S", "version": "1",
          "topics": []}])",
       "missing field `id` at [0]"},
      {"trailing characters", "[" + entry("m") + "] x", "trailing characters"},
      {"cut short", "[" + entry("m"), "unexpected end of input at line 1 column 150"},
      {"nesting past the limit", std::string(129, '[') + std::string(129, ']'), "recursion limit exceeded"},
  };
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<IndexModel> models;
    // A set fault means the read failed. The text after << is only evaluated when the check fails,
    // so *fault is not touched on success.
    const MaybeFault fault = read_index_document(c.text, models);
    if (c.error.empty()) {
      EXPECT_FALSE(fault) << *fault;
    } else {
      // Stops this test before *fault is read when there is none.
      ASSERT_TRUE(fault);
      EXPECT_EQ(*fault, c.error);
    }
  }
}

TEST(IndexReader, ArrayAndObjectFormsReadAlike) {
  std::vector<IndexModel> from_object;
  std::vector<IndexModel> from_array;
  ASSERT_FALSE(read_index_document("[" + entry("m") + "]", from_object));
  // The array form gives the values in the order of the fields, at every level: model, topic and
  // capability.
  ASSERT_FALSE(read_index_document(R"([["m", "D", "F", "S", "1", [["Respiratory", [["hp_a", "A", "procedure"]]]]]])",
                                   from_array));
  ASSERT_EQ(from_object.size(), 1u);
  ASSERT_EQ(from_array.size(), 1u);
  // One set of checks runs over both results, so the two forms cannot drift apart unnoticed.
  for (const std::vector<IndexModel>* models : {&from_object, &from_array}) {
    const IndexModel& m = models->front();
    EXPECT_EQ(m.id, "m");
    EXPECT_EQ(m.summary, "S");
    ASSERT_EQ(m.topics.size(), 1u);
    EXPECT_EQ(m.topics[0].name, "Respiratory");
    ASSERT_EQ(m.topics[0].caps.size(), 1u);
    EXPECT_EQ(m.topics[0].caps[0].key, "hp_a");
    EXPECT_EQ(m.topics[0].caps[0].title, "A");
    EXPECT_EQ(m.topics[0].caps[0].kind, "procedure");
  }
}

TEST(IndexLoad, KeepsOnlyTheCarriedModelsInDocumentOrder) {
  // The same carried id appears twice, first with no topics and then with one. Both are kept, and
  // the differing topic counts show that the order is that of the document.
  const std::string text = "[" + entry("other") + "," + entry("human_physiology", "[]") + "," +
                           entry("human_physiology") + "]";
  const std::vector<IndexModel> kept = load_model_index(text);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_TRUE(kept[0].topics.empty());
  EXPECT_EQ(kept[1].topics.size(), 1u);
  EXPECT_TRUE(load_model_index("[" + entry("other") + "]").empty());
}

TEST(IndexLoadDeathTest, ABrokenCarriedIndexStopsTheProgram) {
  // Loading ends the process, so it runs in a child whose exit status and error output are
  // checked. The expected text is a regular expression, which is why the brackets of the path are
  // escaped.
  EXPECT_EXIT(load_model_index(R"([{"id": "human_physiology"}])"), testing::ExitedWithCode(70),
              "QELMOR: the bundled index is valid: missing field `display` at \\[0\\]");
}

// Wraps a caps value in a small document. Whatever is passed as more goes right after it, so it
// must begin with a comma.
std::string document(const std::string& caps, const std::string& more = "") {
  return R"({"id": "m", "display": "M", "caps": )" + caps + more + "}";
}

struct DocumentCase {
  const char* name;
  std::string text;
  std::string error;  // empty: reads
};

// The same record rules on the larger document, with maps added: a map key appears in the path
// like a field name, as in caps.k. A failed read must also leave the document empty.
TEST(DocumentReader, FollowsTheRecordRules) {
  // The array form of CapData lists name, kind, purpose, eq, math, conditions, cond_math, outputs,
  // question, target and example. Output and Explain arrays may stop early, as ["y", "m"] and
  // ["s"] do. Null is accepted for math and target but not for cond_math as a whole, only for its
  // elements. A style must be an integer from 0 to 255: 300 and -1 are invalid values, while 1.5
  // is already the wrong type. Cutting after 20 characters ends inside "display", before its
  // closing quote, hence an unterminated string at column 21.
  const std::vector<DocumentCase> cases = {
      {"only a name", document(R"({"k": {"name": "N"}})"), ""},
      {"every field", document(R"({"k": {"name": "N", "kind": "procedure", "purpose": "P", "eq": [["x", 0], ["2", 1]],
          "math": ["i", "x"], "conditions": ["x > 0", 5], "cond_math": [null, ["i", "x"]],
          "outputs": [{"symbol": "y", "meaning": "m", "unit": ""}], "question": "q", "target": "y",
          "example": {"x": ["1", ""]}}})"),
       ""},
      {"records in array form", document(R"({"k": ["N", "procedure", "", [], null, [], [], [["y", "m"]], "", null, {}]})",
                                         R"(, "explain": {"k": ["s"]})"),
       ""},
      {"unknown keys skipped", document(R"({"k": {"name": "N", "notes": [1, 2]}})", R"(, "field": "F", "topics": 3)"),
       ""},
      {"null math and target", document(R"({"k": {"name": "N", "math": null, "target": null}})"), ""},
      {"no name", document(R"({"k": {"kind": "procedure"}})"), "missing field `name` at caps.k"},
      {"empty CapData array", document(R"({"k": []})"),
       "invalid length 0, expected struct CapData with 11 elements at caps.k"},
      {"CapData array too long", document(R"({"k": ["N", "", "", [], null, [], [], [], "", null, {}, 1]})"),
       "trailing characters at caps.k"},
      {"duplicate field in CapData", document(R"({"k": {"name": "N", "name": "O"}})"),
       "duplicate field `name` at caps.k"},
      {"eq style too large", document(R"({"k": {"name": "N", "eq": [["x", 300]]}})"),
       "invalid value: integer `300`, expected u8 at caps.k.eq[0][1]"},
      {"eq style negative", document(R"({"k": {"name": "N", "eq": [["x", -1]]}})"),
       "invalid value: integer `-1`, expected u8 at caps.k.eq[0][1]"},
      {"eq style a fraction", document(R"({"k": {"name": "N", "eq": [["x", 1.5]]}})"),
       "invalid type: floating point `1.5`, expected u8 at caps.k.eq[0][1]"},
      {"eq pair short", document(R"({"k": {"name": "N", "eq": [["x"]]}})"),
       "invalid length 1, expected a tuple of size 2 at caps.k.eq[0]"},
      {"eq pair long", document(R"({"k": {"name": "N", "eq": [["x", 0, 1]]}})"), "trailing characters at caps.k.eq[0]"},
      {"example pair with a number", document(R"({"k": {"name": "N", "example": {"x": ["1", 2]}}})"),
       "invalid type: integer `2`, expected a string at caps.k.example.x[1]"},
      {"example not a map", document(R"({"k": {"name": "N", "example": [["x", "1"]]}})"),
       "invalid type: sequence, expected a map at caps.k.example"},
      {"conditions not a list", document(R"({"k": {"name": "N", "conditions": "x > 0"}})"),
       "invalid type: string \"x > 0\", expected a sequence at caps.k.conditions"},
      {"cond_math null as a whole", document(R"({"k": {"name": "N", "cond_math": null}})"),
       "invalid type: null, expected a sequence at caps.k.cond_math"},
      {"target a number", document(R"({"k": {"name": "N", "target": 1}})"),
       "invalid type: integer `1`, expected a string at caps.k.target"},
      {"output a text", document(R"({"k": {"name": "N", "outputs": ["y"]}})"),
       "invalid type: string \"y\", expected struct Output at caps.k.outputs[0]"},
      {"explain a number", document("{}", R"(, "explain": {"k": 1})"),
       "invalid type: integer `1`, expected struct Explain at explain.k"},
      {"no caps", R"({"id": "m", "display": "M"})", "missing field `caps`"},
      {"caps a list", document("[]"), "invalid type: sequence, expected a map at caps"},
      {"trailing characters", document("{}") + " }", "trailing characters"},
      {"cut short", document("{}").substr(0, 20), "unterminated string at line 1 column 21"},
  };
  for (const DocumentCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModelDocument doc;
    const MaybeFault fault = read_model_document(c.text, doc);
    if (c.error.empty()) {
      EXPECT_FALSE(fault) << *fault;
    } else {
      ASSERT_TRUE(fault);
      EXPECT_EQ(*fault, c.error);
      // The id stands before the caps in the text, so it has been passed by the time most of these
      // faults occur. An empty id here shows that nothing read before the fault reaches the
      // caller.
      EXPECT_TRUE(doc.caps.empty());
      EXPECT_TRUE(doc.id.empty());
    }
  }
}

TEST(DocumentReader, FieldsAndDefaults) {
  ModelDocument doc;
  // The capability k and the example value x are both given twice. In a record a repeated field is
  // a fault, but these are keys of maps, where repeating is allowed.
  ASSERT_FALSE(read_model_document(
      document(R"({"bare": {"name": "Bare"}, "k": {"name": "first"}, "k": {"name": "N", "eq": [["BMI = W/H", 0], ["2", 1]],
          "math": ["g", []], "conditions": ["a", "b"], "cond_math": [null, ["i", "b"]],
          "outputs": [["y", "meaning"]], "target": null, "example": {"x": ["1", ""], "x": ["2", "kg"]}}})",
               R"(, "explain": {"k": {"short": "s", "standard": null}})"),
      doc));
  EXPECT_EQ(doc.id, "m");
  EXPECT_EQ(doc.display, "M");
  // Fields of the document that are absent become empty texts and raise no fault.
  EXPECT_TRUE(doc.dist.empty());
  EXPECT_TRUE(doc.version.empty());

  // Only the name is given here: lists, texts and maps come out empty, while math and target are
  // unset, which differs from holding an empty value.
  const CapData* bare = doc.find_cap("bare");
  ASSERT_NE(bare, nullptr);
  EXPECT_TRUE(bare->kind.empty());
  EXPECT_TRUE(bare->eq.empty());
  EXPECT_FALSE(bare->math);
  EXPECT_TRUE(bare->conditions.empty());
  EXPECT_TRUE(bare->cond_math.empty());
  EXPECT_FALSE(bare->target);
  EXPECT_TRUE(bare->example.empty());

  // A key given twice in a map keeps the later entry.
  const CapData* k = doc.find_cap("k");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->name, "N");
  ASSERT_EQ(k->eq.size(), 2u);
  EXPECT_EQ(k->eq[1].text, "2");
  EXPECT_EQ(k->eq[1].style, 1);
  ASSERT_TRUE(k->math);
  // The tree is kept as JSON and not read as a math node at this stage; written back, it is the
  // same value without blanks.
  EXPECT_EQ(dwem::write_json(*k->math), R"(["g",[]])");
  ASSERT_EQ(k->cond_math.size(), 2u);
  // The null keeps its place as an unset element, so cond_math[1] still belongs to conditions[1],
  // "b".
  EXPECT_FALSE(k->cond_math[0]);
  EXPECT_TRUE(k->cond_math[1]);
  ASSERT_EQ(k->outputs.size(), 1u);
  // The two-element array fills symbol and meaning in order, and the missing third element leaves
  // the unit empty.
  EXPECT_EQ(k->outputs[0].meaning, "meaning");
  EXPECT_TRUE(k->outputs[0].unit.empty());
  EXPECT_FALSE(k->target);
  ASSERT_EQ(k->example.size(), 1u);
  // The pair is value and then unit, and the later pair ["2", "kg"] has replaced ["1", ""]
  // completely.
  EXPECT_EQ(k->example.at("x").value, "2");
  EXPECT_EQ(k->example.at("x").unit, "kg");

  const Explain* explain = doc.find_explain("k");
  ASSERT_NE(explain, nullptr);
  EXPECT_EQ(explain->short_text, "s");
  EXPECT_FALSE(explain->standard);
  EXPECT_EQ(doc.find_cap("missing"), nullptr);
}

TEST(DocumentLoadDeathTest, ABrokenCarriedDocumentStopsTheProgram) {
  // The style 300 does not fit u8, so the load stops with status 70. The pattern has to match only
  // a part of the error output, so the path after it can be left out.
  EXPECT_EXIT(load_model_document(document(R"({"k": {"name": "N", "eq": [["x", 300]]}})")),
              testing::ExitedWithCode(70),
              "QELMOR: the bundled model document is valid: invalid value: integer `300`, expected u8");
}

}  // namespace
}  // namespace qelmor
