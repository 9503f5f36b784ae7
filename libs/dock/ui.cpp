// The surface's toolkit layer on Dear ImGui (detail/imgui_bridge.hpp): ids, painting and the one
// widget behaviour every tab, grip and handle of the dock is made of.
#include "dock/ui.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>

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

bool Host::begin_scrolling_child(WidgetId id, Vec2 size) {
  return ImGui::BeginChild(static_cast<ImGuiID>(id), ImVec2(size.x, size.y), false);
}

bool Host::begin_scrolling_popup(WidgetId id, int flags) {
  return ImGui::BeginPopupEx(static_cast<ImGuiID>(id), flags);
}

bool Host::submenu(WidgetId id, const RichText& text, const FontHandle& font, const std::function<void()>& content) {
  ImGui::PushStyleColor(ImGuiCol_Text, detail::straight4(text.color));
  ImGui::PushFont(detail::font_of(font.font));
  // The id goes into the label (after "##", so not shown): an open submenu leaves its own window
  // current, so nothing pushed before it could be popped after.
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "##dock-%08x", static_cast<unsigned>(id));
  const std::string label = text.text + suffix;
  const bool open = ImGui::BeginMenu(label.c_str());
  // The submenu's own contents take the toolkit's font and colour again.
  ImGui::PopFont();
  ImGui::PopStyleColor();
  if (!open) return false;
  content();
  // Ending the submenu gives the row back as the last item.
  ImGui::EndMenu();
  return true;
}

void Host::hover_text(std::string_view text) {
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::EndTooltip();
}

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

namespace {

// Whether the UTF-8 sequence at `at` is a combining mark the letter before it carries (the general
// ones and the Arabic and Hebrew points): a cut there would leave it on its own.
bool combining_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (at + 1 >= text.size() || byte(at) < 0xC0u) return false;
  char32_t c = 0;
  if (byte(at) < 0xE0u) {
    c = (char32_t{byte(at)} & 0x1Fu) << 6 | (char32_t{byte(at + 1)} & 0x3Fu);
  } else if (byte(at) < 0xF0u && at + 2 < text.size()) {
    c = (char32_t{byte(at)} & 0x0Fu) << 12 | (char32_t{byte(at + 1)} & 0x3Fu) << 6 | (char32_t{byte(at + 2)} & 0x3Fu);
  }
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0591 && c <= 0x05C7) || (c >= 0x0610 && c <= 0x061A) ||
         (c >= 0x064B && c <= 0x065F) || c == 0x0670 || (c >= 0x06D6 && c <= 0x06ED) || (c >= 0xFE20 && c <= 0xFE2F);
}

}  // namespace

std::string fit_text(const FontHandle& font, std::string_view text, float width, bool from_right) {
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  if (text_size(font, text).x <= width) return std::string(text);
  std::vector<std::size_t> cuts;  // the starts of UTF-8 sequences after the first: the places a cut may go
  for (std::size_t i = 1; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u && !(from_right && combining_at(text, i))) cuts.push_back(i);
  }
  if (from_right) {
    // The ends, longest first in the order of `cuts` reversed: the end from cut k on.
    const auto fits_end = [&](std::size_t from) {
      std::string s(kEllipsis);
      s.append(text.substr(from));
      return text_size(font, s).x <= width;
    };
    // A longer end is never narrower: the cut furthest left whose end fits is found by bisection.
    std::size_t low = 0, high = cuts.size();  // cuts[low..] fit once low is settled; cuts.size(): none
    while (low < high) {
      const std::size_t mid = low + (high - low) / 2;
      if (fits_end(cuts[mid])) {
        high = mid;
      } else {
        low = mid + 1;
      }
    }
    std::string_view end = low < cuts.size() ? text.substr(cuts[low]) : std::string_view{};
    while (!end.empty() && end.front() == ' ') end.remove_prefix(1);
    std::string out(kEllipsis);
    out.append(end);
    return out;
  }
  const auto fits = [&](std::size_t n) {
    std::string s(text.substr(0, n));
    s.append(kEllipsis);
    return text_size(font, s).x <= width;
  };
  // A longer start is never narrower, so the longest that fits is found by bisection.
  std::size_t low = 0, high = cuts.size();
  while (low < high) {
    const std::size_t mid = low + (high - low + 1) / 2;
    if (fits(cuts[mid - 1])) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  std::string out(low == 0 ? std::string_view{} : text.substr(0, cuts[low - 1]));
  // A cut that falls after a word leaves no space before the ellipsis: "Styles …" reads as two words.
  while (!out.empty() && out.back() == ' ') out.pop_back();
  out.append(kEllipsis);
  return out;
}

