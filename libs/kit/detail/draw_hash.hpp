#pragma once
// What the window's comparisons of draw commands read of a command: the scissor the renderer sets for
// its clip, and a hash of the vertices it draws wherever they lie in its list. The layer pictures'
// keys (native.cpp) and a frame's changed box (FrameChanges) both rest on them, so they are written
// once: a scissor worked out otherwise than the renderer's would leave pixels outside the box drawn.
#include <imgui.h>
#include <xxhash.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "kit/detail/pixel_box.hpp"

namespace qv::ui::detail {

static_assert(sizeof(ImDrawVert) == 2 * sizeof(ImVec2) + sizeof(ImU32), "vertices hashed as bytes have no padding");

// A 64-bit running hash over words and byte runs (not for hostile input: they are our own draw
// commands).
struct DrawHash {
  std::uint64_t h = 0x9E3779B97F4A7C15ull;
  void add(std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  void add_float(float f) {
    std::uint32_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    add(b);
  }
  // Bytes of the draw lists (indices, vertices: plain values without padding) at memory speed.
  void add_bytes(const void* bytes, std::size_t size) { add(XXH3_64bits(bytes, size)); }
};

// The scissor box the renderer sets for a command's clip (its own arithmetic); empty when it skips it.
inline PixelBox scissor_of(const ImDrawData& data, int fb_height, const ImVec4& clip) {
  const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
  const ImVec2 mn((clip.x - off.x) * scale.x, (clip.y - off.y) * scale.y);
  const ImVec2 mx((clip.z - off.x) * scale.x, (clip.w - off.y) * scale.y);
  if (mx.x <= mn.x || mx.y <= mn.y) return {};
  const int x = static_cast<int>(mn.x), y = static_cast<int>(fb_height - mx.y);
  return {x, y, x + static_cast<int>(mx.x - mn.x), y + static_cast<int>(mx.y - mn.y)};
}

// The vertices a command of `list` draws, into `hash`: its indices less the lowest of them (left in
// `relative`) and every vertex from the lowest to the highest they reach. Together they give each
// vertex the command draws, in order (a vertex in between that it skips costs only a needless redraw
// when it changes); where the range lies in the list is left out, so the same command after more or
// fewer vertices of others hashes the same. The range's first and last vertex in the list; none when
// the indices reach outside it or there are none (a command of no elements draws nothing).
struct VertexRange {
  std::size_t first = 0, last = 0;
};
inline std::optional<VertexRange> add_vertices(DrawHash& hash, const ImDrawList& list, const ImDrawCmd& cmd,
                                               std::vector<ImDrawIdx>& relative) {
  if (cmd.ElemCount == 0) return std::nullopt;
  if (static_cast<std::size_t>(cmd.IdxOffset) + cmd.ElemCount > static_cast<std::size_t>(list.IdxBuffer.Size)) {
    return std::nullopt;
  }
  const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
  ImDrawIdx lo = std::numeric_limits<ImDrawIdx>::max(), hi = 0;
  for (unsigned int k = 0; k < cmd.ElemCount; ++k) {
    lo = std::min(lo, idx[k]);
    hi = std::max(hi, idx[k]);
  }
  const VertexRange range{static_cast<std::size_t>(lo) + cmd.VtxOffset, static_cast<std::size_t>(hi) + cmd.VtxOffset};
  if (range.last >= static_cast<std::size_t>(list.VtxBuffer.Size)) return std::nullopt;
  relative.resize(cmd.ElemCount);
  for (unsigned int k = 0; k < cmd.ElemCount; ++k) relative[k] = static_cast<ImDrawIdx>(idx[k] - lo);
  hash.add_bytes(relative.data(), relative.size() * sizeof(ImDrawIdx));
  hash.add_bytes(list.VtxBuffer.Data + range.first, (range.last - range.first + 1) * sizeof(ImDrawVert));
  return range;
}

}  // namespace qv::ui::detail
