// Truth tables and Karnaugh maps of answers over logical variables (see kinds.h).
#include <algorithm>
#include <cmath>

#include "base/case_map.h"
#include "base/text_parts.h"
#include "figures/chart.h"
#include "figures/kinds.h"
#include "figures/logic.h"
#include "figures/text.h"
#include "figures/write.h"
#include "num/number_text.h"

namespace dwem {

namespace {

// A zero gets its own class, so false or zero answers look different from every other value.
// Negative zero equals 0 and takes the same class.
void value_cell(std::string& out, double v, double x, double y, double w, double h) {
  out += "<rect";
  put_attr(out, "class", v == 0 ? "dwemp-b4" : "dwemp-b");
  put_attr1(out, "x", x);
  put_attr1(out, "y", y);
  put_attr1(out, "width", w);
  put_attr1(out, "height", h);
  out += "/>";
}

// The content goes in as it stands, so callers must pass names and values through xml_escape
// first. Digits and "-" need no escaping.
void centred_text(std::string& out, const char* cls, double x, double y, const std::string& size,
                  std::string_view content) {
  out += "<text";
  put_attr(out, "class", cls);
  put_attr1(out, "x", x);
  put_attr1(out, "y", y);
  out += " text-anchor=\"middle\"";
  put_attr(out, "font-size", size);
  out += '>';
  out += content;
  out += "</text>";
}

// The style sheet's size of the bold texts, which wins over a font-size attribute.
constexpr double kBoldTextSize = 13;

// The value of a cell `room` pixels wide; left out when it is wider (it would
// run into its neighbour's).
void cell_value_text(std::string& out, double x, double y, const std::string& f, double room, double v) {
  // The width is measured at kBoldTextSize and not at f, since the style sheet's size is the one
  // that takes effect for this class. A value that is too wide leaves its coloured cell in place
  // without text.
  const std::string text = format_g(v, 4);
  if (text_width(text, TextFace::SansBold, kBoldTextSize) <= room) {
    centred_text(out, "dwemp-bt", x, y, f, xml_escape(text));
  }
}

}  // namespace

// Writes the highest of the count bits first, so bit_text(2, 3) gives "010", and a count of 0
// gives an empty string. The test p < 64 comes before the shift because shifting a 64-bit number
// by 64 or more is undefined; such places are written as 0.
std::string bit_text(std::uint64_t number, unsigned count) {
  std::string out;
  for (unsigned p = count; p-- > 0;) out += p < 64 && ((number >> p) & 1) ? '1' : '0';
  return out;
}

// Row r stands for the number whose binary digits are the variables' values, the first variable
// being the highest bit. Every values list must therefore be indexed by that number. Variables
// after the sixth are not drawn.
std::string draw_truth_table(const std::vector<std::string>& variables, const std::vector<TruthColumn>& columns,
                             std::optional<std::uint64_t> ring, std::string_view note) {
  std::string out;
  const std::size_t n = std::min<std::size_t>(variables.size(), 6);
  const std::size_t rows = std::size_t{1} << n;
  // At least one column is assumed, so the division that gives the column width below never
  // divides by zero.
  const double cols = static_cast<double>(std::max<std::size_t>(n + columns.size(), 1));
  // The header counts as one more row. With 16 rows h is 300 / 17, about 17.6, and the table fills
  // the 300 pixels; with 8 rows h stops at 24, the table is 216 high and top is (300 - 216) / 2 +
  // 34 = 76.
  const double h = std::min(300.0 / static_cast<double>(rows + 1), 24.0);
  const double table_height = h * static_cast<double>(rows + 1);
  const double top = (300 - table_height) * 0.5 + 34;
  const double w = std::min(440 / cols, 72.0);
  const double width = cols * w;
  const double left = (520 - width) * 0.5;
  const std::string f = whole_text(std::min(14.0, std::max(8.0, 0.72 * h)));
  // The baseline of a text, measured down from the top of its row; header, bits and values share
  // it, so they line up.
  const double b = 0.72 * h;
  draw_marker_note(out, note);
  // A character limit on top of the pixel limit: a column 55 wide allows floor(55 / 6.8) = 8
  // characters. It is at least 3, the length of the "..." that a cut name ends in.
  const std::size_t keep = std::max<std::size_t>(static_cast<std::size_t>(std::floor(w / 6.8)), 3);
  for (std::size_t k = 0; k < n + columns.size(); ++k) {
    const std::string& name = k < n ? variables[k] : columns[k - n].name;
    // A header no wider than its column, so neighbours never run together.
    centred_text(out, "dwemp-bt", (static_cast<double>(k) + 0.5) * w + left, top + b, f,
                 xml_escape(fit_label(name, keep, TextFace::SansBold, kBoldTextSize, w - 2)));
  }
  // The boundary between the variables' columns and the value columns; the vertical line stands
  // here and the value cells below are placed from it.
  const double s = left + static_cast<double>(n) * w;
  out += "<line class=\"dwemp-g\"";
  put_attr1(out, "x1", s);
  put_attr1(out, "y1", top);
  put_attr1(out, "x2", s);
  put_attr1(out, "y2", top + table_height);
  out += "/><line class=\"dwemp-g\"";
  put_attr1(out, "x1", left);
  put_attr1(out, "y1", top + h);
  put_attr1(out, "x2", left + width);
  put_attr1(out, "y2", top + h);
  out += "/>";
  for (std::size_t r = 0; r < rows; ++r) {
    const double t = static_cast<double>(r + 1) * h + top;
    // The row number's bits from high to low: with n = 3, row 5 reads 1, 0, 1.
    for (std::size_t k = 0; k < n; ++k) {
      centred_text(out, "dwemp-t", (static_cast<double>(k) + 0.5) * w + left, t + b, f,
                   (r >> (n - 1 - k)) & 1 ? "1" : "0");
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const double p = s + static_cast<double>(c) * w;
      const auto& values = columns[c].values;
      // A list shorter than the table and a row without an answer both show "-", so a failed solve
      // is never mistaken for 0.
      if (r < values.size() && values[r]) {
        // The cell is inset by 3 pixels at the sides and 1 above and below, which keeps neighbours
        // apart. The text's room, w - 8, is 2 pixels less than the cell's width.
        value_cell(out, *values[r], p + 3, t + 1, w - 6, h - 2);
        cell_value_text(out, p + 0.5 * w, t + b, f, w - 8, *values[r]);
      } else {
        centred_text(out, "dwemp-t", p + 0.5 * w, t + b, f, "-");
      }
    }
    // Written after the cells of its row, because SVG paints later elements on top. A ring number
    // beyond the last row draws nothing.
    if (ring && *ring == r) {
      out += "<rect class=\"dwemp-k\"";
      put_attr1(out, "x", left - 2);
      put_attr1(out, "y", t);
      put_attr1(out, "width", width + 4);
      put_attr1(out, "height", h);
      out += "/>";
    }
  }
  return out;
}

// Takes values in the same row-number order as draw_truth_table; only the placing on the page
// follows the Gray code. One value fits in each cell, so a caller with several columns has to
// choose one.
std::string draw_karnaugh_map(const std::vector<std::string>& variables,
                              const std::vector<std::optional<double>>& values, std::optional<std::uint64_t> ring,
                              std::string_view note) {
  std::string out;
  const std::size_t n = std::min<std::size_t>(variables.size(), 6);
  // With an odd count the extra variable goes to the columns: 5 variables give 2 row bits and 3
  // column bits, a map of 4 rows by 8 columns.
  const unsigned row_bits = static_cast<unsigned>(n / 2), column_bits = static_cast<unsigned>(n - n / 2);
  const std::uint64_t row_count = std::uint64_t{1} << row_bits, column_count = std::uint64_t{1} << column_bits;
  const double K = static_cast<double>(column_count), R = static_cast<double>(row_count);
  // The side of a square cell, limited by width, height and 48. Six variables give min(380 / 8,
  // 240 / 8, 48) = 30, five give min(47.5, 60, 48) = 47.5.
  const double o = std::min({380 / K, 240 / R, 48.0});
  const double fs = std::min(14.0, std::max(8.0, 0.4 * o));
  // Centres the map in the 380 pixels that begin at x = 120. With six variables u is (380 - 240) /
  // 2 + 120 = 190 and m is 190 + 120 = 310; m comes out as 310 for every size.
  const double u = (380 - K * o) * 0.5 + 120;
  const double m = u + K * o * 0.5;
  draw_marker_note(out, note);
  // The first row_bits variables label the rows and the rest the columns. This split must agree
  // with the index built below, where the row's bits are the high ones.
  std::vector<std::string> row_names(variables.begin(), variables.begin() + row_bits);
  std::vector<std::string> column_names(variables.begin() + row_bits, variables.begin() + static_cast<long>(n));
  out += "<text class=\"dwemp-l\"";
  put_attr1(out, "x", m);
  // Variable names as long as the canvas holds them: centred at m, and ending at u - 40.
  out += " y=\"48\" text-anchor=\"middle\">" +
         xml_escape(fit_label(join(column_names, " "), 400, TextFace::SansBold, 15,
                              2 * std::min(m, kCanvasWidth - m) - 2 * kCanvasMargin)) +
         "</text>";
  out += "<text class=\"dwemp-l\"";
  put_attr1(out, "x", u - 40);
  out += " y=\"68.0\" text-anchor=\"end\">" +
         xml_escape(fit_label(join(row_names, " "), 400, TextFace::SansBold, 15, u - 40 - kCanvasMargin)) +
         "</text>";
  for (std::uint64_t i = 0; i < column_count; ++i) {
    out += "<text class=\"dwemp-lt\"";
    put_attr1(out, "x", (static_cast<double>(i) + 0.5) * o + u);
    // The Gray code i ^ (i >> 1) makes neighbouring columns differ in one variable only. Three
    // bits run 000, 001, 011, 010, 110, 111, 101, 100.
    out += " y=\"68.0\" text-anchor=\"middle\">" + bit_text(i ^ (i >> 1), column_bits) + "</text>";
  }
  for (std::uint64_t j = 0; j < row_count; ++j) {
    const double q = static_cast<double>(j) * o + 74;
    const std::uint64_t g = j ^ (j >> 1);
    out += "<text class=\"dwemp-lt\"";
    put_attr1(out, "x", u - 6);
    put_attr1(out, "y", q + 0.5 * o + 4);
    out += " text-anchor=\"end\">" + bit_text(g, row_bits) + "</text>";
    for (std::uint64_t i = 0; i < column_count; ++i) {
      const double p = static_cast<double>(i) * o + u;
      // Turns the place on the map back into a row number. With 3 column bits, j = 2 gives g = 3
      // and i = 5 gives 7, so the index is 3 * 8 + 7 = 31.
      const std::uint64_t index = (g << column_bits) | (i ^ (i >> 1));
      if (index < values.size() && values[index]) {
        value_cell(out, *values[index], p, q, o - 2, o - 2);
        // Cells are o - 2 wide, so their middle lies 1 pixel left of p + 0.5 * o. The baseline is
        // lowered by 0.35 of the font size to centre the digits by eye.
        cell_value_text(out, p + 0.5 * o - 1, q + 0.5 * o + 0.35 * fs, whole_text(fs), o - 4, *values[index]);
      } else {
        out += "<rect class=\"dwemp-f\"";
        put_attr1(out, "x", p);
        put_attr1(out, "y", q);
        put_attr1(out, "width", o - 2);
        put_attr1(out, "height", o - 2);
        out += "/>";
      }
      // Compared with the index and not with the place, since the ring is a row number. The test
      // stands outside the branch above, so a cell without a value can be ringed too.
      if (ring && *ring == index) {
        out += "<rect class=\"dwemp-k\"";
        put_attr1(out, "x", p - 2);
        put_attr1(out, "y", q - 2);
        put_attr1(out, "width", o + 2);
        put_attr1(out, "height", o + 2);
        out += "/>";
      }
    }
  }
  return out;
}

namespace {

// A boolean as 1 or 0, a finite number as itself; nothing else.
std::optional<double> number_value(const ComputedOutputs& outputs, std::string_view name) {
  // The first output of that name decides: when it is text, a list or not finite, the result is
  // nullopt and no later output is tried.
  for (const ComputedOutput& o : outputs) {
    if (o.name != name) continue;
    if (o.value.is_bool()) return o.value.as_bool() ? 1.0 : 0.0;
    return json_finite(o.value);
  }
  return std::nullopt;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  // Changes only A to Z, byte by byte, so UTF-8 sequences stay whole and the length stays the
  // same.
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The literal of a bit in the form and letter case of the written value.
std::string literal_like(std::string_view written, int bit) {
  const std::string lower = ascii_lower(written);
  std::string literal;
  if (lower == "0" || lower == "1") {
    literal = bit ? "1" : "0";
  } else if (lower == "t" || lower == "f") {
    literal = bit ? "t" : "f";
  } else {
    literal = bit ? "true" : "false";
  }
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  // Copies the letter case: "TRUE" with bit 0 gives "FALSE", "True" gives "False" and "T" gives
  // "F". An empty or unfamiliar lower-case value gives plain "true" or "false".
  if (!written.empty() && std::all_of(written.begin(), written.end(), upper)) {
    for (char& c : literal) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  } else if (!written.empty() && upper(written.front()) && literal.front() >= 'a' && literal.front() <= 'z') {
    literal.front() = static_cast<char>(literal.front() - 'a' + 'A');
  }
  return literal;
}

// Variable k's bit in a row number, variable 0 being the highest: row 6 of 3 variables gives 1, 1,
// 0. It needs k < n, and the drawing code and the ring use the same order.
int row_bit(std::uint64_t row, std::size_t n, std::size_t k) { return static_cast<int>((row >> (n - 1 - k)) & 1); }

// No result, a missing output and an output that is neither a boolean nor a finite number all
// become nullopt, so callers cannot tell them apart.
std::optional<double> solved_value(BudgetState& budget, const NamedInputs& inputs, std::string_view name) {
  const std::optional<SolveResult> result = resolve_with_budget(budget, inputs);
  if (!result) return std::nullopt;
  return number_value(read_computed_outputs(*budget.model, budget.key, *result), name);
}

// Recomputes the answer for every combination of values in an input that lists assignments. Only
// the values inside that text change; the other request inputs are passed on as entered.
std::optional<FigureDraft> assignment_table(BudgetState& budget, const FigureContext& context,
                                            const ComputedOutput& out, const std::string& input,
                                            const std::string& text, const std::vector<Assignment>& assignments) {
  const std::size_t n = assignments.size();
  const std::uint64_t rows = std::uint64_t{1} << n;
  // The user's own row needs no solve, hence the 1 added: three assignments make 8 rows and need 7
  // solves. The saturating sum keeps a very large budget from wrapping round to a small number.
  if (saturating_add(solves_left(budget), 1) < rows) return std::nullopt;
  std::vector<std::string> variables;
  // The row number of the assignment the user entered. For a=1, b=0, c=1 it becomes 4 + 1 = 5.
  std::uint64_t user = 0;
  for (std::size_t k = 0; k < n; ++k) {
    variables.push_back(assignments[k].name);
    const std::string v = ascii_lower(
        std::string_view(text).substr(assignments[k].value_start, assignments[k].value_end - assignments[k].value_start));
    // Any other spelling leaves the bit at 0.
    if (v == "true" || v == "1" || v == "t") user |= std::uint64_t{1} << (n - 1 - k);
  }
  TruthColumn column{out.name, {}};
  std::size_t present = 0;
  for (std::uint64_t r = 0; r < rows; ++r) {
    std::optional<double> value;
    if (r == user) {
      // Taken from the answer already at hand, so the ringed row agrees with what the user was
      // shown and costs no solve.
      value = number_value(context.computed, out.name);
    } else {
      // Copies the stretches between the values and writes a new literal in place of each value,
      // so names, separators and spacing survive. With "a=1, b=0", row 3 gives "a=1, b=1". The
      // assignments must come in the order of their positions in the text, since `at` only moves
      // forward.
      std::string row_text;
      std::size_t at = 0;
      for (std::size_t k = 0; k < n; ++k) {
        const Assignment& a = assignments[k];
        row_text.append(text, at, a.value_start - at);
        row_text += literal_like(std::string_view(text).substr(a.value_start, a.value_end - a.value_start),
                                 row_bit(r, n, k));
        at = a.value_end;
      }
      // Whatever follows the last value.
      row_text.append(text, at);
      value = solved_value(budget, inputs_with_text(context.request_inputs, input, row_text), out.name);
    }
    if (value) ++present;
    // A row without an answer is stored as well, because the drawing code finds a row by its
    // position in the list.
    column.values.push_back(value);
  }
  // figure_truth_table picks an output that reads as a number, so the user's row has a value. This
  // asks for at least one more row that could be solved.
  if (present < 2) return std::nullopt;
  std::size_t nonzero = 0;
  // Rows without an answer do not count as nonzero, though the caption's total still includes
  // them.
  for (const auto& v : column.values) nonzero += v && *v != 0;
  FigureDraft draft;
  // Up to four variables make at most 16 rows, which a table can show; beyond that the more
  // compact map is used.
  draft.body = n <= 4 ? draw_truth_table(variables, {column}, user, context.answer_note)
                      : draw_karnaugh_map(variables, column.values, user, context.answer_note);
  draft.title = "Truth table: " + out.name + " for every value of " + shorten_text(join(variables, ", "), 40);
  const std::optional<double> own = number_value(context.computed, out.name);
  draft.desc = capitalize_first(strip_paren_note(display_label(context.computed, out.name))) + " for each of the " +
               std::to_string(rows) + " assignments of 0 and 1 to " + join(variables, ", ") +
               (n >= 5 ? " (cells ordered as a Karnaugh map)" : "") + ", each computed with that assignment as " +
               input + " and your other inputs as entered; " + std::to_string(nonzero) + " of " +
               std::to_string(rows) + " give a nonzero value. " + (n >= 5 ? "Ringed cell" : "Ringed row") +
               ": your " + input + " (" + shorten_text(text, 40) + ") gives " + out.name + " = " +
               (own ? format_g(*own, 4) : "") + ".";
  return draft;
}

// The occurrences were read from this very text and are handed to substitute_variables together
// with it, so the text must not be changed on its own.
struct FormulaInput {
  std::string name;
  std::string text;
  std::vector<VariableOccurrence> occurrences;
};

// The row an output names by a map of variables to truth values.
std::optional<std::pair<std::string, std::uint64_t>> ringed_row(const ComputedOutputs& computed,
                                                                 const std::vector<std::string>& variables) {
  const std::size_t n = variables.size();
  for (const ComputedOutput& o : computed) {
    if (!o.value.is_object()) continue;
    const auto& members = o.value.members();
    // An object with more members than there are variables must hold a key that is not a variable.
    if (members.empty() || members.size() > n) continue;
    bool ok = true;
    for (const auto& [key, value] : members) {
      // One foreign key rules the output out, which keeps objects that are not assignments from
      // being taken for a row.
      if (std::find(variables.begin(), variables.end(), key) == variables.end()) ok = false;
    }
    if (!ok) continue;
    std::uint64_t row = 0;
    for (std::size_t k = 0; k < n && ok; ++k) {
      const JsonValue* v = o.value.find(variables[k]);
      int bit = 0;
      // A variable the map leaves out counts as 0. With variables A, B, C the map {A: true, C: 1}
      // gives binary 101, row 5.
      if (v == nullptr) {
      } else if (v->is_bool()) {
        bit = v->as_bool();
      } else if (const std::optional<double> x = json_finite(*v)) {
        bit = *x != 0;
      } else {
        // A text, null or nested value rejects this output, and the search goes on with the next
        // one.
        ok = false;
      }
      if (bit) row |= std::uint64_t{1} << (n - 1 - k);
    }
    if (ok) return std::make_pair(o.name, row);
  }
  return std::nullopt;
}

// The answer output: the primary output when it is a boolean, else the first boolean.
const ComputedOutput* boolean_answer(const FigureContext& context) {
  // Two passes, so that a boolean primary output wins wherever it stands in the list. The pointer
  // returned points into context.computed.
  for (const ComputedOutput& o : context.computed) {
    if (o.name == context.primary_name && o.value.is_bool()) return &o;
  }
  for (const ComputedOutput& o : context.computed) {
    if (o.value.is_bool()) return &o;
  }
  return nullptr;
}

// The first three text inputs that read as logic formulas.
std::vector<FormulaInput> read_formula_inputs(const std::vector<std::pair<std::string, std::string>>& texts) {
  std::vector<FormulaInput> formulas;
  for (const auto& [name, text] : texts) {
    // Counts only texts that were read as formulas; others are passed over without using up a
    // place.
    if (formulas.size() == 3) break;
    if (std::optional<LogicFormula> f = read_logic_formula(text)) formulas.push_back({name, text, f->occurrences});
  }
  return formulas;
}

// The distinct variable names of every formula, in byte order.
std::vector<std::string> formula_variables(const std::vector<FormulaInput>& formulas) {
  std::vector<std::string> variables;
  for (const FormulaInput& f : formulas) {
    for (const VariableOccurrence& o : f.occurrences) variables.push_back(o.name);
  }
  // std::unique removes only neighbouring duplicates, so the sort must come first. The sorted
  // order also fixes each variable's bit, and in byte order capitals come first: "B" before "a".
  std::sort(variables.begin(), variables.end());
  variables.erase(std::unique(variables.begin(), variables.end()), variables.end());
  return variables;
}

// The re-solves of one formula table: the answer output's number value for
// inputs with formula texts written in, the literals the capability accepts
// and the answer with every formula true.
class FormulaSolver {
 public:
  // Keeps references only, so the context, formulas, variables and answer name must outlive the
  // solver.
  FormulaSolver(BudgetState& budget, const FigureContext& context, const std::vector<FormulaInput>& formulas,
                const std::vector<std::string>& variables, const std::string& answer)
      : budget_(budget), context_(context), formulas_(formulas), variables_(variables), answer_(answer) {}

  std::string true_literal = "1", false_literal = "0";
  // The answer with every formula true. It is empty until choose_literals succeeds, and
  // formula_columns reads it without checking.
  std::optional<double> reference;

  // "1" and "0" when the capability answers every formula set to "1", else
  // "true" and "false" when it answers to "true"; false when neither.
  bool choose_literals() {
    reference = solved_value(budget_, all_set("1"), answer_);
    if (reference) return true;
    // Set before the second attempt because base() and row_text write whatever these two fields
    // hold.
    true_literal = "true";
    false_literal = "false";
    reference = solved_value(budget_, all_set("true"), answer_);
    return reference.has_value();
  }

  // The request inputs with every formula set to the true literal.
  NamedInputs base() const { return all_set(true_literal); }

  // A formula's text with each variable written as its bit in the row.
  std::string row_text(const FormulaInput& f, std::uint64_t row) const {
    const std::size_t n = variables_.size();
    // Rows are numbered over the variables of all formulas together, so a variable has the same
    // value in each formula of a row. A name not in the list would count as 0.
    auto bit_of = [&](std::string_view name) {
      for (std::size_t k = 0; k < n; ++k) {
        if (variables_[k] == name) return row_bit(row, n, k);
      }
      return 0;
    };
    return substitute_variables(f.text, f.occurrences, bit_of, true_literal, false_literal);
  }

  std::optional<double> solve(const NamedInputs& inputs) { return solved_value(budget_, inputs, answer_); }

 private:
  BudgetState& budget_;
  const FigureContext& context_;
  const std::vector<FormulaInput>& formulas_;
  const std::vector<std::string>& variables_;
  const std::string& answer_;

  NamedInputs all_set(std::string_view literal) const {
    // Starts from the user's request, so inputs that are not formulas keep their entered values.
    NamedInputs inputs = context_.request_inputs;
    for (const FormulaInput& f : formulas_) inputs = inputs_with_text(inputs, f.name, literal);
    return inputs;
  }
};

// A column for each formula whose false literal changes the answer, while the
// budget holds its rows: per row, 1 when the answer is the reference, else 0.
std::vector<TruthColumn> formula_columns(FormulaSolver& solver, BudgetState& budget,
                                         const std::vector<FormulaInput>& formulas, std::uint64_t rows) {
  // All formulas are true here, so in the solves below only the formula being tried can move the
  // answer away from the reference.
  const NamedInputs base = solver.base();
  std::vector<const FormulaInput*> changing;
  for (const FormulaInput& f : formulas) {
    const std::uint64_t left = solves_left(budget);
    // One solve is set aside for the trial below.
    const std::uint64_t spare = left == 0 ? 0 : left - 1;
    // Room for the columns accepted so far, this one and the answer column. With 8 rows and one
    // column accepted, 3 * 8 = 24 spare solves are needed, so 25 must be left. A formula that does
    // not fit merely gets no column.
    if (spare < saturating_mul(changing.size() + 2, rows)) continue;
    const std::optional<double> v = solver.solve(inputs_with_text(base, f.name, solver.false_literal));
    // If the false literal leaves the answer as it was, the answer says nothing about this
    // formula's truth, and its column could not be read from it.
    if (v && *v != *solver.reference) changing.push_back(&f);
  }
  std::vector<TruthColumn> columns;
  for (const FormulaInput* f : changing) {
    TruthColumn& c = columns.emplace_back(TruthColumn{f->name, {}});
    for (std::uint64_t r = 0; r < rows; ++r) {
      // The formula's value is read indirectly: it alone is written with the row's values, and an
      // answer equal to the reference means it acted as true.
      const std::optional<double> v = solver.solve(inputs_with_text(base, f->name, solver.row_text(*f, r)));
      // A failed solve stays empty instead of turning into 0, which would claim that the formula
      // is false there.
      c.values.push_back(v ? std::optional<double>(*v == *solver.reference ? 1.0 : 0.0) : std::nullopt);
    }
  }
  return columns;
}

// The answer itself for every row, every formula written with the row's values.
TruthColumn answer_column(FormulaSolver& solver, const FigureContext& context,
                          const std::vector<FormulaInput>& formulas, const std::string& answer, std::uint64_t rows) {
  TruthColumn c{answer, {}};
  for (std::uint64_t r = 0; r < rows; ++r) {
    // Unlike in formula_columns, all formulas change together here, so none is held at the true
    // literal.
    NamedInputs inputs = context.request_inputs;
    for (const FormulaInput& f : formulas) inputs = inputs_with_text(inputs, f.name, solver.row_text(f, r));
    c.values.push_back(solver.solve(inputs));
  }
  return c;
}

// Counts rows that have an answer, not different answers: a column of two 1s passes, one with a
// single answered row does not.
bool some_column_has_two_values(const std::vector<TruthColumn>& columns) {
  return std::any_of(columns.begin(), columns.end(), [](const TruthColumn& c) {
    return std::count_if(c.values.begin(), c.values.end(), [](const auto& v) { return v.has_value(); }) >= 2;
  });
}

// The caption: what was computed, what the columns say and the ringed row.
std::string formula_table_desc(const FigureContext& context, const std::vector<std::string>& names,
                               const std::vector<std::string>& variables, const std::vector<TruthColumn>& columns,
                               const std::string& answer,
                               const std::optional<std::pair<std::string, std::uint64_t>>& ring) {
  const std::size_t n = variables.size();
  const std::string rows_text = std::to_string(std::uint64_t{1} << n);
  std::size_t k = 0;
  // The last column is the one counted, either the answer's or that of the only formula. It is
  // also the column a Karnaugh map shows.
  for (const auto& v : columns.back().values) k += v && *v != 0;
  std::string desc = "Every assignment of true (1) and false (0) to " + join(variables, ", ") + " (" + rows_text +
                     " " + (n >= 5 ? "cells, ordered as a Karnaugh map" : "rows") +
                     "), each computed with the variables of " + join(names, " and ") + " replaced by those values. ";
  std::vector<std::string> others;
  for (const TruthColumn& c : columns) {
    if (c.name != answer) others.push_back(c.name);
  }
  // True when the only formula's column stands alone and formula_table added no answer column.
  if (others.size() == 1 && columns.back().name != answer) {
    desc += "Column " + others.front() + ": the formula's value in that row; " + std::to_string(k) + " of " +
            rows_text + " rows make it true.";
  } else {
    // With five or more variables only the last column is drawn, so the caption leaves the others
    // out.
    if (n <= 4 && !others.empty()) desc += "Columns " + join(others, ", ") + ": each formula's value in that row; ";
    desc += "column " + answer + " (" + lowercase_label(display_label(context.computed, answer)) +
            "): the answer for that row's values alone; " + std::to_string(k) + " of " + rows_text +
            " rows give true.";
  }
  if (ring) {
    std::vector<std::string> pairs;
    for (std::size_t v = 0; v < n; ++v) {
      // Reads the row number back into values: row 5 of p, q, r gives p = 1, q = 0, r = 1.
      pairs.push_back(variables[v] + " = " + std::to_string(row_bit(ring->second, n, v)));
    }
    desc += " Ringed: " + ring->first + " (" + join(pairs, ", ") + ").";
  }
  return desc;
}

std::optional<FigureDraft> formula_table(BudgetState& budget, const FigureContext& context,
                                         const std::vector<std::pair<std::string, std::string>>& texts) {
  const ComputedOutput* answer = boolean_answer(context);
  if (answer == nullptr) return std::nullopt;
  const std::vector<FormulaInput> formulas = read_formula_inputs(texts);
  if (formulas.empty()) return std::nullopt;
  const std::vector<std::string> variables = formula_variables(formulas);
  const std::size_t n = variables.size();
  // Both drawing functions stop at six variables; a seventh would be missing from the picture.
  if (n > 6) return std::nullopt;
  const std::uint64_t rows = std::uint64_t{1} << n;
  // One solve for choosing the literals and one column of rows is the least that gives a table: 9
  // solves for three variables.
  if (solves_left(budget) < rows + 1) return std::nullopt;

  FormulaSolver solver(budget, context, formulas, variables, answer->name);
  // Must run before formula_columns, which needs the chosen literals and the reference answer.
  if (!solver.choose_literals()) return std::nullopt;
  std::vector<TruthColumn> columns = formula_columns(solver, budget, formulas, rows);
  // A single formula with a column of its own needs no answer column beside it.
  if (!(formulas.size() == 1 && columns.size() == 1)) {
    // The answer column has to be last, because the map and the caption both take columns.back().
    columns.push_back(answer_column(solver, context, formulas, answer->name, rows));
  }
  // This also turns away formulas without variables, whose table has a single row.
  if (!some_column_has_two_values(columns)) return std::nullopt;

  const auto ring = ringed_row(context.computed, variables);
  const std::optional<std::uint64_t> ring_row = ring ? std::optional<std::uint64_t>(ring->second) : std::nullopt;
  std::vector<std::string> names;
  for (const FormulaInput& f : formulas) names.push_back(f.name);
  FigureDraft draft;
  draft.body = n <= 4 ? draw_truth_table(variables, columns, ring_row, context.answer_note)
                      : draw_karnaugh_map(variables, columns.back().values, ring_row, context.answer_note);
  draft.title = "Truth table of " + shorten_text(join(names, " and "), 30) + " over " +
                shorten_text(join(variables, ", "), 30);
  draft.desc = formula_table_desc(context, names, variables, columns, answer->name, ring);
  return draft;
}

}  // namespace

// Collects the text inputs, picks an output that reads as a number and then chooses the kind of
// table. The first text that reads as a list of assignments settles it: if assignment_table gives
// nothing, formula_table is not tried.
std::optional<FigureDraft> figure_truth_table(BudgetState& budget, const FigureContext& context) {
  if (context.computed.empty()) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> texts;
  for (const auto& [name, value] : context.request_inputs) {
    const DeclaredInput* d = find_declared(context.declared, name);
    if (d == nullptr || d->type != "text") continue;
    // The declared type decides, not the type of the value sent, so a number given for a text
    // input is turned into text here.
    if (std::optional<std::string> text = input_value_text(value)) texts.emplace_back(name, std::move(*text));
  }
  const ComputedOutput* value_output = nullptr;
  for (const ComputedOutput& o : context.computed) {
    if (o.name == context.primary_name) {
      // Only the first output with the primary name is looked at; when it is no number, the loop
      // below takes the first output that is.
      if (number_value(context.computed, o.name)) value_output = &o;
      break;
    }
  }
  if (value_output == nullptr) {
    for (const ComputedOutput& o : context.computed) {
      if (number_value(context.computed, o.name)) {
        value_output = &o;
        break;
      }
    }
  }
  if (value_output == nullptr) return std::nullopt;
  for (const auto& [name, text] : texts) {
    if (std::optional<std::vector<Assignment>> assignments = read_assignment_list(text)) {
      return assignment_table(budget, context, *value_output, name, text, *assignments);
    }
  }
  // Gets all the texts, since several formulas may share one table. It chooses its own boolean
  // output and does not use value_output.
  return formula_table(budget, context, texts);
}

}  // namespace dwem
