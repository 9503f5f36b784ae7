// The page thumbnail cache.
#include "ui/panels/pages/thumbnails.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "doc/document.hpp"
#include "render/renderer.hpp"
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

double elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

double thumbnail_scale(float pixels_per_point, double page_height) {
  return static_cast<double>(pixels_per_point) * 37.0 / page_height;
}

ThumbnailCache::ThumbnailCache(Textures& textures) : textures_(textures), renderer_(std::make_unique<Renderer>()) {}

// The textures are left to the context's texture service, which goes with the window: by the time
// the context drops its memory the graphics layer may already be gone.
ThumbnailCache::~ThumbnailCache() = default;

void ThumbnailCache::drop(std::map<std::pair<std::uint64_t, std::uint64_t>, Entry>::iterator it) {
  if (it->second.texture) textures_.free(it->second.texture);
  entries_.erase(it);
}

std::optional<Thumb> ThumbnailCache::get(Context& ui, std::uint64_t uid, std::uint64_t revision, const Document& doc,
                                         compose::cache::Cache* cache, std::uint64_t page) {
  const std::lock_guard lock(mutex_);
  if (ui.frame_nr() != frame_) {
    frame_ = ui.frame_nr();
    spent_ms_ = 0;
    rendered_this_frame_ = false;
  }
  const auto key = std::make_pair(uid, page);
  auto it = entries_.find(key);
  if (it != entries_.end() && it->second.revision == revision) {
    if (it->second.refused) return std::nullopt;
    return Thumb{it->second.texture, true};
  }
  const Page* p = find_page(doc, page);
  if (p == nullptr) return std::nullopt;
  const bool over_budget = budget_ms_ <= 0 ? rendered_this_frame_ : spent_ms_ >= budget_ms_;
  if (over_budget) {
    // Drawn from what the page showed last; the next frame goes on.
    ui.request_repaint();
    if (it != entries_.end() && !it->second.refused) return Thumb{it->second.texture, false};
    return std::nullopt;
  }

  // The first render of a new revision drops the pages the document no longer has.
  if (auto pr = pruned_.find(uid); pr == pruned_.end() || pr->second != revision) {
    pruned_[uid] = revision;
    const std::uint64_t n = qv::page_count(doc);
    for (auto e = entries_.lower_bound({uid, n}); e != entries_.end() && e->first.first == uid;) {
      const auto next = std::next(e);
      drop(e);
      e = next;
    }
    it = entries_.find(key);
  }

  const auto start = std::chrono::steady_clock::now();
  const double scale = thumbnail_scale(ui.pixels_per_point(), p->height);
  std::optional<Rendered> image;
  if (std::isfinite(scale) && scale > 0) {
    image = cache != nullptr ? renderer_->render_page(doc, *cache, page, false, scale, {})
                             : renderer_->render_page(doc, page, false, scale, {});
  }
  TextureId texture;
  if (image && image->width > 0 && image->height > 0 &&
      image->pixels.size() == std::size_t{image->width} * image->height * 4 &&
      image->width <= textures_.max_side() && image->height <= textures_.max_side()) {
    ColorImage pixels{image->width, image->height, {}};
    pixels.pixels.resize(std::size_t{image->width} * image->height);
    for (std::size_t i = 0; i < pixels.pixels.size(); ++i) {
      const std::uint8_t* px = &image->pixels[i * 4];
      pixels.pixels[i] = Color32::from_rgba_premultiplied(px[0], px[1], px[2], px[3]);
    }
    texture = textures_.create(pixels, TextureOptions{true, true});
  }
  spent_ms_ += elapsed_ms(start);
  rendered_this_frame_ = true;
  ++renders_;

  if (it != entries_.end() && it->second.texture) textures_.free(it->second.texture);
  // An entry of a document the last retain() did not list: the next retain() looks again.
  if (retained_ && std::ranges::find(*retained_, uid) == retained_->end()) retained_.reset();
  entries_[key] = Entry{revision, texture, !texture};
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
}

void ThumbnailCache::set_budget_ms(double ms) {
  const std::lock_guard lock(mutex_);
  budget_ms_ = std::isfinite(ms) ? ms : 8.0;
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
  if (!held) held = std::make_shared<ThumbnailCache>(ui.textures());
  return *held;
}

}  // namespace qv::ui::panels::pages
