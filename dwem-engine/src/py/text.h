// Text of values: Python's str() and repr() of every kind.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "num/number_text.h"  // float_repr and format_g, which the texts of values use
#include "py/value.h"

namespace dwem {

// Text built under a size bound: once an append would pass the bound, it and
// every later append write nothing, and take() gives too_large(). Nothing
// reaches the text but these appends, so no writer can pass the bound.
class BoundedText {
 public:
  explicit BoundedText(std::size_t bound = kMaxBuiltBytes) : bound_(bound) {}
  // false when the text would pass the bound (nothing is written then).
  bool append(std::string_view part) {
    if (!room_for(part.size())) return false;
    text_.append(part);
    return true;
  }
  // Appends exactly `size` bytes, measured beforehand, written by
  // `write(char* at)`, which returns the end of what it wrote; false, and
  // nothing written, when they would pass the bound.
  template <class Write>
  bool append_measured(std::size_t size, Write&& write) {
    if (!room_for(size)) return false;
    const std::size_t start = text_.size();
    text_.resize(start + size);
    char* const at = text_.data() + start;
    if (write(at) != at + size) abort_computation("a text written to another size than it was measured");
    return true;
  }
  // Whether `size` more bytes fit; when they do not, the text has passed the
  // bound, as if they had been appended.
  bool room_for(std::size_t size) {
    if (!over_ && size <= bound_ - text_.size()) return true;
    over_ = true;
    text_ = std::string();
    return false;
  }
  bool passed() const { return over_; }
  Result<std::string> take() &&;

 private:
  std::size_t bound_;
  std::string text_;
  bool over_ = false;
};

// str() and repr() of every kind. A container is written under its own read
// borrow, item by item; one met again inside itself is written as Python
// writes it ("[...]", "{...}"), and the containers beyond the nesting limit
// as "...". The text has no bound, so these are for values known to be small
// (names, numbers, the engine's messages).
std::string py_str(const PyValue& v);
std::string py_repr(const PyValue& v);
// The same texts under the size bound: a text that would pass it (a container
// of long texts, a long text full of escapes) stops as soon as it does and
// gives too_large(); containers nested past the nesting limit give
// recursion_error(). Every text that the runtime builds from a value's text
// comes from these.
Result<std::string> py_str_checked(const PyValue& v);
Result<std::string> py_repr_checked(const PyValue& v);

// A lower bound on what any text or tree of a value takes, counted without
// building anything: one byte per value reached and the bytes of every str
// (each time it is reached), given up once it passes `stop`. Its cost is in
// the number of values, not their size, so a container that holds one long
// text many times is refused at once. A container met again inside itself,
// and what lies past the nesting limit, count one byte.
std::size_t least_text_bytes(const PyValue& v, std::size_t stop = kMaxBuiltBytes);


// Python refuses integer text beyond this many digits.
inline constexpr int kMaxIntDigits = 4300;
// Decimal text, or Value "Exceeds the limit (4300 digits) ..." beyond the limit.
Result<std::string> bigint_to_decimal(const BigInt& n);

// Python's repr of a text: quoted, with \t \n \r \\ and the quote escaped,
// the other ASCII controls as \xNN and a surrogate (U+D800..U+DFFF, which a
// str may hold) as \uNNNN; every other byte as it is.
std::string str_repr(std::string_view text);


}  // namespace dwem
