// The task bar's object controls: the first selected item's fill, stroke and weight read from the
// selection summary each frame, each change one "object.*" command.

#include <array>
#include <string>

#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/num_field.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/chrome/control_kit.hpp"
#include "ui/panels/panels.hpp"
#include "ui/taskbar/bar_kit.hpp"
#include "ui/taskbar/taskbar.hpp"

namespace qv::ui::taskbar {

namespace {

using detail::Sense;
using detail::SensedItem;

// One fitting button of the image row. `tooltip` is the English text looked up in the interface
// language on each draw, while `mode` goes to "object.fit" untranslated, so the two can't be
// swapped or merged.
struct Fitting {
  std::string_view icon, tooltip, mode;
};
constexpr std::array<Fitting, 4> kFittings{{{"fit-fill", "Fill Frame Proportionally", "fillProportionally"},
                                           {"fit-prop", "Fit Content Proportionally", "fitProportionally"},
                                           {"fit-frame", "Fit Frame to Content", "fitFrameToContent"},
                                           {"fit-center", "Center Content", "centerContent"}}};

constexpr double kWeightPresets[] = {0.25, 0.5, 1, 2, 3, 4, 6, 8, 10};
// Handed to the stroke chip's painter as a fixed colour, so it does not follow the theme's tokens.
constexpr Color32 kStrokeHole = Color32::from_rgb(0x14, 0x14, 0x14);

// For commands without arguments: an object with no keys rather than a JSON null.
json::Value empty() { return json::Value(json::Object()); }

// A fill or stroke chip with its swatch menu: the name picked in this frame, if any.
std::optional<std::string> chip(CommandContext app, Context& ui, const Document& doc, bool stroke, const std::string& name) {
  const ChipColors colours = widgets::swatch_colors(doc.swatches, name, 1.0f);
  // The same 17 as the chip's height: on the 36-point row its top lands at (36 - 17) / 2 = 9.5.
  kit::next(17.0f);
  // The two chips need different ids, since both are drawn in the same window in one frame and
  // would otherwise share their hover and press state.
  const SensedItem item = detail::allocate({17.0f, 17.0f}, detail::window_id(stroke ? "tb_stroke_chip" : "tb_fill_chip"), Sense::Click);
  const std::string_view what = stroke ? "stroke" : "fill";
  if (ui.widget_recording()) {
    ui.record_widget({Id{item.id}, WidgetRole::Button, "Task Bar " + std::string(what), item.rect,
                      WidgetState{true, item.hovered, item.held, false, false}});
  }
  if (item.visible) {
    detail::WidgetPainter p(ui);
    if (stroke) {
      widgets::paint_stroke_chip(*p, item.rect, colours.solid, kStrokeHole);
    } else {
      widgets::paint_chip(*p, item.rect, colours);
    }
  }
  if (item.hovered) detail::one_row_tooltip(ui, panels::swatch_hover(app.ui_state.language, stroke, name));
  // Runs in every frame, not only on a click or while the chip is visible, because an open menu
  // has to be drawn again each frame until a name is picked.
  return kit::swatch_menu(app, ui, item.response(), name);
}

void swatch_command(CommandContext app, std::string_view command, const std::string& name) {
  json::Object args;
  args.insert_or_assign("swatch", json::Value(name));
  (void)app.run(command, json::Value(std::move(args)));
}

}  // namespace

// Draws from left to right, each control placed by kit::next just before it. Without a document or
// a summary it adds nothing to the row.
void object_controls(CommandContext app, Context& ui) {
  ui.impl().make_current();
  const DocState* doc = app.session().active_doc();
  // A copy: the commands below make the next summary.
  const std::optional<panels::SelInfo> info = kit::summary(app, ui);
  if (doc == nullptr || !info) return;
  const std::string_view lang = app.ui_state.language;
  // The document the chips read: the commands below replace the session's, not this one.
  const std::shared_ptr<const Document> document = doc->document;

  // The separator belongs to this branch, so a selection that is not an image starts directly with
  // the chips.
  if (info->is_image) {
    for (const Fitting& f : kFittings) {
      kit::next(21.0f);
      // The state passed is a constant false: these buttons fire a command once and never show as
      // switched on.
      if (widgets::icon_toggle_sized(ui, f.icon, false, i18n::tr(lang, f.tooltip), 23.0f, 21.0f).clicked) {
        json::Object args;
        args.insert_or_assign("mode", json::Value(std::string(f.mode)));
        (void)app.run("object.fit", json::Value(std::move(args)));
      }
    }
    kit::separator(ui);
  }

  if (const auto picked = chip(app, ui, *document, false, info->fill)) swatch_command(app, "object.fill", *picked);
  // Shares "object.stroke" with the weight field below. Each sends only its own key, "swatch" here
  // and "weight" there, so one edit does not carry the other's value.
  if (const auto picked = chip(app, ui, *document, true, info->stroke)) swatch_command(app, "object.stroke", *picked);

  // Built anew each frame from the summary, so a weight changed elsewhere shows up here without
  // any syncing.
  NumField weight;
  weight.value = info->stroke_weight;
  weight.id = "tb_sw";
  weight.presets = kWeightPresets;
  weight.kind = NumKind::number(" pt", 3);
  weight.min = 0;
  weight.max = 800;
  weight.width = 64.0f;
  weight.spin = true;
  kit::next(21.0f);
  // The command runs only in a frame where the field yields a committed value; otherwise nothing
  // is sent.
  if (const auto v = chrome::kit::committed(weight.show_or_clear(ui))) {
    json::Object args;
    args.insert_or_assign("weight", chrome::kit::number(*v));
    (void)app.run("object.stroke", json::Value(std::move(args)));
  }
  kit::separator(ui);

  kit::next(21.0f);
  if (widgets::icon_toggle_sized(ui, "objalign-top", false, i18n::tr(lang, "Bring to Front"), 23.0f, 21.0f).clicked) {
    (void)app.run("object.bringToFront", empty());
  }
  kit::next(21.0f);
  if (widgets::icon_toggle_sized(ui, "objalign-bottom", false, i18n::tr(lang, "Send to Back"), 23.0f, 21.0f).clicked) {
    (void)app.run("object.sendToBack", empty());
  }
  // Two selected text frames also arrive here, since show() gives the text controls to a single
  // one only; with a count of 1 the row ends at the stacking buttons.
  if (info->count >= 2) {
    kit::next(20.0f);
    if (widgets::outline_button(ui, i18n::tr(lang, "Group"), 52.0f).clicked) (void)app.run("object.group", empty());
  }
}

}  // namespace qv::ui::taskbar
