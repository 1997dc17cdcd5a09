// Key, character and mouse-button events as the window system reports them,
// handed to Dear ImGui in their order. Dear ImGui 1.86 reads keys, buttons and
// modifier flags as held-or-not once per frame, and a frame's characters
// before its keys and clicks. So each frame takes the events in order as long
// as the toolkit would read them as they happened, and stops (the rest waits
// for the next frames) at the first event that:
//  - changes a key or button already changed in this frame: a press and its
//    release would cancel out;
//  - changes a modifier (Ctrl, Shift, Alt, Super) after a key press, a
//    character or a button change of this frame: each is seen with the
//    modifiers held when it happened;
//  - is a character after a press that typed nothing (Backspace, an arrow,
//    Enter, Ctrl+A...), which the toolkit would apply after the character;
//  - is a second press that typed nothing: a text box acts on one such key
//    a frame;
//  - is a character in the frame right after one that took such a press or
//    a button change: that press or click may move the keyboard focus (Ctrl+K,
//    Tab, a page that opens), which the toolkit carries out in the next
//    frame, and a text box drops the characters of the frame it takes the
//    focus in;
//  - is a key press or a character after a button change, or a button change
//    after a key press or a character: the toolkit reads the clicks and the
//    typing of one frame in no fixed order.
// A press that typed a character (the window system reports the character
// right after it) goes with that character, or waits with it. Such a press
// and its release act on nothing in the toolkit and count as no change of
// the key: a frame takes every character typed before it, with the keys that
// typed them, "aa" included. Other key releases join any frame. The
// pointer's position and the wheel are not queued: the backend hands them
// over as they stand.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

struct ImGuiIO;

namespace qelmor {

class KeyEventQueue {
 public:
  // A key pressed (`down`) or released; key codes index io.KeysDown.
  void key(int code, bool down);
  void character(unsigned int c);
  // A mouse button (0 left, 1 right, 2 middle...) pressed or released.
  void mouse_button(int button, bool down);

  // Applies the events that fit in this frame; call after the platform
  // backend's NewFrame (which writes the buttons as they stand now) and before
  // ImGui::NewFrame. The modifier flags follow the Ctrl, Shift, Alt and Super
  // keys held. True when at least one event was applied.
  bool apply(ImGuiIO& io);

  bool pending() const { return !events_.empty(); }

 private:
  struct Event {
    enum class Kind : std::uint8_t { KeyDown, KeyUp, Char, ButtonDown, ButtonUp } kind;
    unsigned int value;  // the key code, the character or the button
  };
  std::deque<Event> events_;
  std::array<bool, 5> buttons_{};  // held, as the frames have seen them
  bool focus_may_move_ = false;     // the last frame took a press that typed nothing, or a click
};

}  // namespace qelmor
