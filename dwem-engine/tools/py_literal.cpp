/*
 * Reads one Python-style literal from a line by recursive descent and builds its runtime value on
 * the way. A central dispatch chooses a reader by the first characters, with numbers as the
 * fallback, and containers and operation arguments come back to it one level deeper. Operations
 * run as soon as their arguments are read, so reading can stop in two ways: on text that is no
 * literal, with a message and column, or on an operation's own runtime error. The readers share
 * one cursor that belongs to the caller, so repeated calls take successive values from the same
 * line.
 */
#include "py_literal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/ascii.h"
#include "base/utf8.h"
#include "num/bigint.h"
#include "num/number_text.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/methods.h"
#include "py/regex/char_names.h"
#include "py/symbolic_seam.h"
#include "pysym/values.h"
#include "sym/expr.h"

namespace dwem::tools {

namespace {

// The readers return false once a message or a runtime error is recorded, and their callers pass
// that up at once. An instance is meant for one literal, since neither record is ever cleared.
class LiteralReader {
 public:
  // The position is kept by reference, so the caller's variable moves even when reading fails.
  LiteralReader(std::string_view text, std::size_t& pos) : s_(text), pos_(pos) {}

  // On either kind of failure the value is None, which is also what a literal None gives, so a
  // caller has to test failure and error before using it.
  LiteralResult read() {
    LiteralResult r;
    if (value(r.value, 0)) return r;
    if (failure_) return LiteralResult{py_none(), "", std::move(failure_)};
    return LiteralResult{py_none(), error_.empty() ? "bad literal" : error_, std::nullopt};
  }

 private:
  // The outermost value has depth 0, so 101 nested brackets are read if the innermost pair is
  // empty, while an item inside that pair would have depth 101 and is refused. The limit bounds
  // the recursion on the call stack.
  static constexpr int kMaxDepth = 100;

