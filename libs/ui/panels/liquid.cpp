// The Liquid Layout panel, on the toolkit's item calls.
#include "ui/panels/liquid.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "engine/liquid/commands.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/canvas/view.hpp"
#include "ui/chrome/control_bar.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::panels::interactive {

// Its own namespace: the panels of this namespace are compiled together.
namespace liquid_panel {
namespace {

constexpr float kRuleWidth = 190.0f;
constexpr float kGridColumn = 90.0f;

FontId caption_font() { return FontId{11.0f, FontFamily::proportional()}; }

void caption(Context& ui, std::string_view text, Color32 colour) {
  (void)rtl::label(ui, rtl::plain(ui, text, caption_font(), colour));
}

// Where document page `page` sits: its spread, its index there and its record.
struct PagePlace {
  std::size_t spread = 0;
  std::size_t index = 0;
  const Page* page = nullptr;
};

std::optional<PagePlace> locate(const Document& doc, std::size_t page) {
  std::size_t before = 0;
  for (std::size_t k = 0; k < doc.spreads.size(); ++k) {
    const std::size_t n = doc.spreads[k] ? doc.spreads[k]->pages.size() : 0;
    if (page < before + n) return PagePlace{k, page - before, &doc.spreads[k]->pages[page - before]};
    before += n;
  }
  return std::nullopt;
}

// The first selected item when it lies on the shown page.
const Item* selected_on(const Document& doc, std::optional<ItemId> id, std::size_t page) {
  if (!id || doc.page_of_item(*id) != page) return nullptr;
  return doc.item(*id);
}

// A box of the constraint grids and the key it is sent under.
struct Constraint {
  std::string_view label, key;
  bool ObjectLiquid::*flag;
};
constexpr std::array<Constraint, 2> kResize{{{"Height", "resizeHeight", &ObjectLiquid::resize_height},
                                             {"Width", "resizeWidth", &ObjectLiquid::resize_width}}};
constexpr std::array<Constraint, 4> kPins{{{"Top", "pinTop", &ObjectLiquid::pin_top},
                                           {"Left", "pinLeft", &ObjectLiquid::pin_left},
                                           {"Bottom", "pinBottom", &ObjectLiquid::pin_bottom},
                                           {"Right", "pinRight", &ObjectLiquid::pin_right}}};

// A two-column grid of the boxes, row by row, each column at least 90 wide (wider for a longer
// translated label); a toggled box sends its key alone.
void constraint_grid(CommandContext app, Context& ui, std::string_view lang, std::string_view name,
                     std::span<const Constraint> boxes, const ObjectLiquid& shown) {
  std::array<float, 2> widths{kGridColumn, kGridColumn};
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    // A checkbox is its 11-point label and the 18 points of its box before it.
    const GalleyPtr label = rtl::plain(ui, i18n::tr(lang, boxes[k].label), caption_font(), Color32{});
    const float w = label->size().x + 18.0f + ImGui::GetStyle().ItemSpacing.x;
    widths[k % 2] = std::max(widths[k % 2], w);
  }
  ImGui::PushID("liquid_grid");
  const std::string id(name);
  if (ImGui::BeginTable(id.c_str(), 2, ui::detail::mirrorable_table(ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX))) {
    ImGui::TableSetupColumn("a", ImGuiTableColumnFlags_WidthFixed, widths[0]);
    ImGui::TableSetupColumn("b", ImGuiTableColumnFlags_WidthFixed, widths[1]);
    for (const Constraint& c : boxes) {
      ImGui::TableNextColumn();
      bool on = shown.*c.flag;
      if (widgets::checkbox(ui, on, i18n::tr(lang, c.label)).changed) {
        (void)app.run("liquid.object", object_of({{c.key, json::Value(on)}}));
      }
    }
    ImGui::EndTable();
  }
  ImGui::PopID();
}

// A guide's caption in LANGUAGE: its orientation and its position in points with one decimal
// ("Horizontal at 72.0"). The buffer holds the widest double written so.
std::string guide_caption(const Guide& guide, std::string_view language) {
  char at[320];
  std::snprintf(at, sizeof at, "%.1f", guide.position);
  const bool across = guide.orientation == decltype(guide.orientation)::horizontal;
  std::string form(i18n::tr(language, across ? "Horizontal at {position}" : "Vertical at {position}"));
  if (const std::size_t p = form.find("{position}"); p != std::string::npos) form.replace(p, 10, at);
  return form;
}

}  // namespace
}  // namespace liquid_panel

void liquid(DesignApp& app, Context& ui) {
  std::size_t page = 0;
  const DocState* d = app.session().active_doc();
  if (d != nullptr && d->selection.page) {
    page = static_cast<std::size_t>(*d->selection.page);
  } else if (const std::optional<std::size_t> centre = canvas::current_page(app)) {
    page = *centre;
  }
  liquid_for_page(app, ui, page);
}

void liquid_for_page(CommandContext app, Context& ui, std::size_t page) {
  using namespace liquid_panel;
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view lang = app.ui_state.language;
  const Tokens t = Tokens::get_or_dark(ui);
  const DocState* d = app.session().active_doc();
  if (d == nullptr) {
    caption(ui, i18n::tr(lang, "No document."), t.text_muted);
    return;
  }
  // Held for the frame, with the first selected id: a command run below installs another snapshot.
  const DocPtr doc = d->document;
  const std::optional<ItemId> first =
      d->selection.items.empty() ? std::nullopt : std::optional(d->selection.items.front());
  const std::optional<PagePlace> place = locate(*doc, page);
  if (!place) return;
  const Page& shown = *place->page;

  // The header: the caption at the left, the page's name at the right end of the row.
  caption(ui, i18n::tr(lang, "Liquid Page Rule:"), t.text);
  ImGui::SameLine();
  {
    const std::string name = std::string(i18n::tr(lang, "Page:")) + " " + doc->page_name(page);
    const GalleyPtr g = rtl::plain(ui, name, caption_font(), t.text);
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - g->size().x));
    (void)rtl::label(ui, g);
  }

  // The rule drop-down; a rule it does not offer (controlled by the parent) reads "Off", none marked.
  {
    const std::span<const chrome::RuleEntry> rules = chrome::rule_entries();
    std::vector<std::string> names;
    std::optional<std::size_t> current;
    for (const chrome::RuleEntry& e : rules) {
      if (e.value == shown.liquid) current = names.size();
      names.emplace_back(i18n::tr(lang, e.label));
    }
    const std::string face = current ? names[*current] : std::string(i18n::tr(lang, "Off"));
    ImGui::PushID("liquid_rule");
    const std::optional<std::size_t> picked = widgets::dropdown_list(ui, face, names, current, kRuleWidth);
    ImGui::PopID();
    if (picked && *picked < rules.size() && picked != current) {
      json::Array pages;
      pages.push_back(json::Value(static_cast<std::uint64_t>(page) + 1));
      (void)app.run("liquid.pageRule",
                    object_of({{"rule", json::Value(std::string(rules[*picked].rule))}, {"pages", json::Value(std::move(pages))}}));
    }
  }
  ImGui::Separator();

  const Item* object = selected_on(*doc, first, page);
  caption(ui, i18n::tr(lang, "Content:"), t.text);
  ImGui::PushID("liquid_content");
  ImGui::Indent();
  {
    const Graphic* graphic = object != nullptr ? object->content.graphic() : nullptr;
    bool fit = graphic != nullptr && graphic->auto_fit != Fitting::none;
    const widgets::DisabledScope off(ui, graphic == nullptr);
    if (widgets::checkbox(ui, fit, i18n::tr(lang, "Auto-Fit")).changed) {
      (void)app.run("object.fittingOptions", object_of({{"autoFit", json::Value(fit)}}));
    }
  }
  ImGui::Unindent();
  ImGui::PopID();

  caption(ui, i18n::tr(lang, "Object Constraints:"), t.text);
  // The rule the engine follows when the page is resized: for a page controlled by its parent, the
  // parent page's.
  const bool editable = object != nullptr &&
                        cmd::liquid::governing_rule(*doc, SpreadRef::Kind::doc, shown) == LiquidRule::objectBased;
  // Not editable: every box unticked, whatever the object keeps.
  const ObjectLiquid settings =
      editable ? object->liquid.value_or(cmd::liquid::default_settings()) : ObjectLiquid{};
  ImGui::PushID("liquid_constraints");
  ImGui::Indent();
  {
    const widgets::DisabledScope off(ui, !editable);
    caption(ui, i18n::tr(lang, "Resize with Page:"), t.text);
    constraint_grid(app, ui, lang, "Resize with Page:", kResize, settings);
    caption(ui, i18n::tr(lang, "Pin:"), t.text);
    constraint_grid(app, ui, lang, "Pin:", kPins, settings);
  }
  ImGui::Unindent();
  ImGui::PopID();

  if (shown.guides.empty()) return;
  ImGui::Separator();
  caption(ui, i18n::tr(lang, "Liquid guides"), t.text_muted);
  for (std::size_t k = 0; k < shown.guides.size(); ++k) {
    const Guide& g = shown.guides[k];
    bool on = g.liquid;
    ImGui::PushID(static_cast<int>(k));
    const bool changed = widgets::checkbox(ui, on, guide_caption(g, lang)).changed;
    ImGui::PopID();
    if (changed) {
      (void)app.run("guide.liquid", object_of({{"spread", json::Value(static_cast<std::uint64_t>(place->spread))},
                                               {"page", json::Value(static_cast<std::uint64_t>(place->index))},
                                               {"index", json::Value(static_cast<std::uint64_t>(k))},
                                               {"on", json::Value(on)}}));
    }
  }
}

}  // namespace qv::ui::panels::interactive
