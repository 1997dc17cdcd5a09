// The figure kinds of answers beyond plain numbers, called directly: the
// logic text readers, the geometry of heat cells, truth tables, Karnaugh
// maps, graphs and points, the budget thresholds of the re-solving kinds,
// the order of root samples with a NaN among them, and documents that never
// hold a non-finite number.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "figure_shapes_support.h"
#include "figures/build.h"
#include "figures/kinds.h"
#include "figures/logic.h"
#include "figures/sweep.h"

namespace dwem {
namespace {

// Takes the parsed value without a check, so every text passed here has to be valid JSON; a typo
// in a literal shows up as a failed access, not as a failed expectation.
JsonValue json(std::string_view text) { return parse_json(text).value(); }

// A literal, case-sensitive search. Class names share prefixes, so an expectation that must tell
// dwemp-b from dwemp-b4 has to include the closing quote.
bool has(const std::string& body, std::string_view part) { return body.find(part) != std::string::npos; }

// Steps one character past each hit, so overlapping matches count too. A part that is a prefix of
// longer names counts those names as well: "dwemp-b" also finds "dwemp-b4".
std::size_t count(const std::string& body, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = body.find(part); at != std::string::npos; at = body.find(part, at + 1)) ++n;
  return n;
}

// Leaves the declared and the entered inputs at their defaults, so a figure built from this
// context can draw on nothing but the computed outputs. Tests that need inputs as well go through
// shape_context or fill the fields themselves.
FigureContext context_of(ComputedOutputs computed) {
  FigureContext context;
  context.computed = std::move(computed);
  return context;
}

// The context of a solved request of the shapes model.
FigureContext shape_context(std::string_view request) {
  const FigureRequest r = read_figure_request(json(request));
  const SolveResult result = solve_capability(shapes::test_model(), r.key, r.inputs, r.target);
  // EXPECT rather than ASSERT, because the ASSERT macros return without a value and do not compile
  // in a function that returns one. After a failed solve the context is therefore still built, and
  // later expectations of the same test may fail with it.
  EXPECT_EQ(result.outcome, Outcome::Solved) << request;
  return figure_context(shapes::test_model(), r.key, r.inputs, result);
}

// The clock stands still at the start time, so no time ever passes for this budget and the number
// of solves is what a test limits. The state keeps the model's address, so the model has to
// outlive it.
BudgetState budget_of(std::string_view key, std::uint64_t solves) {
  BudgetState state;
  state.clock = [] { return std::uint64_t{1000}; };
  state.start = 1000;
  state.model = &shapes::test_model();
  state.key = std::string(key);
  state.max_solves = solves;
  return state;
}

// --- Logic texts

TEST(LogicTexts, AssignmentListsAndTheirValueSpans) {
  struct Case {
    const char* text;
    std::vector<std::string> values;  // empty: none
  };
  // One bad part refuses the whole text: a repeated name, a value other than 0, 1, true, false, t
  // or f in either case, a missing separator as in "a=1b=0", a seventh assignment, or a name
  // outside ASCII even when the part before it is fine. Comma, semicolon and space all separate,
  // and both = and : assign.
  const Case cases[] = {
      {"a = 1, b = false", {"1", "false"}},
      {"a=1;b=0", {"1", "0"}},
      {"a:1 b:0", {"1", "0"}},
      {"A = TRUE", {"TRUE"}},
      {"x_1 = F", {"F"}},
      {"a = 1, a = 0", {}},
      {"a = 2", {}},
      {"a = yes", {}},
      {"a = 1.", {}},
      {"a=1b=0", {}},
      {"a=1,b=1,c=1,d=1,e=1,f=1,g=1", {}},
      {"", {}},
      {" ,; ", {}},
      {"a = ", {}},
      {"a = 1, \xc3\xa9 = 0", {}},
  };
  for (const Case& c : cases) {
    const auto read = read_assignment_list(c.text);
    if (c.values.empty()) {
      EXPECT_FALSE(read) << c.text;
      continue;
    }
    ASSERT_TRUE(read) << c.text;
    ASSERT_EQ(read->size(), c.values.size()) << c.text;
    for (std::size_t i = 0; i < read->size(); ++i) {
      const Assignment& a = (*read)[i];
      // The span is half open and counts from the start of the original text: in "a = 1, b =
      // false" the second value runs from 11 to 16. Comparing the cut text rather than a truth
      // value also shows that the user's spelling, such as TRUE, can be found again for rewriting.
      EXPECT_EQ(std::string(c.text).substr(a.value_start, a.value_end - a.value_start), c.values[i]) << c.text;
    }
  }
  // The assignment itself is well formed, but the padding brings the text to 404 characters and it
  // is refused.
  EXPECT_FALSE(read_assignment_list("a=1 " + std::string(400, ' ')));
}

TEST(LogicTexts, FormulasByTheirTokens) {
  struct Case {
    const char* text;
    std::vector<std::string> variables;  // empty: none
    std::size_t occurrences;
  };
  // The reader looks at tokens and does not parse: "a &" is accepted although its right side is
  // absent. At least one operator is needed, so a lone "a" is no formula. 0, 1, true and false are
  // literals and not variables, while any other number refuses the text. Names are case-sensitive
  // and come out in byte order, which puts "A" before "a"; seven distinct names are too many.
  const Case cases[] = {
      {"(a and b) -> c", {"a", "b", "c"}, 3},
      {"not a", {"a"}, 1},
      {"a xor A", {"A", "a"}, 2},
      {"a &", {"a"}, 1},
      {"a & 1", {"a"}, 1},
      {"true -> a", {"a"}, 1},
      {"a <=> b", {"a", "b"}, 2},
      {"a \xe2\x88\xa7 b", {"a", "b"}, 2},
      {"a AND True", {"a"}, 1},
      {"a & a | a & a | a & a | a", {"a"}, 7},
      {"a", {}, 0},
      {"a b", {}, 0},
      {"a + b", {}, 0},
      {"a < b", {}, 0},
      {"a == b", {}, 0},
      {"2 & a", {}, 0},
      {"a & 1.5", {}, 0},
      {"a - b", {}, 0},
      {"a & b & c & d & e & f & g", {}, 0},
      {"\xc3\xa9 & a", {}, 0},
  };
  for (const Case& c : cases) {
    const auto read = read_logic_formula(c.text);
    if (c.variables.empty()) {
      EXPECT_FALSE(read) << c.text;
      continue;
    }
    ASSERT_TRUE(read) << c.text;
    EXPECT_EQ(read->variables, c.variables) << c.text;
    // Variables are listed once but occurrences count every appearance, since each one has to be
    // replaced: the formula with seven times a has one variable and seven occurrences.
    EXPECT_EQ(read->occurrences.size(), c.occurrences) << c.text;
  }
}

TEST(LogicTexts, SubstitutionWritesTheLiteralsOfARow) {
  const std::string text = "(a and b) -> a";
  const auto formula = read_logic_formula(text);
  ASSERT_TRUE(formula);
  // Sets a to 1 and every other name, here b, to 0.
  const auto bit = [](std::string_view name) { return name == "a" ? 1 : 0; };
  // Replacement goes by the recorded positions and not by searching for the name, so the letter a
  // inside "and" stays as it is.
  EXPECT_EQ(substitute_variables(text, formula->occurrences, bit, "1", "0"), "(1 and 0) -> 1");
  // The words are longer than the one-letter names, so each replacement shifts the text behind it.
  // The last a still lands correctly because the positions refer to the original text.
  EXPECT_EQ(substitute_variables(text, formula->occurrences, bit, "true", "false"), "(true and false) -> true");
  EXPECT_TRUE(reads_as_logic_expression("a = 1"));
  EXPECT_TRUE(reads_as_logic_expression("a or b"));
  EXPECT_FALSE(reads_as_logic_expression("12 mmHg"));
}

// --- Heat cells

TEST(HeatCells, GeometryShadesAndLabels) {
  std::string body;
  // The largest magnitude, 4, sets the scale. The expected opacities fit 0.12 + 0.78 * |v| / 4:
  // the entry 1 gives 0.32, -2 gives 0.51 and 4 gives 0.90. The sign picks the class instead,
  // dwemp-hp or dwemp-hn.
  figure_heat_cells(body, {{1, -2}, {0.5, 4}}, {"r1", "r2"}, {"c1", "c2"}, "");
  EXPECT_TRUE(has(body, R"(<rect class="dwemp-hp" x="237.0" y="52.0" width="69.0" height="69.0" fill-opacity="0.32"/>)"));
  EXPECT_TRUE(has(body, R"(<rect class="dwemp-hn" x="307.0" y="52.0" width="69.0" height="69.0" fill-opacity="0.51"/>)"));
  EXPECT_TRUE(has(body, R"(x="307.0" y="122.0" width="69.0" height="69.0" fill-opacity="0.90"/>)"));
  EXPECT_TRUE(has(body, R"(font-size="14">4</text>)"));
  EXPECT_TRUE(has(body, R"(<text class="dwemp-lt" x="272.0" y="207.0" text-anchor="middle" font-size="12">c1</text>)"));

  body.clear();
  // A table whose finite entries are all zero has no magnitude to divide by; its zeros get the
  // faintest shade and the positive class. The NaN cell becomes an unshaded frame, which is why
  // three and not four cells are counted.
  figure_heat_cells(body, {{0, std::nan("")}, {0, 0}}, {}, {}, "note");
  EXPECT_TRUE(has(body, R"(<rect class="dwemp-f" x="307.0" y="52.0" width="70.0" height="70.0"/>)"));
  EXPECT_EQ(count(body, "fill-opacity=\"0.12\""), 3u);
  EXPECT_EQ(count(body, "dwemp-hp"), 3u);
  // The note has to come first, with its backing rectangle before its text, because SVG paints in
  // document order and a later rectangle would cover the words.
  EXPECT_TRUE(body.starts_with(R"(<rect class="dwemp-mb" x="93.0" y="4.6" width="42.1" height="22.0" rx="3"/>)"
                               R"(<text class="dwemp-mt" x="96" y="20">note</text>)"));

  const auto table = [](std::size_t rows, std::size_t cols) {
    return std::vector<std::vector<double>>(rows, std::vector<double>(cols, 1.0));
  };
  body.clear();
  figure_heat_cells(body, table(12, 12), {}, {}, "");
  // 144 cells is the largest count tried that still gets its numbers written. One more row makes
  // 156 cells, and then the shades stand without any number.
  EXPECT_EQ(count(body, "dwemp-ht"), 144u);
  body.clear();
  figure_heat_cells(body, table(13, 12), {}, {}, "");
  EXPECT_EQ(count(body, "dwemp-ht"), 0u);

  std::vector<std::string> columns;
  for (int i = 0; i < 40; ++i) columns.push_back("column " + std::to_string(i));
  body.clear();
  figure_heat_cells(body, table(2, 40), {}, columns, "");
  // Labels 0, 3, 6 and so on up to 39 are kept, which makes 14.
  EXPECT_EQ(count(body, "dwemp-lt"), 14u);  // every third of 40
  // A shortened label keeps its end, where numbered names differ: "column 0" and "column 30" both
  // become "..0".
  EXPECT_TRUE(has(body, ">..0</text>"));  // cells this narrow keep 3 characters
}

TEST(HeatCells, MatrixOutputsSkipEdgeListsAndSingleCells) {
  // The draft has to come from the third output: the first is passed over although it is a
  // complete 3 x 3 matrix, and the second has a single cell.
  const FigureContext context = context_of({{"edge_weights", "", "", json("[[1,2,3],[4,5,6],[7,8,9]]")},
                                            {"one", "", "", json("[[5]]")},
                                            {"rates", "", "Transition rates", json("[[1,2,3],[4,5,6]]")}});
  const auto draft = figure_matrix_heat_cells(context);
  ASSERT_TRUE(draft);
  // The title uses the output's label with its first letter lowered, while the description uses
  // the symbol, rates.
  EXPECT_EQ(draft->title, "The computed transition rates (2 x 3)");
  EXPECT_EQ(draft->desc, "Each cell is one entry of rates for your inputs (row by row; shade by size and sign).");
  // One null entry rules out the whole matrix; it is not drawn as an empty cell the way a NaN
  // handed straight to figure_heat_cells is.
  EXPECT_FALSE(figure_matrix_heat_cells(context_of({{"m", "", "", json("[[1,null]]")}})));
}

// --- Truth tables and Karnaugh maps

TEST(TruthTableDrawing, TableGeometry) {
  // One value of each sort: false, true, absent and negative zero. The header starts at y = 124
  // and every row is 24 high, so row i starts at 148 + 24 * i; the ring on row 2 is therefore
  // expected at 196.
  const TruthColumn column{"y", {0.0, 1.0, std::nullopt, -0.0}};
  const std::string two = draw_truth_table({"a", "b"}, {column}, 2, "");
  EXPECT_TRUE(has(two, R"(<text class="dwemp-bt" x="188.0" y="141.3" text-anchor="middle" font-size="14">a</text>)"));
  EXPECT_TRUE(has(two, R"(<line class="dwemp-g" x1="296.0" y1="124.0" x2="296.0" y2="244.0"/>)"));
  EXPECT_TRUE(has(two, R"(<rect class="dwemp-b4" x="299.0" y="149.0" width="66.0" height="22.0"/>)"));
  EXPECT_TRUE(has(two, R"(<rect class="dwemp-b" x="299.0" y="173.0")"));
  // An absent value is written as a dash and gets no coloured box, so it cannot be mistaken for
  // false.
  EXPECT_TRUE(has(two, R"(<text class="dwemp-t" x="332.0" y="213.3" text-anchor="middle" font-size="14">-</text>)"));
  EXPECT_TRUE(has(two, R"(<rect class="dwemp-b4" x="299.0" y="221.0")"));  // -0 counts as 0
  EXPECT_TRUE(has(two, R"(<rect class="dwemp-k" x="150.0" y="196.0" width="220.0" height="24.0"/>)"));

  const std::vector<std::string> four = {"alpha_long_name", "b", "c", "d"};
  // Four variables give 16 rows although the column carries no values at all; a column shorter
  // than the table must be read as absent values and not past its end.
  const std::string one_column = draw_truth_table(four, {TruthColumn{"y", {}}}, std::nullopt, "");
  EXPECT_TRUE(has(one_column, R"(font-size="13">alpha_l...</text>)"));
  EXPECT_EQ(count(one_column, ">-</text>"), 16u);  // a column without values
  // Four variables and four output columns make eight columns of 55 pixels, so the first is
  // centred at 40 + 55 / 2 = 67.5. Narrower columns also cut names sooner: 8 characters with the
  // dots, against 10 in the table above.
  std::vector<TruthColumn> columns(4, TruthColumn{"a_column_name", {}});
  const std::string four_columns = draw_truth_table(four, columns, std::nullopt, "");
  EXPECT_TRUE(has(four_columns, R"(<text class="dwemp-bt" x="67.5" )"));  // w 55, left 40
  EXPECT_TRUE(has(four_columns, ">a_col...</text>"));
}

TEST(TruthTableDrawing, KarnaughMapInGrayCodeOrder) {
  std::vector<std::optional<double>> values;
  // Each cell holds its own index, so a number found at a position tells which assignment was
  // drawn there.
  for (int i = 0; i < 32; ++i) values.push_back(i == 3 ? std::nullopt : std::optional<double>(i));
  const std::string map = draw_karnaugh_map({"a", "b", "c", "d", "e"}, values, 3, "");
  std::string headers;
  // The search text is exactly 30 characters long, so at + 30 is where the header's own text
  // begins. Changing the searched attributes means changing that offset too.
  for (std::size_t at = map.find("y=\"68.0\" text-anchor=\"middle\">"); at != std::string::npos;
       at = map.find("y=\"68.0\" text-anchor=\"middle\">", at + 1)) {
    headers += map.substr(at + 30, 3) + " ";
  }
  // Neighbouring headers differ in one bit, and so do the last and the first (100 and 000). Plain
  // binary order would put 001 beside 010, two bits apart, and groups of adjacent cells would lose
  // their meaning. The first two variables label the rows, the other three the columns.
  EXPECT_EQ(headers, "000 001 011 010 110 111 101 100 ");
  // Row header 01 (second row, top 121.5), column header 011 (third column, left 215.0): row index 11.
  EXPECT_TRUE(has(map, R"(<rect class="dwemp-b" x="215.0" y="121.5" width="45.5" height="45.5"/>)"
                       R"(<text class="dwemp-bt" x="237.8" y="150.2" text-anchor="middle" font-size="14">11</text>)"));
  // Index 3 has no value: an empty frame, still ringed.
  EXPECT_TRUE(has(map, R"(<rect class="dwemp-f" x="215.0" y="74.0" width="45.5" height="45.5"/>)"
                       R"(<rect class="dwemp-k" x="213.0" y="72.0" width="49.5" height="49.5"/>)"));
  // Six variables make an 8 x 8 map. With no values given, each of the 64 cells is an empty frame,
  // and the cells shrink from 45.5 to 28 pixels to fit.
  const std::string six = draw_karnaugh_map({"a", "b", "c", "d", "e", "f"}, {}, std::nullopt, "");
  EXPECT_EQ(count(six, "dwemp-f"), 64u);
  EXPECT_TRUE(has(six, R"(<rect class="dwemp-f" x="190.0" y="74.0" width="28.0" height="28.0"/>)"));
  // Leading zeros are kept up to the asked width; without them the headers would differ in length.
  EXPECT_EQ(bit_text(6, 4), "0110");
}

TEST(TruthTableFigure, AssignmentRowsAreRewrittenInTheirOwnCase) {
  shapes::test_model();
  // The two assignments use different words for their values, TRUE and f, and end up as the row A
  // = 1, b = 0.
  FigureContext context = shape_context(R"({"key":"fs_assign","inputs":{"rule":"A = TRUE; b = f"}})");
  // Two variables make four rows. The user's own row is taken from the answer already computed, so
  // three solves are exactly enough.
  BudgetState budget = budget_of("fs_assign", 3);
  const auto draft = figure_truth_table(budget, context);
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->title, "Truth table: score for every value of A, b");
  EXPECT_EQ(draft->desc,
            "Weighted count of switches on for each of the 4 assignments of 0 and 1 to A, b, each computed with that "
            "assignment as rule and your other inputs as entered; 3 of 4 give a nonzero value. Ringed row: your rule "
            "(A = TRUE; b = f) gives score = 1.");
  EXPECT_EQ(budget.solves, 3u);
  // One solve short of the rows the user's own row does not pay for: no figure, nothing solved.
  BudgetState short_budget = budget_of("fs_assign", 2);
  EXPECT_FALSE(figure_truth_table(short_budget, context));
  EXPECT_EQ(short_budget.solves, 0u);
}

