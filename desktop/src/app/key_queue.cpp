#include "app/key_queue.h"

#include <imgui.h>

#include <bitset>

namespace qelmor {

namespace {

// GLFW's codes of the modifier keys, left and right.
constexpr int kLeftShift = 340, kLeftControl = 341, kLeftAlt = 342, kLeftSuper = 343;
constexpr int kRightShift = 344, kRightControl = 345, kRightAlt = 346, kRightSuper = 347;

constexpr int kKeyCount = static_cast<int>(sizeof(ImGuiIO::KeysDown) / sizeof(bool));
constexpr int kButtonCount = static_cast<int>(sizeof(ImGuiIO::MouseDown) / sizeof(bool));
static_assert(kButtonCount == 5);

bool is_modifier(unsigned int code) { return code >= kLeftShift && code <= kRightSuper; }

// What one frame has taken so far; each call says whether the next event may
// join it (the rules of the header) and, when it may, records it.
class FrameTake {
 public:
  explicit FrameTake(bool focus_may_move) : hold_characters_(focus_may_move) {}

  bool key(unsigned int code, bool down, bool typing) {
    if (!is_modifier(code)) {
      if (down && typing) {
        // It goes with its character; it and its release act on nothing.
        if (!character_fits()) return false;
        typed_ = true;
        typing_down_[code] = true;
        return true;
      }
      if (!down && typing_down_[code]) {
        typing_down_[code] = false;
        return true;
      }
    }
    if (keys_changed_[code]) return false;
    if (is_modifier(code)) {
      if (typed_ || clicked_) return false;
    } else if (down) {
      if (clicked_ || command_press_) return false;
      typed_ = true;
      command_press_ = true;
    }
    keys_changed_[code] = true;
    return true;
  }
  bool character() {
    if (!character_fits()) return false;
    typed_ = true;
    return true;
  }
  bool button(unsigned int b) {
    if (buttons_changed_[b] || typed_) return false;
    buttons_changed_[b] = true;
    clicked_ = true;
    return true;
  }
  // What the next frame must allow for.
  bool focus_may_move() const { return command_press_ || clicked_; }

 private:
  bool character_fits() const { return !hold_characters_ && !command_press_ && !clicked_; }

  std::bitset<kKeyCount> keys_changed_;  // by presses that typed nothing, their releases and modifiers
  std::bitset<kKeyCount> typing_down_;   // pressed in this frame, and typed
  std::bitset<kButtonCount> buttons_changed_;
  bool typed_ = false;          // a key press or a character
  bool command_press_ = false;  // a press that typed nothing
  bool clicked_ = false;        // a button changed
  bool hold_characters_;        // the frame before may have moved the focus
};

}  // namespace

void KeyEventQueue::key(int code, bool down) {
  if (code < 0 || code >= kKeyCount) return;
  events_.push_back({down ? Event::Kind::KeyDown : Event::Kind::KeyUp, static_cast<unsigned int>(code)});
}

void KeyEventQueue::character(unsigned int c) {
  if (c != 0) events_.push_back({Event::Kind::Char, c});
}

void KeyEventQueue::mouse_button(int button, bool down) {
  if (button < 0 || button >= kButtonCount) return;
  events_.push_back({down ? Event::Kind::ButtonDown : Event::Kind::ButtonUp, static_cast<unsigned int>(button)});
}

bool KeyEventQueue::apply(ImGuiIO& io) {
  FrameTake take(focus_may_move_);
  bool applied = false;
  while (!events_.empty()) {
    const Event e = events_.front();
    if (e.kind == Event::Kind::ButtonDown || e.kind == Event::Kind::ButtonUp) {
      if (!take.button(e.value)) break;
      buttons_[e.value] = e.kind == Event::Kind::ButtonDown;
    } else if (e.kind == Event::Kind::Char) {
      if (!take.character()) break;
      io.AddInputCharacter(e.value);
    } else {
      const bool down = e.kind == Event::Kind::KeyDown;
      // A press typed something when its character comes right after it (the
      // window system reports them so).
      const bool typing = events_.size() > 1 && events_[1].kind == Event::Kind::Char;
      if (!take.key(e.value, down, typing)) break;
      io.KeysDown[e.value] = down;
    }
    events_.pop_front();
    applied = true;
  }
  focus_may_move_ = take.focus_may_move();
  io.KeyCtrl = io.KeysDown[kLeftControl] || io.KeysDown[kRightControl];
  io.KeyShift = io.KeysDown[kLeftShift] || io.KeysDown[kRightShift];
  io.KeyAlt = io.KeysDown[kLeftAlt] || io.KeysDown[kRightAlt];
  io.KeySuper = io.KeysDown[kLeftSuper] || io.KeysDown[kRightSuper];
  for (int b = 0; b < kButtonCount; ++b) io.MouseDown[b] = buttons_[b];
  return applied;
}

}  // namespace qelmor
