// Every test of this program runs with Expr and Poly values available, as the
// programs themselves do: the symbolic layer is installed before main.
#include "pysym/install.h"

namespace {

[[maybe_unused]] const bool kSymbolicRuntime = (dwem::install_symbolic_runtime(), true);

}  // namespace
