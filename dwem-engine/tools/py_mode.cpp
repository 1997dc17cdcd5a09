// `dwem-eval py`: one runtime operation per line, answered as Python would
// print it, so that a script can compare the runtime with CPython line by line.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "modes.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"
#include "py/format_spec.h"
#include "py/fraction.h"
#include "py/math.h"
#include "py/methods.h"
#include "py/regex/regex.h"
#include "py/symbolic_seam.h"
#include "py/text.h"
#include "json/json.h"
#include "py_literal.h"

namespace dwem::tools {

namespace {

// A line's answer: the text to print, or the error to print as "error KIND: message".
using Answer = Result<std::string>;

// The line itself cannot be understood. It is thrown from any depth of the reading and answered as
// "error input: ...", apart from the errors of the runtime.
struct InputError {
  std::string why;
};

// An operation written inside a literal failed: its error answers the line.
struct LiteralFailure {
  PyError error;
};

// A cursor over one line, whose parts have to be taken in the order they are written. It holds
// only a view, so the text must outlive it, and it reports bad input by throwing.
class Line {
 public:
  explicit Line(std::string_view text) : text_(text) {}

  PyValue value() {
    LiteralResult r = read_literal(text_, pos_);
    if (r.failure) throw LiteralFailure{std::move(*r.failure)};
    if (!r.error.empty()) throw InputError{r.error};
    return r.value;
  }
  // Ends only at a blank, so an operator has to be set off from its right operand: in "op 1 +2"
  // the word would be "+2".
  std::string word() {
    skip_blanks();
    std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != ' ' && text_[pos_] != '\t') ++pos_;
    if (start == pos_) throw InputError{"missing argument"};
    return std::string(text_.substr(start, pos_ - start));
  }
  // The rest of the line after one separating blank, as it stands.
  std::string rest() {
    // Only one blank is dropped, because a format specification may itself begin with one: two
    // blanks before d give the specification " d".
    if (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    std::string r(text_.substr(pos_));
    pos_ = text_.size();
    return r;
  }
  // Moves past blanks as it tests, so it serves as the condition of the loops that read arguments
  // to the end of the line.
  bool at_end() {
    skip_blanks();
    return pos_ >= text_.size();
  }
  // Refuses leftover text: "repr 1 2" is answered with an error at column 8.
  void end() {
    if (!at_end()) throw InputError{"unexpected text at column " + std::to_string(pos_ + 1)};
  }

 private:
  void skip_blanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Writing the repr can fail as well, so its error is passed on in the same way as the operation's.
Answer repr_of(PyResult r) {
  if (!r.ok()) return std::move(r).error();
  return py_repr_checked(*r);
}
// Spells the result as Python does, so that comparisons can be answered like values.
Answer repr_of(Result<bool> r) {
  if (!r.ok()) return std::move(r).error();
  return std::string(*r ? "True" : "False");
}

Answer binary_op(const PyValue& a, const std::string& op, const PyValue& b) {
  if (op == "+") return repr_of(py_add(a, b));
  if (op == "-") return repr_of(py_sub(a, b));
  if (op == "*") return repr_of(py_mul(a, b));
  if (op == "/") return repr_of(py_truediv(a, b));
  if (op == "**") return repr_of(py_pow(a, b));
  // Equality yields a plain bool with no error to carry; it is wrapped only to reach the overload
  // for comparisons.
  if (op == "==") return repr_of(Result<bool>(py_eq(a, b)));
  if (op == "!=") return repr_of(Result<bool>(!py_eq(a, b)));
  if (op == "<") return repr_of(py_lt(a, b));
  if (op == "<=") return repr_of(py_le(a, b));
  if (op == ">") return repr_of(py_lt(b, a));  // Python reflects > and >=
  if (op == ">=") return repr_of(py_le(b, a));
  throw InputError{"unknown operator " + op};
}

Answer math_op(Line& line) {
  std::string name = line.word();
  // Reads to the end of the line, so the caller need not check for leftover text.
  std::vector<PyValue> args;
  while (!line.at_end()) args.push_back(line.value());
  if (name == "hypot") return repr_of(math_hypot(args));
  if (name == "atan2" || name == "copysign") {
    if (args.size() != 2) throw InputError{name + " takes two values"};
    return repr_of(name == "atan2" ? math_atan2(args[0], args[1]) : math_copysign(args[0], args[1]));
  }
  // The count is tested before the name is looked up, so an unknown name with two values is
  // answered with this message.
  if (args.size() != 1) throw InputError{name + " takes one value"};
  return repr_of(math_call(name, args[0]));
}

// Both exact fractions of a float: the value of its repr text, and its binary
// value. A float that is not finite has neither; like Fraction(repr(x)), the
// case answers the error of reading its repr.
Answer fractions_of(const PyValue& v) {
  if (!v.is(Kind::Float)) throw InputError{"fraction takes a float"};
  auto decimal = fraction_from(v.as_float());
  if (!decimal) return PyError{ErrorKind::Value, "Invalid literal for Fraction: " + str_repr(py_repr(v))};
  auto binary = float_to_ratio(v.as_float());
  if (!binary.ok()) return std::move(binary).error();
  // For 0.1 the repr text gives 1/10, while the binary value is
  // 3602879701896397/36028797018963968.
  return py_repr(py_fraction_new(*decimal)) + " " + py_repr(py_fraction_new(*binary));
}

// A match as ((start, end), (group1, ...)) in code points, or None.
Answer search(const PyValue& pattern_text, const PyValue& text) {
  auto pattern = re_compile(pattern_text.as_str());
  if (!pattern.ok()) return std::move(pattern).error();
  auto match = re_match(*pattern, ReMode::Search, text, 0);
  // One path for two cases: a failed search answers its error, and no match answers None.
  if (!match.ok() || match->is_none()) return repr_of(std::move(match));
  auto span = match_method(*match, "span", {});
  auto groups = match_method(*match, "groups", {});
  if (!span.ok()) return std::move(span).error();
  if (!groups.ok()) return std::move(groups).error();
  // Searching for 'b+' in 'abbc' answers ((1, 3), ()), with the end exclusive and no groups.
  return py_repr_checked(py_tuple_new({*span, *groups}));
}

// Checks the kind here because the regex operations call as_str on the pattern without testing it.
PyValue text_arg(Line& line) {
  PyValue v = line.value();
  if (!v.is(Kind::Str)) throw InputError{"a string literal is expected"};
  return v;
}

// Branches that consume the whole line return directly. The others leave their result in answer
// and pass the final end check, so leftover text turns even a computed result into an input error.
Answer run_case(Line& line) {
  std::string op = line.word();
  Answer answer = std::string();
  if (op == "repr" || op == "str") {
    PyValue v = line.value();
    answer = op == "repr" ? py_repr_checked(v) : py_str_checked(v);
  } else if (op == "format") {
    PyValue v = line.value();
    // The specification is the whole rest of the line, blanks included, so nothing can be left
    // over to check.
    auto text = py_format(v, line.rest());
    return text;
  } else if (op == "op") {
    // The parts are read in separate statements because C++ does not fix the order in which
    // function arguments are evaluated, and each read moves the same cursor.
    PyValue a = line.value();
    std::string sym = line.word();
    PyValue b = line.value();
    answer = binary_op(a, sym, b);
  } else if (op == "neg" || op == "abs" || op == "int" || op == "float" || op == "len" || op == "sum") {
    PyValue v = line.value();
    answer = repr_of(op == "neg"   ? py_neg(v)
                     : op == "abs" ? py_abs(v)
                     : op == "int" ? py_int(v)
                     : op == "float" ? py_float(v)
                     : op == "len" ? py_len(v)
                                   : py_sum(v));
  } else if (op == "min" || op == "max") {
    PyValue a = line.value();
    PyValue b = line.value();
    answer = repr_of(py_min_max(a, b, op == "max"));
  } else if (op == "json") {
    auto json = py_to_json_checked(line.value());
    if (!json.ok()) return std::move(json).error();
    answer = write_json(*json);
  } else if (op == "sym" || op == "method") {
    // Only a method has a receiver, written before its name; for sym the placeholder is not used.
    PyValue receiver = op == "method" ? line.value() : PyValue();
    std::string name = line.word();
    std::vector<PyValue> args;
    while (!line.at_end()) args.push_back(line.value());
    return repr_of(op == "sym" ? sym_call(name, args) : py_call_method(receiver, name, args));
  } else if (op == "math") {
    return math_op(line);
  } else if (op == "fraction") {
    answer = fractions_of(line.value());
  } else if (op == "re.search") {
    PyValue p = text_arg(line);
    PyValue t = text_arg(line);
    answer = search(p, t);
  } else if (op == "re.sub" || op == "re.split") {
    PyValue p = text_arg(line);
    // The replacement stands between pattern and text, as in Python's re.sub, so it has to be read
    // before the text.
    PyValue r = op == "re.sub" ? text_arg(line) : PyValue();
    PyValue t = text_arg(line);
    auto pattern = re_compile(p.as_str());
    if (!pattern.ok()) return std::move(pattern).error();
    answer = repr_of(op == "re.sub" ? re_sub(*pattern, r, t) : re_split(*pattern, t, 0));
  } else {
    throw InputError{"unknown operation " + op};
  }
  // Reached only by branches that have not already returned, and it throws if text remains.
  line.end();
  return answer;
}

std::string error_line(const PyError& error) {
  return "error " + std::string(error_kind_name(error.kind)) + ": " + error.message();
}

// Drops one carriage return, so that lines ending in CR LF work; the cursor does not count it as a
// blank and would report it as leftover text. Running out of memory and aborted computations are
// not caught here but in answer_lines.
std::string answer_py_line(std::string_view text) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  try {
    // A line is Python source, which decodes as strict UTF-8: a malformed
    // byte would otherwise pass into a value as a character of its own.
    if (!is_valid_utf8(text)) throw InputError{"invalid UTF-8"};
    Line line(text);
    Answer a = run_case(line);
    return a.ok() ? *std::move(a) : error_line(a.error());
  } catch (const LiteralFailure& e) {
    return error_line(e.error);
  } catch (const InputError& e) {
    return "error input: " + e.why;
  }
}

}  // namespace

// No state passes from one line to the next, since each answer builds its own cursor.
int run_py_mode(std::istream& in, std::ostream& out, std::ostream& err) {
  return answer_lines(in, out, err, answer_py_line);
}

}  // namespace dwem::tools
