/*
 * Binds command ids to small functions that pass the work on, to the tool bar, to the swatch code
 * or to the engine's "object.fit". The functions ignore their params, so arguments given with a
 * command have no effect here.
 */
#include "ui/menus/object_commands.hpp"

#include "ui/app.hpp"
#include "ui/panels/color_target.hpp"
#include "ui/toolbar/toolbar.hpp"

namespace qv::menus {

namespace {

using ui::DesignApp;

UiResult default_fill_stroke(DesignApp& app, const json::Value&) { return ui::toolbar::default_fill_stroke(app); }
UiResult swap_fill_stroke(DesignApp& app, const json::Value&) { return ui::toolbar::swap_fill_stroke(app); }
UiResult toggle_fill_stroke(DesignApp& app, const json::Value&) { return ui::toolbar::toggle_fill_stroke(app); }
// [None] for whichever of fill and stroke is in front of the proxy.
UiResult apply_none(DesignApp& app, const json::Value&) {
  return ui::panels::apply_swatch(app, app.ui_state.stroke_front, "[None]", std::nullopt);
}

// Each mode makes its own function with the table's signature: "fit.frameToContent" runs
// "object.fit" with {"mode": "fitFrameToContent"}.
template <const char* Mode>
UiResult fit(DesignApp& app, const json::Value&) {
  json::Object args;
  args.insert_or_assign("mode", json::Value(Mode));
  return app.run("object.fit", json::Value(std::move(args)));
}
// Named arrays because a string literal cannot be a template argument.
constexpr char kFillProportionally[] = "fillProportionally";
constexpr char kFitProportionally[] = "fitProportionally";
constexpr char kFrameToContent[] = "fitFrameToContent";
constexpr char kContentToFrame[] = "fitContentToFrame";
constexpr char kCenterContent[] = "centerContent";

// find_handler compares ids exactly and takes the first match, and run_ui_inner looks here only
// for ids that find_ui_command knows.
constexpr UiHandler kObjectHandlers[] = {
    {"color.defaultFillStroke", default_fill_stroke},
    {"color.swapFillStroke", swap_fill_stroke},
    {"color.toggleFillStroke", toggle_fill_stroke},
    {"color.applyNone", apply_none},
    {"fit.fillFrameProportionally", fit<kFillProportionally>},
    {"fit.contentProportionally", fit<kFitProportionally>},
    {"fit.frameToContent", fit<kFrameToContent>},
    {"fit.contentToFrame", fit<kContentToFrame>},
    {"fit.centerContent", fit<kCenterContent>},
};

}  // namespace

// The span views a constant with static lifetime, so the row pointers find_handler returns stay
// valid.
std::span<const UiHandler> object_handlers() { return kObjectHandlers; }

}  // namespace qv::menus
