// The figure builder's entry (see build.h): the first result, the context,
// the candidates, then every figure kind in its fixed place.
#include "figures/build.h"

#include <algorithm>
#include <cmath>

#include "base/abort.h"
#include "base/case_map.h"
#include "base/text_parts.h"
#include "base/utf8.h"
#include "engine/solve.h"
#include "figures/chart.h"
#include "figures/kinds.h"
#include "figures/sweep.h"
#include "figures/text.h"
#include "num/number_text.h"

namespace dwem {

namespace {

bool numeric(const ComputedOutput& o) { return json_finite(o.value).has_value(); }

const ComputedOutput* output_named(const ComputedOutputs& outputs, std::string_view name) {
  for (const ComputedOutput& o : outputs) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

// Picks what the figures measure. A finite primary output leads, else the first finite output,
// joined by up to two others of the same unit and similar size. When no output is a finite number,
// elements of one short list are used instead, and those selectors carry an index.
std::vector<OutputSelector> plotted_outputs(const ComputedOutputs& computed, const std::string& primary) {
  std::vector<OutputSelector> plotted;
  const ComputedOutput* main = nullptr;
  for (const ComputedOutput& o : computed) {
    if (numeric(o) && o.name == primary) {
      main = &o;
      break;
    }
  }
  if (main == nullptr) {
    for (const ComputedOutput& o : computed) {
      if (numeric(o)) {
        main = &o;
        break;
      }
    }
  }
  if (main != nullptr) {
    plotted.push_back({main->name, std::nullopt});
    // An empty unit or "1" says nothing about whether two outputs belong on one axis, so a
    // dimensionless main output is plotted alone.
    if (!main->unit.empty() && main->unit != "1") {
      const double m = std::fabs(*json_finite(main->value));
      for (const ComputedOutput& o : computed) {
        if (plotted.size() > 2) break;
        if (!numeric(o) || o.name == main->name || o.unit != main->unit) continue;
        const double other = std::fabs(*json_finite(o.value));
        // Companions must lie within a factor of 30, or the smaller curve would be flattened on
        // the shared axis: beside 2, a value of 50 passes (ratio 25) and 70 does not (ratio 35).
        // Zeros are refused because they have no ratio.
        if (!(m > 0 && other > 0) || std::max(m / other, other / m) > 30) continue;
        plotted.push_back({o.name, std::nullopt});
      }
    }
    return plotted;
  }
  // The primary output moves to the front so that its list is tried first; the others keep their
  // order.
  std::vector<const ComputedOutput*> order;
  for (const ComputedOutput& o : computed) {
    if (o.name == primary) order.push_back(&o);
  }
  for (const ComputedOutput& o : computed) {
    if (o.name != primary) order.push_back(&o);
  }
  for (const ComputedOutput* o : order) {
    if (!o->value.is_array() || o->value.items().empty() || o->value.items().size() > 400) continue;
    const auto list = json_number_list(o->value.items());
    // A list of more than six numbers is passed over rather than cut, while one of five or six
    // gives its first four elements. The first list that qualifies ends the search.
    if (!list || list->empty() || list->size() > 6) continue;
    for (std::size_t i = 0; i < list->size() && i < 4; ++i) plotted.push_back({o->name, i});
    break;
  }
  return plotted;
}

// Builds the short line printed with the figures: the answer's label, plus a second output's label
// where there is room. The answer is the primary output if it has a label, else the plotted
// output, else the first one.
std::string answer_note(const ComputedOutputs& computed, const std::string& primary,
                        const std::vector<OutputSelector>& plotted) {
  if (computed.empty()) return {};
  const ComputedOutput* answer = nullptr;
  for (const ComputedOutput& o : computed) {
    if (o.name == primary && output_value_label(o)) {
      answer = &o;
      break;
    }
  }
  // A selector with an element index names only part of a list, so it cannot stand for the whole
  // answer here.
  if (answer == nullptr && !plotted.empty() && !plotted.front().element) answer = output_named(computed, plotted.front().name);
  if (answer == nullptr) answer = &computed.front();
  std::string note = output_value_label(*answer).value_or("");
  if (json_finite(answer->value)) {
    // A second label is tried only beside a short first one. Labels of 30 and 25 characters just
    // fit the limit of 55. The loop stops at the first other output with a label, even if that
    // label does not fit.
    if (char_count(note) <= 34) {
      for (const ComputedOutput& o : computed) {
        if (o.name == answer->name) continue;
        const std::optional<std::string> label = output_value_label(o);
        if (!label) continue;
        if (char_count(note) + char_count(*label) <= 55) note += ";  " + *label;
        break;
      }
    }
  } else {
    for (const ComputedOutput& o : computed) {
      if (o.name == answer->name || !numeric(o)) continue;
      if (const std::optional<std::string> label = output_value_label(o)) {
        // When both labels exceed 60 characters together, the number goes first, so that the final
        // cut to 64 falls on the long non-numeric answer instead.
        note = char_count(note) + char_count(*label) <= 60 ? note + ";  " + *label : *label + ";  " + note;
      }
      break;
    }
  }
  return shorten_text(note, 64);
}

// Brings the inputs of a procedure and the symbols of a formula into one form, so the figure kinds
// need not know which they draw. An unknown key gives an empty list.
std::vector<DeclaredInput> declared_inputs(const ModelData& model, std::string_view key) {
  std::vector<DeclaredInput> declared;
  if (const Capability* capability = find_procedure(model.procedures, key)) {
    for (const InputSpec& spec : capability->inputs) {
      DeclaredInput d;
      if (spec.min) d.min = spec.min->value;
      if (spec.max) d.max = spec.max->value;
      // Points into the model, so the declared inputs must not outlive it. Inputs made from a
      // formula do not set this field.
      d.spec = &spec;
      d.symbol = spec.symbol;
      d.meaning = spec.meaning;
      d.type = spec.type.empty() ? "number" : spec.type;
      d.unit = kind_unit_text(model, spec.kind);
      // Booleans get explicit choices, which lets figure_choice_bars treat them like any other
      // choice input.
      d.choices = d.type == "boolean" ? std::vector<std::string>{"true", "false"} : spec.choices;
      declared.push_back(std::move(d));
    }
  } else if (const Relation* relation = find_procedure(model.formulas, key)) {
    for (const RelationSymbol& symbol : relation->order) {
      DeclaredInput d;
      // Both signs give the bound 0, so for "positive" the minimum is itself not an allowed value.
      if (symbol.sign == "nonnegative" || symbol.sign == "positive") d.min = 0.0;
      d.symbol = symbol.name;
      d.meaning = symbol.desc;
      d.type = "number";
      d.unit = kind_unit_text(model, symbol.kind);
      declared.push_back(std::move(d));
    }
  }
  return declared;
}

std::string key_slug(std::string_view key) {
  std::string slug(key);
  std::replace(slug.begin(), slug.end(), '_', '-');
  return slug;
}

// Returns the spread of the values present, or none when fewer than two are present or they are
// equal up to rounding. The tolerance is relative: around 1000 a spread of up to about 1e-9 counts
// as flat.
std::optional<double> spread_check(const std::vector<std::optional<double>>& values) {
  double lo = INFINITY, hi = -INFINITY;
  std::size_t present = 0;
  for (const auto& v : values) {
    if (!v) continue;
    ++present;
    lo = std::min(lo, *v);
    hi = std::max(hi, *v);
  }
  // The comparison includes equality so that values which are all 0, with a spread and a tolerance
  // of 0, also count as flat.
  if (present < 2 || hi - lo <= 1e-12 * std::max(std::fabs(hi), std::fabs(lo))) return std::nullopt;
  return hi - lo;
}

}  // namespace

// The text starts with a space so that it can be appended directly to a description. Only the
// first eight inputs are named, and a value without a text form appears as "(list)".
std::string inputs_sentence(const NamedInputs& inputs) {
  if (inputs.empty()) return {};
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < inputs.size() && i < 8; ++i) {
    const std::optional<std::string> text = input_value_text(inputs[i].second);
    parts.push_back(inputs[i].first + " = " + shorten_text(text.value_or("(list)"), 28));
  }
  return " Your inputs: " + join(parts, ", ") + ".";
}

// Gathers what the figure kinds share, from the first result alone. The order matters: the plotted
// outputs need the primary name, and the answer note falls back on the plotted outputs.
FigureContext figure_context(const ModelData& model, std::string_view key, const NamedInputs& inputs,
                             const SolveResult& first) {
  FigureContext context;
  context.computed = read_computed_outputs(model, key, first);
  if (const Capability* capability = find_procedure(model.procedures, key)) {
    context.primary_name = capability->primary;
  } else {
    context.primary_name = first.target.value_or("");
  }
  context.plotted = plotted_outputs(context.computed, context.primary_name);
  for (const ComputedOutput& o : context.computed) {
    // The headline is the first output with a short value, leaving out names that end in "_exact"
    // or contain "form" anywhere.
    if (short_value_text(o.value) && !o.name.ends_with("_exact") && o.name.find("form") == std::string::npos) {
      context.headline = o.name;
      break;
    }
  }
  context.answer_note = answer_note(context.computed, context.primary_name, context.plotted);
  context.declared = declared_inputs(model, key);
  context.request_inputs = inputs;
  return context;
}

// Tries the request's inputs in order and draws the first choice or boolean input whose choices
// change the leading plotted output. The other inputs stay as entered. Solves spent on an input
// that turns out flat remain charged to the budget.
std::optional<FigureDraft> figure_choice_bars(BudgetState& budget, const FigureContext& context) {
  if (context.plotted.empty()) return std::nullopt;
  const OutputSelector& measured = context.plotted.front();
  for (const auto& [name, value] : context.request_inputs) {
    const DeclaredInput* d = find_declared(context.declared, name);
    if (d == nullptr || (d->type != "boolean" && d->type != "choice") || d->choices.size() < 2 ||
        d->choices.size() > 12) {
      continue;
    }
    // The entered choice needs no solve because its value is already in the context, so four
    // choices need three solves. An input that is too costly is skipped, and a later one with
    // fewer choices may still fit.
    if (solves_left(budget) < d->choices.size() - 1) continue;
    const std::string current = lower_case(trim_white_space(input_value_text(value).value_or("")));
    std::vector<std::optional<double>> values;
    std::optional<std::size_t> highlighted;
    for (std::size_t i = 0; i < d->choices.size(); ++i) {
      const std::string& choice = d->choices[i];
      // The entered text was trimmed and lowercased, so " Yes" still matches a choice written
      // "yes".
      if (lower_case(choice) == current) {
        values.push_back(selected_number(context.computed, measured));
        highlighted = i;
        continue;
      }
      const std::optional<SolveResult> result =
          resolve_with_budget(budget, inputs_with_text(context.request_inputs, name, choice));
      // A refused or unsolved choice leaves an empty value rather than being dropped, because
      // values and choices are matched by index.
      values.push_back(result ? selected_number(read_computed_outputs(*budget.model, budget.key, *result), measured)
                              : std::nullopt);
    }
    if (!spread_check(values)) continue;
    const std::string y_label = selector_label(context.computed, measured);
    const std::string x_label = capitalize_first(shorten_text(d->meaning, 50));
    FigureDraft draft;
    draw_series_bars(draft.body, d->choices, BarSeries{"", values}, highlighted, x_label, y_label, context.answer_note);
    draft.title = shorten_text(strip_paren_note(y_label), 60) + " for each choice of " +
                  lowercase_label(shorten_text(d->meaning, 50));
    std::vector<std::pair<std::string, std::optional<double>>> rows;
    for (std::size_t i = 0; i < d->choices.size(); ++i) rows.emplace_back(d->choices[i], values[i]);
    draft.desc = capitalize_first(strip_paren_note(y_label)) + " for every choice of " + name +
                 ", every other input as you entered it (highlighted: your choice). " +
                 join(row_value_texts(rows), "; ") + ".";
    return draft;
  }
  return std::nullopt;
}

// Looks for a text input and a string output with the same number of letters and plots how far
// each letter moved, as in a shift cipher. It needs no solves.
std::optional<FigureDraft> figure_letter_shifts(const FigureContext& context) {
  auto letters = [](std::string_view text) {
    std::string out;
    // Only ASCII letters are kept, so spaces, digits and punctuation do not disturb the pairing by
    // position.
    for (char c : text) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) out += c;
    }
    return out;
  };
  for (const auto& [name, value] : context.request_inputs) {
    const DeclaredInput* d = find_declared(context.declared, name);
    const std::optional<std::string> text = input_value_text(value);
    if (d == nullptr || d->type != "text" || !text) continue;
    const std::string in = letters(*text);
    const std::size_t n = in.size();
    if (n < 2 || n > 400) continue;
    for (const ComputedOutput& o : context.computed) {
      if (!o.value.is_string()) continue;
      const std::string out = letters(o.value.as_string());
      // Letters are compared position by position, so input and output must have equally many.
      if (out.size() != n) continue;
      std::vector<std::string> labels;
      BarSeries series;
      // Enough for case folding because letters() has already removed everything but A to Z and a
      // to z.
      auto upper = [](char c) { return c >= 'a' ? c - 'a' + 'A' : c; };
      for (std::size_t i = 0; i < n && i < 40; ++i) {
        labels.push_back(std::string{in[i], out[i]});
        // The remainder is taken twice because % keeps the sign of a negative difference. X to A
        // gives -23, then 3 after adding 26; A to D gives 3, then 29, then 3 again.
        series.values.push_back(static_cast<double>(((upper(out[i]) - upper(in[i])) % 26 + 26) % 26));
      }
      FigureDraft draft;
      draw_value_bars(draft.body, labels, {series}, {}, "Letter (in, out)", "Shift in the alphabet", context.answer_note);
      draft.title = "How far each letter of " + name + " moves";
      draft.desc = "For each letter of " + name + " and the same position of " + o.name +
                   ": how many places along the alphabet (A to Z, wrapping round) it moved" +
                   (n > 40 ? " (first 40 letters)" : "") + ".";
      return draft;
    }
  }
  return std::nullopt;
}

