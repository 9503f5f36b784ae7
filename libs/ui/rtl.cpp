// Labels are items of Dear ImGui's current window (imgui_internal.h for the item calls).
#include "ui/rtl.hpp"

#include <imgui_internal.h>

#include <cmath>

#include "ui/detail/context_impl.hpp"

namespace qv::ui::rtl {

// The other functions that lay out text here, plain, truncated and label, all pass through this
// call, so a change to the layout reaches them together; widget does not.
GalleyPtr layout(Context& ctx, LayoutJob job) { return ctx.layout(std::move(job)); }

GalleyPtr plain(Context& ctx, std::string_view text, const FontId& font, Color32 color) {
  return layout(ctx, LayoutJob::simple_singleline(std::string(text), font, color));
}

GalleyPtr truncated(Context& ctx, std::string_view text, const FontId& font, Color32 color, float width) {
  LayoutJob job = LayoutJob::simple_singleline(std::string(text), font, color);
  // Negative, NaN and infinite widths all become 0. Infinity therefore does not mean "no limit"
  // here; plain is the call for that.
  job.wrap = TextWrapping::truncate_at_width(std::isfinite(width) && width > 0.0f ? width : 0.0f);
  return layout(ctx, std::move(job));
}

WidgetText widget(Context& ctx, WidgetText text) {
  (void)ctx;
  return text;
}

Response label(Context& ctx, std::string_view text) {
  // Must come before any ImGui call, since GetCurrentWindow works on whichever ImGui context is
  // current.
  ctx.impl().make_current();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  Response r;
  if (window->SkipItems) return r;
  const Style& style = ctx.style();
  const float avail = ImGui::GetContentRegionAvail().x;
  // With 120 points left the text wraps at 120; with 0 or less it is not wrapped at all, as a zero
  // width would leave no room for a row.
  LayoutJob job = LayoutJob::simple(std::string(text), style.text_style(TextStyle::Body), style.visuals.text_color(),
                                    avail > 0.0f ? avail : std::numeric_limits<float>::infinity());
  GalleyPtr galley = layout(ctx, std::move(job));
  // The id comes from the text's bytes, with an explicit end because a string_view need not be
  // null-terminated. Equal labels under the same id stack share an id.
  const ImGuiID id = window->GetID(text.data(), text.data() + text.size());
  const ImVec2 pos = window->DC.CursorPos;
  const ImRect bb(pos, ImVec2(pos.x + galley->size().x, pos.y + galley->size().y));
  // Space is reserved before the visibility test, so a label scrolled out of view still takes its
  // place in the window, though it returns an empty response and is neither painted nor recorded.
  ImGui::ItemSize(bb.GetSize());
  if (!ImGui::ItemAdd(bb, id)) return r;
  r.id = Id{id};
  r.rect = {detail::from_im(bb.Min), detail::from_im(bb.Max)};
  r.hovered = ImGui::ItemHoverable(bb, id);
  ctx.painter().galley(r.rect.min, galley, style.visuals.text_color());
  // The precision bounds the view's length, and passing the text as an argument keeps a percent
  // sign in it from being read as a format.
  if (galley->elided && r.hovered) ImGui::SetTooltip("%.*s", static_cast<int>(text.size()), text.data());
  ctx.record_widget({r.id, WidgetRole::Label, std::string(text), r.rect, WidgetState{true, r.hovered, false, false, false}});
  return r;
}

}  // namespace qv::ui::rtl
