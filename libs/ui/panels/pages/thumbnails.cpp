// The page thumbnail cache.
#include "ui/panels/pages/thumbnails.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "doc/document.hpp"
#include "render/renderer.hpp"
#include "ui/canvas/render_worker.hpp"
#include "ui/control/handle.hpp"
#include "ui/panels/pages/pages.hpp"

namespace qv::ui::panels::pages {

namespace {

// Document page `page`; none past the last page.
const Page* find_page(const Document& doc, std::uint64_t page) {
  std::uint64_t first = 0;
  for (const auto& s : doc.spreads) {
    const std::uint64_t n = s->pages.size();
    if (page < first + n) return &s->pages[static_cast<std::size_t>(page - first)];
    first += n;
  }
  return nullptr;
}

// Jobs handed to the worker at a time.
constexpr std::size_t kInFlight = 4;

double elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

double thumbnail_scale(float pixels_per_point, double page_height) {
  return static_cast<double>(pixels_per_point) * 37.0 / page_height;
}

ThumbnailCache::ThumbnailCache(Textures& textures, RepaintHandle repaint)
    : textures_(textures), repaint_(std::move(repaint)) {}

// The textures are left to the context's texture service, which goes with the window: by the time
// the context drops its memory the graphics layer may already be gone. The worker goes first (its
// destructor waits for the render in flight).
ThumbnailCache::~ThumbnailCache() = default;

void ThumbnailCache::drop(std::map<Key, Entry>::iterator it) {
  if (it->second.texture) textures_.free(it->second.texture);
  entries_.erase(it);
}

render_worker::Worker* ThumbnailCache::worker() {
  if (!on_worker_ || worker_failed_) return nullptr;
  if (!worker_) {
    std::optional<render_worker::Worker> w = render_worker::Worker::spawn(repaint_, {}, render_worker::Backlog::every);
    if (!w) {
      worker_failed_ = true;
      return nullptr;
    }
    worker_ = std::make_unique<render_worker::Worker>(std::move(*w));
  }
  return worker_.get();
}

bool ThumbnailCache::over_budget() const { return budget_ms_ <= 0 ? spent_this_frame_ : spent_ms_ >= budget_ms_; }

void ThumbnailCache::begin_frame(std::uint64_t frame_nr) {
  if (frame_nr == frame_) return;
  frame_ = frame_nr;
  spent_ms_ = 0;
  spent_this_frame_ = false;
  waited_ = false;
  collect();
}

TextureId ThumbnailCache::upload(std::vector<std::uint8_t>&& pixels, std::uint32_t width, std::uint32_t height) {
  static_assert(sizeof(Color32) == 4 && alignof(Color32) == 1, "premultiplied RGBA bytes are Color32s");
  if (width == 0 || height == 0 || pixels.size() != std::size_t{width} * height * 4 || width > textures_.max_side() ||
      height > textures_.max_side()) {
    return {};
  }
  ColorImage image{width, height, {}};
  image.pixels.resize(std::size_t{width} * height);
  std::memcpy(image.pixels.data(), pixels.data(), pixels.size());
  return textures_.create(image, TextureOptions{true, true});
}

void ThumbnailCache::store(const Key& key, std::uint64_t revision, TextureId texture) {
  auto it = entries_.find(key);
  // A picture older than what the page shows, or than the revision its document was last asked in
  // for a page that shows nothing yet (a page that edit may have deleted), is not kept.
  const auto asked = pruned_.find(key.first);
  const bool outdated = it != entries_.end() ? it->second.revision > revision
                                             : asked != pruned_.end() && asked->second > revision;
  if (outdated) {
    if (texture) textures_.free(texture);
    return;
  }
  if (it != entries_.end() && it->second.texture) textures_.free(it->second.texture);
  // An entry of a document the last retain() did not list: the next retain() looks again.
  if (retained_ && std::ranges::find(*retained_, key.first) == retained_->end()) retained_.reset();
  entries_[key] = Entry{revision, texture, !texture};
}

void ThumbnailCache::collect() {
  if (!worker_) return;
  while (!over_budget()) {
    std::optional<render_worker::Done> done = worker_->try_receive();
    if (!done) break;
    const auto f = in_flight_.find(done->seq);
    if (f == in_flight_.end()) continue;  // a page of a document closed since
    const auto [uid, page, revision] = f->second;
    in_flight_.erase(f);
    const auto start = std::chrono::steady_clock::now();
    const TextureId texture = upload(std::move(done->image.pixels), done->image.width, done->image.height);
    spent_ms_ += elapsed_ms(start);
    spent_this_frame_ = true;
    ++renders_;
    store({uid, page}, revision, texture);
  }
  if (worker_->ended()) {
    // A render failed on the thread, which logged it; the pages it had are rendered in the frame.
    worker_.reset();
    worker_failed_ = true;
    in_flight_.clear();
  } else if (!in_flight_.empty() && over_budget()) {
    repaint_.request_repaint();  // pictures may wait behind the budget
  }
}

std::optional<Thumb> ThumbnailCache::get(Context& ui, std::uint64_t uid, std::uint64_t revision,
                                         const std::shared_ptr<const Document>& doc,
                                         const std::shared_ptr<compose::cache::Cache>& cache, std::uint64_t page) {
  const std::lock_guard lock(mutex_);
  begin_frame(ui.frame_nr());
  const Key key{uid, page};
  auto it = entries_.find(key);
  if (it != entries_.end() && it->second.revision == revision) {
    if (it->second.refused) return std::nullopt;
    return Thumb{it->second.texture, true};
  }
  const Page* p = doc ? find_page(*doc, page) : nullptr;
  if (p == nullptr) return std::nullopt;

  // The first request of a new revision drops the pages the document no longer has.
  if (auto pr = pruned_.find(uid); pr == pruned_.end() || pr->second != revision) {
    pruned_[uid] = revision;
    const std::uint64_t n = qv::page_count(*doc);
    for (auto e = entries_.lower_bound({uid, n}); e != entries_.end() && e->first.first == uid;) {
      const auto next = std::next(e);
      drop(e);
      e = next;
    }
    it = entries_.find(key);
  }
  // Drawn from what the page showed last until its picture comes.
  const auto last = [&]() -> std::optional<Thumb> {
    waited_ = true;
    if (it != entries_.end() && !it->second.refused) return Thumb{it->second.texture, false};
    return std::nullopt;
  };

  const double scale = thumbnail_scale(ui.pixels_per_point(), p->height);
  const bool drawable = std::isfinite(scale) && scale > 0;
  if (render_worker::Worker* w = drawable ? worker() : nullptr) {
    const auto wanted = std::make_tuple(uid, page, revision);
    const bool asked = std::ranges::any_of(in_flight_, [&](const auto& job) { return job.second == wanted; });
    // A few jobs at a time: after an edit the worker renders no more than these of the old revision.
    if (!asked && in_flight_.size() < kInFlight) {
      render_worker::Job job;
      job.document = doc;
      job.cache = cache;
      job.page = render_worker::PageRender{page, scale};
      job.seq = next_seq_++;
      in_flight_.emplace(job.seq, wanted);
      w->submit(std::move(job));
    }
    return last();
  }
  if (over_budget()) {
    ui.request_repaint();  // the next frame goes on
    return last();
  }

  const auto start = std::chrono::steady_clock::now();
  std::optional<Rendered> image;
  if (drawable) {
    if (!renderer_) renderer_ = std::make_unique<Renderer>();
    image = cache != nullptr ? renderer_->render_page(*doc, *cache, page, false, scale, {})
                             : renderer_->render_page(*doc, page, false, scale, {});
  }
  const TextureId texture = image ? upload(std::move(image->pixels), image->width, image->height) : TextureId{};
  spent_ms_ += elapsed_ms(start);
  spent_this_frame_ = true;
  ++renders_;
  store(key, revision, texture);
  if (!texture) return std::nullopt;
  return Thumb{texture, true};
}

void ThumbnailCache::retain(std::span<const std::uint64_t> open_uids) {
  const std::lock_guard lock(mutex_);
  if (retained_ && std::ranges::equal(open_uids, *retained_)) return;
  retained_.emplace(open_uids.begin(), open_uids.end());
  const auto open = [&](std::uint64_t uid) {
    for (const std::uint64_t u : open_uids) {
      if (u == uid) return true;
    }
    return false;
  };
  for (auto it = entries_.begin(); it != entries_.end();) {
    const auto next = std::next(it);
    if (!open(it->first.first)) drop(it);
    it = next;
  }
  std::erase_if(pruned_, [&](const auto& p) { return !open(p.first); });
  // Their pictures are thrown away when they come.
  std::erase_if(in_flight_, [&](const auto& job) { return !open(std::get<0>(job.second)); });
}

bool ThumbnailCache::busy(std::uint64_t frame_nr) const {
  const std::lock_guard lock(mutex_);
  // Only while the panel is drawn: pictures of a panel put away are taken when it shows again.
  return frame_ + 1 >= frame_nr && (waited_ || !in_flight_.empty());
}

void ThumbnailCache::set_budget_ms(double ms) {
  const std::lock_guard lock(mutex_);
  budget_ms_ = std::isfinite(ms) ? ms : 8.0;
}

void ThumbnailCache::set_on_worker(bool on) {
  const std::lock_guard lock(mutex_);
  on_worker_ = on;
}

std::size_t ThumbnailCache::size() const {
  const std::lock_guard lock(mutex_);
  return entries_.size();
}

std::size_t ThumbnailCache::renders() const {
  const std::lock_guard lock(mutex_);
  return renders_;
}

std::optional<std::pair<std::uint64_t, bool>> ThumbnailCache::entry(std::uint64_t uid, std::uint64_t page) const {
  const std::lock_guard lock(mutex_);
  const auto it = entries_.find({uid, page});
  if (it == entries_.end()) return std::nullopt;
  return std::make_pair(it->second.revision, it->second.refused);
}

ThumbnailCache& thumbnails(Context& ui) {
  auto& held = ui.memory().get_temp_mut_or_default<std::shared_ptr<ThumbnailCache>>(Id::from_name("page_thumbnails"));
  if (!held) held = std::make_shared<ThumbnailCache>(ui.textures(), ui.repaint_handle());
  return *held;
}

}  // namespace qv::ui::panels::pages
