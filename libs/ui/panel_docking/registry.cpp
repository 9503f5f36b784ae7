/*
 * Joins the ids and labels of menus::PANELS with icon names into one table and answers panel
 * lookups from it. normalize turns loosely written names into ids, canonical accepts just the
 * exact id, and valid applies that test to the panels of a layout. The remaining functions supply
 * the surface with titles, permissions, size limits and error texts.
 */
#include "ui/panel_docking/registry.hpp"

#include <array>
#include <tuple>
#include <type_traits>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "kit/i18n.hpp"
#include "ui/menus.hpp"

namespace qv::ui::panel_docking {

namespace {

// The icons, row by row of the Panels submenu's list (menus::PANELS), which holds the ids and labels
// in the registry's order. Several panels share an icon; two use tool icons.
constexpr std::array<std::string_view, kPanelCount> kIcons{
    "panel-properties", "panel-pages",      "panel-layers",     "panel-stroke",     "panel-swatches",
    "panel-color",      "tool-gradient",    "panel-effects",    "panel-pstyles",    "panel-cstyles",
    "panel-character",  "panel-character",  "panel-paragraph",  "panel-wrap",       "panel-table",
    "panel-align",      "tool-scissors",    "panel-links",      "panel-info",       "panel-preflight",
    "panel-attributes", "panel-conditions", "panel-notes",      "panel-library",    "panel-hyperlinks",
    "panel-bookmarks",  "panel-articles",   "panel-tags",       "panel-library",    "panel-articles",
    "panel-articles",   "panel-pages",      "panel-articles",   "panel-pages",      "panel-articles",
    "panel-library",    "panel-datamerge"};
// Ties kPanelCount to the length of menus::PANELS, which the loop in rows indexes up to that
// count. The order is not checked, and an icon left off the end would become an empty name, so
// both lists must be edited together.
static_assert(kIcons.size() == std::tuple_size_v<std::remove_cvref_t<decltype(menus::PANELS)>>);

const std::array<PanelRow, kPanelCount>& rows() {
  // Built at the first call and kept until the program ends, so the span from panels and the
  // pointers from find stay valid.
  static const std::array<PanelRow, kPanelCount> table = [] {
    std::array<PanelRow, kPanelCount> t{};
    for (std::size_t i = 0; i < kPanelCount; ++i) t[i] = {menus::PANELS[i].id, menus::PANELS[i].label, kIcons[i]};
    return t;
  }();
  return table;
}

}  // namespace

std::span<const PanelRow> panels() { return rows(); }

const PanelRow* find(std::string_view id) {
  for (const PanelRow& row : rows()) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

std::optional<std::string_view> normalize(std::string_view name) {
  const std::string_view trimmed = utf8::trim_white_space(name);
  for (const PanelRow& row : rows()) {
    // Case is ignored for ASCII letters, and the labels are the table's own, not the translations
    // title gives. The result views the table's id, not the caller's text, so it outlives the
    // argument.
    if (ascii::equals_ignore_case(trimmed, row.id) || ascii::equals_ignore_case(trimmed, row.label)) return row.id;
  }
  return std::nullopt;
}

bool canonical(std::string_view name) {
  const std::optional<std::string_view> id = normalize(name);
  // A label, other letter case or surrounding space normalizes to an id but differs from it, so a
  // layout holding "Properties" for the id "properties" is refused, not corrected.
  return id && *id == name;
}

bool valid(const Layout& layout) {
  if (!layout.validate()) return false;
  for (const std::string* id : layout.panels()) {
    if (!canonical(*id)) return false;
  }
  return true;
}

std::string title(std::string_view language, std::string_view id) {
  const PanelRow* row = find(id);
  // An id without a row is itself handed to the translation in place of a label.
  return std::string(i18n::tr(language, row != nullptr ? row->label : id));
}

docking::Permissions permissions(const std::string&) { return docking::Permissions{}; }

docking::SizeLimits limits(const std::string& id) {
  // Only the first value depends on the panel: Properties has its own minimum width, the others
  // 220.
  return docking::SizeLimits{id == "properties" ? kPropertiesMinWidth : 220.0f, 80.0f, 1e6f, 1e6f};
}

std::string_view error_text(docking::model::DockError error) {
  using E = docking::model::DockError;
  switch (error) {
    case E::TooLarge: return "docking layout exceeds its size or depth limit";
    case E::DuplicatePanel: return "panel occurs in more than one docking location";
    case E::PanelNotFound: return "source panel is not present in the docking layout";
    case E::AnchorNotFound: return "docking destination is no longer present";
    case E::ActiveOutOfRange: return "active docking tab is out of bounds";
    case E::InvalidNumber: return "docking geometry is not finite and bounded";
    case E::InvalidPlacement: return "docking destination does not support this placement";
    case E::NotPermitted: return "this panel does not allow the requested docking operation";
  }
  // Reached only by a value outside the enumerators above; it shares TooLarge's text so that the
  // message is not empty.
  return "docking layout exceeds its size or depth limit";
}

}  // namespace qv::ui::panel_docking
