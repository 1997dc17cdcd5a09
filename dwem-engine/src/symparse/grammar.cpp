// The formula parser, its number literals and the weight of its tree. The
// levels follow Python's expression grammar from the loosest binding to the
// tightest; each reads at the cursor, advances past what it consumed, and
// fails without a reason. Not for: the conversion into an expression
// (convert.cpp).
#include "symparse/grammar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "base/ascii.h"
#include "base/same_text.h"
#include "num/number_text.h"

namespace dwem::sym {

namespace {

// A parsed node, or null for a failure. A pointer rather than an optional
// node keeps the frames of the recursive levels small.
using Parsed = std::unique_ptr<FormulaNode>;

// Reads tokens into a tree by recursive descent from parse_item down to parse_atom, with
// parse_binary climbing through the binary operators. Literals, names, signs, + - * /, powers and
// plain calls keep their nodes; other accepted constructs shrink to an Opaque node that holds just
// a weight. All levels share one cursor, which is not moved back after a failure, so a null result
// must end the whole reading. Nesting bounds the parser's own recursion, and checked bounds the
// depth of the tree that later walks recurse over.
Parsed make(FormulaNode node) { return std::make_unique<FormulaNode>(std::move(node)); }
Parsed make_opaque(std::uint64_t weight) { return make(FormulaNode::opaque(weight)); }

using Level = Parsed (*)(FormulaCursor&);

constexpr std::array<std::string_view, 35> kFormulaKeywords = {
    "False", "None",  "True",   "and",   "as",    "assert", "async",  "await",    "break",
    "class", "continue", "def", "del",   "elif",  "else",   "except", "finally",  "for",
    "from",  "global", "if",    "import", "in",   "is",     "lambda", "nonlocal", "not",
    "or",    "pass",  "raise",  "return", "try",  "while",  "with",   "yield"};

bool is_keyword(std::string_view word) {
  // Every keyword is two to eight ASCII letters.
  if (word.size() < 2 || word.size() > 8) return false;
  return std::any_of(kFormulaKeywords.begin(), kFormulaKeywords.end(),
                     [word](std::string_view k) { return same_text(k, word); });
}

bool is_op(const FormulaToken& t, std::string_view op) {
  return t.kind == FormulaTokenKind::OperatorTok && same_text(t.text, op);
}
bool is_word(const FormulaToken& t, std::string_view w) {
  return t.kind == FormulaTokenKind::NameTok && same_text(t.text, w);
}

bool at_op(const FormulaCursor& cur, std::string_view op) { return is_op(cur.current(), op); }
bool at_word(const FormulaCursor& cur, std::string_view w) { return is_word(cur.current(), w); }

// Consumes the one-character operator `c` when it is the current token.
bool expect_punct(FormulaCursor& cur, char c) {
  // The whole token is compared, so '*' does not match a "**" token.
  if (!at_op(cur, std::string_view(&c, 1))) return false;
  ++cur.pos;
  return true;
}
bool at_for_keyword(const FormulaCursor& cur) { return at_word(cur, "for"); }
bool at_close_paren(const FormulaCursor& cur) { return at_op(cur, ")"); }

// The forms other than parenthesised ones (lambdas, displays, calls,
// subscriptions, comprehensions) are kept out of line, so that the frames of
// the levels that every parenthesis passes through stay small.

// One level of recursion held open for the life of the guard.
class Nesting {
 public:
  explicit Nesting(FormulaCursor& cur) : cur_(cur) { ++cur_.nesting; }
  // Runs on every return path, failures included, so the count matches the levels still open.
  ~Nesting() { --cur_.nesting; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;
  // A plain parenthesised item passes parse_formula_test, parse_not_level and parse_factor, so it
  // adds three to the count; a sign or an exponent adds one.
  bool too_deep() const { return cur_.nesting > kMaxFormulaNesting; }

 private:
  FormulaCursor& cur_;
};

// A node with children is refused once the tree grows too deep to walk.
Parsed checked(FormulaNode node) {
  // This is separate from the nesting limit: 1+1+1+1 is read by a loop without nesting deeper, yet
  // each operator makes the tree one level deeper, and formula_size and the conversion recurse
  // over that depth.
  if (node.depth > kMaxFormulaDepth) return nullptr;
  return make(std::move(node));
}

// Out of line: their node temporaries would otherwise widen the frames of
// the recursive levels that build them.
[[gnu::noinline]] Parsed binary_node(char op, Parsed left, Parsed right) {
  return checked(FormulaNode::binary(op, std::move(*left), std::move(*right)));
}
[[gnu::noinline]] Parsed unary_node(char op, Parsed operand) {
  return checked(FormulaNode::unary(op, std::move(*operand)));
}

[[gnu::noinline]] Parsed number_node(std::string_view text) {
  std::optional<FormulaNode> number = parse_number_literal(text);
  return number ? make(std::move(*number)) : nullptr;
}

FormulaNode constant() { return FormulaNode{}; }

Parsed parse_item(FormulaCursor& cur);
Parsed parse_formula_test(FormulaCursor& cur);
Parsed parse_or_level(FormulaCursor& cur);
Parsed parse_and_level(FormulaCursor& cur);
Parsed parse_not_level(FormulaCursor& cur);
Parsed parse_bar_level(FormulaCursor& cur);
Parsed parse_factor(FormulaCursor& cur);
Parsed parse_primary(FormulaCursor& cur);
Parsed parse_comprehension(FormulaCursor& cur, std::uint64_t element_weight);

// A lone operand is returned untouched, so an ordinary formula keeps its tree. A chain of one
// keyword becomes a single opaque node: a and b and c weighs 2 + 2 + 2 for the names plus 2, which
// is 8.
Parsed parse_keyword_level(FormulaCursor& cur, std::string_view keyword, Level operand) {
  Parsed first = operand(cur);
  if (!first || !at_word(cur, keyword)) return first;
  std::uint64_t total = formula_size(*first);
  while (at_word(cur, keyword)) {
    ++cur.pos;
    Parsed next = operand(cur);
    if (!next) return nullptr;
    total += formula_size(*next);
  }
  return make_opaque(total + 2);
}

Parsed parse_or_level(FormulaCursor& cur) { return parse_keyword_level(cur, "or", parse_and_level); }
Parsed parse_and_level(FormulaCursor& cur) { return parse_keyword_level(cur, "and", parse_not_level); }

// The binary operators from the bar level down to the product level, each
// level binding tighter than the one before and grouping to the left:
// | then ^ then & then << >> then + - then * / // % @.
constexpr std::array<std::array<std::string_view, 5>, 6> kBinaryLevels = {{
    {"|"}, {"^"}, {"&"}, {"<<", ">>"}, {"+", "-"}, {"*", "/", "//", "%", "@"}}};

// The level of a binary operator token, or -1 for any other token.
int binary_level(const FormulaToken& t) {
  if (t.kind != FormulaTokenKind::OperatorTok) return -1;
  // Shorter rows are padded with empty strings, which the loop skips. The ** operator is absent
  // because parse_factor consumes it.
  for (std::size_t level = 0; level < kBinaryLevels.size(); ++level)
    for (std::string_view op : kBinaryLevels[level])
      if (!op.empty() && same_text(t.text, op)) return static_cast<int>(level);
  return -1;
}

// The operand chain of the levels from `lowest` down, read by precedence
// climbing: one frame per parenthesis level rather than one per grammar
// level, which keeps the stack of a deeply nested text small. The tree is
// the one of the level-by-level grammar: + - * / keep a node, the rest only
// their weight.
Parsed parse_binary(FormulaCursor& cur, int lowest) {
  Parsed left = parse_factor(cur);
  if (!left) return nullptr;
  // A non-operator has level -1 and ends the loop, as lowest is at least 0.
  for (int level = binary_level(cur.current()); level >= lowest; level = binary_level(cur.current())) {
    const std::string_view op = cur.current().text;
    ++cur.pos;
    // Reading the right side one level tighter groups to the left: in 1-2-3 it stops after 2,
    // giving (1-2)-3. In 1+2*3 the + has level 4, so the right side is read from level 5 and takes
    // in 2*3.
    Parsed right = parse_binary(cur, level + 1);
    if (!right) return nullptr;
    // A caret token in the text falls to the weight branch here; the '^' stored in a node stands
    // for ** and comes from parse_factor.
    if (op == "+" || op == "-" || op == "*" || op == "/")
      left = binary_node(op[0], std::move(left), std::move(right));
    else
      left = make_opaque(formula_size(*left) + formula_size(*right) + 2);
    if (!left) return nullptr;
  }
  return left;
}

Parsed parse_bar_level(FormulaCursor& cur) { return parse_binary(cur, 0); }

// Consumes a comparison operator (< > == >= <= != in, not in, is, is not) when
// one is current; false when none is; none when a not stands without in.
std::optional<bool> take_comparison(FormulaCursor& cur) {
  const FormulaToken& t = cur.current();
  if (t.kind == FormulaTokenKind::OperatorTok) {
    if (t.text == "<" || t.text == ">" || t.text == "==" || t.text == ">=" || t.text == "<=" || t.text == "!=") {
      ++cur.pos;
      return true;
    }
    return false;
  }
  if (is_word(t, "in")) {
    ++cur.pos;
    return true;
  }
  if (is_word(t, "not")) {
    if (!is_word(cur.peek(1), "in")) return std::nullopt;
    cur.pos += 2;
    return true;
  }
  if (is_word(t, "is")) {
    ++cur.pos;
    // The next operand is read at the bar level, where not cannot begin an operand, so a not found
    // here belongs to the is.
    if (at_word(cur, "not")) ++cur.pos;
    return true;
  }
  return false;
}

// Reads not, or a chain of comparisons. A chain weighs its operands plus its operators plus 1, so
// a < b < c is 6 + 2 + 1 = 9. An operand without a comparison is returned with its tree intact.
Parsed parse_not_level(FormulaCursor& cur) {
  Nesting nesting(cur);
  if (nesting.too_deep()) return nullptr;
  if (at_word(cur, "not")) {
    ++cur.pos;
    Parsed operand = parse_not_level(cur);
    if (!operand) return nullptr;
    return make_opaque(formula_size(*operand) + 2);
  }
  Parsed first = parse_bar_level(cur);
  if (!first) return nullptr;
  std::uint64_t total = 0, operators = 0;
  for (;;) {
    const std::optional<bool> comparison = take_comparison(cur);
    if (!comparison) return nullptr;
    if (!*comparison) break;
    // The first operand is weighed only once a comparison follows, which spares a walk over its
    // tree at every parenthesis level of an ordinary formula.
    if (operators == 0) total = formula_size(*first);
    ++operators;
    Parsed next = parse_bar_level(cur);
    if (!next) return nullptr;
    total += formula_size(*next);
  }
  if (operators == 0) return first;
  return make_opaque(total + operators + 1);
}

[[gnu::noinline]] Parsed parse_lambda(FormulaCursor& cur) {
  ++cur.pos;  // lambda
  std::uint64_t parameters = 0;
  // The end token is neither a name nor an operator, so a parameter list without a colon fails
  // instead of running past the tokens.
  while (!at_op(cur, ":")) {
    const FormulaToken& t = cur.current();
    if (t.kind == FormulaTokenKind::NameTok) {
      if (is_keyword(t.text)) return nullptr;
      ++parameters;
    } else if (!(t.kind == FormulaTokenKind::OperatorTok &&
                 (t.text == "," || t.text == "*" || t.text == "**" || t.text == "/" || t.text == "="))) {
      return nullptr;
    }
    ++cur.pos;
  }
  ++cur.pos;  // :
  Parsed body = parse_formula_test(cur);
  if (!body) return nullptr;
  // For lambda x: x this is 2 for the body, 2 for the one parameter and 2 more, 6 in all.
  return make_opaque(formula_size(*body) + 2 * parameters + 2);
}

// The condition is read at the or level, and the alternative by this function again, so chained
// conditionals group to the right and each opens another nesting level. The weight of a if b else
// c is 2 + 2 + 2 + 1 = 7.
Parsed parse_formula_test(FormulaCursor& cur) {
  Nesting nesting(cur);
  if (nesting.too_deep()) return nullptr;
  if (at_word(cur, "lambda")) return parse_lambda(cur);
  Parsed value = parse_or_level(cur);
  if (!value || !at_word(cur, "if")) return value;
  ++cur.pos;
  Parsed condition = parse_or_level(cur);
  if (!condition || !at_word(cur, "else")) return nullptr;
  ++cur.pos;
  Parsed alternative = parse_formula_test(cur);
  if (!alternative) return nullptr;
  return make_opaque(formula_size(*value) + formula_size(*condition) + formula_size(*alternative) + 1);
}

// A sign takes a whole factor as its operand, power included, so -x**2 reads as -(x**2).
Parsed parse_factor(FormulaCursor& cur) {
  Nesting nesting(cur);
  if (nesting.too_deep()) return nullptr;
  if (at_op(cur, "+") || at_op(cur, "-")) {
    const char op = cur.current().text[0];
    ++cur.pos;
    Parsed operand = parse_factor(cur);
    if (!operand) return nullptr;
    return unary_node(op, std::move(operand));
  }
  if (at_op(cur, "~")) {
    ++cur.pos;
    Parsed operand = parse_factor(cur);
    if (!operand) return nullptr;
    return make_opaque(formula_size(*operand) + 2);
  }
  if (at_word(cur, "await")) return nullptr;
  Parsed base = parse_primary(cur);
  if (!base || !at_op(cur, "**")) return base;
  ++cur.pos;
  // Reading the exponent as a factor makes powers group to the right, 2**3**2 being 2**(3**2), and
  // allows a sign, as in 2**-1.
  Parsed exponent = parse_factor(cur);
  if (!exponent) return nullptr;
  return binary_node('^', std::move(base), std::move(exponent));
}

// After (: (), a parenthesised item (which leaves no node), a generator or a tuple.
Parsed parse_parenthesised(FormulaCursor& cur) {
  // The empty tuple weighs 2, the same as the tuple formula below with no items.
  if (expect_punct(cur, ')')) return make_opaque(2);
  Parsed item = parse_item(cur);
  if (!item) return nullptr;
  if (at_for_keyword(cur)) {
    Parsed generator = parse_comprehension(cur, formula_size(*item));
    if (!generator || !expect_punct(cur, ')')) return nullptr;
    return generator;
  }
  if (at_close_paren(cur)) {
    ++cur.pos;
    // The item's own node is returned, so (x+1)*2 keeps its sum as a child of the product.
    return item;
  }
  std::uint64_t total = formula_size(*item);
  while (expect_punct(cur, ',')) {
    // A comma makes a tuple even when no item follows it: (x,) weighs 2 + 2 = 4.
    if (at_close_paren(cur)) break;
    Parsed next = parse_item(cur);
    if (!next) return nullptr;
    total += formula_size(*next);
  }
  if (!expect_punct(cur, ')')) return nullptr;
  return make_opaque(total + 2);
}

// After [: a list display or a list comprehension.
[[gnu::noinline]] Parsed parse_list_display(FormulaCursor& cur) {
  std::uint64_t total = 0;
  // Testing for the bracket before each item accepts both an empty list and a trailing comma.
  while (!expect_punct(cur, ']')) {
    Parsed item = parse_item(cur);
    if (!item) return nullptr;
    if (at_for_keyword(cur)) {
      item = parse_comprehension(cur, formula_size(*item));
      if (!item || !expect_punct(cur, ']')) return nullptr;
      total += formula_size(*item);
      break;
    }
    total += formula_size(*item);
    if (expect_punct(cur, ',')) continue;
    if (expect_punct(cur, ']')) break;
    return nullptr;
  }
  return make_opaque(total + 2);
}

// After {: a dictionary or set display or comprehension.
[[gnu::noinline]] Parsed parse_brace_display(FormulaCursor& cur) {
  std::uint64_t total = 0;
  while (!expect_punct(cur, '}')) {
    if (at_op(cur, "**")) ++cur.pos;
    Parsed key = parse_item(cur);
    if (!key) return nullptr;
    // Remembers the part added last, the value if there is a colon and the key otherwise, in case
    // a comprehension follows.
    std::uint64_t last = formula_size(*key);
    total += last;
    if (expect_punct(cur, ':')) {
      Parsed value = parse_formula_test(cur);
      if (!value) return nullptr;
      last = formula_size(*value);
      total += last;
    }
    if (at_for_keyword(cur)) {
      Parsed comprehension = parse_comprehension(cur, last);
      if (!comprehension || !expect_punct(cur, '}')) return nullptr;
      // The last part is already in the total and is also included in the comprehension's weight,
      // so it is taken out once. For {k: v for k in d} the total is 4, the last part 2 and the
      // comprehension 8, giving 4 - 2 + 8 = 10, and 11 with the final 1.
      total = total - last + formula_size(*comprehension);
      break;
    }
    if (expect_punct(cur, ',')) continue;
    if (expect_punct(cur, '}')) break;
    return nullptr;
  }
  return make_opaque(total + 1);
}

Parsed parse_atom(FormulaCursor& cur) {
  // This remains the token that was current on entry, even after the cursor moves on.
  const FormulaToken& t = cur.current();
  switch (t.kind) {
    case FormulaTokenKind::NameTok:
      ++cur.pos;
      if (t.text == "True" || t.text == "False" || t.text == "None") return make(constant());
      // A keyword cannot be an operand; the three constant keywords were accepted just above.
      if (is_keyword(t.text)) return nullptr;
      return make(FormulaNode::name(t.text));
    // Neighbouring string literals join into one constant, so together they weigh 1.
    case FormulaTokenKind::StringTok:
      while (cur.current().kind == FormulaTokenKind::StringTok) ++cur.pos;
      return make(constant());
    case FormulaTokenKind::NumberTok:
      ++cur.pos;
      return number_node(t.text);
    case FormulaTokenKind::OperatorTok:
      ++cur.pos;
      if (t.text == "...") return make(constant());
      if (t.text == "(") return parse_parenthesised(cur);
      if (t.text == "[") return parse_list_display(cur);
      if (t.text == "{") return parse_brace_display(cur);
      return nullptr;
    // The end token is not consumed, which keeps the cursor on an existing token.
    case FormulaTokenKind::EndTok: return nullptr;
  }
  return nullptr;
}

// The parts of a subscription after [, added to `total`; false when they do
// not form one. Each item is an index or a slice of one or more colons.
[[gnu::noinline]] bool parse_subscript(FormulaCursor& cur, std::uint64_t& total) {
  // For x[1:2] the caller starts the total at 2 + 2; the index, the slice and the second part add
  // 1 each, making 7.
  const auto part_is_empty = [&cur] { return at_op(cur, ",") || at_op(cur, ":") || at_op(cur, "]"); };
  for (;;) {
    bool empty = true;
    if (!part_is_empty()) {
      Parsed index = parse_formula_test(cur);
      if (!index) return false;
      total += formula_size(*index);
      empty = false;
    }
    if (at_op(cur, ":")) {
      ++total;  // a slice item
      while (expect_punct(cur, ':')) {
        // A slice part may be left out, as in x[:] or x[::2]; a further colon is taken by the loop
        // condition.
        if (part_is_empty()) continue;
        Parsed part = parse_formula_test(cur);
        if (!part) return false;
        total += formula_size(*part);
      }
    } else if (empty) {
      // With neither an index nor a colon there is no item, so x[] fails.
      return false;
    }
    if (expect_punct(cur, ',')) continue;
    return expect_punct(cur, ']');
  }
}

// The arguments of a call after (: a Call of a plain name with only positional
// and keyword arguments, otherwise weight.
[[gnu::noinline]] Parsed parse_call(FormulaCursor& cur, FormulaNode callee) {
  std::uint64_t keyword_weight = 0, star_weight = 0;
  std::vector<FormulaNode> positional;
  // Set by a keyword argument or a ** argument, after which a plain positional one is refused:
  // f(k=1, x) fails. A single * leaves it unset, so f(*a, x) is read.
  bool positional_closed = false;
  while (!expect_punct(cur, ')')) {
    // A keyword argument is recognised by looking one token ahead. The comparison == is a
    // different token, so f(a == b) is read as a positional argument.
    if (cur.current().kind == FormulaTokenKind::NameTok && is_op(cur.peek(1), "=")) {
      cur.pos += 2;
      Parsed value = parse_formula_test(cur);
      if (!value) return nullptr;
      keyword_weight += formula_size(*value) + 1;
      positional_closed = true;
    } else if (at_op(cur, "*") || at_op(cur, "**")) {
      const bool mapping = at_op(cur, "**");
      ++cur.pos;
      Parsed value = parse_formula_test(cur);
      if (!value) return nullptr;
      star_weight += formula_size(*value) + (mapping ? 1 : 2);
      if (mapping) positional_closed = true;
    } else {
      Parsed value = parse_formula_test(cur);
      if (!value) return nullptr;
      if (at_for_keyword(cur)) {
        Parsed generator = parse_comprehension(cur, formula_size(*value));
        if (!generator) return nullptr;
        // A generator counts with the starred arguments, which turns the call into bare weight
        // below.
        star_weight += formula_size(*generator);
      } else {
        if (positional_closed) return nullptr;
        positional.push_back(std::move(*value));
      }
    }
    if (expect_punct(cur, ',')) continue;
    if (expect_punct(cur, ')')) break;
    return nullptr;
  }
  // Each starred or generator argument adds at least 1, so a star weight of 0 means there were
  // none. A callee that is not a plain name, as in f(x)(y), also becomes weight.
  if (callee.kind == FormulaNodeKind::Name && star_weight == 0) {
    FormulaNode call;
    call.kind = FormulaNodeKind::Call;
    call.text = std::move(callee.text);
    // The values of keyword arguments are dropped and just their weight is kept; the conversion
    // refuses a call where this is not 0.
    call.weight = keyword_weight;
    // The depths must be read before the arguments are moved into the node.
    for (const FormulaNode& arg : positional) call.depth = std::max(call.depth, arg.depth + 1);
    call.children = std::move(positional);
    return checked(std::move(call));
  }
  std::uint64_t total = keyword_weight + star_weight + formula_size(callee) + 1;
  for (const FormulaNode& arg : positional) total += formula_size(arg);
  return make_opaque(total);
}

Parsed parse_primary(FormulaCursor& cur) {
  Parsed primary = parse_atom(cur);
  // Applies trailers from left to right, each wrapping what was read so far, and stops when none
  // follows or when one fails. The attribute x.y weighs 2 + 2 = 4.
  while (primary) {
    if (expect_punct(cur, '[')) {
      std::uint64_t total = formula_size(*primary) + 2;
      if (!parse_subscript(cur, total)) return nullptr;
      primary = make_opaque(total);
    } else if (expect_punct(cur, '(')) {
      primary = parse_call(cur, std::move(*primary));
    } else if (expect_punct(cur, '.')) {
      const FormulaToken& t = cur.current();
      if (t.kind != FormulaTokenKind::NameTok || is_keyword(t.text)) return nullptr;
      ++cur.pos;
      primary = make_opaque(formula_size(*primary) + 2);
    } else {
      break;
    }
  }
  return primary;
}

[[gnu::noinline]] Parsed parse_comprehension(FormulaCursor& cur, std::uint64_t element_weight) {
  // For v for k in d the element gives 2 + 1, and the clause adds 2 for the target, 2 for the
  // iterable and 1, making 8.
  std::uint64_t total = element_weight + 1;
  while (at_for_keyword(cur)) {
    ++cur.pos;
    // The target is read at the bar level because the comparison level above it would take the in
    // as an operator.
    Parsed target = parse_bar_level(cur);
    if (!target || !at_word(cur, "in")) return nullptr;
    ++cur.pos;
    // Reading at the or level leaves a following if to the filter loop instead of starting a
    // conditional expression.
    Parsed iterable = parse_or_level(cur);
    if (!iterable) return nullptr;
    total += formula_size(*target) + formula_size(*iterable) + 1;
    while (at_word(cur, "if")) {
      ++cur.pos;
      Parsed condition = parse_or_level(cur);
      if (!condition) return nullptr;
      total += formula_size(*condition);
    }
  }
  return make_opaque(total);
}

bool is_radix_digit(char c, int radix) {
  // Capital letters need no test, since parse_number_literal lowers the text first.
  if (radix == 16) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  return c >= '0' && c < static_cast<char>('0' + radix);
}

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return is_ascii_digit(c); });
}

