#include "app/window.h"

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <stb_image.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "app/app_state.h"
#include "app/frame.h"
#include "app/frame_pacer.h"
#include "app/key_queue.h"
#include "app/panels.h"
#include "data/naming.h"
#include "app/theme.h"
#include "fonts.h"

// Past OpenGL 1.1, which is all that some systems' headers declare.
#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif
#ifndef GL_R8
#define GL_R8 0x8229
#endif
#ifndef GL_TEXTURE_SWIZZLE_RGBA
#define GL_TEXTURE_SWIZZLE_RGBA 0x8E46
#endif

extern "C" const std::uint8_t qelmor_icon[];
extern "C" const unsigned long long qelmor_icon_size;

namespace qelmor {

namespace {

// GLFW reports errors on whichever thread calls it, and workers call
// glfwPostEmptyEvent: the last error is kept under a lock, in a buffer that
// needs no memory.
std::mutex& glfw_error_mutex() {
  static std::mutex m;
  return m;
}
char glfw_error_text[512];

void remember_glfw_error(int, const char* description) { record_glfw_error(description); }

std::string glfw_failure(const char* what) {
  std::string last = last_glfw_error();
  return last.empty() ? std::string(what) : last;
}

// Benchmarks time the start to the first drawn frame: when this variable names
// an open descriptor, one byte is written to it once the first frame is on the
// screen.
void report_first_frame() {
  const char* fd_text = std::getenv("QELMOR_FIRST_FRAME_FD");
  if (fd_text == nullptr) return;
  const int fd = std::atoi(fd_text);
  if (fd <= 2) return;
  const char byte = 1;
  if (write(fd, &byte, 1) != 1) return;
  close(fd);
}

// Workers outlive the window (they are never joined): a wake-up after GLFW is
// gone must not reach it.
std::mutex& window_mutex() {
  static std::mutex m;
  return m;
}
bool window_open = false;

void set_window_open(bool open) {
  const std::lock_guard<std::mutex> lock(window_mutex());
  window_open = open;
}

struct GlfwSession {
  ~GlfwSession() {
    set_window_open(false);
    glfwTerminate();
  }
};

// Figure textures in OpenGL: straight RGBA, which the renderer blends as it
// is, linear filtering, clamped edges, no mipmaps.
class GlTextures : public TextureStore {
 public:
  std::uintptr_t make(const FigureBitmap& bitmap, std::string_view) override {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0) return 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(bitmap.width), static_cast<GLsizei>(bitmap.height), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, bitmap.pixels.data());
    return texture;
  }
  // A page may be dropped in the middle of a frame whose draw data already
  // names its textures: they go once that frame is on the screen.
  void release(std::uintptr_t texture) override { released_.push_back(static_cast<GLuint>(texture)); }
  // True when textures went.
  bool collect() {
    if (released_.empty()) return false;
    glDeleteTextures(static_cast<GLsizei>(released_.size()), released_.data());
    released_.clear();
    return true;
  }

 private:
  std::vector<GLuint> released_;
};

// Texture swizzles are core from OpenGL 3.3 and an extension before it.
bool has_texture_swizzle(GLFWwindow* window) {
  const int major = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MAJOR);
  const int minor = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MINOR);
  return major > 3 || (major == 3 && minor >= 3) || glfwExtensionSupported("GL_ARB_texture_swizzle") == GLFW_TRUE;
}

// The font atlas as a one-channel texture read as white with the glyphs'
// coverage for alpha (a texture swizzle): what the renderer's RGBA atlas
// holds, in a quarter of the memory and of the upload before the first frame.
// The renderer makes its own RGBA texture with its device objects; it is
// handed a one-pixel atlas for that and its texture is replaced at once.
// Without swizzles the renderer keeps its RGBA atlas. Returns the texture
// made here (0 when the renderer's own is used).
GLuint make_font_texture(ImFontAtlas& atlas, bool swizzled) {
  if (!swizzled) {
    (void)ImGui_ImplOpenGL3_CreateDeviceObjects();
    return 0;
  }
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
  unsigned int one_pixel = 0xFFFFFFFFu;
  const int saved_width = atlas.TexWidth, saved_height = atlas.TexHeight;
  atlas.TexPixelsRGBA32 = &one_pixel;
  atlas.TexWidth = atlas.TexHeight = 1;
  const bool made = ImGui_ImplOpenGL3_CreateDeviceObjects();
  atlas.TexPixelsRGBA32 = nullptr;
  atlas.TexWidth = saved_width;
  atlas.TexHeight = saved_height;
  if (!made) return 0;
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)));
  return texture;
}

// The atlas's pixels, once the font texture holds all it ever will.
void drop_font_pixels(ImFontAtlas& atlas) {
  atlas.ClearTexData();
  // The rasterising thread's heap held its scratch.
  release_free_memory();
}

// The atlas's pixels into the font texture again, once it holds every
// character. `texture` is the one-channel texture made above, whose settings
// stay; 0 means the renderer keeps its own RGBA atlas, which it makes anew.
void upload_font_pixels(ImFontAtlas& atlas, GLuint texture) {
  if (texture == 0) {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    (void)ImGui_ImplOpenGL3_CreateFontsTexture();
  } else {
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  }
  drop_font_pixels(atlas);
}