// Draws the first object-valued output with at least m finite members. The builder asks for two at
// first and accepts one only when no figure has been made.
std::optional<FigureDraft> figure_answer_bars(const FigureContext& context, std::size_t m) {
  for (const ComputedOutput& o : context.computed) {
    if (!o.value.is_object()) continue;
    const JsonValue::Object& members = o.value.members();
    // An object with both "re" and "im" is a complex number rather than a set of named values, so
    // it gets no bars.
    if ((o.value.find("re") != nullptr && o.value.find("im") != nullptr) || members.size() > 30 || members.size() < m) {
      continue;
    }
    std::vector<std::string> labels, parts;
    BarSeries series{o.name, {}};
    for (const auto& [key, value] : members) {
      const std::optional<double> x = json_finite(value);
      // Members that are not finite numbers are left out, which is why the count is tested against
      // m again after the loop.
      if (!x) continue;
      labels.push_back(shorten_text(key, 10));
      series.values.push_back(*x);
      parts.push_back(key + " " + format_g(*x, 4));
    }
    if (labels.size() < m) continue;
    const std::string label = selector_label(context.computed, {o.name, std::nullopt});
    FigureDraft draft;
    draw_value_bars(draft.body, labels, {series}, {}, "", label, context.answer_note);
    draft.title = computed_title(strip_paren_note(label));
    draft.desc = capitalize_first(strip_paren_note(label)) + " for your inputs: " + join(parts, ", ") + ".";
    return draft;
  }
  return std::nullopt;
}

