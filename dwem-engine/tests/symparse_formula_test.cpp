// Tests of the formula reader's entry: everyday notation read into
// expressions (a table computed by sympy, tests/data/formula_cases.txt), the
// rewrites of the notation, every message with its order, the length and
// weight limits, and texts built to be hostile (huge, deeply nested).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "py/regex/regex.h"
#include "sym/canonical.h"
#include "sym/power.h"
#include "sym/print.h"
#include "symparse/formula.h"
#include "symparse/rewrite.h"
#include "test_data.h"

namespace dwem::sym {
namespace {

// Folds both outcomes of the reader into one string, so a table can mix them. The "message: "
// prefix keeps a refusal from being mistaken for a printed expression.
std::string read(std::string_view text) {
  const FormulaResult result = parse_formula(text);
  if (const Expr* e = std::get_if<Expr>(&result)) return expr_print(*e);
  return "message: " + std::get<std::string>(result);
}

// Here n counts copies, not characters or bytes: repeat("-(", 99) is 198 characters long, and 300
// copies of a two-byte character take 600 bytes.
std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The expression of a postfix recipe ("x 2 ^ sin 3 *"), each step through the
// constructor the reader must call: atoms x y z t pi E and rationals p/q;
// + - * / ^; neg, sqrt and functions by their printed names.
Expr from_recipe(const std::string& recipe) {
  std::istringstream words(recipe);
  std::vector<Expr> stack;
  // Needs a non-empty stack, so each step of a recipe must come after its operands.
  const auto pop = [&stack] {
    Expr e = std::move(stack.back());
    stack.pop_back();
    return e;
  };
  for (std::string w; words >> w;) {
    if (w == "x" || w == "y" || w == "z" || w == "t") {
      stack.push_back(Expr::symbol(w));
    } else if (w == "pi" || w == "E") {
      stack.push_back(w == "pi" ? Expr::pi() : Expr::e());
    } else if (w == "neg" || w == "sqrt") {
      stack.push_back(w == "neg" ? expr_neg(pop()) : expr_sqrt(pop()));
    } else if (w.size() == 1 && std::string_view("+-*/^").find(w[0]) != std::string_view::npos) {
      // The right operand is on top of the stack: "x 2 -" pops 2 into b, then x into a, and builds
      // x - 2.
      Expr b = pop();
      Expr a = pop();
      switch (w[0]) {
        case '+': stack.push_back(expr_add2(std::move(a), std::move(b))); break;
        case '-': stack.push_back(expr_sub2(std::move(a), std::move(b))); break;
        case '*': stack.push_back(expr_mul2(std::move(a), std::move(b))); break;
        case '/': stack.push_back(expr_div(std::move(a), std::move(b))); break;
        default: stack.push_back(expr_pow(std::move(a), std::move(b))); break;
      }
    } else if (std::isdigit(static_cast<unsigned char>(w[0]))) {
      // Only tokens that start with a digit arrive here; a negative number is written with a
      // separate neg step, as in "3 neg". A fraction such as 2/4 is reduced to 1/2 before it
      // becomes a node.
      BigRational q(w);
      q.canonicalize();
      stack.push_back(Expr::rational(q));
    } else {
      // Searches the functions by printed name. If none matches, id stops at kFuncCount, which is
      // no function, and must not be cast and applied.
      int id = 0;
      while (id < kFuncCount && func_name(static_cast<FuncId>(id)) != w) ++id;
      if (id == kFuncCount) ADD_FAILURE() << "unknown step " << w;
      else stack.push_back(expr_func(static_cast<FuncId>(id), pop()));
    }
  }
  // A recipe has to leave its result on the stack, as an empty one gives no value to return here.
  return stack.back();
}

// Texts and recipes from CPython: the notation rewritten by Python's re, the
// result parsed by Python's ast (tests/data/gen_formula_cases.py).
TEST(FormulaReader, EverydayNotationAsCPythonReadsIt) {
  const auto lines = dwem::testing::data_lines("formula_cases.txt");
  // Without a minimum count, an empty or truncated data file would let the loop run over little or
  // nothing and the test would still pass.
  ASSERT_GT(lines.size(), 100u);
  for (const std::string& line : lines) {
    // A line holds the formula, a tab and the postfix recipe of its expected result.
    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    std::string text = line.substr(0, tab);
    // Each case occupies one line of the file, so a newline inside a formula is stored as a
    // backslash and an n. This turns each such pair back into a real newline; the search resumes
    // one position later because the replacement is one character long.
    for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1))
      text.replace(at, 2, "\n");
    // The expected value is built by direct constructor calls, without the reader, so the two
    // sides reach the expression by separate routes.
    const Expr expected = from_recipe(line.substr(tab + 1));
    const FormulaResult result = parse_formula(text);
    const Expr* got = std::get_if<Expr>(&result);
    // Compares the expressions themselves, not their printed texts, so a difference in structure
    // that prints the same still counts. The null check comes first because a refusal holds a
    // message and no expression to dereference.
    EXPECT_TRUE(got != nullptr && *got == expected) << text << "\n got " << read(text) << "\n want "
                                                    << expr_print(expected);
  }
}

struct Case {
  std::string text;
  std::string expected;
};

// Tests the rewriting alone, without parsing, so an expected text need not be a valid formula:
// "2E+5*x" is one. Rewrites build on each other. In "sin^2(x)cos(x)" the caret becomes **, the
// power moves outside the call to give (sin(x))**2, and the product before cos is then made
// explicit.
TEST(FormulaReader, Rewrites) {
  const std::vector<Case> cases = {
      {"2x^2 + 3x", "2*x**2 + 3*x"},
      {"3\u00b7(x\u22121)", "3*(x-1)"},
      {"[x+1]*{2}", "(x+1)*(2)"},
      {"3\u00d7x", "3*x"},
      {"e^x", "e**x"},
      {"2pi", "2*pi"},
      {"2\u03c0", "2*pi"},
      {"\u03b8", "theta"},
      {"x\u00b2 + y\u00b3", "x**2 + y**3"},
      // Function powers, at most four, the longest name first.
      {"sin\u00b2(x)", "(sin(x))**2"},
      {"sin^2(x)cos(x)", "(sin(x))**2*cos(x)"},
      {"ln**3(x)**2", "(ln(x))**3**2"},
      {"sin**2(x+1)/2", "(sin(x+1))**2/2"},
      {"sin**2(sin**2(x))", "(sin((sin(x))**2))**2"},
      {"sinh**2(x)", "(sinh(x))**2"},
      {"asin**2(x)", "(asin(x))**2"},
      {"arcsin**2(x)", "(arcsin(x))**2"},
      {"sin ** 2 (x)", "(sin(x))**2"},
      {"sin**10(x)", "(sin(x))**10"},
      {"sin**2(x", "sin**2*(x"},
      {"sin\u00b2x", "sin**2*x"},
      {"xsin**2(x)", "xsin**2*(x)"},
      {"2sin**2(x)", "2*sin**2*(x)"},
      {"Sin**2(x)", "Sin**2*(x)"},
      {"sin**2(x)+cos**2(x)+tan**2(x)+sec**2(x)+csc**2(x)",
       "(sin(x))**2+(cos(x))**2+(tan(x))**2+(sec(x))**2+csc**2*(x)"},
      // Words of variables.
      {"xy(z)", "x*y*(z)"},
      {"tex", "t*e*x"},
      {"2ex", "2*e*x"},
      {"x(y)", "x*(y)"},
      {"pi(x)", "pi*(x)"},
      {"pix", "pix"},
      {"x2", "x2"},
      {"x_y", "x_y"},
      {"exp(x)", "exp(x)"},
      {"X(y)", "X(y)"},
      {"x (y)", "x (y)"},
      // Implicit products.
      {"2e5", "2e5"},
      {"2E+5x", "2E+5*x"},
      {"2e", "2*e"},
      {"1.5e-3x", "1.5e-3*x"},
      {"0x10", "0*x10"},
      {"2 (x)", "2*(x)"},
      {"2 \t x", "2*x"},
      {"(x+1)(x-1)", "(x+1)*(x-1)"},
      {"(x) 2", "(x)*2"},
      {"(x) (y)", "(x)*(y)"},
      {"a2b", "a2*b"},
      {"2\u00a0x", "2\u00a0x"},
      {"sin x", "sin x"},
  };
  // In "sin**2(x" the missing parenthesis prevents the move of the power, so 2 followed by ( is
  // taken as a product: sin**2*(x. The fifth power in the long sum meets the same rule, because
  // only four powers are moved: csc**2(x) becomes csc**2*(x).
  for (const Case& c : cases) EXPECT_EQ(normalise_formula_text(c.text), c.expected) << c.text;
}

// The rows fix which message wins when several could apply, and what it quotes. A syntax message
// quotes the text as typed, so "sin**2(x" appears without the * that the rewriting inserts. An
// unknown name is reported during conversion and an undefined value only at the end, so "0**-1 +
// a" complains about a.
TEST(FormulaReader, Messages) {
  // The common end of the unknown-name messages; the rows put the name in front of it.
  const std::string names = " (this capability uses x, y, z, t)";
  const std::vector<Case> cases = {
      {"", "message: the expression is missing or too long"},
      {" \t\n\u3000", "message: the expression is missing or too long"},
      {"sin**2(x", "message: cannot read the expression 'sin**2(x'"},
      {"sin\u00b2x", "message: unknown name 'sin'" + names},
      {"pix", "message: unknown name 'pix'" + names},
      {"x2", "message: unknown name 'x2'" + names},
      {"0x10", "message: unknown name 'x10'" + names},
      {"\u03b8", "message: unknown name 'theta'" + names},
      {"a + b", "message: unknown name 'a'" + names},
      {"sin x", "message: cannot read the expression 'sin x'"},
      {"# note", "message: cannot read the expression '# note'"},
      {"x, y", "message: unsupported syntax in 'x, y'"},
      {"x,", "message: unsupported syntax in 'x,'"},
      {"x,,", "message: cannot read the expression 'x,,'"},
      {"x\n# note", "x"},
      {"x\ny", "message: cannot read the expression 'x\\ny'"},
      {"(x +\r\n 1)", "x + 1"},
      {"xb'x'", "message: cannot read the expression \"xb'x'\""},
      {" x $ ", "message: cannot read the expression ' x $ '"},
      {"x (y)", "message: unsupported syntax in 'x (y)'"},
      {"it's", "message: cannot read the expression \"it's\""},
      {"2\u00a0x", "message: cannot read the expression '2\u00a0x'"},
      {"x**=2", "message: cannot read the expression 'x**=2'"},
      {"x = 2", "message: cannot read the expression 'x = 2'"},
      {"f(a=1, b)", "message: cannot read the expression 'f(a=1, b)'"},
      {"await x", "message: cannot read the expression 'await x'"},
      {"import", "message: cannot read the expression 'import'"},
      {"True", "message: unsupported syntax in 'True'"},
      {"x < 1", "message: unsupported syntax in 'x < 1'"},
      {"abs(x)", "message: unsupported syntax in 'abs(x)'"},
      {"sin(x, y)", "message: unsupported syntax in 'sin(x, y)'"},
      {"1e400", "message: unsupported syntax in '1e400'"},
      {"1/0", "message: division by zero in the expression"},
      {"x/(y-y)", "message: division by zero in the expression"},
      {"x^65", "message: exponents are limited to 64 in size"},
      {"x^-65", "message: exponents are limited to 64 in size"},
      {"x^64.5", "message: exponents are limited to 64 in size"},
      {"sin**65(x)", "message: exponents are limited to 64 in size"},
      // Undefined values that the constructors make, refused at the end.
      {"0^-1", "message: the expression is undefined"},
      {"log(0)", "message: the expression is undefined"},
      {"tan(pi/2)", "message: the expression is undefined"},
      {"cot(0)", "message: the expression is undefined"},
      {"x + 0**-1", "message: the expression is undefined"},
      {"0**-1 + a", "message: unknown name 'a'" + names},
  };
  // Rewriting explains some less obvious rows: sin followed by a superscript 2 and x becomes
  // sin**2*x, where sin stands without a call and is reported as an unknown name. "x (y)" gets no
  // product sign and is read as a call of x, hence unsupported rather than a product.
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.expected) << c.text;
}

TEST(FormulaReader, LengthLimitCountsCharactersBeforeTrimming) {
  // 299 spaces and one x make exactly 300 characters, the longest text that is read.
  EXPECT_EQ(read(repeat(" ", 299) + "x"), "x");
  // One more space makes 301 characters. Only a single x would be left after trimming, yet the
  // text is refused, which shows that the spaces are counted.
  EXPECT_EQ(read(repeat(" ", 300) + "x"), "message: the expression is missing or too long");
  // 1 + 2 * 149 + 1 = 300, so this text passes the length limit and is stopped by the weight limit
  // instead.
  EXPECT_EQ(read("x" + repeat("+x", 149) + " "), "message: the expression is too complex");  // 300 characters
  // 300 characters of two bytes each are read; one more is too long.
  EXPECT_EQ(read(repeat("\u00b7", 300)), "message: cannot read the expression '" + repeat("\u00b7", 300) + "'");
  // The limit counts characters, not bytes: the 600 bytes of the row above are accepted as 300
  // characters, and this text fails at 301.
  EXPECT_EQ(read(repeat("\u00b7", 301)), "message: the expression is missing or too long");
}

// A number weighs 1, a name 2, and each binary operation adds 2 to the weight of its operands. The
// rows place the limit between 158, which is accepted, and 160, which is refused. A list weighs 2
// plus its items, so the 80 names of the last row come to 162.
TEST(FormulaReader, WeightLimit) {
  // 53 ones and 52 additions: 53 + 2 * 52 = 157.
  EXPECT_EQ(read(repeat("1+", 52) + "1"), "53");                                 // weight 157
  // 54 ones and 53 additions: 54 + 2 * 53 = 160.
  EXPECT_EQ(read(repeat("1+", 53) + "1"), "message: the expression is too complex");  // weight 160
  // 40 names and 39 additions: 2 * 40 + 2 * 39 = 158. The weight is that of the text as written,
  // although the sum collapses to a single term.
  EXPECT_EQ(read(repeat("x+", 39) + "x"), "40*x");                               // weight 158
  // 41 names and 40 additions: 2 * 41 + 2 * 40 = 162.
  EXPECT_EQ(read(repeat("x+", 40) + "x"), "message: the expression is too complex");  // weight 162
  // The weight is tested before the conversion, so an unknown name of a heavy text is not reported.
  EXPECT_EQ(read(repeat("a+", 40) + "a"), "message: the expression is too complex");
  // Opaque forms weigh too: a long list is too complex rather than unsupported.
  EXPECT_EQ(read("[" + repeat("x,", 80) + "]"), "message: the expression is too complex");
}

// Texts built to be hostile: each gives its message promptly, without a crash.
TEST(FormulaReader, HostileTexts) {
  // Twenty million characters, so that work done on the whole text before the length check would
  // show in the running time.
  const std::string huge(20'000'000, 'x');
  EXPECT_EQ(read(huge), "message: the expression is missing or too long");
  // An overlong text of spaces gets the same message as an empty one.
  EXPECT_EQ(read(std::string(20'000'000, ' ')), "message: the expression is missing or too long");
  // The deepest nesting that fits in 300 characters, of every kind.
  EXPECT_EQ(read(repeat("(", 149) + "x" + repeat(")", 149)), "x");
  // The rewriting turns square brackets into parentheses, so this reads as a plain x and not as
  // nested lists.
  EXPECT_EQ(read(repeat("[", 149) + "x" + repeat("]", 149)), "x");
  // Each sign adds 2 to the weight: 2 + 2 * 299 = 600.
  EXPECT_EQ(read(repeat("-", 299) + "x"), "message: the expression is too complex");
  // Parentheses weigh nothing and each sign adds 2, so 99 levels give 2 + 2 * 99 = 200, over the
  // limit.
  EXPECT_EQ(read(repeat("-(", 99) + "x" + repeat(")", 99)), "message: the expression is too complex");
  // With 77 levels the weight is 2 + 2 * 77 = 156, which is accepted. An odd number of signs
  // leaves -x.
  EXPECT_EQ(read(repeat("-(", 77) + "x" + repeat(")", 77)), "-x");
  EXPECT_EQ(read("x" + repeat("\u00b2", 299)), "message: the expression is too complex");
  // 150 names and 149 powers weigh 300 + 298 = 598.
  EXPECT_EQ(read("x" + repeat("^x", 149)), "message: the expression is too complex");
  // The weight is only 2 + 2 * 74 = 150, so the text gets past that limit and is refused by the
  // conversion, which has no form for not.
  EXPECT_EQ(read(repeat("not ", 74) + "x"), "message: unsupported syntax in '" + repeat("not ", 74) + "x'");
  // 150 + 1 + 149 = 300 characters, just inside the length limit, so the missing closing
  // parenthesis is what gets reported.
  EXPECT_EQ(read(repeat("(", 150) + "x" + repeat(")", 149)),
            "message: cannot read the expression '" + repeat("(", 150) + "x" + repeat(")", 149) + "'");
  // Large exact numbers stay within the limits of the exact powers.
  EXPECT_EQ(read("((9^64)^64)^64 - ((9^64)^64)^64"), "0");
  // Powers group from the right. 64^64 is allowed because its exponent is 64, but its value is
  // then the exponent of the next 64 and far exceeds the limit, so the huge power is refused
  // before it is computed.
  EXPECT_EQ(read("x^(64^64^64)"), "message: exponents are limited to 64 in size");
  // The exponent has more digits than a 64-bit integer can hold and must still be compared with 64
  // correctly, not wrapped to a small value.
  EXPECT_EQ(read("sin**99999999999999999999999(x)"), "message: exponents are limited to 64 in size");
  // Bytes that are no UTF-8 are refused like any other unknown character.
  EXPECT_EQ(read("x\xff"), "message: cannot read the expression 'x\xff'");
  // Nor do the rewrites of the notation apply to such a text.
  EXPECT_EQ(read("2x # \xff"), "message: cannot read the expression '2x # \xff'");
  // The product is already explicit, so this text needs no rewriting to parse. The odd byte stands
  // after the # and is skipped with the comment, and the caret is still read as a power.
  EXPECT_EQ(read("2*x^2 # \xff"), "2*x**2");
  // The length 2 is given because a string built from the literal alone would end at the null
  // character and test only "x". The message shows that character as an escape.
  EXPECT_EQ(read(std::string("x\0", 2)), "message: cannot read the expression 'x\\x00'");
}

// The rewrites are the substitutions of fixed regular expressions in the
// runtime's syntax; on random texts they agree with the runtime's own
// regular expressions.
class RuntimeRegex {
 public:
  // The source must be a valid pattern, since the result is taken with value() directly. Compiling
  // happens once here, and sub and find_all reuse the pattern.
  explicit RuntimeRegex(const std::string& source) : pattern_(re_compile(source).value()) {}

  // Replaces each match; \1 and \2 in the replacement stand for the groups of the pattern.
  std::string sub(std::string_view replacement, std::string_view text) const {
    return std::string(re_sub(pattern_, py_str_new(replacement), py_str_new(text)).value().as_str());
  }
  // Returns the matches in text order. In each record spans[0] is the whole match and spans[1]
  // onwards are its groups, as start and end offsets.
  std::vector<MatchRecord> find_all(std::string_view text) const {
    return re_find_all(pattern_, py_str_new(text)).value();
  }

 private:
  PyValue pattern_;
};

// Moves the power of a function behind its call by searching with the regular expression and then
// pairing the parentheses by hand, which a regular expression of this kind cannot do for nested
// ones. It serves as the yardstick for rewrite_function_powers.
std::string reference_function_powers(std::string text) {
  // Static, so the pattern is compiled once and not for each of the 20000 random texts.
  static const RuntimeRegex pattern(
      "\\b(arcsin|arccos|arctan|sinh|cosh|tanh|asin|acos|atan|sqrt|sin|cos|tan|sec|csc|cot|exp|log|ln)"
      "\\s*\\*\\*\\s*(\\d+)\\s*\\(");
  // At most four powers are moved. Each round searches the changed text from its start, so a power
  // inside an argument already handled is found too: sin**2(sin**2(x)) needs two rounds, the outer
  // call first.
  for (int n = 0; n < 4; ++n) {
    const auto matches = pattern.find_all(text);
    if (matches.empty()) break;
    const auto& spans = matches.front().spans;
    // The pattern ends with the opening parenthesis, so that character is the last one of the
    // match.
    const std::size_t p = spans[0]->second - 1;
    std::size_t q = p;
    int depth = 0;
    // The scan starts on the opening parenthesis, which raises depth to 1; depth returns to 0 at
    // its partner. In "sin**2(x+1)" p is 6 and q stops at 10.
    for (; q < text.size(); ++q) {
      depth += text[q] == '(' ? 1 : text[q] == ')' ? -1 : 0;
      if (depth == 0) break;
    }
    // No partner was found. The whole process stops here, so a complete power further to the right
    // also stays as it is.
    if (q == text.size()) break;
    // Joins the text before the match, the name, the argument with its parentheses, the exponent
    // and the rest: sin**2(x)+1 becomes (sin(x))**2+1. The name is now followed directly by its
    // parenthesis, so the next round does not match it again.
    text = text.substr(0, spans[0]->first) + "(" + text.substr(spans[1]->first, spans[1]->second - spans[1]->first) +
           text.substr(p, q + 1 - p) + ")**" + text.substr(spans[2]->first, spans[2]->second - spans[2]->first) +
           text.substr(q + 1);
  }
  return text;
}

