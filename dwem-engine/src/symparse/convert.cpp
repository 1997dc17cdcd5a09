// The conversion of a formula tree into an exact expression through the
// canonical constructors, with the messages of what cannot be converted:
// unknown names, division by the number zero, exponents beyond 64 and every
// construct that is no expression. A binary node converts its left side
// completely before its right side, so the first fault from the left is the
// one reported.
#include <cmath>

#include "py/fraction.h"
#include "py/text.h"
#include "sym/canonical.h"
#include "sym/eval.h"
#include "sym/power.h"
#include "symparse/grammar.h"

namespace dwem::sym {

// Turns a formula tree into an expression by recursion: convert chooses by node kind, and the
// helpers for operators and calls return to it for their operands. Each step yields an expression
// or a message, and a message is passed up unchanged. The input text is carried along only to be
// quoted in messages. No depth is counted here; the parser's limit on tree depth bounds the
// recursion. In this table sqrt has no function id because it is built as a power.
const std::array<FormulaFunction, 19> kFormulaFunctions = {{
    {"arcsin", FuncId::Asin}, {"arccos", FuncId::Acos}, {"arctan", FuncId::Atan}, {"sinh", FuncId::Sinh},
    {"cosh", FuncId::Cosh},   {"tanh", FuncId::Tanh},   {"asin", FuncId::Asin},   {"acos", FuncId::Acos},
    {"atan", FuncId::Atan},   {"sqrt", std::nullopt},   {"sin", FuncId::Sin},     {"cos", FuncId::Cos},
    {"tan", FuncId::Tan},     {"sec", FuncId::Sec},     {"csc", FuncId::Csc},     {"cot", FuncId::Cot},
    {"exp", FuncId::Exp},     {"log", FuncId::Log},     {"ln", FuncId::Log},
}};

namespace {

using Converted = std::variant<Expr, std::string>;

// The test is a strict greater-than, so an exponent of exactly 64 passes.
constexpr double kMaxExponent = 64.0;

std::string unsupported(std::string_view input) { return "unsupported syntax in " + str_repr(input); }

const FormulaFunction* find_function(std::string_view name) {
  for (const FormulaFunction& f : kFormulaFunctions)
    if (f.name == name) return &f;
  return nullptr;
}

Converted convert_name(const std::string& name) {
  if (name == "pi") return Expr::pi();
  if (name == "e") return Expr::e();
  if (name == "x" || name == "y" || name == "z" || name == "t") return Expr::symbol(name);
  return "unknown name " + str_repr(name) + " (this capability uses x, y, z, t)";
}

Converted convert(const FormulaNode& node, std::string_view input);

Converted convert_binary(const FormulaNode& node, std::string_view input) {
  Converted left = convert(node.children[0], input);
  if (std::holds_alternative<std::string>(left)) return left;
  Converted right = convert(node.children[1], input);
  if (std::holds_alternative<std::string>(right)) return right;
  Expr a = std::get<Expr>(std::move(left));
  Expr b = std::get<Expr>(std::move(right));
  switch (node.op_char) {
    case '+': return expr_add2(std::move(a), std::move(b));
    case '-': return expr_sub2(std::move(a), std::move(b));
    case '*': return expr_mul2(std::move(a), std::move(b));
    case '/':
      // The divisor is already simplified, so 1/(2-2) is caught too. Without this test expr_pow
      // would turn the zero into zoo.
      if (b.is_zero()) return std::string("division by zero in the expression");
      return expr_div(std::move(a), std::move(b));
    // The parser stores ** as '^', which lands here. An exponent without a constant value skips
    // the limit.
    default: {
      const std::optional<double> magnitude = expr_is_constant(b);
      if (magnitude && *magnitude > kMaxExponent) return std::string("exponents are limited to 64 in size");
      return expr_pow(std::move(a), std::move(b));
    }
  }
}

Converted convert_call(const FormulaNode& node, std::string_view input) {
  const FormulaFunction* function = find_function(node.text);
  // A nonzero weight means keyword arguments were given, and log(x, 2) fails on its two children.
  // Both are refused before an argument is converted, so the message concerns the whole formula.
  if (function == nullptr || node.children.size() != 1 || node.weight != 0) return unsupported(input);
  Converted arg = convert(node.children[0], input);
  if (std::holds_alternative<std::string>(arg)) return arg;
  if (!function->id) return expr_sqrt(std::get<Expr>(std::move(arg)));
  return expr_func(*function->id, std::get<Expr>(std::move(arg)));
}

Converted convert(const FormulaNode& node, std::string_view input) {
  switch (node.kind) {
    case FormulaNodeKind::Integer: return Expr::rational(BigRational(node.integer));
    case FormulaNodeKind::Float: {
      const std::optional<BigRational> q = fraction_from(node.float_value);
      if (!q) return unsupported(input);
      return Expr::rational(*q);
    }
    case FormulaNodeKind::Name: return convert_name(node.text);
    case FormulaNodeKind::BinOp: return convert_binary(node, input);
    case FormulaNodeKind::UnaryOp: {
      Converted operand = convert(node.children[0], input);
      // Unary plus adds nothing to the expression; a message passes through under either sign.
      if (node.op_char == '+' || std::holds_alternative<std::string>(operand)) return operand;
      return expr_neg(std::get<Expr>(std::move(operand)));
    }
    case FormulaNodeKind::Call: return convert_call(node, input);
    case FormulaNodeKind::Constant:
    // An opaque node kept only its weight, so there is nothing left to convert.
    case FormulaNodeKind::Opaque: return unsupported(input);
  }
  return unsupported(input);
}

}  // namespace

std::variant<Expr, std::string> formula_to_expr(const FormulaNode& node, std::string_view input) {
  return convert(node, input);
}

}  // namespace dwem::sym
