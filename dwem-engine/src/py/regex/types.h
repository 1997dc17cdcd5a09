// Payloads of re.Pattern and re.Match values. Spans are byte ranges of the
// UTF-8 text; what users see is counted in code points.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "py/value.h"

namespace dwem {

// The compiled forms of a pattern, owned by the regular-expression module.
struct CompiledForms;

using GroupNames = std::vector<std::pair<std::string, std::size_t>>;  // (name, group number) in group order
using ByteSpan = std::optional<std::pair<std::size_t, std::size_t>>;  // absent: the group did not take part

struct RePattern final : Object {
  std::string source;  // the pattern text as given
  std::shared_ptr<const CompiledForms> forms;
  std::size_t group_count = 0;  // group 0 not counted
  GroupNames group_names;
};

struct ReMatch final : Object {
  PyValue text;                // the searched str
  std::vector<ByteSpan> spans;  // groups 0..group count; group 0 is the whole match
  GroupNames group_names;
};

}  // namespace dwem
