// Equality, ordering and identity of runtime values. Equality never fails and
// underlies every dict lookup, membership test and set operation.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "py/value.h"

namespace dwem {

enum class Ordering { Less, Equal, Greater };

// Python ==; every error met inside counts as not equal. Charges no work. A
// container is equal to itself at once; two containers nested past the
// nesting limit (each holding itself) end the computation with Python's
// RecursionError text, as equality has no error to give.
bool py_eq(const PyValue& a, const PyValue& b);
// a < b and a <= b; each charges one unit of work.
Result<bool> py_lt(const PyValue& a, const PyValue& b);
Result<bool> py_le(const PyValue& a, const PyValue& b);
// The three-way ordering shared by < and <= and by lists and tuples item by item.
Result<Ordering> py_order(const PyValue& a, const PyValue& b);
// Exact ordering when one operand is a big int or a Fraction, against a bool,
// int, big int, Fraction or float; none means unordered (a NaN). A non-number
// gives Type "unsupported operand for <".
Result<std::optional<Ordering>> exact_order(const PyValue& a, const PyValue& b);
// Ordering through multi-precision floats; none when either operand is not a
// number of the multi-precision layer or is NaN.
std::optional<Ordering> mpf_order(const PyValue& a, const PyValue& b);
// The position among a dict's pairs of the key equal to `key` (Python ==), or
// none. A str equals only a str, so a str key is matched by its text; any
// other key goes through py_eq.
std::optional<std::size_t> dict_key_position(std::span<const std::pair<PyValue, PyValue>> pairs, const PyValue& key);
// The position of the str key with this text, as dict_key_position finds a str
// key of the text, without the str.
std::optional<std::size_t> dict_text_position(std::span<const std::pair<PyValue, PyValue>> pairs,
                                              std::string_view text);
// The same, looking first at `expected`, where callers that know the order the
// dict was filled in mostly find the key. Keys are distinct, so a match there
// is the only one.
std::optional<std::size_t> dict_text_position(std::span<const std::pair<PyValue, PyValue>> pairs,
                                              std::string_view text, std::size_t expected);
// The position of a key among a dict's pairs, a str key found by its text.
std::optional<std::size_t> dict_key_position(const DictObject& dict, const PyValue& key);
// Python's `is`.
bool py_is(const PyValue& a, const PyValue& b);
// Every item of set a equals some item of set b.
bool is_subset(const PyValue& a, const PyValue& b);

}  // namespace dwem
