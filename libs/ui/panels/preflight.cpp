// The Preflight panel's rows, on the toolkit's item calls (imgui_internal.h) and the list clipper.
#include "ui/panels/preflight.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/chrome/messages.hpp"
#include "ui/chrome/status_bar.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::panels::preflight {

namespace {

// Both row functions allocate this height, and the clipper in show steps by it plus the item
// spacing. A row of another height would make the clipper work out the wrong range in view.
constexpr float kRowHeight = 22.0f;
constexpr Color32 kErrorMark{214, 64, 52, 255};
constexpr Color32 kWarningMark{226, 164, 36, 255};

// Draws one line of plain text as a hover-only row. `id` is hashed under "##preflight", so two
// rows shown in one frame need different ids.
void text_row(Context& ui, std::string_view id, std::string_view text, Color32 color) {
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ui::detail::SensedItem row = ui::detail::allocate(
      {width, kRowHeight}, ui::detail::child_id(ui::detail::window_id("##preflight"), id), ui::detail::Sense::Hover);
  // Recorded before the visibility test, so a row scrolled out of view is still reported.
  if (ui.widget_recording()) {
    ui.record_widget({Id{row.id}, WidgetRole::Label, std::string(text), row.rect,
                      WidgetState{row.enabled, row.hovered, row.held, false, false}});
  }
  // The space is already allocated here, so leaving early keeps the height of the list.
  if (!row.visible) return;
  ui::detail::WidgetPainter p(ui);
  const GalleyPtr g = rtl::plain(ui, text, FontId{12.0f, FontFamily::proportional()}, color);
  const ui::detail::Flip f = ui::detail::flip(row.rect);
  ui::detail::paint_galley(*p, g, f.pos({row.rect.min.x + 4.0f, row.rect.min.y + kRowHeight / 2.0f}),
                           f.align(Align2::left_center()), color);
}

// The problems' messages in the interface language, each looked up once for its list and language:
// matching a message against every form is too much for each row of each frame. Drawn on the frame
// thread only.
struct ShownMessages {
  // Holding the list keeps its address from being reused, so an equal pointer in `of` does mean
  // the same list.
  std::shared_ptr<const std::vector<json::Value>> problems;
  std::string language;
  std::vector<std::optional<std::string>> shown;