TEST(TruthTableFigure, FormulaColumnsAndTheRing) {
  // The implication fails only for a = 1, b = 1, c = 0, hence 7 of 8 rows. The ring sits on the
  // witness that the solved answer names, not on a row the user entered.
  const FigureContext one = shape_context(R"({"key":"fs_formula","inputs":{"f":"(a and b) -> c"}})");
  BudgetState budget = budget_of("fs_formula", 400);
  const auto draft = figure_truth_table(budget, one);
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->title, "Truth table of f over a, b, c");
  EXPECT_EQ(draft->desc,
            "Every assignment of true (1) and false (0) to a, b, c (8 rows), each computed with the variables of f "
            "replaced by those values. Column f: the formula's value in that row; 7 of 8 rows make it true. Ringed: "
            "witness (a = 1, b = 0, c = 0).");
  EXPECT_EQ(count(draft->body, "dwemp-k"), 1u);

  // The rows run over the variables of both formulas together, a, b and c. "a and b" is true in
  // two of the eight rows, with c either way, and b makes g true in both, which gives the 2 rows
  // where holds is true.
  const FigureContext two = shape_context(R"({"key":"fs_formula","inputs":{"f":"a and b","g":"b or not c"}})");
  BudgetState second = budget_of("fs_formula", 400);
  const auto both = figure_truth_table(second, two);
  ASSERT_TRUE(both);
  EXPECT_TRUE(has(both->desc, "Columns f, g: each formula's value in that row; column holds (whether the formulas "
                              "hold): the answer for that row's values alone; 2 of 8 rows give true."));
  // A capability that refuses the digits is given true and false.
  const FigureContext strict = shape_context(R"({"key":"fs_formula","inputs":{"f":"a -> b","strict":true}})");
  BudgetState words = budget_of("fs_formula", 400);
  const auto worded = figure_truth_table(words, strict);
  ASSERT_TRUE(worded);
  // The closing quote keeps dwemp-b4, the class of a false cell, out of the count.
  EXPECT_EQ(count(worded->body, "dwemp-b\""), 3u);  // a -> b holds in three of four rows
  // Seven distinct variables are too many.
  const FigureContext seven = shape_context(R"({"key":"fs_formula","inputs":{"f":"a & b & c & d","g":"e | f | g"}})");
  BudgetState third = budget_of("fs_formula", 400);
  EXPECT_FALSE(figure_truth_table(third, seven));
}