// A lower-cased number text without the imaginary suffix.
std::optional<FormulaNode> parse_real_literal(std::string_view text) {
  if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'o' || text[1] == 'b')) {
    const int radix = text[1] == 'x' ? 16 : text[1] == 'o' ? 8 : 2;
    std::string_view rest = text.substr(2);
    // One underscore may follow the prefix, as in 0x_ff; a second one is left at the front and
    // refused by strip_number_underscores.
    if (!rest.empty() && rest.front() == '_') rest.remove_prefix(1);
    const std::optional<std::string> digits = strip_number_underscores(rest);
    if (!digits || digits->empty()) return std::nullopt;
    // The digits must be checked before BigInt is built, since its constructor throws on a
    // character outside the radix. Underscore removal does not check the radix, so 0b12 is stopped
    // here.
    if (!std::all_of(digits->begin(), digits->end(), [radix](char c) { return is_radix_digit(c, radix); }))
      return std::nullopt;
    FormulaNode node;
    node.kind = FormulaNodeKind::Integer;
    node.integer = BigInt(*digits, radix);
    return node;
  }
  const std::optional<std::string> stripped = strip_number_underscores(text);
  if (!stripped) return std::nullopt;
  const std::string& s = *stripped;
  if (!s.empty() && all_digits(s)) {
    // A leading zero is refused when any other digit is nonzero: 007 fails, while 00 reads as 0.
    if (s.size() >= 2 && s[0] == '0' && s.find_first_not_of('0') != std::string::npos) return std::nullopt;
    FormulaNode node;
    node.kind = FormulaNodeKind::Integer;
    node.integer = BigInt(s, 10);
    return node;
  }
  const std::size_t e = s.find('e');
  const std::string_view mantissa = std::string_view(s).substr(0, e);
  if (e != std::string::npos) {
    std::string_view exponent = std::string_view(s).substr(e + 1);
    if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) exponent.remove_prefix(1);
    // An exponent needs at least one digit after its optional sign, so 1e and 1e+ fail.
    if (exponent.empty() || !all_digits(exponent)) return std::nullopt;
  }
  const std::size_t points = static_cast<std::size_t>(std::count(mantissa.begin(), mantissa.end(), '.'));
  // Digits may be missing on one side of the point, as in 1. and .5, but not on both.
  if (mantissa.empty() || mantissa == "." || points > 1) return std::nullopt;
  if (!std::all_of(mantissa.begin(), mantissa.end(), [](char c) { return c == '.' || is_ascii_digit(c); }))
    return std::nullopt;
  if (points == 0 && e == std::string::npos) return std::nullopt;
  const std::optional<double> value = parse_decimal_text(s);
  if (!value) return std::nullopt;
  FormulaNode node;
  node.kind = FormulaNodeKind::Float;
  node.float_value = *value;
  return node;
}

}  // namespace

