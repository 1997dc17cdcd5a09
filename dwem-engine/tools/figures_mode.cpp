// `dwem-eval figures [--pack FILE] [--still-clock]`: one request per line, as
// the solve mode reads it, answered with its figure list JSON on one line. Each
// request is first solved and filed as the thread's last solved result, as the
// desktop's answer pipeline does, so the figures are those the program would
// draw.
#include <string>
#include <string_view>

#include "engine/solve.h"
#include "figures/build.h"
#include "figures/last_solve.h"
#include "modes.h"
#include "py/value.h"

namespace dwem::tools {

std::string figures_line(const ModelData& model, std::string_view line, const FigureClock& clock) {
  const JsonParseResult parsed = parse_json(line);
  if (parsed.ok()) {
    const SolveRequest request = read_solve_request(parsed.value());
    const std::uint64_t before = work_meter().counter;
    const SolveResult result = solve_capability(model, request.key, request.inputs, request.target);
    remember_last_solve(model, parsed.value(), result, work_meter().counter - before);
  } else {
    clear_last_solve();
  }
  return figures_json(model, line, clock);
}

}  // namespace dwem::tools
