// Key and character events as the window system reports them, handed to Dear
// ImGui in their order. Dear ImGui 1.86 reads keys as held-or-not once per
// frame, so a press and its release reported between two frames would cancel
// out and the press be lost: each frame takes the events in order up to the
// first that would change a key already changed in that frame, or a character
// that follows a key (Dear ImGui reads a frame's characters before its keys),
// and the rest wait for the next frames.
#pragma once

#include <cstdint>
#include <deque>

struct ImGuiIO;

namespace qelmor {

class KeyEventQueue {
 public:
  // A key pressed (`down`) or released; key codes index io.KeysDown.
  void key(int code, bool down);
  void character(unsigned int c);

  // Applies the events that fit in this frame; call before ImGui::NewFrame.
  // The modifier flags follow the Ctrl, Shift, Alt and Super keys held.
  void apply(ImGuiIO& io);

  bool pending() const { return !events_.empty(); }

 private:
  struct Event {
    enum class Kind : std::uint8_t { Down, Up, Char } kind;
    unsigned int value;  // the key code, or the character
  };
  std::deque<Event> events_;
};

}  // namespace qelmor