// Draws the largest group of numeric outputs that share a unit, since values of different units
// cannot share an axis. The parameter mode is the smallest group size accepted.
std::optional<FigureDraft> figure_values_side_by_side(const FigureContext& context, std::size_t mode) {
  std::vector<const ComputedOutput*> numeric_outputs;
  for (const ComputedOutput& o : context.computed) {
    if (numeric(o)) numeric_outputs.push_back(&o);
  }
  if (numeric_outputs.empty()) return std::nullopt;
  // Unit groups in order of first occurrence; the largest wins, the first on a tie.
  std::vector<std::string> units;
  for (const ComputedOutput* o : numeric_outputs) {
    if (std::find(units.begin(), units.end(), o->unit) == units.end()) units.push_back(o->unit);
  }
  std::vector<const ComputedOutput*> group;
  for (const std::string& unit : units) {
    std::vector<const ComputedOutput*> members;
    for (const ComputedOutput* o : numeric_outputs) {
      if (o->unit == unit) members.push_back(o);
    }
    // The strict comparison keeps the earlier group on a tie: units m, s, s, m leave the m group,
    // which has two members like the s group.
    if (members.size() > group.size()) group = std::move(members);
  }
  if (group.size() < mode) return std::nullopt;
  const std::size_t shown = std::min<std::size_t>(group.size(), 12);
  std::vector<std::string> labels, texts;
  BarSeries series;
  for (std::size_t i = 0; i < shown; ++i) {
    const ComputedOutput& o = *group[i];
    // The dereference holds because the group contains only outputs that passed numeric().
    const double x = *json_finite(o.value);
    labels.push_back(shorten_text(o.name, 12));
    series.values.push_back(x);
    texts.push_back(o.name + " (" + (o.meaning.empty() ? o.name : o.meaning) + ") = " + format_g(x, 4));
  }
  const std::string& unit = group.front()->unit;
  const std::string axis = unit.empty() || unit == "1" ? "Value" : "Value (" + unit + ")";
  FigureDraft draft;
  draw_value_bars(draft.body, labels, {series}, {}, "", axis, context.answer_note);
  std::string lead;
  // Tests the whole group, not the number shown, though the two agree for a single output because
  // the cap is 12.
  if (group.size() == 1) {
    draft.title = computed_title(strip_paren_note(selector_label(context.computed, {group.front()->name, std::nullopt})));
    lead = "The answer";
  } else {
    draft.title = "The computed values side by side";
    lead = "Every answer of one unit";
  }
  draft.desc = lead + " for your inputs: " + join(texts, "; ") + ".";
  return draft;
}

