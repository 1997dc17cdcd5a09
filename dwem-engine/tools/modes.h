// The driver's modes.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "figures/budget.h"

namespace dwem {
struct ModelData;
}

namespace dwem::tools {

// The answer of every mode to a line that runs out of memory, in the py mode's
// error form with Python's name for the error (whose message is empty); the
// driver then goes on with the next line.
inline constexpr std::string_view kOutOfMemoryLine = "error MemoryError: ";

// The longest line a mode reads, in bytes before its newline: the runtime's
// size bound (128 MiB), so a line holds any text the runtime can build written
// plainly, and a request of ten million numbers (20 MB) with room to spare.
// Past it the line is refused while it is read: its bytes are read and
// dropped, never held, so a line of any length costs at most this much.
inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 27;

// The answer of every mode to a line longer than kMaxLineBytes: the size
// bound's error, in the py mode's error form.
inline constexpr std::string_view kTooLongLine = "error Overflow: ";

// Answers each line of `in` on `out`, one line each, and goes on to the next
// line whatever happens to one: answer(line) for a line that can be read, the
// lines above for a line that is too long or runs out of memory, and
// "error abort: why" for a computation that aborts. 0 at the end of the input;
// on a failure to read the input, why on `err` and 1.
using LineAnswerer = std::function<std::string(std::string_view line)>;
int answer_lines(std::istream& in, std::ostream& out, std::ostream& err, const LineAnswerer& answer);

// Runtime operations on Python literals, for comparison with CPython.
int run_py_mode(std::istream& in, std::ostream& out, std::ostream& err);

// Solve requests, one JSON object per line, answered on a model data pack
// given as `--pack FILE` in args, or else on the default model.
int run_solve_mode(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

// Questions, one per line, each answered with its AskAnswer JSON on one line,
// on a model data pack given as `--pack FILE` in args, or else on the default model.
int run_ask_mode(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

// Figure requests, one per line, each answered with its figure list JSON on
// one line, on the same models as solve. With `--still-clock` in args the
// builds read a clock that never moves, so that their 250 ms stop never trips
// and a list does not depend on how busy the machine is.
int run_figures_mode(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

// One line of the figures mode; an empty clock is the process's steady clock.
std::string figures_line(const ModelData& model, std::string_view line, const FigureClock& clock);

// The model `solve` and `ask` answer from without --pack: the registered physiology
// model (defined beside the model, human-physiology/tools/eval_model.cpp).
// Null, with the reason written to err, when it cannot be built.
const ModelData* default_model(std::ostream& err);

}  // namespace dwem::tools
