/*
 * Decides after a drawn frame whether the loop draws again, waits briefly or sleeps. The digest of
 * the frame's draw data stands in for the picture, so no pixels are compared. Each call to
 * after_frame compares it with the digest of the call before, unless woke() came in between.
 */
#include "app/frame_pacer.h"

#include <imgui.h>

#include <cstring>

namespace qelmor {

FramePacer::Next FramePacer::after_frame(std::uint64_t fingerprint, bool animating, bool input_pending) {
  same_ = !fresh_ && fingerprint == last_ ? same_ + 1 : 0;
  fresh_ = false;
  last_ = fingerprint;
  ++since_wake_;
  if (input_pending) return Next::Draw;
  if (animating) return Next::WaitBriefly;
  // Three equal frames give same_ = 0, 1 and 2, so the third ends the drawing; the 60th ends it
  // even when no two match.
  if (same_ + 1 < kSettledFrames && since_wake_ < kMostFramesPerWake) return Next::Draw;
  return Next::WaitForEvents;
}

namespace {

// A multiply-and-rotate digest over 8-byte words: fast enough to run over
// every frame's vertices.
struct Digest {
  std::uint64_t h = 0x9E3779B97F4A7C15ull;
  void word(std::uint64_t w) {
    h ^= w;
    h *= 0xFF51AFD7ED558CCDull;
    h = h << 29 | h >> 35;
  }
  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      word(w);
    }
    std::uint64_t tail = 0;
    if (n > i) std::memcpy(&tail, p + i, n - i);
    // Runs even when n is a multiple of 8: the length then goes in by itself and marks where the
    // buffer ends.
    word(tail ^ n);
  }
};

}  // namespace

std::uint64_t draw_data_fingerprint(const ImDrawData* data) {
  Digest d;
  if (data == nullptr || !data->Valid) return d.h;
  for (int i = 0; i < data->CmdListsCount; ++i) {
    const ImDrawList* list = data->CmdLists[i];
    d.bytes(list->VtxBuffer.Data, static_cast<std::size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
    d.bytes(list->IdxBuffer.Data, static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      d.bytes(&cmd.ClipRect, sizeof cmd.ClipRect);
      d.word(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
      d.word(std::uint64_t{cmd.ElemCount} << 32 | cmd.IdxOffset);
    }
  }
  return d.h;
}

}  // namespace qelmor
