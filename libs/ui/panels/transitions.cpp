// The Page Transitions panel, on the toolkit's item calls.
#include "ui/panels/transitions.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "format/enums.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/canvas/view.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::panels::interactive {

// Its own namespace: the panels of this namespace are compiled together.
namespace transitions_panel {
namespace {

// The drop-down's styles after "None", in TransitionKind order, with their labels.
constexpr std::array<std::string_view, 12> kLabels{"Blinds", "Box",  "Comb",    "Cover", "Dissolve", "Fade",
                                                   "Push",   "Split", "Uncover", "Wipe",  "Zoom In",  "Zoom Out"};

// The direction switch a style offers: "Horizontal", "Inward" or none.
std::optional<std::string_view> switch_of(TransitionKind kind) {
  // The label comes back untranslated and the caller translates it. Both labels stand for the same
  // horizontal flag, which for Box is shown as "Inward".
  if (kind == TransitionKind::blinds || kind == TransitionKind::split) return i18n::mark("Horizontal");
  if (kind == TransitionKind::box) return i18n::mark("Inward");
  return std::nullopt;
}

// The name "page.transition" is sent for a style: "none" without one, otherwise the enum's JSON
// string.
std::string kind_name(const std::optional<TransitionKind>& kind) {
  if (!kind) return "none";
  const json::Value v = json::to_value(*kind);
  return std::string(v.as_string().value_or("none"));
}

json::Value args(std::string_view target, json::Value where, const std::optional<TransitionKind>& kind, double duration,
                 bool horizontal) {
  // The target is the key that sets the command's reach: "spread" with an index from 0, or "all"
  // with true. The other three fields are sent every time, so the command gets a whole transition
  // even when one control changed or the kind is "none".
  return object_of({{target, std::move(where)},
                    {"kind", json::Value(kind_name(kind))},
                    {"duration", json::Value(duration)},
                    {"horizontal", json::Value(horizontal)}});
}

}  // namespace
}  // namespace transitions_panel

void transitions(DesignApp& app, Context& ui) {
  // Without a current page the panel stays empty.
  const std::optional<std::size_t> page = canvas::current_page(app);
  if (page) transitions_for_page(app, ui, *page);
}