// --- Genotypes

TEST(GenotypeFigures, TwoInputsOverTheSameGenesAndEnoughSolves) {
  struct Case {
    const char* p;
    const char* q;
    std::uint64_t solves;
    std::size_t drafts;
  };
  // Both inputs must consist of letter pairs over the same genes: "AaB" has an odd letter, "Aa"
  // lacks the second gene, and "ABab" has the right letters but does not pair them. Either both
  // figures are drawn or neither is. For the valid pair, 12 solves suffice and 3 do not; the
  // values in between are not tried here.
  const Case cases[] = {
      {"AaBb", "aabb", 400, 2}, {"AaBb", "aabb", 12, 2}, {"AaBb", "aabb", 3, 0}, {"AaBb", "AaB", 400, 0},
      {"AaBb", "Aa", 400, 0},   {"AaBb", "ABab", 400, 0}, {"AaBbCcDdEeFfGgHhIi", "aabb", 400, 0},
  };
  for (const Case& c : cases) {
    // The inputs are pasted into the JSON text as they are, so a case must not contain quotes or
    // backslashes.
    const FigureContext context = shape_context(std::string(R"({"key":"fs_genes","inputs":{"p":")") + c.p +
                                                R"(","q":")" + c.q + R"("}})");
    BudgetState budget = budget_of("fs_genes", c.solves);
    EXPECT_EQ(figure_genotype(budget, context).size(), c.drafts) << c.p << " " << c.q << " " << c.solves;
  }
  // A pair written aA: its own genotype is highlighted among AA, aA, aa.
  const FigureContext mixed = shape_context(R"({"key":"fs_genes","inputs":{"p":"Bb","q":"bB"}})");
  BudgetState budget = budget_of("fs_genes", 400);
  const std::vector<FigureDraft> drafts = figure_genotype(budget, mixed);
  ASSERT_EQ(drafts.size(), 2u);
  EXPECT_TRUE(has(drafts[0].body, ">BB</text>"));
  // The genotype keeps the order in which the user wrote it, bB, instead of being turned into Bb.
  EXPECT_TRUE(has(drafts[0].body, ">bB</text>"));
  EXPECT_TRUE(has(drafts[1].body, ">q bB</text>"));
  EXPECT_TRUE(has(drafts[1].body, ">p Bb</text>"));
}

