// The window's input queue: which of the events reported between two frames
// each frame hands to Dear ImGui, and what a text box makes of them.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <cctype>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/key_queue.h"
#include "fonts.h"
#include "window_context.h"

namespace qelmor {
namespace {

// GLFW's key codes of the keys the cases use; letters are their upper-case
// ASCII codes.
struct NamedKey {
  const char* name;
  int code;
};
constexpr NamedKey kKeys[] = {{"Shift", 340}, {"Ctrl", 341}, {"Alt", 342},   {"Enter", 257},
                              {"Bksp", 259},  {"Left", 263}, {"Down", 264}};

int key_code(std::string_view name) {
  for (const NamedKey& k : kKeys) {
    if (name == k.name) return k.code;
  }
  return name.size() == 1 ? std::toupper(static_cast<unsigned char>(name[0])) : -1;
}

std::string key_name(int code) {
  for (const NamedKey& k : kKeys) {
    if (code == k.code) return k.name;
  }
  return std::string(1, static_cast<char>(code));
}

// Queues the events of a script, in order, and runs `frame` at each "|"
// (a frame drawn before the later events arrive). Tokens:
//   Name+ / Name-   a key pressed or released (Ctrl, Shift, Bksp, K, ...);
//   Mouse+ / Mouse- the left button pressed or released;
//   'c'             the character c alone;
//   "text"          the text typed as the window system reports it: for
//                   each letter its key's press, its character, its release.
template <typename Frame>
void queue_script(KeyEventQueue& queue, std::string_view script, Frame frame) {
  std::istringstream in{std::string(script)};
  std::string token;
  while (in >> token) {
    if (token == "|") {
      frame();
    } else if (token.front() == '\'') {
      queue.character(static_cast<unsigned char>(token[1]));
    } else if (token.front() == '"') {
      for (char c : token.substr(1, token.size() - 2)) {
        const int code = std::toupper(static_cast<unsigned char>(c));
        queue.key(code, true);
        queue.character(static_cast<unsigned char>(c));
        queue.key(code, false);
      }
    } else {
      const bool down = token.back() == '+';
      const std::string name = token.substr(0, token.size() - 1);
      if (name == "Mouse") {
        queue.mouse_button(0, down);
      } else {
        ASSERT_GE(key_code(name), 0) << name;
        queue.key(key_code(name), down);
      }
    }
  }
}

// What one frame hands over: the keys and the left button held, then the
// frame's characters in quotes; "-" for nothing.
std::string frame_state(const ImGuiIO& io) {
  std::string s;
  auto add = [&](const std::string& part) { s += (s.empty() ? "" : " ") + part; };
  for (int code = 0; code < 512; ++code) {
    if (io.KeysDown[code]) add(key_name(code));
  }
  if (io.MouseDown[0]) add("Mouse");
  if (!io.InputQueueCharacters.empty()) {
    std::string text;
    for (ImWchar c : io.InputQueueCharacters) text += static_cast<char>(c);
    add("'" + text + "'");
  }
  return s.empty() ? "-" : s;
}

class InputQueue : public ::testing::Test {
 protected:
  void SetUp() override { ctx_ = create_window_context(fonts_); }
  void TearDown() override { ImGui::DestroyContext(ctx_); }

