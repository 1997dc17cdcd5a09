// When the window draws: Dear ImGui settles hover, focus, scrollbars and
// window sizes over a few frames after anything changes (a window or tooltip
// that appears is hidden in its first frame), so after every wake-up and
// every frame that took input the loop keeps drawing until three frames in a
// row come out the same, counted from there, and only then sleeps until the
// next event. Input still queued for later frames keeps it drawing. While
// something moves by itself (a computation's spinner) it draws at a modest
// rate instead.
#pragma once

#include <cstdint>

struct ImDrawData;

namespace qelmor {

class FramePacer {
 public:
  enum class Next { Draw, WaitBriefly, WaitForEvents };

  // The loop woke up (an event, or the end of a brief wait), or the coming
  // frame takes input: the frames that follow count afresh.
  void woke() {
    fresh_ = true;
    since_wake_ = 0;
  }

  // After a frame: what it drew (`fingerprint`), whether something on the
  // screen animates, and whether input is still queued for later frames.
  Next after_frame(std::uint64_t fingerprint, bool animating, bool input_pending);

  // Identical frames in a row that count as settled.
  static constexpr int kSettledFrames = 3;
  // Frames drawn after a wake-up (or the last input) before the pacer gives
  // up waiting for the screen to settle (a layout that flips between two
  // states for ever).
  static constexpr int kMostFramesPerWake = 60;

 private:
  std::uint64_t last_ = 0;
  int same_ = 0;  // frames in a row like the one before, since the last wake
  int since_wake_ = 0;
  bool fresh_ = true;  // the next frame is the first after a wake
};

// A digest of everything a frame draws: vertices, indices, textures and clips.
std::uint64_t draw_data_fingerprint(const ImDrawData* data);

}  // namespace qelmor