// --- Network graph

TEST(NetworkGraph, NodesOnTheEllipseWithWeights) {
  // Nodes start at the top and go clockwise on an ellipse centred at (300, 165), 109 pixels high
  // from its centre. With three nodes, A is at y = 165 - 109 = 56, and B and C share y = 165 + 109
  // / 2 = 219.5.
  const FigureContext context = shape_context(R"({"key":"fs_graph","inputs":{"g":"A-B 4; B-C 2","start":"A"}})");
  const auto draft = figure_network(context);
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->title, "The network of g (3 nodes, 2 edges)");
  EXPECT_TRUE(draft->desc.starts_with("The 2 edges as given (weights written on them), drawn with the nodes on a circle."));
  EXPECT_TRUE(has(draft->body, R"(<line class="dwemp-k" x1="300.0" y1="56.0" x2="418.0" y2="219.5"/>)"));
  // A weight is placed 4 pixels right of and 4 above the middle of its edge: the middle of A-B is
  // (359, 137.75), which gives (363, 133.8). For B-C the middle (300, 219.5) gives (304, 215.5).
  EXPECT_TRUE(has(draft->body, R"(<text class="dwemp-vt" x="363.0" y="133.8" text-anchor="middle">4</text>)"));
  EXPECT_TRUE(has(draft->body, R"(<text class="dwemp-vt" x="304.0" y="215.5" text-anchor="middle">2</text>)"));
  EXPECT_TRUE(has(draft->body, R"(<circle class="dwemp-d4" cx="182.0" cy="219.5" r="13"/>)"));
  // The start node A is named by an input (ringed); the nearest node B by the answer (filled).
  EXPECT_TRUE(has(draft->body, R"(<circle class="dwemp-k" cx="300.0" cy="56.0" r="18.0"/>)"));
  EXPECT_TRUE(has(draft->body, R"(<circle class="dwemp-d" cx="418.0" cy="219.5" r="13"/>)"));
  EXPECT_TRUE(has(draft->desc, " Filled: nodes named by the answer (B). Ringed: nodes named in the inputs (A)."));
}

TEST(NetworkGraph, TheBatchKeepsItsFirstTwoDrafts) {
  const std::string request = R"({"key":"fs_graph","inputs":{"g":"A-B 4; B-C 2; C-D 1; A-D 3","start":"A"}})";
  const FigureContext context = shape_context(request);
  // These three assertions show that each draft can be had on its own for this request. Without
  // them, two figures at the end could simply mean that a third was never possible.
  ASSERT_TRUE(figure_network(context));
  ASSERT_TRUE(figure_list_plot(context));
  ASSERT_TRUE(figure_matrix_heat_cells(context));  // a third draft of the batch
  const FigureRequest r = read_figure_request(json(request));
  const std::vector<Figure> figures = build_figures(shapes::test_model(), r.key, r.inputs, r.target, std::nullopt,
                                                    std::nullopt, std::nullopt, [] { return std::uint64_t{0}; });
  // The order counts as well as the number: the network comes before the list plot, and the heat
  // cells, third in line, are dropped.
  ASSERT_EQ(figures.size(), 2u);
  EXPECT_EQ(figures[0].title, "The network of g (4 nodes, 4 edges)");
  EXPECT_EQ(figures[1].title, "The computed degree of each node");
}

TEST(NetworkGraph, EdgesAndValuesFromTheOutputs) {
  // The edges mix the text "2" with the number 3; both name nodes, and the answer text "3" finds
  // the node written as a number. The list dist has one value for each of the three nodes, so its
  // values can stand under them.
  const auto from_outputs = figure_network(context_of({{"edges", "", "", json(R"([["1", "2"], ["2", 3]])")},
                                                       {"dist", "", "", json("[0, 4.5, 7]")},
                                                       {"best_node", "", "", json("\"3\"")}}));
  ASSERT_TRUE(from_outputs);
  EXPECT_EQ(from_outputs->title, "The computed edges as a graph");
  EXPECT_EQ(from_outputs->desc, "The 2 edges as given, drawn with the nodes on a circle. Filled: nodes named by the "
                                "answer (3). Under each node: its dist.");
  EXPECT_TRUE(has(from_outputs->body, ">4.5</text>"));
  // Numbers that name the nodes are neither values nor answer nodes.
  const auto named = figure_network(context_of({{"edges", "", "", json(R"([[0, 1], [1, 2]])")}, {"d", "", "", json("[0, 1, 2]")}}));
  ASSERT_TRUE(named);
  EXPECT_EQ(named->desc, "The 2 edges as given, drawn with the nodes on a circle.");
  // One entry that is not a pair refuses the whole list; the valid edge before it is not drawn
  // alone.
  EXPECT_FALSE(figure_network(context_of({{"edges", "", "", json("[[1, 2], 5]")}})));
  // 33 edges from different nodes to one shared node make 34 nodes. The next case draws more edges
  // than that, so it is the number of nodes that leads to the refusal here.
  std::string many = "[";
  for (int i = 0; i < 33; ++i) many += (i ? ",[\"n" : "[\"n") + std::to_string(i) + "\", \"m\"]";
  EXPECT_FALSE(figure_network(context_of({{"edges", "", "", json(many + "]")}})));
  std::string seventy = "[";
  // 7 and 10 have no common factor, so all 70 pairs differ and none can be dropped as a repeat.
  // They use just 10 nodes, which leaves the edge count as the limit under test: computed edges
  // are cut to the first 60, not refused. The first seven join a node to itself and still count as
  // lines.
  for (int i = 0; i < 70; ++i) seventy += (i ? ",[" : "[") + std::to_string(i % 10) + ", " + std::to_string(i % 7) + "]";
  const auto first_sixty = figure_network(context_of({{"edges", "", "", json(seventy + "]")}}));
  ASSERT_TRUE(first_sixty);
  EXPECT_EQ(count(first_sixty->body, "<line "), 60u);
}

