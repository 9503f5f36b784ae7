#pragma once
// A Dear ImGui context without graphics for the surface's tests, driven frame by frame: the test sets
// the pointer, buttons, keys, window focus and accessibility requests of the next frame, runs it with
// a body drawing into one window over the whole screen, and reads what the frame did: the
// accessibility nodes, the cursor, the keys nobody consumed and the solid rectangles of the draw data
// (painting without anti-aliasing, so each rectangle is one exact quad).
#include <imgui.h>
#include <imgui_internal.h>

#include <any>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dock/detail/imgui_bridge.hpp"
#include "dock/surface.hpp"
#include "dock/ui.hpp"

namespace qv::docking::toolkit_test {

// A filled quadrilateral of the draw data (a rectangle, or a line's stroke), with its straight-alpha
// colour: `rect` from its first to its third corner, which for a rectangle are its corners.
struct Quad {
  Rect rect;
  ImU32 color = 0;
  Pos2 corners[4];
};

// A glyph of the draw data: where it is drawn, and the top-left of its picture in the font atlas.
struct GlyphQuad {
  Rect rect;
  ImVec2 uv;
};

// The colours the surface's tests draw with, each told apart in the draw data.
inline const Color kTestAccent = Color::from_rgb(0, 120, 255);
inline const Color kTestBorder = Color::from_rgb(60, 60, 60);
inline const Color kTestStrip = Color::from_rgb(10, 10, 10);

class TestToolkit : public Host, public Memory {
 public:
  static constexpr const char* kGlyphFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

  explicit TestToolkit(Vec2 size = {800.0f, 600.0f}) : size_(size) {
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.Fonts->AddFontDefault();
    // The surface's glyphs the default font lacks (the overflow ellipsis, the minus of an open stack
    // entry), from Debian's DejaVu Sans.
    static const ImWchar extra[] = {0x2026, 0x2026, 0x2212, 0x2212, 0};
    ImFontConfig merge;
    merge.MergeMode = true;
    if (std::FILE* f = std::fopen(kGlyphFont, "rb"); f != nullptr) {
      std::fclose(f);
      io.Fonts->AddFontFromFileTTF(kGlyphFont, 13.0f, &merge, extra);
    }
    io.Fonts->Build();
    // As the program's OpenGL renderer: draw lists past 65,536 vertices are drawn in parts.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ImGuiStyle& style = ImGui::GetStyle();
    style.AntiAliasedFill = false;
    style.AntiAliasedLines = false;
    style.AntiAliasedLinesUseTex = false;
    toolkit_style.proportional = FontHandle{nullptr, 13.0f};
    toolkit_style.noninteractive_stroke = Stroke{1.0f, Color::from_rgb(60, 60, 60)};
    toolkit_style.panel_fill = Color::from_rgb(30, 30, 30);
    toolkit_style.extreme_bg = Color::from_rgb(10, 10, 10);
    toolkit_style.active_fill = Color::from_rgb(70, 70, 90);
    toolkit_style.noninteractive_text = Color::from_rgb(200, 200, 200);
    toolkit_style.selection_stroke = Stroke{1.0f, Color::from_rgb(0, 120, 255)};
  }
  ~TestToolkit() override { ImGui::DestroyContext(context_); }
  TestToolkit(const TestToolkit&) = delete;
  TestToolkit& operator=(const TestToolkit&) = delete;

  ImGuiContext* context() const { return context_; }

  // ---- The next frame's input ----
  void move_to(Pos2 p) { pos_ = p; }
  void hide_pointer() { pos_.reset(); }
  void press() { primary_ = true; }
  void release() { primary_ = false; }
  void press_secondary() { secondary_ = true; }
  void release_secondary() { secondary_ = false; }
  void key(Key k, Modifiers m = {}) { keys_.push_back({k, m}); }
  void request(WidgetId id, AccessRequest r) { requests_[id].push_back(r); }
  bool focused = true;
  float scale = 1.0f;
  bool record = true;  // whether frames keep their nodes and draw data (benchmarks time frames without)
  ToolkitStyle toolkit_style;

