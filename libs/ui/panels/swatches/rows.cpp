// The Swatches panel's swatch rows with their menus and the folder button, on the toolkit's item
// calls (imgui_internal.h) for the rows and popups.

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
#include "ui/app.hpp"
#include "ui/menus/menu_bar.hpp"
#include "ui/panels/detail/swatch_row.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/swatches/swatches.hpp"

namespace qv::ui::panels::swatches {

namespace {

// Wraps a single name in a one-element array, because "swatch.moveToGroup" and
// "swatch.newColorGroup" are both sent their "swatches" argument as a list.
json::Value names_of(std::string_view name) {
  json::Array names;
  names.push_back(json::Value(name));
  return json::Value(std::move(names));
}

// The row's context menu, while open: entries run their command and close every menu.
void row_menu(CommandContext app, Context& ui, const Document& doc, const Swatch& swatch) {
  const std::string_view lang = app.ui_state.language;
  const std::string& name = swatch.name;
  if (menus::menu_entry(ui, i18n::tr(lang, "Apply to Stroke"), "apply-stroke")) {
    (void)apply_swatch(app, true, name, std::nullopt);
    menus::close_menus();
  }
  // A locked swatch offers nothing beyond Apply to Stroke: every entry below regroups or deletes
  // the swatch, so the return has to stay ahead of them.
  if (swatch.locked) return;
  (void)menus::menu_button(ui, std::string(i18n::tr(lang, "Move to Color Group")), [&] {
    // Shared by the top-level entry and the group entries. It takes a json::Value rather than a
    // string so that the top-level entry can pass a value holding no name.
    const auto move_to = [&](json::Value group) {
      json::Object args;
      args.insert_or_assign("swatches", names_of(name));
      args.insert_or_assign("group", std::move(group));
      (void)app.run("swatch.moveToGroup", json::Value(std::move(args)));
      menus::close_menus();
    };
    if (menus::menu_entry(ui, i18n::tr(lang, "(Top Level)"), "top-level")) move_to(json::Value());
    // Group names are user data: shown as stored, not through the right-to-left layout.
    for (std::size_t i = 0; i < doc.color_groups.size(); ++i) {
      const ColorGroup& group = doc.color_groups[i];
      // All entries use the same label "##group", so the index pushed here is what tells their ids
      // apart; group names play no part in the id.
      ImGui::PushID(static_cast<int>(i));
      // The label is hidden, so this call gives only the highlight and the click; the name is
      // painted over the item's rectangle further down.
      if (ImGui::Selectable("##group")) move_to(json::Value(group.name));
      // ImGui reports the rectangle of the last item submitted, so it has to be read before
      // anything else is submitted.
      const Rect r{ui::detail::from_im(ImGui::GetItemRectMin()), ui::detail::from_im(ImGui::GetItemRectMax())};
      if (ui.widget_recording()) {
        ui.record_widget({Id{ImGui::GetItemID()}, WidgetRole::MenuItem, group.name, r,
                          WidgetState{true, ImGui::IsItemHovered(), false, false, false}});
      }
      {
        const Tokens t = Tokens::get_or_dark(ui);
        ui::detail::WidgetPainter p(ui);
        // A group name wider than the entry is cut at the entry's edge instead of running over the
        // rest of the menu.
        ClipScope clip(*p, r);
        p->text({r.min.x, r.center().y}, Align2::left_center(), detail::shown_name(group.name),
                FontId{13.0f, FontFamily::proportional()}, t.text);
      }
      ImGui::PopID();
    }
  });
  if (menus::menu_entry(ui, i18n::tr(lang, "New Color Group with Swatch"), "new-group")) {
    json::Object args;
    args.insert_or_assign("swatches", names_of(name));
    (void)app.run("swatch.newColorGroup", json::Value(std::move(args)));
    menus::close_menus();
  }
  ImGui::Separator();
  if (menus::menu_entry(ui, i18n::tr(lang, "Delete Swatch"), "delete")) {
    json::Object args;
    args.insert_or_assign("name", json::Value(name));
    (void)app.run("swatch.delete", json::Value(std::move(args)));
    menus::close_menus();
  }
}

}  // namespace

std::string kind_label(const Swatch& swatch, std::string_view language) {
  switch (swatch.value.kind()) {
    case SwatchValue::Kind::None:
    case SwatchValue::Kind::Paper:
    case SwatchValue::Kind::Registration:
      return {};
    case SwatchValue::Kind::Gradient:
      return std::string(i18n::tr(language, "Gradient"));
    case SwatchValue::Kind::Tint: {
      // nearbyint rounds halves to even in the default rounding mode: 12.5 gives 12, 37.5 gives 38.
      const double percent = std::nearbyint(static_cast<double>(swatch.value.get_if<SwatchValue::Tint>()->tint) * 100.0);
      // A NaN or infinite tint has no whole number to show, and converting it to an integer would
      // be undefined, so the label is a bare percent sign.
      if (!std::isfinite(percent)) return "%";
      // The bounds keep the value inside long long before the cast: a tint of 1e20 makes 1e22
      // percent and shows as 1000000000000000%.
      return std::to_string(static_cast<long long>(std::clamp(percent, -1e15, 1e15))) + "%";
    }
    case SwatchValue::Kind::Color: {
      const auto* c = swatch.value.get_if<SwatchValue::Color>();
      // The spot mark goes in front of the model name, so a spot colour defined in CMYK reads "●
      // CMYK" and a process one just "CMYK".
      std::string label = c->color_type == ColorType::Spot ? "\u25cf " : "";
      switch (c->color.model()) {
        case Color::Model::Rgb: label += "RGB"; break;
        case Color::Model::Cmyk: label += "CMYK"; break;
        case Color::Model::Gray: label += i18n::tr(language, "Gray"); break;
      }
      return label;
    }
  }
  return {};
}

void swatch_row(CommandContext app, Context& ui, const Document& doc, const Swatch& swatch,
                std::optional<std::string_view> current, float indent) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  // Compared by name, so duplicates and a swatch listed in two groups are highlighted together;
  // without a `current` no row is.
  const bool is_current = current && *current == swatch.name;
  // Rows of one name (duplicates, or a name in two groups) differ by the caller's id scope.
  const ui::detail::SensedItem row = detail::swatch_list_row(ui, app.ui_state.language, swatch.name, is_current,
                                                             listed_chip_colors(doc.swatches, swatch), indent,
                                                             WidgetRole::Button);
  const Tokens t = Tokens::get_or_dark(ui);
  const Rect r = row.rect;
  // Only the painting depends on visibility. The click and menu code below runs either way.
  if (row.visible) {
    ui::detail::WidgetPainter p(ui);
    const ui::detail::Flip f = ui::detail::flip(r);
    if (swatch.locked) {
      // Positions are written for a left-to-right row and passed through `f` for mirrored ones.
      // The 13-unit lock ends 51 units short of the right edge, leaving that space to the kind
      // label.
      icons::paint(*p, f.rect(Rect{{r.max.x - 64.0f, r.min.y + 4.0f}, {r.max.x - 51.0f, r.min.y + 17.0f}}), "lock",
                   t.text_muted);
    }
    const std::string kind = kind_label(swatch, app.ui_state.language);
    if (!kind.empty()) {
      const GalleyPtr text = rtl::plain(ui, kind, FontId{10.5f, FontFamily::proportional()}, t.text_muted);
      ui::detail::paint_galley(*p, text, f.pos({r.max.x - 6.0f, (r.min.y + r.max.y) / 2.0f}),
                               f.align(Align2::right_center()), t.text_muted);
    }
  }

