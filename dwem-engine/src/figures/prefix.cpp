// Prefix growth and the prefix table of text inputs (see kinds.h).
#include <algorithm>
#include <cmath>
#include <unicode/uchar.h>

#include "base/utf8.h"
#include "figures/chart.h"
#include "figures/kinds.h"
#include "figures/text.h"
#include "num/number_text.h"

namespace dwem {

namespace {

// The first k characters of a text.
std::string prefix_of(const std::u32string& chars, std::uint64_t k) {
  std::string out;
  // Counts code points and encodes them again, so a character of several bytes is never cut in
  // two. A k beyond the end gives the whole text.
  for (std::uint64_t i = 0; i < k && i < chars.size(); ++i) utf8_append(out, chars[i]);
  return out;
}

// The end of each prefix is kept, since prefixes of one text all begin alike and differ only in
// their last letters.
std::vector<std::string> prefix_labels(const std::vector<std::uint64_t>& lengths, const std::u32string& chars) {
  std::vector<std::string> out;
  for (std::uint64_t k : lengths) out.push_back(shorten_keep_end(prefix_of(chars, k), 6));
  return out;
}

// Solves the model anew for the changed inputs and reads the selected output. Nothing comes back
// if the solve gives no result or the selector finds no number; callers treat both as a missing
// value.
std::optional<double> resolved_number(BudgetState& budget, const NamedInputs& inputs, const OutputSelector& selector) {
  const std::optional<SolveResult> result = resolve_with_budget(budget, inputs);
  if (!result) return std::nullopt;
  return selected_number(read_computed_outputs(*budget.model, budget.key, *result), selector);
}

}  // namespace

// Picks the texts worth cutting into prefixes, at most two and in the order of the inputs. It
// returns the original text, so the caller decodes it again to count characters.
std::vector<std::pair<std::string, std::string>> prefix_text_inputs(const NamedInputs& inputs,
                                                                    const std::vector<DeclaredInput>& declared) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [name, value] : inputs) {
    if (out.size() == 2) break;
    const DeclaredInput* d = find_declared(declared, name);
    if (d == nullptr || d->type != "text") continue;
    const std::optional<std::string> text = input_value_text(value);
    if (!text) continue;
    const std::u32string chars = decode_utf8(*text);
    // The limits of 3 and 400 apply to characters, not bytes.
    if (chars.size() < 3 || chars.size() > 400) continue;
    // One digit or punctuation mark rules the text out: "ACGT" passes, "A-C" does not.
    if (!std::all_of(chars.begin(), chars.end(),
                     [](char32_t c) { return c == U' ' || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); })) {
      continue;
    }
    out.emplace_back(name, *text);
  }
  return out;
}

// Spreads at most n lengths from 1 to the full length, in rising order. When n covers the length,
// each length is listed.
std::vector<std::uint64_t> prefix_lengths(std::uint64_t length, std::uint64_t n) {
  std::vector<std::uint64_t> out;
  if (n >= length) {
    for (std::uint64_t k = 1; k <= length; ++k) out.push_back(k);
  } else if (n >= 2) {
    for (std::uint64_t i = 0; i < n; ++i) {
      // Integer division rounds down, so the gaps may differ by one: length 10 with n = 5 gives 1,
      // 3, 5, 7, 10. The last i cancels the divisor, so the full length is always included.
      const std::uint64_t k = i * (length - 1) / (n - 1) + 1;
      if (out.empty() || out.back() != k) out.push_back(k);
    }
  } else {
    // With n of 0 or 1 there is no interval to divide, and the divisor n - 1 would not be usable;
    // only the full text remains.
    out.push_back(length);
  }
  return out;
}

