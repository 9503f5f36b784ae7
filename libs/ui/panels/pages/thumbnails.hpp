#pragma once
// Page thumbnails for the Pages panel: each document page rendered about 37 points high (at the
// window's pixels per point), uploaded as a texture and kept per (document uid, page) with the
// revision it shows, so that a page is rendered again only after its document changed.
//
// Pages are rendered on a render worker of the cache's own (every job in turn, a few handed over at a
// time, in the order the panel asks for them): a page not yet rendered in its document's present
// revision shows the texture it had (kept per page until replaced), or the panel's plain page, until
// its picture arrives, so no page's render, however long (a cover full of pictures), holds a frame.
// A frame uploads the pictures that have arrived until it has spent the budget (about 8 ms) and
// leaves the rest for the next. Where no worker thread can run (it could not be started, or a render
// failed on it), pages are rendered in the frame instead, until the frame has spent the budget.
//
// A page the renderer refuses is remembered as refused for that revision (no render, no log line
// every frame); the next revision tries again. The first request of a new revision drops the entries
// of pages the document no longer has; retain() drops those of documents no longer open.
//
// One cache per interface context (its textures belong to that context), guarded by a mutex. Called
// on the interface thread; the worker sees only the jobs handed to it.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "kit/context.hpp"

namespace qv {
class Renderer;
struct Document;
namespace compose::cache {
class Cache;
}
}  // namespace qv

namespace qv::ui::render_worker {
class Worker;
}

namespace qv::ui::panels::pages {

// The thumbnail of one page as the panel draws it this frame.
struct Thumb {
  TextureId texture;
  bool current = false;  // shows the document's present revision
};

class ThumbnailCache {
 public:
  // `repaint` asks for a frame when a picture arrives from the worker.
  explicit ThumbnailCache(Textures& textures, RepaintHandle repaint = {});
  ~ThumbnailCache();
  ThumbnailCache(const ThumbnailCache&) = delete;
  ThumbnailCache& operator=(const ThumbnailCache&) = delete;

  // The thumbnail of `page` of document `uid` at `revision`: the present one, else the last one
  // rendered for that page, else none. A page not yet rendered in `revision` is handed to the worker
  // (or rendered now, without one, when the frame's budget allows). `cache` is the session's
  // composition cache (none: text composed without it). None past the last page.
  std::optional<Thumb> get(Context& ui, std::uint64_t uid, std::uint64_t revision,
                           const std::shared_ptr<const Document>& doc,
                           const std::shared_ptr<compose::cache::Cache>& cache, std::uint64_t page);

  // Drops the entries of every document whose uid is not listed. Called every frame: unless the
  // list differs from the last one, it costs a comparison of the lists, whatever the entries.
  void retain(std::span<const std::uint64_t> open_uids);

  // Whether a thumbnail the panel asked for in the frame before `frame_nr` (or in that frame) is still
  // to come: a render handed to the worker and not yet uploaded, or a page that waits its turn.
  bool busy(std::uint64_t frame_nr) const;

  // Time a frame may spend on renders in the frame and uploads, in milliseconds (0: one a frame).
  void set_budget_ms(double ms);
  // Whether pages are rendered on the worker (the default) or in the frame.
  void set_on_worker(bool on);
  // Entries held (refused pages included) and renders made so far (in the frame or on the worker,
  // counted when their result is taken).
  std::size_t size() const;
  std::size_t renders() const;
  // The revision an entry shows, and whether the renderer refused it; none without an entry.
  std::optional<std::pair<std::uint64_t, bool>> entry(std::uint64_t uid, std::uint64_t page) const;

 private:
  struct Entry {
    std::uint64_t revision = 0;
    TextureId texture;  // none for a refused page
    bool refused = false;
  };
  using Key = std::pair<std::uint64_t, std::uint64_t>;  // (uid, page)
  void drop(std::map<Key, Entry>::iterator it);
  void begin_frame(std::uint64_t frame_nr);
  // Takes the worker's pictures into entries until the budget is spent.
  void collect();
  // The page's picture (none: refused) as the entry of `revision`, unless a newer one is held.
  void store(const Key& key, std::uint64_t revision, TextureId texture);
  TextureId upload(std::vector<std::uint8_t>&& pixels, std::uint32_t width, std::uint32_t height);
  bool over_budget() const;
  // The worker, started on first use; none where it cannot run.
  render_worker::Worker* worker();

  Textures& textures_;
  RepaintHandle repaint_;
  mutable std::mutex mutex_;
  std::map<Key, Entry> entries_;
  std::map<std::uint64_t, std::uint64_t> pruned_;  // uid -> the revision whose deleted pages went
  // The uids retain() was last given; none once an entry of another document was made since.
  std::optional<std::vector<std::uint64_t>> retained_;
  std::unique_ptr<Renderer> renderer_;  // for renders in the frame, made on first use
  std::unique_ptr<render_worker::Worker> worker_;
  bool on_worker_ = true;
  bool worker_failed_ = false;  // no thread could be started, or it ended: render in the frame
  // Jobs handed to the worker and not yet taken back: sequence number -> (uid, page, revision).
  std::map<std::uint64_t, std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> in_flight_;
  std::uint64_t next_seq_ = 1;
  std::uint64_t frame_ = 0;
  bool waited_ = false;
  double spent_ms_ = 0;
  bool spent_this_frame_ = false;
  double budget_ms_ = 8.0;
  std::size_t renders_ = 0;
};

// The context's cache, made on first use (no renderer and no thread until a page is asked for).
ThumbnailCache& thumbnails(Context& ui);

// The render scale of a thumbnail: pixels per point × 37 / the page's height.
double thumbnail_scale(float pixels_per_point, double page_height);

}  // namespace qv::ui::panels::pages
