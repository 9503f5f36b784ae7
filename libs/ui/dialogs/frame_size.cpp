// The Rectangle dialog ("frameSize"): the frame a tool's click asks for, at the click's position and
// in the tool's shape and content, with its size typed. The sizes are lengths (the opener's numbers
// arrive as picas text), bare numbers in points.
#include "ui/dialogs/frame_size.hpp"

#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "geom/units.hpp"
#include "kit/i18n.hpp"
#include "kit/rtl.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

struct FrameSizeFields {
  static constexpr Points x{"x"}, y{"y"}, width{"width"}, height{"height"};
  // What the tool gave, sent as it stands.
  static constexpr Json spread{"spread"}, shape{"shape"}, content{"content"};
};

}  // namespace

void seed_frame_size(Dialog& d) {
  using F = FrameSizeFields;
  for (const Points& key : {F::width, F::height}) {
    const json::Value* v = d.field(key);
    if (v == nullptr || !v->is_number()) continue;
    const double points = v->as_f64().value_or(0);
    if (std::isfinite(points)) d.set(key, units::format_measure_prec(Unit::picas, 3, points));
  }
}

void frame_size(CommandContext app, Context& ctx, Dialog& d) {
  using F = FrameSizeFields;
  static constexpr std::pair<Points, const char*> kFields[] = {
      {F::x, "X:"}, {F::y, "Y:"}, {F::width, "Width:"}, {F::height, "Height:"}};
  for (const auto& [key, caption] : kFields) {
    ImGui::AlignTextToFramePadding();
    grid::label(ctx, std::string(i18n::tr(app.ui_state.language, caption)));
    ImGui::SameLine(90);
    text_field(ctx, d, key, 120);
  }
  status_line(app.ui_state.language, ctx, d);
}

Result confirm_frame_size(CommandContext app, Dialog& d) {
  using F = FrameSizeFields;
  const auto length = [&](const Points& key, double fallback) { return key.in(d) ? key(d).value_or(NAN) : fallback; };
  const double x = length(F::x, 0), y = length(F::y, 0), w = length(F::width, 72), h = length(F::height, 72);
  if (!std::isfinite(x) || !std::isfinite(y) || !(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) {
    // Comes back with the error, for another try.
    return put_back(app, d, std::unexpected(std::string(i18n::tr(app.ui_state.language, "Give a position and a size above 0."))));
  }
  json::Object args;
  for (const Json& key : {F::spread, F::shape, F::content}) {
    if (const json::Value* v = key(d)) args.insert_or_assign(key, *v);
  }
  args.insert_or_assign("rect", json::Value(json::Array{x, y, x + w, y + h}));
  return put_back_on_failure(app, d, app.run("frame.create", json::Value(std::move(args))));
}

}  // namespace qv::ui::dialogs
