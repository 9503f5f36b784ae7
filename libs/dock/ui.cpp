// The surface's toolkit layer on Dear ImGui (detail/imgui_bridge.hpp): ids, painting and the one
// widget behaviour every tab, grip and handle of the dock is made of.
#include "dock/ui.hpp"

#include <cfloat>

#include "dock/detail/imgui_bridge.hpp"

namespace qv::docking {

namespace {

// The toolkit reads id 0 as "no widget".
WidgetId ui_nonzero(WidgetId id) { return id == 0 ? 1u : id; }

bool ui_has_area(const Rect& r) { return r.max.x > r.min.x && r.max.y > r.min.y; }

// The last frame in which a widget was being dragged, kept in its window's storage under a key of its
// own: a drag starts in the first frame past the toolkit's threshold and stops in the first frame
// after the last. A stale entry only ever names an older frame.
ImGuiID ui_drag_key(ImGuiID id) { return ui_nonzero(ImHashStr("dock-drag-frame", 0, id)); }

// The widget holding keyboard focus, kept in the host's memory, and the frame it was last drawn in.
struct UiKeyboardFocus {
  WidgetId id = 0;
  int frame = -1;
};
WidgetId ui_focus_key() { return ui_nonzero(ImHashStr("dock-keyboard-focus", 0, 0)); }

}  // namespace

WidgetId child_id(WidgetId parent, std::string_view text) {
  return ui_nonzero(ImHashData(text.data(), text.size(), parent));
}

WidgetId bytes_id(WidgetId parent, const void* data, std::size_t size) {
  return ui_nonzero(ImHashData(data, size, parent));
}

WidgetId path_id(WidgetId parent, std::string_view text, const std::vector<bool>& path) {
  std::vector<unsigned char> bytes(path.begin(), path.end());
  // The length goes in first, so that no path is another's prefix in the hash's eyes.
  const std::uint64_t n = bytes.size();
  const WidgetId base = bytes_id(child_id(parent, text), &n, sizeof n);
  return bytes_id(base, bytes.data(), bytes.size());
}

// ---- Ui ----

void Ui::make_current() const {
  if (context_ != nullptr) ImGui::SetCurrentContext(context_);
}

Rect Ui::clip_rect() const {
  make_current();
  const ImGuiWindow* w = ImGui::GetCurrentWindowRead();
  return w != nullptr ? detail::from_im(w->ClipRect) : Rect{};
}

Pos2 Ui::cursor() const {
  make_current();
  const ImGuiWindow* w = ImGui::GetCurrentWindowRead();
  return w != nullptr ? detail::from_im(w->DC.CursorPos) : Pos2{};
}

Rect Ui::available_rect() const {
  make_current();
  const Pos2 at = cursor();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  return Rect::from_min_size(at, {avail.x > 0 ? avail.x : 0.0f, avail.y > 0 ? avail.y : 0.0f});
}

bool Ui::enabled() const {
  make_current();
  return (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
}

Painter Ui::painter() const {
  make_current();
  return Painter(ImGui::GetWindowDrawList(), clip_rect());
}

Painter Ui::foreground() const {
  make_current();
  constexpr float inf = FLT_MAX;
  return Painter(ImGui::GetForegroundDrawList(), Rect{{-inf, -inf}, {inf, inf}});
}

// ---- Painter ----

namespace {

struct UiClipScope {
  ImDrawList* list;
  UiClipScope(void* l, const Rect& clip) : list(static_cast<ImDrawList*>(l)) {
    list->PushClipRect(detail::im(clip.min), detail::im(clip.max), true);
  }
  ~UiClipScope() { list->PopClipRect(); }
  UiClipScope(const UiClipScope&) = delete;
  UiClipScope& operator=(const UiClipScope&) = delete;
};

}  // namespace

void Painter::rect_filled(const Rect& r, Color c) const {
  if (c.a == 0 || !r.is_finite() || !ui_has_area(r) || !ui_has_area(clip_)) return;
  UiClipScope scope(list_, clip_);
  scope.list->AddRectFilled(detail::im(r.min), detail::im(r.max), detail::straight(c));
}

void Painter::rect_stroke_inside(const Rect& r, const Stroke& s) const {
  const float w = s.width;
  if (!(w > 0.0f) || !std::isfinite(w) || !r.is_finite() || !ui_has_area(r)) return;
  if (2 * w >= std::fmin(r.width(), r.height())) {
    rect_filled(r, s.color);
    return;
  }
  rect_filled({r.min, {r.max.x, r.min.y + w}}, s.color);
  rect_filled({{r.min.x, r.max.y - w}, r.max}, s.color);
  rect_filled({{r.min.x, r.min.y + w}, {r.min.x + w, r.max.y - w}}, s.color);
  rect_filled({{r.max.x - w, r.min.y + w}, {r.max.x, r.max.y - w}}, s.color);
}

void Painter::line(Pos2 a, Pos2 b, const Stroke& s) const {
  if (!(s.width > 0.0f) || !std::isfinite(s.width) || s.color.a == 0 || !a.is_finite() || !b.is_finite()) return;
  if (!ui_has_area(clip_)) return;
  UiClipScope scope(list_, clip_);
  scope.list->AddLine(detail::im(a), detail::im(b), detail::straight(s.color), s.width);
}

void Painter::text(Pos2 pos, const FontHandle& font, std::string_view text, Color c) const {
  if (text.empty() || c.a == 0 || !pos.is_finite() || !(font.size > 0.0f) || !std::isfinite(font.size)) return;
  if (!ui_has_area(clip_)) return;
  UiClipScope scope(list_, clip_);
  scope.list->AddText(detail::font_of(font.font), font.size, detail::im(pos), detail::straight(c), text.data(),
                      text.data() + text.size());
}

void Painter::text_centred(const Rect& r, const FontHandle& font, const RichText& t) const {
  const Vec2 size = text_size(font, t.text);
  text(r.center() - size * 0.5f, font, t.text, t.color);
}

Vec2 text_size(const FontHandle& font, std::string_view text) {
  if (text.empty() || !(font.size > 0.0f) || !std::isfinite(font.size)) return {};
  const ImVec2 s = detail::font_of(font.font)->CalcTextSizeA(font.size, FLT_MAX, 0.0f, text.data(),
                                                             text.data() + text.size());
  return {s.x, s.y};
}

// ---- Widgets ----

Response interact(Ui& ui, WidgetId id, const Rect& rect, const Rect& hit, Sense sense) {
  ui.make_current();
  ImGuiContext& g = *GImGui;
  ImGuiWindow* window = g.CurrentWindow;
  Response r;
  r.id = id;
  r.rect = rect;
  if (window == nullptr || window->SkipItems || id == 0) return r;
  const ImRect bb = detail::im(hit.is_finite() && ui_has_area(hit) ? hit : Rect{rect.min, rect.min});
  // The toolkit lets go of a held widget that was not kept alive in a frame; its own item call does
  // not do that here.
  ImGui::KeepAliveID(id);
  // Out of the toolkit's keyboard navigation: it would make the first item of a window it focuses the
  // focused one (its default focus, also for items that ask not to be), which is no choice of the
  // user's. Keyboard focus is the surface's own (request_focus).
  if (!ImGui::ItemAdd(bb, id, nullptr, ImGuiItemFlags_NoNav)) return r;
  r.enabled = ui.enabled() && ui_has_area(detail::from_im(bb));
  if (!r.enabled) return r;

  const bool clicks = has(sense, Sense::Click), drags = has(sense, Sense::Drag);
  bool pressed = false, held = false;
  if (clicks || drags) {
    ImGuiButtonFlags flags = int(ImGuiButtonFlags_PressedOnClickRelease) | int(ImGuiButtonFlags_MouseButtonLeft) |
                             int(ImGuiButtonFlags_NoNavFocus);
    if (clicks) flags |= ImGuiButtonFlags_MouseButtonRight;
    pressed = ImGui::ButtonBehavior(bb, id, &r.hovered, &held, flags);
  } else {
    r.hovered = ImGui::ItemHoverable(bb, id);
  }
  if (has(sense, Sense::Focus)) {
    if (UiKeyboardFocus* f = ui.host().memory().get<UiKeyboardFocus>(ui_focus_key()); f != nullptr && f->id == id) {
      // Focus ends with a press elsewhere, and when the widget was missing from the last frame.
      if (f->frame < g.FrameCount - 1 || (g.IO.MouseClicked[ImGuiMouseButton_Left] && !r.hovered)) {
        f->id = 0;
      } else {
        f->frame = g.FrameCount;
        r.has_focus = true;
      }
    }
  }

  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID key = ui_drag_key(id);
  const bool was_dragging = storage->GetInt(key, -1) == g.FrameCount - 1;
  const bool dragging = drags && held && g.ActiveId == id && g.ActiveIdMouseButton == 0 &&
                        ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left);
  if (dragging) {
    storage->SetInt(key, g.FrameCount);
    r.dragged = true;
    r.drag_started = !was_dragging;
    r.drag_delta = detail::from_im(g.IO.MouseDelta);
  } else if (was_dragging) {
    r.drag_stopped = true;
  }
  if (pressed && !was_dragging && !dragging) {
    if (g.IO.MouseReleased[ImGuiMouseButton_Right]) {
      r.secondary_clicked = clicks;
    } else {
      r.clicked = clicks;
    }
  }
  if (clicks && r.has_focus && !r.clicked) {
    Host& host = ui.host();
    const bool enter = host.consume_key(Key::Enter, {});
    const bool space = host.consume_key(Key::Space, {});
    r.clicked = enter || space;
  }
  return r;
}

void request_focus(Ui& ui, WidgetId id) {
  ui.make_current();
  if (id == 0) return;
  ui.host().memory().insert(ui_focus_key(), UiKeyboardFocus{id, GImGui->FrameCount});
}

WidgetId held_widget(Ui& ui) {
  ui.make_current();
  return GImGui->ActiveId;
}

void release_held_widget(Ui& ui) {
  ui.make_current();
  ImGui::ClearActiveID();
}

}  // namespace qv::docking
