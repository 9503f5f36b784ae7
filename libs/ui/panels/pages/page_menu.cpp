// The page menu: what acts on one page and on the spread holding it, shown as a thumbnail's context
// menu and at the top of the Pages panel's menu. It changes nothing itself: each entry runs a command,
// opens a command's form, or activates a command that opens its own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/i18n.hpp"
#include "kit/rtl.hpp"
#include "ui/app.hpp"
#include "ui/canvas/view.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/menus/menu_bar.hpp"
#include "ui/menus/routing.hpp"
#include "ui/panels/pages/pages.hpp"
#include "ui/state.hpp"

namespace qv::ui::panels::pages {

namespace {

// Builds a command's arguments from key and value pairs. A key given twice keeps its last value.
json::Value page_menu_args(std::initializer_list<std::pair<std::string_view, json::Value>> members) {
  json::Object o;
  for (const auto& [key, value] : members) o.insert_or_assign(key, value);
  return json::Value(std::move(o));
}

// Page and spread numbers go through one unsigned 64-bit type, whatever the width of
// `std::size_t`.
json::Value index_value(std::size_t n) { return json::Value(static_cast<std::uint64_t>(n)); }

// The command's generated form, opened on the given fields in place of any open dialog.
void open_command_form(DesignApp& app, std::string_view command, json::Value fields) {
  // The dialog's name is "cmd:" followed by the command, so "layout.pages.move" opens as
  // "cmd:layout.pages.move".
  dialogs::set_dialog(app, Dialog::new_("cmd:" + std::string(command), std::move(fields)));
}

}  // namespace

// Draws the entries for the page at index `page` of the whole document and the spread at index
// `spread`, both counted from 0. The caller passes a matching pair, since nothing here checks that
// the page lies in the spread, and keeps `doc` alive while an entry's command runs.
void page_menu(DesignApp& app, Context& ui, const Document& doc, std::size_t page, std::size_t spread) {
  const std::string& lang = app.ui_state.language;
  const auto tr = [&](std::string_view text) { return std::string(i18n::tr(lang, text)); };
  // A spread index past the end is tolerated: it counts as one page that may shuffle, which hides
  // Delete Spread and never indexes `doc.spreads`.
  const bool known = spread < doc.spreads.size();
  const std::size_t pages_in_spread = known ? doc.spreads[spread]->pages.size() : 1;
  std::size_t first = 0;
  // The document index of the spread's first page: the pages of the spreads before it added up.
  // With spreads of 1, 2 and 2 pages, spread 2 starts at page 3. The `min` bounds the loop for an
  // unknown spread.
  for (std::size_t i = 0; i < std::min(spread, doc.spreads.size()); ++i) first += doc.spreads[i]->pages.size();
  const bool shuffles = known ? doc.spreads[spread]->allow_shuffle : true;
  const json::Value page_value = index_value(page), spread_value = index_value(spread);
  // Every entry closes the whole menu, the context menu or panel menu included, once it has acted.
  const auto run = [&](std::string_view command, json::Value args) {
    // The result is dropped, so a failed command closes the menu like a successful one.
    app.run(command, std::move(args));
    menus::close_menus();
  };

  if (menus::menu_entry(ui, tr("Insert Pages\u2026"), "pm-insert")) {
    // The form opens filled in with one page after this one; nothing is inserted until the form is
    // used.
    open_command_form(app, "layout.pages.insert", page_menu_args({{"after", page_value}, {"count", index_value(1)}}));
    menus::close_menus();
  }
  if (menus::menu_entry(ui, tr("Move Pages\u2026"), "pm-move")) {
    // Both ends start at this page, leaving the destination for the user to change.
    open_command_form(app, "layout.pages.move", page_menu_args({{"from", page_value}, {"to", page_value}}));
    menus::close_menus();
  }
  if (menus::menu_entry(ui, tr("Duplicate Spread"), "pm-duplicate")) {
    run("layout.pages.duplicateSpread", page_menu_args({{"spread", spread_value}}));
  }
  if (menus::menu_entry(ui, tr("Duplicate Spread at End of Document"), "pm-duplicate-end")) {
    run("layout.pages.duplicateSpread", page_menu_args({{"spread", spread_value}, {"atEnd", json::Value(true)}}));
  }
  if (menus::menu_entry(ui, tr("Delete Page"), "pm-delete")) {
    run("layout.pages.delete", page_menu_args({{"pages", json::Value(json::Array{page_value})}}));
  }
  // Offered from two pages up, since for a single page Delete Page already covers the whole
  // spread.
  if (pages_in_spread > 1 && menus::menu_entry(ui, tr("Delete Spread"), "pm-delete-spread")) {
    json::Array all;
    // Lists the spread's pages by document index: a first page of 3 and two pages give 3 and 4.
    // They go in one command, so no index shifts between deletions.
    for (std::size_t i = 0; i < pages_in_spread; ++i) all.push_back(index_value(first + i));
    run("layout.pages.delete", page_menu_args({{"pages", json::Value(std::move(all))}}));
  }
  ImGui::Separator();
  if (menus::menu_entry(ui, tr("New Parent\u2026"), "pm-new-parent")) {
    // Activated with null arguments rather than opened as a filled form: the command brings up its
    // own dialog.
    menus::activate(app, "layout.parents.new", json::Value());
    menus::close_menus();
  }
  (void)menus::menu_button(ui, tr("Apply Parent to Pages"), [&] {
    if (menus::menu_entry(ui, tr("[None]"), "pm-parent-none")) {
      // A null parent stands for [None], as it does when the [None] row is dropped on a page.
      run("layout.pages.applyParent", page_menu_args({{"pages", json::Value(json::Array{page_value})}, {"parent", json::Value()}}));
    }
    for (std::size_t i = 0; i < doc.parents.size(); ++i) {
      const std::optional<ParentInfo>& info = doc.parents[i]->parent;
      // A parent spread without a header has an empty label. The number in the entry's id keeps
      // such entries apart.
      const std::string label = info ? info->prefix + "-" + info->name : std::string();
      if (!menus::menu_entry(ui, label, "pm-parent-" + std::to_string(i))) continue;
      // The parent is named by its prefix alone; one without a header sends null, the same as
      // [None].
      run("layout.pages.applyParent", page_menu_args({{"pages", json::Value(json::Array{page_value})},
                                                  {"parent", info ? json::Value(info->prefix) : json::Value()}}));
    }
  });
  if (menus::menu_entry(ui, tr("Override All Parent Page Items"), "pm-override")) {
    run("layout.overrideParentItems", page_menu_args({{"page", page_value}}));
  }
  (void)menus::menu_button(ui, tr("Parent Pages"), [&] {
    if (menus::menu_entry(ui, tr("Remove All Local Overrides"), "pm-remove-overrides")) {
      run("layout.removeOverrides", page_menu_args({{"page", page_value}}));
    }
    if (menus::menu_entry(ui, tr("Detach All Objects from Parent"), "pm-detach")) {
      run("layout.detachAll", page_menu_args({{"page", page_value}}));
    }
  });
  ImGui::Separator();
  if (menus::menu_entry(ui, tr("Create Alternate Layout\u2026"), "pm-alternate")) {
    menus::activate(app, "layout.createAlternate", json::Value());
    menus::close_menus();
  }
  if (menus::menu_entry(ui, tr("Numbering & Section Options\u2026"), "pm-section")) {
    menus::activate(app, "layout.section", json::Value());
    menus::close_menus();
  }
  ImGui::Separator();
  // The tick shows the present setting, and choosing the entry sends its opposite.
  if (menus::menu_check(ui, tr("Allow Selected Spread to Shuffle"), "pm-shuffle", shuffles)) {
    run("layout.spreadShuffle", page_menu_args({{"spread", spread_value}, {"allow", json::Value(!shuffles)}}));
  }
  // The first spread has none before it; the test also keeps `spread - 1` below from wrapping
  // round.
  if (spread > 0) {
    // The choice is kept and acted on after the tooltip, because `IsItemHovered` asks about the
    // last item drawn and must directly follow the entry.
    const bool chosen = menus::menu_entry(ui, tr("Add to Previous Spread"), "pm-to-previous");
    if (ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      rtl::label(ui, tr("Spreads of up to 10 pages"));
      ImGui::EndTooltip();
    }
    if (chosen) run("layout.pages.toSpread", page_menu_args({{"page", index_value(page + 1)}, {"spread", index_value(spread - 1)}}));
  }
}

// Finds the spread holding the current page and draws `page_menu` for that pair. Without a current
// page it takes page 0; without an active document, or when the page lies past the last spread, it
// draws nothing.
void panel_menu(DesignApp& app, Context& ui) {
  const Session& session = app.session();
  if (!session.active || *session.active >= session.docs.size()) return;
  // A copy of the pointer, so the document outlives a command that replaces it in the session
  // while the menu is being drawn.
  const DocPtr doc = session.docs[*session.active].document;
  const std::size_t page = canvas::current_page(app).value_or(0);
  std::size_t end = 0;
  for (std::size_t i = 0; i < doc->spreads.size(); ++i) {
    end += doc->spreads[i]->pages.size();
    // `end` is one past the spread's last page, so the first spread to exceed `page` holds it. A
    // spread without pages leaves `end` as it was and is passed over.
    if (page < end) {
      page_menu(app, ui, *doc, page, i);
      return;
    }
  }
}

}  // namespace qv::ui::panels::pages