// Runs the whole build on one BudgetState, so what an early figure kind spends is missing for the
// later ones. The order of the steps is therefore also their priority.
std::vector<Figure> build_figures(const ModelData& model, std::string_view key, const NamedInputs& inputs,
                                  const std::optional<std::string>& target, std::optional<std::uint64_t> budget,
                                  std::optional<double> ms, std::optional<LastSolve> earlier, const FigureClock& clock) {
  BudgetState state;
  state.clock = clock;
  // Read before the first solve, so that a calibrating solve counts towards the 250 ms.
  state.start = clock ? clock() : steady_clock_micros();
  state.time_ms = ms;
  // At least 1, because a limit of 0 would refuse even the calibrating solve.
  state.max_solves = std::clamp<std::uint64_t>(budget.value_or(400), 1, 400);
  // Only a pointer is kept, so the model must stay alive for the whole build.
  state.model = &model;
  state.key = std::string(key);
  state.target = target;

  std::optional<SolveResult> first;
  if (earlier && earlier->result.outcome == Outcome::Solved) {
    first = std::move(earlier->result);
    // An earlier solved result saves the calibrating solve: its cost sets the budget, while solves
    // and used_work stay at 0. Without it, the first solve below calibrates and is charged.
    state.base_work = std::max<std::uint64_t>(earlier->work, 2000);
  } else {
    first = resolve_with_budget(state, inputs);
    // Without a solved first result there is nothing to draw, and the figure list is empty.
    if (!first) return {};
  }
  const FigureContext context = figure_context(model, key, inputs, *first);
  // The context now holds what the figures need, so the result is released before the sweeps
  // begin.
  first.reset();
  if (context.computed.empty()) return {};

  const std::string slug = key_slug(key);
  const std::string caption = inputs_sentence(inputs);
  std::vector<Figure> figures;
  // Passes a draft on with the caption and slug shared by all figures, and reports whether there
  // was one. The sweeps use that report to decide which candidate comes next.
  auto hand_over = [&](std::optional<FigureDraft> draft) {
    const bool made = draft.has_value();
    svg_document(caption, slug, figures, std::move(draft));
    return made;
  };

  std::vector<SweepCandidate> candidates = search_sweep_candidates(context, state);

  // 1. The main sweep.
  bool main_sweep = false;
  // The candidate search is given the budget and may exhaust it. Clearing the list then also turns
  // off the input grid and the further sweeps below.
  if (!budget_allows(state)) {
    candidates.clear();
  } else if (!candidates.empty()) {
    const std::uint64_t left = solves_left(state);
    // The main sweep takes 40 percent of the solves left, at least 9 if that many remain and at
    // most 41, leaving the rest to later kinds: 100 left gives 40, 15 gives 9, and 5 gives 5.
    const std::uint64_t samples =
        std::min<std::uint64_t>(41, std::max(std::min<std::uint64_t>(left, 9), saturating_u64(std::floor(0.4 * static_cast<double>(left)))));
    main_sweep = hand_over(figure_sweep(state, context, candidates.front(), samples));
  }
  // 2. Bars over the choices of a choice or boolean input.
  hand_over(figure_choice_bars(state, context));
  // 3. Truth table; 4. genotype figures, in list order.
  hand_over(figure_truth_table(state, context));
  for (FigureDraft& draft : figure_genotype(state, context)) hand_over(std::move(draft));
  // 5. The batch of seven, of which the first two drafts are kept.
  {
    // All seven builders run before a draft is handed over, and empty drafts do not count towards
    // the two, so the position in this list is the priority.
    std::vector<std::optional<FigureDraft>> batch;
    batch.push_back(figure_network(context));
    batch.push_back(figure_plane(context));
    // The pointer is null when there are no candidates; otherwise it refers into the vector, which
    // must not change during the call.
    batch.push_back(figure_complex_roots(state, context, candidates.empty() ? nullptr : &candidates.front()));
    batch.push_back(figure_list_plot(context));
    batch.push_back(figure_matrix_heat_cells(context));
    batch.push_back(figure_answer_bars(context, 2));
    batch.push_back(figure_letter_shifts(context));
    int kept = 0;
    for (auto& draft : batch) {
      if (draft && kept < 2) {
        hand_over(std::move(draft));
        ++kept;
      }
    }
  }
  // 6. The two-input grid of a band output over two whole inputs.
  if (candidates.size() >= 2 && candidates[0].band_output && !candidates[0].element && !candidates[1].element &&
      !candidates[0].text && !candidates[1].text) {
    // Uses the first two candidates even if the main sweep has already drawn the first one.
    hand_over(figure_input_grid(state, context, candidates[0], candidates[1]));
  }
  if (figures.size() < 3) {
    // 7. Further sweeps.
    const std::size_t d = main_sweep ? 1 : 0;
    auto further = [&](std::size_t which) {
      // Asked again on each call, because the sweep before it may have spent solves. The share is
      // 60 percent, at most 29 samples: 30 left gives 18, and 60 left gives 36, cut to 29.
      const std::uint64_t left = solves_left(state);
      const std::uint64_t samples =
          std::max(std::min<std::uint64_t>(left, 9), saturating_u64(std::floor(0.6 * static_cast<double>(left))));
      // Four samples or fewer are too few for a curve, so the solves are left for the prefix
      // figures.
      if (samples <= 4) return false;
      return hand_over(figure_sweep(state, context, candidates[which], std::min<std::uint64_t>(samples, 29)));
    };
    if (candidates.size() > d && figures.size() <= 2) {
      // The second candidate is tried only if the first gave no figure, so this step adds at most
      // one sweep.
      if (!further(d) && candidates.size() > d + 1 && figures.size() <= 2) further(d + 1);
    }
    // 8. Prefix figures of one or two word inputs.
    if (figures.size() < 2 && !context.plotted.empty() && !context.plotted.front().element) {
      hand_over(figure_prefixes(state, context));
    }
    // 9. Fallbacks.
    if (figures.size() < 2) hand_over(figure_values_side_by_side(context, 2));
    // The last resorts accept a single bar, and each runs only while there is still no figure at
    // all.
    if (figures.empty()) hand_over(figure_answer_bars(context, 1));
    if (figures.empty()) hand_over(figure_values_side_by_side(context, 1));
  }
  return figures;
}

