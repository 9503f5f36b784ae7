#pragma once
// What picking needs of each item's outline, kept between lookups: the box of every anchor and
// handle, the outline's exact box, and boxes of runs of consecutive segments, so that a point is
// measured against the few segments near it rather than every segment of every item. Built for an
// item the first time a lookup tests it and kept while the item is part of the document in use or
// of the one before it, so after an edit only the items it made are measured again. `prepare` has a
// helper thread measure a new document's outlines ahead of the first lookup, or measures them itself
// when there are only a few small ones; the helper is started the first time it is needed.
//
// Lookups on one index run on one thread at a time (the session's); the helper shares the entries
// with them under a lock.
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

  // Makes `doc` the document lookups run on. The index holds its spreads, and those of the one
  // before it, so that no item it has measured can be freed and another made at its address while
  // the entry is kept; it holds nothing of their stories. A document holding the same spreads is
  // the same to the index.
  void use(Shared<Document> doc);
  // Makes `doc` the document in use, as `use` does, and has a helper thread measure every outline of
  // it not measured yet, so the first lookup after a load or an edit finds them ready. Lookups
  // meanwhile answer as always, measuring what they need themselves. Work for a document that is
  // replaced before it is done stops; without a helper thread the index measures as lookups go. A
  // document of at most a few dozen items and a few thousand anchors to measure is measured before
  // this returns, which costs less than waking the helper, let alone starting it.
  void prepare(Shared<Document> doc);
  // Waits until the helper has nothing left to do (for tests and benchmarks).
  void settle();
  // How many items have their outline measured (for tests).
  std::size_t size() const;

  // Document::hit_item's answer for `doc`, the same bit for bit; measured through the index when
  // `doc` holds the spreads of the document in use, else by the plain walk (an item of another
  // document may go while its entry is kept).
  std::optional<ItemId> hit_item(const Document& doc, std::size_t spread, double x, double y, double tolerance);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv
