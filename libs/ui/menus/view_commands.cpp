/*
 * Carries out the view commands, and the dynamic spelling and rich black switches, by changing
 * app.ui_state or by calling the canvas or the engine. view_handlers gives out a table that pairs
 * each command id with a function; all of them take the app and the JSON params and return a
 * UiResult, which is either a JSON value or an error text. Where a handler calls refresh_canvas,
 * the call comes after the state change that the new images have to show.
 */
#include "ui/menus/view_commands.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/canvas/view.hpp"
#include "ui/state.hpp"

namespace qv::menus {

namespace {

using ui::DesignApp;
using ui::ScreenMode;
using ui::UiState;

// ---- Zoom, fit and navigation ----

// By the factor Num / Den about the canvas's centre.
template <int Num, int Den>
UiResult zoom_by(DesignApp& app, const json::Value&) {
  // Without a canvas rectangle there is no centre to zoom about, so the command succeeds and does
  // nothing. The cast makes the division a real one: 3 / 2 gives 1.5 and 2 / 3 about 0.667, where
  // whole-number division would give 1 and 0.
  if (app.panes.canvas_rect)
    ui::canvas::zoom_at(app, app.panes.canvas_rect->center(), static_cast<double>(Num) / Den);
  return json::Value();
}

UiResult zoom_to(DesignApp& app, const json::Value& params) {
  // The canvas clamps the zoom (0.05 to 40), so any number, 0 and 1e308 included, leaves a finite view.
  ui::canvas::set_zoom(app, number_param(params, "zoom").value_or(1.0));
  return json::Value();
}

UiResult actual_size(DesignApp& app, const json::Value&) {
  ui::canvas::set_zoom(app, 1.0);
  return json::Value();
}

template <const char* Kind>
UiResult fit_view(DesignApp& app, const json::Value&) {
  if (app.panes.canvas_rect) ui::canvas::fit(app, *app.panes.canvas_rect, Kind);
  return json::Value();
}
// These are named arrays because a string literal cannot be a template argument; fit_view<kPage>
// needs an object with static storage.
constexpr char kPage[] = "page";
constexpr char kSpread[] = "spread";
constexpr char kSelection[] = "selection";
constexpr char kAll[] = "all";

// The page index a number names: the n-th page counted from 1 for a whole n (0 is the first page
// too); the first page for a negative or fractional number.
std::size_t page_of_number(const json::Value& v) {
  if (const std::optional<std::uint64_t> n = v.as_u64()) {
    if (*n == 0) return 0;
    // Page 1 is index 0 and page 5 is index 4. The minimum keeps a huge number from wrapping to a
    // small, valid index where size_t is narrower than 64 bits.
    return static_cast<std::size_t>(std::min<std::uint64_t>(*n - 1, std::numeric_limits<std::size_t>::max()));
  }
  const double d = v.as_f64().value_or(0);
  // Written as !(d >= 1) so that NaN is caught along with 0.5 and -3; 2.5 fails the second test.
  if (!(d >= 1) || d != std::floor(d)) return 0;
  // A whole number past any page count: no such page, and nothing moves.
  if (d >= 0x1p63) return std::numeric_limits<std::size_t>::max();
  // The checks above leave a whole number from 1 to below 2^63, so the conversion is defined and
  // the subtraction cannot wrap: 3.0 gives 2.
  return static_cast<std::size_t>(static_cast<std::uint64_t>(d) - 1);
}

// A number is a position, and a string is resolved by the session, whose failure becomes an error
// with the view unmoved. A missing page or any other JSON type opens the dialog instead.
UiResult go_to_page(DesignApp& app, const json::Value& params) {
  const json::Value* page = params.find("page");
  std::size_t index = 0;
  if (page && page->is_number()) {
    index = page_of_number(*page);
  } else if (const std::optional<std::string_view> text = page ? page->as_string() : std::nullopt) {
    const std::optional<std::size_t> found = app.session().resolve_page(*text);
    if (!found) return std::unexpected("no page \"" + std::string(*text) + "\"");
    index = *found;
  } else {
    return open_dialog(app, "goToPage");
  }
  ui::canvas::go_to_page(app, index);
  return json::Value();
}

UiResult rotate_spread(DesignApp& app, const json::Value& params) {
  // Only a JSON integer is an angle: 45.0 and a missing angle are a quarter turn.
  const json::Value* given = params.find("angle");
  const bool integral = given && (given->kind() == json::Kind::signed_integer || given->kind() == json::Kind::unsigned_integer);
  // A whole angle is passed on as given; judging whether it is a quarter turn is left to the
  // engine command.
  const std::int64_t angle = integral ? given->as_i64().value_or(90) : 90;
  const DocState* d = app.session().active_doc();
  if (d == nullptr) return std::unexpected(std::string("no document"));
  // The layout turns the canvas's current slot into a spread. The slot is just an index into this
  // layout's slots, hence the range test before it is used.
  const tools::CanvasLayout layout = tools::CanvasLayout::make(*d->document, d->show_parents);
  const std::optional<std::size_t> slot = ui::canvas::current_slot(app, layout);
  if (!slot || *slot >= layout.slots.size()) return std::unexpected(std::string("no spread"));
  const SpreadRef spread = layout.slots[*slot].spread;
  if (spread.kind == SpreadRef::Kind::parent) return std::unexpected(std::string("parent spreads don't turn"));
  json::Object args;
  args.insert_or_assign("spread", json::Value(static_cast<std::uint64_t>(spread.index)));
  args.insert_or_assign("angle", json::Value(angle));
  // The result is kept rather than returned at once, because the fit and refresh below also follow
  // a refusal.
  UiResult turned = app.run("layout.rotateSpreadView", json::Value(std::move(args)));
  // Whatever the engine said, the spread is shown whole as it now stands.
  if (app.panes.canvas_rect) ui::canvas::fit(app, *app.panes.canvas_rect, "spread");
  refresh_canvas(app.panes);
  if (!turned) return turned;
  const json::Value* rotation = turned->find("rotation");
  return rotation ? *rotation : json::Value();
}

// ---- Screen and display ----

UiResult screen_mode(DesignApp& app, const json::Value& params) {
  const std::string_view mode = text_param(params, "mode").value_or("normal");
  ScreenMode chosen = ScreenMode::normal;
  // Starts at 1 because normal is already chosen, and a name that matches nothing leaves it so
  // instead of failing. The cast needs kScreenModeNames to follow the order of the ScreenMode
  // values.
  for (std::size_t i = 1; i < std::size(ui::kScreenModeNames); ++i) {
    if (mode == ui::kScreenModeNames[i]) chosen = static_cast<ScreenMode>(i);
  }
  app.ui_state.screen_mode = chosen;
  return json::Value();
}

UiResult toggle_preview(DesignApp& app, const json::Value&) {
  ScreenMode& mode = app.ui_state.screen_mode;
  // Any mode other than normal goes back to normal, so from bleed the first press leaves that mode
  // and the second gives preview.
  mode = mode == ScreenMode::normal ? ScreenMode::preview : ScreenMode::normal;
  return json::Value();
}

template <DisplayQuality Q>
UiResult choose_display_quality(DesignApp& app, const json::Value&) {
  app.ui_state.display_quality = Q;
  refresh_canvas(app.panes);
  return json::Value();
}

// ---- Switches ----

// A switch flips its flag whatever the params hold ("on" included) and answers the new value; one that
// changes what the page images show has them rendered again.
template <auto M, bool Refresh>
UiResult view_switch(DesignApp& app, const json::Value&) {
  // StateFlag accepts a member of UiState or of tools::ViewOptions, so one template serves both.
  // The reference matters: flipping a copy would leave the state unchanged.
  bool& flag = ui::StateFlag(M).of(app.ui_state);
  flag = !flag;
  if (Refresh) refresh_canvas(app.panes);
  return json::Value(flag);
}

UiResult proof_colors(DesignApp& app, const json::Value& params) {
  const bool on = toggle(app.ui_state.proof_colors, params);
  refresh_canvas(app.panes);
  return json::Value(on);
}

UiResult rich_black(DesignApp& app, const json::Value& params) {
  json::Object out;
  out.insert_or_assign("on", json::Value(toggle(app.ui_state.rich_black, params)));
  refresh_canvas(app.panes);
  return json::Value(std::move(out));
}

// ---- Colour previews and snapping ----

json::Value proof_answer(const UiState& s) {
  json::Object out;
  out.insert_or_assign("target", json::Value(s.proof_setup.target.id()));
  out.insert_or_assign("simulatePaper", json::Value(s.proof_setup.simulate_paper));
  out.insert_or_assign("on", json::Value(s.proof_colors));
  return json::Value(std::move(out));
}

// Keys are handled in the order target, intent, simulatePaper, and an absent one keeps its
// setting. An unknown target returns before anything has changed.
UiResult proof_setup(DesignApp& app, const json::Value& params) {
  UiState& s = app.ui_state;
  if (const std::optional<std::string_view> target = text_param(params, "target")) {
    std::optional<cms::ProofTarget> parsed = cms::ProofTarget::parse(*target);
    if (!parsed) return std::unexpected("unknown proof target `" + std::string(*target) + "`");
    s.proof_setup.target = std::move(*parsed);
    // Choosing a target also switches proofing on, with no separate view.proofColors needed.
    s.proof_colors = true;
  }
  if (const std::optional<std::string_view> intent = text_param(params, "intent")) {
    const std::optional<cms::Intent> parsed = cms::Intent::parse(*intent);
    // The target given with it stays applied; the canvas is drawn afresh only on success.
    if (!parsed) return std::unexpected("unknown intent `" + std::string(*intent) + "`");
    s.proof_setup.intent = *parsed;
  }
  if (const json::Value* paper = params.find("simulatePaper")) {
    // A boolean sets the value and the string toggle flips it; anything else, null included,
    // leaves it as it was.
    if (const std::optional<bool> b = paper->as_bool()) {
      s.proof_setup.simulate_paper = *b;
    } else if (paper->as_string() == std::optional<std::string_view>("toggle")) {
      s.proof_setup.simulate_paper = !s.proof_setup.simulate_paper;
    }
  }
  refresh_canvas(app.panes);
  return proof_answer(s);
}

// An absent key keeps its setting, while null clears it, so the plate and the ink limit can be
// turned off separately.
UiResult separations(DesignApp& app, const json::Value& params) {
  UiState& s = app.ui_state;
  if (const json::Value* plate = params.find("plate")) {
    static constexpr std::string_view kPlates[] = {"cyan", "magenta", "yellow", "black"};
    // Cleared first, so null or an unknown name leaves no plate chosen. The stored number is the
    // place in kPlates: yellow gives 2.
    s.separation_plate.reset();
    if (const std::optional<std::string_view> name = plate->as_string()) {
      for (std::size_t i = 0; i < std::size(kPlates); ++i) {
        if (*name == kPlates[i]) s.separation_plate = static_cast<std::uint8_t>(i);
      }
    }
  }
  if (const json::Value* limit = params.find("inkLimit")) {
    // A percentage; kept within what the stored 32-bit number holds (a limit of 1e308 % is no limit).
    if (const std::optional<double> percent = limit->as_f64()) {
      // Stored as a fraction: 300 becomes 3.0. The clamp comes before the cast because converting
      // a double beyond float's range is undefined.
      s.ink_limit = static_cast<float>(std::clamp(*percent / 100.0, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
    } else {
      s.ink_limit.reset();
    }
  }
  refresh_canvas(app.panes);
  return json::Value();
}

UiResult snap_preferences(DesignApp& app, const json::Value& params) {
  UiState& s = app.ui_state;
  struct Flag {
    std::string_view key;
    bool tools::ViewOptions::*member;
  };
  // The loops below use these rows both for writing and for answering, so a new flag needs one row
  // here.
  static constexpr Flag kFlags[] = {{"alignEdges", &tools::ViewOptions::align_edges},
                                    {"alignCenters", &tools::ViewOptions::align_centers},
                                    {"smartDimensions", &tools::ViewOptions::smart_dimensions},
                                    {"smartSpacing", &tools::ViewOptions::smart_spacing}};
  for (const Flag& f : kFlags) {
    if (const std::optional<bool> b = flag_param(params, f.key)) s.view.*f.member = *b;
  }
  // A negative zone becomes 0; an infinite or NaN one is ignored and the old zone stays.
  if (const std::optional<double> zone = number_param(params, "zone"); zone && std::isfinite(*zone)) {
    s.view.snap_zone = std::max(0.0, *zone);
  }
  // Built after the updates, so it shows the values now in force, and empty params serve as a
  // plain query.
  json::Object out;
  for (const Flag& f : kFlags) out.insert_or_assign(f.key, json::Value(s.view.*f.member));
  out.insert_or_assign("zone", json::Value(s.view.snap_zone));
  return json::Value(std::move(out));
}

// Fixing the template arguments here gives every entry the same plain function type. The second
// argument of view_switch asks for a new render, which is true for tag markers and overprint
// preview.
constexpr UiHandler kViewHandlers[] = {
    {"view.zoomIn", zoom_by<3, 2>},
    {"view.zoomOut", zoom_by<2, 3>},
    {"view.zoom", zoom_to},
    {"view.actualSize", actual_size},
    {"view.fitPage", fit_view<kPage>},
    {"view.fitSpread", fit_view<kSpread>},
    {"view.fitSelection", fit_view<kSelection>},
    {"view.entirePasteboard", fit_view<kAll>},
    {"view.goToPage", go_to_page},
    {"view.rotateSpread", rotate_spread},
    {"view.screenMode", screen_mode},
    {"view.togglePreview", toggle_preview},
    {"view.fastDisplay", choose_display_quality<DisplayQuality::Fast>},
    {"view.typicalDisplay", choose_display_quality<DisplayQuality::Typical>},
    {"view.highQualityDisplay", choose_display_quality<DisplayQuality::High>},
    {"view.frameEdges", view_switch<&UiState::frame_edges, false>},
    {"view.rulers", view_switch<&UiState::rulers, false>},
    {"view.guides", view_switch<&tools::ViewOptions::show_guides, false>},
    {"view.baselineGrid", view_switch<&UiState::baseline_grid, false>},
    {"view.textThreads", view_switch<&UiState::text_threads, false>},
    {"view.hiddenCharacters", view_switch<&UiState::hidden_characters, false>},
    {"view.taggedFrames", view_switch<&UiState::tagged_frames, false>},
    {"view.snapToGuides", view_switch<&tools::ViewOptions::snap_to_guides, false>},
    {"view.snapToDocumentGrid", view_switch<&tools::ViewOptions::snap_to_document_grid, false>},
    {"view.smartGuides", view_switch<&tools::ViewOptions::smart_guides, false>},
    {"view.flattenerPreview", view_switch<&UiState::flattener_preview, false>},
    {"edit.dynamicSpelling", view_switch<&UiState::dynamic_spelling, false>},
    {"view.tagMarkers", view_switch<&UiState::tag_markers, true>},
    {"view.overprintPreview", view_switch<&UiState::overprint_preview, true>},
    {"window.richBlack", rich_black},
    {"view.proofColors", proof_colors},
    {"view.proofSetup", proof_setup},
    {"view.separations", separations},
    {"view.snapPreferences", snap_preferences},
};

}  // namespace

// The span refers to a constant array that lives as long as the program, so callers may keep it.
std::span<const UiHandler> view_handlers() { return kViewHandlers; }

}  // namespace qv::menus
