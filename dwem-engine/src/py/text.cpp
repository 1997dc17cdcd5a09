// str and repr of every kind.
#include "py/text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "num/bigint.h"
#include "num/number_text.h"
#include "py/mpf.h"
#include "py/regex_types.h"
#include "base/utf8.h"
#include "py/symbolic_seam.h"

namespace dwem {

namespace {

std::string complex_repr(double re, double im) {
  std::string im_text = float_repr_bare(im);
  if (re == 0.0 && !std::signbit(re)) return im_text + "j";
  if (im_text[0] != '-') im_text.insert(0, "+");
  return "(" + float_repr_bare(re) + im_text + "j)";
}

std::size_t code_points_before(std::string_view text, std::size_t byte) {
  return utf8_length(text.substr(0, byte));
}

template <class Items>
void append_joined_reprs(std::string& out, const Items& items) {
  bool first = true;
  for (const PyValue& item : items) {
    if (!first) out += ", ";
    first = false;
    out += py_repr(item);
  }
}

}  // namespace

Result<std::string> bigint_to_decimal(const BigInt& n) {
  // Decided from the bit length alone except in the narrow band where the digit
  // count is not known from it: 14284 bits never exceed 4300 digits, 14289 always do.
  std::uint64_t bits = bigint_bit_length(n);
  auto too_long = [] {
    return PyError::value("Exceeds the limit (" + std::to_string(kMaxIntDigits) +
                          " digits) for integer string conversion; use sys.set_int_max_str_digits() to increase the "
                          "limit");
  };
  if (bits > 14288) return too_long();
  std::string text = n.get_str(10);
  if (bits > 14284 && text.size() - (text[0] == '-') > static_cast<std::size_t>(kMaxIntDigits)) return too_long();
  return text;
}

std::string str_repr(std::string_view t) {
  char quote = t.find('\'') != std::string_view::npos && t.find('"') == std::string_view::npos ? '"' : '\'';
  std::string out;
  out.reserve(t.size() + 2);
  out += quote;
  for (char ch : t) {
    auto c = static_cast<unsigned char>(ch);
    if (ch == quote) {
      out += '\\';
      out += ch;
    } else if (ch == '\t') {
      out += "\\t";
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (ch == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;  // bytes of other code points, non-ASCII included, pass as they are
    }
  }
  out += quote;
  return out;
}

std::string py_str(const PyValue& v) {
  switch (v.kind()) {
    case Kind::Str: return std::string(v.as_str());
    case Kind::Fraction: {
      const BigRational& q = v.as_fraction();
      if (q.get_den() == 1) return q.get_num().get_str(10);
      return q.get_num().get_str(10) + "/" + q.get_den().get_str(10);
    }
    default: return py_repr(v);
  }
}

std::string py_repr(const PyValue& v) {
  switch (v.kind()) {
    case Kind::None: return "None";
    case Kind::Bool: return v.as_bool() ? "True" : "False";
    case Kind::Int: return std::to_string(v.as_int());
    case Kind::BigInt: {
      auto text = bigint_to_decimal(v.as_bigint());
      if (text.ok()) return std::move(text).value();
      return "<int of " + std::to_string(bigint_bit_length(v.as_bigint())) + " bits>";
    }
    case Kind::Float: return float_repr(v.as_float());
    case Kind::Complex: return complex_repr(v.re(), v.im());
    case Kind::Fraction: {
      const BigRational& q = v.as_fraction();
      return "Fraction(" + q.get_num().get_str(10) + ", " + q.get_den().get_str(10) + ")";
    }
    case Kind::Str: return str_repr(v.as_str());
    case Kind::List: {
      auto& list = v.payload<ListObject>();
      ReadBorrow read(list.borrow);
      std::string out = "[";
      append_joined_reprs(out, list.items);
      return out + "]";
    }
    case Kind::Tuple: {
      const auto& items = v.payload<TupleObject>().items;
      std::string out = "(";
      append_joined_reprs(out, items);
      return out + (items.size() == 1 ? ",)" : ")");
    }
    case Kind::Dict: {
      auto& dict = v.payload<DictObject>();
      ReadBorrow read(dict.borrow);
      std::string out = "{";
      bool first = true;
      for (const auto& [key, value] : dict.items) {
        if (!first) out += ", ";
        first = false;
        out += py_repr(key);
        out += ": ";
        out += py_repr(value);
      }
      return out + "}";
    }
    case Kind::Set: {
      auto& set = v.payload<SetObject>();
      ReadBorrow read(set.borrow);
      if (set.items.empty()) return "set()";
      std::string out = "{";
      append_joined_reprs(out, set.items);
      return out + "}";
    }
    case Kind::Function: return "<function>";
    case Kind::Pattern: return "re.compile(" + str_repr(v.payload<RePattern>().source) + ")";
    case Kind::Match: {
      const auto& m = v.payload<ReMatch>();
      std::string_view text = m.text.as_str();
      auto [start, end] = *m.spans[0];
      return "<re.Match object; span=(" + std::to_string(code_points_before(text, start)) + ", " +
             std::to_string(code_points_before(text, end)) + "), match=" +
             str_repr(text.substr(start, end - start)) + ">";
    }
    case Kind::Expr: return expr_print(v);
    case Kind::Poly: return poly_repr(v);
    case Kind::Mpf: return "mpf('" + float_repr(bigfloat_to_f64(v.payload<MpfObject>().value)) + "')";
  }
  return {};
}

}  // namespace dwem
