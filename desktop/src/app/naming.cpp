#include "app/naming.h"

namespace qelmor {

namespace {

// The display name of the carried model's index entry. The model index reader
// takes this over when it lands; its one entry names the model so.
std::optional<std::string_view> carried_model_display_name() { return "Human Physiology"; }

}  // namespace

std::string window_title_for(std::optional<std::string_view> display_name) {
  if (!display_name) return "QELMOR";
  return "QELMOR " + std::string(*display_name);
}

std::string window_title() { return window_title_for(carried_model_display_name()); }

std::string program_name() { return "qelmor-" + std::string("human-physiology"); }

}  // namespace qelmor
