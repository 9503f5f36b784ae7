// The Swatches panel's header row: the fill and stroke proxy, the formatting target buttons and the
// tint field, placed on the toolkit's layout cursor (imgui_internal.h for the item calls).

#include <algorithm>
#include <cmath>
#include <string>

#include "doc/document.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/num_field.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/panels/swatches/detail/row_layout.hpp"
#include "ui/panels/swatches/swatches.hpp"

namespace qv::ui::panels::swatches {

namespace {

// Both the side of the square proxy and the height of the whole row. The chips in paint_proxy just
// fit: the stroke chip ends at 26 and its outside outline at 27, so these numbers change together.
constexpr float kProxy = 27.0f;

// Calls nest for commands that take an object inside an object, as the tint of text does with
// "attrs".
json::Value object_with(std::string_view key, json::Value value) {
  json::Object o;
  o.insert_or_assign(key, std::move(value));
  return json::Value(std::move(o));
}

// A chip outlined 1 wide outside its edges.
void outlined_chip(Painter& p, Rect r, const ChipColors& colors, Color32 outline) {
  widgets::paint_chip(p, r, colors);
  p.rect_stroke(r, {}, Stroke{1.0f, outline}, StrokeKind::Outside);
}

// Two 16-point chips that overlap from (10, 10) to (17, 18), so the drawing order shows which one
// is in front. Neither reads the target's tint: both pass a constant 1.
void paint_proxy(Painter& p, Pos2 o, const HeaderInput& in, const Tokens& t) {
  const Rect fill{{o.x + 1.0f, o.y + 2.0f}, {o.x + 17.0f, o.y + 18.0f}};
  const Rect stroke{{o.x + 10.0f, o.y + 10.0f}, {o.x + 26.0f, o.y + 26.0f}};
  const auto draw_fill = [&] { outlined_chip(p, fill, widgets::swatch_colors(in.doc.swatches, in.fill, 1.0f), t.text_muted); };
  const auto draw_stroke = [&] {
    outlined_chip(p, stroke, widgets::swatch_colors(in.doc.swatches, in.stroke, 1.0f), t.text_muted);
    // Shrinking by 4 on each side leaves an 8-point hole. It is filled with the panel colour
    // rather than left open, so a fill chip lying behind doesn't show through the stroke's ring.
    const Rect hole = stroke.shrink(4.0f);
    p.rect_filled(hole, {}, t.panel);
    p.rect_stroke(hole, {}, Stroke{1.0f, t.text_muted}, StrokeKind::Outside);
  };
  // The attribute in front is drawn last, over the other.
  if (in.stroke_front) {
    draw_fill();
    draw_stroke();
  } else {
    draw_stroke();
    draw_fill();
  }
}

}  // namespace

namespace layout {

// The text is laid out first because its height decides where the cursor goes; x stays where the
// caller put it.
void small_label(Context& ui, std::string_view text, float mid, Color32 color) {
  const GalleyPtr g = rtl::plain(ui, text, FontId{11.0f, FontFamily::proportional()}, color);
  const Vec2 size = g ? g->size() : Vec2{};
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(at.x, mid - size.y / 2.0f));
  const ui::detail::SensedItem item =
      ui::detail::allocate({size.x, size.y}, ui::detail::window_id(text), ui::detail::Sense::Hover);
  // Recorded before the visibility test, so a label that isn't painted still has its record.
  if (ui.widget_recording()) {
    ui.record_widget({Id{item.id}, WidgetRole::Label, std::string(text), item.rect, WidgetState{}});
  }
  if (!item.visible) return;
  ui::detail::WidgetPainter p(ui);
  p->galley(item.rect.min, g, color);
}

// With `least` 60, a text 40 wide gives 56 and so 60, while one 50 wide gives 66. A caption
// without rows counts as 0 wide.
float caption_width(Context& ui, std::string_view caption, float least) {
  const GalleyPtr g = ui.layout_no_wrap(std::string(caption), FontId{11.0f, FontFamily::proportional()},
                                        Tokens::get_or_dark(ui).text);
  return std::max(least, (g && !g->rows.empty() ? g->size().x : 0.0f) + 16.0f);
}

// SameLine has to come first: it sets both x and y, and the second call keeps its x and replaces
// the y. With `mid` at 113.5, a 20-high widget starts at 103.5. Height 0 suits a small_label,
// which sets its own y.
void next_at(float gap, float height, float mid) {
  ImGui::SameLine(0.0f, gap);
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, mid - height / 2.0f));
}

}  // namespace layout

