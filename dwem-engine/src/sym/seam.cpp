// The symbolic layer's services while no symbolic value can exist.
#include "sym/seam.h"

namespace dwem {

namespace {
// Stands in for the symbolic services in a build without them: the printing and truth functions
// abort, a binary operator gives an empty result, and a call returns an unsupported error.
[[noreturn]] void no_symbolic_values() { abort_computation("a symbolic value exists, but this build has no symbolic layer"); }
}  // namespace

std::string expr_print(const PyValue&) { no_symbolic_values(); }
bool expr_truthy(const PyValue&) { no_symbolic_values(); }
std::string poly_repr(const PyValue&) { no_symbolic_values(); }
bool poly_truthy(const PyValue&) { no_symbolic_values(); }

LayerResult sym_binary_op(const PyValue&, const PyValue&, std::string_view) { return std::nullopt; }

// The name goes into the error, so "diff" is reported as sympy.diff.
PyResult sym_call(std::string_view name, std::span<const PyValue>) {
  return PyError::unsupported("sympy." + std::string(name));
}

}  // namespace dwem
