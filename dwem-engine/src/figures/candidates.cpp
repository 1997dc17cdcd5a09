// The search for the inputs worth sweeping: candidates from the request's
// inputs, a few probe solves around each current value, and a ranking by how
// strongly the answer reacted (see sweep.h).
#include <algorithm>
#include <cmath>

#include "figures/order.h"
#include "figures/sweep.h"
#include "figures/text.h"

namespace dwem {

namespace {

// Candidates are gathered from the request, cut to what the budget allows, probed one after
// another, and returned with the strongest reaction first. Each probe re-solves the request with
// one changed value, and its outputs are compared with those of the first result. The first probe
// set that moves an output also decides how the candidate is swept and which outputs are plotted.
// BudgetState is shared by the whole search, so earlier candidates use up solves that later ones
// then lack. With nine or fewer solves left, probing is skipped and the first candidate is planned
// from its value alone.
enum class ProbeKind { Plain, Symmetric, Decades, Walk };

// Values tried together as one experiment. The step and kind matter only if this set is the one
// that reacts, because adopt_reaction then copies them onto the candidate.
struct ProbeSet {
  std::vector<double> values;
  std::optional<double> step;
  ProbeKind kind = ProbeKind::Plain;
};

// Keeps the score beside the candidate just long enough to sort; the returned list carries the
// order but not the score.
struct ScoredCandidate {
  SweepCandidate candidate;
  double score = 0.0;
};

// The order of the sets is a preference: probe_candidate stops at the first set that moves an
// output, so sets placed earlier win over later ones.
std::vector<ProbeSet> probe_sets(const SweepCandidate& c) {
  const double v = c.value;
  std::vector<ProbeSet> sets;
  if (!c.integer) {
    if (v != 0) {
      // Relative steps from wide to narrow: 10 is tried at 6 and 14, then 9 and 11, then 9.9 and
      // 10.1. The narrower pairs get their turn when the wider ones gave no result or no change.
      sets.push_back({{0.6 * v, 1.4 * v}, std::nullopt, ProbeKind::Plain});
      sets.push_back({{0.9 * v, 1.1 * v}, std::nullopt, ProbeKind::Plain});
      sets.push_back({{0.99 * v, 1.01 * v}, std::nullopt, ProbeKind::Plain});
    } else {
      // Zero cannot be scaled, so fixed offsets replace the relative ones.
      sets.push_back({{-0.5, 0.5}, std::nullopt, ProbeKind::Plain});
      sets.push_back({{-0.05, 0.05}, std::nullopt, ProbeKind::Plain});
    }
  } else {
    // Whole numbers start with a jump of about 40 percent, at least 1, then use small steps: 20
    // gives 12 and 28 first, then 19 and 21, 18 and 22, and so on. Values outside the sweep range
    // are dropped later, in solve_probe_set.
    const double d = std::max(std::round(0.4 * std::fabs(v)), 1.0);
    for (const double k : {d, 1.0, 2.0, 3.0, 4.0, 6.0}) sets.push_back({{v - k, v + k}, std::nullopt, ProbeKind::Plain});
  }
  if (!c.integer) {
    // Doubling tests for a multiple of one half: 2.5 passes because 5 is whole, 2.3 does not. Such
    // a value also gets half and whole steps, recorded so that a sweep can keep to them.
    if (std::fabs(v) <= 50 && 2 * v == std::trunc(2 * v) && !c.element && !c.text) {
      sets.push_back({{v - 0.5, v + 0.5}, 0.5, ProbeKind::Plain});
      sets.push_back({{v - 1, v + 1}, 1.0, ProbeKind::Plain});
    }
    // The span of twice the magnitude reaches across zero to the opposite sign: 4 is tried at -4
    // and 12. Zero itself uses -3 and 3.
    const double s = v == 0 ? 3 : 2 * std::fabs(v);
    sets.push_back({{v - s, v + s}, std::nullopt, ProbeKind::Symmetric});
    // Multiplying and dividing spreads evenly over orders of magnitude only for positive values:
    // 30 is tried at 3, 300, 10 and 90. Matrix entries are left out.
    if (v > 0 && !c.columns && !c.text) sets.push_back({{v / 10, 10 * v, v / 3, 3 * v}, std::nullopt, ProbeKind::Decades});
  }
  // The last resort for larger whole numbers tries the neighbours outward, 12 giving 11, 13, 10,
  // 14 and so on up to 40 away. It lists 80 values, but solve_probe_set stops after eight results.
  if (c.integer && std::fabs(v) >= 10 && !c.element && !c.text) {
    ProbeSet walk{{}, std::nullopt, ProbeKind::Walk};
    for (int k = 1; k <= 40; ++k) {
      walk.values.push_back(v - k);
      walk.values.push_back(v + k);
    }
    sets.push_back(std::move(walk));
  }
  return sets;
}

// Candidates of the whole numbers written inside a text: at most 2.
void text_candidates(const std::string& name, const std::string& text,
                     std::vector<SweepCandidate>& out) {
  if (text.size() > 400 || reads_as_logic_expression(text)) return;
  int found = 0;
  for (std::size_t pos = 0; pos < text.size() && found < 2;) {
    if (text[pos] < '0' || text[pos] > '9') {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    // Digits on either side of a decimal point are not whole numbers: in "3.14" the 3 is refused
    // by before_decimal and the 14 by after_point. A 3 that ends a sentence with a full stop is
    // still accepted.
    const bool after_point = pos > 0 && text[pos - 1] == '.';
    const bool before_decimal = end + 1 < text.size() && text[end] == '.' && text[end + 1] >= '0' && text[end + 1] <= '9';
    // At most six digits keeps the conversion below far from overflow. A refused run does not
    // count towards the two.
    if (!after_point && !before_decimal && end - pos <= 6) {
      SweepCandidate c;
      c.symbol = name;
      c.text = text;
      // Half-open byte range of the digits, so in "3 + 12" the second number has span 4 to 6. A
      // minus sign before the digits stays outside it, which is why the value is never negative
      // and the minimum is 0.
      c.span = {pos, end};
      c.value = std::stod(text.substr(pos, end - pos));
      c.min = 0.0;
      c.integer = true;
      c.label = "the number " + std::to_string(static_cast<std::int64_t>(c.value)) + " in " + name + " (" +
                shorten_text(text, 24) + ")";
      out.push_back(std::move(c));
      ++found;
    }
    // Skips the whole run, accepted or not, so its remaining digits are not read as another
    // number.
    pos = end;
  }
}

}  // namespace

// Collects in three tiers: plain numbers in a, vector entries and numbers inside texts in b,
// matrix entries in cs. Within a tier the request's order is kept, and inputs that are undeclared
// or cannot be read are passed over.
std::vector<SweepCandidate> gather_sweep_candidates(const FigureContext& context) {
  std::vector<SweepCandidate> a, b, cs;
  for (const auto& [name, value] : context.request_inputs) {
    const DeclaredInput* d = find_declared(context.declared, name);
    if (d == nullptr) continue;
    const std::optional<std::string> text = input_value_text(value);
    if (d->type == "number" || d->type == "integer") {
      if (!text) continue;
      const std::optional<NumberWithUnit> q = read_number_with_unit(*text);
      if (!q) continue;
      SweepCandidate c;
      c.symbol = name;
      c.label = d->label();
      c.min = d->min;
      c.max = d->max;
      c.value = q->number;
      if (d->type == "number") {
        // The unit as the user wrote it is kept apart from the effective unit, which falls back to
        // the declared one when none was written.
        c.written_unit = q->unit;
        c.unit = q->unit.empty() ? d->unit : q->unit;
      } else {
        // An integer input with a unit or a fraction is not varied. Up to 1e15 a double still
        // holds neighbouring whole numbers exactly, so adding or subtracting 1 really changes the
        // value.
        if (!q->unit.empty() || std::fabs(q->number) > 1e15 || q->number != std::trunc(q->number)) continue;
        c.integer = true;
      }
      a.push_back(std::move(c));
    } else if (d->type == "vector" && d->spec != nullptr) {
      const CoerceResult r = coerce_input(*d->spec, value);
      const TypedValue* typed = std::get_if<TypedValue>(&r);
      const auto* xs = typed != nullptr ? std::get_if<std::vector<double>>(&typed->v) : nullptr;
      if (xs == nullptr || xs->empty() || xs->size() > 64) continue;
      for (std::size_t i = 0; i < xs->size() && i < 6; ++i) {
        SweepCandidate c;
        c.element = true;
        c.index = i;
        c.symbol = name;
        c.value = (*xs)[i];
        // Labels count from 1 while index counts from 0.
        c.label = d->label() + ", entry " + std::to_string(i + 1);
        c.unit = d->unit;
        // Each entry's candidate carries the full vector, not just its own number.
        c.element_values = *xs;
        b.push_back(std::move(c));
      }
    } else if (d->type == "matrix" && d->spec != nullptr) {
      const CoerceResult r = coerce_input(*d->spec, value);
      const TypedValue* typed = std::get_if<TypedValue>(&r);
      const auto* rows = typed != nullptr ? std::get_if<TypedValue::Matrix>(&typed->v) : nullptr;
      // Ruling out an empty first row also keeps columns above zero, which the division and
      // remainder in the label below rely on.
      if (rows == nullptr || rows->empty() || rows->front().empty()) continue;
      const std::size_t columns = rows->front().size();
      if (rows->size() * columns > 400) continue;
      std::vector<double> flat;
      for (const auto& row : *rows) flat.insert(flat.end(), row.begin(), row.end());
      for (std::size_t k = 0; k < flat.size() && k < 4; ++k) {
        SweepCandidate c;
        c.element = true;
        c.index = k;
        c.columns = columns;
        c.symbol = name;
        c.value = flat[k];
        // Turns the flat, row-by-row position back into a place in the matrix: with 2 columns, k =
        // 3 is row 2, column 2.
        c.label = d->label() + ", row " + std::to_string(k / columns + 1) + " column " + std::to_string(k % columns + 1);
        c.unit = d->unit;
        c.element_values = flat;
        cs.push_back(std::move(c));
      }
    } else if (d->type == "text" && text) {
      text_candidates(name, *text, b);
    }
  }
  // The check also keeps the unsigned 10 - a.size() from wrapping around.
  if (a.size() < 10) {
    // Tops the plain numbers up to ten with at most eight from b: three numbers leave room for
    // seven, and none at all still takes only eight.
    const std::size_t take = std::min<std::size_t>({10 - a.size(), 8, b.size()});
    a.insert(a.end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(take));
  }
  // Matrix entries are used only when there is nothing else to vary.
  std::vector<SweepCandidate> list = a.empty() ? std::move(cs) : std::move(a);
  if (list.size() > 10) list.resize(10);

  // A number that names a node of a graph input is not varied.
  std::vector<std::string> nodes;
  for (const auto& [name, value] : context.request_inputs) {
    const DeclaredInput* d = find_declared(context.declared, name);
    if (d == nullptr || d->type != "edges" || d->spec == nullptr) continue;
    const CoerceResult r = coerce_input(*d->spec, value);
    const TypedValue* typed = std::get_if<TypedValue>(&r);
    const auto* edges = typed != nullptr ? std::get_if<std::vector<Edge>>(&typed->v) : nullptr;
    if (edges == nullptr) continue;
    for (std::size_t i = 0; i < edges->size() && i < 200; ++i) {
      for (const std::string* node : {&(*edges)[i].u, &(*edges)[i].v}) {
        if (std::find(nodes.begin(), nodes.end(), *node) == nodes.end()) nodes.push_back(*node);
      }
    }
  }
  if (!nodes.empty()) {
    // This runs after the cut to ten, so removed candidates are not replaced by ones that were
    // cut.
    std::erase_if(list, [&](const SweepCandidate& c) { return !input_may_vary(nodes, context.declared, c); });
  }
  return list;
}

namespace {

// Gives nothing both when the output is absent and when its value has no short text; react treats
// either as different from a text that was there before.
std::optional<std::string> short_text_of(const ComputedOutputs& outputs, const std::string& name) {
  for (const ComputedOutput& o : outputs) {
    if (o.name == name) return short_value_text(o.value);
  }
  return std::nullopt;
}

// What probing compares against the first result: numeric probe outputs and
// the short texts of the watched outputs.
struct Watch {
  std::vector<OutputSelector> probes;
  // Runs parallel to probes, as base_texts does to watched; react and adopt_reaction match them by
  // position.
  std::vector<std::optional<double>> base_values;
  std::vector<std::string> watched;
  std::vector<std::optional<std::string>> base_texts;
};

Watch watch_outputs(const FigureContext& context) {
  Watch w;
  // When the first plotted output is a single element, only the plotted selections are measured.
  // Otherwise up to twelve finite outputs are, so that another output can be plotted if the
  // intended one does not react.
  if (!context.plotted.empty() && context.plotted.front().element) {
    w.probes = context.plotted;
  } else {
    for (const ComputedOutput& o : context.computed) {
      if (w.probes.size() >= 12) break;
      if (json_finite(o.value)) w.probes.push_back({o.name, std::nullopt});
    }
  }
  for (const OutputSelector& p : w.probes) w.base_values.push_back(selected_number(context.computed, p));
  // The headline goes first because adopt_reaction takes the first changed text for the bands.
  if (context.headline) w.watched.push_back(*context.headline);
  for (const ComputedOutput& o : context.computed) {
    // Stops at four names, the headline included.
    if (w.watched.size() > 3) break;
    if (!short_value_text(o.value) || o.name.ends_with("_exact")) continue;
    if (std::find(w.watched.begin(), w.watched.end(), o.name) == w.watched.end()) w.watched.push_back(o.name);
  }
  for (const std::string& name : w.watched) w.base_texts.push_back(short_text_of(context.computed, name));
  return w;
}

// With too few solves left to probe, the one candidate is swept unprobed, at
// a handful of values when even a sweep cannot be afforded.
void plan_without_probing(const FigureContext& context, const BudgetState& budget, SweepCandidate& c) {
  c.plotted = context.plotted;
  c.band_output = context.headline;
  const bool shape = !c.element && c.integer && c.value >= 16 && !c.text;
  const std::uint64_t left = solves_left(budget);
  // Fractions of the current value stand in for a sweep. For 16 with no minimum the list is 8, 4,
  // 12, 2, 6, 1, 14: the last fraction gives 0.5, rounds to 1 and is dropped as a duplicate.
  if (shape && left <= 2) {
    std::vector<double> listed;
    const double floor_value = c.min.value_or(0.0);
    for (const double f : {0.5, 0.25, 0.75, 0.125, 0.375, 0.0625, 0.875, 0.03125}) {
      const double x = std::round(f * c.value);
      if (x >= floor_value && x < c.value && std::find(listed.begin(), listed.end(), x) == listed.end()) {
        listed.push_back(x);
      }
    }
    c.listed = std::move(listed);
    c.decades = true;
  } else if (!shape && !c.integer && c.value != 0 && left <= 5) {
    c.listed = std::vector<double>{0.7 * c.value, 1.3 * c.value};
  }
}

// The first probe set under which the answer reacted, and how.
struct Reaction {
  // The whole set is kept because adopt_reaction needs its step and kind.
  ProbeSet set;
  std::vector<double> changes;       // per probe output
  std::vector<bool> watched_changed;  // per watched output
  double score = 0.0;
};

// The results of solving one probe set: per result, the probe numbers and the watched texts.
struct ProbeRows {
  std::vector<std::vector<std::optional<double>>> numbers;
  std::vector<std::vector<std::optional<std::string>>> texts;
};

// Returns one row per successful solve, with numbers and texts in the same order as the watch's
// lists. The counter belongs to the caller and adds up over all sets of a candidate.
ProbeRows solve_probe_set(BudgetState& budget, const FigureContext& context, const Watch& watch,
                          const SweepCandidate& c, const ProbeSet& set, double lo, double hi, int& probe_solves) {
  const bool walk = set.kind == ProbeKind::Walk;
  ProbeRows rows;
  for (const double x : set.values) {
    if (walk) {
      // A walk ends after eight results and leaves solves for what follows. Because it goes
      // outward, those are the nearest neighbours that could be solved.
      if (rows.numbers.size() >= 8 || solves_left(budget) < 3) break;
      // A walk is held to the declared limits alone, not to the sweep range lo to hi that bounds
      // the other whole-number probes.
      if ((c.min && x < *c.min) || (c.max && x > *c.max)) continue;
    } else if (c.integer && (x < lo || x > hi || x == c.value)) {
      continue;
    }
    // Counted before the outcome is known, so failed attempts also use up the candidate's
    // allowance.
    ++probe_solves;
    const std::optional<SolveResult> result =
        resolve_with_budget(budget, inputs_with_swept_value(context.request_inputs, c, x));
    if (!result) continue;
    const ComputedOutputs outputs = read_computed_outputs(*budget.model, budget.key, *result);
    std::vector<std::optional<double>> row;
    for (const OutputSelector& p : watch.probes) row.push_back(selected_number(outputs, p));
    rows.numbers.push_back(std::move(row));
    std::vector<std::optional<std::string>> text_row;
    for (const std::string& w : watch.watched) text_row.push_back(short_text_of(outputs, w));
    rows.texts.push_back(std::move(text_row));
  }
  return rows;
}

// The largest relative change of each probe output, whether each watched text changed, and the score.
Reaction react(const Watch& watch, const ProbeSet& set, const ProbeRows& rows) {
  Reaction r{set, std::vector<double>(watch.probes.size(), 0.0), std::vector<bool>(watch.watched.size(), false), 0.0};
  for (std::size_t k = 0; k < watch.probes.size(); ++k) {
    for (const auto& row : rows.numbers) {
      // A number missing on either side counts as no change here, unlike a missing text below.
      if (!row[k] || !watch.base_values[k]) continue;
      const double x = *row[k], base = *watch.base_values[k];
      // Symmetric relative change between 0 and 1: from 10 to 14 it is 4 / 24, about 0.17. The
      // tiny addend prevents 0 / 0 when both numbers are zero, and the NaN check drops what
      // infinite values can produce.
      const double change = std::fabs(x - base) / (std::fabs(base) + std::fabs(x) + 1e-300);
      if (!std::isnan(change)) r.changes[k] = std::max(r.changes[k], change);
    }
  }
  for (std::size_t w = 0; w < watch.watched.size(); ++w) {
    for (const auto& row : rows.texts) r.watched_changed[w] = r.watched_changed[w] || row[w] != watch.base_texts[w];
  }
  r.score = r.changes.empty() ? 0.0 : *std::max_element(r.changes.begin(), r.changes.end());
  // The numeric part is at most 1, so a candidate that changes a watched text scores at least as
  // high as any that only moves numbers.
  if (std::find(r.watched_changed.begin(), r.watched_changed.end(), true) != r.watched_changed.end()) r.score += 1;
  return r;
}

// Tries the probe sets in order; none when no set moved the answer or the solves ran out.
std::optional<Reaction> probe_candidate(BudgetState& budget, const FigureContext& context, const Watch& watch,
                                        const SweepCandidate& c) {
  const auto [lo, hi] = sweep_range(c);
  int probe_solves = 0;
  for (const ProbeSet& set : probe_sets(c)) {
    const bool walk = set.kind == ProbeKind::Walk;
    // The limit of 14 is checked between sets, not inside them: a set of four that starts after 12
    // solves still runs and ends at 16. The walk is exempt because it has its own stop.
    if (!(solves_left(budget) > 2 && (probe_solves < 14 || walk))) break;
    const ProbeRows rows = solve_probe_set(budget, context, watch, c, set, lo, hi, probe_solves);
    // No result says nothing about the input, so the next set gets a chance.
    if (rows.numbers.empty()) continue;
    Reaction r = react(watch, set, rows);
    // Changes up to 1e-9 are treated as rounding noise.
    if (r.score > 1e-9) return r;
  }
  return std::nullopt;
}

// The effective set's kind, the outputs to plot and the output whose text shades bands.
void adopt_reaction(const FigureContext& context, const Watch& watch, const Reaction& r, SweepCandidate& c) {
  if (r.set.step) c.step = r.set.step;
  c.symmetric = r.set.kind == ProbeKind::Symmetric;
  c.decades = r.set.kind == ProbeKind::Decades;
  c.walk = r.set.kind == ProbeKind::Walk;
  // Position of the first plotted output among the probes. It can be absent, since watch_outputs
  // takes a limited number of outputs.
  std::optional<std::size_t> same;
  if (!context.plotted.empty()) {
    const std::string first = selector_name(context.plotted.front());
    for (std::size_t k = 0; k < watch.probes.size(); ++k) {
      if (selector_name(watch.probes[k]) == first) {
        same = k;
        break;
      }
    }
  }
  // The intended plot stays if its first output moved, or, in the next branch, if it shows an
  // element. Otherwise the output that moved most replaces it, the later one on a tie.
  if (same && r.changes[*same] > 1e-9) {
    c.plotted = context.plotted;
  } else if (!context.plotted.empty() && context.plotted.front().element) {
    c.plotted = context.plotted;
  } else {
    std::optional<std::size_t> best;
    for (std::size_t k = 0; k < watch.probes.size(); ++k) {
      if (r.changes[k] > 1e-9 && (!best || r.changes[k] >= r.changes[*best])) best = k;
    }
    c.plotted.clear();
    // Plotted stays empty when only a watched text changed, since no number is then worth drawing.
    if (best) c.plotted.push_back(watch.probes[*best]);
  }
  c.band_output.reset();
  for (std::size_t w = 0; w < watch.watched.size(); ++w) {
    if (r.watched_changed[w]) {
      c.band_output = watch.watched[w];
      break;
    }
  }
  if (!c.band_output) c.band_output = context.headline;
}

}  // namespace

std::vector<SweepCandidate> search_sweep_candidates(const FigureContext& context, BudgetState& budget) {
  std::vector<SweepCandidate> list = gather_sweep_candidates(context);
  // Allows one candidate per ten solves but at least one, so 35 solves left allow three.
  const std::uint64_t count = std::max<std::uint64_t>(1, solves_left(budget) / 10);
  if (list.size() > count) list.resize(count);
  const Watch watch = watch_outputs(context);

  // Here the count above is 1, so the returned list holds at most one candidate.
  if (solves_left(budget) <= 9) {
    if (!list.empty()) plan_without_probing(context, budget, list.front());
    return list;
  }

  std::vector<ScoredCandidate> scored;
  for (SweepCandidate& c : list) {
    if (solves_left(budget) < 3) break;
    const std::optional<Reaction> reaction = probe_candidate(budget, context, watch, c);
    // An input that moved nothing is dropped, so the result can be empty even when candidates were
    // gathered.
    if (!reaction) continue;
    adopt_reaction(context, watch, *reaction, c);
    // The candidate is moved out of list, which must not be read for it afterwards.
    scored.push_back({std::move(c), reaction->score});
  }
  stable_sort_by(scored, [](const ScoredCandidate& x, const ScoredCandidate& y) { return x.score > y.score; });
  std::vector<SweepCandidate> ranked;
  for (ScoredCandidate& s : scored) ranked.push_back(std::move(s.candidate));
  return ranked;
}

}  // namespace dwem
