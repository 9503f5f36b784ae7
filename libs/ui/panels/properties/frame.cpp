// The Properties panel's frame: the header, the choice of layout, the order of the sections, and the
// two small sections that live only here (Text Frame and Frame Fitting).
#include <array>
#include <cmath>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/num_field.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/panels/properties/detail.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/properties/sections.hpp"

namespace qv::ui::properties {

namespace {

// Each frame, show reads the active document, its selection and a summary of that selection once,
// then draws one of three bodies from them: text, document or object. The object body mostly calls
// section functions defined elsewhere and adds or drops sections by the kind and number of objects
// selected. Controls don't edit the document directly: they run a named command with a JSON
// argument object or set a field of the UI state, so the values already read stay in use until the
// frame ends. One table of path operations feeds both the icon row inside the object body and the
// separate button panel.
struct Fit {
  std::string_view icon, tooltip, mode;
};
// The tooltip passes through i18n::tr when drawn, while the mode goes to "object.fit" exactly as
// spelled here, so a rewording must leave the mode alone.
constexpr std::array<Fit, 5> kFits{{{"fit-fill", "Fill Frame Proportionally", "fillProportionally"},
                                    {"fit-prop", "Fit Content Proportionally", "fitProportionally"},
                                    {"fit-content", "Fit Content to Frame", "fitContentToFrame"},
                                    {"fit-frame", "Fit Frame to Content", "fitFrameToContent"},
                                    {"fit-center", "Center Content", "centerContent"}}};

// The pathfinder operations in display order: the command's `op`, the label (the row's tooltip) and
// the row's icon.
struct PathfinderOp {
  std::string_view op, label, icon;
};
constexpr std::array<PathfinderOp, 5> kPathfinderOps{{{"add", "Add", "pf-add"},
                                                      {"subtract", "Subtract", "pf-subtract"},
                                                      {"intersect", "Intersect", "pf-intersect"},
                                                      {"exclude", "Exclude Overlap", "pf-exclude"},
                                                      {"minusBack", "Minus Back", "pf-minus-back"}}};

// Shared by the icon row and the button panel, so both send the same argument shape; op must be a
// value from kPathfinderOps.
void run_pathfinder(CommandContext app, std::string_view op) {
  json::Object args;
  args.insert_or_assign("op", json::Value(op));
  (void)app.run("object.pathfinder", json::Value(std::move(args)));
}

// The order of the tests matters: a text selection wins over everything else, then a missing
// summary, then the count, and only a single object is named by its kind. show tests text and
// summary in the same order, which keeps the title in step with the body below it.
std::string_view header(CommandContext app, const qv::Selection& sel, const std::optional<panels::SelInfo>& info) {
  const std::string_view lang = app.ui_state.language;
  if (sel.text) return i18n::tr(lang, "Characters");
  if (!info) return i18n::tr(lang, "No Selection");
  if (info->count >= 2) return i18n::tr(lang, "Multiple Objects");
  const std::string_view k = info->kind_label;
  // Kept out of the table below because it's translated with the context "selection", which the
  // table's plain lookup can't supply.
  if (k == "<group>") return i18n::tr_context(lang, "Group", "selection");
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kNames{{{"<line>", "Line"},
                                                                                         {"<image>", "Image"},
                                                                                         {"<ellipse>", "Ellipse"},
                                                                                         {"<polygon>", "Polygon"},
                                                                                         {"<rectangle>", "Rectangle"},
                                                                                         {"<text frame>", "Text Frame"}}};
  for (const auto& [label, name] : kNames) {
    if (k == label) return i18n::tr(lang, name);
  }
  // Any kind label that the table doesn't list ends up here.
  return i18n::tr(lang, "Path");
}

// Draws two icons, two number fields and a button on one hand-placed row. The heading comes before
// the checks, so it stays even when the first selected item is gone or isn't a text frame.
void text_frame_section(CommandContext app, Context& ui, const Document& doc, const qv::Selection& sel) {
  detail::section(ui, app.ui_state.language, "Text Frame");
  const Item* item = sel.items.empty() ? nullptr : doc.item(sel.items.front());
  const TextFrame* text = item != nullptr ? item->content.text() : nullptr;
  if (text == nullptr) return;
  const TextFrameOptions options = text->options;  // the commands below may replace the snapshot
  const Tokens t = Tokens::get_or_dark(ui);
  // Reserves the whole 21-point row at once; the controls are then placed over it by absolute
  // position. The lower bound of 1 keeps the width positive when the panel has no room left.
  const ui::detail::SensedItem r =
      ui::detail::allocate({std::max(ImGui::GetContentRegionAvail().x, 1.0f), 21.0f}, 0, ui::detail::Sense::Hover);
  const Pos2 o = r.rect.min;
  {
    // Offsets across the row depend on each other: icon 0 to 19, columns field 22 to 76, icon 83
    // to 102, gutter field 105 to 159, button from 164. Widening a field means moving everything
    // to its right.
    ui::detail::WidgetPainter p(ui);
    icons::paint(*p, Rect{{o.x, o.y + 1.0f}, {o.x + 19.0f, o.y + 20.0f}}, "text-columns", t.icon);
    icons::paint(*p, Rect{{o.x + 83.0f, o.y + 1.0f}, {o.x + 102.0f, o.y + 20.0f}}, "text-gutter", t.icon);
  }
  NumField cols;
  cols.id = "tfcols";
  cols.value = static_cast<double>(options.columns);
  cols.kind = NumKind::number("", 0);
  cols.min = 1.0;
  cols.max = 40.0;
  cols.width = 54.0f;
  cols.spin = true;
  ImGui::SetCursorScreenPos(ui::detail::im(Pos2{o.x + 22.0f, o.y}));
  // Both levels of the result must hold a value before a command runs, so neither an untouched nor
  // an emptied field sends anything.
  if (const NumChange ch = cols.show_or_clear(ui); ch && *ch) {
    // At least one column, the fraction dropped (the field's range already holds it within 1 to 40).
    const double v = std::isfinite(**ch) ? std::clamp(std::floor(**ch), 1.0, 40.0) : 1.0;
    json::Object args;
    // An entry of 3.7 is sent as the integer 3 and a non-finite one as 1. The cast relies on that,
    // since converting NaN or a negative fraction below -1 to an unsigned type is undefined.
    args.insert_or_assign("columns", json::Value(static_cast<std::uint64_t>(v)));
    (void)app.run("object.textFrameOptions", json::Value(std::move(args)));
  }
  NumField gutter;
  gutter.id = "tfgut";
  gutter.value = options.gutter;
  // Shown in the document's horizontal unit, read from the same snapshot as the value. Unlike the
  // column count, the result is sent with its fraction.
  gutter.kind = NumKind::length(doc.settings.horizontal_units);
  gutter.min = 0.0;
  gutter.max = 1440.0;
  gutter.width = 54.0f;
  gutter.spin = true;
  ImGui::SetCursorScreenPos(ui::detail::im(Pos2{o.x + 105.0f, o.y}));
  if (const NumChange ch = gutter.show_or_clear(ui); ch && *ch) {
    json::Object args;
    args.insert_or_assign("gutter", detail::number(**ch));
    (void)app.run("object.textFrameOptions", json::Value(std::move(args)));
  }
  ImGui::SetCursorScreenPos(ui::detail::im(Pos2{o.x + 164.0f, o.y + 0.5f}));
  // The button takes what is left of the row less an 8-point margin: a 260-point row gives 260 - 8
  // - 164 = 88. At 172 points or less the width stays at 1.
  const float width = std::max(r.rect.max.x - 8.0f - (o.x + 164.0f), 1.0f);
  if (widgets::outline_button(ui, i18n::tr(app.ui_state.language, "Options"), width).clicked) {
    app.ui_state.dialog = Dialog::new_("textFrameOptions", json::Object());
  }
}

void fitting_row(CommandContext app, Context& ui) {
  bool first = true;
  for (const Fit& f : kFits) {
    // Spacing goes before each button except the first, so the row neither joins the line above
    // nor leaves a trailing SameLine for the next section.
    if (!first) ImGui::SameLine(0.0f, 8.0f);
    first = false;
    if (widgets::icon_toggle_sized(ui, f.icon, false, i18n::tr(app.ui_state.language, f.tooltip), 23.0f, 21.0f).clicked) {
      json::Object args;
      args.insert_or_assign("mode", json::Value(f.mode));
      (void)app.run("object.fit", json::Value(std::move(args)));
    }
  }
}

}  // namespace

void pathfinder_row(CommandContext app, Context& ui) {
  bool first = true;
  for (const PathfinderOp& op : kPathfinderOps) {
    if (!first) ImGui::SameLine(0.0f, 8.0f);
    first = false;
    if (widgets::icon_toggle_sized(ui, op.icon, false, i18n::tr(app.ui_state.language, op.label), 23.0f, 21.0f).clicked) {
      run_pathfinder(app, op.op);
    }
  }
}

void pathfinder_panel(CommandContext app, Context& ui) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view language = app.ui_state.language;
  widgets::section(ui, i18n::tr(language, "Pathfinder"));
  // Buttons of one width, as many to a row as the panel's width takes.
  constexpr float kWidth = 96.0f, kSpace = 6.0f;
  // At least one button's width, even in a narrower panel.
  const float room = std::max(ImGui::GetContentRegionAvail().x, kWidth);
  float used = 0.0f;
  for (const PathfinderOp& op : kPathfinderOps) {
    // used is the width taken on the current line. With 300 points of room the third button just
    // fits (198 + 6 + 96 = 300), the fourth would need 402, so five buttons split into three and
    // two.
    if (used > 0.0f && used + kSpace + kWidth <= room) {
      ImGui::SameLine(0.0f, kSpace);
      used += kSpace;
    } else {
      used = 0.0f;
    }
    used += kWidth;
    if (widgets::outline_button(ui, i18n::tr(language, op.label), kWidth).clicked) run_pathfinder(app, op.op);
  }
  detail::advance(4.0f);
  widgets::section(ui, i18n::tr(language, "Paths"));
  if (widgets::outline_button(ui, i18n::tr(language, "Make Compound"), kWidth).clicked) {
    (void)app.run("object.makeCompoundPath", json::Value(json::Object()));
  }
  ImGui::SameLine(0.0f, kSpace);
  if (widgets::outline_button(ui, i18n::tr(language, "Release"), kWidth).clicked) {
    (void)app.run("object.releaseCompoundPath", json::Value(json::Object()));
  }
}

