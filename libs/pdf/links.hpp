#pragma once
// The navigation of an exported file: the link annotations of each sheet (hyperlinks, buttons with a
// navigation action, cross-references) and the outline made of the document's bookmarks.
//
// Page targets name document pages; each leads to the first sheet of that page's spread whose trim
// box holds the page's horizontal centre, and a page without such a sheet gives no target. Link
// rectangles are found in spread coordinates, cut to the sheet's bleed box and moved to the page by
// the sheet's media origin; what is left without area is dropped.
//
// The export builds a Plan once: it finds every link's rectangles spread by spread and the sheet of
// every page in one pass each, so the work grows with the links and pages rather than with their
// product. annotations() is the same result for one sheet worked out from nothing.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/document_records.hpp"
#include "doc/ids.hpp"
#include "geom/rect.hpp"
#include "pdf/document.hpp"
#include "pdf/export.hpp"

namespace qv {
struct Bookmark;
struct Document;
struct ItemLocation;
namespace compose::cache {
class Cache;
}
}  // namespace qv

namespace qv::pdf::links {

// Receives each warning; the caller keeps each text once.
using Warn = std::function<void(std::string)>;

// The rectangles, in spread coordinates, that a hyperlink source covers on document spread `spread`:
// an item's box, or one box per composed line for a range of story text (clamped to the text and to
// whole characters). Items of parent spreads give none.
std::vector<qv::Rect> source_rects(const qv::Document& doc, compose::cache::Cache& cache, const HyperlinkSource& source,
                                   std::size_t spread);

// The link annotations of sheet `sheet` of `sheets`: hyperlinks in document order, then buttons
// from the topmost item down, then cross-references story by story. Page targets are sheet indices.
std::vector<Link> annotations(const qv::Document& doc, compose::cache::Cache& cache, const std::vector<Sheet>& sheets,
                              std::size_t sheet, const Warn& warn = {});

// The outline of the bookmarks: each top-level bookmark whose page is exported, with its children
// the same way (a bookmark whose page is not exported is left out with all its children); none when
// the document has no bookmarks, an empty list when none of them is exported.
std::optional<std::vector<OutlineItem>> outline(const qv::Document& doc, const std::vector<Sheet>& sheets);

// A link annotation with what a tagged file's tree makes of it: every rectangle of one hyperlink,
// button or cross-reference belongs to one Link element (`source` tells which), and one of story text
// stands in the paragraph of its first byte (`story`, `at`).
struct SheetLink {
  Link link;
  enum class Kind : std::uint8_t { hyperlink, button, xref } kind = Kind::hyperlink;
  std::uint64_t source = 0;  // the hyperlink's or cross-reference's index, the button's item id
  std::optional<StoryId> story;
  std::uint64_t at = 0;
};

// Whether the item at `at` is drawn: on a visible, printable layer (an item of a layer the document
// does not list is drawn with the last), and neither it nor a group holding it hidden or
// non-printing. A link over what is not drawn would lead from nothing.
bool drawn(const qv::Document& doc, const ItemLocation& at);

// What annotations() gives for every sheet, prepared once for an export.
class Plan {
 public:
  Plan(const qv::Document& doc, compose::cache::Cache& cache, const std::vector<Sheet>& sheets);
  ~Plan();
  Plan(Plan&&) noexcept;
  Plan& operator=(Plan&&) noexcept;

  std::vector<Link> annotations(std::size_t sheet, const Warn& warn = {}) const;
  // The same with what each annotation stands for.
  std::vector<SheetLink> sheet_links(std::size_t sheet, const Warn& warn = {}) const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace qv::pdf::links

namespace qv::pdf::outline {

// The outline entries of one bookmark and its descendants (the bookmark itself first, at level 0),
// or none when its page is not exported.
std::optional<std::vector<OutlineItem>> node(const qv::Document& doc, const std::vector<Sheet>& sheets,
                                             const Bookmark& bookmark);

}  // namespace qv::pdf::outline
