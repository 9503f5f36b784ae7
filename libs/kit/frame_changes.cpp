#include "kit/detail/frame_changes.hpp"

#include "kit/detail/draw_hash.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace qv::ui::detail {
namespace {

static_assert(sizeof(ImDrawIdx) == sizeof(std::uint16_t), "indices are kept as 16-bit values");

template <typename Pointer>
std::uint64_t pointer_word(Pointer p) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
}

bool listed_in(const std::vector<DrawCallback>& callbacks, ImDrawCallback c) {
  return std::ranges::find(callbacks, c) != callbacks.end();
}

constexpr std::size_t kVertexBytes = sizeof(ImDrawVert);
// The reach in pixels from which a command keeps its triangles to be compared one by one: below it,
// drawing the command's whole reach again costs less than keeping them.
constexpr long long kTrianglesKeptFrom = 64 * 64;

}  // namespace

bool FrameChanges::note(const ImDrawData& data, const FrameSurround& s, const TexturePixels& textures, int lists,
                        Frame& out) {
  out.list_ends.clear();
  out.list_ids.clear();
  out.commands.clear();
  out.triangles.clear();
  out.known = false;
  DrawHash surround;
  for (const int v : {s.window_width, s.window_height, s.framebuffer_width, s.framebuffer_height}) {
    surround.add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)));
  }
  surround.add(s.clear);
  for (const float f : {data.DisplayPos.x, data.DisplayPos.y, data.DisplaySize.x, data.DisplaySize.y,
                        data.FramebufferScale.x, data.FramebufferScale.y}) {
    surround.add_float(f);
  }
  out.surround = surround.h;
  const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
  const int fb_h = s.framebuffer_height;
  off_x_ = off.x, off_y_ = off.y, scale_x_ = scale.x, scale_y_ = scale.y, fb_h_ = fb_h;
  const PixelBox window{0, 0, s.framebuffer_width, s.framebuffer_height};
  // The render state the callbacks before a command left in force (the renderer resets it only where
  // asked, not between lists).
  std::uint64_t state = 0;
  for (int l = 0; l < std::min(lists, data.CmdListsCount); ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      DrawHash h;
      h.add(pointer_word(cmd.UserCallback));
      h.add(pointer_word(cmd.UserCallbackData));
      if (cmd.UserCallback != nullptr) {
        if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
          state = 0;
        } else if (listed_in(callbacks_.state, cmd.UserCallback)) {
          DrawHash next;
          next.add(state);
          next.add(h.h);
          state = next.h;
        } else if (!listed_in(callbacks_.inert, cmd.UserCallback)) {
          return false;
        }
        out.commands.push_back({h.h, h.h});
        continue;
      }
      h.add(state);
      for (const float f : {cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w}) h.add_float(f);
      // The renderer draws nothing outside the scissor it sets for the clip, nothing at all when that is empty.
      const PixelBox scissor = scissor_of(data, fb_h, cmd.ClipRect) & window;
      if (scissor.empty() || cmd.ElemCount == 0) {
        out.commands.push_back({h.h, h.h});
        continue;
      }
      const auto texture = pointer_word(cmd.TextureId);
      h.add(texture);
      const std::uint64_t without_vertices = h.h;
      h.add(cmd.ElemCount);
      // A command after one that grew is the same command.
      const std::optional<VertexRange> drawn = add_vertices(h, list, cmd, relative_);
      if (!drawn) return false;
      const std::size_t v0 = drawn->first, v1 = drawn->last;
      // Every pixel whose centre the vertices' box can cover: the box's edges floored and ceiled.
      float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
      bool finite = true;
      for (std::size_t v = v0; v <= v1; ++v) {
        const ImVec2 p = list.VtxBuffer.Data[v].pos;
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) finite = false;
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
      }
      PixelBox reach = scissor;
      const auto in_range = [](double v) { return std::abs(v) < 1.0e8; };
      const double px0 = std::floor((static_cast<double>(x0) - off.x) * scale.x);
      const double px1 = std::ceil((static_cast<double>(x1) - off.x) * scale.x);
      const double py0 = std::floor(fb_h - (static_cast<double>(y1) - off.y) * scale.y);
      const double py1 = std::ceil(fb_h - (static_cast<double>(y0) - off.y) * scale.y);
      if (finite && in_range(px0) && in_range(px1) && in_range(py0) && in_range(py1)) {
        reach = PixelBox{static_cast<int>(px0), static_cast<int>(py0), static_cast<int>(px1), static_cast<int>(py1)} &
                scissor;
      }
      Command c;
      c.shape = h.h;
      c.texture = texture;
      c.generation = textures.generation(texture);
      h.add(c.generation);
      c.hash = h.h;
      c.reach = reach.empty() ? PixelBox{} : reach;
      // The rectangle ImDrawList::PrimRectUV writes: corners a, (c.x, a.y), c, (a.x, c.y), each with
      // its own corner of the texture's rectangle.
      if (cmd.ElemCount == 6 && v1 - v0 == 3 && relative_[0] == 0 && relative_[1] == 1 && relative_[2] == 2 &&
          relative_[3] == 0 && relative_[4] == 2 && relative_[5] == 3) {
        const ImDrawVert* q = list.VtxBuffer.Data + v0;
        if (q[1].pos.x == q[2].pos.x && q[1].pos.y == q[0].pos.y && q[3].pos.x == q[0].pos.x &&
            q[3].pos.y == q[2].pos.y && q[1].uv.x == q[2].uv.x && q[1].uv.y == q[0].uv.y && q[3].uv.x == q[0].uv.x &&
            q[3].uv.y == q[2].uv.y && q[0].pos.x < q[2].pos.x && q[0].pos.y < q[2].pos.y && q[0].uv.x != q[2].uv.x &&
            q[0].uv.y != q[2].uv.y) {
          c.rectangle = true;
          c.x0 = q[0].pos.x, c.y0 = q[0].pos.y, c.x1 = q[2].pos.x, c.y1 = q[2].pos.y;
          c.u0 = q[0].uv.x, c.v0 = q[0].uv.y, c.u1 = q[2].uv.x, c.v1 = q[2].uv.y;
        }
      }
      if (finite && c.reach.area() >= kTrianglesKeptFrom) {
        c.kept_triangles = true;
        c.without_vertices = without_vertices;
        c.triangles_at = out.triangles.size();
        c.vertices = cmd.ElemCount;
        out.triangles.resize(out.triangles.size() + std::size_t{cmd.ElemCount} * kVertexBytes);
        unsigned char* to = out.triangles.data() + c.triangles_at;
        const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
        const ImDrawVert* base = list.VtxBuffer.Data + cmd.VtxOffset;
        for (unsigned int k = 0; k < cmd.ElemCount; ++k, to += kVertexBytes) std::memcpy(to, base + idx[k], kVertexBytes);
      }
      out.commands.push_back(c);
    }
    out.list_ends.push_back(static_cast<int>(out.commands.size()));
    out.list_ids.push_back(reinterpret_cast<std::uintptr_t>(&list));
  }
  out.known = true;
  return true;
}