  ImGuiContext* ctx_ = nullptr;
  FontSet fonts_;
};

// Event sequences and what each frame hands over until the queue is empty.
TEST_F(InputQueue, EachFrameTakesWhatTheToolkitReadsInOrder) {
  struct Case {
    const char* name;
    const char* script;
    std::vector<std::string> frames;
  };
  const Case cases[] = {
      // Shortcuts: the letter is seen with the modifier held as it went down.
      {"Ctrl and the letter let go together", "Ctrl+ K+ Ctrl- K-", {"K Ctrl", "-"}},
      {"the letter let go first", "Ctrl+ K+ K- Ctrl-", {"K Ctrl", "-"}},
      {"Ctrl alone in a frame, then the letter and Ctrl's release", "Ctrl+ | K+ Ctrl- K-", {"Ctrl", "K Ctrl", "-"}},
      {"Ctrl let go before the letter goes down", "Ctrl+ Ctrl- K+ K-", {"Ctrl", "K", "-"}},
      {"a capital and the next letter", "Shift+ H+ 'H' H- Shift- \"i\"", {"Shift 'H'", "'i'"}},
      // Typing: every character typed before a frame goes in it.
      {"a word in one frame", "\"hello\"", {"'hello'"}},
      {"a letter twice", "\"aa\"", {"'aa'"}},
      {"a letter still held", "A+ 'a' | A-", {"A 'a'", "-"}},
      // The toolkit applies a frame's characters before its keys.
      {"a key that types nothing after characters", "\"ab\" Bksp+ Bksp- \"c\"", {"Bksp 'ab'", "-", "'c'"}},
      {"characters after Ctrl+A", "\"ab\" Ctrl+ A+ Ctrl- A- \"x\"", {"'ab'", "A Ctrl", "-", "'x'"}},
      {"Enter after the text", "\"ab\" Enter+ Enter-", {"Enter 'ab'", "-"}},
      {"quick Downs", "Down+ Down- Down+ Down-", {"Down", "-", "Down", "-"}},
      {"two keys that type nothing, held together", "Left+ Bksp+ Left- Bksp-", {"Left", "Bksp", "-"}},
      // Clicks: a press and a release, each in a frame; not mixed with typing.
      {"a quick click", "Mouse+ Mouse-", {"Mouse", "-"}},
      {"two quick clicks", "Mouse+ Mouse- Mouse+ Mouse-", {"Mouse", "-", "Mouse", "-"}},
      {"typing after a click", "Mouse+ Mouse- \"ab\"", {"Mouse", "-", "-", "'ab'"}},
      {"a click after typing", "\"ab\" Mouse+ Mouse-", {"'ab'", "Mouse", "-"}},
      {"Ctrl+click", "Ctrl+ Mouse+ Mouse- Ctrl-", {"Ctrl Mouse", "Ctrl", "-"}},
      {"a key let go during a click", "Down+ | Mouse+ Down- Mouse-", {"Down", "Mouse", "-"}},
  };
  ImGuiIO& io = ImGui::GetIO();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyEventQueue queue;
    std::vector<std::string> frames;
    auto frame = [&] {
      queue.apply(io);
      frames.push_back(frame_state(io));
      ImGui::NewFrame();
      ImGui::Render();
    };
    queue_script(queue, c.script, frame);
    for (int n = 0; n < 20 && queue.pending(); ++n) frame();
    EXPECT_EQ(frames, c.frames);
  }
}

// A text box fed by the queue ends with the text as typed, keys and
// characters in their order.
TEST_F(InputQueue, ATextBoxGetsTheEditsInTheirOrder) {
  ImGuiIO& io = ImGui::GetIO();
  io.KeyMap[ImGuiKey_LeftArrow] = 263;
  io.KeyMap[ImGuiKey_A] = 'A';
  const std::pair<const char*, const char*> cases[] = {
      {"\"ab\" Bksp+ Bksp- \"c\"", "ac"},
      {"\"ab\" Bksp+ Bksp- Bksp+ Bksp- \"cd\"", "cd"},
      {"\"ab\" Left+ Left- \"c\"", "acb"},
      {"\"ab\" Left+ \"c\" Left-", "acb"},
      {"\"abc\" Left+ Bksp+ Left- Bksp-", "ac"},
      {"\"ab\" Ctrl+ Ctrl- \"c\"", "abc"},
      {"\"hello\" Ctrl+ A+ Ctrl- A- \"x\"", "x"},
      {"\"hello\" Ctrl+ | A+ Ctrl- A- \"x\"", "x"},
      {"Shift+ H+ 'H' H- Shift- \"ello\"", "Hello"},
      {"\"aardvark\"", "aardvark"},
  };
  for (const auto& [script, expected] : cases) {
    SCOPED_TRACE(script);
    KeyEventQueue queue;
    std::string text;
    bool focus = true;
    auto frame = [&] {
      queue.apply(io);
      ImGui::NewFrame();
      ImGui::Begin(script);  // a box of its own for each case
      if (focus) ImGui::SetKeyboardFocusHere();
      focus = false;
      ImGui::InputText("##text", &text);
      ImGui::End();
      ImGui::Render();
    };
    for (int i = 0; i < 3; ++i) frame();  // the box has the focus
    queue_script(queue, script, frame);
    for (int n = 0; n < 20 && queue.pending(); ++n) frame();
    frame();
    EXPECT_EQ(text, expected);
  }
}

// Random keyboard and mouse use, reported as GLFW reports it (a letter typed
// with Ctrl up is followed by its character), against what the frames hand
// over: every character once and in order; every press that typed nothing
// and every click seen, in order, with the modifiers held when it happened and
// after exactly the characters typed before it; nothing left held that was
// let go.
TEST_F(InputQueue, RandomInputReachesTheToolkitAsItHappened) {
  constexpr int kCtrl = 341, kShift = 340, kBksp = 259;
  const int keys[] = {kCtrl, kShift, 'A', 'K', kBksp};
  // One press that typed nothing, or a button change, as the toolkit must see
  // it: what, the modifiers held, and the characters typed before it.
  struct Act {
    int what;  // a key code, or -1 for a button press and -2 for its release
    bool ctrl, shift;
    std::size_t chars_before;
    bool operator==(const Act&) const = default;
  };
  std::mt19937 random(20261213);
  ImGuiIO& io = ImGui::GetIO();
  for (int run = 0; run < 2000; ++run) {
    SCOPED_TRACE(run);
    KeyEventQueue queue;
    std::map<int, bool> held;
    bool button = false;
    std::string typed;
    std::vector<Act> expected;
    const int count = 1 + static_cast<int>(random() % 30);
    for (int n = 0; n < count; ++n) {
      const unsigned pick = random() % 6;
      if (pick == 5) {
        button = !button;
        queue.mouse_button(0, button);
        expected.push_back({button ? -1 : -2, held[kCtrl], held[kShift], typed.size()});
        continue;
      }
      const int code = keys[pick];
      held[code] = !held[code];
      queue.key(code, held[code]);
      if (!held[code] || code == kCtrl || code == kShift) continue;
      if ((code == 'A' || code == 'K') && !held[kCtrl]) {
        const char c = static_cast<char>(held[kShift] ? code : std::tolower(code));
        queue.character(static_cast<unsigned char>(c));
        typed += c;
      } else {
        expected.push_back({code, held[kCtrl], held[kShift], typed.size()});
      }
    }
    // Everything let go at the end, as a window that loses the focus reports.
    for (int code : keys) {
      if (held[code]) queue.key(code, false);
    }
    if (button) {
      queue.mouse_button(0, false);
      expected.push_back({-2, false, false, typed.size()});
    }

    std::string delivered;
    std::vector<Act> seen;
    std::map<int, bool> before;
    bool button_before = false;
    int frames = 0;
    for (; queue.pending() && frames < 2 * count + 20; ++frames) {
      queue.apply(io);
      std::string chars;
      for (ImWchar c : io.InputQueueCharacters) chars += static_cast<char>(c);
      delivered += chars;
      for (int code : {kBksp, static_cast<int>('A'), static_cast<int>('K')}) {
        // A letter pressed with Ctrl up typed, and is not a command.
        const bool command = code == kBksp || io.KeyCtrl;
        if (io.KeysDown[code] && !before[code] && command) {
          seen.push_back({code, io.KeyCtrl, io.KeyShift, delivered.size()});
        }
        before[code] = io.KeysDown[code];
      }
      if (io.MouseDown[0] != button_before) {
        EXPECT_TRUE(chars.empty()) << "characters in a frame with a click";
        seen.push_back({io.MouseDown[0] ? -1 : -2, io.KeyCtrl, io.KeyShift, delivered.size()});
        button_before = io.MouseDown[0];
      }
      ImGui::NewFrame();
      ImGui::Render();
    }
    EXPECT_FALSE(queue.pending());
    EXPECT_EQ(delivered, typed);
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].what, expected[i].what) << i;
      EXPECT_EQ(seen[i].ctrl, expected[i].ctrl) << i;
      EXPECT_EQ(seen[i].shift, expected[i].shift) << i;
      EXPECT_EQ(seen[i].chars_before, expected[i].chars_before) << i;
    }
    for (int code : keys) EXPECT_FALSE(io.KeysDown[code]) << code;
    EXPECT_FALSE(io.MouseDown[0]);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace qelmor
