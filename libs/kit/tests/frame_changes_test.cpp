#include "kit/detail/frame_changes.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>  // ImDrawListSharedData, for lists made without a toolkit context

#include <algorithm>
#include <cmath>
#include <functional>
#include <array>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace qv::ui::detail {
namespace frame_changes_test {

void marker(const ImDrawList*, const ImDrawCmd*) {}
void blend(const ImDrawList*, const ImDrawCmd*) {}
void unknown(const ImDrawList*, const ImDrawCmd*) {}

constexpr int kWidth = 1440, kHeight = 900;

// A frame of lists of rectangles, one command each, as the renderer gets them: a rectangle at (x, y)
// of 50 × 50 points, list l's q-th at x = 10 + 100 q + 300 l, y = 10, drawn with texture 3 + q.
struct Frame {
  ImDrawListSharedData shared;
  std::vector<std::unique_ptr<ImDrawList>> lists;
  std::vector<ImDrawList*> pointers;
  ImDrawData data;
  FrameSurround surround{kWidth, kHeight, kWidth, kHeight, 0x202020ff, 7, 1};

  explicit Frame(int list_count = 2) {
    for (int l = 0; l < list_count; ++l) {
      auto list = std::make_unique<ImDrawList>(&shared);
      for (int q = 0; q < 2; ++q) add_rect(*list, 10.0f + 100.0f * q + 300.0f * l, 10.0f, 3 + q);
      list->CmdBuffer.push_back(callback(marker));
      pointers.push_back(list.get());
      lists.push_back(std::move(list));
    }
    data.Valid = true;
    data.DisplayPos = ImVec2(0, 0);
    data.DisplaySize = ImVec2(kWidth, kHeight);
    data.FramebufferScale = ImVec2(1, 1);
    link();
  }
  void link() {
    data.CmdLists = pointers.data();
    data.CmdListsCount = static_cast<int>(pointers.size());
  }
  static ImDrawCmd callback(DrawCallback c) {
    ImDrawCmd cmd;
    cmd.UserCallback = c;
    return cmd;
  }
  static void add_rect(ImDrawList& list, float x, float y, int texture) {
    const auto base = static_cast<ImDrawIdx>(list.VtxBuffer.Size);
    // The texture's rectangle from (0, 0) to (1, 1).
    const ImVec2 uv[4] = {ImVec2(0, 0), ImVec2(1, 0), ImVec2(1, 1), ImVec2(0, 1)};
    const ImVec2 corners[4] = {ImVec2(x, y), ImVec2(x + 50, y), ImVec2(x + 50, y + 50), ImVec2(x, y + 50)};
    for (int v = 0; v < 4; ++v) list.VtxBuffer.push_back(ImDrawVert{corners[v], uv[v], IM_COL32(200, 100, 50, 255)});
    ImDrawCmd cmd;
    cmd.ClipRect = ImVec4(0, 0, kWidth, kHeight);
    cmd.TextureId = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture));
    cmd.IdxOffset = static_cast<unsigned int>(list.IdxBuffer.Size);
    cmd.ElemCount = 6;
    for (const int i : {0, 1, 2, 0, 2, 3}) list.IdxBuffer.push_back(static_cast<ImDrawIdx>(base + i));
    list.CmdBuffer.push_back(cmd);
  }
  ImDrawList& list(int l) { return *lists[static_cast<std::size_t>(l)]; }
  // The vertices of list l's command c.
  ImDrawVert* quad(int l, int c) { return list(l).VtxBuffer.Data + list(l).IdxBuffer[static_cast<int>(list(l).CmdBuffer[c].IdxOffset)]; }
};

// The pixels (OpenGL's rows from the bottom) of the rectangle at (x, y) points of size w × h.
PixelBox pixels(float x, float y, float w, float h) {
  return {static_cast<int>(std::floor(x)), static_cast<int>(std::floor(kHeight - (y + h))),
          static_cast<int>(std::ceil(x + w)), static_cast<int>(std::ceil(kHeight - y))};
}

std::string text(const FrameChange& c) {
  if (c.whole) return "whole";
  return std::to_string(c.box.x0) + "," + std::to_string(c.box.y0) + " to " + std::to_string(c.box.x1) + "," +
         std::to_string(c.box.y1);
}
std::string text(const PixelBox& b) { return text(FrameChange{false, b}); }

