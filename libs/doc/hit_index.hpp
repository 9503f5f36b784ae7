#pragma once
// What picking needs of each item's outline, kept between lookups: the box of every anchor and
// handle, the outline's exact box, and boxes of runs of consecutive segments, so that a point is
// measured against the few segments near it rather than every segment of every item. Built for an
// item the first time a lookup tests it and kept while the item is part of the document in use or
// of the one before it, so after an edit only the items it made are measured again.
//
// Lookups on one index run on one thread at a time (the session's).
#include <cstddef>
#include <memory>
#include <optional>

#include "doc/ids.hpp"
#include "doc/shared.hpp"

namespace qv {

struct Document;

class HitIndex {
 public:
  HitIndex();
  ~HitIndex();
  HitIndex(const HitIndex&) = delete;
  HitIndex& operator=(const HitIndex&) = delete;

  // Makes `doc` the document lookups run on. The index holds it, and the one before it, so that no
  // item it has measured can be freed and another made at its address while the entry is kept.
  void use(Shared<Document> doc);
  // How many items have their outline measured (for tests).
  std::size_t size() const;

  // Document::hit_item's answer for `doc`, the same bit for bit; measured through the index when
  // `doc` is the document in use, else by the plain walk (an item of another document may go while
  // its entry is kept).
  std::optional<ItemId> hit_item(const Document& doc, std::size_t spread, double x, double y, double tolerance);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv
