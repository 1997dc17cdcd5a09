// The entry of the formula reader: the length test, the rewrites of everyday
// notation, the reading of the top level (one item, or a tuple that the
// conversion refuses), the weight limit, the conversion and the test for
// undefined values, each failure ending the reading with its message.
#include "symparse/formula.h"

#include <optional>
#include <vector>

#include "base/utf8.h"
#include "py/text.h"
#include "sym/eval.h"
#include "symparse/grammar.h"
#include "symparse/rewrite.h"
#include "symparse/tokens.h"

namespace dwem::sym {

namespace {

// Whether the text holds more than `limit` code points; stops counting there.
bool longer_than(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += utf8_width(text, i))
    if (++count > limit) return true;
  return false;
}

// The tree of the top level: one item, or the weight of a tuple of items;
// none when the tokens do not form that with nothing left over.
std::optional<FormulaNode> read_top_level(const std::vector<FormulaToken>& tokens) {
  FormulaCursor cur{tokens};
  if (cur.current().kind == FormulaTokenKind::EndTok) return std::nullopt;
  std::optional<FormulaNode> first = parse_formula_expr(cur);
  if (!first) return std::nullopt;
  std::uint64_t tuple_weight = formula_size(*first);
  bool tuple = false;
  while (cur.current().kind == FormulaTokenKind::OperatorTok && cur.current().text == ",") {
    ++cur.pos;
    tuple = true;
    if (cur.current().kind == FormulaTokenKind::EndTok) break;
    std::optional<FormulaNode> next = parse_formula_expr(cur);
    if (!next) return std::nullopt;
    tuple_weight += formula_size(*next);
  }
  if (cur.current().kind != FormulaTokenKind::EndTok) return std::nullopt;
  if (tuple) return FormulaNode::opaque(tuple_weight + 2);
  return first;
}

}  // namespace

FormulaResult parse_formula(std::string_view text) {
  if (longer_than(text, kMaxFormulaChars)) return std::string("the expression is missing or too long");
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return std::string("the expression is missing or too long");
  const std::string normalised = normalise_formula_text(trimmed);
  const std::optional<std::vector<FormulaToken>> tokens = tokenize_formula(normalised);
  std::optional<FormulaNode> tree;
  if (tokens) tree = read_top_level(*tokens);
  if (!tree) return "cannot read the expression " + str_repr(text);
  if (formula_size(*tree) >= kMaxFormulaWeight) return std::string("the expression is too complex");
  std::variant<Expr, std::string> converted = formula_to_expr(*tree, text);
  if (const Expr* e = std::get_if<Expr>(&converted); e != nullptr && expr_has_special(*e))
    return std::string("the expression is undefined");
  return converted;
}

}  // namespace dwem::sym