FormulaNode FormulaNode::opaque(std::uint64_t weight) {
  FormulaNode node;
  node.kind = FormulaNodeKind::Opaque;
  // In an Opaque node this is the entire weight, whereas in a Call it covers the keyword arguments
  // alone.
  node.weight = weight;
  return node;
}

FormulaNode FormulaNode::name(std::string_view text) {
  FormulaNode node;
  node.kind = FormulaNodeKind::Name;
  node.text = text;
  return node;
}

FormulaNode FormulaNode::binary(char op, FormulaNode left, FormulaNode right) {
  FormulaNode node;
  node.kind = FormulaNodeKind::BinOp;
  node.op_char = op;
  // Read before the operands are moved into the children.
  node.depth = std::max(left.depth, right.depth) + 1;
  node.children.reserve(2);
  node.children.push_back(std::move(left));
  node.children.push_back(std::move(right));
  return node;
}

FormulaNode FormulaNode::unary(char op, FormulaNode operand) {
  FormulaNode node;
  node.kind = FormulaNodeKind::UnaryOp;
  node.op_char = op;
  node.depth = operand.depth + 1;
  node.children.push_back(std::move(operand));
  return node;
}

// Reads one item and leaves the cursor just after it, so a following comma or leftover token is
// for the caller to judge.
std::optional<FormulaNode> parse_formula_expr(FormulaCursor& cur) {
  Parsed item = parse_item(cur);
  if (!item) return std::nullopt;
  return std::move(*item);
}