void transitions_for_page(CommandContext app, Context& ui, std::size_t page) {
  using namespace transitions_panel;
  // Has to come before the first ImGui call, as those work on whichever context is current.
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const DocState* d = app.session().active_doc();
  if (d == nullptr) return;
  // Held for the frame: a command run below installs another snapshot.
  const DocPtr doc = d->document;
  // Finds the spread by running page totals. With spreads of 1, 2 and 2 pages, page 3 is past the
  // first (3 < 1 fails) and the second (3 < 3 fails) and falls in the third (3 < 5), index 2,
  // headed "Spread 3". A null spread counts as no pages, so it is never the one found and the
  // dereference below always has a spread.
  std::optional<std::size_t> spread;
  std::size_t pages_before = 0;
  for (std::size_t k = 0; k < doc->spreads.size(); ++k) {
    const std::size_t n = doc->spreads[k] ? doc->spreads[k]->pages.size() : 0;
    if (page < pages_before + n) {
      spread = k;
      break;
    }
    pages_before += n;
  }
  if (!spread) return;
  const std::string_view lang = app.ui_state.language;
  const Spread& s = *doc->spreads[*spread];
  // The first page's transition, read in place (none on a spread without pages).
  const PageTransition* stored =
      !s.pages.empty() && s.pages.front().transition ? &*s.pages.front().transition : nullptr;

  // Working copies for the controls to edit, starting at no style, one second and false where
  // nothing is stored. The stored transition stays as it was, to compare against.
  std::optional<TransitionKind> kind = stored ? std::optional(stored->kind) : std::nullopt;
  double duration = stored ? stored->duration : 1.0;
  bool horizontal = stored ? stored->horizontal : false;

  const Tokens t = Tokens::get_or_dark(ui);
  const std::string heading = std::string(i18n::tr(lang, "Spread")) + " " + std::to_string(*spread + 1);
  (void)rtl::label(ui, rtl::plain(ui, heading, FontId{12.0f, FontFamily::proportional()}, t.text_strong));

  // "None" takes entry 0, so a style sits one above its enum value: picking entry 6, "Fade", gives
  // the kind with value 5. This holds only while kLabels keeps the order of TransitionKind.
  std::vector<std::string> labels{std::string(i18n::tr(lang, "None"))};
  for (const std::string_view l : kLabels) labels.emplace_back(i18n::tr(lang, l));
  const std::size_t current = kind ? static_cast<std::size_t>(*kind) + 1 : 0;
  ImGui::PushID("transition_kind");
  const std::optional<std::size_t> picked =
      widgets::dropdown_list(ui, labels[current], labels, current, std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  ImGui::PopID();
  if (picked) kind = *picked == 0 ? std::nullopt : std::optional(static_cast<TransitionKind>(*picked - 1));

  bool update = false;
  // The panel is drawn every frame, so a command goes out only on a difference. "None" counts as
  // one only while the spread still has a transition, and picking the style already stored sends
  // nothing.
  if (!kind) {
    update = stored != nullptr;
  } else {
    update = !stored || stored->kind != *kind;
    (void)rtl::label(ui, std::string(i18n::tr(lang, "Speed")));
    ImGui::SameLine();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ImGui::SetNextItemWidth(width);
    // Variables of type double because DragScalar takes the bounds by pointer and reads them as
    // the data type it is given. The clamp flag applies them to a typed value too, not just to a
    // drag.
    const double lo = 0.1, hi = 10.0;
    bool dragged = false;
    {
      const ui::detail::MirroredItem mirrored(width);  // the rest of the row, left of "Speed" mirrored
      dragged = ImGui::DragScalar("##transition_speed", ImGuiDataType_Double, &duration, 0.1f, &lo, &hi, "%.1f s",
                                  ImGuiSliderFlags_AlwaysClamp);
    }
    // True in each frame where the value moved, so one long drag sends a series of commands.
    if (dragged) update = true;
    if (ui.widget_recording()) {
      // These calls describe the last item submitted, so they must run before the checkbox below
      // takes that place.
      const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      WidgetRecord w{Id{ImGui::GetItemID()}, WidgetRole::TextField, "transition_speed", {{a.x, a.y}, {b.x, b.y}},
                     WidgetState{true, ImGui::IsItemHovered(), ImGui::IsItemActive(), false, ImGui::IsItemActive()}};
      w.value = duration;
      w.range = std::pair<double, double>{lo, hi};
      ui.record_widget(std::move(w));
    }
    // The flag outlives a change of style: going from Blinds with "Horizontal" ticked to Box shows
    // "Inward" ticked. Styles without a switch send it along unchanged.
    if (const std::optional<std::string_view> flag = switch_of(*kind)) {
      if (widgets::checkbox(ui, horizontal, i18n::tr(lang, *flag)).changed) update = true;
    }
  }
  // Sent once, after all the controls, so several edits in one frame make a single command.
  if (update) {
    (void)app.run("page.transition",
                  args("spread", json::Value(static_cast<std::uint64_t>(*spread)), kind, duration, horizontal));
  }
  // Sends the values as they stand after this frame's edits, whether or not the spread's own
  // command ran. With "None" showing, it sends "none" for all spreads.
  if (button(ui, i18n::tr(lang, "Apply to All Spreads"), "transition_all")) {
    (void)app.run("page.transition", args("all", json::Value(true), kind, duration, horizontal));
  }
  (void)rtl::label(ui, rtl::plain(ui, i18n::tr(lang, "Transitions play in interactive PDF (full-screen mode)."),
                                  FontId{10.5f, FontFamily::proportional()}, dialogs::grid::muted(ui)));
}

}  // namespace qv::ui::panels::interactive
