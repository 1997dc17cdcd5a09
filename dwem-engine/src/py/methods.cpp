// The method dispatcher: one kind test picks the family, the family compares
// the name whole. Also the argument rules that every family shares.
#include "py/methods.h"

#include <string>

#include "py/regex/regex.h"

namespace dwem {

// The prefix is used as it stands, with no separator added, so each caller writes its own dot:
// "method ." with the name "push" reads "method .push".
PyError method_refusal(std::string_view prefix, std::string_view name) {
  std::string text(prefix);
  text += name;
  return PyError::unsupported(std::move(text));
}

PyResult method_first_arg(std::string_view name, std::span<const PyValue> args) {
  if (args.empty()) return PyError::type(std::string(name) + "() missing an argument");
  return args[0];
}

// The count is tested before the kind, so args[i] is never read past the end; with one argument, i
// = 1 is already "missing argument".
Result<std::string_view> method_text_arg(std::span<const PyValue> args, std::size_t i) {
  if (args.size() <= i) return PyError::type("missing argument");
  if (!args[i].is(Kind::Str)) return PyError::type("a str is required");
  return args[i].as_str();
}

PyResult py_call_method(const PyValue& receiver, std::string_view name, std::span<const PyValue> args) {
  // The families take the receiver's payload without testing its kind again, so each case must
  // hand over exactly the kind its family expects.
  switch (receiver.kind()) {
    case Kind::Str: return str_method(receiver, name, args);
    case Kind::List: return list_method(receiver, name, args);
    case Kind::Tuple: return tuple_method(receiver, name, args);
    case Kind::Dict: return dict_method(receiver, name, args);
    case Kind::Set: return set_method(receiver, name, args);
    case Kind::Pattern: return pattern_method(receiver, name, args);
    case Kind::Match: return match_method(receiver, name, args);
    case Kind::Expr: return expr_method(receiver, name, args);
    case Kind::Poly: return poly_method(receiver, name, args);
    // Kinds without a family are refused here whatever the name.
    default: return method_refusal("method .", name);
  }
}

}  // namespace dwem