// Copies the text between words unchanged and decides word by word what to write, which a single
// substitution could not express. It is the yardstick for split_variable_words.
std::string reference_words(const std::string& text) {
  // Digits are not part of a word here, so "x2" holds the word x followed by a digit and comes out
  // unchanged.
  static const RuntimeRegex word("[A-Za-z_]+");
  static const std::vector<std::string> functions = {"ln",   "sin",  "cos",  "tan",  "sec",    "csc",    "cot",
                                                     "exp",  "log",  "sinh", "cosh", "tanh",   "asin",   "acos",
                                                     "atan", "sqrt", "arcsin", "arccos", "arctan"};
  std::string out;
  std::size_t last = 0;
  for (const MatchRecord& m : word.find_all(text)) {
    // The offsets are half open, so to is the position just after the word and may equal the
    // text's size; hence the bounds check in the line that sets star.
    const auto [from, to] = *m.spans[0];
    const std::string w = text.substr(from, to - from);
    // Only a parenthesis that touches the word makes a product: "x(y)" becomes x*(y), while "x
    // (y)" is left alone.
    const std::string star = to < text.size() && text[to] == '(' ? "*" : "";
    out += text.substr(last, from - last);
    if (w == "e" || w == "x" || w == "y" || w == "z" || w == "t" || w == "pi") {
      // pi has to be recognised as a whole before the test for single letters: p is not among
      // those letters, so pi(x) would otherwise be left without its product sign.
      out += w + star;
    } else if (std::find(functions.begin(), functions.end(), w) != functions.end()) {
      // Written without the star, since the parenthesis after a function name opens its argument
      // and sin*(x) would destroy the call.
      out += w;
    } else if (w.find_first_not_of("xyzte") == std::string::npos) {
      // Puts a * before each letter but the first, so "tex" gives t*e*x; if a parenthesis follows,
      // star adds one more.
      for (std::size_t k = 0; k < w.size(); ++k) out += (k ? "*" : "") + w.substr(k, 1);
      out += star;
    } else {
      // A word with other letters, such as "pix", stays whole, so the reader can name it in its
      // message exactly as typed.
      out += w;
    }
    last = to;
  }
  // Adds what follows the last word. With no word at all, last is still 0 and the text is returned
  // as it came.
  return out + text.substr(last);
}

TEST(FormulaReader, RewritesAgreeWithTheRuntimesRegularExpressions) {
  // The lookahead keeps an exponent attached to its number: in "2e5" the e is followed by a digit
  // and no product is inserted, while "2e" becomes 2*e and "2x" becomes 2*x.
  static const RuntimeRegex digit("(\\d)\\s*(?![eE][-+]?\\d)([A-Za-z(])");
  // A closing parenthesis before a letter, digit or opening parenthesis starts a product, and the
  // white space between them is dropped: "(x) 2" becomes (x)*2.
  static const RuntimeRegex paren("\\)\\s*([A-Za-z0-9(])");
  // The pieces are chosen to collide: names that contain one another (sin, sinh, asin), e and E
  // beside digits and signs for the exponent rule, several kinds of white space, and characters
  // beyond ASCII, including a digit and spaces, where character classes of two implementations
  // could differ.
  const std::vector<std::string> pieces = {
      "sin", "sinh", "ln", "arcsin", "asin", "sqrt", "**", "*",  "^",  "(", ")",  " ",  "\t", "\n", "\v", "\r",
      "\f",  "0",    "1",  "2",      "9",    "e",    "E",  "-", "+", "x", "y", "t", "z", "xy", "tex", "pi",
      "_",   ".",    "a",  "Q",      "\u00b5", "\u00b2", "\u00a0", "\u0663", "\u2009", "#", "[", "}"};
  // A fixed seed with plain remainders instead of a standard distribution gives the same texts
  // with every standard library, so a failure can be repeated.
  std::mt19937 rng(26);
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    // Between 0 and 11 pieces, so the empty text is tried as well.
    const int length = static_cast<int>(rng() % 12);
    for (int k = 0; k < length; ++k) text += pieces[rng() % pieces.size()];
    // Each rewrite gets the raw random text and not the result of the one before, so a mismatch
    // points at one function. ASSERT ends the test at the first bad text instead of reporting
    // thousands.
    ASSERT_EQ(product_after_digit(text), digit.sub("\\1*\\2", text)) << text;
    ASSERT_EQ(product_after_paren(text), paren.sub(")*\\1", text)) << text;
    ASSERT_EQ(split_variable_words(text), reference_words(text)) << text;
    ASSERT_EQ(rewrite_function_powers(text), reference_function_powers(text)) << text;
  }
}

}  // namespace
}  // namespace dwem::sym