// The member named "caption" carries the figure's desc. An empty vector gives an empty JSON array.
std::string figure_list_json(const std::vector<Figure>& figures) {
  JsonValue list = JsonValue::array();
  for (const Figure& f : figures) {
    JsonValue object = JsonValue::object();
    object.add("slug", JsonValue::string(f.slug));
    object.add("title", JsonValue::string(f.title));
    object.add("svg", JsonValue::string(f.svg));
    object.add("caption", JsonValue::string(f.desc));
    list.push_back(std::move(object));
  }
  return write_json(list);
}

namespace {

// "+" and decimal digits only, within 64 bits.
std::optional<std::uint64_t> read_budget(const JsonValue* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  // Reads the number's own text rather than a double, so "4e2", "400.0" and "-1" are refused
  // instead of rounded, and large whole numbers keep all their digits.
  std::string_view text = value->number_text();
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Both steps are checked, so a number beyond 64 bits is refused rather than wrapped into a
    // small budget.
    if (__builtin_mul_overflow(n, 10u, &n) || __builtin_add_overflow(n, static_cast<unsigned>(c - '0'), &n)) {
      return std::nullopt;
    }
  }
  return n;
}

// Accepts an object of names and values or an array of [name, value] pairs, keeping the order and
// at most the first 64. Other JSON types give no inputs.
NamedInputs read_figure_inputs(const JsonValue* inputs) {
  NamedInputs out;
  if (inputs == nullptr) return out;
  if (inputs->is_object()) {
    for (const auto& [name, value] : inputs->members()) {
      if (out.size() >= 64) break;
      out.emplace_back(name, input_from_json(value));
    }
  } else if (inputs->is_array()) {
    for (const JsonValue& item : inputs->items()) {
      if (out.size() >= 64) break;
      std::string name;
      InputValue value;
      if (item.is_array()) {
        if (!item.items().empty() && item.items()[0].is_string()) name = item.items()[0].as_string();
        if (item.items().size() >= 2) value = input_from_json(item.items()[1]);
      }
      // A malformed item still takes its place, with an empty name or a default value, and counts
      // towards the 64.
      out.emplace_back(std::move(name), std::move(value));
    }
  }
  return out;
}

}  // namespace