TEST(NetworkGraph, LimitsOfWeightsAndNodeSize) {
  // Edges run around a ring of 17 nodes, each to the next, so edge 17 is the same as edge 0. More
  // than 17 edges therefore repeat earlier ones without adding nodes, which lets the edge count
  // grow while the node count stays put.
  const auto graph = [](int edges, bool weighted) {
    std::string g;
    for (int i = 0; i < edges; ++i) g += (i ? "; n" : "n") + std::to_string(i % 17) + "-n" + std::to_string((i + 1) % 17) + (weighted ? " 2" : "");
    return figure_network(shape_context(R"({"key":"fs_graph","inputs":{"g":")" + g + R"("}})"));
  };
  const auto thirty = graph(30, true);
  ASSERT_TRUE(thirty);
  // The 17 degrees under the nodes, and the weights that cover no other text: 13 of the 30 edges repeat
  // an earlier one (their weights would lie on its weight), and on a ring of 17 nodes 9 of the other 17
  // weights would touch a node's name or degree.
  EXPECT_EQ(count(thirty->body, "class=\"dwemp-vt\""), 17u + 8u);
  EXPECT_TRUE(has(thirty->desc, "(weights written on them)"));
  EXPECT_TRUE(has(thirty->body, " r=\"9\"/>"));  // 17 nodes
  // One edge more and the weights disappear from both the drawing and the description, but the
  // graph stays and keeps its 17 degrees.
  const auto thirty_one = graph(31, true);
  ASSERT_TRUE(thirty_one);
  EXPECT_EQ(count(thirty_one->body, "class=\"dwemp-vt\""), 17u);
  EXPECT_FALSE(has(thirty_one->desc, "weights"));
}

TEST(NetworkGraph, GivenCoordinatesForRowNumberedNodes) {
  // Nodes named 0 and 1 can serve as row numbers into pos. Both axes use the same scale, about
  // 50.4 pixels per unit: 3 units across give 151.2 pixels and 4 units up give 201.8. SVG's y
  // grows downward, so the higher point has the smaller y.
  const auto placed = figure_network(shape_context(R"({"key":"fs_graph","inputs":{"g":"0-1","pos":[[0,0],[3,4]]}})"));
  ASSERT_TRUE(placed);
  EXPECT_TRUE(has(placed->body, R"(<line class="dwemp-k" x1="224.4" y1="261.9" x2="375.6" y2="60.1"/>)"));
  EXPECT_TRUE(has(placed->desc, "drawn at the given coordinates."));
  // The coordinates are the same, but A and B do not say which row belongs to them, so the layout
  // falls back to the circle.
  const auto named = figure_network(shape_context(R"({"key":"fs_graph","inputs":{"g":"A-B","pos":[[0,0],[3,4]]}})"));
  ASSERT_TRUE(named);
  EXPECT_TRUE(has(named->desc, "drawn with the nodes on a circle."));
  std::string edges;
  for (int i = 0; i < 61; ++i) edges += (i ? "; n" : "n") + std::to_string(i) + "-m";
  EXPECT_FALSE(figure_network(shape_context(R"({"key":"fs_graph","inputs":{"g":")" + edges + R"("}})")));
}

// --- Points and vectors

TEST(PlaneFigure, PointsAtEqualScales) {
  // w.x + b is -1, 2 and 5 for the three rows, so the first lies on one side (dwemp-d) and the
  // others on the other (dwemp-d2). From (0, 0) to (2, 1) the drawing moves 100.9 pixels across
  // and 50.4 up, the same scale on both axes; unequal scales would tilt the line against the
  // points.
  const FigureContext context = shape_context(R"({"key":"fs_points","inputs":{"X":[[0,0],[2,1],[4,2]],"w":[1,1],"b":-1}})");
  const auto draft = figure_plane(context);
  ASSERT_TRUE(draft);
  EXPECT_TRUE(has(draft->body, R"(<circle class="dwemp-d" cx="199.1" cy="211.4" r="5"/>)"));
  EXPECT_TRUE(has(draft->body, R"(<circle class="dwemp-d2" cx="300.0" cy="161.0" r="5"/>)"));
  EXPECT_TRUE(has(draft->body, R"(<line class="dwemp-c4" stroke-dasharray="6 4")"));
  EXPECT_EQ(draft->desc, "The 3 rows of X as points (first column across, second up), coloured by side. Squares: "
                         "centre (1 points). Line: where w.x + b = 0.");
  // Equal points: the window is widened around them.
  const auto same = figure_plane(shape_context(R"({"key":"fs_points","inputs":{"X":[[5,5],[5,5],[5,5]],"w":[0,0],"b":1}})"));
  ASSERT_TRUE(same);
  EXPECT_TRUE(has(same->body, R"(<circle class="dwemp-d" cx="300.0" cy="161.0" r="5"/>)"));
  // The window runs from 4.5 to 5.5 on both axes: the tick 4.6 sits a tenth of the way across.
  EXPECT_TRUE(has(same->body, R"(<text class="dwemp-t" x="136.8" y="298" text-anchor="middle">4.6</text>)"));
  EXPECT_TRUE(has(same->body, R"(<text class="dwemp-t" x="90" y="259.6" text-anchor="end">4.6</text>)"));
  EXPECT_FALSE(has(same->body, "stroke-dasharray"));  // w = (0, 0) draws no line
  EXPECT_TRUE(same->desc.ends_with(" Line: where w.x + b = 0."));
  // Two rows are too few for this figure, while the three rows of the cases above are enough.
  EXPECT_FALSE(figure_plane(shape_context(R"({"key":"fs_points","inputs":{"X":[[0,0],[2,1]],"w":[1,1],"b":1}})")));
}

