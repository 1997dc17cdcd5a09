// The run-and-check routine: every procedure call ends here. A refusal of the
// inputs becomes Rejected, any other failure NoAnswer, and a result dict
// Solved with the residual of a second run on all request inputs: the largest
// relative difference, output by output, between the two runs. Diagnostics go
// to standard error only when the environment holds DWEM_DEBUG.
#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "coerce/coerce.h"
#include "base/quote.h"
#include "procedures.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"
#include "py/methods.h"
#include "py/text.h"
#include "base/utf8.h"

namespace dwem {
namespace {

// Looked up anew each time: present whatever its value, an empty one included.
bool debug_requested() { return std::getenv("DWEM_DEBUG") != nullptr; }

// One diagnostic line, in a single write.
void debug_line(std::string line) {
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

bool is_list_or_tuple(const PyValue& v) { return v.is(Kind::List) || v.is(Kind::Tuple); }

// The residual as the shortest positional text that reads back to it (1e-9 as
// 0.000000001, 2.0 as 2), inf, or NaN.
std::string residual_text(double r) {
  if (std::isnan(r)) return "NaN";
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed);
  return std::string(buf, end);
}

// The keyword dict of the second run: every entry of the map, in its own order.
PyValue keyword_dict(const InputMap& inputs) {
  std::vector<std::pair<PyValue, PyValue>> pairs;
  pairs.reserve(inputs.size());
  for (const auto& [symbol, typed] : inputs) pairs.emplace_back(py_str_shared(symbol), input_to_py(typed));
  return py_dict_new(std::move(pairs));
}

// A positional body on a keyword dict: its inputs read from the dict by
// subscript in parameter order.
PyResult rerun(const ProcedureEntry& procedure, const PyValue& kwargs) {
  std::vector<PyValue> args;
  args.reserve(procedure.inputs.size());
  for (std::string_view symbol : procedure.inputs) {
    DWEM_ASSIGN(PyValue arg, py_getitem_text(kwargs, symbol));
    args.push_back(std::move(arg));
  }
  return procedure.positional(args);
}

bool is_immutable(const PyValue& v) {
  return v.is(Kind::Float) || v.is(Kind::Int) || v.is(Kind::Str) || v.is(Kind::Bool) || v.is_none();
}

// The second run, on what a keyword dict of every input would give the
// procedure: for a positional body, the first run's values where they cannot
// have changed.
PyResult second_run(const ProcedureEntry& procedure, const InputMap& inputs, const FirstRunInputs& first_run) {
  // An adapter reads the typed inputs afresh, as it would the keyword dict of them.
  if (procedure.adapter != nullptr) return procedure.adapter(AdapterInputs(inputs));
  // A positional body reads the same inputs by subscript in its order: the
  // first run's values where they cannot have changed, a fresh one of each
  // other input (a list the first run may have changed in place), with no
  // keyword dict made to read them from.
  if (first_run.args && first_run.args->size() == procedure.inputs.size()) {
    if (std::ranges::all_of(*first_run.args, is_immutable)) return procedure.positional(*first_run.args);
    std::vector<PyValue> args;
    args.reserve(procedure.inputs.size());
    for (std::size_t i = 0; i < procedure.inputs.size(); ++i) {
      const PyValue& first_value = (*first_run.args)[i];
      if (is_immutable(first_value)) {
        args.push_back(first_value);
        continue;
      }
      const auto found = inputs.find(procedure.inputs[i], i);
      if (found == inputs.end()) return rerun(procedure, keyword_dict(inputs));
      args.push_back(input_to_py(found->second));
    }
    return procedure.positional(args);
  }
  return rerun(procedure, keyword_dict(inputs));
}

// The worst value_difference over the outputs of the second run, or
// PROCEDURE_INF when the second run failed (other than by Unsupported) or gave
// an output the first lacks. `first` is a dict.
PyResult residual_check(const PyValue& first, PyResult second) {
  if (!second.ok()) {
    if (second.error().kind == ErrorKind::Unsupported) return std::move(second).error();
    return const_procedure_inf();
  }
  // Only a dict has items(): anything else fails as the runtime refuses the call.
  if (!second->is(Kind::Dict)) return py_call_method(*second, "items", {});
  // The pairs in order, as `for key, value in second.items()` sees them.
  auto& outputs = first.payload<DictObject>();
  auto& again = second->payload<DictObject>();
  ReadBorrow read_outputs(outputs.borrow);
  ReadBorrow read_again(again.borrow);
  PyValue worst = py_float_new(0.0);
  // Both runs mostly give their outputs in the same order: each key is looked for first where it stands in `again`.
  for (std::size_t i = 0; i < again.items.size(); ++i) {
    const auto& [key, value] = again.items[i];
    const std::optional<std::size_t> at =
        key.is(Kind::Str) ? dict_text_position(outputs.items, key.as_str(), i) : dict_key_position(outputs, key);
    if (!at) return const_procedure_inf();
    DWEM_ASSIGN(PyValue d, value_difference(outputs.items[*at].second, value));
    DWEM_ASSIGN(worst, py_min_max(worst, d, true));
  }
  return worst;
}

// value_difference of two floats, step by step as the general path takes it:
// equal gives 0.0; else |x - y| (a NaN gives PROCEDURE_INF) over max(|x|, |y|),
// with the unit of work of each -, < and / the runtime would charge.
PyResult float_difference(double x, double y) {
  if (x == y) return py_float_new(0.0);
  DWEM_TRY(count_work());
  const double d = std::fabs(x - y);
  if (std::isnan(d)) return const_procedure_inf();
  DWEM_TRY(count_work());
  const double scale = std::fabs(x) < std::fabs(y) ? std::fabs(y) : std::fabs(x);
  DWEM_TRY(count_work());
  return py_float_new(d / scale);
}

}  // namespace

std::string py_error_debug(const PyError& error) {
  std::string out = error_kind_name(error.kind);
  switch (error.kind) {
    case ErrorKind::ZeroDivision:
    case ErrorKind::Overflow:
    case ErrorKind::Index:
      return out;
    default:
      return out + '(' + quoted_literal(error.message()) + ')';
  }
}

PyResult value_difference(const PyValue& a, const PyValue& b) {
  if (a.is(Kind::Float) && b.is(Kind::Float)) return float_difference(a.as_float(), b.as_float());
  if (a.is(Kind::Str) || b.is(Kind::Str) || a.is(Kind::Bool) || b.is(Kind::Bool)) {
    return py_eq(a, b) ? PyResult(py_float_new(0.0)) : const_procedure_inf();
  }
  if (is_list_or_tuple(a) || is_list_or_tuple(b)) {
    if (!is_list_or_tuple(a) || !is_list_or_tuple(b)) return const_procedure_inf();
    const NestingGuard guard;  // lists that hold themselves end at the nesting limit
    if (guard.too_deep()) return recursion_error(" in comparison");
    DWEM_ASSIGN(PyValue len_a, py_len(a));
    DWEM_ASSIGN(PyValue len_b, py_len(b));
    if (!py_eq(len_a, len_b)) return const_procedure_inf();
    DWEM_ASSIGN(std::vector<PyValue> xs, py_iter_list(a));
    DWEM_ASSIGN(std::vector<PyValue> ys, py_iter_list(b));
    PyValue worst = py_float_new(0.0);
    for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
      DWEM_ASSIGN(PyValue d, value_difference(xs[i], ys[i]));
      DWEM_ASSIGN(worst, py_min_max(worst, d, true));
    }
    return worst;
  }
  if (a.is_none() || b.is_none()) return py_is(a, b) ? PyResult(py_float_new(0.0)) : const_procedure_inf();

