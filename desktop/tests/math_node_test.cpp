/*
 * Checks how a JSON tree is read into a math node: which trees are refused and with what message,
 * which are accepted, and what the accepted ones hold. The two tables send each text through
 * read_math_node, by way of read(), and through validate_math_node, and the two must agree on the
 * fault or its absence. The later tests look only at the nodes read: the bar of a fraction, and
 * the parts, texts, alignment and width of other kinds.
 */
#include "math/math_node.h"

#include <gtest/gtest.h>

#include "json/json.h"

namespace qelmor::math {
namespace {

MathRead read(std::string_view json) {
  auto parsed = dwem::parse_json(json);
  EXPECT_TRUE(parsed.ok()) << json;
  return read_math_node(parsed.value());
}

TEST(ReadMathNode, ReportsTheFirstFault) {
  struct Case {
    const char* json;
    const char* error;
  };
  // The count in a message leaves out the kind itself, so ["^", ["i", "x"]] has 1 argument. A
  // known kind with a wrong count can get the same "unknown node" message as an unknown kind. In
  // "m" the rows hold cells and the cells are nodes: [["i", "x"]] is one row whose first cell is
  // the bare text "i", hence not a node. 1e999 parses as JSON but is refused as a width.
  const Case cases[] = {
      {R"j(["i"])j", "i: text"},
      {R"j(["i", 5])j", "i: text"},
      {R"j(["t", null])j", "t: text"},
      {R"j(["^", ["i", "x"]])j", "unknown node ^ with 1 arguments"},
      {R"j(["zz"])j", "unknown node zz with 0 arguments"},
      {R"j(["I", "x"])j", "unknown node I with 1 arguments"},
      {R"j("x")j", R"j(not a node: "x")j"},
      {R"j([])j", "not a node: []"},
      {R"j([1, 2])j", "not a node: [1,2]"},
      {R"j({"i": "x"})j", R"j(not a node: {"i":"x"})j"},
      {R"j(["g"])j", "g: row"},
      {R"j(["g", "x"])j", "g: row"},
      {R"j(["s", "1"])j", "s: em"},
      {R"j(["s"])j", "s: em"},
      {R"j(["s", 1e999])j", "s: em"},
      {R"j(["m", [5], "(", ")"])j", "m: row"},
      {R"j(["m", [["i", "x"]], "(", ")"])j", R"j(not a node: "i")j"},
      {R"j(["m", "x", "(", ")"])j", "m: rows"},
      {R"j(["m", [], "(", 1])j", "m: text"},
      {R"j(["m", [[["zz"]]], 1, 1])j", "unknown node zz with 0 arguments"},
      {R"j(["m", []])j", "unknown node m with 1 arguments"},
      {R"j(["L", "∑", null])j", "unknown node L with 2 arguments"},
      {R"j(["L", 1, null, null])j", "L: text"},
      {R"j(["L", "∑", ["zz"], ["i"]])j", "unknown node zz with 0 arguments"},
      {R"j(["a", "hat"])j", "unknown node a with 1 arguments"},
      {R"j(["a", 1, ["i", "x"]])j", "a: text"},
      {R"j(["d", "(", 1, ["i", "x"]])j", "d: text"},
      {R"j(["d", "(", ")"])j", "unknown node d with 2 arguments"},
      {R"j(["q"])j", "unknown node q with 0 arguments"},
      {R"j(["f", ["i", "x"]])j", "unknown node f with 1 arguments"},
      {R"j(["^_", ["i", "x"], ["i", "y"]])j", "unknown node ^_ with 2 arguments"},
      {R"j(["_", ["i", "x"], ["i", "y"], ["i", "z"]])j", "unknown node _ with 3 arguments"},
      // Depth first, in argument order.
      {R"j(["g", [["i", "x"], ["zz"], ["i"]]])j", "unknown node zz with 0 arguments"},
      {R"j(["f", ["g", [["i"]]], ["zz"]])j", "i: text"},
      {R"j(["^_", ["i", "x"], ["g", [["s"]]], ["g"]])j", "s: em"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    MathRead r = read(c.json);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
    // The validator builds no result to inspect, so its message must match the reader's word for
    // word.
    EXPECT_EQ(validate_math_node(dwem::parse_json(c.json).value()), c.error);
  }
}

TEST(ReadMathNode, AcceptsWhatTheKindsAllow) {
  // Empty texts, rows and matrices are allowed, the rows of a matrix may differ in length, and a
  // width may be negative.
  const char* cases[] = {
      R"j(["i", "x", 5])j",  // arguments past the text are ignored
      R"j(["i", ""])j",
      R"j(["g", []])j",
      R"j(["m", [], "(", ")"])j",
      R"j(["m", [[], [["n", "1"]]], "", "", 7])j",
      R"j(["L", "∑", null, null])j",
      R"j(["s", -0.5])j",
      R"j(["q", ["i", "x"], ["n", "3"], "junk"])j",
      R"j(["f", ["i", "a"], ["i", "b"], {"not": "checked"}])j",
  };
  for (const char* json : cases) {
    SCOPED_TRACE(json);
    EXPECT_TRUE(read(json).ok());
    EXPECT_EQ(validate_math_node(dwem::parse_json(json).value()), "");
  }
}

TEST(ReadMathNode, FractionKeepsItsRuleUnlessTheThirdArgumentIsTheInteger0) {
  struct Case {
    const char* third;
    bool bar;
  };
  // The text is pasted in before the closing bracket, so ", 0" makes the third argument 0.
  // Spelling decides: -0 still counts as the integer, while 0.0 and 0e0 do not and keep the bar.
  const Case cases[] = {{"", true}, {", 0", false}, {", -0", false}, {", 0.0", true},
                        {", 0e0", true}, {", false", true}, {", \"0\"", true}, {", 1", true}};
  for (const Case& c : cases) {
    const std::string json = std::string(R"j(["f", ["i", "a"], ["i", "b"])j") + c.third + "]";
    SCOPED_TRACE(json);
    MathRead r = read(json);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.node().bar, c.bar);
  }
}

TEST(ReadMathNode, ReadsPartsAndTexts) {
  MathRead op = read(R"j(["L", "∑", null, ["i", "n"]])j");
  ASSERT_TRUE(op.ok());
  EXPECT_EQ(op.node().text, "∑");
  // A null limit is accepted and leaves that part absent, without moving the other limit into its
  // place.
  EXPECT_EQ(op.node().lower(), nullptr);
  ASSERT_NE(op.node().upper(), nullptr);
  EXPECT_EQ(op.node().upper()->text, "n");

  MathRead both = read(R"j(["L", "∫", ["n", "0"], ["n", "1"]])j");
  ASSERT_TRUE(both.ok());
  EXPECT_EQ(both.node().lower()->text, "0");
  EXPECT_EQ(both.node().upper()->text, "1");

  // After the base comes the subscript and then the superscript, although the kind is spelled
  // "^_".
  MathRead scripts = read(R"j(["^_", ["i", "x"], ["n", "1"], ["n", "2"]])j");
  ASSERT_TRUE(scripts.ok());
  EXPECT_EQ(scripts.node().sub()->text, "1");
  EXPECT_EQ(scripts.node().sup()->text, "2");
  MathRead sup = read(R"j(["^", ["i", "x"], ["n", "2"]])j");
  EXPECT_EQ(sup.node().sub(), nullptr);
  EXPECT_EQ(sup.node().sup()->text, "2");

  MathRead root = read(R"j(["q", ["i", "x"]])j");
  EXPECT_EQ(root.node().index(), nullptr);

  MathRead delimited = read(R"j(["d", "", ")", ["i", "x"]])j");
  EXPECT_EQ(delimited.node().text, "");
  EXPECT_EQ(delimited.node().close, ")");

  struct Align {
    const char* json;
    const char* align;
  };
  // The alignment falls back to "c" both when it is missing and when it is not a text.
  for (const Align& a : {Align{R"j(["m", [], "(", ")"])j", "c"}, Align{R"j(["m", [], "(", ")", "rl"])j", "rl"},
                         Align{R"j(["m", [], "(", ")", 5])j", "c"}}) {
    MathRead m = read(a.json);
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m.node().align, a.align);
  }
  MathRead space = read(R"j(["s", 0.17])j");
  EXPECT_EQ(space.node().em, 0.17);
}

}  // namespace
}  // namespace qelmor::math