  // ---- One frame ----
  void frame(const std::function<void(Ui&)>& body) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(size_.x, size_.y);
    io.DeltaTime = 1.0f / 60.0f;
    io.MousePos = pos_ ? detail::im(*pos_) : ImVec2(-FLT_MAX, -FLT_MAX);
    io.MouseDown[0] = primary_;
    io.MouseDown[1] = secondary_;
    pointer_.primary_pressed = primary_ && !was_primary_;
    pointer_.primary_released = !primary_ && was_primary_;
    pointer_.primary_down = primary_;
    pointer_.delta = pos_ && last_pos_ ? *pos_ - *last_pos_ : Vec2{};
    pointer_.pos = pos_;
    nodes.clear();
    hover_texts.clear();
    holds.clear();
    cursor = CursorShape::Default;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##dock-test-root", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar(2);
    Ui ui(context_, *this);
    body(ui);
    ImGui::End();
    ImGui::Render();
    if (record) collect_quads();
    unconsumed.clear();
    for (const auto& [k, m] : keys_) unconsumed.push_back(k);
    keys_.clear();
    requests_.clear();
    was_primary_ = primary_;
    last_pos_ = pos_;
  }

  // ---- What the last frame did ----
  std::vector<AccessNode> nodes;
  CursorShape cursor = CursorShape::Default;
  std::vector<Key> unconsumed;       // the keys of the frame nobody consumed
  std::vector<Quad> window_quads;    // every window's solid quads (the root, areas, popups)
  std::vector<Quad> foreground_quads;
  std::vector<GlyphQuad> glyphs;     // every window's glyphs

  // Whether the glyph of `c` is drawn lying within `r`.
  bool glyph_in(ImWchar c, const Rect& r) const { return glyph_at(c, r) != nullptr; }
  const GlyphQuad* glyph_at(ImWchar c, const Rect& r) const {
    const ImFontGlyph* g = ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(c);
    if (g == nullptr) return nullptr;
    for (const GlyphQuad& q : glyphs) {
      if (q.uv.x == g->U0 && q.uv.y == g->V0 && q.rect.min.x >= r.min.x && q.rect.max.x <= r.max.x &&
          q.rect.min.y >= r.min.y && q.rect.max.y <= r.max.y) {
        return &q;
      }
    }
    return nullptr;
  }

  const AccessNode* node(AccessRole role, std::string_view label) const {
    for (const AccessNode& n : nodes) {
      if (n.role == role && n.label == label) return &n;
    }
    return nullptr;
  }
  const AccessNode* node(WidgetId id) const {
    for (const AccessNode& n : nodes) {
      if (n.id == id) return &n;
    }
    return nullptr;
  }
  static std::vector<Quad> with_color(const std::vector<Quad>& quads, Color c) {
    std::vector<Quad> out;
    for (const Quad& q : quads) {
      if (q.color == detail::straight(c)) out.push_back(q);
    }
    return out;
  }
  // Whether a quad covers exactly `r`; whether the four bands of an outline `width` wide inside `r`
  // are there (as the painter draws every inside stroke).
  static bool has_quad(const std::vector<Quad>& quads, const Rect& r) {
    for (const Quad& q : quads) {
      if (q.rect == r) return true;
    }
    return false;
  }
  static bool has_outline(const std::vector<Quad>& quads, const Rect& r, float width) {
    const Rect bands[] = {{r.min, {r.max.x, r.min.y + width}},
                          {{r.min.x, r.max.y - width}, r.max},
                          {{r.min.x, r.min.y + width}, {r.min.x + width, r.max.y - width}},
                          {{r.max.x - width, r.min.y + width}, {r.max.x, r.max.y - width}}};
    for (const Rect& b : bands) {
      if (!has_quad(quads, b)) return false;
    }
    return true;
  }

  // ---- Host ----
  const PointerInput& pointer() const override { return pointer_; }
  bool window_focused() const override { return focused; }
  bool key_pressed(Key k, Modifiers m) const override {
    for (const auto& [key, mods] : keys_) {
      if (key == k && mods == m) return true;
    }
    return false;
  }
  bool consume_key(Key k, Modifiers m) override {
    bool found = false;
    for (auto it = keys_.begin(); it != keys_.end();) {
      if (it->first == k && it->second == m) {
        found = true;
        it = keys_.erase(it);
      } else {
        ++it;
      }
    }
    return found;
  }
  float layer_scale() const override { return scale; }
  Rect content_rect() const override { return {{0, 0}, size_}; }
  void set_cursor(CursorShape shape) override { cursor = shape; }
  const ToolkitStyle& style() const override { return toolkit_style; }
  void access_node(AccessNode n) override {
    if (record) nodes.push_back(std::move(n));
  }
  std::vector<AccessRequest> take_access_requests(WidgetId id) override {
    auto it = requests_.find(id);
    if (it == requests_.end()) return {};
    std::vector<AccessRequest> out = std::move(it->second);
    requests_.erase(it);
    return out;
  }
  Memory& memory() override { return *this; }
  bool rows_from_right() const override { return from_right; }
  bool begin_scrolling_child(WidgetId id, Vec2 size) override {
    ++scrolling_children;
    return Host::begin_scrolling_child(id, size);
  }
  bool begin_scrolling_popup(WidgetId id, int flags) override {
    ++scrolling_popups;
    return Host::begin_scrolling_popup(id, flags);
  }
  bool submenu(WidgetId id, const RichText& text, const FontHandle& font, const std::function<void()>& content) override {
    ++submenus;
    return Host::submenu(id, text, font, content);
  }
  void hover_text(std::string_view text) override {
    hover_texts.emplace_back(text);
    Host::hover_text(text);
  }
  std::vector<std::string> hover_texts;  // asked for in the last frame
  void hold_keyboard(WidgetId id, bool held) override { holds.emplace_back(id, held); }
  std::vector<std::pair<WidgetId, bool>> holds;  // what the last frame said of the keyboard, in order
  bool from_right = false;  // what rows_from_right answers
  // How often the surface asked the host for a scrolling window of either kind, and for a submenu.
  int scrolling_children = 0;
  int scrolling_popups = 0;
  int submenus = 0;

