// The Properties panel's document layout, shown while nothing is selected: the page size, orientation,
// page count and facing pages, the margins, the page list with insert and delete, the view switches
// and two quick actions.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/memory.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/num_field.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/canvas/view.hpp"
#include "ui/dialogs/document_setup.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/properties/detail.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/properties/sections.hpp"

namespace qv::ui::properties {

namespace {

constexpr std::string_view kLinked = "margins_linked";
constexpr std::uint64_t kMostPages = 9999;

// What the sections read of the document's pages.
struct Pages {
  // The document page index of each spread's first page, and the page count at the end.
  std::vector<std::size_t> starts;
  std::vector<std::string> names;
  std::size_t count() const { return starts.back(); }
};

// The pages and the version they were read from. The uid is never given out twice and the revision
// rises with every change of the document, so an equal key means equal pages: a frame in which
// nothing changed walks no spread. Shared, so that a frame keeps its pages whatever the commands it
// runs do to the memory.
struct PagesMemo {
  std::uint64_t uid = 0;
  std::uint64_t revision = 0;
  bool absolute = false;
  std::shared_ptr<const Pages> pages;
};

std::shared_ptr<const Pages> pages_of(CommandContext app, Context& ui, const DocState& d) {
  const bool absolute = app.session().prefs.absolute_page_numbers;
  PagesMemo& memo = ui.memory().get_temp_mut_or_default<PagesMemo>(Id::from_name("document_sections"));
  if (memo.pages && memo.uid == d.uid && memo.revision == d.revision && memo.absolute == absolute) return memo.pages;
  const Document& doc = *d.document;
  auto pages = std::make_shared<Pages>();
  pages->starts.reserve(doc.spreads.size() + 1);
  std::size_t count = 0;
  for (const auto& spread : doc.spreads) {
    pages->starts.push_back(count);
    count += spread ? spread->pages.size() : 0;
  }
  pages->starts.push_back(count);
  pages->names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) pages->names.push_back(absolute ? std::to_string(i + 1) : doc.page_name(i));
  memo = PagesMemo{d.uid, d.revision, absolute, pages};
  return pages;
}

// The page of a document page index, found among the spreads' first pages; none past the last page.
const Page* page_at(const Document& doc, const Pages& pages, std::size_t index) {
  if (index >= pages.count()) return nullptr;
  const auto after = std::upper_bound(pages.starts.begin(), pages.starts.end(), index);
  const auto spread = static_cast<std::size_t>(after - pages.starts.begin()) - 1;
  const Spread* s = spread < doc.spreads.size() ? doc.spreads[spread].get() : nullptr;
  const std::size_t at = index - pages.starts[spread];
  return s != nullptr && at < s->pages.size() ? &s->pages[at] : nullptr;
}

// The page count typed: halves away from zero, at least one page and at most 9999 (negative and
// not-a-number values ask for one).
std::uint64_t page_count_of(double typed) {
  const double rounded = std::round(typed);
  if (!(rounded >= 1.0)) return 1;
  return static_cast<std::uint64_t>(std::min(rounded, double(kMostPages)));
}

// A command with the given arguments; the panel drops its result (a refusal reaches the status line).
void run(CommandContext app, std::string_view command, std::initializer_list<std::pair<std::string_view, json::Value>> args) {
  (void)app.run(command, panels::object_of(args));
}

// Inserts `count` pages after the page `after`; without one (a document without pages) the engine puts
// them after its last page.
void insert_pages(CommandContext app, std::uint64_t count, std::optional<std::uint64_t> after) {
  json::Object args;
  args.insert_or_assign("count", json::Value(count));
  if (after) args.insert_or_assign("after", json::Value(*after));
  (void)app.run("layout.pages.insert", json::Value(std::move(args)));
}

json::Value index_list(std::uint64_t from, std::uint64_t to) {
  json::Array pages;
  pages.reserve(static_cast<std::size_t>(to > from ? to - from : 0));
  for (std::uint64_t i = from; i < to; ++i) pages.push_back(json::Value(i));
  return json::Value(std::move(pages));
}

// A block of the full available width and `height` at the layout cursor: its top-left corner. The
// caller places its widgets inside and then calls end_block.
Pos2 begin_block(float height) {
  return ui::detail::allocate({std::max(ImGui::GetContentRegionAvail().x, 1.0f), height}, 0, ui::detail::Sense::Hover).rect.min;
}
void end_block(Pos2 o, float height) {
  ImGui::SetCursorScreenPos(ui::detail::im(Pos2{o.x, o.y + height}));
  ImGui::Dummy(ImVec2(0.0f, 0.0f));
}

void at(Pos2 o, float x, float y) { ImGui::SetCursorScreenPos(ui::detail::im(Pos2{o.x + x, o.y + y})); }

NumChange length_field(Context& ui, std::string_view id, double value, Unit unit, double min, double max, float width) {
  NumField f;
  f.id = id;
  f.value = value;
  f.kind = NumKind::length(unit);
  f.min = min;
  f.max = max;
  f.width = width;
  f.spin = true;
  return f.show_or_clear(ui);
}

// The full width of the section's buttons: the available width less 8, at least 60.
float button_width() { return std::max(ImGui::GetContentRegionAvail().x - 8.0f, 60.0f); }

void document_rows(CommandContext app, Context& ui, const DocSettings& settings, std::uint64_t pages) {
  const std::string_view lang = app.ui_state.language;
  const double w = settings.page_width, h = settings.page_height;
  const bool landscape = w > h;
  const Unit unit = settings.horizontal_units;

  // Size preset and orientation.
  Pos2 o = begin_block(21.0f);
  at(o, 0.0f, 0.0f);
  const std::string_view current = preset_name(w, h);
  const Response size = widgets::dropdown_h(ui, i18n::tr(lang, current), 93.0f, 21.0f);
  std::array<std::string, 11> labels;
  std::array<std::string_view, 11> views;
  std::optional<std::size_t> selected;
  const auto sizes = size_names();
  for (std::size_t i = 0; i < sizes.size() && i < labels.size(); ++i) {
    labels[i] = std::string(i18n::tr(lang, sizes[i].name));
    views[i] = labels[i];
    if (sizes[i].name == current) selected = i;
  }
  if (const auto chosen = detail::choice_menu(ui, size, std::span(views).first(std::min(sizes.size(), views.size())),
                                              selected, 140.0f)) {
    const SizeName& row = sizes[*chosen];
    run(app, "layout.documentSetup",
        {{"width", detail::number(landscape ? row.long_side : row.short_side)},
         {"height", detail::number(landscape ? row.short_side : row.long_side)}});
  }
  at(o, 126.0f, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, ImGui::GetStyle().ItemSpacing.y));
  // A click on the orientation already shown does nothing; on the other it swaps the sides.
  const bool portrait_clicked = widgets::icon_toggle_sized(ui, "orient-portrait", !landscape, i18n::tr(lang, "Portrait"), 23.0f, 21.0f).clicked;
  ImGui::SameLine();
  const bool landscape_clicked =
      widgets::icon_toggle_sized(ui, "orient-landscape", landscape, i18n::tr(lang, "Landscape"), 23.0f, 21.0f).clicked;
  ImGui::PopStyleVar();
  if ((portrait_clicked && landscape) || (landscape_clicked && !landscape)) {
    run(app, "layout.documentSetup", {{"width", detail::number(h)}, {"height", detail::number(w)}});
  }
  end_block(o, 21.0f);

