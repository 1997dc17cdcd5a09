/*
 * Answers each formula text with an error message that quotes it.
 */
#include "pysym/formula_entry.h"

#include "py/text.h"

namespace dwem::pysym {

FormulaReading read_formula(std::string_view text) { return "cannot read the expression " + str_repr(text); }

}  // namespace dwem::pysym
