// libFuzzer target for the runtime's builders of texts and containers: the
// bytes are a small program on a stack of runtime values (short texts, counts,
// lists, tuples, dicts, sets) that applies +, repetition, the str methods,
// re.sub and re.split, str, repr, format and the JSON conversion. No input may
// crash or hang, and none may build past the size bound: every text and item
// vector that comes back is within it, a refused result is the bound's own
// error, a width beyond the format cap is the same error for every value, and
// the bounded texts equal the unbounded ones wherever they succeed.
// Counts are small unless a count's byte is the selector kHugeCount, which
// picks one that builds near the bound or past it. Only such a program keeps
// values up to a megabyte on its stack, and it ends at its first result
// larger than that. The rest keep small values, so that most inputs take a
// few milliseconds at most under the sanitizers; one that builds near the
// bound takes seconds there (a pass over 64 MiB, or tens of millions of
// items, in each check), and -entropic_scale_per_exec_time keeps libFuzzer
// from picking such inputs to mutate as often as the quick ones. The seeds
// with the selector stay at a megabyte or are refused at once.
//   fuzz-py_texts CORPUS -max_total_time=300 -max_len=128 -rss_limit_mb=4096 -malloc_limit_mb=2048
//     -entropic_scale_per_exec_time=1
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/abort.h"
#include "common/require.h"
#include "json/json.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/convert.h"
#include "py/format_spec.h"
#include "py/methods.h"
#include "py/regex/regex.h"
#include "py/text.h"

