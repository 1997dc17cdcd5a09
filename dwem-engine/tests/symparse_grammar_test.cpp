// Tests of the formula grammar: the trees of the convertible forms, the
// weights of every construct of the expression grammar, what the parser
// refuses, the number literals, the conversion's messages, and the bounds on
// nesting that keep any text within a small stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "num/number_text.h"
#include "sym/print.h"
#include "symparse/grammar.h"
#include "test_data.h"

namespace dwem::sym {
namespace {

// The whole text read as one item; none when it does not parse or leaves tokens over.
std::optional<FormulaNode> parse_all(std::string_view text) {
  // Fails at the first stage that refuses: the text may not split into tokens, or the tokens may
  // not form an item.
  const auto tokens = tokenize_formula(text);
  if (!tokens) return std::nullopt;
  FormulaCursor cur{*tokens};
  std::optional<FormulaNode> node = parse_formula_expr(cur);
  // The parser stops after one complete item, so success alone is not enough. In "x y" it reads x
  // and leaves y, and only this check refuses the text.
  if (!node || cur.current().kind != FormulaTokenKind::EndTok) return std::nullopt;
  return node;
}

// Writes the tree in full for the convertible forms, but only the weight for an opaque one and a
// single word for any constant. Grouping shows in the nesting: 2**3**2 gives BinOp^(2, BinOp^(3,
// 2)).
std::string tree(const FormulaNode& n) {
  switch (n.kind) {
    case FormulaNodeKind::Integer: return n.integer.get_str();
    case FormulaNodeKind::Float: return "Float " + float_repr(n.float_value);
    case FormulaNodeKind::Constant: return "Constant";
    case FormulaNodeKind::Name: return n.text;
    case FormulaNodeKind::BinOp:
      // The operator is held as one character, so ** appears as ^.
      return std::string("BinOp") + n.op_char + "(" + tree(n.children[0]) + ", " + tree(n.children[1]) + ")";
    case FormulaNodeKind::UnaryOp: return std::string("UnaryOp") + n.op_char + "(" + tree(n.children[0]) + ")";
    case FormulaNodeKind::Call: {
      std::string s = "Call " + n.text + "(";
      for (std::size_t i = 0; i < n.children.size(); ++i) s += (i ? ", " : "") + tree(n.children[i]);
      // Positional arguments are listed as children, while keyword arguments show only through the
      // call's own weight. In f(x, k=1) the keyword adds 2: 1 for itself and 1 for the number.
      return s + ")" + (n.weight ? " kw " + std::to_string(n.weight) : "");
    }
    case FormulaNodeKind::Opaque: return "Opaque " + std::to_string(n.weight);
  }
  return "?";
}

// Gives "fail" for a refused text, so that a table can state either outcome as a string.
std::string shape(std::string_view text) {
  const auto node = parse_all(text);
  return node ? tree(*node) : "fail";
}

struct Case {
  std::string text;
  std::string expected;
};

// The rows pin precedence and grouping. A power binds tighter than a sign on its left but accepts
// one on its right, so -x**2 negates the square and 2**-1 is a valid power. A call whose callee is
// not a plain name becomes opaque: sin(x)(y) weighs 5 for sin(x), 2 for y and 1 for the outer
// call, together 8.
TEST(FormulaGrammar, TreesOfConvertibleForms) {
  const std::vector<Case> cases = {
      {"2**-1", "BinOp^(2, UnaryOp-(1))"},
      {"-x**2", "UnaryOp-(BinOp^(x, 2))"},
      {"2**3**2", "BinOp^(2, BinOp^(3, 2))"},
      {"x-y-z", "BinOp-(BinOp-(x, y), z)"},
      {"x/y*z", "BinOp*(BinOp/(x, y), z)"},
      {"x+y*z", "BinOp+(x, BinOp*(y, z))"},
      {"(x)", "x"},
      {"((x))", "x"},
      {"+-x", "UnaryOp+(UnaryOp-(x))"},
      {"-2**x", "UnaryOp-(BinOp^(2, x))"},
      {"x**-y**2", "BinOp^(x, UnaryOp-(BinOp^(y, 2)))"},
      {"sin(x)", "Call sin(x)"},
      {"f(x, y)", "Call f(x, y)"},
      {"f(x, y,)", "Call f(x, y)"},
      {"f()", "Call f()"},
      {"f(x, k=1)", "Call f(x) kw 2"},
      {"sin(x)**2", "BinOp^(Call sin(x), 2)"},
      {"(sin)(x)", "Call sin(x)"},
      {"sin(x)(y)", "Opaque 8"},
      {"'a' 'b'", "Constant"},
      {"True", "Constant"},
      {"None", "Constant"},
      {"...", "Constant"},
  };
  for (const Case& c : cases) EXPECT_EQ(shape(c.text), c.expected) << c.text;
}

// Weights add up from the parts: a number counts 1, a name 2, and a binary operation 2 more, so x
// + 1 is 2 + 1 + 2 = 5. Parentheses add nothing. A chain of one logical operator counts as a
// single operation, so x or y or z is 6 + 2 = 8, while each further comparison in x < y <= z adds
// its own 1.
TEST(FormulaGrammar, Weights) {
  const std::vector<std::pair<std::string, std::uint64_t>> cases = {
      {"1", 1},
      {"x", 2},
      {"(x)", 2},
      {"x + 1", 5},
      {"-x", 4},
      {"x < y", 6},
      {"x < y <= z", 9},
      {"x not in y is not z", 9},
      {"not x", 4},
      {"not not x", 6},
      {"x and y", 6},
      {"x or y or z", 8},
      {"x if y else z", 7},
      {"lambda x: x", 6},
      {"lambda: 1", 3},
      {"lambda x, *a, y=z, **k: x", 14},
      {"lambda x, /: x", 6},
      {"[x, y]", 6},
      {"[x, y,]", 6},
      {"[]", 2},
      {"{}", 1},
      {"{x}", 3},
      {"{x: y}", 5},
      {"{**x, y: 1}", 6},
      {"()", 2},
      {"(x, y)", 6},
      {"(x,)", 4},
      {"a[1:2]", 7},
      {"a[1]", 5},
      {"a[::]", 5},
      {"a[1:2, ::3]", 9},
      {"a.b", 4},
      {"f(x)", 5},
      {"f(x, k=1)", 7},
      {"f(*x)", 7},
      {"f(**x)", 6},
      {"f(x for x in y)", 11},
      {"x.f(y)", 7},
      {"[x for x in y if z]", 12},
      {"[x for x in y for z in w]", 15},
      {"{x: y for x in z}", 11},
      {"(x for x in y)", 8},
      {"x | y", 6},
      {"x ^ y & z << w", 14},
      {"x // y % z @ w", 14},
      {"~x", 4},
      {"*x", 4},
      {"(y := 2)", 4},
      {"x + 'a' 'b'", 5},
  };
  for (const auto& [text, weight] : cases) {
    const auto node = parse_all(text);
    // ASSERT rather than EXPECT, because the next line dereferences the node.
    ASSERT_TRUE(node) << text;
    EXPECT_EQ(formula_size(*node), weight) << text;
  }
}

// A row can fail in two ways. "x +" breaks inside the parser, while "x y" starts with a complete
// item and fails because a token is left over.
TEST(FormulaGrammar, RefusedForms) {
  const std::vector<std::string> cases = {
      "",
      "x +",
      "if",
      "for",
      "import",
      "await x",
      "x if y",
      "lambda 1: x",
      "lambda if: x",
      "lambda x",
      "lambda x=1: x",
      "x not y",
      "f(a=1, b)",
      "f(**a, b)",
      "f(,)",
      "f(x y)",
      "a[]",
      "a[1,]",
      "a.1",
      "a.if",
      "x**=2",
      "x = 1",
      "(x, y z)",
      "[x for x in y, z]",
      "[x for x y]",
      "{x: }",
      "{x y}",
      ")",
      "x y",
      "1__0",
      "007",
  };
  for (const std::string& text : cases) EXPECT_FALSE(parse_all(text)) << text;
}

// Texts drawn from Python's expression grammar, some damaged, with CPython's
// verdict (tests/data/gen_formula_syntax.py): the parser accepts exactly
// those that Python's parser accepts.
TEST(FormulaGrammar, AcceptsWhatCPythonAccepts) {
  const auto lines = dwem::testing::data_lines("formula_syntax.txt");
  // Makes sure that the data file was really read; an empty list would pass without testing
  // anything.
  ASSERT_GT(lines.size(), 1000u);
  for (const std::string& line : lines) {
    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string text = line.substr(0, tab);
    // The field after the tab is "1" for an accepted text. Comparing the verdicts for equality
    // tests both directions, so a text wrongly accepted fails as well as one wrongly refused.
    EXPECT_EQ(parse_all(text).has_value(), line.substr(tab + 1) == "1") << text;
  }
}

// Calls the literal reader directly, without the tokenizer. Underscores are dropped before the
// value is taken: 1_0.2_5e1_0 is 10.25e10, or 102500000000.0. Leading zeros are allowed when the
// value is zero (000) or the literal is imaginary (00j), but not in 007. An overflowing float
// becomes inf here and is refused only by the conversion.
TEST(FormulaGrammar, NumberLiterals) {
  const std::vector<Case> cases = {
      {"1_000", "1000"},
      {"000", "0"},
      {"0", "0"},
      {"12345678901234567890123", "12345678901234567890123"},
      {"0x1F", "31"},
      {"0X1f", "31"},
      {"0x_1f", "31"},
      {"0b101", "5"},
      {"0o17", "15"},
      {"0b1_0", "2"},
      {".5", "Float 0.5"},
      {"5.", "Float 5.0"},
      {"1e3", "Float 1000.0"},
      {"1E-3", "Float 0.001"},
      {"1_0.2_5e1_0", "Float 102500000000.0"},
      {"1e400", "Float inf"},
      {"1e-400", "Float 0.0"},
      {"1.j", "Constant"},
      {"2J", "Constant"},
      {"1e3j", "Constant"},
      {"00j", "Constant"},
      {"1__0", "fail"},
      {"1_", "fail"},
      {"007", "fail"},
      {"0x", "fail"},
      {"0x__1", "fail"},
      {"0b2", "fail"},
      {"0o8", "fail"},
      {"0x1j", "fail"},
      {"1jj", "fail"},
      {"1.2.3", "fail"},
      {"12abc", "fail"},
      {"1e", "fail"},
      {"1e+", "fail"},
      {"1e5e5", "fail"},
      {"._5", "fail"},
      {"1_.5", "fail"},
      {"j", "fail"},
  };
  for (const Case& c : cases) {
    const auto node = parse_number_literal(c.text);
    EXPECT_EQ(node ? tree(*node) : "fail", c.expected) << c.text;
  }
}

// An underscore is dropped only when it stands singly between two digits, and hexadecimal letters
// count as digits: f_f becomes ff, but x_1 fails because x is none. A text without underscores,
// even an empty one, comes back unchanged.
TEST(FormulaGrammar, NumberUnderscores) {
  const std::vector<Case> cases = {
      {"1_000", "1000"}, {"1_a", "1a"}, {"f_f", "ff"}, {"", ""},      {"_1", "fail"},
      {"1_", "fail"},    {"1__0", "fail"}, {"1_.5", "fail"}, {"x_1", "fail"},
  };
  for (const Case& c : cases) {
    const auto s = strip_number_underscores(c.text);
    EXPECT_EQ(s ? *s : "fail", c.expected) << c.text;
  }
}

// The conversion of a parsed text, its expression printed or its message.
std::string converted(std::string_view text) {
  const auto node = parse_all(text);
  if (!node) return "fail";
  // The text to quote is passed separately from the tree. The fixed "IN" shows that messages quote
  // this argument and not something rebuilt from the nodes.
  const auto result = formula_to_expr(*node, "IN");
  if (const Expr* e = std::get_if<Expr>(&result)) return expr_print(*e);
  return std::get<std::string>(result);
}

// Several rows fix the order of the checks. The left operand is converted first, so (1/0) + a
// reports the division and a + 1/0 the name. An unsupported function or operator is refused before
// its operands are converted: f(1/0) and a % 2 are unsupported, while sin(1/0) reaches the
// division.
TEST(FormulaGrammar, Conversion) {
  const std::vector<Case> cases = {
      {"2**-1", "1/2"},
      {"-x**2", "-x**2"},
      {"2**3**2", "512"},
      {"pi + e", "pi + E"},
      {"x*y*z*t", "t*x*y*z"},
      {"+x", "x"},
      {"0.1", "1/10"},
      {"2.5", "5/2"},
      {"1e-400", "0"},
      {"sin(x)", "sin(x)"},
      {"ln(x)", "log(x)"},
      {"arcsin(x)", "asin(x)"},
      {"arccos(x) + acos(y)", "acos(x) + acos(y)"},
      {"arctan(x)", "atan(x)"},
      {"sqrt(x)", "sqrt(x)"},
      {"cot(x) + csc(x) + sec(x)", "sec(x) + csc(x) + cot(x)"},
      {"sinh(x) + cosh(x) + tanh(x)", "sinh(x) + cosh(x) + tanh(x)"},
      {"exp(x)", "exp(x)"},
      // Names outside the four variables and two constants.
      {"X", "unknown name 'X' (this capability uses x, y, z, t)"},
      {"E", "unknown name 'E' (this capability uses x, y, z, t)"},
      {"theta", "unknown name 'theta' (this capability uses x, y, z, t)"},
      {"\u00b5", "unknown name '\u00b5' (this capability uses x, y, z, t)"},
      {"x + a + b", "unknown name 'a' (this capability uses x, y, z, t)"},
      // Division by the number zero, found after the right side is built.
      {"1/0", "division by zero in the expression"},
      {"x/(y-y)", "division by zero in the expression"},
      {"x/0.0", "division by zero in the expression"},
      {"x/(1/0)", "division by zero in the expression"},
      {"(1/0) + a", "division by zero in the expression"},
      {"a + 1/0", "unknown name 'a' (this capability uses x, y, z, t)"},
      // Exponents: free of symbols and beyond 64 in magnitude are refused.
      {"x**64", "x**64"},
      {"x**-64", "x**(-64)"},
      {"x**65", "exponents are limited to 64 in size"},
      {"x**-65", "exponents are limited to 64 in size"},
      {"x**64.5", "exponents are limited to 64 in size"},
      {"x**(8*8+1)", "exponents are limited to 64 in size"},
      {"2**(21*pi)", "exponents are limited to 64 in size"},
      {"2**(20*pi)", "2**(20*pi)"},
      {"x**y", "x**y"},
      {"2**x", "2**x"},
      {"x**(100*x)", "x**(100*x)"},
      {"x**log(-1)", "x**(log(-1))"},
      // Everything else that is no expression.
      {"sin(x, y)", "unsupported syntax in 'IN'"},
      {"sin()", "unsupported syntax in 'IN'"},
      {"sin(x=1)", "unsupported syntax in 'IN'"},
      {"Sin(x)", "unsupported syntax in 'IN'"},
      {"abs(x)", "unsupported syntax in 'IN'"},
      {"f(x)", "unsupported syntax in 'IN'"},
      {"f(1/0)", "unsupported syntax in 'IN'"},
      {"sin(1/0)", "division by zero in the expression"},
      {"True", "unsupported syntax in 'IN'"},
      {"'a'", "unsupported syntax in 'IN'"},
      {"1.j", "unsupported syntax in 'IN'"},
      {"1e400", "unsupported syntax in 'IN'"},
      {"x + 1e400", "unsupported syntax in 'IN'"},
      {"[x]", "unsupported syntax in 'IN'"},
      {"x < y", "unsupported syntax in 'IN'"},
      {"x % 2", "unsupported syntax in 'IN'"},
      {"x // 2", "unsupported syntax in 'IN'"},
      {"a % 2", "unsupported syntax in 'IN'"},
  };
  // Decimals become exact fractions, so 0.1 is 1/10 and not the nearest binary value. The exponent
  // limit compares sizes: 20*pi is about 62.8 and passes, 21*pi is about 66 and does not. It
  // leaves an exponent with a symbol alone, as in x**(100*x), and also lets log(-1) through, which
  // has no real value to compare.
  for (const Case& c : cases) EXPECT_EQ(converted(c.text), c.expected) << c.text;
}

TEST(FormulaGrammar, MessagesQuoteTheInputAsRepr) {
  const auto node = parse_all("f(x)");
  ASSERT_TRUE(node);
  // The input holds both kinds of quote. As in Python's repr, single quotes then enclose the text,
  // the inner single quote is escaped, the double quotes stay as they are, and the tab is written
  // as \t.
  const auto result = formula_to_expr(*node, "it's\t\"f\"(x)");
  EXPECT_EQ(std::get<std::string>(result), "unsupported syntax in 'it\\'s\\t\"f\"(x)'");
}

// Any depth of nesting is refused once it passes the bound, whatever the
// construct, so that neither the parser nor the walks over its tree can
// exhaust the stack; below the bound the same shapes parse.
TEST(FormulaGrammar, NestingIsBounded) {
  const auto repeat = [](std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  // Far beyond the accepted depths below, so a parser that recursed without a bound would be
  // likely to overflow its stack here instead of returning a refusal.
  const std::size_t deep = 200000;
  // Each row reaches depth by a different construct. The chains of + and * have no brackets, yet
  // they belong here: x+x+x groups to the left, so each further term puts the tree one level
  // deeper, and a walk over it would recurse just as far.
  const std::vector<std::string> too_deep = {
      repeat("(", deep) + "x" + repeat(")", deep),
      repeat("[", deep) + repeat("]", deep),
      repeat("-", deep) + "x",
      repeat("not ", deep) + "x",
      repeat("lambda: ", deep) + "x",
      repeat("x if x else ", deep) + "x",
      "x" + repeat("**x", deep),
      "x" + repeat("+x", deep),
      "x" + repeat("*x", deep),
      repeat("f(", deep) + repeat(")", deep),
      repeat("{", deep) + repeat("}", deep),
      repeat("a[", deep) + "1" + repeat("]", deep),
  };
  // Only the first 20 characters are shown, since the texts run to hundreds of thousands.
  for (const std::string& text : too_deep) EXPECT_FALSE(parse_all(text)) << text.substr(0, 20);
  // These depths must stay accepted if the bound is changed: 300 nested parentheses or calls, and
  // 900 signs or additions.
  const std::vector<std::string> within = {
      repeat("(", 300) + "x" + repeat(")", 300),
      repeat("-", 900) + "x",
      "x" + repeat("+x", 900),
      repeat("f(", 300) + repeat(")", 300),
  };
  for (const std::string& text : within) EXPECT_TRUE(parse_all(text)) << text.substr(0, 20);
  // A long flat chain is not nesting: a tuple or a list of any length parses.
  const auto flat = parse_all("[" + repeat("x, ", deep) + "]");
  // The size below reads the node, so the test must stop here if the list was refused. The list
  // ends with a comma, which the grammar allows.
  ASSERT_TRUE(flat);
  // Each of the 200000 names weighs 2 and the list itself adds 2, which makes 400002. The items
  // are siblings, so their number adds weight but no depth.
  EXPECT_EQ(formula_size(*flat), 2 * deep + 2);
}

}  // namespace
}  // namespace dwem::sym