  // Returns the message of problem `i`, which must be below the list's size. The reference lasts
  // until a call with another list or language refills the slots.
  const std::string& of(const std::shared_ptr<const std::vector<json::Value>>& list, std::string_view lang,
                        std::size_t i) {
    if (list != problems || lang != language) {
      problems = list;
      language = std::string(lang);
      // One empty slot per problem: a message is looked up when its row is first drawn, so rows
      // never scrolled to cost nothing.
      shown.assign(list->size(), std::nullopt);
    }
    if (!shown[i]) shown[i] = chrome::shown_message(lang, text_of((*list)[i], "message"));
    return *shown[i];
  }
};
ShownMessages shown_messages;

// One problem: its mark, its message in the interface language clipped to the row, its page at the
// end; mirrored under mirrored rows.
void problem_row(CommandContext app, Context& ui, std::string_view lang, std::size_t index, const json::Value& problem,
                 const std::string& message) {
  const Tokens t = Tokens::get_or_dark(ui);
  // Whatever is not "error" is marked as a warning, which agrees with how show counts the rest.
  const bool error = text_of(problem, "severity") == "error";
  const json::Value* page = problem.if_object() ? problem.find("page") : nullptr;
  const std::optional<std::uint64_t> page_index = page ? page->as_u64() : std::nullopt;
  std::string page_text;
  // A problem without a page, or with one that does not read as an unsigned number, gets no page
  // text and leaves its message the full width.
  if (page_index) {
    page_text = i18n::tr(lang, "p. {page}");
    // 6 is the length of "{page}". With the page label "3", "p. {page}" becomes "p. 3"; a
    // translation lacking the placeholder is shown unchanged.
    if (const std::size_t at = page_text.find("{page}"); at != std::string::npos)
      page_text.replace(at, 6, chrome::page_label(app.session(), static_cast<std::size_t>(*page_index)));
  }
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ui::detail::SensedItem row = ui::detail::allocate(
      {width, kRowHeight}, ui::detail::child_id(ui::detail::window_id("##preflightrow"), std::to_string(index)),
      ui::detail::Sense::Hover);
  // The recorded label has the whole message and the page, as in "error: ... (p. 3)", even where
  // the drawn text is clipped.
  if (ui.widget_recording()) {
    std::string label = std::string(error ? "error: " : "warning: ") + std::string(message);
    if (!page_text.empty()) label += " (" + page_text + ")";
    ui.record_widget({Id{row.id}, WidgetRole::Label, std::move(label), row.rect,
                      WidgetState{row.enabled, row.hovered, row.held, false, false}});
  }
  if (!row.visible) return;
  ui::detail::WidgetPainter p(ui);
  const Rect r = row.rect;
  // Laid out from the left, then reflected in the row when rows are mirrored.
  const ui::detail::Flip f = ui::detail::flip(r);
  if (row.hovered) p->rect_filled(r, {}, t.hover);
  const float mid = r.min.y + kRowHeight / 2.0f;
  p->circle_filled(f.pos({r.min.x + 9.0f, mid}), 4.0f, error ? kErrorMark : kWarningMark);
  float right = r.max.x - 4.0f;
  if (!page_text.empty()) {
    const GalleyPtr g = rtl::plain(ui, page_text, FontId{11.0f, FontFamily::proportional()}, t.text_muted);
    ui::detail::paint_galley(*p, g, f.pos({right, mid}), f.align(Align2::right_center()), t.text_muted);
    // Keeps 44 free for the page text. In a row from 0 to 200, `right` goes from 196 to 152, so
    // the message is clipped to 18 to 152.
    right -= 44.0f;
  }
  // The maximum keeps the clip from turning inside out: in a row 50 wide `right` is 2, and the
  // clip becomes empty at 18. The mark and page are painted before it and so are not cut.
  ClipScope clip(*p, f.rect(Rect{{r.min.x + 18.0f, r.min.y}, {std::max(right, r.min.x + 18.0f), r.max.y}}));
  const GalleyPtr g = rtl::plain(ui, message, FontId{12.0f, FontFamily::proportional()}, t.text);
  ui::detail::paint_galley(*p, g, f.pos({r.min.x + 18.0f, mid}), f.align(Align2::left_center()), t.text);
}

}  // namespace

void show(CommandContext app, Context& ui) {
  const Tokens t = Tokens::get_or_dark(ui);
  const std::string_view lang = app.ui_state.language;
  if (app.session().active_doc() == nullptr) {
    text_row(ui, "none", i18n::tr(lang, "No document open"), t.text_muted);
    return;
  }
  // Count and list must come from one report, because the subtraction below is unsigned and would
  // wrap if the errors of one version met a shorter list of another.
  const PreflightReport report = preflight_report(app.session(), ui.repaint_handle());
  // A reference into the list that `report` owns, so `report` has to outlive the loop.
  const std::vector<json::Value>& problems = *report.problems;
  const std::size_t errors = report.errors;
  // Five problems with two errors leave three warnings.
  const std::size_t warnings = problems.size() - errors;
  std::string summary = errors == 0 ? std::string(i18n::tr(lang, "No errors"))
                                    : i18n::count_label(lang, "error", "errors", errors);
  // Without errors the line still begins with "No errors", and the warnings follow after a comma.
  if (warnings > 0) summary += ", " + i18n::count_label(lang, "warning", "warnings", warnings);
  text_row(ui, "summary", summary, t.text_strong);
  // Only the rows in view are laid out: a document with thousands of problems costs a screenful.
  ImGuiListClipper clipper;
  // The clipper needs the distance from one row to the next, not the bare height: with a spacing
  // of 4 that is 26.
  clipper.Begin(static_cast<int>(problems.size()), kRowHeight + ImGui::GetStyle().ItemSpacing.y);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const auto at = static_cast<std::size_t>(i);
      problem_row(app, ui, lang, at, problems[at], shown_messages.of(report.problems, lang, at));
    }
  }
}

}  // namespace qv::ui::panels::preflight
