#pragma once
// The Pages panel: a row for "[None]" and each parent spread, then a row per document spread holding
// its pages' thumbnails laid out about the spine on the panel's middle line, and a footer with the
// page and spread count and the Delete Page, New Page and Page Size buttons.
//
// Parent rows and thumbnails are drag sources; thumbnails and the New Page button take drops: a page
// dropped on a page moves it there (with Alt, a single-page spread is duplicated there), a page on New
// Page duplicates its spread at the end, a parent row on a page applies that parent. A drag carries
// the uid of the document it began in; dropped on another document it does nothing (its page indices
// name the other document's pages).
//
// Nothing is kept between frames but the toolkit's drag payload and popup states and the thumbnail
// cache. Every change is a command run through DesignApp::run. Interface thread only.
//
// The Pages panel shows "[None]" and the parent spreads, then each spread's pages as thumbnails about the
// spine, the current page tinted, parent prefixes as badges and the section's page names (or absolute
// numbers) below; thumbnails are rendered about 37 points high once per document version on a render
// worker, a page showing its last picture (or a plain page) until its new one arrives and a frame
// uploading for at most about 8 ms, a page too large to render being tried once per version; a click centres the page in the canvas, a double click on a parent
// starts editing parents; dragging a page onto another moves it (with Alt a single-page spread is
// duplicated there), onto New Page duplicates its spread at the end, and a parent row dropped on a page
// applies it; a drag begun in one document does nothing once another is shown; the footer counts pages and
// spreads, deletes and inserts at the current page and offers the bars' page sizes (turned for a landscape
// page) and a custom size; the page menu is still empty.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kit/context.hpp"
#include "kit/theme.hpp"
#include "ui/command_context.hpp"

namespace qv {
struct Document;
}

namespace qv::ui {
}

namespace qv::ui::panels::pages {

// A dragged page: its document page index.
struct PagePayload {
  std::uint64_t page = 0;
  friend bool operator==(const PagePayload&, const PagePayload&) = default;
};
// A dragged parent row: the parent's prefix, none for the "[None]" row.
struct ParentPayload {
  std::optional<std::string> prefix;
  friend bool operator==(const ParentPayload&, const ParentPayload&) = default;
};

// What a drag in the panel carries, with the uid of the document it began in.
struct PageDrag {
  using PagePayload = pages::PagePayload;
  using ParentPayload = pages::ParentPayload;
  std::uint64_t doc_uid = 0;
  std::variant<PagePayload, ParentPayload> what;

  // The bytes put into the toolkit's payload store, and back; none for bytes that are not a drag of
  // this panel.
  std::string encode() const;
  static std::optional<PageDrag> decode(std::string_view bytes);
  friend bool operator==(const PageDrag&, const PageDrag&) = default;
};

// The toolkit's payload type of a PageDrag.
inline constexpr const char* kPayloadType = "quorvel-page-drag";

// The menu of one page and the spread holding it (the document's page and spread indices), into the
// open menu or popup: inserting, moving, duplicating and deleting pages and spreads, parents and
// their overrides, alternate layouts, numbering, shuffling and joining the previous spread. Every
// entry closes the whole menu once it has acted.
void page_menu(DesignApp& app, Context& ui, const Document& doc, std::size_t page, std::size_t spread);
// The page menu of the page at the centre of the canvas, for the top of the panel's own menu; nothing
// without an active document.
void panel_menu(DesignApp& app, Context& ui);

// The panel into the current window; nothing without an active document.
void show(DesignApp& app, Context& ui, std::string_view panel_id);

// The box following the pointer while a source is dragged, on a layer above panels and popups.
void drag_ghost(Context& ui, std::string_view label, const Tokens& colours);

// The label under a page's thumbnail: g + 1 with absolute page numbers, else the section's name.
std::string page_label(const Document& doc, std::uint64_t page, bool absolute);

// The spread holding document page `page`; none past the last page.
std::optional<std::size_t> spread_of(const Document& doc, std::uint64_t page);

// Carries out a drop on thumbnail `target` of the active document (whose uid is `doc_uid`), Alt held
// or not: the command it runs, if any.
void drop_on_page(CommandContext app, const Document& doc, std::uint64_t doc_uid, const PageDrag& drag,
                  std::uint64_t target, bool alt);
// Carries out a drop on the New Page button.
void drop_on_new_page(CommandContext app, const Document& doc, std::uint64_t doc_uid, const PageDrag& drag);

}  // namespace qv::ui::panels::pages