// Adds the rest of the characters once they are rasterised. Then, or once
// they will never come, the texture holds all it ever will and the atlas's
// pixels go; the finished rasteriser goes with them.
void complete_font_texture(std::optional<CompleteAtlas>& complete, ImFontAtlas& atlas, GLuint texture) {
  if (!complete) return;
  switch (complete->take_into(atlas)) {
    case CompleteAtlas::Taken::Pending: return;
    case CompleteAtlas::Taken::Added: upload_font_pixels(atlas, texture); break;
    case CompleteAtlas::Taken::Never: drop_font_pixels(atlas); break;
  }
  complete.reset();
}

// Key, character and mouse-button events wait in order for the frames that
// hand them to Dear ImGui; the backend's own callbacks would set a key's
// state at once and lose a press released before the next frame.
KeyEventQueue& key_events() {
  static KeyEventQueue queue;
  return queue;
}

void queue_key(GLFWwindow*, int key, int, int action, int) {
  // Dear ImGui repeats held keys itself.
  if (action == GLFW_PRESS || action == GLFW_RELEASE) key_events().key(key, action == GLFW_PRESS);
}

void queue_character(GLFWwindow*, unsigned int c) { key_events().character(c); }

// The backend's own button callback only remembers a press for the next
// frame: a release that follows within that frame, and a second click before
// it, would be lost.
void queue_mouse_button(GLFWwindow*, int button, int action, int) {
  key_events().mouse_button(button, action == GLFW_PRESS);
}

}  // namespace

void record_glfw_error(const char* description) noexcept {
  const std::lock_guard<std::mutex> lock(glfw_error_mutex());
  std::snprintf(glfw_error_text, sizeof glfw_error_text, "%s", description != nullptr ? description : "");
}

std::string last_glfw_error() {
  const std::lock_guard<std::mutex> lock(glfw_error_mutex());
  return glfw_error_text;
}

void wake_window() {
  const std::lock_guard<std::mutex> lock(window_mutex());
  if (window_open) glfwPostEmptyEvent();
}

std::optional<Image> decode_png(std::span<const std::uint8_t> png) {
  int w = 0, h = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4), stbi_image_free);
  if (!pixels || w <= 0 || h <= 0) return std::nullopt;
  Image image{w, h, {}};
  image.rgba.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  return image;
}

std::optional<Image> window_icon() {
  return decode_png({qelmor_icon, static_cast<std::size_t>(qelmor_icon_size)});
}

namespace {

// The toolkit's settings for a program that writes no files and draws only
// after events.
void configure_toolkit(ImGuiIO& io) {
  io.IniFilename = nullptr;  // the program writes no files
  io.LogFilename = nullptr;
  // The window draws only after events, so a blinking caret would freeze in
  // whichever phase the last frame left it: it stays on instead.
  io.ConfigInputTextCursorBlink = false;
  // The atlas's height is rounded up to a power of two unless told otherwise,
  // which adds a fifth of unused texture to upload before the first frame.
  io.Fonts->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
}

// The main window with an OpenGL 3.3 core context (else 3.2, where texture
// swizzles may be missing) made current, its size limits and its icon; null
// when it cannot be created.
GLFWwindow* open_main_window() {
  const std::string title = window_title();
  const std::string app_id = program_name();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, app_id.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, app_id.c_str());
  GLFWwindow* window = nullptr;
  for (const int minor : {3, 2}) {
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, minor);
    window = glfwCreateWindow(kWindowWidth, kWindowHeight, title.c_str(), nullptr, nullptr);
    if (window != nullptr) break;
  }
  if (window == nullptr) return nullptr;
  set_window_open(true);
  glfwSetWindowSizeLimits(window, kWindowMinWidth, kWindowMinHeight, GLFW_DONT_CARE, GLFW_DONT_CARE);
  if (auto icon = window_icon()) {
    GLFWimage image{icon->width, icon->height, icon->rgba.data()};
    glfwSetWindowIcon(window, 1, &image);
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  return window;
}

// Waits as the pacer asks: not at all while frames are still changing, at
// the spinner's rate while a computation runs, else until the next event.
void wait_as_paced(FramePacer& pacer, FramePacer::Next next) {
  switch (next) {
    case FramePacer::Next::Draw:
      glfwPollEvents();
      break;
    case FramePacer::Next::WaitBriefly:
      // The spinner of a running computation turns at a modest rate.
      glfwWaitEventsTimeout(1.0 / 30);
      pacer.woke();
      break;
    case FramePacer::Next::WaitForEvents:
      glfwWaitEvents();
      pacer.woke();
      break;
  }
}

