// The control bar's page mode: the shown page's position and size, its size preset and orientation,
// its liquid page rule and its parent overlay option, each change one layout command for that page.

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "engine/detail/counts.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/canvas/view.hpp"
#include "ui/chrome/control_bar.hpp"
#include "ui/chrome/control_kit.hpp"
#include "ui/panels/properties/properties.hpp"

namespace qv::ui::chrome {

namespace {

// A rule's position here is its entry index in the drop-down, and control_page reads the picked
// rule back by that index. The labels are English keys translated when drawn; the second string
// goes into the command untranslated.
constexpr std::array<RuleEntry, 5> kRules{{{"Off", "off", LiquidRule::off},
                                           {"Scale", "scale", LiquidRule::scale},
                                           {"Re-center", "reCenter", LiquidRule::reCenter},
                                           {"Object-based", "objectBased", LiquidRule::objectBased},
                                           {"Guide-based", "guideBased", LiquidRule::guideBased}}};

// {"pages": [n]} with the other members of `args`, n the page's 1-based number.
json::Value for_page(std::size_t index, json::Object args) {
  // Pages are indexed from 0 inside the bar but numbered from 1 in commands, so index 0 is sent as
  // [1]. A "pages" member already in the arguments would be replaced.
  json::Array pages;
  pages.push_back(json::Value(static_cast<std::uint64_t>(index) + 1));
  args.insert_or_assign("pages", json::Value(std::move(pages)));
  return json::Value(std::move(args));
}

// A side passed as nullopt is left out of the command altogether, so an edit of one field names
// only that side. The preset and orientation controls pass both sides, which makes their change a
// single command.
void page_size(CommandContext app, std::size_t index, std::optional<double> width, std::optional<double> height,
               std::uint8_t ref) {
  json::Object args;
  if (width) args.insert_or_assign("width", kit::number(*width));
  if (height) args.insert_or_assign("height", kit::number(*height));
  // The anchor is sent with every size change, and it is the same reference point the X and Y
  // fields are shown for.
  args.insert_or_assign("anchor", json::Value(static_cast<std::uint64_t>(ref)));
  (void)app.run("layout.pageSize", for_page(index, std::move(args)));
}

}  // namespace

std::span<const RuleEntry> rule_entries() { return kRules; }

double spread_origin(std::span<const Page> pages) {
  if (pages.empty()) return 0.0;
  // The first right-hand page in the span's order decides, wherever it lies, so the extent below
  // is only worked out for spreads without one.
  for (const Page& p : pages) {
    if (p.side == PageSide::right) return p.x;
  }
  // The limits start inverted so that the first page sets both of them. The span is known to be
  // non-empty here, so neither start value can reach the result.
  double left = DBL_MAX, right = -DBL_MAX;
  bool all_left = true;
  for (const Page& p : pages) {
    left = std::min(left, p.x);
    right = std::max(right, p.x + p.width);
    all_left = all_left && p.side == PageSide::left;
  }
  // Two left-hand pages 600 wide at x 0 and 600 give 1200, the right edge of the further one. If
  // either were neither left nor right, the result would be the middle, 600.
  return all_left ? right : (left + right) * 0.5;
}

std::pair<double, double> page_position(std::span<const Page> pages, std::size_t i, std::uint8_t ref) {
  // An index outside the spread gives zeros instead of reading past the span.
  if (i >= pages.size()) return {0.0, 0.0};
  const std::uint8_t point = std::min<std::uint8_t>(ref, 8);
  // The remainder picks the column and the quotient the row, each as 0, 0.5 or 1 of the page.
  // Point 5 gives column 2 and row 1, so a page 600 by 800 at x 600 with the origin at 600 shows X
  // 600 and Y 400.
  const double fx = (point % 3) * 0.5, fy = (point / 3) * 0.5;
  const Page& p = pages[i];
  return {fx * p.width + (p.x - spread_origin(pages)), fy * p.height};
}

std::optional<ShownPage> shown_page(const DesignApp& app) {
  const DocState* d = app.session().active_doc();
  if (d == nullptr || !d->document) return std::nullopt;
  std::optional<std::size_t> index;
  if (d->selection.page) {
    // The stored page number is not checked here; page_at below turns an index past the last page
    // into no result.
    index = static_cast<std::size_t>(*d->selection.page);
  } else {
    index = canvas::current_page(app);
  }
  if (!index) return std::nullopt;
  const std::optional<qv::detail::PageAt> at = qv::detail::page_at(*d->document, *index);
  if (!at) return std::nullopt;
  // The span looks into the spread's own pages and copies none, so it must not be used after a
  // command that changes the document.
  return ShownPage{*index, at->index, d->document->spreads[at->spread]->pages};
}

void control_page(DesignApp& app, Context& ui) {
  ui.impl().make_current();
  const std::optional<ShownPage> shown = shown_page(app);
  if (!shown) return;
  // The active document exists here, because shown_page gives no result without one.
  const DocState& doc = *app.session().active_doc();
  // A copy: a command below may replace the spread the span looks into.
  const Page page = shown->spread[shown->in_spread];
  const std::size_t index = shown->index;
  const Unit unit = doc.document->settings.horizontal_units;
  const std::string_view lang = app.ui_state.language;

  // The reference-point chooser, which the page's position below uses at once.
  {
    // The cell is only room: an item sensing the pointer over it would take the chooser's hover.
    {
      const ui::detail::MirroredItem mirrored(30.0f);  // at the bar's right end in Arabic
      ImGui::Dummy(ImVec2(30.0f, 44.0f));
    }
    // This reads the rectangle of the last item, so nothing may be submitted between the Dummy and
    // this line.
    const Rect cell{ui::detail::from_im(ImGui::GetItemRectMin()), ui::detail::from_im(ImGui::GetItemRectMax())};
    const Rect square = Rect::from_center_size(cell.center(), {27.0f, 27.0f});
    const auto [picked, point] = properties::ref_point_proxy(ui, square, properties::ref_point(app.ui_state.ref_point));
    if (picked) app.ui_state.ref_point = point;
    kit::after_group();
  }
  // Read again after the chooser, so that a point picked in this frame already decides the
  // position shown and the anchor of the size commands below.
  const std::uint8_t ref = properties::ref_point(app.ui_state.ref_point);
  // The last use of the span; everything after it, where commands may run, works from the copied
  // page and its index.
  const auto [x, y] = page_position(shown->spread, shown->in_spread, ref);

  // Position and size. The position is where the page lies, which the bar does not move: those
  // fields are shown faded and take no edits.
  {
    const auto field = [&](std::string_view id, double value, bool enabled) {
      NumField f;
      f.id = id;
      f.value = value;
      f.kind = NumKind::length(unit);
      f.width = 64.0f;
      f.enabled = enabled;
      return f;
    };
    const std::array<kit::GridPair, 4> pairs{{{std::string(i18n::tr(lang, "X:")), {}, field("cpx", x, false)},
                                                 {std::string(i18n::tr(lang, "W:")), {}, field("cpw", page.width, true)},
                                                 {std::string(i18n::tr(lang, "Y:")), {}, field("cpy", y, false)},
                                                 {std::string(i18n::tr(lang, "H:")), {}, field("cph", page.height, true)}}};
    const std::array<NumChange, 4> changes = kit::field_grid(ui, "ctl_page_xywh", pairs, 4.0f);
    // The grid answers in the order of the pairs, so slot 1 is the width and slot 3 the height.
    // Slots 0 and 2 are the disabled position fields and are not read.
    if (auto w = kit::committed(changes[1])) page_size(app, index, *w, std::nullopt, ref);
    if (auto h = kit::committed(changes[3])) page_size(app, index, std::nullopt, *h, ref);
  }
  vsep(ui);

  // Size preset and orientation.
  const bool landscape = page.width > page.height;
  {
    kit::Stack stack(ui);
    stack.row(0);
    const std::string_view current = properties::preset_name(page.width, page.height);
    std::vector<std::string> names;
    std::optional<std::size_t> selected;
    for (const SizeName& s : size_names()) {
      // The size of the list before the name is added is the index that name is about to get. When
      // no preset matches, nothing is marked, but the drop-down still shows the current name on
      // its face.
      if (s.name == current) selected = names.size();
      names.emplace_back(i18n::tr(lang, s.name));
    }
    ImGui::PushID("ctl_page_preset");
    const std::optional<std::size_t> picked = widgets::dropdown_list(ui, i18n::tr(lang, current), names, selected, 130.0f);
    ImGui::PopID();
    if (picked && *picked < size_names().size()) {
      // The names were added one for one from size_names, so the picked index fits that list too.
      // On a landscape page the preset's long side becomes the width, otherwise the height.
      const SizeName& s = size_names()[*picked];
      // The page keeps its orientation.
      page_size(app, index, landscape ? s.long_side : s.short_side, landscape ? s.short_side : s.long_side, ref);
    }
    stack.row(1);
    const bool portrait_clicked =
        widgets::icon_toggle_sized(ui, "orient-portrait", !landscape, i18n::tr(lang, "Portrait"), 23.0f, 21.0f).clicked;
    stack.next();
    const bool landscape_clicked =
        widgets::icon_toggle_sized(ui, "orient-landscape", landscape, i18n::tr(lang, "Landscape"), 23.0f, 21.0f).clicked;
    // A click on the orientation the page already has does nothing; the other one swaps the sides,
    // so 612 by 792 becomes 792 by 612. A square page counts as portrait.
    if ((portrait_clicked && landscape) || (landscape_clicked && !landscape)) {
      page_size(app, index, page.height, page.width, ref);
    }
  }
  vsep(ui);

  // The liquid page rule.
  {
    kit::Stack stack(ui);
    stack.row(0);
    kit::bar_label(ui, i18n::tr(lang, "Liquid Page Rule:"), Tokens::get_or_dark(ui).text);
    stack.row(1);
    std::vector<std::string> names;
    std::optional<std::size_t> selected;
    for (const RuleEntry& e : kRules) {
      if (e.value == page.liquid) selected = names.size();
      names.emplace_back(i18n::tr(lang, e.label));
    }
    ImGui::PushID("ctl_page_rule");
    const std::string face = selected ? names[*selected] : std::string(i18n::tr(lang, "Off"));
    const std::optional<std::size_t> picked = widgets::dropdown_list(ui, face, names, selected, 150.0f);
    ImGui::PopID();
    // Picking the marked entry again runs no command. For a rule missing from the table nothing is
    // marked, so picking "Off" is still sent although the face already reads "Off".
    if (picked && *picked < kRules.size() && picked != selected) {
      json::Object args;
      args.insert_or_assign("rule", json::Value(std::string(kRules[*picked].rule)));
      (void)app.run("liquid.pageRule", for_page(index, std::move(args)));
    }
  }
  vsep(ui);

  // The parent page overlay.
  {
    kit::Stack stack(ui);
    stack.row(0);
    // The checkbox flips this local copy; the document changes only through the command, which
    // sends the flipped value.
    bool overlay = page.show_parent_overlay;
    if (widgets::checkbox(ui, overlay, i18n::tr(lang, "Show Parent Page Overlay")).clicked) {
      json::Object args;
      args.insert_or_assign("showParentOverlay", json::Value(overlay));
      (void)app.run("layout.pageOptions", for_page(index, std::move(args)));
    }
  }
}

}  // namespace qv::ui::chrome
