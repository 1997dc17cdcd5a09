// The advance widths of the faces the desktop sets figure texts in (DejaVu
// Sans, Sans Bold, Sans Mono), generated at build time from the carried font
// files (tools/font_advances): for each face, the runs of consecutive code
// points that its glyphs advance by the same width, ascending, in units of
// 1/2048 em. Only figures/text.cpp reads them.
#pragma once

#include <cstddef>

namespace dwem {

struct AdvanceRun {
  char32_t first;
  char32_t last;
  unsigned short advance;
};

struct FaceAdvances {
  const AdvanceRun* runs;
  std::size_t count;
};

// Indexed by TextFace: Sans, SansBold, Mono.
extern const FaceAdvances kFaceAdvances[3];

}  // namespace dwem