  // Derived from the row's id, so each row has a popup of its own; opening, beginning and closing
  // must all use this same id.
  const ImGuiID menu = ui::detail::child_id(row.id, "menu");
  if (row.clicked) {
    // Picked first: a failed apply still picks the swatch.
    if (const DocState* d = app.session().active_doc()) {
      // Picked holds its own copy of the name, so the entry stays valid after the document
      // snapshot that `swatch` belongs to is gone.
      ui.memory().insert_temp(picked_key(), Picked{d->uid, swatch.name});
    }
    (void)apply_swatch(app, app.ui_state.stroke_front, swatch.name, std::nullopt);
    // A plain click on a row whose menu is open closes that menu. The stack size counts the popups
    // being built around this row, so those stay open and only the levels above them go; `true`
    // hands the focus back to the window beneath.
    if (ImGui::IsPopupOpen(menu, ImGuiPopupFlags_None)) ImGui::ClosePopupToLevel(GImGui->BeginPopupStack.Size, true);
  }
  if (row.hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) ImGui::OpenPopupEx(menu, ImGuiPopupFlags_None);
  // Returns true only while the popup is open, and EndPopup may be called only in that case. As it
  // follows the opening call, the menu is begun in the same frame as the click.
  if (ImGui::BeginPopupEx(menu, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                    ImGuiWindowFlags_NoSavedSettings)) {
    row_menu(app, ui, doc, swatch);
    ImGui::EndPopup();
  }
}

Response folder_button(Context& ui, std::string_view tooltip) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return {};
  // The id comes from a fixed name and not from the tooltip, so it stays the same when the
  // interface language changes.
  const ui::detail::SensedItem b =
      ui::detail::allocate({20.0f, 20.0f}, ui::detail::window_id("##folder-button"), ui::detail::Sense::Click);
  // Recorded before the visibility test, so the recorder also sees a button that is not painted.
  if (ui.widget_recording()) {
    ui.record_widget({Id{b.id}, WidgetRole::Button, std::string(tooltip), b.rect,
                      WidgetState{b.enabled, b.hovered, b.held, false, false}});
  }
  if (b.visible) {
    const Tokens t = Tokens::get_or_dark(ui);
    ui::detail::WidgetPainter p(ui);
    const Pos2 c = b.rect.center();
    if (b.hovered) p->rect_filled(b.rect, Rounding::same(3.0f), t.hover);
    // The outline is 14 by 10 around the centre, and the line below runs 3 units under its top
    // edge to suggest the folder's tab.
    p->rect_stroke(Rect{{c.x - 7.0f, c.y - 5.0f}, {c.x + 7.0f, c.y + 5.0f}}, Rounding::same(2.0f), Stroke{1.2f, t.icon},
                   StrokeKind::Inside);
    p->line_segment({c.x - 6.0f, c.y - 2.0f}, {c.x + 6.0f, c.y - 2.0f}, Stroke{1.0f, t.icon});
  }
  if (b.hovered) ui::detail::one_row_tooltip(ui, tooltip);
  return b.response();
}

}  // namespace qv::ui::panels::swatches
