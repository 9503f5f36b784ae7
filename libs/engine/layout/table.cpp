// The layout module's list of commands, in the order the registry keeps them.
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/checks.hpp"
#include "engine/layout/commands.hpp"
#include "engine/registry.hpp"

namespace qv::cmd::layout {
namespace {

// Each row gives the command's id, its label, a shortcut or none, its menu path, the availability
// check, two flags, a text describing the arguments, and the handler. The first flag is true in
// every row here. The second is false for layout.selectPage, layout.parents.edit,
// layer.selectItems and layer.activate; it is true for setup, page_size and page_options, which
// make their changes through session.edit. All rows use has_doc, yet those three handlers also
// test for a document themselves.
std::vector<CommandRow> rows() {
  using checks::has_doc;
  // Stands in the shortcut column of the rows that have no key combination; only
  // layout.pages.insert and layout.documentSetup have one.
  const std::nullopt_t none = std::nullopt;
  // The menu path shared by the page and spread commands that appear in a menu. Its views point at
  // string literals, which live as long as the program, so they stay valid after this function
  // returns. Rows with an empty path name no menu.
  const std::vector<std::string_view> pages_menu{"Layout", "Pages"};
  // The argument texts are plain strings that nothing here compares with the handlers, so a change
  // to a handler's arguments must be repeated in its row. "0–8" for the anchor, for instance,
  // repeats the limit tested in page_size, and the four-entry form of bleed and slug repeats the
  // order read by edge_widths. Page arguments are not counted alike: those marked as an index
  // start at 0, while layout.pageSize, layout.pageOptions, layout.section, layout.selectPage and
  // the page of layout.pages.toSpread start at 1. Mixing them up hits the neighbouring page
  // without an error.
  return {
      // Pages and spreads.
      {"layout.pages.insert", "Insert Pages…", "Cmd+Shift+P", pages_menu, has_doc, true, true,
       "{count?: 1, after?: page index (default: last), parent?: \"A\"|null}", pages_insert},
      {"layout.pages.delete", "Delete Pages", none, pages_menu, has_doc, true, true, "{pages: [index]}", pages_delete},
      {"layout.pages.move", "Move Pages…", none, pages_menu, has_doc, true, true, "{from, to}", pages_move},
      {"layout.pages.duplicateSpread", "Duplicate Spread", none, pages_menu, has_doc, true, true,
       "{spread, atEnd?: bool (Duplicate Spread at End of Document; the Pages panel's New Page button takes a "
       "dropped page there), to?: page index the copied pages move to, in the same undo step (the Pages panel's "
       "Alt-drag)} → {page: the copy's first page (0-based)} — the spread's pages (size, margins, columns, guides, "
       "liquid rule) and items",
       duplicate_spread},
      {"layout.pages.toSpread", "Add Page to Spread", none, pages_menu, has_doc, true, true,
       "{page (1-based), spread (0-based)} — the page joins that spread (up to 10 pages; the spread stops "
       "shuffling)",
       page_to_spread},
      {"layout.spreadShuffle", "Allow Selected Spread to Shuffle", none, pages_menu, has_doc, true, true,
       "{spread (0-based), allow: bool} — off keeps the spread's pages together when pages are added or removed",
       spread_shuffle},
      {"layout.rotateSpreadView", "Rotate Spread", none, {}, has_doc, true, true,
       "{spread?: index (0), angle: 90 (clockwise) | -90 | 180 | 0 (clear)} — turn one spread on screen (output is "
       "unaffected)",
       rotate_spread_view},
      {"layout.selectPage", "Select Page", none, {}, has_doc, true, false,
       "{page: 1-based | null, ids?: [item ids] (objects selected with it: the Page tool on an object-based page)} "
       "— the page the Page tool selects (its handles, the Control panel)",
       select_page},
      // Parent spreads.
      {"layout.pages.applyParent", "Apply Parent to Pages…", none, pages_menu, has_doc, true, true,
       "{pages: [index], parent: \"A\"|null}", apply_parent},
      {"layout.parents.new", "New Parent…", none, pages_menu, has_doc, true, true, "{prefix?, name?: \"Parent\"}",
       new_parent},
      {"layout.parents.edit", "Edit Parents", none, {}, has_doc, true, false,
       "{on: bool} — show parent spreads on the canvas", edit_parents},
      // Numbering and sections.
      {"layout.section", "Numbering & Section Options…", none, {"Layout"}, has_doc, true, true,
       "{page (1-based; starts a section there), startNumber?: n|null (continue), style?: "
       "arabic|upperRoman|lowerRoman|upperLetters|lowerLetters, prefix?, includePrefix?, marker?, remove?: bool}",
       section},
      // Layers.
      {"layer.move", "Move Layer", none, {}, has_doc, true, true, "{id, to: index (0 = top/frontmost)}", layer_move},
      {"layer.selectItems", "Select All on Layer", none, {}, has_doc, true, false, "{id}", layer_select_items},
      {"layer.new", "New Layer…", none, {}, has_doc, true, true, "{name?}", layer_new},
      {"layer.set", "Layer Options…", none, {}, has_doc, true, true,
       "{id, name?, visible?, locked?, printable?, color?: [r,g,b]}", layer_set},
      {"layer.delete", "Delete Layer", none, {}, has_doc, true, true, "{id}", layer_delete},
      {"layer.merge", "Merge Layers", none, {}, has_doc, true, true,
       "{ids: [layer ids], into?: layer id (default: the first)} — their objects move to `into`, the other layers "
       "are deleted",
       layer_merge},
      {"layer.deleteUnused", "Delete Unused Layers", none, {}, has_doc, true, true,
       "{} — layers without objects (one layer always stays)", layer_delete_unused},
      {"layer.others", "Hide/Lock Others", none, {}, has_doc, true, true,
       "{id, hide?: bool, lock?: bool, show?: true (Show All Layers), unlock?: true (Unlock All Layers)} — Hide "
       "Others / Lock Others act on every layer but `id`",
       layer_others},
      {"layer.activate", "Set Active Layer", none, {}, has_doc, true, false, "{id}", layer_activate},
      // Document setup and page size.
      {"layout.documentSetup", "Document Setup…", "Cmd+Alt+P", {"File"}, has_doc, true, true,
       "{width?, height?, pages?: count, startPage?: n, facingPages?, binding?: leftToRight|rightToLeft, intent?: "
       "print|web|mobile, bleed?, slug?: n | [top, bottom, inside, outside], adjustLayout?: bool (objects follow "
       "the new page size)} → the document setup",
       setup},
      {"layout.pageSize", "Page Size", none, {}, has_doc, true, true,
       "{pages: [1-based page numbers], width?, height?, preset?: \"A4\"|\"Letter\"|…, anchor?: 0–8 (reference "
       "point that stays put, row-major from the top-left; default 0)} — pages of their own size (Page tool); "
       "objects keep their place relative to the anchor, or follow the page's liquid rule",
       page_size},
      {"layout.pageOptions", "Page Options", none, {}, has_doc, true, true,
       "{pages: [1-based], showParentOverlay?: bool} — Page tool options (Show Parent Page Overlay: the parent "
       "page's size drawn over the page)",
       page_options},
      // Margins and columns.
      {"layout.marginsAndColumns", "Margins and Columns…", none, {"Layout"}, has_doc, true, true,
       "{pages?: [index] (default all), margins?: number|{top,bottom,inside,outside}, columns?, gutter?, "
       "adjustLayout?: bool (objects follow the margins)}",
       margins_and_columns},
  };
}

}  // namespace

// Turns the rows into the specs that callers get, one for one and in table order, so moving a row
// in the table moves its command in the result too.
std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> out;
  // rows() builds a new vector on each call and the loop keeps that temporary alive until it ends.
  // The rows belong to nobody else, so each can be moved into command_spec instead of copied, and
  // a second call to specs starts again from full rows.
  for (CommandRow& row : rows()) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::layout
