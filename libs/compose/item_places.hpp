#pragma once
// Where the items of a document's spreads are, found in one walk over them, and which top-level items
// of each spread push text aside.
//
// Composing a page of thousands of stories (a table's cells, each a story of its own) asks for each
// story's frames and for what wraps them; a walk of the spreads per story made that cost the stories
// times the items. ItemPlaces answers those from one walk. It holds the spread records it was made
// from, and a record held by another owner is never changed in place (make_mut copies it), so
// `holds` is a comparison of pointers.
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "doc/document.hpp"

namespace qv::compose {

// Whether two spread lists hold the very same records, in order: at once when they are one held list
// (a keystroke leaves the document's lists shared with the state it was made from), else pointer by
// pointer.
bool same_spread_records(const SharedVector<Shared<Spread>>& a, const SharedVector<Shared<Spread>>& b);

class ItemPlaces {
 public:
  explicit ItemPlaces(const Document& document);

  // Whether `document` has the spread and parent records this was made from.
  bool holds(const Document& document) const;
  // As Document::find_each: each id at its first place in the order Document::find searches.
  std::vector<std::optional<ItemLocation>> find_each(std::span<const ItemId> ids) const;
  // The positions in the spread's items of those whose text wrap is not none, in order; none for a
  // spread it does not know.
  const std::vector<std::uint32_t>& wrapping(SpreadRef spread) const;

 private:
  // The document's lists themselves, shared: holds() is one pointer comparison while the document
  // keeps them.
  SharedVector<Shared<Spread>> spreads_, parents_;
  std::unordered_map<ItemId, ItemLocation> at_;
  std::vector<std::vector<std::uint32_t>> wrapping_spreads_, wrapping_parents_;
};

}  // namespace qv::compose
