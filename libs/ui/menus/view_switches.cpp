/*
 * Maps view command names to handlers that write the interface state and answer as JSON. The table
 * pairs each name with a template instantiated for one flag or one quality, so the handlers share
 * their code and keep no state of their own. Flags drawn over the pages are just stored, while
 * flags and qualities that affect the page images also call refresh_canvas, and only when the
 * value really changed.
 */
#include "ui/menus/view_switches.hpp"

#include "ui/app.hpp"
#include "ui/state.hpp"

namespace qv::menus {

namespace {

using ui::DesignApp;
using ui::UiState;

// Switches that only change what the canvas draws over the pages, read every frame.
template <bool UiState::*M>
UiResult view_overlay_switch(DesignApp& app, const json::Value& params) {
  json::Object answer;
  answer.insert_or_assign("on", json::Value(toggle(app.ui_state.*M, params)));
  return json::Value(std::move(answer));
}

// Switches the page images are rendered with.
template <bool UiState::*M>
UiResult view_image_switch(DesignApp& app, const json::Value& params) {
  // Read before the switch writes the flag: with the flag already true, "on": true leaves both
  // values equal and nothing is rendered again.
  const bool before = app.ui_state.*M;
  UiResult answer = view_overlay_switch<M>(app, params);
  if (app.ui_state.*M != before) refresh_canvas(app);
  return answer;
}

// Choosing the quality already in use does nothing, and the answer carries no "on" since this is a
// choice, not a flip.
template <DisplayQuality Q>
UiResult choose_display_quality(DesignApp& app, const json::Value&) {
  if (app.ui_state.display_quality != Q) {
    app.ui_state.display_quality = Q;
    refresh_canvas(app);
  }
  return json::Value();
}

// A flag the page images depend on belongs with view_image_switch; under view_overlay_switch the
// canvas would keep its old images.
constexpr UiHandler kViewSwitches[] = {
    {"view.rulers", view_overlay_switch<&UiState::rulers>},
    {"view.frameEdges", view_overlay_switch<&UiState::frame_edges>},
    {"view.guides", view_overlay_switch<&UiState::guides>},
    {"view.baselineGrid", view_overlay_switch<&UiState::baseline_grid>},
    {"view.textThreads", view_overlay_switch<&UiState::text_threads>},
    {"view.hiddenCharacters", view_overlay_switch<&UiState::hidden_characters>},
    {"view.taggedFrames", view_overlay_switch<&UiState::tagged_frames>},
    {"view.smartGuides", view_overlay_switch<&UiState::smart_guides>},
    {"view.snapToGuides", view_overlay_switch<&UiState::snap_to_guides>},
    {"view.snapToDocumentGrid", view_overlay_switch<&UiState::snap_to_document_grid>},
    {"view.tagMarkers", view_image_switch<&UiState::tag_markers>},
    {"view.proofColors", view_image_switch<&UiState::proof_colors>},
    {"view.overprintPreview", view_image_switch<&UiState::overprint_preview>},
    {"view.fastDisplay", choose_display_quality<DisplayQuality::Fast>},
    {"view.typicalDisplay", choose_display_quality<DisplayQuality::Typical>},
    {"view.highQualityDisplay", choose_display_quality<DisplayQuality::High>},
};

}  // namespace

std::span<const UiHandler> view_switch_handlers() { return kViewSwitches; }

}  // namespace qv::menus