struct Changes {
  std::map<std::uint64_t, std::uint64_t> generations;
  // What changed_since answers for any texture and counter; by default not known.
  std::optional<std::array<float, 4>> texels;
  FrameChanges changes{{{marker}, {blend}}};
  FrameChange compare(const Frame& f) {
    return changes.compare(f.data, f.surround,
                           {[this](std::uint64_t t) { return generations[t]; },
                            [this](std::uint64_t, std::uint64_t) { return texels; }});
  }
  FrameChange compare_lists(const Frame& f, int lists) {
    return changes.compare_lists(f.data, f.surround,
                                 {[this](std::uint64_t t) { return generations[t]; },
                                  [this](std::uint64_t, std::uint64_t) { return texels; }},
                                 lists);
  }
  // The frame compared and drawn: what a frame after it is compared with.
  void show(const Frame& f) {
    compare(f);
    changes.drawn();
  }
};

// What each change to a frame of three lists reaches: the boxes of the commands changed, before and
// after, and nothing of the rest; and what makes the whole window change.
TEST(FrameChanges, AChangeReachesThePixelsOfTheCommandsChangedBeforeAndAfter) {
  struct Case {
    std::string name;
    std::function<void(Frame&, Changes&)> change;
    bool whole;
    PixelBox box;
  };
  const PixelBox first = pixels(10, 10, 50, 50), second = pixels(110, 10, 50, 50), other = pixels(310, 10, 50, 50);
  const std::vector<Case> cases = {
      {"nothing", [](Frame&, Changes&) {}, false, {}},
      {"a vertex moved a fraction", [](Frame& f, Changes&) { f.quad(0, 1)[2].pos.x += 0.25f; }, false,
       pixels(110, 10, 51, 50)},
      {"a rectangle moved down", [](Frame& f, Changes&) {
         for (int v = 0; v < 4; ++v) f.quad(0, 0)[v].pos.y += 100;
       }, false, pixels(10, 10, 50, 150)},
      {"a colour", [](Frame& f, Changes&) { f.quad(1, 0)[0].col = IM_COL32(1, 2, 3, 255); }, false, other},
      {"the pixels of a texture drawn", [](Frame&, Changes& c) { ++c.generations[4]; }, false,
       second.joined(pixels(710, 10, 50, 50))},
      // A rectangle of the texture: only the pixels sampling the texels changed, and a pixel more;
      // here texture 3's in both lists.
      {"texels of a rectangle's texture", [](Frame&, Changes& c) {
         ++c.generations[3];
         c.texels = std::array<float, 4>{0.25f, 0.5f, 0.5f, 0.625f};
       }, false, PixelBox{21, 857, 36, 866}.joined(PixelBox{621, 857, 636, 866})},
      {"no texels of a rectangle's texture", [](Frame&, Changes& c) {
         ++c.generations[3];
         c.texels = std::array<float, 4>{0, 0, 0, 0};
       }, false, {}},
      // Which texels changed is not known: the whole rectangles.
      {"a rectangle's texture made again", [](Frame&, Changes& c) { ++c.generations[3]; }, false,
       first.joined(pixels(610, 10, 50, 50))},
      // Moved as well as changed: both places of the one, the texels of the other.
      {"texels of a rectangle moved", [](Frame& f, Changes& c) {
         for (int v = 0; v < 4; ++v) f.quad(0, 0)[v].pos.x += 20;
         ++c.generations[3];
         c.texels = std::array<float, 4>{0.25f, 0.5f, 0.5f, 0.625f};
       }, false, pixels(10, 10, 70, 50).joined(PixelBox{621, 857, 636, 866})},
      {"a texture named", [](Frame& f, Changes&) {
         f.list(0).CmdBuffer[0].TextureId = reinterpret_cast<ImTextureID>(std::uintptr_t{9});
       }, false, first},
      {"a clip cut", [](Frame& f, Changes&) { f.list(0).CmdBuffer[0].ClipRect = ImVec4(0, 0, 30, 900); }, false, first},
      // The render state a callback sets holds for the commands after it, whose vertices are the same.
      {"a blend before a command", [](Frame& f, Changes&) {
         auto& buf = f.list(0).CmdBuffer;
         buf.insert(buf.begin() + 1, Frame::callback(blend));
         buf.insert(buf.begin() + 3, Frame::callback(ImDrawCallback_ResetRenderState));
       }, false, second},
      // The renderer does not reset it between lists.
      {"a blend left in force into the next list", [](Frame& f, Changes&) {
         auto& buf = f.list(0).CmdBuffer;
         buf.insert(buf.begin() + 1, Frame::callback(blend));
       }, false, second.joined(pixels(310, 10, 450, 50))},
      {"a command before grew", [](Frame& f, Changes&) {
         // The first command gets a second rectangle far below: the command after it, its vertices
         // further along the list, is the same command.
         ImDrawList& list = f.list(0);
         const auto base = static_cast<ImDrawIdx>(list.VtxBuffer.Size);
         for (const ImVec2 p : {ImVec2(10, 500), ImVec2(60, 500), ImVec2(60, 550), ImVec2(10, 550)}) {
           list.VtxBuffer.push_back(ImDrawVert{p, ImVec2(0.5f, 0.5f), IM_COL32(200, 100, 50, 255)});
         }
         for (const int i : {0, 1, 2, 0, 2, 3}) list.IdxBuffer.push_back(static_cast<ImDrawIdx>(base + i));
         // Its indices moved to the end: the second command's follow them.
         ImVector<ImDrawIdx> idx;
         for (const ImDrawIdx i : {0, 1, 2, 0, 2, 3}) idx.push_back(i);
         for (const ImDrawIdx i : {8, 9, 10, 8, 10, 11}) idx.push_back(i);
         for (const ImDrawIdx i : {4, 5, 6, 4, 6, 7}) idx.push_back(i);
         list.IdxBuffer = idx;
         list.CmdBuffer[0].ElemCount = 12;
         list.CmdBuffer[1].IdxOffset = 12;
       }, false, pixels(10, 10, 150, 540)},
      // A command put in among a list's, or taken out (a caret blinking among the canvas's layers):
      // its own pixels, not those of the commands after it.
      {"a command put in before others", [](Frame& f, Changes&) {
         Frame::add_rect(f.list(0), 500, 500, 5);
         auto& buf = f.list(0).CmdBuffer;
         std::rotate(buf.begin() + 1, buf.end() - 1, buf.end());
       }, false, pixels(500, 500, 50, 50)},
      {"a command taken out before others", [](Frame& f, Changes&) {
         auto& buf = f.list(0).CmdBuffer;
         buf.erase(buf.begin());
       }, false, first},
      {"a list added", [](Frame& f, Changes&) {
         f.lists.push_back(std::make_unique<ImDrawList>(&f.shared));
         Frame::add_rect(*f.lists.back(), 700, 700, 3);
         f.pointers.push_back(f.lists.back().get());
         f.link();
       }, false, pixels(700, 700, 50, 50)},
      {"a list gone", [](Frame& f, Changes&) {
         f.pointers.pop_back();
         f.link();
       }, false, pixels(610, 10, 150, 50)},
      // A window shown between two others, and one gone from between them: its own pixels only.
      {"a list put between others", [](Frame& f, Changes&) {
         f.lists.push_back(std::make_unique<ImDrawList>(&f.shared));
         Frame::add_rect(*f.lists.back(), 700, 700, 3);
         f.pointers.insert(f.pointers.begin() + 1, f.lists.back().get());
         f.link();
       }, false, pixels(700, 700, 50, 50)},
      {"a list gone from between others", [](Frame& f, Changes&) {
         f.pointers.erase(f.pointers.begin() + 1);
         f.link();
       }, false, other.joined(pixels(410, 10, 50, 50))},
      // Brought to the front: where the two overlap their pixels change, though neither list did; each
      // list is compared with the one at its place.
      {"two lists swapped", [](Frame& f, Changes&) {
         std::swap(f.pointers[0], f.pointers[2]);
         f.link();
       }, false, pixels(10, 10, 150, 50).joined(pixels(610, 10, 150, 50))},
      {"a vertex off the window", [](Frame& f, Changes&) { f.quad(0, 0)[0].pos = ImVec2(-5000, -5000); }, false,
       PixelBox{0, kHeight - 60, 60, kHeight}},
      {"a vertex not a number", [](Frame& f, Changes&) { f.quad(0, 0)[0].pos.x = NAN; }, false,
       PixelBox{0, 0, kWidth, kHeight}},
      {"the clear colour", [](Frame& f, Changes&) { f.surround.clear = 0x303030ff; }, true, {}},
      {"the framebuffer", [](Frame& f, Changes&) { f.surround.framebuffer_height = 901; }, true, {}},
      {"the display's origin", [](Frame& f, Changes&) { f.data.DisplayPos.x = 1; }, true, {}},
      {"a callback not known", [](Frame& f, Changes&) { f.list(1).CmdBuffer.back().UserCallback = unknown; }, true, {}},
      {"indices past the list", [](Frame& f, Changes&) { f.list(1).CmdBuffer[1].ElemCount = 600; }, true, {}},
  };
  for (const Case& c : cases) {
    // One frame changed in place: its lists are the windows' own, kept from frame to frame.
    Changes changes;
    Frame f(3);
    changes.show(f);
    c.change(f, changes);
    const FrameChange got = changes.compare(f);
    EXPECT_EQ(got.whole, c.whole) << c.name << ": " << text(got);
    if (!c.whole) {
      EXPECT_EQ(got.box, c.box) << c.name << ": " << text(got) << ", not " << text(c.box);
      // Each changed command's reach is among the parts, and nothing else is.
      PixelBox joined;
      for (const PixelBox& part : got.parts) joined = joined.joined(part);
      EXPECT_EQ(joined, c.box) << c.name << ": the parts join to " << text(joined);
    }
  }
}

