// Cards: the boxes of the central panel, a frame filled with the palette's
// `card` colour, a 1-point `border` outline, 16 points of inner margin and a
// corner radius of 10, as tall as their content.
#pragma once

#include <imgui.h>

#include <optional>

#include "app/theme.h"
#include "app/widgets.h"

namespace qelmor {

class Card {
 public:
  // Starts the card at the cursor, `width` wide (the available width when 0).
  explicit Card(const Palette& palette, float width = 0);
  ~Card();
  Card(const Card&) = delete;
  Card& operator=(const Card&) = delete;

 private:
  const Palette& palette_;
  ImVec2 start_;
  float width_;
  ImDrawListSplitter splitter_;
  std::optional<RegionRight> region_;
};

}  // namespace qelmor
