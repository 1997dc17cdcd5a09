// The physiology model's identity; registration of its pack and procedures builds on it.
#pragma once

#include <string_view>

namespace hp {

inline constexpr std::string_view kModelId = "human_physiology";
inline constexpr std::string_view kModelVersion = "1.0.0";

}  // namespace hp