// Changes far apart are drawn in two boxes, one each side of a line no part crosses, when those two
// cover little enough of the box over all of them; else in that one box.
TEST(FrameChanges, ChangesFarApartAreSplitInTwoBoxesAlongALineNoneCrosses) {
  struct Case {
    const char* name;
    std::vector<PixelBox> parts;
    std::optional<std::pair<PixelBox, PixelBox>> want;
  };
  const PixelBox tabs{0, 830, 1440, 865}, page{300, 60, 850, 770}, title{670, 875, 770, 885};
  const std::vector<Case> cases = {
      {"none", {}, std::nullopt},
      {"one", {page}, std::nullopt},
      // A new tab's row and the title above it, and the page image below: the line between them.
      {"a tab row over a page", {tabs, page, title}, std::pair{page, tabs.joined(title)}},
      // Side by side: the line runs down between them.
      {"two columns", {PixelBox{0, 0, 100, 900}, PixelBox{1300, 0, 1440, 900}},
       std::pair{PixelBox{0, 0, 100, 900}, PixelBox{1300, 0, 1440, 900}}},
      // Every line across the window crosses one of them.
      {"overlapping", {PixelBox{0, 0, 800, 500}, PixelBox{600, 400, 1440, 900}}, std::nullopt},
      {"a frame around the window", {PixelBox{0, 0, 1440, 20}, PixelBox{0, 880, 1440, 900}, PixelBox{0, 0, 20, 900}},
       std::nullopt},
      // Apart, but together nearly all of the box over both.
      {"close together", {PixelBox{0, 0, 1440, 440}, PixelBox{0, 460, 1440, 900}}, std::nullopt},
      // Empty parts add nothing.
      {"with empty parts", {PixelBox{}, tabs, PixelBox{5, 5, 5, 9}, page}, std::pair{page, tabs}},
  };
  for (const Case& c : cases) {
    const auto got = split_in_two(c.parts, 0.6);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (!got) continue;
    EXPECT_EQ(got->first, c.want->first) << c.name << ": " << text(got->first);
    EXPECT_EQ(got->second, c.want->second) << c.name << ": " << text(got->second);
    // Apart, and every part in one of them.
    EXPECT_TRUE((got->first & got->second).empty()) << c.name;
    for (const PixelBox& part : c.parts) {
      EXPECT_TRUE(part.empty() || got->first.contains(part) || got->second.contains(part)) << c.name << ": " << text(part);
    }
  }
}