std::vector<std::string> fit_tab_texts(const FontHandle& font, std::span<const RichText> texts, std::span<const float> widths) {
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  const std::size_t n = std::min(texts.size(), widths.size());
  std::vector<std::string> out(n);
  std::vector<std::size_t> cut;  // the left-to-right names that did not fit whole
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = fit_text(font, texts[i].text, widths[i], texts[i].right_to_left);
    if (!texts[i].right_to_left && out[i] != texts[i].text) cut.push_back(i);
  }
  // Runs of one cut after sorting by it; within a run, the names told apart by their later words.
  // A run's names are recut from `texts` alone, its bounds found before they change: they go straight
  // into `out`.
  std::ranges::stable_sort(cut, [&](std::size_t a, std::size_t b) { return out[a] < out[b]; });
  for (std::size_t start = 0; start < cut.size();) {
    std::size_t end = start + 1;
    while (end < cut.size() && out[cut[end]] == out[cut[start]]) ++end;
    std::string_view common = texts[cut[start]].text;
    bool differ = false;
    for (std::size_t k = start + 1; k < end; ++k) {
      const std::string_view name = texts[cut[k]].text;
      differ = differ || name != texts[cut[start]].text;
      const auto [a, b] = std::ranges::mismatch(common, name);
      common = common.substr(0, static_cast<std::size_t>(a - common.begin()));
    }
    const std::size_t space = common.rfind(' ');
    if (differ && space != std::string_view::npos) {
      for (std::size_t k = start; k < end; ++k) {
        // After "…" when the rest fits so; a rest that must be cut too keeps its start without it,
        // which leaves more of the word that tells the tabs apart.
        const std::string_view rest = std::string_view(texts[cut[k]].text).substr(space + 1);
        std::string shown(kEllipsis);
        shown.append(rest);
        if (text_size(font, shown).x > widths[cut[k]]) shown = fit_text(font, rest, widths[cut[k]]);
        out[cut[k]] = std::move(shown);
      }
    }
    start = end;
  }
  return out;
}

namespace {

// The byte length of the UTF-8 sequences two texts end alike in, whole sequences only.
std::size_t common_ending(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  // Back to the start of a sequence in both (continuation bytes are 10xxxxxx).
  while (n > 0 && (static_cast<unsigned char>(a[a.size() - n]) & 0xC0u) == 0x80u) --n;
  return n;
}

}  // namespace

std::vector<std::string> told_apart_names(std::span<const RichText> texts) {
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  std::vector<std::string> out(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string_view name = texts[i].text;
    if (texts[i].right_to_left || name.empty()) continue;
    const bool spaced = name.find(' ') != std::string_view::npos;
    // Only names of scripts written without spaces lose an ending: no ASCII in them at all.
    const bool unspaced = std::ranges::none_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x80u; });
    std::size_t best = 0;  // the bytes of the longest part shared with another name
    for (std::size_t k = 0; k < texts.size(); ++k) {
      const std::string_view other = texts[k].text;
      if (k == i || texts[k].right_to_left || other == name) continue;
      if (spaced) {
        // Whole leading words: up to and with the last space both share, something after it in each.
        const auto [a, b] = std::ranges::mismatch(name, other);
        const std::size_t shared = static_cast<std::size_t>(a - name.begin());
        const std::size_t space = name.substr(0, shared).rfind(' ');
        if (space != std::string_view::npos && space + 1 < name.size() && space + 1 < other.size()) {
          best = std::max(best, space + 1);
        }
      } else if (unspaced) {
        // An ending of two characters or more, with something before it in each.
        const std::size_t end = common_ending(name, other);
        const auto characters = std::ranges::count_if(name.substr(name.size() - end), [](char c) {
          return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
        });
        if (characters >= 2 && end < name.size() && end < other.size()) best = std::max(best, end);
      }
    }
    if (best == 0) continue;
    out[i] = spaced ? std::string(name.substr(best)) : std::string(name.substr(0, name.size() - best)) + std::string(kEllipsis);
  }
  return out;
}