// Members that are absent or of the wrong type are ignored and leave the field at its default, so
// reading a request does not fail.
FigureRequest read_figure_request(const JsonValue& request) {
  auto member = [&](std::string_view name) { return request.is_object() ? request.find(name) : nullptr; };
  FigureRequest r;
  r.inputs = read_figure_inputs(member("inputs"));
  if (const std::optional<std::uint64_t> budget = read_budget(member("budget"))) {
    // A budget of 0 becomes 1 and 1000 becomes 400, the same range that build_figures enforces.
    r.budget = std::clamp<std::uint64_t>(*budget, 1, 400);
  }
  if (const JsonValue* m = member("ms"); m != nullptr && m->is_number()) {
    const std::optional<double> d = m->number_value();
    // Must be above 0 because work_budget divides by it; other values leave time mode off.
    if (d && std::isfinite(*d) && *d > 0) r.ms = d;
  }
  if (const JsonValue* key = member("key"); key != nullptr && key->is_string()) r.key = key->as_string();
  if (const JsonValue* target = member("target"); target != nullptr && target->is_string()) r.target = target->as_string();
  return r;
}

// Unparsable requests and aborted computations both give the text "[]", so the caller receives a
// JSON array in those cases too.
std::string figures_json(const ModelData& model, std::string_view request_text, const FigureClock& clock) {
  return at_computation_boundary(
      [&] {
        const JsonParseResult parsed = parse_json(request_text);
        if (!parsed.ok()) return std::string("[]");
        FigureRequest r = read_figure_request(parsed.value());
        // The parsed request also serves to look up an earlier solve, whose result spares the
        // build its calibrating solve.
        return figure_list_json(build_figures(model, r.key, r.inputs, r.target, r.budget, r.ms,
                                              lookup_last_solve(model, parsed.value()), clock));
      },
      [] { return std::string("[]"); });
}

}  // namespace dwem