TEST(PlaneFigure, LimitsOfPointsLabelsAndSquares) {
  // Column one cycles through the given number of values and column two is the row number, so no
  // two points coincide and the first column alone decides the side when w = (1, 0).
  const auto points = [](int rows, int labels) {
    std::string x = "[";
    for (int i = 0; i < rows; ++i) x += (i ? ",[" : "[") + std::to_string(i % labels) + "," + std::to_string(i) + "]";
    return x + "]";
  };
  // 401 rows get no figure at all, rather than a drawing of the first 400.
  EXPECT_FALSE(figure_plane(shape_context(R"({"key":"fs_points","inputs":{"X":)" + points(401, 3) + R"(,"w":[1,0],"b":1}})")));
  ASSERT_TRUE(figure_plane(shape_context(R"({"key":"fs_points","inputs":{"X":)" + points(400, 3) + R"(,"w":[1,0],"b":1}})")));
  // The side of the line labels the points: with w = (1, 0) and b = -1.5 two labels, so a legend.
  const auto legend = figure_plane(shape_context(R"({"key":"fs_points","inputs":{"X":)" + points(6, 3) + R"(,"w":[1,0],"b":-1.5}})"));
  ASSERT_TRUE(legend);
  EXPECT_TRUE(has(legend->body, ">side below</text>"));
  FigureContext many = shape_context(R"({"key":"fs_points","inputs":{"X":)" + points(6, 6) + R"(,"w":[1,0],"b":1,"m":[1,1]}})");
  many.computed.push_back({"kind", "", "", json(R"([1, 2, 3, 4, 5, "x"])")});
  // Relies on the side list being the second output of fs_points: a change in the order of the
  // model's outputs makes this remove something else. Appending kind first does not move that
  // position.
  many.computed.erase(many.computed.begin() + 1);  // no side list: the kinds colour the points
  const auto five = figure_plane(many);
  ASSERT_TRUE(five);
  // Six labels share four colour classes, which start over with the fifth: labels 1 and 5 both get
  // dwemp-d. A legend could not tell those two apart, and none is drawn.
  EXPECT_EQ(count(five->body, "<circle class=\"dwemp-d\""), 2u);  // the first and the fifth label
  EXPECT_FALSE(has(five->body, ">kind 1</text>"));
  FigureContext squares = shape_context(R"({"key":"fs_points","inputs":{"X":)" + points(3, 3) + R"(,"w":[1,0],"b":1}})");
  // cloud has 40 rows and crowd 41, so the pair sits on both sides of the limit in a single
  // figure. The list that is too long is left out without costing the figure its other parts.
  squares.computed.push_back({"cloud", "", "", json(points(40, 40))});
  squares.computed.push_back({"crowd", "", "", json(points(41, 41))});  // not a matrix of at most 40 rows
  const auto forty = figure_plane(squares);
  ASSERT_TRUE(forty);
  EXPECT_EQ(count(forty->body, "class=\"dwemp-k\""), 1u + 40u);  // the centre, then the cloud
  EXPECT_TRUE(has(forty->desc, " Squares: centre (1 points). Squares: cloud (40 points)."));
  EXPECT_FALSE(has(forty->desc, "crowd"));
}

TEST(PlaneFigure, VectorsNeedAnAnswerAndLeaveZerosOut) {
  const auto draft = figure_plane(shape_context(R"({"key":"fs_vectors","inputs":{"u":[1,2],"v":[3,-1]}})"));
  ASSERT_TRUE(draft);
  // The description names inputs and answers alike, in that order. In the drawing the two inputs
  // use dwemp-c4, so counting that class shows that the answers were given another.
  EXPECT_EQ(draft->desc, "Each vector drawn from the origin: u = (1, 2), v = (3, -1), sum = (4, 1), diff = (-2, 3) "
                         "(answers drawn bold).");
  EXPECT_EQ(count(draft->body, "class=\"dwemp-c4\""), 2u);  // the inputs
  // Equal vectors make diff (0, 0), an arrow without direction. It is left out of the drawing but
  // still named in the description, so the reader does not miss an answer.
  const auto zero = figure_plane(shape_context(R"({"key":"fs_vectors","inputs":{"u":[1,1],"v":[1,1]}})"));
  ASSERT_TRUE(zero);
  EXPECT_TRUE(zero->desc.ends_with(" Zero (not drawn): diff."));
  // Assembled by hand, because a solved request would bring its computed outputs along. The
  // vectors are declared and entered, yet without an answer there is no figure.
  FigureContext inputs_only = context_of({});
  inputs_only.declared = shape_context(R"({"key":"fs_vectors","inputs":{"u":[1,2],"v":[3,-1]}})").declared;
  inputs_only.request_inputs = {{"u", input_from_json(json("[1,2]"))}, {"v", input_from_json(json("[3,1]"))}};
  EXPECT_FALSE(figure_plane(inputs_only));
}

// --- Two-input grid and prefixes

TEST(InputGrid, ThinnedValuesAndTheBudgetThreshold) {
  // Thinning keeps the first and the last value and spaces the rest evenly: positions 0, 3 and 6
  // of seven. A list already within the limit comes back unchanged.
  EXPECT_EQ(thin_values({1, 2, 3, 4, 5, 6, 7}, 3), (std::vector<double>{1, 4, 7}));
  EXPECT_EQ(thin_values({1, 2, 3}, 5), (std::vector<double>{1, 2, 3}));
  const FigureContext context = shape_context(R"({"key":"fs_zone","inputs":{"x":2,"y":2}})");
  // The search has a budget of its own, so whatever it solves does not count against the two
  // budgets measured below.
  BudgetState probe = budget_of("fs_zone", 400);
  const std::vector<SweepCandidate> candidates = search_sweep_candidates(context, probe);
  ASSERT_GE(candidates.size(), 2u);
  ASSERT_TRUE(candidates[0].band_output);
  // With 24 solves the grid is refused before the first one is spent, so the budget remains whole
  // for other figures. With 25 it is drawn; the check afterwards is an upper bound because some
  // cells may cost nothing.
  BudgetState too_small = budget_of("fs_zone", 24);
  EXPECT_FALSE(figure_input_grid(too_small, context, candidates[0], candidates[1]));
  EXPECT_EQ(too_small.solves, 0u);
  BudgetState enough = budget_of("fs_zone", 25);
  const auto grid = figure_input_grid(enough, context, candidates[0], candidates[1]);
  ASSERT_TRUE(grid);
  EXPECT_LE(enough.solves, 25u);
  EXPECT_TRUE(has(grid->desc, "the ring marks your inputs, which give mid. Blank cells admit no answer."));
}

TEST(InputGrid, AtMostFourTextsColourTheCells) {
  struct Case {
    const char* levels;
    std::size_t legend;  // 0: no figure
  };
  // A single text would colour every cell alike and five exceed the four box classes, so of these
  // three only levels = 4 gives a grid.
  const Case cases[] = {{"4", 4}, {"5", 0}, {"1", 0}};
  for (const Case& c : cases) {
    const FigureContext context =
        shape_context(std::string(R"({"key":"fs_zone","inputs":{"x":2,"y":2,"levels":)") + c.levels + "}}");
    const std::vector<SweepCandidate> candidates = gather_sweep_candidates(context);
    const auto x = std::find_if(candidates.begin(), candidates.end(), [](const SweepCandidate& k) { return k.symbol == "x"; });
    const auto y = std::find_if(candidates.begin(), candidates.end(), [](const SweepCandidate& k) { return k.symbol == "y"; });
    ASSERT_TRUE(x != candidates.end() && y != candidates.end()) << c.levels;
    // Works on a copy with band_output set by hand, which fixes zone as the output shown in the
    // cells whatever the gathering step put there.
    SweepCandidate across = *x;
    across.band_output = "zone";
    BudgetState budget = budget_of("fs_zone", 400);
    const auto grid = figure_input_grid(budget, context, across, *y);
    EXPECT_EQ(grid.has_value(), c.legend > 0) << c.levels;
    if (grid) {
      for (std::size_t k = 0; k < c.legend; ++k) {
        // The first class has no number and the next ones go from dwemp-b2 to dwemp-b4. The
        // closing quote and the x attribute in the search below keep dwemp-b from matching those.
        const std::string cls = k == 0 ? "dwemp-b" : "dwemp-b" + std::to_string(k + 1);
        EXPECT_TRUE(has(grid->body, "<rect class=\"" + cls + "\" x=")) << cls;
      }
    }
  }
}

