/*
 * Keeps one process-wide pointer to a table of functions, through which the value runtime calls
 * symbolic code. The pointer starts at a built-in fallback table, so a lookup made before any
 * installation still yields a complete table. Installing replaces the pointer, and later lookups
 * hand out the new table.
 */
#include "py/symbolic_seam.h"

#include <atomic>

namespace dwem {
namespace {

// The services while no symbolic value can exist.
[[noreturn]] void no_symbolic_values() {
  // Never returns, which lets the lambdas below promise a bool, a PyValue or even a reference
  // without producing one.
  abort_computation("a symbolic value exists, but this build has no symbolic layer");
}

// The operator hook is also asked about plain numbers, so it declines with nullopt instead of
// aborting. The initialisers must keep the member order of SymbolicServices, and one left out
// would be a null pointer.
constexpr SymbolicServices kWithoutSymbolicLayer = {
    .expr_print = [](const PyValue&) -> std::string { no_symbolic_values(); },
    .expr_truthy = [](const PyValue&) -> bool { no_symbolic_values(); },
    .poly_repr = [](const PyValue&) -> std::string { no_symbolic_values(); },
    .poly_truthy = [](const PyValue&) -> bool { no_symbolic_values(); },
    .binary_op = [](const PyValue&, const PyValue&, std::string_view) -> LayerResult { return std::nullopt; },
    .call = [](std::string_view name, std::span<const PyValue>) -> PyResult {
      // With name "diff" the error names "sympy.diff".
      return PyError::unsupported("sympy." + std::string(name));
    },
    .negate = [](const PyValue&) -> PyResult { no_symbolic_values(); },
    .equal = [](const PyValue&, const PyValue&) -> bool { no_symbolic_values(); },
    .as_float = [](const PyValue&) -> Result<double> { no_symbolic_values(); },
    .json_number = [](const PyValue&) -> std::optional<double> { no_symbolic_values(); },
    .expr_rational = [](const PyValue&) -> std::optional<BigRational> { no_symbolic_values(); },
    .expr_contains = [](const PyValue&, const PyValue&) -> bool { no_symbolic_values(); },
    .to_symbol_name = [](const PyValue&) -> Result<std::string> { no_symbolic_values(); },
    .to_expr = [](const PyValue&) -> PyResult { no_symbolic_values(); },
    .subs = [](const PyValue&, const SubsPairs&) -> PyResult { no_symbolic_values(); },
    .poly_has_irrational_coefficients = [](const PyValue&) -> bool { no_symbolic_values(); },
    .poly_coefficients = [](const PyValue&) -> const std::vector<BigRational>& { no_symbolic_values(); },
    .poly_diff = [](const PyValue&) -> PyValue { no_symbolic_values(); },
    .poly_monic = [](const PyValue&) -> PyValue { no_symbolic_values(); },
    .poly_eval = [](const PyValue&, const BigRational&) -> PyValue { no_symbolic_values(); },
};

// Constant-initialised, so it is already set when constructors of other static objects run.
std::atomic<const SymbolicServices*> g_services{&kWithoutSymbolicLayer};

}  // namespace

// Stores the address, not a copy. The release store pairs with the acquire load below, so a thread
// that sees the new pointer also sees the table's contents written before it.
void install_symbolic_services(const SymbolicServices& services) {
  g_services.store(&services, std::memory_order_release);
}

const SymbolicServices& symbolic_services() { return *g_services.load(std::memory_order_acquire); }

}  // namespace dwem
