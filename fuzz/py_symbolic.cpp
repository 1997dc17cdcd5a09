// libFuzzer target for Expr and Poly as runtime values: the bytes are a small
// program on a stack of runtime values (symbols, pi, E, numbers of every kind,
// texts, None) that applies the operators, unary minus, the module functions
// and the methods, and reads every result back through repr, float(), int(),
// JSON, equality and truth. No input may crash, hang or break the runtime's
// answers: a result is a value or a runtime error, and a value equals itself.
//   fuzz-py_symbolic CORPUS -max_total_time=600 -max_len=256 -rss_limit_mb=4096 -malloc_limit_mb=2048
// The live heap stays under 40 MB, but the sanitizer's quarantine and the
// fuzzer's tables pass libFuzzer's default 2 GB once a resumed corpus has
// grown; single allocations stay capped at 2 GB.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/abort.h"
#include "common/require.h"
#include "json/json.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"
#include "py/methods.h"
#include "py/symbolic_seam.h"
#include "py/text.h"
#include "pysym/values.h"

namespace {

using namespace dwem;

constexpr std::size_t kMaxStack = 12;
constexpr int kMaxOps = 40;
// Results whose tree is larger are dropped: sharing lets a few operations
// build trees whose text would be exponentially long.
constexpr std::uint64_t kMaxTree = 2000;

class Program {
 public:
  Program(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  void run() {
    for (int step = 0; step < kMaxOps && pos_ < size_; ++step) one();
  }

 private:
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  const PyValue& pick() { return stack_[byte() % stack_.size()]; }

  void push(const PyValue& v) {

    if (stack_.size() >= kMaxStack) stack_.erase(stack_.begin());
    stack_.push_back(v);
  }

  static std::uint64_t tree(const PyValue& v) {
    if (v.is(Kind::Expr)) return sym::expr_tree_size(pysym::value_expr(v), kMaxTree + 1);
    if (v.is(Kind::Poly)) return sym::expr_tree_size(sym::poly_to_expr(pysym::value_poly(v)), kMaxTree + 1);
    return 1;
  }

  // Reads a result back through the runtime, then keeps it when it is small.
  void result(const PyResult& r) {
    if (!r.ok()) return;
    const PyValue& v = *r;
    if (tree(v) > kMaxTree) return;
    const std::string text = py_repr(v);
    require(text == py_repr(v));
    (void)write_json(py_to_json(v));
    (void)py_truthy(v);
    (void)py_float(v);
    (void)py_int(v);
    if (v.is(Kind::Expr) || v.is(Kind::Poly)) {
      require(py_eq(v, v));
      // Not -(-v) == v: a root of a fraction (sqrt(51)/sqrt(7)) is built in a
      // form that a product rewrites (sqrt(7)*sqrt(51)/7), so only the step is checked.
      (void)py_neg(v);
    }
    push(v);
  }

  PyValue atom() {
    switch (byte() % 12) {
      case 0: return pysym::py_from_expr(sym::Expr::symbol("x"));
      case 1: return pysym::py_from_expr(sym::Expr::symbol("y"));
      case 2: return pysym::py_from_expr(sym::Expr::pi());
      case 3: return pysym::py_from_expr(sym::Expr::e());
      case 4: return py_int_new(static_cast<std::int8_t>(byte()));
      case 5: {
        double d = 0;
        std::uint8_t b[8];
        for (std::uint8_t& c : b) c = byte();
        std::memcpy(&d, b, sizeof d);
        return py_float_new(d);
      }
      case 6: {
        // One byte a statement: a call's arguments are read in the compiler's order.
        const auto num = static_cast<std::int8_t>(byte());
        const int den = 1 + byte() % 16;
        BigRational q(num, den);
        q.canonicalize();
        return py_fraction_new(q);
      }
      case 7: return py_str_new(byte() % 2 ? "x" : "a");
      case 8: return py_none();
      case 9: return py_bool_new(byte() % 2);
      case 10: return py_int_from_big(BigInt("123456789012345678901234567890") * (byte() % 3 - 1));
      default: {
        const std::uint8_t real = byte();
        return py_complex_new(real, byte());
      }
    }
  }

  void one() {
    if (stack_.empty()) {
      push(atom());
      return;
    }
    static constexpr const char* kOps[] = {"+", "-", "*", "/", "**"};
    static constexpr const char* kFunctions[] = {"N",    "S",    "Abs",  "sin",  "cos", "tan",  "sec",
                                                 "csc",  "cot",  "exp",  "log",  "asin", "acos", "atan",
                                                 "sinh", "cosh", "tanh", "sqrt", "diff", "Poly", "sign",
                                                 "prod", "simplify"};
    static constexpr const char* kMethods[] = {"has", "evalf", "subs", "diff", "eval", "monic", "degree"};
    switch (byte() % 8) {
      case 0:
      case 1: push(atom()); return;
      case 2: {
        const PyValue a = pick();
        const PyValue b = pick();
        const std::string_view op = kOps[byte() % 5];
        result(op == "+"   ? py_add(a, b)
               : op == "-" ? py_sub(a, b)
               : op == "*" ? py_mul(a, b)
               : op == "/" ? py_truediv(a, b)
                           : py_pow(a, b));
        return;
      }
      case 3: result(py_neg(pick())); return;
      case 4:
      case 5: {
        const char* name = kFunctions[byte() % std::size(kFunctions)];
        std::vector<PyValue> args;
        const int n = byte() % 4;
        for (int i = 0; i < n; ++i) args.push_back(pick());
        if (n == 0 && std::strcmp(name, "diff") && std::strcmp(name, "Poly") && std::strcmp(name, "prod") &&
            std::strcmp(name, "simplify"))
          args.push_back(pick());
        result(sym_call(name, args));
        return;
      }
      case 6: {
        const PyValue receiver = pick();
        if (!receiver.is(Kind::Expr) && !receiver.is(Kind::Poly)) return;
        const char* name = kMethods[byte() % std::size(kMethods)];
        std::vector<PyValue> args;
        const int n = byte() % 4;
        for (int i = 0; i < n; ++i) args.push_back(pick());
        if (byte() % 4 == 0 && !args.empty()) args[0] = py_dict_new({{args[0], pick()}});
        result(py_call_method(receiver, name, args));
        return;
      }
      default: {
        const PyValue a = pick();
        const PyValue b = pick();
        (void)py_eq(a, b);
        (void)py_lt(a, b);
        return;
      }
    }
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::vector<PyValue> stack_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    Program(data, size).run();
  } catch (const dwem::ComputationAborted&) {
    // An exact number beyond the symbolic layer's bound ends the computation.
  }
  return 0;
}
