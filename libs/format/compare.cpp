#include "format/compare.hpp"

#include <string>

#include "base/json_write.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "format/assets.hpp"
#include "format/document.hpp"
#include "format/item.hpp"
#include "format/pages.hpp"
#include "format/story.hpp"
#include "format/styles.hpp"

namespace qv::format {
namespace {

// The compact JSON text of a record; none when the writer refuses it (a NaN, text that is not
// UTF-8), which compares as different from everything.
template <class T>
std::optional<std::string> written(const T& value) {
  json::Writer w(std::string(), json::Layout::compact);
  json::Codec<T>::write(w, value);
  auto text = std::move(w).finish();
  if (!text) return std::nullopt;
  return std::move(*text);
}

template <class T>
bool same_written(const T& a, const T& b) {
  const std::optional<std::string> x = written(a);
  return x && x == written(b);
}

bool same_items(const std::vector<Shared<Item>>& a, const std::vector<Shared<Item>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (!a[i] || !b[i] || !same_written(*a[i], *b[i])) return false;
  }
  return true;
}

bool same_spread(const Spread& a, const Spread& b) {
  if (!same_items(a.items, b.items)) return false;
  // The rest of the record without the items already compared.
  Spread x = a, y = b;
  x.items.clear();
  y.items.clear();
  return same_written(x, y);
}

bool same_spreads(const std::vector<Shared<Spread>>& a, const std::vector<Shared<Spread>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (!a[i] || !b[i] || !same_spread(*a[i], *b[i])) return false;
  }
  return true;
}

bool same_story(const Story& a, const Story& b);

// A cell compared member by member, as its JSON form lists them, its text by identity first: a
// keystroke in one cell of a long table copies every cell, and writing them all out to compare
// them took longer than a frame. The size check fails the build when Cell gains a member, so that
// this list cannot fall behind the cell's JSON form.
static_assert(sizeof(void*) != 8 || sizeof(Cell) == 200, "a member added to Cell belongs in same_cell");
bool same_cell(const Cell& a, const Cell& b) {
  return a.row_span == b.row_span && a.col_span == b.col_span && a.fill == b.fill && a.fill_tint == b.fill_tint &&
         a.insets == b.insets && a.vj == b.vj && a.rotation == b.rotation && a.strokes == b.strokes &&
         a.border_overrides == b.border_overrides && a.stroke_defined == b.stroke_defined &&
         a.stroke_priorities == b.stroke_priorities && a.style == b.style && a.graphic == b.graphic &&
         (a.text.shares(b.text) || same_story(a.text, b.text));
}

// A table: its cells one by one but for the blocks the two share (the same records), the rest
// member by member (every member takes part in its JSON form), under the same check. The cells whose
// texts the two hold apart are compared first: a keystroke in a cell gives that cell a text of its
// own in a copy of its block, and the cells before it there, alike in every member, were compared
// one by one before it (up to a block's 63), so that the comparison took longer the further into
// its block the cell lay.
static_assert(sizeof(void*) != 8 || sizeof(Table) == 1216, "a member added to Table belongs in same_table");
bool same_table(const Table& a, const Table& b) {
  if (a.id != b.id || a.cells.size() != b.cells.size() || !(a.rows == b.rows) || !(a.columns == b.columns) ||
      !(a.options == b.options) || a.style != b.style)
    return false;
  const auto next = [&](std::size_t i) { return a.cells.next_unshared(i, b.cells); };
  for (std::size_t i = next(0); i < a.cells.size(); i = next(i + 1))
    if (!a.cells[i].text.shares(b.cells[i].text) && !same_cell(a.cells[i], b.cells[i])) return false;
  for (std::size_t i = next(0); i < a.cells.size(); i = next(i + 1))
    if (!same_cell(a.cells[i], b.cells[i])) return false;
  return true;
}

// A story: its text first, its tables table by table (those shared by identity), then the rest of
// the record by its JSON form.
bool same_story(const Story& a, const Story& b) {
  if (&a == &b) return true;
  if (a.text != b.text || a.tables.size() != b.tables.size()) return false;
  if (a.tables.empty()) return same_written(a, b);
  for (auto x = a.tables.begin(), y = b.tables.begin(); x != a.tables.end(); ++x, ++y) {
    if (x->first != y->first) return false;
    if (x->second == y->second) continue;
    if (!x->second || !y->second || !same_table(*x->second, *y->second)) return false;
  }
  Story x = a, y = b;
  x.tables.clear();
  y.tables.clear();
  return same_written(x, y);
}

bool same_stories(const IdMap<StoryId, Shared<Story>>& a, const IdMap<StoryId, Shared<Story>>& b) {
  if (a.size() != b.size()) return false;
  for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
    if (x->first != y->first) return false;
    if (x->second == y->second) continue;
    if (!x->second || !y->second || !same_story(*x->second, *y->second)) return false;
  }
  return true;
}

bool same_assets(const AssetMap& a, const AssetMap& b) {
  if (a.size() != b.size()) return false;
  for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
    if (x->first != y->first) return false;
    if (x->second == y->second) continue;
    if (!x->second || !y->second) return false;
    if (!Asset::same_bytes(x->second->bytes, y->second->bytes) || x->second->unread != y->second->unread) return false;
    if (!same_written(*x->second, *y->second)) return false;
  }
  return true;
}

}  // namespace

bool same_content(const Document& a, const Document& b) {
  if (&a == &b) return true;
  if (a.font_scope != b.font_scope) return false;
  // Lists the two share (an edit of a story leaves them so) are the same without a walk.
  if ((!a.spreads.shares(b.spreads) && !same_spreads(a.spreads, b.spreads)) ||
      (!a.parents.shares(b.parents) && !same_spreads(a.parents, b.parents)))
    return false;
  if (!same_stories(a.stories, b.stories) || !same_assets(a.assets, b.assets)) return false;
  if (a.styles != b.styles && (!a.styles || !b.styles || !same_written(*a.styles, *b.styles))) return false;
  // The root record with the parts compared above left out of both.
  Document x = a, y = b;
  for (Document* d : {&x, &y}) {
    d->spreads.clear();
    d->parents.clear();
    d->stories = {};
    d->assets = {};
    d->styles = a.styles;
  }
  return same_written(x, y);
}

}  // namespace qv::format
