// A coerced request input as the runtime value procedure code receives.
#include "coerce/coerce.h"

namespace dwem {

// Builds a new runtime value by switching on the tag: scalars and vectors map to a single runtime
// constructor, while a matrix becomes a list of float lists and edges become a list of tuples.
PyValue input_to_py(const TypedValue& typed) {
  using Tag = TypedValue::Tag;
  switch (typed.tag()) {
    case Tag::Number: return py_float_new(std::get<double>(typed.v));
    case Tag::Integer: return py_int_new(std::get<std::int64_t>(typed.v));
    case Tag::Text: return py_str_new(std::get<std::string>(typed.v));
    case Tag::Boolean: return py_bool_new(std::get<bool>(typed.v));
    case Tag::Vector: return py_float_list_new(std::get<std::vector<double>>(typed.v));
    case Tag::Matrix: {
      std::vector<PyValue> rows;
      for (const std::vector<double>& row : std::get<TypedValue::Matrix>(typed.v))
        rows.push_back(py_float_list_new(row));
      return py_list_new(std::move(rows));
    }
    case Tag::Edges: {
      std::vector<PyValue> edges;
      for (const Edge& e : std::get<std::vector<Edge>>(typed.v)) {
        std::vector<PyValue> items{py_str_new(e.u), py_str_new(e.v)};
        // An edge without a weight stays a pair (u, v) and a weighted one becomes a triple, so one
        // list may mix both lengths.
        if (e.weight) items.push_back(py_float_new(*e.weight));
        edges.push_back(py_tuple_new(std::move(items)));
      }
      return py_list_new(std::move(edges));
    }
  }
  // Reached only when the tag matches no case above.
  return {};
}

}  // namespace dwem
