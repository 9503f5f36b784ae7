/*
 * Flattens a frame's draw data and its surrounding state into one byte buffer, so that telling
 * whether a frame repeats the last one drawn is a plain vector comparison. unchanged() fills the
 * current buffer and compares it with the kept one; drawn() then makes that buffer the kept one,
 * so it must follow the unchanged() call for the same frame.
 */
#include "kit/detail/presented_frame.hpp"

#include <imgui.h>

#include <cstring>

namespace qv::ui::detail {
namespace {

// The frame's bytes, written in one pass into a buffer sized first. Command fields are written one by
// one: the struct's padding holds no defined value.
class Writer {
 public:
  explicit Writer(std::vector<unsigned char>& out) : out_(out) {}
  template <typename T>
  void value(const T& v) {
    bytes(&v, sizeof v);
  }
  void bytes(const void* p, std::size_t n) {
    // An empty ImVector may have null Data, which memcpy must not be given even for zero bytes.
    if (n == 0) return;
    std::memcpy(out_.data() + at_, p, n);
    at_ += n;
  }
  std::size_t size() const { return at_; }

 private:
  std::vector<unsigned char>& out_;
  std::size_t at_ = 0;
};

// Must equal what write_frame writes per command: 16 + 8 + 12 + 16 = 52 bytes with 4-byte floats
// and ints.
constexpr std::size_t kCommandBytes = 4 * sizeof(float) + sizeof(std::uint64_t) + 3 * sizeof(unsigned int) +
                                      2 * sizeof(std::uint64_t);

// A pointer's value (a texture id, a callback or its data) as the bytes compared.
template <typename Pointer>
std::uint64_t word(Pointer p) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
}

void write_frame(const ImDrawData& data, const FrameSurround& s, std::vector<unsigned char>& out) {
  // Writer checks no bounds, so a field added below must be added to this sum too.
  std::size_t size = 4 * sizeof(int) + sizeof(std::uint32_t) + 2 * sizeof(std::uint64_t) + 6 * sizeof(float) + sizeof(int);
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    size += 3 * sizeof(int) + static_cast<std::size_t>(list.CmdBuffer.Size) * kCommandBytes +
            static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx) +
            static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert);
  }
  out.resize(size);
  Writer w(out);
  for (const int v : {s.window_width, s.window_height, s.framebuffer_width, s.framebuffer_height}) w.value(v);
  w.value(s.clear);
  w.value(s.texture_changes);
  w.value(s.font_uploads);
  for (const float f : {data.DisplayPos.x, data.DisplayPos.y, data.DisplaySize.x, data.DisplaySize.y,
                        data.FramebufferScale.x, data.FramebufferScale.y}) {
    w.value(f);
  }
  w.value(data.CmdListsCount);
  // Vertices are compared as bytes: the struct is plain floats and a colour, no padding.
  static_assert(sizeof(ImDrawVert) == 2 * sizeof(ImVec2) + sizeof(ImU32));
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    // The counts go before the arrays, so bytes shifted between lists or buffers cannot compare
    // equal.
    w.value(list.CmdBuffer.Size);
    w.value(list.IdxBuffer.Size);
    w.value(list.VtxBuffer.Size);
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      for (const float f : {cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w}) w.value(f);
      w.value(word(cmd.TextureId));
      for (const unsigned int u : {cmd.VtxOffset, cmd.IdxOffset, cmd.ElemCount}) w.value(u);
      // Only the pointers are compared; a change in the data behind them goes unnoticed.
      w.value(word(cmd.UserCallback));
      w.value(word(cmd.UserCallbackData));
    }
    w.bytes(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
    w.bytes(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
  }
}

}  // namespace

bool PresentedFrame::unchanged(const ImDrawData& data, const FrameSurround& surround) {
  write_frame(data, surround, current_);
  // Until the first drawn() there is nothing to match, so the answer is false.
  return valid_ && current_ == shown_;
}

void PresentedFrame::drawn() {
  // Swapping copies no bytes and keeps both allocations for later frames.
  shown_.swap(current_);
  valid_ = true;
}

}  // namespace qv::ui::detail
