// Small text helpers shared by the engine and the desktop: a symbol's kind
// name written for people, and texts joined by a separator.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dwem {

// Kind and symbol names use underscores for blanks ("blood_flow").
inline std::string blanks_for_underscores(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '_') c = ' ';
  return out;
}

inline std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace dwem