// One frame: the queued keys, the application's update, the drawing and the
// swap; returns what the pacer makes of it.
FramePacer::Next draw_frame(GLFWwindow* window, AppState& app, ImGuiIO& io, GlTextures& textures, FramePacer& pacer) {
  const ImVec2 pointer_before = io.MousePos;
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  // After the backend, which writes the buttons as they stand now.
  const bool took_input = key_events().apply(io);
  // Input that reached the toolkit while the loop kept drawing counts like a
  // wake-up: hover and tooltips settle over the frames after it.
  if (took_input || io.MousePos.x != pointer_before.x || io.MousePos.y != pointer_before.y || io.MouseWheel != 0 ||
      io.MouseWheelH != 0) {
    pacer.woke();
  }
  ImGui::NewFrame();
  app_update(app);
  ImGui::Render();
  // The panels cover the window, but a fractional edge would show whatever
  // the buffer held.
  const Rgb bg = palette(app.dark).bg;
  glClearColor(bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  // A software renderer keeps textures in the process's own memory: what
  // the released ones held goes back to the system with them.
  if (textures.collect()) release_free_memory();
  glfwSwapBuffers(window);
  return pacer.after_frame(draw_data_fingerprint(ImGui::GetDrawData()), app_is_animating(app),
                           key_events().pending());
}

// What follows the first frame on the screen.
void after_first_frame(AppState& app, ImGuiIO& io) {
  report_first_frame();
  // The font texture is on the GPU now. The rest of the characters go below
  // the atlas's one-channel pixels, which stay until then (or until they
  // will not come); a four-channel copy made for the renderer is not needed
  // again.
  if (io.Fonts->TexPixelsRGBA32 != nullptr) {
    IM_FREE(io.Fonts->TexPixelsRGBA32);
    io.Fonts->TexPixelsRGBA32 = nullptr;
  }
  // Loading the model and its question index (some 15 ms) would compete
  // with the first frame for the processors: it starts once that frame
  // is on the screen. A warm-up that cannot start only makes the first
  // question slower.
  (void)app.services.spawn(warm_up_engine);
}

}  // namespace

std::optional<std::string> run_window(StartOptions options) {
#ifdef __GLIBC__
  // Figure bitmaps and textures are a few MB each and come and go with every
  // computation. malloc would raise its mapping threshold after the first is
  // freed and take the later ones from its heaps, which then keep growing
  // with the holes they leave; mapped each on its own, each goes back to the
  // system when freed.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
  // Asked first, so that the answer is in by the time the theme is chosen.
  auto system_theme = std::make_shared<SystemThemeQuery>(wake_window);
  // Rasterising the fonts takes about as long as opening the window, so the
  // atlas is built on a thread of its own meanwhile. Nothing else touches
  // Dear ImGui until the thread is joined.
  IMGUI_CHECKVERSION();
  ImGuiContext* imgui = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  configure_toolkit(io);
  const FontSet fonts = install_fonts(*io.Fonts);
  std::thread atlas_builder([atlas = io.Fonts] {
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas->GetTexDataAsAlpha8(&pixels, &width, &height);
    release_font_copies(*atlas);
  });
  struct Joined {
    std::thread& thread;
    ImGuiContext* context;
    ~Joined() {
      if (thread.joinable()) thread.join();
      ImGui::DestroyContext(context);
    }
  } joined{atlas_builder, imgui};

  glfwSetErrorCallback(remember_glfw_error);
  if (!glfwInit()) return glfw_failure("the windowing system is not available");
  GlfwSession session;
  GLFWwindow* window = open_main_window();
  if (window == nullptr) return glfw_failure("the window could not be created");

  atlas_builder.join();
  AppServices services;
  services.repaint = wake_window;
  services.warm_up = false;  // started after the first frame
  services.system_theme = std::move(system_theme);
  const auto textures = std::make_shared<GlTextures>();
  services.textures = textures;
  // The state (and the page textures in it) goes before the context does.
  std::optional<AppState> app_holder(create_app(fonts, std::move(options), std::move(services)));
  AppState& app = *app_holder;
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 150");
  const GLuint font_texture = make_font_texture(*io.Fonts, has_texture_swizzle(window));
  glfwSetKeyCallback(window, queue_key);
  glfwSetCharCallback(window, queue_character);
  glfwSetMouseButtonCallback(window, queue_mouse_button);

  FramePacer pacer;
  FramePacer::Next next = FramePacer::Next::Draw;
  bool first = true;
  // The first frame shows the common characters; the rest of the faces' are
  // rasterised once it is on the screen, and added between frames.
  std::optional<CompleteAtlas> complete_fonts;
  while (!glfwWindowShouldClose(window)) {
    wait_as_paced(pacer, next);
    complete_font_texture(complete_fonts, *io.Fonts, font_texture);
    next = draw_frame(window, app, io, *textures, pacer);
    if (first) {
      first = false;
      after_first_frame(app, io);
      complete_fonts.emplace(*io.Fonts, fonts, wake_window);
      // A thread that could not start lets the pixels go at once.
      complete_font_texture(complete_fonts, *io.Fonts, font_texture);
    }
  }

  // Its thread is joined here, before the window and the context go.
  complete_fonts.reset();
  app_holder.reset();
  textures->collect();
  if (font_texture != 0) glDeleteTextures(1, &font_texture);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  glfwDestroyWindow(window);
  return std::nullopt;
}

}  // namespace qelmor