namespace {

// The loosest level: a starred value, or a test with an optional := after it. Both become weight,
// *x being 2 + 2 = 4 and y := 1 being 2 + 1 + 1 = 4.
Parsed parse_item(FormulaCursor& cur) {
  if (at_op(cur, "*")) {
    ++cur.pos;
    Parsed value = parse_bar_level(cur);
    if (!value) return nullptr;
    return make_opaque(formula_size(*value) + 2);
  }
  Parsed test = parse_formula_test(cur);
  if (!test || !at_op(cur, ":=")) return test;
  ++cur.pos;
  Parsed value = parse_formula_test(cur);
  if (!value) return nullptr;
  return make_opaque(formula_size(*test) + formula_size(*value) + 1);
}

}  // namespace

std::optional<std::string> strip_number_underscores(std::string_view text) {
  if (text.empty()) return std::string();
  // Refusing an underscore at either end also keeps the reads of the neighbouring characters below
  // within the text.
  if (text.front() == '_' || text.back() == '_') return std::nullopt;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '_') {
      out += text[i];
      continue;
    }
    // Both neighbours must be digits, hexadecimal ones included because prefixed numbers come here
    // too. So 1_000 becomes 1000, while 1__0 fails since an underscore is no digit.
    if (!is_ascii_hex_digit(text[i - 1]) || !is_ascii_hex_digit(text[i + 1])) return std::nullopt;
  }
  return out;
}

