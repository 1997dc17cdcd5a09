// What the value runtime asks of the symbolic layer. The runtime holds Expr and
// Poly payloads (kinds 15 and 16) and calls these services for their text,
// truth value, arithmetic and conversions. The symbolic layer lives above the
// runtime and installs its services once, before any computation; until then
// no Expr or Poly value can be made: the operators decline, the module calls
// refuse, and the services that need an existing symbolic value are unreachable.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "py/value.h"

namespace dwem {

struct SymbolicServices {
  // Text of an Expr value (sorted terms, "**", "sqrt(...)", "pi", ...).
  std::string (*expr_print)(const PyValue& expr);
  // Python's truth value: every Expr is true except the rational zero.
  bool (*expr_truthy)(const PyValue& expr);
  // repr of a Poly value: "Poly({expr}, {generator}, domain='QQ')".
  std::string (*poly_repr)(const PyValue& poly);
  // The zero polynomial (no coefficients) is false.
  bool (*poly_truthy)(const PyValue& poly);
  // The operator applied to symbolic operands, or declined when neither
  // operand is an Expr or a Poly. Asked by + - * / ** before any numeric layer.
  LayerResult (*binary_op)(const PyValue& a, const PyValue& b, std::string_view op);
  // A function of the symbolic module by name ("N", "diff"); an unknown name
  // gives Unsupported "sympy.{}".
  PyResult (*call)(std::string_view name, std::span<const PyValue> args);
};

// Installs the symbolic layer's services for the whole process; called once,
// before the first computation. `services` must live as long as the process.
void install_symbolic_services(const SymbolicServices& services);

// The installed services, or those of a build without a symbolic layer.
const SymbolicServices& symbolic_services();

inline std::string expr_print(const PyValue& expr) { return symbolic_services().expr_print(expr); }
inline bool expr_truthy(const PyValue& expr) { return symbolic_services().expr_truthy(expr); }
inline std::string poly_repr(const PyValue& poly) { return symbolic_services().poly_repr(poly); }
inline bool poly_truthy(const PyValue& poly) { return symbolic_services().poly_truthy(poly); }
inline LayerResult sym_binary_op(const PyValue& a, const PyValue& b, std::string_view op) {
  return symbolic_services().binary_op(a, b, op);
}
inline PyResult sym_call(std::string_view name, std::span<const PyValue> args) {
  return symbolic_services().call(name, args);
}

}  // namespace dwem
