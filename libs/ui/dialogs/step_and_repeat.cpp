// Step and Repeat: the argument dialog of "edit.stepAndRepeat", a row of copies or a grid, with a
// live preview on the canvas. The preview is an engine interaction begun on its first frame and run
// again only when the built arguments change; switching the preview off, Cancel and OK cancel it, so
// the real run on OK lands as one ordinary undoable command and no preview outlives the dialog.

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/units.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/step_and_repeat.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {
namespace {

// The Step and Repeat dialog's fields.
struct StepAndRepeatFields {
  static constexpr Text count{"count"};  // counts as typed: empty is 1
  static constexpr Text rows{"rows"};
  static constexpr Text columns{"columns"};
  static constexpr Flag grid{"grid"};  // rows and columns rather than a count
  // Offsets as typed, bare numbers in the ruler units: empty is 12 points.
  static constexpr Text horizontal{"horizontal"};
  static constexpr Text vertical{"vertical"};
  static constexpr Flag preview{"preview"};
  static constexpr Json previewed{"_previewed"};  // the arguments the running preview shows
  static constexpr Text status{"status"};
};


constexpr std::string_view kStepRepeatCommand = "edit.stepAndRepeat";

std::pair<Unit, Unit> ruler_units(CommandContext app) {
  const DocState* d = app.session().active_doc();
  if (!d) return {Unit::picas, Unit::picas};
  return {d->document->settings.horizontal_units, d->document->settings.vertical_units};
}

std::string invalid(CommandContext app, std::string_view text) {
  return std::string(i18n::tr(app.ui_state.language, "Invalid value")) + ": " + std::string(text);
}

// A count as typed: empty is 1; otherwise an unsigned decimal with an optional "+".
std::expected<std::uint64_t, std::string> whole_number(CommandContext app, const Dialog& d, std::string_view key) {
  const std::string typed = d.s(key);
  const std::string_view text = utf8::trim_white_space(typed);
  if (text.empty()) return 1;
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (digits.empty() || digits.front() < '0' || digits.front() > '9' || ec != std::errc() ||
      end != digits.data() + digits.size()) {
    return std::unexpected(invalid(app, text));
  }
  return n;
}

// A length as typed, a bare number in `unit`: empty is 12 points.
std::expected<double, std::string> measure(CommandContext app, const Dialog& d, std::string_view key, Unit unit) {
  const std::string typed = d.s(key);
  const std::string_view text = utf8::trim_white_space(typed);
  if (text.empty()) return 12.0;
  const std::expected<double, std::string> points = units::parse_measure_rel(text, unit, std::nullopt);
  if (!points || !std::isfinite(*points)) return std::unexpected(invalid(app, text));
  return *points;
}

void seed(Dialog& d, std::string_view key, std::string value) {
  if (!d.field(key)) d.set(key, json::Value(std::move(value)));
}

}  // namespace

std::expected<json::Value, std::string> step_and_repeat_params(CommandContext app, const Dialog& d) {
  using F = StepAndRepeatFields;
  const auto [horizontal, vertical] = ruler_units(app);
  const std::expected<double, std::string> dx = measure(app, d, F::horizontal, horizontal);
  if (!dx) return std::unexpected(dx.error());
  const std::expected<double, std::string> dy = measure(app, d, F::vertical, vertical);
  if (!dy) return std::unexpected(dy.error());
  json::Object args;
  args.insert_or_assign("dx", json::Value(*dx));
  args.insert_or_assign("dy", json::Value(*dy));
  if (F::grid(d)) {
    const std::expected<std::uint64_t, std::string> rows = whole_number(app, d, F::rows);
    if (!rows) return std::unexpected(rows.error());
    const std::expected<std::uint64_t, std::string> columns = whole_number(app, d, F::columns);
    if (!columns) return std::unexpected(columns.error());
    args.insert_or_assign("rows", json::Value(*rows));
    args.insert_or_assign("columns", json::Value(*columns));
  } else {
    const std::expected<std::uint64_t, std::string> count = whole_number(app, d, F::count);
    if (!count) return std::unexpected(count.error());
    args.insert_or_assign("count", json::Value(*count));
  }
  return json::Value(std::move(args));
}

void step_and_repeat_dialog(CommandContext app, Context& ctx, Dialog& d) {
  using F = StepAndRepeatFields;
  const std::string& lang = app.ui_state.language;
  const auto [horizontal, vertical] = ruler_units(app);
  for (const Text& key : {F::count, F::rows, F::columns}) seed(d, key, "1");
  seed(d, F::vertical, units::format_measure_prec(vertical, 3, 12));
  seed(d, F::horizontal, units::format_measure_prec(horizontal, 3, 12));

  ImGui::BeginGroup();
  grid::heading(ctx, i18n::tr(lang, "Repeat"));
  if (grid::begin("sr_repeat", 2)) {
    if (F::grid(d)) {
      grid::row_label(lang, ctx, "Rows:");
      text_field(ctx, d, F::rows, 70);
      grid::row_label(lang, ctx, "Columns:");
      text_field(ctx, d, F::columns, 70);
    } else {
      grid::row_label(lang, ctx, "Count:");
      text_field(ctx, d, F::count, 70);
    }
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TableNextColumn();
    check(ctx, d, F::grid, i18n::tr(lang, "Create as a grid"));
    grid::end();
  }
  ImGui::Dummy(ImVec2(0, 10));
  grid::heading(ctx, i18n::tr(lang, "Offset"));
  ImGui::AlignTextToFramePadding();
  grid::label(ctx, std::string(i18n::tr(lang, "Vertical:")));
  ImGui::SameLine();
  text_field(ctx, d, F::vertical, 80);
  ImGui::SameLine(0, 12);
  grid::label(ctx, std::string(i18n::tr(lang, "Horizontal:")));
  ImGui::SameLine();
  text_field(ctx, d, F::horizontal, 80);
  ImGui::EndGroup();
  ImGui::SameLine(0, 32);
  check(ctx, d, F::preview, i18n::tr(lang, "Preview"));

  const json::Value* previewed = F::previewed(d);
  if (F::preview(d)) {
    std::expected<json::Value, std::string> args = step_and_repeat_params(app, d);
    if (!args) {
      d.set(F::status, json::Value(args.error()));
    } else if (!previewed || *previewed != *args) {
      Session& session = app.session();
      bool ready = previewed != nullptr;
      if (!ready) {
        if (EngineResult<void> begun = session.begin_interaction("Step and Repeat"); !begun) {
          d.set(F::status, json::Value(begun.error().message()));
        } else {
          ready = true;
        }
      }
      if (ready) {
        if (EngineResult<void> shown = session.preview(kStepRepeatCommand, *args); shown) {
          d.fields.erase(F::status);
        } else {
          d.set(F::status, json::Value(shown.error().message()));
        }
        d.set(F::previewed, std::move(*args));
      }
    }
  } else if (previewed) {
    app.session().cancel_interaction();
    d.fields.erase(F::previewed);
    d.fields.erase(F::status);
  }
  if (d.field(F::status) && d.field(F::status)->as_string()) {
    ImGui::Dummy(ImVec2(0, 6));
    status_line(app.ui_state.language, ctx, d);
  }
}

Result confirm_step_and_repeat(CommandContext app, Dialog& d) {
  using F = StepAndRepeatFields;
  // The preview goes first, so that the real run starts from the document as it was.
  if (F::previewed(d) != nullptr) app.session().cancel_interaction();
  std::expected<json::Value, std::string> args = step_and_repeat_params(app, d);
  Result r = args ? app.run(kStepRepeatCommand, std::move(*args)) : Result(std::unexpected(args.error()));
  if (!r) {
    d.fields.erase(F::previewed);
    d.set(F::status, r.error());
    app.ui_state.dialog = std::move(d);
  }
  return r;
}

}  // namespace qv::ui::dialogs
