// The names by which the window and the program name themselves.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qelmor {

// "QELMOR " and the display name of the carried model, or "QELMOR" alone when
// the model has no display name.
std::string window_title();
std::string window_title_for(std::optional<std::string_view> display_name);

// "qelmor-human-physiology": the application id and the name in the usage line.
std::string program_name();

// The number in decimal with a comma before every group of three digits from
// the right: 1234567 gives "1,234,567".
std::string group_thousands(unsigned long long n);

}  // namespace qelmor
