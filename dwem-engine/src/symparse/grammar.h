// The formula grammar: a recursive-descent parser over the whole expression
// grammar of Python 3 that reads the tokens of tokens.h into a small weighted
// tree, the tree's weight, and its conversion into an exact expression.
// Only what can become an expression keeps a node of its own (numbers, names,
// + - * / **, signs, calls of a plain name); every other construct is parsed
// and kept only as its weight (Opaque), which counts toward the entry's size
// limit and is refused by the conversion. Not for: the entry and its rewrites
// (formula.h, rewrite.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "num/bigint.h"
#include "sym/expr.h"
#include "symparse/tokens.h"

namespace dwem::sym {

enum class FormulaNodeKind : std::uint8_t { Integer, Float, Constant, Name, BinOp, UnaryOp, Call, Opaque };

// One node of the tree; each node owns its children.
struct FormulaNode {
  FormulaNodeKind kind = FormulaNodeKind::Constant;
  char op_char = 0;            // BinOp: + - * / or ^ (the power); UnaryOp: + or -
  std::uint64_t weight = 0;    // Opaque: its weight; Call: the weight of its keyword arguments
  double float_value = 0.0;    // Float
  BigInt integer;              // Integer
  std::string text;            // Name: the identifier; Call: the callee's name
  std::vector<FormulaNode> children;  // BinOp: left, right; UnaryOp: the operand; Call: the positional arguments
  std::uint32_t depth = 1;     // nodes on the longest path down from here

  static FormulaNode opaque(std::uint64_t weight);
  static FormulaNode name(std::string_view text);
  static FormulaNode binary(char op, FormulaNode left, FormulaNode right);
  static FormulaNode unary(char op, FormulaNode operand);
};

// Recursion of the parser and depth of the tree are bounded so that a text of
// any length parses within a small stack; the entry's 300 characters never
// come near either bound (at most a few hundred levels).
inline constexpr int kMaxFormulaNesting = 1000;
inline constexpr std::uint32_t kMaxFormulaDepth = 1000;

// The parser's reading state over a token vector that ends with EndTok.
struct FormulaCursor {
  std::span<const FormulaToken> tokens;
  std::size_t pos = 0;
  int nesting = 0;  // levels of recursion now open

  const FormulaToken& current() const { return tokens[pos]; }
  const FormulaToken& peek(std::size_t ahead) const {
    return tokens[pos + ahead < tokens.size() ? pos + ahead : tokens.size() - 1];
  }
};

// Reads one item (a test, a starred expression or an assignment expression)
// at the cursor and advances past it; none when the tokens do not form one,
// or nest deeper than the bounds above.
std::optional<FormulaNode> parse_formula_expr(FormulaCursor& cur);

// A number token's text as an Integer, Float or Constant (imaginary) node;
// none when the text is no Python number literal.
std::optional<FormulaNode> parse_number_literal(std::string_view text);
// The text without its digit-separating underscores; none when an underscore
// starts or ends it or stands next to a character that is no hexadecimal digit.
std::optional<std::string> strip_number_underscores(std::string_view text);

// The weight of a tree, which the entry limits.
std::uint64_t formula_size(const FormulaNode& node);

// The expression of a tree, or the message that says why there is none.
// `input` is the formula as its reader was given it, quoted in messages.
std::variant<Expr, std::string> formula_to_expr(const FormulaNode& node, std::string_view input);

// The formula's function names with their function ids; sqrt has none (it
// becomes a square root).
struct FormulaFunction {
  std::string_view name;
  std::optional<FuncId> id;
};
extern const std::array<FormulaFunction, 19> kFormulaFunctions;

}  // namespace dwem::sym