  void skip_blanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }
  // Returns false so that a reader can end with it directly. The column counts bytes from 1 at the
  // current cursor, so the cursor has to stand at the place to report before the call.
  bool fail(std::string why) {
    error_ = std::move(why) + " at column " + std::to_string(pos_ + 1);
    return false;
  }
  // Compares a prefix only and does not ask for a word boundary after it. The cursor moves only on
  // a match, which lets the caller try one word after another.
  bool take(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool value(PyValue& out, int depth) {
    if (depth > kMaxDepth) return fail("nesting too deep");
    skip_blanks();
    if (pos_ >= s_.size()) return fail("expected a value");
    char c = s_[pos_];
    if (c == '[' || c == '(') return sequence(out, depth);
    if (at_string()) return string(out);
    if (take("None")) return out = py_none(), true;
    if (take("True")) return out = py_bool_new(true), true;
    if (take("False")) return out = py_bool_new(false), true;
    if (take("Fraction(")) return fraction(out);
    if (take("Symbol(")) return symbol(out);
    if (take("pi")) return out = pysym::py_from_expr(sym::Expr::pi()), true;
    // The parenthesis is part of the match, so the argument reader starts just after it and the
    // single letter is enough to name the operation.
    for (const char* name : {"S(", "F(", "M(", "O(", "D("}) {
      if (take(name)) return operation(name[0], out, depth);
    }
    // Has to come before the number reader, whose scan would take a leading E as an exponent mark.
    if (take("E")) return out = pysym::py_from_expr(sym::Expr::e()), true;
    return number(out);
  }

  // The arguments of an operation up to its ")", read as values.
  bool arguments(std::vector<PyValue>& args, int depth) {
    // The opening parenthesis is already consumed. The closing one is tested before the comma, so
    // an empty argument list is accepted, but after a comma a value must follow: S(1,) fails with
    // "expected a value", unlike a list or tuple.
    for (;;) {
      skip_blanks();
      if (take(")")) return true;
      if (!args.empty() && !take(",")) return fail("expected ',' or ')'");
      PyValue arg;
      if (!value(arg, depth + 1)) return false;
      args.push_back(std::move(arg));
    }
  }

  // Keeps a result, or stops the whole literal with its error.
  bool done(PyResult result, PyValue& out) {
    // The runtime error is kept whole rather than turned into a message, so its kind reaches the
    // caller.
    if (!result.ok()) {
      failure_ = std::move(result).error();
      return false;
    }
    out = std::move(*result);
    return true;
  }

  // Arguments are evaluated left to right before the operation itself: O(O(1, '+', 2), '*', 3)
  // first makes 3, then 9. If an inner operation fails, the outer one is not run.
  bool operation(char name, PyValue& out, int depth) {
    std::vector<PyValue> args;
    if (!arguments(args, depth)) return false;
    // Tests both the count and the kind, so the as_str calls and subspans below stay within what
    // exists.
    const auto text_at = [&](std::size_t i) { return args.size() > i && args[i].is(Kind::Str); };
    const std::span<const PyValue> all(args);
    switch (name) {
      case 'S':
        if (args.size() != 1) return fail("S takes one value");
        return done(sym_call("S", all), out);
      case 'F':
        if (!text_at(0)) return fail("F takes a function name first");
        return done(sym_call(args[0].as_str(), all.subspan(1)), out);
      case 'M':
        // A string at index 1 implies two arguments, so the subspan may be empty but is in range.
        // M('a,b', 'split', ',') passes one argument, the comma.
        if (!text_at(1)) return fail("M takes a receiver and a method name");
        return done(py_call_method(args[0], args[1].as_str(), all.subspan(2)), out);
      case 'O': return binary(args, out);
      default: break;
    }
    // Only D gets here, because the other four letters return inside the switch. D() gives an
    // empty dict.
    if (args.size() % 2 != 0) return fail("D takes keys and values in pairs");
    out = py_dict_new({});
    for (std::size_t i = 0; i < args.size(); i += 2) {
      // Pairs are stored one by one in the order written, and an error from storing one becomes
      // the literal's failure.
      if (Status set = py_setitem(out, args[i], args[i + 1]); !set.ok()) {
        failure_ = std::move(set).error();
        return false;
      }
    }
    return true;
  }

  bool binary(const std::vector<PyValue>& args, PyValue& out) {
    if (args.size() != 3 || !args[1].is(Kind::Str)) return fail("O takes a value, an operator and a value");
    const std::string_view op = args[1].as_str();
    if (op == "neg") {
      // The unary form keeps the three-argument shape, and insisting on None means that an operand
      // such as the 3 in O(5, 'neg', 3) is reported instead of ignored.
      if (!args[2].is_none()) return fail("O(a, 'neg', None) takes None last");
      return done(py_neg(args[0]), out);
    }
    if (op == "+") return done(py_add(args[0], args[2]), out);
    if (op == "-") return done(py_sub(args[0], args[2]), out);
    if (op == "*") return done(py_mul(args[0], args[2]), out);
    if (op == "/") return done(py_truediv(args[0], args[2]), out);
    if (op == "**") return done(py_pow(args[0], args[2]), out);
    return fail("unknown operator " + std::string(op));
  }

  bool sequence(PyValue& out, int depth) {
    char open = s_[pos_++];
    char close = open == '[' ? ']' : ')';
    std::vector<PyValue> items;
    bool trailing_comma = false;
    for (;;) {
      skip_blanks();
      // Tested at the start of each round, so it ends an empty sequence and one with a trailing
      // comma alike. In [,] the comma is read as a value and fails.
      if (pos_ < s_.size() && s_[pos_] == close) {
        ++pos_;
        break;
      }
      PyValue item;
      if (!value(item, depth + 1)) return false;
      items.push_back(std::move(item));
      skip_blanks();
      // Cleared after each item, so that at the end the flag speaks of the last item only.
      trailing_comma = false;
      if (pos_ < s_.size() && s_[pos_] == ',') {
        ++pos_;
        trailing_comma = true;
      } else if (pos_ >= s_.size() || s_[pos_] != close) {
        return fail(std::string("expected ',' or '") + close + "'");
      }
    }
    // (x) is x itself, (x,) a tuple; a parenthesised complex such as (1+2j) too.
    if (open == '(' && items.size() == 1 && !trailing_comma) {
      out = std::move(items[0]);
    } else {
      // An empty () has no item to unwrap and becomes an empty tuple here.
      out = open == '[' ? py_list_new(std::move(items)) : py_tuple_new(std::move(items));
    }
    return true;
  }

  // Whether a string literal starts here: a quote, after a prefix r, R, u or U.
  bool at_string() const {
    std::size_t p = pos_;
    if (p < s_.size() && std::string_view("rRuU").find(s_[p]) != std::string_view::npos) ++p;
    return p < s_.size() && (s_[p] == '\'' || s_[p] == '"');
  }

  // A string literal, read as Python reads it: its end first, where a
  // backslash takes the next character with it (so that r'\'' is a
  // backslash and a quote), then its escapes unless it is raw. A line is one
  // line, so a triple-quoted string differs only in what ends it.
  bool string(PyValue& out) {
    const bool raw = s_[pos_] == 'r' || s_[pos_] == 'R';
    // A u prefix is skipped and has no further effect; only r changes how the body is read.
    if (s_[pos_] != '\'' && s_[pos_] != '"') ++pos_;
    const char quote = s_[pos_];
    // The length is tested first so that the two lookaheads stay inside the line. For '' at the
    // end of a line only two characters remain, so it is an ordinary empty string.
    const bool triple = s_.size() - pos_ >= 3 && s_[pos_ + 1] == quote && s_[pos_ + 2] == quote;
    const std::string_view close = s_.substr(pos_, triple ? 3 : 1);
    pos_ += close.size();
    const std::size_t start = pos_;
    while (pos_ < s_.size() && !(s_[pos_] == quote && s_.compare(pos_, close.size(), close) == 0))
      pos_ += s_[pos_] == '\\' ? 2 : 1;
    if (pos_ >= s_.size()) {
      // A backslash as the last character steps one past the end. The cursor is brought back
      // because substr throws for a position beyond the size.
      pos_ = s_.size();
      return fail("unterminated string");
    }
    const std::string_view body = s_.substr(start, pos_ - start);
    pos_ += close.size();
    std::string text;
    text.reserve(body.size());  // no escape writes more bytes than it takes
    if (raw) {
      text = body;
    } else if (!unescape(body, start, text)) {
      return false;
    }
    out = py_str_new(text);
    return true;
  }

  // The text of a string's body, which starts at `start` in the line and
  // does not end in a lone backslash. An escape that Python does not know
  // keeps its backslash ('\w' is two characters).
  bool unescape(std::string_view body, std::size_t start, std::string& text) {
    std::size_t i = 0;
    while (i < body.size()) {
      const std::size_t slash = body.find('\\', i);
      // Without a further backslash the count is huge, and substr cuts it to the rest of the body.
      text += body.substr(i, slash - i);
      if (slash == std::string_view::npos) break;
      // Puts the cursor back on the backslash, so the column names the escape: for 'ab\xZ1' start
      // is 1 and slash is 2, which reports column 4.
      const auto bad = [&](std::string why) {
        pos_ = start + slash;
        return fail(std::move(why));
      };
      i = slash + 2;
      // In range because the scan for the closing quote took each backslash together with its next
      // character.
      const char e = body[slash + 1];
      switch (e) {
        case '\\': case '\'': case '"': text += e; break;
        case 'a': text += '\a'; break;
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case 'v': text += '\v'; break;
        case 'x':
        case 'u':
        case 'U': {
          // Exactly 2, 4 or 8 hex digits.
          const std::size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : 8;
          // substr shortens the piece at the end of the body, which the size test then catches.
          const std::string_view hex = body.substr(i, digits);
          if (hex.size() != digits || !std::all_of(hex.begin(), hex.end(), is_ascii_hex_digit)) return bad("bad escape");
          std::uint32_t code = 0;
          // The result needs no check: the characters are known to be hex digits, and eight of
          // them fit in 32 bits.
          std::from_chars(hex.data(), hex.data() + hex.size(), code, 16);
          if (code > 0x10FFFF) return bad("bad escape");
          i += digits;
          utf8_append(text, code);
          break;
        }
        case 'N': {
          const std::size_t close = i < body.size() && body[i] == '{' ? body.find('}', i) : std::string_view::npos;
          // Refuses a missing opening or closing brace as well as the empty name in \N{}.
          if (close == std::string_view::npos || close == i + 1) return bad("bad escape");
          const std::optional<char32_t> named = python_char_named(body.substr(i + 1, close - i - 1));
          if (!named) return bad("unknown character name");
          utf8_append(text, *named);
          i = close + 1;
          break;
        }
        default:
          // '\101' gives 1 * 64 + 0 * 8 + 1 = 65, the letter A. In '\1234' the digits stop after
          // 123, and the 4 is plain text.
          if (e >= '0' && e <= '7') {
            // One to three octal digits; up to 0o777, as Python 3.11 takes them.
            std::uint32_t code = static_cast<std::uint32_t>(e - '0');
            for (int k = 1; k < 3 && i < body.size() && body[i] >= '0' && body[i] <= '7'; ++k, ++i)
              code = code * 8 + static_cast<std::uint32_t>(body[i] - '0');
            utf8_append(text, code);
          } else {
            // Going back to the character after the backslash lets the next plain run copy it,
            // which keeps a multi-byte character whole.
            text += '\\';
            i = slash + 1;  // the character after it is read as itself
          }
      }
    }
    return true;
  }

  // Symbol('name'): the symbol as an Expr value.
  bool symbol(PyValue& out) {
    skip_blanks();
    PyValue name;
    // This message replaces the more exact one that the string reader may have left.
    if (!at_string() || !string(name)) return fail("bad Symbol");
    skip_blanks();
    if (!take(")")) return fail("bad Symbol");
    out = pysym::py_from_expr(sym::Expr::symbol(name.as_str()));
    return true;
  }

  // Both parts are plain decimal integers with an optional minus, not nested values.
  bool fraction(PyValue& out) {
    BigInt parts[2];
    for (int i = 0; i < 2; ++i) {
      skip_blanks();
      std::size_t start = pos_;
      if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
      while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      auto n = bigint_from_decimal(s_.substr(start, pos_ - start));
      if (!n) return fail("bad Fraction");
      parts[i] = *n;
      skip_blanks();
      if (!take(i == 0 ? "," : ")")) return fail("bad Fraction");
    }
    // Has to be refused before the rational is canonicalized.
    if (parts[1] == 0) return fail("Fraction with denominator 0");
    BigRational q(parts[0], parts[1]);
    q.canonicalize();
    out = py_fraction_new(q);
    return true;
  }

  // A real number text: sign, digits, point, exponent, or inf / nan.
  bool real(double& x, bool& integral, std::string& digits) {
    std::size_t start = pos_;
    if (pos_ < s_.size() && (s_[pos_] == '-' || s_[pos_] == '+')) ++pos_;
    bool negative = s_[start] == '-';
    if (take("inf")) {
      x = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
      // digits stays empty for inf and nan; a false integral keeps the number reader from
      // converting it to an integer.
      integral = false;
      return true;
    }
    if (take("nan")) {
      x = std::numeric_limits<double>::quiet_NaN();
      integral = false;
      return true;
    }
    integral = true;
    // The scan accepts more than valid numbers, such as 1.2.3, and leaves the refusal to the
    // conversion below. A sign is taken only right after an exponent mark, so 1e-5 is one number
    // while 1+2j stops at the plus.
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (std::isdigit(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (c == '.' || c == 'e' || c == 'E') {
        integral = false;
        ++pos_;
        if ((c == 'e' || c == 'E') && pos_ < s_.size() && (s_[pos_] == '-' || s_[pos_] == '+')) ++pos_;
      } else {
        break;
      }
    }
    digits = std::string(s_.substr(start, pos_ - start));
    if (digits.empty() || digits == "-" || digits == "+") return fail("expected a value");
    // Beyond the double range the literal is inf or 0.0, as Python reads it.
    const std::optional<double> read = parse_decimal_text(digits);
    if (!read) return fail("bad number");
    x = *read;
    return true;
  }

  bool number(PyValue& out) {
    double x = 0;
    bool integral = false;
    std::string digits;
    if (!real(x, integral, digits)) return false;
    if (pos_ < s_.size() && (s_[pos_] == 'j' || s_[pos_] == 'J')) {  // pure imaginary
      ++pos_;
      out = py_complex_new(0.0, x);
      return true;
    }
    // The lookahead decides before anything is consumed: in 1+2 no j follows, so the result is 1
    // and the cursor stays on the plus. Blanks are not skipped, so 1 + 2j is not read as one
    // complex number.
    if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-') && looks_imaginary()) {
      double im = 0;
      bool im_integral = false;
      std::string im_digits;
      if (!real(im, im_integral, im_digits)) return false;
      ++pos_;  // the j
      out = py_complex_new(x, im);
      return true;
    }
    if (!integral) {
      out = py_float_new(x);
      return true;
    }
    // Converted from the text and not from x, because a double cannot hold every large integer:
    // 9007199254740993 would become 9007199254740992.
    auto n = bigint_from_decimal(digits[0] == '+' ? digits.substr(1) : digits);
    if (!n) return fail("bad integer");
    out = py_int_from_big(*n);
    return true;
  }

  // After a real part: does a signed real followed by j come next?
  bool looks_imaginary() const {
    std::size_t p = pos_ + 1;
    // Letters are let through so that inf, nan and exponents pass, and a sign only after an
    // exponent mark, as in 1+2e-3j.
    while (p < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[p])) || s_[p] == '.' ||
                             ((s_[p] == '+' || s_[p] == '-') && (s_[p - 1] == 'e' || s_[p - 1] == 'E'))))
      ++p;
    return p > pos_ + 1 && (s_[p - 1] == 'j' || s_[p - 1] == 'J');
  }

  std::string_view s_;
  std::size_t& pos_;
  std::string error_;
  std::optional<PyError> failure_;
};

}  // namespace

LiteralResult read_literal(std::string_view text, std::size_t& pos) { return LiteralReader(text, pos).read(); }

}  // namespace dwem::tools
