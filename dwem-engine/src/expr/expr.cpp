// The node constructors and the reader of the pack's JSON form of an
// expression tree. The reader is lenient where the pack's form is (a "k" that
// is not a text or a "q" that is not an array is skipped, an unreadable entry
// of "q" or "c" takes its default) and fails with a short text elsewhere.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "expr/expr.h"
#include "num/number_text.h"

namespace dwem {

ExprNode ExprNode::number(double x) {
  ExprNode n;
  n.x = x;
  return n;
}

ExprNode ExprNode::rational(double p, double q) {
  ExprNode n;
  n.kind = ExprKind::Rational;
  n.x = p;
  n.y = q;
  return n;
}

ExprNode ExprNode::complex(double re, double im) {
  ExprNode n;
  n.kind = ExprKind::Complex;
  n.x = re;
  n.y = im;
  return n;
}

ExprNode ExprNode::symbol(std::string name) {
  ExprNode n;
  n.kind = ExprKind::Symbol;
  n.name = std::move(name);
  return n;
}

ExprNode ExprNode::sum(std::vector<ExprNode> items) {
  ExprNode n;
  n.kind = ExprKind::Sum;
  n.items = std::move(items);
  return n;
}

ExprNode ExprNode::product(std::vector<ExprNode> items) {
  ExprNode n;
  n.kind = ExprKind::Product;
  n.items = std::move(items);
  return n;
}

ExprNode ExprNode::power(ExprNode base, ExprNode exponent) {
  ExprNode n;
  n.kind = ExprKind::Power;
  n.items.reserve(2);
  n.items.push_back(std::move(base));
  n.items.push_back(std::move(exponent));
  return n;
}

ExprNode ExprNode::call(ExprFunction function, std::vector<ExprNode> arguments) {
  ExprNode n;
  n.kind = ExprKind::Function;
  n.function = function;
  n.items = std::move(arguments);
  return n;
}

namespace {

constexpr double kE = 2.718281828459045;
constexpr double kPi = 3.141592653589793;

// Entry i of an array when it is a number that reads.
std::optional<double> entry_number(const JsonValue::Array& items, std::size_t i) {
  return i < items.size() ? finite_json_number(items[i]) : std::nullopt;
}

// Shortest digits that read back, positional: "1", "-2", "0.5", "1e20" as 21 digits.
std::string plain_decimal(double d) {
  std::array<char, 400> buf{};  // the longest fixed form of a finite double is ~330 chars
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), d, std::chars_format::fixed);
  return std::string(buf.data(), r.ptr);
}

struct NamedFunction {
  std::string_view name;
  ExprFunction function;
};

// LambertW is absent: its branch comes from the arguments.
constexpr std::array<NamedFunction, 14> kFunctions{{
    {"sin", ExprFunction::Sin},     {"cos", ExprFunction::Cos},     {"tan", ExprFunction::Tan},
    {"asin", ExprFunction::Asin},   {"acos", ExprFunction::Acos},   {"atan", ExprFunction::Atan},
    {"exp", ExprFunction::Exp},     {"expm1", ExprFunction::Expm1}, {"log", ExprFunction::Log},
    {"log1p", ExprFunction::Log1p}, {"Abs", ExprFunction::Abs},     {"sinh", ExprFunction::Sinh},
    {"cosh", ExprFunction::Cosh},   {"tanh", ExprFunction::Tanh},
}};

ExprResult<ExprFunction> lambert_branch(const JsonValue* args) {
  if (args == nullptr || !args->is_array() || args->items().empty() || args->items().size() > 2)
    return ExprFailure{"bad LambertW arguments"};
  if (args->items().size() == 1) return ExprFunction::LambertW;
  const JsonValue* branch = args->items()[1].find("n");
  const std::optional<double> k = branch ? finite_json_number(*branch) : std::nullopt;
  if (!k) return ExprFailure{"bad LambertW branch"};
  if (*k == 0.0) return ExprFunction::LambertW;
  if (*k == -1.0) return ExprFunction::LambertWLower;
  return ExprFailure{"unsupported LambertW branch " + plain_decimal(*k)};
}