  // Width and height, the page count, facing pages.
  detail::advance(3.0f);
  o = begin_block(47.0f);
  for (int i = 0; i < 2; ++i) {
    const float top = 26.0f * static_cast<float>(i);
    at(o, 0.0f, top);
    widgets::caption_w(ui, i18n::tr(lang, i == 0 ? "W:" : "H:"), 20.0f);
    at(o, 21.0f, top);
    const std::string_view key = i == 0 ? "width" : "height";
    if (const NumChange ch = length_field(ui, key, i == 0 ? w : h, unit, 1.0, 15552.0, 72.0f); ch && *ch) {
      run(app, "layout.documentSetup", {{key, detail::number(**ch)}});
    }
  }
  {
    ui::detail::WidgetPainter p(ui);
    icons::paint(*p, ui::detail::window_flip().rect(Rect::from_min_size({o.x + 127.0f, o.y + 2.0f}, {17.0f, 17.0f})),
                 "page-count", Tokens::get_or_dark(ui).icon);
  }
  NumField count;
  count.id = "pagecount";
  count.value = static_cast<double>(pages);
  count.kind = NumKind::number("", 0);
  count.width = 68.0f;
  at(o, 150.0f, 0.0f);
  if (const NumChange ch = count.show_or_clear(ui); ch && *ch) {
    const std::uint64_t n = page_count_of(**ch);
    if (n > pages) {
      insert_pages(app, n - pages, pages > 0 ? std::optional(pages - 1) : std::nullopt);
    } else if (n < pages) {
      run(app, "layout.pages.delete", {{"pages", index_list(n, pages)}});
    }
  }
  at(o, 126.0f, 26.0f);
  bool facing = settings.facing_pages;
  if (widgets::checkbox(ui, facing, i18n::tr(lang, "Facing Pages")).changed) {
    run(app, "layout.documentSetup", {{"facingPages", json::Value(facing)}});
  }
  end_block(o, 47.0f);
}

void margin_rows(CommandContext app, Context& ui, const Margins& margins, bool facing, Unit unit) {
  const std::string_view lang = app.ui_state.language;
  struct Entry {
    float x, y;
    std::string_view id, facing_label, label;
    double Margins::*side;
  };
  static constexpr std::array<Entry, 4> kEntries{
      {{0.0f, 0.0f, "margin-top", i18n::mark("Top"), i18n::mark("Top"), &Margins::top},
       {0.0f, 26.0f, "margin-bottom", i18n::mark("Bottom"), i18n::mark("Bottom"), &Margins::bottom},
       {127.0f, 0.0f, "margin-outside", i18n::mark("Outside"), i18n::mark("Right"), &Margins::outside},
       {127.0f, 26.0f, "margin-inside", i18n::mark("Inside"), i18n::mark("Left"), &Margins::inside}}};
  const bool linked = temp_bool(ui, kLinked).value_or(true);
  const Color32 icon = Tokens::get_or_dark(ui).icon;
  const Pos2 o = begin_block(47.0f);
  std::optional<Margins> sent;
  for (std::size_t i = 0; i < kEntries.size(); ++i) {
    const Entry& e = kEntries[i];
    const Rect r = ui::detail::window_flip().rect(Rect::from_min_size({o.x + e.x, o.y + e.y + 2.0f}, {17.0f, 17.0f}));
    {
      ui::detail::WidgetPainter p(ui);
      icons::paint(*p, r, e.id, icon);
    }
    const ImGuiID hover_id = ui::detail::child_id(ui::detail::window_id("micon"), static_cast<int>(i));
    if (ui::detail::sense_rect(r, hover_id, ui::detail::Sense::Hover).hovered) {
      ui::detail::one_row_tooltip(ui, i18n::tr(lang, facing ? e.facing_label : e.label));
    }
    at(o, e.x + 20.0f, e.y);
    if (const NumChange ch = length_field(ui, e.id, margins.*e.side, unit, 0.0, 8000.0, 73.0f); ch && *ch) {
      // Two fields changed in one frame: the later one's margins are the ones sent.
      Margins next = margins;
      if (linked) {
        next = Margins{**ch, **ch, **ch, **ch};
      } else {
        next.*e.side = **ch;
      }
      sent = next;
    }
  }
  at(o, 99.0f, 12.5f);
  if (widgets::icon_toggle_sized(ui, linked ? "link" : "link-broken", linked, i18n::tr(lang, "Make all settings the same"),
                                 22.0f, 21.0f)
          .clicked) {
    set_temp_bool(ui, kLinked, !linked);
  }
  end_block(o, 47.0f);
  if (sent) {
    json::Object m;
    m.insert_or_assign("top", detail::number(sent->top));
    m.insert_or_assign("bottom", detail::number(sent->bottom));
    m.insert_or_assign("inside", detail::number(sent->inside));
    m.insert_or_assign("outside", detail::number(sent->outside));
    run(app, "layout.marginsAndColumns", {{"margins", json::Value(std::move(m))}});
  }
}

void page_rows(DesignApp& app, Context& ui, const Pages& pages, std::size_t current) {
  const std::string_view lang = app.ui_state.language;
  const Pos2 o = begin_block(21.0f);
  at(o, 0.0f, 0.0f);
  const std::vector<std::string>& names = pages.names;
  const std::string shown = names.empty() ? std::string() : names[std::min(current, names.size() - 1)];
  const std::optional<std::size_t> marked = current < names.size() ? std::optional(current) : std::nullopt;
  const std::optional<std::size_t> go = widgets::dropdown_list(ui, shown, names, marked, 93.0f);
  at(o, 172.0f, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, ImGui::GetStyle().ItemSpacing.y));
  const bool insert = widgets::icon_toggle_sized(ui, "style-new", false, i18n::tr(lang, "Insert Page"), 22.0f, 21.0f).clicked;
  ImGui::SameLine();
  const bool remove = widgets::icon_toggle_sized(ui, "trash", false, i18n::tr(lang, "Delete Page"), 22.0f, 21.0f).clicked;
  ImGui::PopStyleVar();
  end_block(o, 21.0f);
  if (go) canvas::go_to_page(app, *go);
  if (insert) insert_pages(app, 1, current < pages.count() ? std::optional<std::uint64_t>(current) : std::nullopt);
  // Only a document page really in view: with a parent spread or nothing in view, `current` stands
  // for the first page, which the click must not delete.
  const std::optional<std::size_t> shown_page = canvas::current_document_page(app);
  if (remove && shown_page && *shown_page < pages.count()) {
    run(app, "layout.pages.delete", {{"pages", index_list(*shown_page, std::uint64_t{*shown_page} + 1)}});
  }
}

