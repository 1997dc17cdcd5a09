// The figure builder's entry: a solved request becomes at most four SVG
// figures. build_figures re-solves the request within its budget, gathers
// the FigureContext, ranks the inputs worth sweeping and runs the figure
// kinds in a fixed order; figures_json is the same behind JSON texts, with
// the thread's last solved result as the first result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "coerce/coerce.h"
#include "figures/budget.h"
#include "figures/context.h"
#include "figures/document.h"
#include "figures/last_solve.h"
#include "pack/pack.h"

namespace dwem {

// Never fails: every problem ends in fewer figures. `clock` defaults to the
// steady clock.
std::vector<Figure> build_figures(const ModelData& model, std::string_view key, const NamedInputs& inputs,
                                  const std::optional<std::string>& target, std::optional<std::uint64_t> budget,
                                  std::optional<double> ms, std::optional<LastSolve> earlier,
                                  const FigureClock& clock = {});

// The figure request {key, inputs, target[, budget][, ms]} as JSON text to
// the figure list [{"slug", "title", "svg", "caption"}, ...]; "[]" for a text
// that is not JSON. Reads, never changes, this thread's last solved result.
std::string figures_json(const ModelData& model, std::string_view request_text, const FigureClock& clock = {});

// A figure request as read from its JSON: the first 64 inputs, "budget" only
// as an unsigned integer text, "ms" only when finite and positive.
struct FigureRequest {
  std::string key;
  NamedInputs inputs;
  std::optional<std::string> target;
  std::optional<std::uint64_t> budget;
  std::optional<double> ms;
};
FigureRequest read_figure_request(const JsonValue& request);

// The figure list JSON of figures.
std::string figure_list_json(const std::vector<Figure>& figures);

// The builder's context of a first result (exposed for tests).
FigureContext figure_context(const ModelData& model, std::string_view key, const NamedInputs& inputs,
                             const SolveResult& first);

// The figure kinds the builder composes itself, and the fallbacks.
std::optional<FigureDraft> figure_choice_bars(BudgetState& budget, const FigureContext& context);
std::optional<FigureDraft> figure_letter_shifts(const FigureContext& context);
std::optional<FigureDraft> figure_answer_bars(const FigureContext& context, std::size_t m);
std::optional<FigureDraft> figure_values_side_by_side(const FigureContext& context, std::size_t mode);

// The inputs sentence of the captions: " Your inputs: a = 1, b = 2." or "".
std::string inputs_sentence(const NamedInputs& inputs);

}  // namespace dwem