using layout::next_at;
using layout::small_label;

void header(CommandContext app, Context& ui, const HeaderInput& in) {
  // The ImGui calls below act on the current context, so this precedes them all.
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view lang = app.ui_state.language;
  const Tokens t = Tokens::get_or_dark(ui);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const Pos2 o = ui::detail::from_im(ImGui::GetCursorScreenPos());
  const float mid = o.y + kProxy / 2.0f;

  // 1. The proxy.
  const std::string_view front = i18n::tr(lang, in.stroke_front ? "Stroke" : "Fill");
  const ui::detail::SensedItem proxy =
      ui::detail::allocate({kProxy, kProxy}, ui::detail::window_id("##swatches-proxy"), ui::detail::Sense::Click);
  if (ui.widget_recording()) {
    ui.record_widget({Id{proxy.id}, WidgetRole::Button, std::string(front), proxy.rect,
                      WidgetState{proxy.enabled, proxy.hovered, proxy.held, false, false}});
  }
  if (proxy.visible) {
    ui::detail::WidgetPainter p(ui);
    paint_proxy(*p, proxy.rect.min, in, t);
  }
  if (proxy.hovered) ui::detail::one_row_tooltip(ui, front);
  if (proxy.clicked) (void)app.run("color.toggleFillStroke", json::Value(json::Object()));

  // 3, 4. Where colours of selected text frames go.
  next_at(spacing + 4.0f, 20.0f, mid);
  // The two buttons show one flag from opposite sides, so exactly one is lit. Clicking the lit one
  // sends the value it already stands for.
  if (icons::button(ui, "format-container", !in.text_highlight, i18n::tr(lang, "Formatting affects container (J)"), 20.0f)
          .clicked) {
    (void)app.run("app.formattingAffectsText", object_with("on", json::Value(false)));
  }
  next_at(spacing, 20.0f, mid);
  if (icons::button(ui, "format-text", in.text_highlight, i18n::tr(lang, "Formatting affects text (J)"), 20.0f).clicked) {
    (void)app.run("app.formattingAffectsText", object_with("on", json::Value(true)));
  }

  // 6 to 8. The tint of the attribute in front.
  next_at(spacing + 6.0f, 0.0f, mid);
  small_label(ui, i18n::tr(lang, "Tint:"), mid, t.text);
  next_at(spacing, 21.0f, mid);
  NumField tint;
  tint.id = "swatches_tint";
  // Stored as a fraction, shown in percent: 0.35 reads 35. Without a target no value is set here.
  if (in.target) tint.value = static_cast<double>(in.stroke_front ? in.target->stroke_tint : in.target->fill_tint) * 100.0;
  tint.kind = NumKind::number("", 0);
  tint.width = 44.0f;
  // The result is nested, and both levels must hold something before the number is read; a change
  // that carries no number sends nothing.
  if (const NumChange ch = tint.show_or_clear(ui); ch && *ch) {
    // Clamped in percent, then scaled: 150 becomes 1 and 35 becomes 0.35.
    const double v = std::clamp(**ch, 0.0, 100.0) / 100.0;
    const std::string_view key = in.stroke_front ? "strokeTint" : "fillTint";
    // For text the attribute is named by the key, as in {"attrs": {"fillTint": 0.35}}; for objects
    // the command names it and the key is plain "tint".
    if (colors_affect_text(app.session(), app.ui_state)) {
      (void)app.run("type.char", object_with("attrs", object_with(key, json::Value(v))));
    } else {
      (void)app.run(in.stroke_front ? "object.stroke" : "object.fill", object_with("tint", json::Value(v)));
    }
  }
  next_at(spacing, 0.0f, mid);
  small_label(ui, "%", mid, t.text);

  // The row ends under the proxy, whatever the other widgets' heights.
  ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + kProxy));
  // ImGui counts a moved cursor towards the window's content only once an item follows it; this
  // empty one does that without adding height of its own.
  ImGui::Dummy(ImVec2(0.0f, 0.0f));
}

}  // namespace qv::ui::panels::swatches
