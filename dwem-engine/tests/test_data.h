// Reading the tables of expected results under tests/data.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace dwem::testing {

// The non-blank lines of a data file that do not start with '#'.
inline std::vector<std::string> data_lines(const std::string& name) {
  std::ifstream in(std::string(DWEM_TEST_DATA) + "/" + name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

inline std::vector<std::string> split_blanks(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string f; in >> f;) fields.push_back(f);
  return fields;
}

}  // namespace dwem::testing
