// The program's window: GLFW with an OpenGL 3 context and Dear ImGui on top.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/cli.h"

namespace qelmor {

inline constexpr int kWindowWidth = 1320;
inline constexpr int kWindowHeight = 860;
inline constexpr int kWindowMinWidth = 760;
inline constexpr int kWindowMinHeight = 520;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // straight alpha, rows top to bottom
};

// The program's icon, decoded from the PNG carried in the binary; none when it
// does not decode.
std::optional<Image> window_icon();
std::optional<Image> decode_png(std::span<const std::uint8_t> png);

// Wakes the window's loop from its wait for events so that it draws again;
// callable from any thread once the window is open (workers call it after
// sending their result).
void wake_window();

// The last error GLFW reported, kept for the window-failure message; safe
// from any thread (GLFW reports on the thread that called it).
void record_glfw_error(const char* description) noexcept;
std::string last_glfw_error();

// Opens the window and runs it until it is closed. Returns the reason when the
// window could not be opened.
std::optional<std::string> run_window(StartOptions options);

}  // namespace qelmor