// One command drawing a row of twenty 40 × 40 rectangles across the window (as the canvas draws the
// edges of every frame in view): a change to some of them reaches their boxes, before and after, and
// not the command's whole reach; what else about the command changes, or its texture's pixels, still
// reaches all of it.
TEST(FrameChanges, ACommandOfManyTrianglesReachesTheTrianglesThatDiffer) {
  constexpr int kRow = 20;
  const auto at = [](int q) { return 10.0f + 60.0f * static_cast<float>(q); };
  const auto add = [](ImDrawList& list, ImDrawCmd& cmd, float x, float y) {
    const auto base = static_cast<ImDrawIdx>(list.VtxBuffer.Size);
    for (const ImVec2 p : {ImVec2(x, y), ImVec2(x + 40, y), ImVec2(x + 40, y + 40), ImVec2(x, y + 40)}) {
      list.VtxBuffer.push_back(ImDrawVert{p, ImVec2(0.5f, 0.5f), IM_COL32(200, 100, 50, 255)});
    }
    for (const int i : {0, 1, 2, 0, 2, 3}) list.IdxBuffer.push_back(static_cast<ImDrawIdx>(base + i));
    cmd.ElemCount += 6;
  };
  // The row's list: its one command, then the end marker.
  const auto row = [&](Frame& f, const std::function<void(int q, float& x, float& y, bool& drawn)>& change) {
    ImDrawList& list = f.list(0);
    list.VtxBuffer.clear();
    list.IdxBuffer.clear();
    list.CmdBuffer.clear();
    ImDrawCmd cmd;
    cmd.ClipRect = ImVec4(0, 0, kWidth, kHeight);
    cmd.TextureId = reinterpret_cast<ImTextureID>(std::uintptr_t{3});
    for (int q = 0; q < kRow; ++q) {
      float x = at(q), y = 100;
      bool drawn = true;
      change(q, x, y, drawn);
      if (drawn) add(list, cmd, x, y);
    }
    list.CmdBuffer.push_back(cmd);
    list.CmdBuffer.push_back(Frame::callback(marker));
  };
  const auto same = [](int, float&, float&, bool&) {};
  struct Case {
    std::string name;
    std::function<void(int q, float& x, float& y, bool& drawn)> change;
    std::function<void(Frame&, Changes&)> also;
    PixelBox box;
  };
  // The whole row with one of its rectangles 5 points lower.
  const PixelBox moved_down = pixels(at(0), 100, at(kRow - 1) + 40 - at(0), 45);
  const auto none = [](Frame&, Changes&) {};
  const std::vector<Case> cases = {
      {"nothing", same, none, {}},
      {"two moved", [&](int q, float& x, float& y, bool&) {
         if (q == 7 || q == 8) x += 15, y += 10;
       }, none, pixels(at(7), 100, at(8) + 55 - at(7), 50)},
      {"the first and the last moved", [&](int q, float&, float& y, bool&) {
         if (q == 0 || q == kRow - 1) y += 5;
       }, none, pixels(at(0), 100, at(kRow - 1) + 40 - at(0), 45)},
      {"one gone", [&](int q, float&, float&, bool& drawn) { drawn = q != 5; }, none, pixels(at(5), 100, 40, 40)},
      {"one more", [&](int q, float& x, float& y, bool&) {
         if (q == kRow - 1) x = 300, y = 600;
       }, [&](Frame& f, Changes&) { add(f.list(0), f.list(0).CmdBuffer[0], at(kRow - 1), 100); },
       pixels(300, 600, 40, 40)},
      {"a colour", [&](int, float&, float&, bool&) {}, [](Frame& f, Changes&) {
         f.list(0).VtxBuffer[4 * 11 + 2].col = IM_COL32(1, 2, 3, 255);
       }, pixels(at(11), 100, 40, 40)},
      // The other list's first rectangle is of texture 3 as well.
      {"moved and its texture's pixels", [&](int q, float&, float& y, bool&) {
         if (q == 3) y += 5;
       }, [](Frame&, Changes& c) { ++c.generations[3]; }, moved_down.joined(pixels(310, 10, 50, 50))},
      {"moved and its clip", [&](int q, float&, float& y, bool&) {
         if (q == 3) y += 5;
       }, [](Frame& f, Changes&) { f.list(0).CmdBuffer[0].ClipRect = ImVec4(0, 0, 700, kHeight); },
       moved_down},
  };
  for (const Case& c : cases) {
    Changes changes;
    Frame f(2);
    row(f, same);
    changes.show(f);
    row(f, c.change);
    c.also(f, changes);
    const FrameChange got = changes.compare(f);
    EXPECT_FALSE(got.whole) << c.name;
    EXPECT_EQ(got.box, c.box) << c.name << ": " << text(got) << ", not " << text(c.box);
  }
}