  // Numbers: float() of each, first a, then b.
  auto incomparable = [](const PyError& e) {
    return e.kind == ErrorKind::Value || e.kind == ErrorKind::Type ||
           (e.kind == ErrorKind::Other && e.message() == "TypeError");
  };
  PyResult fa = py_float(a);
  if (!fa.ok()) return incomparable(fa.error()) ? const_procedure_inf() : std::move(fa).error();
  PyResult fb = py_float(b);
  if (!fb.ok()) return incomparable(fb.error()) ? const_procedure_inf() : std::move(fb).error();
  if (py_eq(*fa, *fb)) return py_float_new(0.0);
  DWEM_ASSIGN(PyValue diff, py_sub(*fa, *fb));
  DWEM_ASSIGN(PyValue d, py_abs(diff));
  if (!py_eq(d, d)) return const_procedure_inf();  // NaN
  DWEM_ASSIGN(PyValue abs_a, py_abs(*fa));
  DWEM_ASSIGN(PyValue abs_b, py_abs(*fb));
  DWEM_ASSIGN(PyValue scale, py_min_max(abs_a, abs_b, true));
  return py_truediv(d, scale);
}

ProcedureOutcome check_procedure(PyResult first, const InputMap& inputs, const ProcedureEntry& procedure,
                                 const FirstRunInputs& first_run) {
  if (!first.ok()) {
    PyError error = std::move(first).error();
    if (error.kind == ErrorKind::Value) return ProcedureRejected{error.message()};
    if (debug_requested()) debug_line("internal error: " + py_error_debug(error));
    return ProcedureNoAnswer{};
  }
  const PyValue& result = *first;
  if (!result.is(Kind::Dict)) return ProcedureNoAnswer{};

  ProcedureSolved solved;
  {
    auto& dict = result.payload<DictObject>();
    ReadBorrow borrow(dict.borrow);
    solved.outputs.reserve(dict.items.size());
    for (const auto& [key, value] : dict.items) solved.outputs.push_back({py_str(key), py_to_json(value)});
  }

  PyResult check = residual_check(result, second_run(procedure, inputs, first_run));
  Result<double> residual = check.ok() ? py_as_float(*check) : Result<double>(std::move(check).error());
  if (residual.ok()) {
    solved.residual = *residual;
  } else {
    if (debug_requested()) debug_line("check error: " + py_error_debug(residual.error()));
    solved.residual = std::nan("");
  }
  if (!(solved.residual <= 1e-9) && debug_requested()) {
    debug_line("check failed: residual " + residual_text(solved.residual));
  }
  return solved;
}

}  // namespace dwem