PixelBox FrameChanges::texels_reach(const Command& was, const Command& now, const TexturePixels& textures) const {
  if (!now.rectangle || was.shape != now.shape || was.texture != now.texture || !textures.changed_since) {
    return was.reach.joined(now.reach);
  }
  const std::optional<std::array<float, 4>> uv = textures.changed_since(now.texture, was.generation);
  if (!uv) return now.reach;
  const auto [cu0, cv0, cu1, cv1] = *uv;
  if (!(cu0 < cu1 && cv0 < cv1)) return {};  // no texel changed
  // The changed texture coordinates along the rectangle, as display points, either way round.
  const auto along = [](float a0, float a1, float t0, float t1, float c0, float c1) {
    const double p0 = a0 + (static_cast<double>(c0) - t0) / (static_cast<double>(t1) - t0) * (a1 - a0);
    const double p1 = a0 + (static_cast<double>(c1) - t0) / (static_cast<double>(t1) - t0) * (a1 - a0);
    return std::pair{std::min(p0, p1), std::max(p0, p1)};
  };
  const auto [px0, px1] = along(now.x0, now.x1, now.u0, now.u1, cu0, cu1);
  const auto [py0, py1] = along(now.y0, now.y1, now.v0, now.v1, cv0, cv1);
  const double fx0 = std::floor((px0 - off_x_) * scale_x_) - 1, fx1 = std::ceil((px1 - off_x_) * scale_x_) + 1;
  const double fy0 = std::floor(fb_h_ - (py1 - off_y_) * scale_y_) - 1, fy1 = std::ceil(fb_h_ - (py0 - off_y_) * scale_y_) + 1;
  const auto in_range = [](double v) { return std::isfinite(v) && std::abs(v) < 1.0e8; };
  if (!in_range(fx0) || !in_range(fx1) || !in_range(fy0) || !in_range(fy1)) return now.reach;
  return PixelBox{static_cast<int>(fx0), static_cast<int>(fy0), static_cast<int>(fx1), static_cast<int>(fy1)} & now.reach;
}