TEST(Prefixes, LengthsAndQualifyingTexts) {
  // The lengths fit 1 + 11 * k / 4 rounded down: 1, 3.75, 6.5, 9.25 and 12 become 1, 3, 6, 9 and
  // 12. Shortest and full length are both present; when one length is asked for, it is the full
  // one, and asking for more than the text has gives each length once.
  EXPECT_EQ(prefix_lengths(12, 5), (std::vector<std::uint64_t>{1, 3, 6, 9, 12}));
  EXPECT_EQ(prefix_lengths(12, 40).size(), 12u);
  EXPECT_EQ(prefix_lengths(5, 1), (std::vector<std::uint64_t>{5}));
  EXPECT_EQ(prefix_lengths(3, 2), (std::vector<std::uint64_t>{1, 3}));
  std::vector<DeclaredInput> declared(5);
  const char* names[] = {"a", "b", "c", "d", "n"};
  for (int i = 0; i < 5; ++i) {
    declared[i].symbol = names[i];
    declared[i].type = i == 4 ? "number" : "text";
  }
  struct Case {
    std::string text;
    bool qualifies;
  };
  // Refused are texts of two letters, with a digit, a hyphen or a tab, or above 400 characters; a
  // plain space and letters outside ASCII are fine. The literal with \x96 is split before "dem"
  // because d and e are hexadecimal digits and would otherwise be read as part of the escape.
  const Case cases[] = {{"ab", false},         {"abc1", false}, {"a-b-c", false},          {std::string(401, 'a'), false},
                        {"heart rate", true}, {"\xc3\x96" "dem", true}, {std::string(400, 'a'), true}, {"a\tbc", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(prefix_text_inputs({{"a", InputValue::str(c.text)}}, declared).size(), c.qualifies ? 1u : 0u) << c.text;
  }
  // The declared type decides: n holds a text that would qualify but is declared a number.
  EXPECT_TRUE(prefix_text_inputs({{"n", InputValue::str("abc")}}, declared).empty());
  // All three texts qualify, and the first two are taken in the order of the inputs.
  const auto two = prefix_text_inputs(
      {{"a", InputValue::str("one")}, {"b", InputValue::str("two")}, {"c", InputValue::str("three")}}, declared);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].first, "b");
}

TEST(Prefixes, TableNeedsNineSolves) {
  const FigureContext context = shape_context(R"({"key":"fs_words","inputs":{"word":"pressure","other":"flow"}})");
  // Eight solves would cover what the table really spends, yet the check asks for one per cell,
  // nine, before anything starts.
  BudgetState eight = budget_of("fs_words", 8);
  EXPECT_FALSE(figure_prefixes(eight, context));
  BudgetState nine = budget_of("fs_words", 9);
  const auto table = figure_prefixes(nine, context);
  ASSERT_TRUE(table);
  EXPECT_EQ(nine.solves, 8u);  // 3 x 3 cells, the bottom-right one from the answer
  EXPECT_TRUE(has(table->body, ">..sure</text>"));
  EXPECT_EQ(table->title, "Letter score for the prefixes of word and other");
}

// --- Complex roots

TEST(ComplexRoots, SampleOrderIsStrictWeakWithNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN and 1 appear twice so that equal elements are compared too. A plain < fails here: 1 and
  // NaN would count as equal, NaN and -2 as well, but 1 and -2 are ordered. Sorting with such a
  // comparison is undefined behaviour in C++.
  const std::vector<double> values = {nan, 1, -2, nan, 0, 1};
  for (double a : values) {
    EXPECT_FALSE(root_step_before(a, a));
    for (double b : values) {
      if (root_step_before(a, b)) {
        // Asymmetry: two samples cannot each come before the other.
        EXPECT_FALSE(root_step_before(b, a));
      }
      for (double c : values) {
        if (root_step_before(a, b) && root_step_before(b, c)) {
          EXPECT_TRUE(root_step_before(a, c));
        }
        // Two samples are equivalent when neither comes before the other. This relation has to
        // carry over from a, b and b, c to a, c, and it is the part that NaN breaks under a plain
        // <.
        const bool ab = !root_step_before(a, b) && !root_step_before(b, a);
        const bool bc = !root_step_before(b, c) && !root_step_before(c, b);
        const bool ac = !root_step_before(a, c) && !root_step_before(c, a);
        if (ab && bc) {
          EXPECT_TRUE(ac) << a << " " << b << " " << c;
        }
      }
    }
  }
}

TEST(ComplexRoots, MarkersTextsAndTheUnitCircle) {
  BudgetState budget = budget_of("fs_roots", 400);
  // Without a sweep candidate, here the null pointer, no input is varied, so there are no traces
  // and nothing is solved. An imaginary part of zero is left out of the text, giving z = 1.
  const auto real = figure_complex_roots(budget, context_of({{"z", "", "", json(R"({"re": 1, "im": 0})")}}), nullptr);
  ASSERT_TRUE(real);
  EXPECT_EQ(real->title, "The roots in the complex plane");
  EXPECT_EQ(real->desc, "Your inputs give z = 1.");
  EXPECT_FALSE(has(real->body, "<path"));
  EXPECT_TRUE(has(real->body, ">z = 1</text>"));
  // The object has the fields of a root, so a figure is still made, but a real part that is text
  // cannot be read and the list of roots in the sentence stays empty.
  const auto unread = figure_complex_roots(budget, context_of({{"z", "", "", json(R"({"re": "a", "im": 2})")}}), nullptr);
  ASSERT_TRUE(unread);
  EXPECT_EQ(unread->desc, "Your inputs give .");
  // Both roots lie at the origin, the hardest case for their labels, and the unit circle must be
  // round, one radius for both axes: 100.9 pixels stand for one unit.
  const auto circle = figure_complex_roots(
      budget,
      context_of({{"radius", "", "", json("0.5")}, {"p", "", "", json(R"({"re": 0, "im": 0})")},
                  {"q", "", "", json(R"({"re": 0, "im": 0})")}}),
      nullptr);
  ASSERT_TRUE(circle);
  EXPECT_TRUE(has(circle->body, R"(<circle class="dwemp-c4" stroke-dasharray="5 4" cx="300.0" cy="161.0" r="100.9"/>)"));
  EXPECT_TRUE(circle->desc.ends_with(" Dashed: the unit circle."));
  // Coinciding roots: labels 16 pixels apart.
  EXPECT_TRUE(has(circle->body, R"(<text class="dwemp-mt" x="309.0" y="153.0">p = 0</text>)"));
  EXPECT_TRUE(has(circle->body, R"(<text class="dwemp-mt" x="309.0" y="169.0">q = 0</text>)"));
  // The budget is shared by all calls so far, so this covers each of them.
  EXPECT_EQ(budget.solves, 0u);
  // A plain number is not taken for a root; the output has to be an object with re and im.
  EXPECT_FALSE(figure_complex_roots(budget, context_of({{"z", "", "", json("2")}}), nullptr));
  // Each label stands on its backing; the backings come before every ring and label.
  EXPECT_TRUE(has(circle->body, R"(<rect class="dwemp-mb" x="306.0" y="137.6" width="51.2" height="22.0" rx="3"/>)"));
  // Compares the last backing with the first ring: as SVG paints in document order, a backing
  // written later would hide a neighbour's marker or text.
  EXPECT_LT(circle->body.rfind("<rect class=\"dwemp-mb\""), circle->body.find("<circle class=\"dwemp-m\""));
  // Roots that the axes cannot place are left out of the plane but not out of the description.
  const auto wide = figure_complex_roots(
      budget, context_of({{"p", "", "", json(R"({"re": 1e308, "im": 0})")}, {"q", "", "", json(R"({"re": -1e308, "im": 0})")}}),
      nullptr);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->desc, "Your inputs give p = 1e+308, q = -1e+308.");
  EXPECT_FALSE(has(wide->body, "dwemp-m"));
}