// A rectangle drawn with its texture turned over, either way: the texels changed are found where it
// shows them.
TEST(FrameChanges, TexelsChangedAreFoundWhereATurnedRectangleShowsThem) {
  const auto turn = [](Frame& f) {
    ImDrawVert* q = f.quad(0, 0);  // (1, 1) at the top left, (0, 0) at the bottom right
    for (int v = 0; v < 4; ++v) q[v].uv = ImVec2(1 - q[v].uv.x, 1 - q[v].uv.y);
  };
  Changes changes;
  Frame f;
  turn(f);
  changes.show(f);
  ++changes.generations[3];
  changes.texels = std::array<float, 4>{0.25f, 0.5f, 0.5f, 0.625f};
  // u from 0.5 to 0.25 is x from 35 to 47.5, v from 0.625 to 0.5 is y from 28.75 to 35.
  const PixelBox shown = PixelBox{34, 864, 49, 873}.joined(PixelBox{321, 857, 336, 866});
  const FrameChange got = changes.compare(f);
  EXPECT_EQ(got.box, shown) << text(got);
}

// The frame compared with is the one drawn last: a frame compared and not drawn changes nothing, an
// invalidated picture or none yet changes the whole window, and a frame after one that could not be
// compared (a callback not known) changes it whole too.
TEST(FrameChanges, TheFrameComparedWithIsTheOneDrawnLast) {
  Changes changes;
  Frame f;
  EXPECT_TRUE(changes.compare(f).whole) << "nothing drawn yet";
  changes.changes.drawn();
  EXPECT_EQ(changes.compare(f).box, PixelBox{});
  Frame moved;
  moved.quad(1, 0)[0].pos.x -= 10;
  EXPECT_FALSE(changes.compare(moved).box.empty());
  EXPECT_EQ(changes.compare(f).box, PixelBox{}) << "the moved frame was not drawn";
  changes.changes.invalidate();
  EXPECT_TRUE(changes.compare(f).whole) << "an expose";
  changes.changes.drawn();
  Frame odd;
  odd.list(0).CmdBuffer.back().UserCallback = unknown;
  EXPECT_TRUE(changes.compare(odd).whole);
  changes.changes.drawn();
  EXPECT_TRUE(changes.compare(f).whole) << "the frame on the screen had a callback not known";
  changes.changes.drawn();
  EXPECT_FALSE(changes.compare(f).whole);
}

