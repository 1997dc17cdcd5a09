// The symbolic layer's benchmark: every expression of sym_expressions.txt is
// built through the canonical constructors from its postfix recipe,
// differentiated by x, the derivative substituted with x = 2*y, and all three
// printed (BM_SymWork). sym_ratio.py runs the same work in sympy in the same
// run and prints the ratio.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sym/canonical.h"
#include "sym/eval.h"
#include "sym/power.h"
#include "sym/print.h"

namespace {

using namespace dwem::sym;

// Returns one token list per recipe, split at whitespace. Empty lines and lines whose first
// character is # are dropped, and a kept line needs at least one token, because build returns the
// top of its stack. If the file cannot be opened, the list is empty and the expressions counter
// shows 0.
std::vector<std::vector<std::string>> recipes() {
  std::ifstream in(std::string(DWEM_SOURCE_DIR) + "/bench/sym_expressions.txt");
  std::vector<std::vector<std::string>> out;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::vector<std::string> tokens;
    for (std::string t; words >> t;) tokens.push_back(t);
    out.push_back(std::move(tokens));
  }
  return out;
}

// Also receives signed numbers and fractions written as one token: -3 is not the operator -, and
// 2/4 is reduced to 1/2 before it becomes an expression.
Expr number(const std::string& t) {
  dwem::BigRational q(t);
  q.canonicalize();
  return Expr::rational(q);
}

// Runs the recipe on a stack: "x 2 ^ 3 +" pushes x and 2, replaces them with x^2, pushes 3 and
// ends with x^2 + 3. Operands must come before their operator, as pop does not test for an empty
// stack.
Expr build(const std::vector<std::string>& tokens) {
  static const std::vector<std::pair<std::string, FuncId>> kFuncs = {
      {"sin", FuncId::Sin},   {"cos", FuncId::Cos},   {"tan", FuncId::Tan},   {"exp", FuncId::Exp},
      {"log", FuncId::Log},   {"atan", FuncId::Atan}, {"sinh", FuncId::Sinh}, {"tanh", FuncId::Tanh},
      {"Abs", FuncId::Abs},   {"asin", FuncId::Asin}};
  std::vector<Expr> stack;
  auto pop = [&stack] {
    Expr e = std::move(stack.back());
    stack.pop_back();
    return e;
  };
  for (const std::string& t : tokens) {
    if (t == "x" || t == "y" || t == "z") {
      stack.push_back(Expr::symbol(t));
    } else if (t == "pi") {
      stack.push_back(Expr::pi());
    } else if (t == "E") {
      stack.push_back(Expr::e());
    } else if (t == "neg") {
      stack.push_back(expr_neg(pop()));
    } else if (t == "sqrt") {
      stack.push_back(expr_sqrt(pop()));
    } else if (t == "+" || t == "-" || t == "*" || t == "/" || t == "^") {
      // The right operand was pushed last, so it comes off first; "x y -" must give x - y.
      Expr b = pop();
      Expr a = pop();
      switch (t[0]) {
        case '+': stack.push_back(expr_add2(std::move(a), std::move(b))); break;
        case '-': stack.push_back(expr_sub2(std::move(a), std::move(b))); break;
        case '*': stack.push_back(expr_mul2(std::move(a), std::move(b))); break;
        case '/': stack.push_back(expr_div(std::move(a), std::move(b))); break;
        default: stack.push_back(expr_pow(std::move(a), std::move(b))); break;
      }
    } else {
      bool is_func = false;
      for (const auto& [name, id] : kFuncs)
        if (t == name) {
          stack.push_back(expr_func(id, pop()));
          is_func = true;
        }
      // Whatever no earlier branch recognized is read as a number, so a new function name must be
      // added to kFuncs first.
      if (!is_func) stack.push_back(number(t));
    }
  }
  return stack.back();
}

void BM_SymWork(benchmark::State& state) {
  const auto all = recipes();
  for (auto _ : state) {
    std::size_t chars = 0;
    // Made inside the loop, so its small cost is timed once per pass. For x^2 the derivative 2*x
    // becomes 4*y.
    const SubsPairs pairs = {{"x", expr_mul2(Expr::integer(2), Expr::symbol("y"))}};
    for (const auto& tokens : all) {
      Expr e = build(tokens);
      Expr d = sym_diff(e, "x");
      Expr s = expr_subs(d, pairs);
      chars += expr_print(e).size() + expr_print(d).size() + expr_print(s).size();
    }
    benchmark::DoNotOptimize(chars);
  }
  // One pass covers the whole set, so divide the time by this count for a mean per expression.
  state.counters["expressions"] = static_cast<double>(all.size());
}
BENCHMARK(BM_SymWork)->Unit(benchmark::kMillisecond);

// The stages apart, over the same set.
void BM_SymBuild(benchmark::State& state) {
  const auto all = recipes();
  for (auto _ : state)
    for (const auto& tokens : all) benchmark::DoNotOptimize(build(tokens));
}
BENCHMARK(BM_SymBuild)->Unit(benchmark::kMicrosecond);

void BM_SymDiff(benchmark::State& state) {
  std::vector<Expr> all;
  // Building happens before the loop, leaving only differentiation in the time.
  for (const auto& tokens : recipes()) all.push_back(build(tokens));
  for (auto _ : state)
    for (const Expr& e : all) benchmark::DoNotOptimize(sym_diff(e, "x"));
}
BENCHMARK(BM_SymDiff)->Unit(benchmark::kMicrosecond);

void BM_SymPrint(benchmark::State& state) {
  std::vector<Expr> all;
  // Prints the derivatives only, so the separate stages do not add up to BM_SymWork, which also
  // substitutes and prints all three forms.
  for (const auto& tokens : recipes()) all.push_back(sym_diff(build(tokens), "x"));
  for (auto _ : state)
    for (const Expr& e : all) benchmark::DoNotOptimize(expr_print(e));
}
BENCHMARK(BM_SymPrint)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
