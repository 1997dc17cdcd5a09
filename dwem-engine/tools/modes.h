// The driver's modes.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace dwem {
struct ModelData;
}

namespace dwem::tools {

// The answer of every mode to a line that runs out of memory, in the py mode's
// error form with Python's name for the error (whose message is empty); the
// driver then goes on with the next line.
inline constexpr std::string_view kOutOfMemoryLine = "error MemoryError: ";

// Runtime operations on Python literals, for comparison with CPython.
int run_py_mode(std::istream& in, std::ostream& out);

// Solve requests, one JSON object per line, answered on a model data pack
// given as `--pack FILE` in args, or else on the default model.
int run_solve_mode(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

// Questions, one per line, each answered with its AskAnswer JSON on one line,
// on a model data pack given as `--pack FILE` in args, or else on the default model.
int run_ask_mode(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

// Figure requests, one per line, each answered with its figure list JSON on
// one line, on the same models as solve.
int run_figures_mode(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

// One line of the figures mode.
std::string figures_line(const ModelData& model, std::string_view line);

// The model `solve` and `ask` answer from without --pack: the registered physiology
// model (defined beside the model, human-physiology/tools/eval_model.cpp).
// Null, with the reason written to err, when it cannot be built.
const ModelData* default_model(std::ostream& err);

}  // namespace dwem::tools