std::optional<PixelBox> FrameChanges::triangles_reach(const Frame& was_frame, const Command& was, const Frame& now_frame,
                                                      const Command& now) const {
  if (!was.kept_triangles || !now.kept_triangles || was.without_vertices != now.without_vertices ||
      was.texture != now.texture || was.generation != now.generation || was.vertices % 3 != 0 ||
      now.vertices % 3 != 0) {
    return std::nullopt;
  }
  const std::size_t was_n = was.vertices / 3, now_n = now.vertices / 3;
  const unsigned char* a = was_frame.triangles.data() + was.triangles_at;
  const unsigned char* b = now_frame.triangles.data() + now.triangles_at;
  constexpr std::size_t kTriangle = 3 * kVertexBytes;
  const auto same = [&](std::size_t i, std::size_t j) { return std::memcmp(a + i * kTriangle, b + j * kTriangle, kTriangle) == 0; };
  std::size_t front = 0;
  while (front < was_n && front < now_n && same(front, front)) ++front;
  std::size_t back = 0;
  while (back < was_n - front && back < now_n - front && same(was_n - 1 - back, now_n - 1 - back)) ++back;
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  const auto take = [&](const unsigned char* from, std::size_t first, std::size_t end) {
    for (std::size_t v = first; v < end; ++v) {
      ImVec2 p;
      std::memcpy(&p, from + v * kVertexBytes + offsetof(ImDrawVert, pos), sizeof p);
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
  };
  take(a, front * 3, (was_n - back) * 3);
  take(b, front * 3, (now_n - back) * 3);
  if (!(x0 <= x1 && y0 <= y1)) return PixelBox{};  // the same triangles
  const double px0 = std::floor((static_cast<double>(x0) - off_x_) * scale_x_);
  const double px1 = std::ceil((static_cast<double>(x1) - off_x_) * scale_x_);
  const double py0 = std::floor(fb_h_ - (static_cast<double>(y1) - off_y_) * scale_y_);
  const double py1 = std::ceil(fb_h_ - (static_cast<double>(y0) - off_y_) * scale_y_);
  const auto in_range = [](double v) { return std::isfinite(v) && std::abs(v) < 1.0e8; };
  if (!in_range(px0) || !in_range(px1) || !in_range(py0) || !in_range(py1)) return std::nullopt;
  const PixelBox box{static_cast<int>(px0), static_cast<int>(py0), static_cast<int>(px1), static_cast<int>(py1)};
  return (box & was.reach).joined(box & now.reach);
}

FrameChange FrameChanges::compare(const ImDrawData& data, const FrameSurround& surround, const TexturePixels& textures) {
  if (!note(data, surround, textures, data.CmdListsCount, current_)) return {};
  return against_shown(current_, textures);
}

FrameChange FrameChanges::compare_lists(const ImDrawData& data, const FrameSurround& surround,
                                        const TexturePixels& textures, int lists) {
  if (!note(data, surround, textures, lists, first_lists_)) return {};
  return against_shown(first_lists_, textures);
}

FrameChange FrameChanges::against_shown(const Frame& frame, const TexturePixels& textures) {
  if (!valid_ || !shown_.known || shown_.surround != frame.surround) return {};
  // Each list is compared with the list of the frame before that has the same draw list (a window
  // keeps its own from frame to frame), so that a window shown or gone between others changes only
  // its own pixels; where those pairs would not keep their order (windows brought to the front), with
  // the list at its place. Any pairing in order is sound: a pixel no changed command reaches is
  // written by the same commands, in the same order, in both frames.
  const std::size_t was_lists = shown_.list_ends.size(), now_lists = frame.list_ends.size();
  std::vector<std::ptrdiff_t>& paired = paired_;
  paired.assign(now_lists, -1);
  bool ordered = true;
  std::ptrdiff_t last = -1;
  for (std::size_t l = 0; l < now_lists && ordered; ++l) {
    const auto it = std::ranges::find(shown_.list_ids, frame.list_ids[l]);
    if (it == shown_.list_ids.end()) continue;
    const std::ptrdiff_t at = it - shown_.list_ids.begin();
    ordered = at > last;
    last = at;
    paired[l] = at;
  }
  if (!ordered) {
    for (std::size_t l = 0; l < now_lists; ++l) paired[l] = l < was_lists ? static_cast<std::ptrdiff_t>(l) : -1;
  }
  const auto range = [](const Frame& f, std::ptrdiff_t l) -> std::span<const Command> {
    if (l < 0) return {};
    const int begin = l == 0 ? 0 : f.list_ends[static_cast<std::size_t>(l) - 1];
    return std::span(f.commands).subspan(static_cast<std::size_t>(begin),
                                         static_cast<std::size_t>(f.list_ends[static_cast<std::size_t>(l)] - begin));
  };
  PixelBox changed;
  std::vector<PixelBox> parts;
  const auto add = [&](const PixelBox& reach) {
    if (reach.empty()) return;
    changed = changed.joined(reach);
    parts.push_back(reach);
  };
  std::vector<bool>& taken = taken_;
  taken.assign(was_lists, false);
  for (std::size_t l = 0; l < now_lists; ++l) {
    if (paired[l] >= 0) taken[static_cast<std::size_t>(paired[l])] = true;
    std::span<const Command> was = range(shown_, paired[l]), now = range(frame, static_cast<std::ptrdiff_t>(l));
    // The commands the same at the end of both are left out: after a command put in or taken out
    // among the list's (a caret blinking among the canvas's layers), each of those would be compared
    // with its neighbour in the other frame, and all of their reach taken.
    std::size_t tail = 0;
    while (tail < was.size() && tail < now.size() && was[was.size() - 1 - tail].hash == now[now.size() - 1 - tail].hash)
      ++tail;
    was = was.first(was.size() - tail);
    now = now.first(now.size() - tail);
    for (std::size_t i = 0; i < std::max(was.size(), now.size()); ++i) {
      if (i < was.size() && i < now.size()) {
        if (was[i].hash == now[i].hash) continue;
        const std::optional<PixelBox> triangles = triangles_reach(shown_, was[i], frame, now[i]);
        add(triangles ? *triangles : texels_reach(was[i], now[i], textures));
        continue;
      }
      if (i < was.size()) add(was[i].reach);
      if (i < now.size()) add(now[i].reach);
    }
  }
  // The lists of the frame before that none took: gone.
  for (std::size_t l = 0; l < was_lists; ++l) {
    if (taken[l]) continue;
    for (const Command& c : range(shown_, static_cast<std::ptrdiff_t>(l))) add(c.reach);
  }
  return {false, changed, std::move(parts)};
}

std::optional<std::pair<PixelBox, PixelBox>> split_in_two(std::span<const PixelBox> parts, double most) {
  std::vector<PixelBox> boxes;
  boxes.reserve(parts.size());
  PixelBox all;
  for (const PixelBox& b : parts) {
    if (b.empty()) continue;
    boxes.push_back(b);
    all = all.joined(b);
  }
  std::optional<std::pair<PixelBox, PixelBox>> best;
  long long best_area = static_cast<long long>(most * static_cast<double>(all.area()));
  // Along each axis: the parts in the order they begin, and a line after the first i of them where
  // none of those reaches past where the next begins; the boxes before and after it from the running
  // unions from each end.
  for (const bool across : {false, true}) {
    const auto begin = [&](const PixelBox& b) { return across ? b.x0 : b.y0; };
    const auto end = [&](const PixelBox& b) { return across ? b.x1 : b.y1; };
    std::ranges::sort(boxes, {}, begin);
    std::vector<PixelBox> after(boxes.size() + 1);
    for (std::size_t i = boxes.size(); i-- > 0;) after[i] = after[i + 1].joined(boxes[i]);
    PixelBox before;
    for (std::size_t i = 1; i < boxes.size(); ++i) {
      before = before.joined(boxes[i - 1]);
      if (end(before) > begin(boxes[i])) continue;
      const long long area = before.area() + after[i].area();
      if (area <= best_area) {
        best_area = area;
        best = std::pair{before, after[i]};
      }
    }
  }
  return best;
}

void FrameChanges::drawn() {
  std::swap(shown_, current_);
  valid_ = true;
}

}  // namespace qv::ui::detail