// One text gives a curve over the prefix length, two give a table of prefix pairs. Only the first
// plotted output is followed. No figure results when too few values come back to show anything.
std::optional<FigureDraft> figure_prefixes(BudgetState& budget, const FigureContext& context) {
  const auto texts = prefix_text_inputs(context.request_inputs, context.declared);
  if (texts.empty() || context.plotted.empty()) return std::nullopt;
  const OutputSelector& selector = context.plotted.front();
  const std::string label = selector_label(context.computed, selector);
  // The value already computed for the full input. It stands in for the longest prefix, which
  // therefore costs no solve.
  const std::optional<double> own = selected_number(context.computed, selector);
  FigureDraft draft;
  if (texts.size() == 1) {
    const auto& [name, text] = texts.front();
    const std::u32string chars = decode_utf8(text);
    const std::uint64_t length = chars.size();
    PlotSeries series;
    std::size_t present = 0;
    double lo = INFINITY, hi = -INFINITY;
    for (std::uint64_t k : prefix_lengths(length, std::min<std::uint64_t>(solves_left(budget), 40))) {
      const std::optional<double> v =
          k == length ? own : resolved_number(budget, inputs_with_text(context.request_inputs, name, prefix_of(chars, k)), selector);
      if (v) {
        ++present;
        lo = std::min(lo, *v);
        hi = std::max(hi, *v);
        series.points.push_back(PlotPoint{static_cast<double>(k), *v});
      } else {
        // A missing value keeps its place in the series as an empty entry.
        series.points.push_back(std::nullopt);
      }
    }
    // Besides three values, the curve needs a spread above rounding noise: if all values are 5,
    // then 5e-12 >= 0 holds and there is no figure. The same test rejects a curve of zeros.
    if (present < 3 || std::max(std::fabs(lo), std::fabs(hi)) * 1e-12 >= hi - lo || !own) return std::nullopt;
    PlotFrameArgs args;
    args.series.push_back(std::move(series));
    args.x_lo = 1;
    args.x_hi = static_cast<double>(length);
    args.x_label = "Length of the prefix of " + name;
    args.y_label = label;
    args.marked = PlotPoint{static_cast<double>(length), *own};
    args.marked_label = "your full input";
    args.note = context.answer_note;
    args.show_points = true;
    draft.body = plot_frame(args);
    draft.title = shorten_text(strip_paren_note(label), 50) + " for growing prefixes of " + name;
    draft.desc = capitalize_first(strip_paren_note(label)) + " for the first 1, 2, ... letters of " + name +
                 "; the last point is your full input (" + selector_name(selector) + " = " + format_g(*own, 4) + ").";
    return draft;
  }
  const auto& [name1, text1] = texts[0];
  const auto& [name2, text2] = texts[1];
  // A square table of this side fits the solves that are left: 50 solves give 7, so at most 49
  // cells.
  const std::uint64_t side = static_cast<std::uint64_t>(std::floor(std::sqrt(static_cast<double>(solves_left(budget)))));
  if (side < 3) return std::nullopt;
  const std::uint64_t m = std::min<std::uint64_t>(side, 10);
  const std::u32string chars1 = decode_utf8(text1), chars2 = decode_utf8(text2);
  const std::vector<std::uint64_t> rows = prefix_lengths(chars1.size(), m), columns = prefix_lengths(chars2.size(), m);
  // Cells start as NaN and stay so where no value was found.
  std::vector<std::vector<double>> table(rows.size(), std::vector<double>(columns.size(), NAN));
  std::size_t finite = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < columns.size(); ++j) {
      std::optional<double> v;
      // The bottom-right cell is the request itself.
      if (rows[i] == chars1.size() && columns[j] == chars2.size()) {
        v = own;
      } else {
        // The two replacements are nested, so both texts are shortened in the same set of inputs
        // while the rest stays as entered.
        const NamedInputs inputs = inputs_with_text(inputs_with_text(context.request_inputs, name1, prefix_of(chars1, rows[i])),
                                                    name2, prefix_of(chars2, columns[j]));
        v = resolved_number(budget, inputs, selector);
      }
      if (v) {
        table[i][j] = *v;
        // An infinite value is stored in the table but does not count towards the four finite
        // cells needed.
        if (std::isfinite(*v)) ++finite;
      }
    }
  }
  if (finite < 4) return std::nullopt;
  figure_heat_cells(draft.body, table, prefix_labels(rows, chars1), prefix_labels(columns, chars2), context.answer_note);
  draft.title = shorten_text(strip_paren_note(label), 50) + " for the prefixes of " + name1 + " and " + name2;
  draft.desc = "Each cell: " + lowercase_label(strip_paren_note(label)) + " for the first letters of " + name1 +
               " (row, its last letters shown) and of " + name2 +
               " (column); the bottom-right cell is your full input.";
  return draft;
}

}  // namespace dwem
