// Method calls obj.name(args) on runtime values: the one entry that picks the
// method family by the receiver's kind, and the argument rules that every
// family shares. Methods never charge the work meter.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "base/error.h"
#include "py/value.h"

namespace dwem {

// Runs the method `name` of the receiver with positional arguments, or refuses
// a name outside the receiver kind's family with Unsupported.
PyResult py_call_method(const PyValue& receiver, std::string_view name, std::span<const PyValue> args);

// A copy of argument 0; with no arguments Type "{name}() missing an argument".
PyResult method_first_arg(std::string_view name, std::span<const PyValue> args);

// The text of argument i: Type "missing argument" when it was not passed,
// Type "a str is required" when it is not a str. The view lives as long as args.
Result<std::string_view> method_text_arg(std::span<const PyValue> args, std::size_t i);

// The refusal of a name outside a family: Unsupported "{prefix}{name}", for
// example method_refusal("str.", "replace") is Unsupported "str.replace".
PyError method_refusal(std::string_view prefix, std::string_view name);

// The families of str, and of list, tuple, dict and set (receiver of that kind).
PyResult str_method(const PyValue& receiver, std::string_view name, std::span<const PyValue> args);
PyResult list_method(const PyValue& receiver, std::string_view name, std::span<const PyValue> args);
PyResult tuple_method(const PyValue& receiver, std::string_view name, std::span<const PyValue> args);
PyResult dict_method(const PyValue& receiver, std::string_view name, std::span<const PyValue> args);
PyResult set_method(const PyValue& receiver, std::string_view name, std::span<const PyValue> args);

}  // namespace dwem