// A titled row of three view switches, 14 apart after 4 of space; each click flips its copy.
struct Switch {
  std::string_view icon, tooltip;
  bool* on;
};
void switch_row(CommandContext app, Context& ui, std::string_view title, std::array<Switch, 3> switches) {
  const std::string_view lang = app.ui_state.language;
  widgets::section_row(ui, i18n::tr(lang, title), [&] {
    const ImVec2 c = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(c.x + 4.0f, c.y));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14.0f, ImGui::GetStyle().ItemSpacing.y));
    bool first = true;
    for (const Switch& s : switches) {
      if (!first) ImGui::SameLine();
      first = false;
      if (widgets::icon_toggle_sized(ui, s.icon, *s.on, i18n::tr(lang, s.tooltip), 23.0f, 21.0f).clicked) *s.on = !*s.on;
    }
    ImGui::PopStyleVar();
  });
  widgets::rule(ui);
}

void view_rows(CommandContext app, Context& ui) {
  UiState& state = app.ui_state;
  // Copies: the commands below flip the stored flags themselves.
  bool rulers = state.rulers, baseline = state.baseline_grid, grid = state.document_grid;
  bool guides = state.view.show_guides, locked = state.view.guides_locked, smart = state.view.smart_guides;
  switch_row(app, ui, "Rulers & Grids",
             {{{"grid-document", i18n::mark("Show Document Grid"), &grid},
               {"grid-baseline", i18n::mark("Show Baseline Grid"), &baseline},
               {"rulers", i18n::mark("Show Rulers"), &rulers}}});
  switch_row(app, ui, "Guides",
             {{{"guides-smart", i18n::mark("Smart Guides"), &smart},
               {"guides-lock", i18n::mark("Lock Guides"), &locked},
               {"guides-show", i18n::mark("Show Guides"), &guides}}});
  if (rulers != state.rulers) run(app, "view.rulers", {});
  if (baseline != state.baseline_grid) run(app, "view.baselineGrid", {});
  if (guides != state.view.show_guides) run(app, "view.guides", {});
  if (smart != state.view.smart_guides) run(app, "view.smartGuides", {});
  state.document_grid = grid;
  state.view.guides_locked = locked;
}

}  // namespace

void document_sections(DesignApp& app, Context& ui) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const DocState* state = app.session().active_doc();
  if (state == nullptr) return;
  // The commands below may replace the snapshot: the sections keep what they read at the start.
  const DocPtr doc = state->document;
  const std::shared_ptr<const Pages> pages = pages_of(app, ui, *state);
  const std::size_t current = canvas::current_page(app).value_or(0);
  const DocSettings& settings = doc->settings;

  detail::section(ui, app.ui_state.language, "Document");
  document_rows(app, ui, settings, pages->count());

  detail::section(ui, app.ui_state.language, "Margins");
  if (const Page* page = page_at(*doc, *pages, current)) {
    margin_rows(app, ui, page->margins, settings.facing_pages, settings.horizontal_units);
  }
  detail::advance(6.0f);
  if (widgets::outline_button(ui, i18n::tr(app.ui_state.language, "Adjust Layout"), button_width()).clicked) {
    dialogs::open_document_setup(app);
  }
  detail::gap(ui);

  detail::section(ui, app.ui_state.language, "Page");
  page_rows(app, ui, *pages, current);
  detail::advance(3.0f);
  if (widgets::outline_button(ui, i18n::tr(app.ui_state.language, "Edit Page"), button_width()).clicked) {
    dialogs::open_document_setup(app);
  }
  detail::gap(ui);

  view_rows(app, ui);

  detail::section(ui, app.ui_state.language, "Quick Actions");
  const auto [import, insert] =
      widgets::button_pair(ui, i18n::tr(app.ui_state.language, "Import File"), i18n::tr(app.ui_state.language, "Insert Page"));
  if (import) run(app, "app.placeDialog", {});
  if (insert) insert_pages(app, 1, current < pages->count() ? std::optional<std::uint64_t>(current) : std::nullopt);
}

}  // namespace qv::ui::properties
