// The driver's modes.
#pragma once

#include <istream>
#include <ostream>

namespace dwem::tools {

// Runtime operations on Python literals, for comparison with CPython.
int run_py_mode(std::istream& in, std::ostream& out);

}  // namespace dwem::tools
