// The figure kinds for answer shapes beyond plain numbers: heat cells, truth
// tables and Karnaugh maps, network graphs, genotype bars and grids, points
// and vectors in the plane, the two-input grid, prefix figures, complex roots
// and list plots. Each reads the build's context, re-solves (where it does)
// only through the build's budget, and gives a draft or none; none of them
// reports a failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "figures/budget.h"
#include "figures/context.h"
#include "figures/document.h"

namespace dwem {

// A table of numbers as shaded square cells, labels at the left and below.
void figure_heat_cells(std::string& out, const std::vector<std::vector<double>>& table,
                       const std::vector<std::string>& row_labels, const std::vector<std::string>& column_labels,
                       std::string_view note);
// The first matrix output (not an edge list) as heat cells.
std::optional<FigureDraft> figure_matrix_heat_cells(const FigureContext& context);

// One computed column of a truth table: one optional value per row.
struct TruthColumn {
  std::string name;
  std::vector<std::optional<double>> values;
};
std::string bit_text(std::uint64_t number, unsigned count);
std::string draw_truth_table(const std::vector<std::string>& variables, const std::vector<TruthColumn>& columns,
                             std::optional<std::uint64_t> ring, std::string_view note);
std::string draw_karnaugh_map(const std::vector<std::string>& variables,
                              const std::vector<std::optional<double>>& values, std::optional<std::uint64_t> ring,
                              std::string_view note);
std::optional<FigureDraft> figure_truth_table(BudgetState& budget, const FigureContext& context);

std::optional<FigureDraft> figure_network(const FigureContext& context);

std::vector<FigureDraft> figure_genotype(BudgetState& budget, const FigureContext& context);

std::optional<FigureDraft> figure_plane(const FigureContext& context);

// The whole list when c covers it, else c values spread over it, first and last kept.
std::vector<double> thin_values(const std::vector<double>& values, std::size_t c);
std::optional<FigureDraft> figure_input_grid(BudgetState& budget, const FigureContext& context,
                                             const SweepCandidate& across, const SweepCandidate& up);

// The (name, text) of at most two text inputs made of letters and blanks.
std::vector<std::pair<std::string, std::string>> prefix_text_inputs(const NamedInputs& inputs,
                                                                    const std::vector<DeclaredInput>& declared);
std::vector<std::uint64_t> prefix_lengths(std::uint64_t length, std::uint64_t n);
// The prefix growth of one text input or the prefix table of two.
std::optional<FigureDraft> figure_prefixes(BudgetState& budget, const FigureContext& context);

std::optional<FigureDraft> figure_complex_roots(BudgetState& budget, const FigureContext& context,
                                                const SweepCandidate* candidate);
// Strictly weak even with NaN: a NaN orders after every number and equal to NaN.
bool root_step_before(double a, double b);

std::optional<FigureDraft> figure_list_plot(const FigureContext& context);

}  // namespace dwem
