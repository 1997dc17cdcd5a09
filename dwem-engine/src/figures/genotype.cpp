// Genotype bars and the two-gene grid (see kinds.h).
#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "figures/chart.h"
#include "figures/kinds.h"
#include "figures/text.h"
#include "num/number_text.h"

namespace dwem {

namespace {

// Re-solves the build with single genes changed and draws the answers as bars and as a 3 by 3
// grid. figure_genotype collects the texts that parse as letter pairs and goes on if there are at
// least two, all with the same genes in the same order. The last text drives the bars and the
// first two drive the grid. Both draw on one solve budget, bars first, so each part checks what is
// left before it starts and reuses the known answer for the genotype as entered.
struct GenotypeInput {
  std::string name;
  std::string text;
  std::vector<std::string> genes;  // letter pairs as written
};

// These three know ASCII letters alone, so each byte of a multi-byte character fails letter() and
// its text is rejected.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Keeps the order of the request's inputs, which decides who becomes row, column and bar input.
// "AaBb" gives the genes "Aa" and "Bb"; "AB" is dropped because its pair mixes two letters, and so
// are odd lengths and texts over 16 letters.
std::vector<GenotypeInput> genotype_inputs(const FigureContext& context) {
  std::vector<GenotypeInput> out;
  for (const auto& [name, value] : context.request_inputs) {
    const DeclaredInput* d = find_declared(context.declared, name);
    if (d == nullptr) continue;
    const std::optional<std::string> text = input_value_text(value);
    if (!text || d->type != "text") continue;
    const std::string trimmed(trim_white_space(*text));
    if (trimmed.size() % 2 != 0 || trimmed.size() < 2 || trimmed.size() > 16) continue;
    if (!std::all_of(trimmed.begin(), trimmed.end(), letter)) continue;
    GenotypeInput g{name, trimmed, {}};
    bool pairs = true;
    for (std::size_t i = 0; i < trimmed.size(); i += 2) {
      if (lower(trimmed[i]) != lower(trimmed[i + 1])) pairs = false;
      g.genes.push_back(trimmed.substr(i, 2));
    }
    if (pairs) out.push_back(std::move(g));
  }
  return out;
}

// One lower-case letter per gene, so "AaBB" and "aabb" both give "ab" and count as the same genes.
std::string gene_letters(const GenotypeInput& g) {
  std::string out;
  for (const std::string& pair : g.genes) out += lower(pair[0]);
  return out;
}

// The mixed genotype keeps the spelling entered: "aA" gives "AA", "aA", "aa", while "AA" gives
// "AA", "Aa", "aa". Exactly one of the three therefore equals the pair itself, which the callers
// rely on to find the entered genotype by plain comparison.
std::vector<std::string> gene_genotypes(const std::string& pair) {
  const char a = pair[0], b = pair[1];
  const char u = upper(a), l = lower(a);
  return {std::string{u, u}, a != b ? std::string{a, b} : std::string{u, l}, std::string{l, l}};
}

// Joins the pairs back into one text with gene g replaced: "Aa", "Bb" with g = 1 and "bb" gives
// "Aabb".
std::string genotype_with_gene(const std::vector<std::string>& genes, std::size_t g, const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < genes.size(); ++i) out += i == g ? text : genes[i];
  return out;
}

// One solve with the given inputs. No result, or no number under the selector, gives nullopt,
// which ends up as a missing bar or a blank cell.
std::optional<double> resolved_number(BudgetState& budget, const NamedInputs& inputs, const OutputSelector& selector) {
  const std::optional<SolveResult> result = resolve_with_budget(budget, inputs);
  if (!result) return std::nullopt;
  return selected_number(read_computed_outputs(*budget.model, budget.key, *result), selector);
}

}  // namespace