namespace {

// The body for a text selection. It takes no selection summary, and a gap follows each section but
// the last.
void text_layout(CommandContext app, Context& ui) {
  text_style_section(app, ui);
  detail::gap(ui);
  detail::section(ui, app.ui_state.language, "Appearance");
  text_appearance_section(app, ui);
  detail::gap(ui);
  detail::section(ui, app.ui_state.language, "Character");
  character_section(app, ui);
  detail::gap(ui);
  detail::section(ui, app.ui_state.language, "Paragraph");
  paragraph_section(app, ui);
  detail::gap(ui);
  detail::section(ui, app.ui_state.language, "Bullets and Numbering");
  bullets_section(app, ui);
  detail::gap(ui);
  detail::section(ui, app.ui_state.language, "Quick Actions");
  quick_actions_for_text(app, ui);
}

void object_layout(CommandContext app, Context& ui, const Document& doc, const qv::Selection& sel,
                   const panels::SelInfo& info) {
  // Several text frames together don't count: they lose the style, character, paragraph and Text
  // Frame sections and get Pathfinder and Text Wrap instead.
  const bool one_text_frame = info.is_text_frame && info.count == 1;
  detail::section(ui, app.ui_state.language, "Transform");
  transform_section(app, ui, info);
  detail::gap(ui);
  if (one_text_frame) {
    text_style_section(app, ui);
    detail::gap(ui);
  }
  detail::section(ui, app.ui_state.language, "Appearance");
  appearance_section(app, ui, info);
  detail::gap(ui);
  if (one_text_frame) {
    detail::section(ui, app.ui_state.language, "Character");
    character_section(app, ui);
    detail::gap(ui);
    detail::section(ui, app.ui_state.language, "Paragraph");
    paragraph_section(app, ui);
    detail::gap(ui);
  }
  detail::section(ui, app.ui_state.language, "Align");
  align_row(app, ui, Tokens::get_or_dark(ui).divider);
  detail::gap(ui);
  if (info.count >= 2) {
    detail::section(ui, app.ui_state.language, "Pathfinder");
    pathfinder_row(app, ui);
    detail::gap(ui);
  }
  if (one_text_frame) {
    text_frame_section(app, ui, doc, sel);
    detail::gap(ui);
  } else {
    if (info.is_image) {
      detail::section(ui, app.ui_state.language, "Frame Fitting");
      fitting_row(app, ui);
      detail::gap(ui);
    }
    detail::section(ui, app.ui_state.language, "Text Wrap");
    wrap_section(app, ui, info);
    // Only records the panel's name in the UI state; nothing is opened here.
    if (widgets::more_options(ui, app.ui_state.language).clicked) app.ui_state.open_panel = "textWrap";
    detail::gap(ui);
  }
  detail::section(ui, app.ui_state.language, "Quick Actions");
  quick_actions_object(app, ui, info);
}

}  // namespace

void show(DesignApp& app, Context& ui) {
  ui.impl().make_current();
  // Both early returns, here and for no document, come before the style push, so they leave
  // ImGui's style stack balanced.
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const DocState* active = app.session().active_doc();
  if (active == nullptr) {
    rtl::label(ui, LayoutJob::simple_singleline(std::string(i18n::tr(app.ui_state.language, "No document open")),
                                                FontId{12.0f, FontFamily::proportional()},
                                                Tokens::get_or_dark(ui).text_muted));
    return;
  }
  // The commands below may replace the active document's snapshot or even the document list: the
  // panel keeps what it read at the start of the frame.
  const DocPtr doc = active->document;
  // The last use of active; from here on the body works from the held snapshot and this copy.
  const qv::Selection sel = active->selection;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 5.0f));
  const std::optional<panels::SelInfo> info = panels::sel_info(app.session());
  widgets::selection_band(ui, header(app, sel, info));
  if (sel.text) {
    text_layout(app, ui);
  } else if (!info) {
    document_sections(app, ui);
  } else {
    object_layout(app, ui, *doc, sel, *info);
  }
  // Must be reached on every path after the push, so a new branch above shouldn't return early.
  ImGui::PopStyleVar();
}

}  // namespace qv::ui::properties
