// Texts that hold logic, recognised without understanding it: a list of
// truth values assigned to named variables ("a = 1, b = false"), or a logic
// formula over named variables ("(a and b) -> c"), and the substitution that
// writes true and false literals into a formula.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dwem {

// One assignment: the name as written and the byte span of its value.
struct Assignment {
  std::string name;
  std::size_t value_start = 0;
  std::size_t value_end = 0;  // exclusive
};

// One occurrence of a variable in a formula (byte span, name as written).
struct VariableOccurrence {
  std::size_t start = 0;
  std::size_t end = 0;  // exclusive
  std::string name;
};

struct LogicFormula {
  std::vector<std::string> variables;  // distinct, ascending by bytes
  std::vector<VariableOccurrence> occurrences;  // in text order
};

// 1 to 6 assignments in text order, or none.
std::optional<std::vector<Assignment>> read_assignment_list(std::string_view text);
// A formula with at least one operator and 1 to 6 distinct variables, or none.
std::optional<LogicFormula> read_logic_formula(std::string_view text);
// The formula with each occurrence replaced by the literal of its name's bit
// (a name without a bit counts as 0).
std::string substitute_variables(std::string_view text, const std::vector<VariableOccurrence>& occurrences,
                                 const std::function<int(std::string_view)>& bit, std::string_view true_literal,
                                 std::string_view false_literal);

}  // namespace dwem
