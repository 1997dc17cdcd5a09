// Heat cells: a table of numbers as shaded squares (see kinds.h).
#include <algorithm>
#include <cmath>

#include "figures/chart.h"
#include "figures/kinds.h"
#include "figures/text.h"
#include "figures/write.h"
#include "num/number_text.h"

namespace dwem {

// Turns a table of numbers into shaded squares, with the class showing the sign and the opacity
// the size relative to the largest finite entry. figure_heat_cells fits one square cell size to
// the drawing area, then writes cells, row labels and column labels, thinning labels and dropping
// numbers as the table grows. It appends to the body it is given, so other figure kinds can use it
// as well. figure_matrix_heat_cells finds a suitable matrix among the computed outputs and passes
// it on with plain counting labels.
void figure_heat_cells(std::string& out, const std::vector<std::vector<double>>& table,
                       const std::vector<std::string>& row_labels, const std::vector<std::string>& column_labels,
                       std::string_view note) {
  draw_marker_note(out, note);
  if (table.empty()) return;
  const double rows = static_cast<double>(table.size());
  // The layout takes its column count from the first row, so that row should be the longest; the
  // minimum of 1 keeps an empty one from dividing by zero.
  const double cols = static_cast<double>(std::max<std::size_t>(table.front().size(), 1));
  // Cells stay square, so the tighter direction decides, up to 70 pixels. A 3 by 3 table gets 70
  // and starts at x = 202, centred in the 394 wide area; 20 rows by 10 columns get 254 / 20 =
  // 12.7.
  const double cell = std::min({394 / cols, 254 / rows, 70.0});
  const double x0 = 110 + (394 - cols * cell) / 2;
  // Rounded once here so that the width test below measures the same size that is written as the
  // font size.
  const double number_px = std::nearbyint(std::min(std::max(0.32 * cell, 8.0), 14.0));
  const std::string number_size = whole_text(number_px);
  const double f = std::min(std::max(0.32 * cell, 8.0), 14.0);
  const std::string label_size = whole_text(std::min(std::max(0.6 * cell, 8.0), 12.0));
  // Label steps that leave at most 16 labels on a side: 40 rows give a step of 3, so rows 0, 3, 6
  // and so on are labelled.
  const std::size_t rs = std::max<std::size_t>(static_cast<std::size_t>(std::ceil(rows / 16)), 1);
  const std::size_t cs = std::max<std::size_t>(static_cast<std::size_t>(std::ceil(cols / 16)), 1);
  double m = 0;
  for (const auto& row : table) {
    for (double v : row) {
      // One infinite entry would otherwise push every other cell to the faintest shade.
      if (std::isfinite(v)) m = std::max(m, std::fabs(v));
    }
  }
  const bool numbers = rows * cols <= 144;
  for (std::size_t r = 0; r < table.size(); ++r) {
    for (std::size_t c = 0; c < table[r].size(); ++c) {
      const double v = table[r][c];
      const double x = x0 + static_cast<double>(c) * cell, y = 52 + static_cast<double>(r) * cell;
      if (std::isfinite(v)) {
        out += "<rect";
        put_attr(out, "class", v < 0 ? "dwemp-hn" : "dwemp-hp");
        put_attr1(out, "x", x);
        put_attr1(out, "y", y);
        // One pixel less than the cell leaves a gap between neighbours.
        put_attr1(out, "width", cell - 1);
        put_attr1(out, "height", cell - 1);
        // Opacity runs from 0.12 for zero to 0.90 for the largest size, so a zero cell stays
        // visible: -5 in a table whose largest size is 10 gets 0.51. An all-zero table has m = 0
        // and takes 0.12 without dividing.
        put_attr(out, "fill-opacity", fixed2_text(m > 0 ? 0.12 + 0.78 * std::fabs(v) / m : 0.12));
        out += "/>";
        // A number wider than its cell would run into its neighbour's: left out.
        if (const std::string number = format_g(v, 3);
            numbers && text_width(number, TextFace::Mono, number_px) <= cell - 2) {
          out += "<text class=\"dwemp-ht\"";
          put_attr1(out, "x", x + cell / 2);
          // SVG places text by its baseline, so about a third of the font size is added to centre
          // the digits vertically.
          put_attr1(out, "y", y + cell / 2 + 0.35 * f);
          out += " text-anchor=\"middle\"";
          put_attr(out, "font-size", number_size);
          out += '>';
          out += xml_escape(number);
          out += "</text>";
        }
      } else {
        // A NaN or infinite entry has no shade or number; the outline keeps its place in the
        // table.
        out += "<rect class=\"dwemp-f\"";
        put_attr1(out, "x", x);
        put_attr1(out, "y", y);
        put_attr1(out, "width", cell);
        put_attr1(out, "height", cell);
        out += "/>";
      }
    }
  }
  for (std::size_t k = 0; k < row_labels.size(); k += rs) {
    out += "<text class=\"dwemp-lt\"";
    put_attr1(out, "x", x0 - 5);
    put_attr1(out, "y", (static_cast<double>(k) + 0.5) * cell + 56);
    out += " text-anchor=\"end\"";
    put_attr(out, "font-size", label_size);
    out += '>';
    out += xml_escape(shorten_text(row_labels[k], 10));
    out += "</text>";
  }
  // Characters that fit under one labelled step at about 7.5 pixels each. With 32 columns the step
  // is 2 and the cell at most 12.3 pixels wide, which leaves 3; the result stays between 2 and 8.
  const std::size_t keep = std::clamp<std::size_t>(static_cast<std::size_t>(std::floor(cell * static_cast<double>(cs) / 7.5)), 2, 8);
  for (std::size_t k = 0; k < column_labels.size(); k += cs) {
    out += "<text class=\"dwemp-lt\"";
    put_attr1(out, "x", x0 + (static_cast<double>(k) + 0.5) * cell);
    put_attr1(out, "y", rows * cell + 67);
    out += " text-anchor=\"middle\"";
    put_attr(out, "font-size", label_size);
    out += '>';
    out += xml_escape(shorten_keep_end(column_labels[k], keep));
    out += "</text>";
  }
}

std::optional<FigureDraft> figure_matrix_heat_cells(const FigureContext& context) {
  for (const ComputedOutput& o : context.computed) {
    // An edge list can also parse as a number matrix, but its entries are not magnitudes to shade,
    // so outputs with "edge" in the name are passed over.
    if (o.name.find("edge") != std::string::npos) continue;
    const auto matrix = json_number_matrix(o.value);
    // A single entry has nothing to be compared with; the search goes on to the next output.
    if (!matrix || matrix->size() * matrix->front().size() <= 1) continue;
    std::vector<std::string> row_labels, column_labels;
    for (std::size_t r = 0; r < matrix->size(); ++r) row_labels.push_back(std::to_string(r + 1));
    for (std::size_t c = 0; c < matrix->front().size(); ++c) column_labels.push_back(std::to_string(c + 1));
    FigureDraft draft;
    figure_heat_cells(draft.body, *matrix, row_labels, column_labels, context.answer_note);
    draft.title = computed_title(shorten_text(o.meaning.empty() ? o.name : o.meaning, 60)) + " (" +
                  std::to_string(matrix->size()) + " x " + std::to_string(matrix->front().size()) + ")";
    draft.desc = "Each cell is one entry of " + o.name + " for your inputs (row by row; shade by size and sign).";
    return draft;
  }
  return std::nullopt;
}

}  // namespace dwem