// ---- Widgets ----

namespace {

// Whether `w` is `window` or one of its child regions (popups and other windows end the walk).
bool ui_within(const ImGuiWindow* w, const ImGuiWindow* window) {
  for (; w != nullptr; w = w->ParentWindow) {
    if (w == window) return true;
    if ((w->Flags & ImGuiWindowFlags_ChildWindow) == 0) return false;
  }
  return false;
}

// The toolkit decides hover by the window under the pointer; a widget that lies over its window's
// child regions sees that window as hovered while it is asked (the toolkit's own window resize grips
// do the same over children).
struct UiHoverOverChildren {
  ImGuiWindow* saved;
  UiHoverOverChildren(bool on, ImGuiWindow* window) : saved(GImGui->HoveredWindow) {
    if (on && saved != window && ui_within(saved, window)) GImGui->HoveredWindow = window;
  }
  ~UiHoverOverChildren() { GImGui->HoveredWindow = saved; }
  UiHoverOverChildren(const UiHoverOverChildren&) = delete;
  UiHoverOverChildren& operator=(const UiHoverOverChildren&) = delete;
};

}  // namespace

Response interact(Ui& ui, WidgetId id, const Rect& rect, const Rect& hit, Sense sense, bool over_children) {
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
  const UiHoverOverChildren over(over_children, window);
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
      // Focus ends with a press elsewhere, when the widget was missing from the last frame, and with
      // Escape, which it takes, so that nothing behind acts on it too (the canvas would drop the
      // caret). While the pointer holds a widget the Escape is left to the drag it ends.
      if (f->frame < g.FrameCount - 1 || (g.IO.MouseClicked[ImGuiMouseButton_Left] && !r.hovered) ||
          (g.ActiveId == 0 && ui.host().consume_key(Key::Escape, {}))) {
        f->id = 0;
      } else {
        f->frame = g.FrameCount;
        r.has_focus = true;
      }
      ui.host().hold_keyboard(id, r.has_focus);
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
    r.drag_delta = r.drag_started ? detail::from_im(g.IO.MousePos) - detail::from_im(g.IO.MouseClickedPos[ImGuiMouseButton_Left])
                                  : detail::from_im(g.IO.MouseDelta);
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

void access_widget(Ui& ui, WidgetId id, AccessRole role, std::string_view label, const Rect& rect, bool enabled,
                   std::optional<bool> checked) {
  AccessNode n;
  n.id = id;
  n.role = role;
  n.label = std::string(label);
  n.rect = rect;
  n.enabled = enabled;
  n.checked = checked;
  ui.host().access_node(std::move(n));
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

// ---- Regions and areas ----

Response allocate(Ui& ui, WidgetId id, const Rect& rect) {
  ui.make_current();
  Response none;
  none.id = id;
  none.rect = rect;
  ImGuiWindow* window = GImGui->CurrentWindow;
  if (window == nullptr || window->SkipItems || !rect.is_finite()) return none;
  ImGui::SetCursorScreenPos(detail::im(rect.min));
  ImGui::ItemSize(detail::im(rect.size()));
  if (id == 0) return none;
  return interact(ui, id, rect, rect.intersect(ui.clip_rect()), Sense::None);
}

namespace {

constexpr ImGuiWindowFlags kUiChildFlags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                           ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                                           ImGuiWindowFlags_NoNav;

// The toolkit places windows at whole points and floors their sizes: a window from the floor of the
// rectangle's corner to the ceiling of its far corner covers it, and the rectangle itself is then
// set as the window's clip and content region.
ImVec2 ui_cover_min(const Rect& r) { return ImVec2(std::floor(r.min.x), std::floor(r.min.y)); }
ImVec2 ui_cover_size(const Rect& r) {
  const ImVec2 at = ui_cover_min(r);
  return ImVec2(std::fmax(std::ceil(r.max.x) - at.x, 1.0f), std::fmax(std::ceil(r.max.y) - at.y, 1.0f));
}

void ui_fit_content(const Rect& r) {
  ImGuiWindow* w = GImGui->CurrentWindow;
  ImGui::PushClipRect(detail::im(r.min), detail::im(r.max), true);
  w->ContentRegionRect.Min = w->WorkRect.Min = detail::im(r.min);
  w->ContentRegionRect.Max = w->WorkRect.Max = detail::im(r.max);
  w->DC.CursorStartPos = w->DC.CursorPos = w->DC.CursorMaxPos = detail::im(r.min);
}

std::string ui_area_name(WidgetId area) {
  char name[32];
  std::snprintf(name, sizeof name, "##dock-area-%08x", static_cast<unsigned>(area));
  return name;
}

}  // namespace

void begin_child(Ui& ui, WidgetId id, const Rect& rect) {
  ui.make_current();
  const Rect r = rect.is_finite() ? rect : Rect{};
  ImGui::SetCursorScreenPos(ui_cover_min(r));
  ImGui::BeginChild(static_cast<ImGuiID>(ui_nonzero(id)), ui_cover_size(r), false, kUiChildFlags);
  ui_fit_content(r);
}

void end_child(Ui& ui) {
  ui.make_current();
  ImGui::PopClipRect();
  ImGui::EndChild();
}

bool pointer_over(Ui& ui, const Rect& r) {
  ui.make_current();
  const ImGuiContext& g = *GImGui;
  if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
    return false;
  }
  return ImGui::IsMousePosValid(&g.IO.MousePos) && r.contains(detail::from_im(g.IO.MousePos));
}

std::vector<std::size_t> area_places(Ui& ui, std::span<const WidgetId> areas) {
  ui.make_current();
  const ImGuiContext& g = *GImGui;
  std::vector<ImGuiID> names(areas.size());
  std::unordered_map<ImGuiID, std::size_t> place;
  place.reserve(areas.size());
  for (std::size_t i = 0; i < areas.size(); ++i) {
    names[i] = ImHashStr(ui_area_name(areas[i]).c_str());
    place.emplace(names[i], kNoPlace);
  }
  // One pass over the toolkit's windows, which it keeps back to front. A window not shown in the last
  // frame keeps its old place there; it counts as new.
  for (int k = 0; k < g.Windows.Size; ++k) {
    const ImGuiWindow* w = g.Windows[k];
    if (w->ParentWindow != nullptr || !w->WasActive) continue;
    if (const auto it = place.find(w->ID); it != place.end()) it->second = static_cast<std::size_t>(k);
  }
  std::vector<std::size_t> out(areas.size());
  for (std::size_t i = 0; i < areas.size(); ++i) out[i] = place[names[i]];
  return out;
}

void begin_area(Ui& ui, WidgetId area, const Rect& rect) {
  ui.make_current();
  const Rect r = rect.is_finite() ? rect : Rect{};
  ImGui::SetNextWindowPos(ui_cover_min(r), ImGuiCond_Always);
  ImGui::SetNextWindowSize(ui_cover_size(r), ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollWithMouse |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNav;
  ImGui::Begin(ui_area_name(area).c_str(), nullptr, flags);
  ImGui::PopStyleVar(4);
  ui_fit_content(r);
}

void end_area(Ui& ui) {
  ui.make_current();
  ImGui::PopClipRect();
  ImGui::End();
}

void raise_area(Ui& ui) {
  ui.make_current();
  if (ImGuiWindow* w = GImGui->CurrentWindow; w != nullptr) ImGui::BringWindowToDisplayFront(w->RootWindow);
}

}  // namespace qv::docking