// The frame's first lists compared alone with the whole frame drawn last, as a dialog's first frame
// compares the window under it: a list added on top changes nothing of them, a change among them
// reaches its box, and a list of the frame drawn last that is not among them reaches its box; the
// frame a drawn() keeps is the whole one compare noted, not the first lists.
TEST(FrameChanges, TheFirstListsAreComparedWithTheWholeFrameDrawnLast) {
  Changes changes;
  Frame f;
  changes.show(f);
  auto top = std::make_unique<ImDrawList>(&f.shared);
  Frame::add_rect(*top, 700, 400, 9);
  f.pointers.push_back(top.get());
  f.lists.push_back(std::move(top));
  f.link();
  EXPECT_EQ(changes.compare_lists(f, 2).box, PixelBox{}) << text(changes.compare_lists(f, 2));
  EXPECT_EQ(changes.compare_lists(f, 3).box, pixels(700, 400, 50, 50));
  f.quad(1, 0)[0].col = IM_COL32(1, 2, 3, 255);
  EXPECT_EQ(changes.compare(f).box, pixels(310, 10, 50, 50).joined(pixels(700, 400, 50, 50)));
  EXPECT_EQ(changes.compare_lists(f, 2).box, pixels(310, 10, 50, 50)) << "a change under the list on top";
  changes.changes.drawn();
  EXPECT_EQ(changes.compare(f).box, PixelBox{}) << "the whole frame was drawn";
  EXPECT_EQ(changes.compare_lists(f, 2).box, pixels(700, 400, 50, 50)) << "the list on top is not among the first";
  EXPECT_EQ(changes.compare_lists(f, 0).box, pixels(10, 10, 150, 50).joined(pixels(310, 10, 150, 50)).joined(
                                                 pixels(700, 400, 50, 50)));
  changes.changes.invalidate();
  EXPECT_TRUE(changes.compare_lists(f, 2).whole) << "an expose";
}

}  // namespace frame_changes_test
}  // namespace qv::ui::detail
