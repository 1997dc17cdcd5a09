// str and repr of every kind.
#include "py/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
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

char repr_quote(std::string_view t) {
  return t.find('\'') != std::string_view::npos && t.find('"') == std::string_view::npos ? '"' : '\'';
}

// The size of str_repr(t), counted before it is written.
std::size_t str_repr_size(std::string_view t) {
  const char quote = repr_quote(t);
  std::size_t size = 2;
  for (char ch : t) {
    auto c = static_cast<unsigned char>(ch);
    if (ch == quote || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\\')
      size += 2;
    else if (c < 0x20 || c == 0x7F)
      size += 4;
    else
      size += 1;
  }
  return size;
}

void append_str_repr(std::string& out, std::string_view t) {
  const char quote = repr_quote(t);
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
}

// repr of every kind that holds no other values.
std::string leaf_repr(const PyValue& v) {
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
    default: return {};
  }
}

void write_repr(BoundedText& out, const PyValue& v);

// The reprs of the items joined by ", ", stopping as soon as the text has
// passed its bound.
template <class Items>
void write_joined_reprs(BoundedText& out, const Items& items) {
  bool first = true;
  for (const PyValue& item : items) {
    if (!first) out.append(", ");
    first = false;
    write_repr(out, item);
    if (out.passed()) return;
  }
}

void write_repr(BoundedText& out, const PyValue& v) {
  switch (v.kind()) {
    case Kind::Str: {
      const std::string_view t = v.as_str();
      // Counted first: a long text full of escapes is refused before it is written.
      if (out.room_for(str_repr_size(t))) append_str_repr(out.text(), t);
      return;
    }
    case Kind::List: {
      auto& list = v.payload<ListObject>();
      ReadBorrow read(list.borrow);
      out.append("[");
      write_joined_reprs(out, list.items);
      out.append("]");
      return;
    }
    case Kind::Tuple: {
      const auto& items = v.payload<TupleObject>().items;
      out.append("(");
      write_joined_reprs(out, items);
      out.append(items.size() == 1 ? ",)" : ")");
      return;
    }
    case Kind::Dict: {
      auto& dict = v.payload<DictObject>();
      ReadBorrow read(dict.borrow);
      out.append("{");
      bool first = true;
      for (const auto& [key, value] : dict.items) {
        if (!first) out.append(", ");
        first = false;
        write_repr(out, key);
        out.append(": ");
        write_repr(out, value);
        if (out.passed()) return;
      }
      out.append("}");
      return;
    }
    case Kind::Set: {
      auto& set = v.payload<SetObject>();
      ReadBorrow read(set.borrow);
      if (set.items.empty()) {
        out.append("set()");
        return;
      }
      out.append("{");
      write_joined_reprs(out, set.items);
      out.append("}");
      return;
    }
    default: out.append(leaf_repr(v));
  }
}

bool is_text_or_container(const PyValue& v) {
  switch (v.kind()) {
    case Kind::Str:
    case Kind::List:
    case Kind::Tuple:
    case Kind::Dict:
    case Kind::Set: return true;
    default: return false;
  }
}

std::string fraction_str(const BigRational& q) {
  if (q.get_den() == 1) return q.get_num().get_str(10);
  return q.get_num().get_str(10) + "/" + q.get_den().get_str(10);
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

Result<std::string> BoundedText::take() && {
  if (over_) return too_large();
  return std::move(text_);
}

std::string str_repr(std::string_view t) {
  std::string out;
  out.reserve(t.size() + 2);
  append_str_repr(out, t);
  return out;
}

std::string py_str(const PyValue& v) {
  switch (v.kind()) {
    case Kind::Str: return std::string(v.as_str());
    case Kind::Fraction: return fraction_str(v.as_fraction());
    default: return py_repr(v);
  }
}

std::string py_repr(const PyValue& v) {
  if (!is_text_or_container(v)) return leaf_repr(v);
  BoundedText out(std::numeric_limits<std::size_t>::max());
  write_repr(out, v);
  return std::move(out.text());
}

Result<std::string> py_str_checked(const PyValue& v) {
  switch (v.kind()) {
    case Kind::Str:
      if (!text_fits(v.as_str().size())) return too_large();
      return std::string(v.as_str());
    case Kind::Fraction: return fraction_str(v.as_fraction());
    default: return py_repr_checked(v);
  }
}

namespace {

template <class Items>
std::size_t least_items_bytes(const Items& items, std::size_t stop) {
  std::size_t total = 1;
  for (const PyValue& item : items) {
    total += least_text_bytes(item, stop - std::min(total, stop));
    if (total > stop) break;
  }
  return total;
}

}  // namespace

std::size_t least_text_bytes(const PyValue& v, std::size_t stop) {
  switch (v.kind()) {
    case Kind::Str: return 1 + v.as_str().size();
    case Kind::List: {
      auto& list = v.payload<ListObject>();
      ReadBorrow read(list.borrow);
      return least_items_bytes(list.items, stop);
    }
    case Kind::Tuple: return least_items_bytes(v.payload<TupleObject>().items, stop);
    case Kind::Set: {
      auto& set = v.payload<SetObject>();
      ReadBorrow read(set.borrow);
      return least_items_bytes(set.items, stop);
    }
    case Kind::Dict: {
      auto& dict = v.payload<DictObject>();
      ReadBorrow read(dict.borrow);
      std::size_t total = 1;
      for (const auto& [key, value] : dict.items) {
        total += least_text_bytes(key, stop - std::min(total, stop));
        total += least_text_bytes(value, stop - std::min(total, stop));
        if (total > stop) break;
      }
      return total;
    }
    default: return 1;
  }
}

Result<std::string> py_repr_checked(const PyValue& v) {
  if (!is_text_or_container(v)) return leaf_repr(v);
  // Refused before anything is written when the strs alone pass the bound.
  if (least_text_bytes(v) > kMaxBuiltBytes) return too_large();
  BoundedText out;
  write_repr(out, v);
  return std::move(out).take();
}

}  // namespace dwem
