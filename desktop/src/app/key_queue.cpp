#include "app/key_queue.h"

#include <imgui.h>

#include <bitset>

namespace qelmor {

namespace {

// GLFW's codes of the modifier keys, left and right.
constexpr int kLeftShift = 340, kLeftControl = 341, kLeftAlt = 342, kLeftSuper = 343;
constexpr int kRightShift = 344, kRightControl = 345, kRightAlt = 346, kRightSuper = 347;

constexpr int kKeyCount = static_cast<int>(sizeof(ImGuiIO::KeysDown) / sizeof(bool));

}  // namespace

void KeyEventQueue::key(int code, bool down) {
  if (code < 0 || code >= kKeyCount) return;
  events_.push_back({down ? Event::Kind::Down : Event::Kind::Up, static_cast<unsigned int>(code)});
}

void KeyEventQueue::character(unsigned int c) { events_.push_back({Event::Kind::Char, c}); }

void KeyEventQueue::apply(ImGuiIO& io) {
  std::bitset<kKeyCount> changed;
  bool any_key = false;
  while (!events_.empty()) {
    const Event e = events_.front();
    if (e.kind == Event::Kind::Char) {
      if (any_key) break;
      io.AddInputCharacter(e.value);
    } else {
      if (changed[e.value]) break;
      changed[e.value] = true;
      any_key = true;
      io.KeysDown[e.value] = e.kind == Event::Kind::Down;
    }
    events_.pop_front();
  }
  io.KeyCtrl = io.KeysDown[kLeftControl] || io.KeysDown[kRightControl];
  io.KeyShift = io.KeysDown[kLeftShift] || io.KeysDown[kRightShift];
  io.KeyAlt = io.KeysDown[kLeftAlt] || io.KeysDown[kRightAlt];
  io.KeySuper = io.KeysDown[kLeftSuper] || io.KeysDown[kRightSuper];
}

}  // namespace qelmor
