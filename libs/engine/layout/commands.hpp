#pragma once
// The layout commands: pages and spreads (insert, delete, move, duplicate, regroup, shuffle, turn on
// screen, the Page tool's page), parent spreads (new, apply, show), numbering sections, layers, the
// document setup, page sizes, margins and columns. Page indexes are 0-based positions among the pages
// of the document spreads, spread by spread; page numbers, which "layout.pages.toSpread",
// "layout.selectPage", "layout.section", "layout.pageSize" and "layout.pageOptions" take, are those
// indexes plus one.
//
// Every command that changes the document does so in one Session::edit, so a refusal leaves document
// and selection as they were; "layout.selectPage", "layout.parents.edit", "layer.selectItems" and
// "layer.activate" change only the open document's state and raise its revision.
//
// "layout.pages.insert" adds at most kMaxInsertPages pages at a time, and a document holds at most
// MAX_PAGES (doc/limits.hpp). Pages and spreads are deleted, moved and duplicated with their items,
// threads and guides. A new parent spread takes the next free prefix, and a parent is named by its
// prefix or by prefix and name. The first page's section is edited in place. New layers take the
// next colour of a cycle; a layer is deleted with its objects in one walk, layers are merged, and
// deleting the unused layers always leaves one.
//
// The document setup changes the page count in one insertion and keeps page sides between 1 pt and
// 1e307 pt. A page is resized about a reference point, and the later pages, the items and the
// guides of its spread move with it. Changing margins and columns with the layout adjustment maps
// each object from its page's old margin box onto the new one.
#include <cstdint>
#include <span>
#include <vector>

#include "base/json.hpp"
#include "doc/ids.hpp"
#include "doc/pages/page.hpp"
#include "doc/shared.hpp"
#include "geom/affine.hpp"
#include "geom/rect.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
struct Document;
struct Item;
}  // namespace qv

namespace qv::cmd::layout {

// The most pages one "layout.pages.insert" adds; a larger count is taken as this.
inline constexpr std::uint64_t kMaxInsertPages = 9999;

// The module's 25 records in registry order.
std::vector<CommandSpec> specs();

// What a parent reference in command arguments names.
struct ParentRef {
  enum class Kind : std::uint8_t {
    not_given,  // absent, or neither null nor a string
    none,       // null, "[None]", or a string naming no parent spread
    parent,     // the parent spread `id`
  };
  Kind kind = Kind::not_given;
  SpreadId id;
};

// Reads `value` (null when the key is absent) against the parent spreads in list order: null and
// "[None]" name no parent; a string equal to a spread's prefix, or to its prefix, "-" and its name,
// names the first such spread (exact bytes, no trimming); any other string names no parent; any other
// type is not given. In a document without parent spreads every string names no parent.
ParentRef parent_ref(std::span<const Shared<Spread>> parents, const json::Value* value);

// Where each document page stands, by document page index: its spread and its index there.
struct PagePlace {
  std::size_t spread = 0;
  std::size_t page = 0;
};
std::vector<PagePlace> page_places(const Document& doc);

// ---- Margins and the layout adjustment ----

// A page's margin area in spread coordinates, the inside margin on the right of a left page and on
// the left of every other; margins wider or taller than the page give a box of zero width or height.
struct MarginBox {
  SpreadRef spread;
  PageId page;
  Rect rect;
};
Rect margin_box(const Page& page);
// The boxes of every page of the document spreads, then of the parent spreads, in order.
std::vector<MarginBox> margin_boxes(const Document& doc);
// Maps the top-level items of every page whose box in `old` (taken before a change) differs from its
// box now from the old box onto the new one. An item belongs to the old box of its spread that lies
// horizontally nearest to the centre of its bounds (the first on a tie); pages whose old box had no
// width or height, and pages no longer in the same spread, leave their items alone.
void adjust_layout(Document& doc, std::span<const MarginBox> old);
// Makes a top-level item follow the mapping `t` of spread coordinates: a group takes t into its
// transform; any other item keeps its transform (so its stroke and text keep their size) and has its
// outline mapped, a placed graphic moving with the frame's origin and then fitted again by the
// frame's fitting. An item whose transform has no inverse, or whose result would not be finite,
// stays as it is; false then.
bool follow_box(Item& item, const Affine& t);

// ---- Document setup and page size ----

// The document setup as "layout.documentSetup" answers it: {width, height, pages, startPage,
// facingPages, binding, intent, bleed, slug}.
json::Value document_setup(const Document& doc);
// Gives the pages numbered (1-based, in order, repeats handled again) a width and height of their
// own, each raised to 1 pt at least, about the reference point `anchor` (0 to 8, row-major from the
// top-left): the later pages of the spread move by the growth (a left page grows outwards, so its
// spine stays), with their items and vertical guides; the page's items and guides keep their place
// relative to the anchor; then the page's liquid rule applies. Numbers past the last page are
// skipped.
void resize_pages_from(Document& doc, std::span<const std::uint64_t> pages, std::optional<double> width,
                       std::optional<double> height, unsigned anchor);

// ---- Handlers ----

EngineResult<json::Value> pages_insert(Session& session, const json::Value& params);
EngineResult<json::Value> pages_delete(Session& session, const json::Value& params);
EngineResult<json::Value> pages_move(Session& session, const json::Value& params);
EngineResult<json::Value> duplicate_spread(Session& session, const json::Value& params);
EngineResult<json::Value> page_to_spread(Session& session, const json::Value& params);
EngineResult<json::Value> spread_shuffle(Session& session, const json::Value& params);
EngineResult<json::Value> rotate_spread_view(Session& session, const json::Value& params);
EngineResult<json::Value> select_page(Session& session, const json::Value& params);
EngineResult<json::Value> apply_parent(Session& session, const json::Value& params);
EngineResult<json::Value> new_parent(Session& session, const json::Value& params);
EngineResult<json::Value> edit_parents(Session& session, const json::Value& params);
EngineResult<json::Value> section(Session& session, const json::Value& params);
EngineResult<json::Value> layer_move(Session& session, const json::Value& params);
EngineResult<json::Value> layer_select_items(Session& session, const json::Value& params);
EngineResult<json::Value> layer_new(Session& session, const json::Value& params);
EngineResult<json::Value> layer_set(Session& session, const json::Value& params);
EngineResult<json::Value> layer_delete(Session& session, const json::Value& params);
EngineResult<json::Value> layer_merge(Session& session, const json::Value& params);
EngineResult<json::Value> layer_delete_unused(Session& session, const json::Value& params);
EngineResult<json::Value> layer_others(Session& session, const json::Value& params);
EngineResult<json::Value> layer_activate(Session& session, const json::Value& params);
EngineResult<json::Value> setup(Session& session, const json::Value& params);
EngineResult<json::Value> page_size(Session& session, const json::Value& params);
EngineResult<json::Value> page_options(Session& session, const json::Value& params);
EngineResult<json::Value> margins_and_columns(Session& session, const json::Value& params);

}  // namespace qv::cmd::layout
