// The figure font setup: a private fontconfig configuration that holds only
// the three DejaVu faces the program carries (Sans, Sans Bold, Sans Mono),
// with sans-serif and serif mapped to DejaVu Sans and monospace to DejaVu
// Sans Mono. No installed font is ever searched: the configuration reads no
// configuration file and no font directory.
#pragma once

#include <fontconfig/fontconfig.h>

namespace qelmor {

// The setup, built once per process on first use (other threads wait), then
// shared read-only. It is also made fontconfig's current configuration.
FcConfig* figure_font_config();

// Makes the calling thread's pango font map (the one librsvg lays text out
// with) one of the figure font setup. Each rendering thread has its own map:
// a map shared between threads corrupts memory.
void use_figure_fonts_on_this_thread();

}  // namespace qelmor