std::optional<FormulaNode> parse_number_literal(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const std::string_view s = lower;
  const bool radix_prefix = s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b');
  // A prefixed number takes no imaginary suffix: 0x1j goes on to parse_real_literal and fails
  // there on the j.
  if (!radix_prefix && !s.empty() && s.back() == 'j') {
    // An imaginary literal: its real part must itself be a number.
    if (!parse_real_literal(s.substr(0, s.size() - 1))) return std::nullopt;
    return constant();
  }
  return parse_real_literal(s);
}

// Adds up the weight of a tree, which the caller compares with its limit. For 2*x + 1 the product
// weighs 2 + 1 + 2 = 5 and the sum 2 + 5 + 1 = 8.
std::uint64_t formula_size(const FormulaNode& node) {
  switch (node.kind) {
    case FormulaNodeKind::Integer:
    case FormulaNodeKind::Float:
    case FormulaNodeKind::Constant: return 1;
    case FormulaNodeKind::Name: return 2;
    case FormulaNodeKind::BinOp: return 2 + formula_size(node.children[0]) + formula_size(node.children[1]);
    case FormulaNodeKind::UnaryOp: return 2 + formula_size(node.children[0]);
    case FormulaNodeKind::Call: {
      // A call weighs 3 besides its arguments, so sin(x) comes to 3 + 2 = 5.
      std::uint64_t total = 3 + node.weight;
      for (const FormulaNode& arg : node.children) total += formula_size(arg);
      return total;
    }
    case FormulaNodeKind::Opaque: return node.weight;
  }
  return 0;
}

}  // namespace dwem::sym