ExprResult<ExprNode> read_function(const JsonValue& json) {
  const JsonValue* f = json.find("f");
  const JsonValue* args = json.find("a");
  if (f == nullptr || args == nullptr) return ExprFailure{"unknown expression node"};
  const std::string_view name = f->is_string() ? std::string_view(f->as_string()) : std::string_view();
  ExprFunction function{};
  if (name == "LambertW") {
    ExprResult<ExprFunction> branch = lambert_branch(args);
    if (!branch) return ExprFailure{branch.error()};
    function = *branch;
  } else {
    const auto* it = std::find_if(kFunctions.begin(), kFunctions.end(), [&](const NamedFunction& nf) { return nf.name == name; });
    if (it == kFunctions.end()) return ExprFailure{"unsupported function " + std::string(name)};
    function = it->function;
  }
  ExprResult<std::vector<ExprNode>> arguments = read_expr_list(*args);
  if (!arguments) return ExprFailure{arguments.error()};
  return ExprNode::call(function, std::move(arguments).value());
}

}  // namespace

ExprResult<ExprNode> read_expr_node(const JsonValue& json) {
  if (!json.is_object()) return ExprFailure{"an expression node must be an object"};

  if (const JsonValue* n = json.find("n")) {
    const std::optional<double> x = finite_json_number(*n);
    if (!x) return ExprFailure{"bad number"};
    return ExprNode::number(*x);
  }
  if (const JsonValue* k = json.find("k"); k != nullptr && k->is_string()) {
    if (k->as_string() == "e") return ExprNode::number(kE);
    if (k->as_string() == "pi") return ExprNode::number(kPi);
    return ExprFailure{"unknown constant " + k->as_string()};
  }
  // A "q" or "c" array needs both entries; a short one is reported rather than
  // silently completed, since the pack always writes two.
  if (const JsonValue* q = json.find("q"); q != nullptr && q->is_array()) {
    if (q->items().size() < 2) return ExprFailure{"bad rational"};
    return ExprNode::rational(entry_number(q->items(), 0).value_or(0.0), entry_number(q->items(), 1).value_or(1.0));
  }
  if (const JsonValue* c = json.find("c")) {
    if (!c->is_array() || c->items().size() < 2) return ExprFailure{"bad complex"};
    return ExprNode::complex(entry_number(c->items(), 0).value_or(0.0), entry_number(c->items(), 1).value_or(0.0));
  }
  if (const JsonValue* s = json.find("s")) {
    if (!s->is_string()) return ExprFailure{"bad symbol"};
    return ExprNode::symbol(s->as_string());
  }
  if (const JsonValue* items = json.find("+")) {
    ExprResult<std::vector<ExprNode>> list = read_expr_list(*items);
    if (!list) return ExprFailure{list.error()};
    return ExprNode::sum(std::move(list).value());
  }
  if (const JsonValue* items = json.find("*")) {
    ExprResult<std::vector<ExprNode>> list = read_expr_list(*items);
    if (!list) return ExprFailure{list.error()};
    return ExprNode::product(std::move(list).value());
  }
  if (const JsonValue* items = json.find("^")) {
    ExprResult<std::vector<ExprNode>> list = read_expr_list(*items);
    if (!list) return ExprFailure{list.error()};
    std::vector<ExprNode> nodes = std::move(list).value();
    if (nodes.size() < 2) return ExprFailure{"bad power"};
    // The last two entries are base and exponent; earlier ones are dropped.
    ExprNode exponent = std::move(nodes.back());
    ExprNode base = std::move(nodes[nodes.size() - 2]);
    return ExprNode::power(std::move(base), std::move(exponent));
  }
  return read_function(json);
}

ExprResult<std::vector<ExprNode>> read_expr_list(const JsonValue& json) {
  if (!json.is_array()) return ExprFailure{"bad list"};
  return read_expr_items(json.items());
}

ExprResult<std::vector<ExprNode>> read_expr_items(const JsonValue::Array& entries) {
  std::vector<ExprNode> nodes;
  nodes.reserve(entries.size());
  for (const JsonValue& entry : entries) {
    ExprResult<ExprNode> node = read_expr_node(entry);
    if (!node) return ExprFailure{node.error()};
    nodes.push_back(std::move(node).value());
  }
  return nodes;
}

}  // namespace dwem
