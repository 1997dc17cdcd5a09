// Sweeps: the range, samples and names of a varied input, the search and
// ranking of the inputs worth varying, and the figure of an output over one
// input (re-solved coarse to fine within the build's budget).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "figures/budget.h"
#include "figures/context.h"
#include "figures/document.h"

namespace dwem {

std::pair<double, double> sweep_range(const SweepCandidate& candidate);
std::vector<double> sweep_values(const SweepCandidate& candidate, std::uint64_t n);
std::string swept_input_label(const SweepCandidate& candidate);
std::string swept_input_name(const SweepCandidate& candidate);
NamedInputs inputs_with_swept_value(const NamedInputs& inputs, const SweepCandidate& candidate, double x);
bool input_may_vary(const std::vector<std::string>& node_names, const std::vector<DeclaredInput>& declared,
                    const SweepCandidate& candidate);

// Indices 0..m-1, coarse to fine: 0, m-1, then midpoints breadth first.
std::vector<std::uint64_t> bisection_order(std::uint64_t m);

// The candidates the request's inputs offer, before any probing: whole
// numbers and integers first, then vector entries and numbers inside texts,
// else matrix entries; at most 10, none that names a node of a graph input.
std::vector<SweepCandidate> gather_sweep_candidates(const FigureContext& context);

// Builds, probes and ranks the candidates of a build, best first.
std::vector<SweepCandidate> search_sweep_candidates(const FigureContext& context, BudgetState& budget);

std::optional<FigureDraft> figure_sweep(BudgetState& budget, const FigureContext& context,
                                        const SweepCandidate& candidate, std::uint64_t n);

// Whether a text reads as an assignment list or a logic formula; sweeps
// leave the numbers inside such texts alone.
bool reads_as_logic_expression(std::string_view text);

}  // namespace dwem