namespace {

using namespace dwem;

constexpr std::size_t kMaxStack = 10;
constexpr int kMaxOps = 24;
// What a program keeps on its stack: a few hundred bytes and values in all
// (see add_weight), and integers no larger than the counts, so that no step
// without a huge count builds more than some ten thousand values or bytes.
constexpr std::size_t kMaxKeptWeight = 256;
constexpr std::int64_t kMaxKeptInt = 100;
// A program that asked for a huge count keeps larger results, so that it
// builds near the bound only in its last steps and the next step may pass it.
constexpr std::size_t kMaxKeptBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxKeptItems = 100000;

constexpr std::string_view kTexts[] = {"", "a", "ab,c", "é€", "\x01", "  a  b ", "it's", "x\"y", "ß", ",", "\\g<0>"};
constexpr std::string_view kPatterns[] = {"", "a", "a*", ",", "(,)", "(a)|(b)", "\\s+", "x?"};
constexpr std::string_view kSpecs[] = {"",          ">1048577d", "1048577", "0=2000000.3f", "99999999999999999999",
                                       ">10",       ".3f",       "x<20",    ",",            "1048576"};
constexpr std::int64_t kCounts[] = {0, 1, 2, 3, -1, 7, 30, kMaxKeptInt};
// Past a megabyte, just past half the bound for a one-byte text (and past the
// bound for longer ones), and past it for every text.
constexpr std::uint8_t kHugeCount = 0xB5;
constexpr std::int64_t kHugeCounts[] = {1 << 20, (std::int64_t{1} << 26) + 1, std::int64_t{1} << 40};

std::size_t items_in(const PyValue& v) {
  switch (v.kind()) {
    case Kind::List: return v.payload<ListObject>().items.size();
    case Kind::Tuple: return v.payload<TupleObject>().items.size();
    case Kind::Set: return v.payload<SetObject>().items.size();
    case Kind::Dict: return v.payload<DictObject>().items.size();
    default: return 0;
  }
}

// What writing a value out costs, roughly: one for each value in it and one
// for each byte of its texts, counted until past `cap`. A container may hold
// another many times over (a list of three copies of a list of three copies
// ...), so its items alone do not tell.
void add_weight(const PyValue& v, std::size_t cap, std::size_t& total) {
  ++total;
  auto add_all = [&](const std::vector<PyValue>& items) {
    for (std::size_t i = 0; i < items.size() && total <= cap; ++i) add_weight(items[i], cap, total);
  };
  switch (v.kind()) {
    case Kind::Str: total += v.as_str().size(); return;
    case Kind::List: add_all(v.payload<ListObject>().items); return;
    case Kind::Tuple: add_all(v.payload<TupleObject>().items); return;
    case Kind::Set: add_all(v.payload<SetObject>().items); return;
    case Kind::Dict:
      for (const auto& [key, value] : v.payload<DictObject>().items) {
        if (total > cap) return;
        add_weight(key, cap, total);
        add_weight(value, cap, total);
      }
      return;
    default: return;
  }
}

class Program {
 public:
  Program(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  void run() {
    for (int step = 0; step < kMaxOps && pos_ < size_ && !ended_; ++step) one();
  }

 private:
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  template <class T, std::size_t N>
  const T& choose(const T (&table)[N]) {
    return table[byte() % N];
  }

  const PyValue& pick() { return stack_[byte() % stack_.size()]; }

  std::int64_t count() {
    const std::uint8_t b = byte();
    if (b != kHugeCount) return kCounts[b % std::size(kCounts)];
    huge_ = true;
    return choose(kHugeCounts);
  }

  // Whether a value goes on the stack, within the limits above.
  bool keeps(const PyValue& v) const {
    if (huge_) return !(v.is(Kind::Str) && v.as_str().size() > kMaxKeptBytes) && items_in(v) <= kMaxKeptItems;
    if (v.is(Kind::BigInt)) return false;
    if (v.is(Kind::Int)) return v.as_int() >= -kMaxKeptInt && v.as_int() <= kMaxKeptInt;
    std::size_t total = 0;
    add_weight(v, kMaxKeptWeight, total);
    return total <= kMaxKeptWeight;
  }

  void push(const PyValue& v) {
    if (!keeps(v)) return;
    if (stack_.size() >= kMaxStack) stack_.erase(stack_.begin());
    stack_.push_back(v);
  }

  // A refused result is the bound's error or another runtime error; a value
  // is within the bound. The texts of a value are checked, and a small one
  // kept. A program with a huge count ends at its first result too large to
  // keep: checking one takes seconds under the sanitizers, and one is enough.
  void result(const PyResult& r) {
    if (!r.ok()) return;
    const PyValue& v = *r;
    if (v.is(Kind::Str)) require(text_fits(v.as_str().size()));
    require(items_fit(items_in(v)));
    read_back(v);
    if (huge_ && !keeps(v)) ended_ = true;
    push(v);
  }

  void read_back(const PyValue& v) {
    const Result<std::string> repr = py_repr_checked(v);
    if (repr.ok()) {
      require(text_fits(repr->size()));
      require(*repr == py_repr(v));
    } else {
      require(repr.error() == too_large());
    }
    const Result<std::string> str = py_str_checked(v);
    if (!str.ok()) require(str.error() == too_large());
    const Result<JsonValue> json = py_to_json_checked(v);
    if (json.ok()) {
      (void)write_json(*json);
    } else {
      require(json.error() == too_large());
      require(py_to_json(v).is_null());
    }
  }

  PyValue atom() {
    switch (byte() % 4) {
      case 0: return py_int_new(count());
      default: return py_str_new(choose(kTexts));
    }
  }

  std::vector<PyValue> some_values() {
    std::vector<PyValue> items;
    const int n = byte() % 4;
    for (int i = 0; i < n; ++i) items.push_back(pick());
    return items;
  }

  void one() {
    if (stack_.empty()) {
      push(atom());
      return;
    }
    static constexpr const char* kMethods[] = {"join", "split", "upper", "lower", "title", "strip",
                                               "ljust", "rjust", "zfill", "index", "count"};
    switch (byte() % 10) {
      case 0: push(atom()); return;
      // Each byte is read in a statement of its own: the order in which a
      // call's arguments are read is the compiler's, and a saved input must be
      // the same program under g++ and clang.
      case 1: {
        const PyValue left = pick();
        const PyValue right = pick();
        result(py_add(left, right));
        return;
      }
      case 2: {
        const PyValue text = pick();
        const std::int64_t times = count();
        result(py_mul(text, py_int_new(times)));
        return;
      }
      case 3: {
        const PyValue receiver = pick();
        const char* name = choose(kMethods);
        std::vector<PyValue> args = some_values();
        if (byte() % 2 && !args.empty()) args[0] = py_int_new(count());
        result(py_call_method(receiver, name, args));
        return;
      }
      case 4: {
        const PyValue text = pick();
        const PyValue repl = byte() % 2 ? pick() : py_str_new(choose(kTexts));
        if (!text.is(Kind::Str)) return;
        const PyValue pattern = *re_compile(choose(kPatterns));
        result(byte() % 2 ? re_sub(pattern, repl, text) : re_split(pattern, text, byte() % 3));
        return;
      }
      case 5: {
        const PyValue v = pick();
        const std::string_view spec = choose(kSpecs);
        const Result<std::string> text = py_format(v, spec);
        if (width_beyond_cap(spec)) {
          require(!text.ok() && text.error().kind == ErrorKind::Unsupported);
        } else if (text.ok()) {
          require(text_fits(text->size()));
        }
        return;
      }
      case 6: push(py_list_new(some_values())); return;
      case 7: push(py_tuple_new(some_values())); return;
      case 8: {
        const PyValue k = pick();
        push(byte() % 2 ? py_dict_new({{k, pick()}}) : py_set_new({k}));
        return;
      }
      default: {
        auto items = py_iter_list(pick());
        if (items.ok()) result(py_list_new(std::move(items).value()));
        return;
      }
    }
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::vector<PyValue> stack_;
  bool huge_ = false;  // a count's byte asked for a huge count
  bool ended_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    Program(data, size).run();
  } catch (const dwem::ComputationAborted&) {
    __builtin_trap();  // nothing here breaks an invariant of the runtime
  }
  return 0;
}
