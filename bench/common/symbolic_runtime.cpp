// Every benchmark runs the runtime as the programs do, with Expr and Poly values
// available: the symbolic layer is installed before the benchmarks start.
#include "pysym/install.h"

namespace {

[[maybe_unused]] const bool kSymbolicRuntime = (dwem::install_symbolic_runtime(), true);

}  // namespace
