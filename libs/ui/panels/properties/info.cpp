// The Info panel's lines, read from a memo of the selection summary and the document totals.
#include "ui/panels/properties/info.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/units.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/memory.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::properties {

namespace {

struct InfoTotals {
  std::uint64_t pages = 0;
  std::uint64_t stories = 0;
  std::uint64_t items = 0;
};

InfoTotals info_totals(const Document& doc) {
  InfoTotals t;
  for (const auto& spread : doc.spreads) {
    if (spread) t.pages += spread->pages.size();
  }
  t.stories = doc.stories.size();
  t.items = doc.all_items().size();
  return t;
}

// What the panel last read and the version it read it from. The uid is never given out twice and the
// revision rises with every change of the document, the selection revision with every change of the
// selection, so an equal key means an equal answer. The totals wait until a frame without a selection
// asks for them.
struct InfoMemo {
  std::uint64_t uid = 0;
  std::uint64_t revision = 0;
  std::uint64_t selection_revision = 0;
  bool include_stroke = false;
  std::optional<panels::SelInfo> selection;
  std::optional<InfoTotals> totals;
};

const InfoMemo& info_memo(CommandContext app, Context& ui, const DocState& d) {
  const bool include_stroke = app.session().prefs.dimensions_include_stroke;
  InfoMemo& memo = ui.memory().get_temp_mut_or_default<InfoMemo>(Id::from_name("info_panel"));
  if (memo.uid != d.uid || memo.revision != d.revision || memo.selection_revision != d.selection_revision ||
      memo.include_stroke != include_stroke) {
    const bool same_document = memo.uid == d.uid && memo.revision == d.revision;
    memo.uid = d.uid;
    memo.revision = d.revision;
    memo.selection_revision = d.selection_revision;
    memo.include_stroke = include_stroke;
    memo.selection = panels::sel_info(d, app.session().prefs);
    if (!same_document) memo.totals.reset();
  }
  if (!memo.selection && !memo.totals) memo.totals = info_totals(*d.document);
  return memo;
}

}  // namespace

void info_panel(DesignApp& app, Context& ui) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view lang = app.ui_state.language;
  if (const DocState* d = app.session().active_doc()) {
    const InfoMemo& memo = info_memo(app, ui, *d);
    if (const std::optional<panels::SelInfo>& s = memo.selection) {
      const Unit unit = d->document->settings.horizontal_units;
      const auto length = [unit](double points) { return units::format_measure_prec(unit, 3, points); };
      // A caption in the language ("W:" reads "B:" in German), then its measure.
      const auto measure = [&](std::string_view caption, double points) {
        return std::string(i18n::tr(lang, caption)) + " " + length(points);
      };
      const auto& [x0, y0, x1, y1] = s->bounds;
      (void)rtl::label(ui, measure("X:", x0) + "   " + measure("Y:", y0));
      (void)rtl::label(ui, measure("W:", x1 - x0) + "   " + measure("H:", y1 - y0));
      (void)rtl::label(ui, std::string(i18n::tr(lang, "Fill")) + ": " + s->fill + "   " +
                               std::string(i18n::tr(lang, "Stroke")) + ": " + s->stroke);
    } else if (memo.totals) {
      const InfoTotals& t = *memo.totals;
      // A count of one takes the singular word ("1 page").
      (void)rtl::label(ui, i18n::count_label(lang, "page", "pages", t.pages) + " \u00b7 " +
                               i18n::count_label(lang, "story", "stories", t.stories) + " \u00b7 " +
                               i18n::count_label(lang, "item", "items", t.items));
    }
  }
  char ms[64];
  std::snprintf(ms, sizeof ms, " %.1f ms", app.frame_state.render_ms);
  (void)rtl::label(ui, LayoutJob::simple_singleline(std::string(i18n::tr(lang, "Render")) + ms,
                                                    ui.style().text_style(TextStyle::Body),
                                                    Tokens::get_or_dark(ui).text_muted));
}

}  // namespace qv::ui::properties
