// The Python builtins that procedure code uses, and subscription: x[k],
// x[k] = v, float(), int(), abs(), len(), sum(), min() and max() of two values,
// and `in`, with Python 3 results and messages. None of them charges work by
// itself: sum() charges through +, min() and max() through <.
#pragma once

#include <optional>
#include <string_view>

#include "num/number_text.h"  // parse_float_text, which float() reads with
#include "py/value.h"

namespace dwem {

// x[k] for a str (by code point), list, tuple, dict or re.Match. There are no
// slices: a key is one index or one dict key.
PyResult py_getitem(const PyValue& container, const PyValue& key);
// x[k] for the str k of this text, as py_getitem gives it; a dict is searched
// without making the str.
PyResult py_getitem_text(const PyValue& container, std::string_view key);
// x[k] = v for a list or dict; a missing dict key appends a pair. A failed
// assignment leaves the target unchanged.
Status py_setitem(const PyValue& target, const PyValue& key, PyValue value);

PyResult py_float(const PyValue& x);
// int(x): truncates numbers toward zero, reads base-10 text of at most 4300 digits.
PyResult py_int(const PyValue& x);
PyResult py_abs(const PyValue& x);
PyResult py_len(const PyValue& x);
// sum(iterable, start); an absent start is the int 0. Integers stay exact and
// floats are summed with compensation; anything else goes through +.
PyResult py_sum(const PyValue& iterable, std::optional<PyValue> start = std::nullopt);
// min(a, b), or max(a, b) when `max` is set; among equal values the first wins.
PyResult py_min_max(const PyValue& a, const PyValue& b, bool max);
// item in container.
Result<bool> py_in(const PyValue& container, const PyValue& item);


}  // namespace dwem
