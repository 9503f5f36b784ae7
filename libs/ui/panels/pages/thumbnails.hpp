#pragma once
// Page thumbnails for the Pages panel: each document page rendered about 37 points high (at the
// window's pixels per point), uploaded as a texture and kept per (document uid, page) with the
// revision it shows, so that a page is rendered again only after its document changed.
//
// A frame renders thumbnails until it has spent the budget (about 8 ms): a page not yet rendered in
// its document's new revision then shows the texture it had (kept per page until replaced) and the
// frame asks for another, so an edit of a long document never stalls a frame. A page the renderer
// refuses is remembered as refused for that revision (no render, no log line every frame); the next
// revision tries again. The first render of a new revision drops the entries of pages the document
// no longer has; retain() drops those of documents no longer open.
//
// One cache per interface context (its textures belong to that context), guarded by a mutex and
// reusing one renderer under it. Interface thread only in practice; the lock guards the map.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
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

namespace qv::ui::panels::pages {

// The thumbnail of one page as the panel draws it this frame.
struct Thumb {
  TextureId texture;
  bool current = false;  // shows the document's present revision
};

class ThumbnailCache {
 public:
  explicit ThumbnailCache(Textures& textures);
  ~ThumbnailCache();
  ThumbnailCache(const ThumbnailCache&) = delete;
  ThumbnailCache& operator=(const ThumbnailCache&) = delete;

  // The thumbnail of `page` of document `uid` at `revision`: the present one (rendered now when the
  // frame's budget allows), else the last one rendered for that page, else none. `cache` is the
  // session's composition cache (none: text composed without it). None past the last page.
  std::optional<Thumb> get(Context& ui, std::uint64_t uid, std::uint64_t revision, const Document& doc,
                           compose::cache::Cache* cache, std::uint64_t page);

  // Drops the entries of every document whose uid is not listed. Called every frame: unless the
  // list differs from the last one, it costs a comparison of the lists, whatever the entries.
  void retain(std::span<const std::uint64_t> open_uids);

  // Render time a frame may spend, in milliseconds (0: one render a frame at most).
  void set_budget_ms(double ms);
  // Entries held (refused pages included) and renders made so far.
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
  void drop(std::map<std::pair<std::uint64_t, std::uint64_t>, Entry>::iterator it);

  Textures& textures_;
  mutable std::mutex mutex_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, Entry> entries_;  // (uid, page)
  std::map<std::uint64_t, std::uint64_t> pruned_;  // uid -> the revision whose deleted pages went
  // The uids retain() was last given; none once an entry of another document was made since.
  std::optional<std::vector<std::uint64_t>> retained_;
  std::unique_ptr<Renderer> renderer_;
  std::uint64_t frame_ = 0;
  double spent_ms_ = 0;
  bool rendered_this_frame_ = false;
  double budget_ms_ = 8.0;
  std::size_t renders_ = 0;
};

// The context's cache, made on first use.
ThumbnailCache& thumbnails(Context& ui);

// The render scale of a thumbnail: pixels per point × 37 / the page's height.
double thumbnail_scale(float pixels_per_point, double page_height);

}  // namespace qv::ui::panels::pages