std::vector<FigureDraft> figure_genotype(BudgetState& budget, const FigureContext& context) {
  std::vector<FigureDraft> drafts;
  if (context.plotted.empty()) return drafts;
  const OutputSelector& selector = context.plotted.front();
  const std::vector<GenotypeInput> g = genotype_inputs(context);
  if (g.size() < 2) return drafts;
  for (const GenotypeInput& entry : g) {
    // Texts over different genes, or the same genes in another order, are not comparable, so
    // neither figure is drawn.
    if (gene_letters(entry) != gene_letters(g.front())) return drafts;
  }
  const std::optional<double> current = selected_number(context.computed, selector);
  const std::string label = selector_label(context.computed, selector);
  const std::string plain = strip_paren_note(label);
  const std::string output_name = selector_name(selector);
  const std::string value_text = current ? format_g(*current, 4) : "";

  const GenotypeInput& p = g.back();
  // Each gene has three genotypes and one of them is already solved, so two solves per gene are
  // enough: 6 for "AaBbCc". With less budget the bars are skipped whole, not drawn in part.
  if (solves_left(budget) >= 2 * p.genes.size()) {
    std::vector<std::string> labels;
    BarSeries series;
    std::vector<std::size_t> highlighted;
    for (std::size_t gene = 0; gene < p.genes.size(); ++gene) {
      for (const std::string& t : gene_genotypes(p.genes[gene])) {
        labels.push_back(t);
        if (t == p.genes[gene]) {
          series.values.push_back(current);
          // The index of the label just added. Each gene contributes one highlighted bar, since
          // one of its genotypes is the entered one.
          highlighted.push_back(labels.size() - 1);
        } else {
          series.values.push_back(resolved_number(
              budget, inputs_with_text(context.request_inputs, p.name, genotype_with_gene(p.genes, gene, t)), selector));
        }
      }
    }
    const auto present = std::count_if(series.values.begin(), series.values.end(), [](const auto& v) { return v.has_value(); });
    // A failed solve keeps its place as an empty value so that labels and values stay aligned; a
    // single remaining bar would compare nothing.
    if (present >= 2) {
      FigureDraft draft;
      draw_value_bars(draft.body, labels, {series}, highlighted, "Genotype of one gene of " + p.name, label,
                      context.answer_note);
      draft.title = shorten_text(capitalize_first(plain), 50) + " for each genotype of each gene of " + p.name;
      draft.desc = "Each bar: " + lowercase_label(plain) + " with one gene of " + p.name +
                   " changed to the genotype under it, every other gene and input as you entered them. Highlighted: your " +
                   p.name + " = " + p.text + ", which gives " + output_name + " = " + value_text + ".";
      drafts.push_back(std::move(draft));
    }
  }

  const GenotypeInput& a = g[0];
  const GenotypeInput& b = g[1];
  // Nine cells less the entered combination make 8 solves. The budget is read again because the
  // bars may have spent some, and returning here keeps their draft.
  if (solves_left(budget) < 8) return drafts;
  const std::vector<std::string> rows = gene_genotypes(a.genes[0]), cols = gene_genotypes(b.genes[0]);
  // NaN marks a cell without an answer; figure_heat_cells draws it as an empty outline.
  std::vector<std::vector<double>> grid(3, std::vector<double>(3, NAN));
  std::size_t finite = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      std::optional<double> v;
      // True for one cell of the nine: with "Aa" and "bb" as first genes it is row 1, column 2.
      // Both genes must match, as a match in one alone is still a different cross of inputs.
      if (rows[i] == a.genes[0] && cols[j] == b.genes[0]) {
        v = current;
      } else {
        const NamedInputs inputs = inputs_with_text(
            inputs_with_text(context.request_inputs, a.name, genotype_with_gene(a.genes, 0, rows[i])), b.name,
            genotype_with_gene(b.genes, 0, cols[j]));
        v = resolved_number(budget, inputs, selector);
      }
      if (v) {
        grid[i][j] = *v;
        if (std::isfinite(*v)) ++finite;
      }
    }
  }
  if (finite < 4) return drafts;
  std::vector<std::string> row_labels, column_labels;
  for (std::size_t k = 0; k < 3; ++k) {
    row_labels.push_back(a.name + " " + rows[k]);
    column_labels.push_back(b.name + " " + cols[k]);
  }
  FigureDraft draft;
  figure_heat_cells(draft.body, grid, row_labels, column_labels, context.answer_note);
  draft.title = shorten_text(capitalize_first(plain), 40) + " for every genotype of the first gene of " + a.name +
                " and " + b.name;
  draft.desc = "Each cell: " + lowercase_label(plain) + " with the first gene of " + a.name + " (row) and of " + b.name +
               " (column) as labelled, every other gene and input as you entered them (your " + a.name + " = " +
               a.text + ", " + b.name + " = " + b.text + "; " + output_name + " = " + value_text + ").";
  drafts.push_back(std::move(draft));
  return drafts;
}

}  // namespace dwem
