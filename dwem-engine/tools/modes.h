// The driver's modes.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace dwem::tools {

// Runtime operations on Python literals, for comparison with CPython.
int run_py_mode(std::istream& in, std::ostream& out);

// Solve requests, one JSON object per line, answered on a model data pack
// given as `--pack FILE` in args.
int run_solve_mode(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace dwem::tools