  // ---- Memory ----
  std::any* find(WidgetId id) override {
    auto it = memory_.find(id);
    return it == memory_.end() ? nullptr : &it->second;
  }
  void insert(WidgetId id, std::any value) override { memory_[id] = std::move(value); }
  void remove(WidgetId id) override { memory_.erase(id); }

 private:
  // Solid quads are the rectangles AddRectFilled makes without rounding and the segments of lines
  // stroked without anti-aliasing: four vertices at the font atlas's white pixel, indexed as two
  // triangles (0 1 2, 0 2 3). Glyphs are quads alike with their pictures' coordinates. Every shape
  // the surface draws is made of these, six indices each.
  static void quads_of(const ImDrawList* list, std::vector<Quad>& out, std::vector<GlyphQuad>* glyph_out) {
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    const auto& idx = list->IdxBuffer;
    const auto& vtx = list->VtxBuffer;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      const unsigned base = cmd.VtxOffset;
      const unsigned end = cmd.IdxOffset + cmd.ElemCount;
      for (unsigned k = cmd.IdxOffset; k + 6 <= end && static_cast<int>(k) + 6 <= idx.Size; k += 6) {
        const unsigned v = idx[k];
        if (idx[k + 1] != v + 1 || idx[k + 2] != v + 2 || idx[k + 3] != v || idx[k + 4] != v + 2 || idx[k + 5] != v + 3) {
          continue;
        }
        const unsigned at = base + v;
        if (static_cast<int>(at) + 3 >= vtx.Size) continue;
        bool solid = true;
        for (unsigned j = 0; j < 4; ++j) solid = solid && vtx[at + j].uv.x == white.x && vtx[at + j].uv.y == white.y;
        if (!solid) {
          if (glyph_out != nullptr) {
            glyph_out->push_back({{detail::from_im(vtx[at].pos), detail::from_im(vtx[at + 2].pos)}, vtx[at].uv});
          }
          continue;
        }
        Quad q{{detail::from_im(vtx[at].pos), detail::from_im(vtx[at + 2].pos)}, vtx[at].col, {}};
        for (unsigned j = 0; j < 4; ++j) q.corners[j] = detail::from_im(vtx[at + j].pos);
        out.push_back(q);
      }
    }
  }
  void collect_quads() {
    window_quads.clear();
    foreground_quads.clear();
    glyphs.clear();
    const ImDrawData* data = ImGui::GetDrawData();
    const ImDrawList* fg = ImGui::GetForegroundDrawList();
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i) {
      const ImDrawList* list = data->CmdLists[i];
      if (list == fg) {
        quads_of(list, foreground_quads, nullptr);
      } else {
        quads_of(list, window_quads, &glyphs);
      }
    }
  }

  ImGuiContext* context_ = nullptr;
  Vec2 size_;
  std::optional<Pos2> pos_, last_pos_;
  bool primary_ = false, secondary_ = false, was_primary_ = false;
  std::vector<std::pair<Key, Modifiers>> keys_;
  std::map<WidgetId, std::vector<AccessRequest>> requests_;
  PointerInput pointer_;
  std::unordered_map<WidgetId, std::any> memory_;
};

// A dock style of those colours.
inline DockStyle dock_style() {
  DockStyle s;
  s.header_fill = kTestStrip;
  s.highlight_fill = Color::from_rgb(70, 70, 90);
  s.body_fill = Color::from_rgb(30, 30, 30);
  s.text_color = Color::from_rgb(220, 220, 220);
  s.weak_text_color = Color::from_rgb(130, 130, 130);
  s.accent = kTestAccent;
  s.border = Stroke{1.0f, kTestBorder};
  return s;
}

}  // namespace qv::docking::toolkit_test