TEST(ComplexRoots, TracesOverTheSweptInput) {
  const FigureContext context = shape_context(R"({"key":"fs_roots","inputs":{"a":1,"b":2,"c":5}})");
  BudgetState probe = budget_of("fs_roots", 400);
  const std::vector<SweepCandidate> candidates = search_sweep_candidates(context, probe);
  ASSERT_FALSE(candidates.empty());
  BudgetState budget = budget_of("fs_roots", 400);
  const auto draft = figure_complex_roots(budget, context, &candidates.front());
  ASSERT_TRUE(draft);
  // The class is left open at its end so that traces in different colours all count, one for each
  // of the two roots.
  EXPECT_EQ(count(draft->body, "<path class=\"dwemp-c"), 2u);
  EXPECT_TRUE(has(draft->desc, " The lines trace each root as " + swept_input_name(candidates.front()) + " runs from "));
  // Nothing left to spend: still the planned sentence, but no trace.
  BudgetState spent = budget_of("fs_roots", 1);
  spent.solves = 1;
  const auto untraced = figure_complex_roots(spent, context, &candidates.front());
  ASSERT_TRUE(untraced);
  EXPECT_FALSE(has(untraced->body, "<path"));
  EXPECT_TRUE(has(untraced->desc, " The lines trace each root as "));
}

// --- List plots

TEST(ListPlot, PairedAndIndexForms) {
  // With t rising evenly and c holding fractions, c is plotted against t. The next case changes c
  // to whole numbers, and then both lists are drawn over their index instead.
  const auto paired = figure_list_plot(context_of({{"t", "", "", json("[0, 1, 2, 3]")}, {"c", "", "", json("[1.5, 2.5, 3.5, 4.5]")}}));
  ASSERT_TRUE(paired);
  EXPECT_EQ(paired->desc, "The computed c plotted against t (4 points, from your inputs).");
  EXPECT_EQ(count(paired->body, "r=\"3.5\""), 4u);
  EXPECT_EQ(count(paired->body, "<line class=\"dwemp-g\" x1=\"") - count(paired->body, "y1=\"44\""), 4u + 5u);

  const auto whole = figure_list_plot(context_of({{"t", "", "", json("[0, 1, 2, 3]")}, {"c", "", "", json("[1, 2, 3, 4]")}}));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->title, "The computed t, c");

  // Two lists of the same unit and length share one plot. The description counts the entries once
  // and quotes the values of the first list only.
  const auto flows = figure_list_plot(
      context_of({{"flow_a", "m", "", json("[1.5, 2, 3]")}, {"flow_b", "m", "", json("[2, 3.5, 4]")}}));
  ASSERT_TRUE(flows);
  EXPECT_EQ(flows->title, "The computed flow_a, flow_b");
  EXPECT_EQ(flows->desc, "Every entry of flow_a, flow_b as computed for your inputs (3 entries, flow_a first: 1.5, 2, 3).");

  const auto alone = figure_list_plot(context_of({{"v", "", "", json("[1, 2.5, 3, 4, 5]")}}));
  ASSERT_TRUE(alone);
  EXPECT_TRUE(alone->desc.ends_with("(5 entries: 1, 2.5, 3, 4, 5)."));
  // Twelve entries are too many to quote, so the description gives the first eight followed by
  // dots, while the five of the case before are written out in full.
  std::string twelve = "[";
  for (int i = 0; i < 12; ++i) twelve += (i ? ", " : "") + std::to_string(i % 5);
  const auto long_list = figure_list_plot(context_of({{"v", "", "", json(twelve + "]")}}));
  ASSERT_TRUE(long_list);
  EXPECT_TRUE(long_list->desc.ends_with(": 0, 1, 2, 3, 4, 0, 1, 2, ...)."));
  EXPECT_FALSE(figure_list_plot(context_of({{"v", "", "", json("[1]")}})));
  // 1e400 does not fit into a double, so no finite list of two points is left to plot.
  EXPECT_FALSE(figure_list_plot(context_of({{"v", "", "", json("[1, 1e400]")}})));
}

// --- Non-finite data never reaches a coordinate

TEST(FigureKinds, ExtremeValuesStayFiniteInTheDocument) {
  // Looks for nan and inf directly behind the opening or before the closing quote of an attribute,
  // with or without a minus sign. Words in the text of an element do not count, since they cannot
  // break the drawing.
  const auto finite_attributes = [](const std::string& body) {
    return body.find("nan\"") == std::string::npos && body.find("inf\"") == std::string::npos &&
           body.find("=\"nan") == std::string::npos && body.find("=\"-nan") == std::string::npos &&
           body.find("=\"inf") == std::string::npos && body.find("=\"-inf") == std::string::npos;
  };
  BudgetState budget = budget_of("fs_roots", 0);
  const auto roots = figure_complex_roots(
      budget, context_of({{"p", "", "", json(R"({"re": 1e308, "im": -1e308})")}, {"q", "", "", json(R"({"re": -1e308, "im": 1e308})")}}),
      nullptr);
  ASSERT_TRUE(roots);
  EXPECT_TRUE(finite_attributes(roots->body)) << roots->body;
  // t spans 2.7e308 and c 2e308, both beyond the largest double, so subtracting minimum from
  // maximum overflows on both axes.
  const auto lists = figure_list_plot(context_of({{"t", "", "", json("[-1e308, 0, 1e308, 1.7e308]")}, {"c", "", "", json("[1.5, -1e308, 1e308, 0.5]")}}));
  ASSERT_TRUE(lists);
  EXPECT_TRUE(finite_attributes(lists->body)) << lists->body;
  // Here the products overflow as well: 1e308 * 1e308 in w.x is infinite, so choosing a side and
  // placing the line both meet values that are not finite.
  const auto plane = figure_plane(shape_context(R"({"key":"fs_points","inputs":{"X":[[-1e308,0],[1e308,1e308],[0,-1e308]],"w":[1e308,1],"b":1e308}})"));
  ASSERT_TRUE(plane);
  EXPECT_TRUE(finite_attributes(plane->body)) << plane->body;
  std::string cells;
  // If the infinite entry set the scale, every finite cell would fade to zero and its own shade
  // would be infinity divided by infinity, a NaN opacity.
  figure_heat_cells(cells, {{1e308, -1e308}, {std::nan(""), INFINITY}}, {"a"}, {"b"}, "");
  EXPECT_TRUE(finite_attributes(cells));
}

}  // namespace
}  // namespace dwem
