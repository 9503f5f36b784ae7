#pragma once
// Where a frame's pixels can differ from those of the frame drawn last: the box the window draws
// again while it keeps the rest of its last picture. On a software rasteriser (llvmpipe) filling the
// window's pixels is most of a drawn frame, and most frames change a little of it (a caret, a hovered
// button, a typed line).
//
// Each list is paired with the list of the frame drawn last that is the same draw list (a window keeps
// its own), or with the list at its place where those pairs would not keep their order, and each of
// its commands compared with the command at its place in that list: what decides its pixels (its
// callback, clip, texture and that texture's pixels' counter, the render state callbacks before it
// left in force, its indices less their lowest and every vertex they reach) as a hash. Where two
// commands differ, the pixels either can reach are the change: the box of its vertices grown to whole
// pixels, within its scissor as the renderer sets it; a list with no partner in the other frame
// reaches all it draws. A pixel no changed command reaches is written by the same commands in the same
// order in both frames, so it keeps its value. What else decides a frame's pixels (FrameSurround, the
// display's origin, size and scale) changing, a callback that is not known, or indices outside their
// list, change the whole window.
//
// A command the same but for its vertices, whose reach is large (the canvas's frame edges, a list of
// outlines, drawn in one command across the pages in view), reaches only the pixels its triangles
// that differ can reach: the triangles it draws are compared in order from its start and from its
// end, and the box of those between the first and the last that differ, in either frame, is the
// change. A pixel outside it is written by the same triangles of the command in the same order in
// both frames (the run from the start and the run from the end are the same triangles), so a drag of
// two frames among a hundred redraws the boxes of those two, not every edge.
//
// A command the same but for its texture's pixels (the canvas's page image, filled again in bands
// after an edit) that draws one rectangle of the texture, unturned, reaches only the pixels that
// sample the texels changed since: the texture's changed box (TexturePixels) mapped onto the
// rectangle and grown to whole pixels and one more.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kit/detail/pixel_box.hpp"
#include "kit/detail/presented_frame.hpp"

struct ImDrawData;
struct ImDrawList;
struct ImDrawCmd;

namespace qv::ui::detail {

using DrawCallback = void (*)(const ImDrawList*, const ImDrawCmd*);

// The callbacks a frame may hold besides the renderer's reset: those that draw nothing and leave the
// render state alone (markers), and those that set render state (a blend function, a sampler) that
// holds until the next reset. Any other callback could draw anywhere.
struct KnownCallbacks {
  std::vector<DrawCallback> inert;
  std::vector<DrawCallback> state;
};

// The texture's pixels as the frame draws them: its counter, which moves whenever they may have
// changed, and the box of those changed since an earlier counter, a texel wider on each side (what a
// smooth sample near it reads), as texture coordinates (u0, v0, u1, v1); none when that is not known
// (the texture made or replaced whole since).
struct TexturePixels {
  std::function<std::uint64_t(std::uint64_t texture)> generation;
  std::function<std::optional<std::array<float, 4>>(std::uint64_t texture, std::uint64_t since)> changed_since;
};

// What changed: the whole window, or the box (empty when no pixel can differ), and within it the box
// each changed command reaches (`parts`, their union `box`).
struct FrameChange {
  bool whole = true;
  PixelBox box;
  std::vector<PixelBox> parts;
};

// Two boxes apart, one each side of a line across the window that no part crosses, holding every
// part, when together they cover at most `most` (a fraction) of the box holding all of them: a frame
// whose changes lie far apart (a new tab's row at the top and the page image below, a menu's title
// and the dialog it opened) is drawn in those two alone rather than in the box over all between them.
// None when no such line leaves them that small.
std::optional<std::pair<PixelBox, PixelBox>> split_in_two(std::span<const PixelBox> parts, double most);

class FrameChanges {
 public:
  explicit FrameChanges(KnownCallbacks callbacks) : callbacks_(std::move(callbacks)) {}

  // Notes the frame and says what changed from the frame drawn last (the whole window when none
  // was drawn or it was invalidated since); `textures` tells what of each texture's pixels changed.
  FrameChange compare(const ImDrawData& data, const FrameSurround& surround, const TexturePixels& textures);
  // What changed from the frame drawn last in the pixels as the frame's first `lists` lists leave them,
  // drawn alone: outside the box, those lists write each pixel with the commands the whole frame drawn
  // last wrote it with. The frame noted by `compare` stays the one noted.
  FrameChange compare_lists(const ImDrawData& data, const FrameSurround& surround, const TexturePixels& textures,
                            int lists);
  // The frame given to `compare` last was drawn.
  void drawn();
  // The picture on the screen may be gone: the next frame changes the whole window.
  void invalidate() { valid_ = false; }

 private:
  struct Command {
    std::uint64_t hash = 0;
    std::uint64_t shape = 0;  // the hash but for the texture's counter
    std::uint64_t texture = 0, generation = 0;
    PixelBox reach;
    // One rectangle, sides along the axes, of a rectangle of the texture: its corners in display
    // points and texture coordinates.
    bool rectangle = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0, u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    // A command of a large reach: the hash of all that decides its pixels but its vertices, and its
    // triangles' vertices in the order drawn (kVertexBytes each) at `triangles_at` in its frame's
    // `triangles`, `vertices` of them.
    bool kept_triangles = false;
    std::uint64_t without_vertices = 0;
    std::size_t triangles_at = 0, vertices = 0;
  };
  struct Frame {
    std::uint64_t surround = 0;
    bool known = false;  // false when something in it makes every frame after it change whole
    std::vector<int> list_ends;  // each list's end in `commands`
    std::vector<std::uintptr_t> list_ids;  // each list's draw list, by its address
    std::vector<Command> commands;
    std::vector<unsigned char> triangles;  // the triangles' vertices of the commands that keep them
  };
  bool note(const ImDrawData& data, const FrameSurround& surround, const TexturePixels& textures, int lists, Frame& out);
  FrameChange against_shown(const Frame& frame, const TexturePixels& textures);
  // What of a command's reach samples the texels changed since the frame before, or all of it.
  PixelBox texels_reach(const Command& was, const Command& now, const TexturePixels& textures) const;
  // What of a command's reach the triangles that differ between the two frames reach, when both kept
  // them and nothing else about the command differs; none otherwise.
  std::optional<PixelBox> triangles_reach(const Frame& was_frame, const Command& was, const Frame& now_frame,
                                          const Command& now) const;

  KnownCallbacks callbacks_;
  Frame shown_, current_, first_lists_;
  // The display's origin and scale and the framebuffer's height in the frame compared.
  float off_x_ = 0, off_y_ = 0, scale_x_ = 1, scale_y_ = 1;
  int fb_h_ = 0;
  bool valid_ = false;
  // Scratch kept from frame to frame, so that a frame compared takes no memory: a command's indices
  // less their lowest, each list's partner in the frame before, and which of those lists were taken.
  std::vector<std::uint16_t> relative_;
  std::vector<std::ptrdiff_t> paired_;
  std::vector<bool> taken_;
};

}  // namespace qv::ui::detail
