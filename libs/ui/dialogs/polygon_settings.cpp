// Polygon Settings ("polygonSettings"): the number of sides and the star inset the Polygon tool draws
// with, typed as text and read on OK.
#include "ui/dialogs/polygon_settings.hpp"

#include <utility>

#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

struct PolygonSettingsFields {
  static constexpr Number sides{"sides"};
  static constexpr Number star_inset{"starInset"};  // a percentage
};

}  // namespace

void polygon_settings(CommandContext app, Context& ctx, Dialog& d) {
  using F = PolygonSettingsFields;
  const std::string_view language = app.ui_state.language;
  if (!grid::begin("poly", 2)) return;
  grid::row_label(language, ctx, "Number of Sides:");
  text_field(ctx, d, F::sides, 60);
  grid::row_label(language, ctx, "Star Inset:");
  text_field(ctx, d, F::star_inset, 60);
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  grid::label(ctx, std::string("%"));
  grid::end();
}

Result confirm_polygon_settings(CommandContext app, Dialog& d) {
  using F = PolygonSettingsFields;
  json::Object args;
  args.insert_or_assign("sides", count(d, F::sides, 6));
  args.insert_or_assign("starInset", F::star_inset(d).value_or(0.0));
  return app.run("tool.polygonSettings", json::Value(std::move(args)));
}

}  // namespace qv::ui::dialogs
