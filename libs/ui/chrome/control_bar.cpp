// The control bar's frame on the toolkit: a child window of the root window across the top (the
// toolkit has no top panels) holding a sideways-scrolling child with one row, the choice of mode, and
// the pieces the modes share. The strip's scroll bar is painted over the controls rather than taking
// rows from them: the bar's rows are fixed, and a toolkit scroll bar would push the lower row out.

#include <algorithm>
#include <cmath>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/chrome/control_bar.hpp"
#include "ui/chrome/control_kit.hpp"

namespace qv::ui::chrome {

namespace {

using ui::detail::Sense;

constexpr float kWheelStep = 40.0f;  // points the strip moves per wheel notch
constexpr float kScrollBar = 3.0f;   // the overlay scroll bar's thickness

// The overlay scroll bar of the strip `window` along the bottom of `track`: shown only when the row is
// wider than the strip; dragging its thumb scrolls.
void overlay_scroll_bar(Context& ui, ImGuiWindow* window, Rect track, Color32 colour) {
  const float max = window->ScrollMax.x;
  if (max <= 0.0f || track.width() <= 0.0f) return;
  const float view = track.width();
  const float thumb = std::max(view * view / (view + max), 12.0f);
  const float room = std::max(view - thumb, 1.0f);
  const ui::detail::SensedItem s = ui::detail::sense_rect(track, ImGui::GetID("##control_bar_scrollbar"), Sense::Click);
  if (s.held) {
    const float at = ImGui::GetIO().MousePos.x - track.min.x - thumb * 0.5f;
    ImGui::SetScrollX(window, std::clamp(at / room, 0.0f, 1.0f) * max);
  }
  const float x = track.min.x + room * std::clamp(window->Scroll.x / max, 0.0f, 1.0f);
  ui::detail::WidgetPainter p(ui);
  p->rect_filled(Rect{{x, track.min.y}, {x + thumb, track.max.y}}, Rounding::same(kScrollBar * 0.5f),
                 s.hovered || s.held ? colour : icons::scaled(colour, 0.7f));
}

}  // namespace

BarMode bar_mode(const Session& s) {
  const std::string_view tool = s.tool ? s.tool->id() : std::string_view("selection");
  if (tool == "page") return BarMode::page;
  if (tool == "type" || tool == "verticalType") return BarMode::text;
  const DocState* d = s.active_doc();
  if (d != nullptr && d->selection.text) return BarMode::text;
  return BarMode::object;
}

void control_bar(DesignApp& app, Context& ui, Rect& free) {
  ui.impl().make_current();
  const Tokens t = Tokens::get_or_dark(ui);
  const Rect bar{free.min, {free.max.x, free.min.y + kControlBarHeight}};
  free.min.y = bar.max.y;
  const Rect inner{{bar.min.x + kControlBarMarginX, bar.min.y + kControlBarMarginTop},
                   {std::max(bar.min.x + kControlBarMarginX, bar.max.x - kControlBarMarginX),
                    bar.max.y - kControlBarMarginBottom}};

  ImGui::SetCursorScreenPos(ui::detail::im(bar.min));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("control_bar", ui::detail::im(bar.size()), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
  {
    ui::detail::WidgetPainter p(ui);
    p->rect(bar, {}, t.panel, {1.0f, t.border}, StrokeKind::Inside);
  }
  ImGui::SetCursorScreenPos(ui::detail::im(inner.min));
  ImGui::BeginChild("control_bar_scroll", ui::detail::im(inner.size()), false,
                    ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoScrollbar |
                        ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
  ImGuiWindow* strip = ImGui::GetCurrentWindow();
  // The wheel moves the strip sideways, vertical notches included, without a modifier.
  if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows)) {
    const ImGuiIO& io = ImGui::GetIO();
    const float wheel = io.MouseWheel + io.MouseWheelH;
    if (wheel != 0.0f) ImGui::SetScrollX(strip, std::clamp(strip->Scroll.x - wheel * kWheelStep, 0.0f, strip->ScrollMax.x));
  }
  // Texts in the bar keep to one row and widen their widget.
  auto& style = ui.impl().style;
  const std::optional<TextWrapMode> wrap = style.wrap_mode;
  style.wrap_mode = TextWrapMode::Extend;
  // In Arabic the bar reads from the right, as the window does: its groups run leftwards from the
  // right edge, each field's caption at its right, and its menus open mirrored too. Mirrored rows are
  // reflected within the strip's width, so a bar wider than its strip (its extent of the frame before,
  // counted where the items were laid out) stays unmirrored, where scrolling reaches all of it.
  const bool fits = strip->ContentSize.x <= inner.width();
  const rtl::MirroredRows mirrored(i18n::right_to_left(app.ui_state.language) && fits, rtl::MirroredExtent::laid_out);
  ImGui::BeginGroup();
  switch (bar_mode(app.session())) {
    case BarMode::page: control_page(app, ui); break;
    case BarMode::text: control_text(app, ui); break;
    case BarMode::object: control_object(app, ui); break;
  }
  ImGui::EndGroup();
  style.wrap_mode = wrap;
  overlay_scroll_bar(ui, strip, Rect{{inner.min.x, inner.max.y - kScrollBar}, {inner.max.x, inner.max.y}}, t.text);
  ImGui::EndChild();
  ImGui::EndChild();
  ImGui::PopStyleVar();
}

void vsep(Context& ui) {
  ui.impl().make_current();
  const ui::detail::SensedItem cell = ui::detail::allocate({9.0f, 46.0f}, ImGui::GetID("##vsep"), Sense::Hover);
  kit::after_group();
  if (!cell.visible) return;
  const Tokens t = Tokens::get_or_dark(ui);
  const float x = std::floor(cell.rect.center().x) + 0.5f;
  ui::detail::WidgetPainter p(ui);
  p->line_segment({x, cell.rect.min.y + 4.0f}, {x, cell.rect.max.y - 4.0f}, {1.0f, t.border});
}

void icon_caption(Context& ui, std::string_view icon, std::string_view caption) {
  ui.impl().make_current();
  const ui::detail::SensedItem square =
      ui::detail::allocate({16.0f, 16.0f}, ui::detail::child_id(ImGui::GetID("##icon_caption"), icon), Sense::Hover);
  if (ui.widget_recording()) {
    ui.record_widget({Id{square.id}, WidgetRole::Label, std::string(caption), square.rect,
                      WidgetState{true, square.hovered, false, false, false}});
  }
  if (square.visible) {
    ui::detail::WidgetPainter p(ui);
    icons::paint(*p, square.rect, icon, Tokens::get_or_dark(ui).icon);
  }
  if (square.hovered) ui::detail::one_row_tooltip(ui, caption);
}

namespace kit {

Response bar_label(Context& ui, std::string_view text, Color32 colour) {
  return rtl::label(ui, rtl::plain(ui, text, FontId{11.0f, FontFamily::proportional()}, colour));
}

std::array<NumChange, 4> field_grid(Context& ui, std::string_view id, const std::array<GridPair, 4>& pairs, float dy) {
  std::array<NumChange, 4> out{};
  ImGui::PushID(id.data(), id.data() + id.size());
  const Tokens t = Tokens::get_or_dark(ui);
  const FontId font{11.0f, FontFamily::proportional()};
  const FontId strong = theme::semibold(11.0f);
  // The widths of the four columns: label, field, label, field.
  std::array<float, 4> widths{};
  for (std::size_t i = 0; i < 4; ++i) {
    const GridPair& pair = pairs[i];
    const std::size_t col = (i % 2) * 2;
    const float label = pair.icon.empty() ? rtl::plain(ui, pair.label, pair.strong ? strong : font, t.text)->size().x : 16.0f;
    widths[col] = std::max(widths[col], label);
    widths[col + 1] = std::max(widths[col + 1], pair.field.width);
  }
  const Pos2 origin = ui::detail::from_im(ImGui::GetCursorScreenPos());
  ImGui::BeginGroup();
  for (std::size_t i = 0; i < 4; ++i) {
    const GridPair& pair = pairs[i];
    const std::size_t col = (i % 2) * 2;
    float x = origin.x;
    for (std::size_t c = 0; c < col; ++c) x += widths[c] + 4.0f;
    const float top = origin.y + (i < 2 ? 0.0f : kRowHeight + dy);
    if (pair.icon.empty()) {
      const GalleyPtr g = rtl::plain(ui, pair.label, pair.strong ? strong : font, t.text);
      const float h = g->rows.empty() ? 0.0f : g->size().y;
      ImGui::SetCursorScreenPos(ImVec2(x, top + (kRowHeight - h) * 0.5f));
      ui::detail::drop_text_offset();
      rtl::label(ui, g);
    } else {
      ImGui::SetCursorScreenPos(ImVec2(x, top + (kRowHeight - 16.0f) * 0.5f));
      icon_caption(ui, pair.icon, pair.label);
    }
    ImGui::SetCursorScreenPos(ImVec2(x + widths[col] + 4.0f, top));
    out[i] = pair.field.show_or_clear(ui);
  }
  ImGui::EndGroup();
  ImGui::PopID();
  after_group();
  return out;
}

Stack::Stack(Context& ui) {
  ui.impl().make_current();
  origin_ = ui::detail::from_im(ImGui::GetCursorScreenPos());
  ImGui::BeginGroup();
}

Stack::~Stack() {
  ImGui::EndGroup();
  after_group();
}

void Stack::row(int n) {
  ImGui::SetCursorScreenPos(ImVec2(origin_.x, origin_.y + kRowPitch * static_cast<float>(n)));
  // A row of its own: its caption is not lowered for the groups before it on the bar's line.
  ui::detail::drop_text_offset();
}

void Stack::next() { ImGui::SameLine(0.0f, 4.0f); }

std::optional<std::string_view> icon_choices(Context& ui, std::string_view language,
                                             const std::array<IconChoice, 5>& choices,
                                             const std::function<bool(std::string_view)>& selected) {
  std::optional<std::string_view> clicked;
  Stack stack(ui);
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i == 0 || i == 3) {
      stack.row(i == 0 ? 0 : 1);
    } else {
      stack.next();
    }
    const IconChoice& c = choices[i];
    if (icons::button(ui, c.icon, selected(c.value), i18n::tr(language, c.tooltip), kButton).clicked) clicked = c.value;
  }
  return clicked;
}

void after_group() { ImGui::SameLine(0.0f, 4.0f); }

json::Value number(double v) { return std::isfinite(v) ? json::Value(v) : json::Value(); }

}  // namespace kit

}  // namespace qv::ui::chrome
