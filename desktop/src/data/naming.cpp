/*
 * Builds the window title from the kept index entry of the carried model, with a plain title when
 * no entry matches, and groups the digits of numbers.
 */
#include "data/naming.h"

#include "data/model_index.h"
#include "lib.h"

namespace qelmor {

namespace {

std::optional<std::string_view> carried_model_display_name() {
  const IndexModel* model = find_index_model(hp::kModelId);
  if (model == nullptr) return std::nullopt;
  return model->display;
}

}  // namespace

std::string window_title_for(std::optional<std::string_view> display_name) {
  if (!display_name) return "QELMOR";
  return "QELMOR " + std::string(*display_name);
}

std::string window_title() { return window_title_for(carried_model_display_name()); }

std::string program_name() { return "qelmor-" + std::string("human-physiology"); }

std::string group_thousands(unsigned long long n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const std::size_t left = digits.size() - i;  // this digit and those after it
    // For 1234567, `left` runs from 7 to 1 and commas go in at 6 and 3. The test on `i` keeps 123
    // from becoming ",123".
    if (i > 0 && left % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace qelmor
