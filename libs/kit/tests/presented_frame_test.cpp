/*
 * Checks when a frame must be drawn again and when the screen can stay as it is. Frame builds the
 * same draw data in buffers of its own each time, so two of them are equal in content but not in
 * addresses. The call order matters: unchanged() is handed the frame to judge, and drawn(), which
 * takes no argument, makes the frame last handed over the one on the screen. The second test
 * changes one input at a time.
 */
#include "kit/detail/presented_frame.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>  // ImDrawListSharedData, for lists made without a toolkit context

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::ui::detail {
namespace presented_frame_test {

// Nothing here renders, so the body does not run: only its address matters, as a callback that is
// not null.
void draw_nothing(const ImDrawList*, const ImDrawCmd*) {}

// A frame of two lists as the renderer gets them: a filled rectangle and a textured one, a callback,
// the display's geometry and what surrounds it.
struct Frame {
  // Declared before the lists so that it is destroyed after them: each list keeps a pointer to it.
  ImDrawListSharedData shared;
  std::vector<std::unique_ptr<ImDrawList>> lists;
  // Owns nothing. data.CmdLists points into this storage, so it must not grow once the constructor
  // is done; swapping two elements in place is seen through data.
  std::vector<ImDrawList*> pointers;
  ImDrawData data;
  FrameSurround surround{1440, 900, 1440, 900, 0x202020ff, 7, 1};

  // Fills the buffers directly instead of calling the drawing methods. Each list gets 8 vertices,
  // 12 indices and 3 commands, the last being the callback, and the cases below index into that
  // layout.
  Frame() {
    for (int l = 0; l < 2; ++l) {
      auto list = std::make_unique<ImDrawList>(&shared);
      for (int q = 0; q < 2; ++q) {
        const float x = 10.0f + 100.0f * q + 300.0f * l;
        // Read before the four vertices go in: 0 for the first rectangle and 4 for the second,
        // whose indices become 4, 5, 6, 4, 6, 7. They count from the start of the list, so
        // VtxOffset can stay 0.
        const auto base = static_cast<ImDrawIdx>(list->VtxBuffer.Size);
        for (const ImVec2 p : {ImVec2(x, 10), ImVec2(x + 50, 10), ImVec2(x + 50, 60), ImVec2(x, 60)}) {
          list->VtxBuffer.push_back(ImDrawVert{p, ImVec2(0.5f, 0.5f), IM_COL32(200, 100, 50, 255)});
        }
        for (const int i : {0, 1, 2, 0, 2, 3}) list->IdxBuffer.push_back(static_cast<ImDrawIdx>(base + i));
        ImDrawCmd cmd;
        cmd.ClipRect = ImVec4(0, 0, 1440, 900);
        cmd.TextureId = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(3 + q));
        cmd.IdxOffset = static_cast<unsigned int>(6 * q);
        cmd.ElemCount = 6;
        list->CmdBuffer.push_back(cmd);
      }
      ImDrawCmd callback;
      callback.UserCallback = draw_nothing;
      list->CmdBuffer.push_back(callback);
      // Taken before the move, which leaves list null; the object itself stays where it is on the
      // heap.
      pointers.push_back(list.get());
      lists.push_back(std::move(list));
    }
    data.Valid = true;
    // Set only after the loop, because push_back may move the storage of pointers.
    data.CmdLists = pointers.data();
    data.CmdListsCount = static_cast<int>(pointers.size());
    data.DisplayPos = ImVec2(0, 0);
    data.DisplaySize = ImVec2(1440, 900);
    data.FramebufferScale = ImVec2(1, 1);
    for (const ImDrawList* list : pointers) {
      data.TotalVtxCount += list->VtxBuffer.Size;
      data.TotalIdxCount += list->IdxBuffer.Size;
    }
  }
  ImDrawList& list(int l) { return *lists[static_cast<std::size_t>(l)]; }
};

TEST(PresentedFrame, TheSameFrameIsLeftUndrawnUntilSomethingChanges) {
  PresentedFrame p;
  Frame f;
  EXPECT_FALSE(p.unchanged(f.data, f.surround)) << "nothing is on the screen yet";
  p.drawn();
  EXPECT_TRUE(p.unchanged(f.data, f.surround));
  EXPECT_TRUE(p.unchanged(Frame().data, Frame().surround)) << "equal bytes in other buffers";
  // A frame compared and not drawn leaves the one on the screen as it was.
  Frame moved;
  moved.list(1).VtxBuffer[2].pos.x += 1;
  EXPECT_FALSE(p.unchanged(moved.data, moved.surround));
  EXPECT_TRUE(p.unchanged(f.data, f.surround)) << "the undrawn frame is not what the screen shows";
  // From here even equal data must count as changed, until drawn() is called again.
  p.invalidate();
  EXPECT_FALSE(p.unchanged(f.data, f.surround)) << "an expose draws the same frame again";
  p.drawn();
  EXPECT_TRUE(p.unchanged(f.data, f.surround));
}

TEST(PresentedFrame, AnyChangeToWhatDecidesThePixelsDraws) {
  const std::vector<std::pair<std::string, std::function<void(Frame&)>>> cases = {
      {"a vertex's position", [](Frame& f) { f.list(0).VtxBuffer[1].pos.y += 0.25f; }},
      {"a vertex's colour", [](Frame& f) { f.list(1).VtxBuffer[7].col ^= 1; }},
      {"a vertex's texture point", [](Frame& f) { f.list(0).VtxBuffer[0].uv.x = 0.75f; }},
      {"an index", [](Frame& f) { f.list(0).IdxBuffer[4] = 1; }},
      {"a clip rectangle", [](Frame& f) { f.list(1).CmdBuffer[0].ClipRect.z = 1439; }},
      {"a texture id", [](Frame& f) { f.list(0).CmdBuffer[1].TextureId = reinterpret_cast<ImTextureID>(std::uintptr_t(9)); }},
      {"a command's element count", [](Frame& f) { f.list(0).CmdBuffer[1].ElemCount = 3; }},
      {"a command's index offset", [](Frame& f) { f.list(0).CmdBuffer[1].IdxOffset = 0; }},
      {"a command's vertex offset", [](Frame& f) { f.list(0).CmdBuffer[1].VtxOffset = 4; }},
      {"a callback", [](Frame& f) { f.list(1).CmdBuffer[2].UserCallback = ImDrawCallback_ResetRenderState; }},
      {"a callback's data", [](Frame& f) { f.list(1).CmdBuffer[2].UserCallbackData = &f; }},
      {"a list less", [](Frame& f) { f.data.CmdListsCount = 1; }},
      {"the lists' order", [](Frame& f) { std::swap(f.pointers[0], f.pointers[1]); }},
      {"a vertex more", [](Frame& f) {
         const ImDrawVert v = f.list(1).VtxBuffer[0];  // a copy: the buffer may move as it grows
         // The totals in data stay 16 and 24, so the difference lies only in the list's own
         // vertices.
         f.list(1).VtxBuffer.push_back(v);
       }},
      {"the display's origin", [](Frame& f) { f.data.DisplayPos.x = 1; }},
      {"the display's size", [](Frame& f) { f.data.DisplaySize.y = 899; }},
      {"the framebuffer's scale", [](Frame& f) { f.data.FramebufferScale = ImVec2(2, 2); }},
      {"the window resized", [](Frame& f) { f.surround.window_width = 1200; }},
      {"the framebuffer resized", [](Frame& f) { f.surround.framebuffer_height = 1800; }},
      {"the clear colour", [](Frame& f) { f.surround.clear = 0xf0f0f0ff; }},
      {"a texture made, changed or freed", [](Frame& f) { ++f.surround.texture_changes; }},
      {"the font atlas uploaded", [](Frame& f) { ++f.surround.font_uploads; }},
  };
  for (const auto& [name, change] : cases) {
    // A new PresentedFrame and two new Frames for each case, so that no change carries over into
    // the next.
    PresentedFrame p;
    Frame shown;
    (void)p.unchanged(shown.data, shown.surround);
    p.drawn();
    Frame next;
    change(next);
    EXPECT_FALSE(p.unchanged(next.data, next.surround)) << name;
    p.drawn();
    EXPECT_TRUE(p.unchanged(next.data, next.surround)) << name << ": the changed frame, once drawn, is the one shown";
  }
}

}  // namespace presented_frame_test
}  // namespace qv::ui::detail
