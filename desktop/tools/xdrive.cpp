// Drives a window of a virtual X server for the screenshot scripts, without a
// window manager or the XTest extension:
//   xdrive resize <window> <width> <height>
//   xdrive click <window> <x> <y>      (focuses the window, moves the pointer
//                                        there and sends a left click)
//   xdrive close <window>              (asks it to close, as a window manager
//                                        does when its close button is pressed)
// The window is given as xwininfo prints it (0x...).
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <chrono>

namespace {

void button(Display* display, Window window, int x, int y, int type) {
  XEvent event{};
  event.xbutton.type = type;
  event.xbutton.display = display;
  event.xbutton.window = window;
  event.xbutton.root = DefaultRootWindow(display);
  event.xbutton.subwindow = None;
  event.xbutton.time = CurrentTime;
  event.xbutton.x = x;
  event.xbutton.y = y;
  event.xbutton.same_screen = True;
  event.xbutton.button = Button1;
  event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
  XSendEvent(display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
  XFlush(display);
}

// WM_DELETE_WINDOW in a WM_PROTOCOLS message.
void ask_to_close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.display = display;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
}

}  // namespace

int main(int argc, char** argv) {
  const bool close = argc == 3 && std::strcmp(argv[1], "close") == 0;
  if (argc != 5 && !close) {
    std::fprintf(stderr, "usage: xdrive resize|click <window> <a> <b> | xdrive close <window>\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "xdrive: no display\n");
    return 1;
  }
  const Window window = std::strtoul(argv[2], nullptr, 0);
  if (close) {
    ask_to_close(display, window);
    XCloseDisplay(display);
    return 0;
  }
  const int a = std::atoi(argv[3]), b = std::atoi(argv[4]);
  const std::string command = argv[1];
  if (command == "resize") {
    XResizeWindow(display, window, static_cast<unsigned>(a), static_cast<unsigned>(b));
    XSync(display, False);
  } else if (command == "click") {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XWarpPointer(display, None, window, 0, 0, 0, 0, a, b);
    XSync(display, False);
    // The program draws a frame or two with the pointer over the spot (the
    // toolkit settles its hover state) before the press arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    button(display, window, a, b, ButtonPress);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    button(display, window, a, b, ButtonRelease);
    XSync(display, False);
  } else {
    std::fprintf(stderr, "xdrive: unknown command %s\n", argv[1]);
    XCloseDisplay(display);
    return 2;
  }
  XCloseDisplay(display);
  return 0;
}
