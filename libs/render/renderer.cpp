/*
 * Draws placed spreads of a document, or one page, into an image. A render records background,
 * paper and items into a raster context, has the context replay the recording into pixels, and
 * then runs the CMYK proof over those pixels where the settings ask for it. The page entry points
 * work out a size and a view and go through the same render, and the overloads taking a cache swap
 * the composition source around it. Context, masks, pixel buffers and counters live in the
 * renderer between calls, so two renders on one renderer must not overlap.
 */
#include "render/renderer.hpp"

#include "compose/cache.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "base/log.hpp"
#include "color/cms.hpp"
#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "render/detail/boxes.hpp"
#include "render/detail/parent_items.hpp"
#include "render/detail/proof_pixels.hpp"
#include "render/paint.hpp"
#include "render/thread_state.hpp"
#include "render/threads.hpp"

namespace qv {
namespace {

using detail::map_rect;

constexpr std::string_view kRendererLogTarget = "quorvel_render";
// Points of pasteboard around a spread's pages that still count as part of the spread when culling.
constexpr double kPasteboard = 2000;

// The transform is usable as a view: finite and invertible.
bool invertible(const Affine& m) {
  // The inverse is tested too, because a tiny but non-zero determinant can overflow its entries,
  // and culling maps the canvas through that inverse.
  const auto inv = m.inverse();
  return inv && std::isfinite(m.e) && std::isfinite(m.f) && std::isfinite(inv->e) && std::isfinite(inv->f) &&
         std::isfinite(inv->a) && std::isfinite(inv->b) && std::isfinite(inv->c) && std::isfinite(inv->d);
}

// [x0, 0, x1, y1]: from the smallest page x to the largest page right edge, down to the tallest page
// (NaN values lose to numbers).
Rect page_extent(const Spread& spread) {
  // Pages start at y = 0, so y0 never moves. Pages at x = 0 and x = 600, each 600 wide, 800 and
  // 700 tall, give [0, 0, 1200, 800].
  if (spread.pages.empty()) return {};
  Rect r{spread.pages[0].x, 0, spread.pages[0].x + spread.pages[0].width, spread.pages[0].height};
  for (const Page& p : spread.pages) {
    r.x0 = std::fmin(r.x0, p.x);
    r.x1 = std::fmax(r.x1, p.x + p.width);
    r.y1 = std::fmax(r.y1, p.height);
  }
  return r;
}

// A kind other than doc indexes the parent spreads. The pointer is borrowed from the document, and
// an index past the end gives null, which callers must test.
const Spread* find_spread(const Document& doc, SpreadRef ref) {
  const std::vector<Shared<Spread>>& list = ref.kind == SpreadRef::Kind::doc ? doc.spreads : doc.parents;
  return ref.index < list.size() ? list[ref.index].get() : nullptr;
}

void draw_paper(raster::Context& cx, const Document& doc, const Spread& spread, const DrawContext& dc) {
  cx.set_transform(dc.view);
  cx.reset_paint_transform();
  if (dc.options->page_shadow) {
    cx.set_paint(raster::Rgba{0, 0, 0, 90.0f / 255.0f});
    // dc.pixel is one device pixel in canvas units, so the shadow keeps its offset on screen at
    // any zoom: at a view scale of 2 it is 0.5, d is 1.5 units, and that is 3 pixels again. All
    // shadows are recorded before the paper, so none falls across a neighbouring page.
    const double d = 3 * dc.pixel;
    for (const Page& p : spread.pages) cx.fill_rect({p.x + d, d, p.x + p.width + d, p.height + d});
  }
  const Color paper = swatch::resolve(doc.swatches, swatch::kPaper, 1.0f).value_or(Color::rgb(1, 1, 1));
  cx.set_paint(color_of(paper, 1.0f));
  // Pages of one height get one rectangle, so no hairline seam shows where two pages meet.
  bool even = true;
  // Written as i + 1 < size because size() - 1 would wrap round for a spread without pages. A
  // single page counts as even.
  for (std::size_t i = 0; i + 1 < spread.pages.size(); ++i) even = even && spread.pages[i].height == spread.pages[i + 1].height;
  if (spread.pages.empty()) return;
  if (even) {
    cx.fill_rect(page_extent(spread));
  } else {
    for (const Page& p : spread.pages) cx.fill_rect({p.x, 0, p.x + p.width, p.height});
  }
}

std::string shortest(double v) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc{} ? std::string(buf, end) : std::string("?");
}

// Rounds half away from zero, at least 1, saturated to the u32 range (NaN gives 1).
std::uint32_t pixel_count(double v) {
  const double r = std::round(v);
  // The negated test also catches NaN. Both limits are checked before the cast, since converting a
  // double outside the target's range is undefined. So 0.4 gives 1, 2.5 gives 3, and 1e12 gives
  // the u32 maximum.
  if (!(r >= 1)) return 1;
  if (r >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(r);
}

}  // namespace

Renderer::Renderer() : threads(default_threads()) {}
Renderer::~Renderer() = default;
Renderer::Renderer(Renderer&&) noexcept = default;
Renderer& Renderer::operator=(Renderer&&) noexcept = default;

Rendered Renderer::render(const Document& doc, std::span<const Placed> placed, std::uint32_t width,
                          std::uint32_t height, const Affine& view, const RenderOptions& options) {
  const auto started = std::chrono::system_clock::now();

  // The size the context itself takes: the image is cropped, never scaled.
  const auto [w, h] = raster::clamp_size(width, height);

  std::optional<raster::Context> cx = std::move(context_);
  // Moving from an optional leaves it holding a moved-from context, hence the reset. The context
  // returns to the member at the end; if an exception cuts the render short, the next one finds
  // none and makes its own.
  context_.reset();
  // The comparison uses the clamped size; with the requested one, a cropped image would never
  // match its own context. The thread count is compared because it may have been changed since the
  // last render.
  if (cx && cx->width() == w && cx->height() == h && cx->threads() == threads) {
    cx->reset();
  } else {
    cx.reset();
    cx.emplace(w, h, threads);
  }
  // Needed on both paths: a new context has no mask store, and as the renderer owns this one, the
  // masks outlast a change of size.
  cx->keep_masks_in(masks_);

  // These are per-thread settings and are not put back afterwards, so each render sets both,
  // replacing what an earlier render on this thread left.
  thread_state::set_rich_black(options.rich_black);
  thread_state::set_plate(options.plate);
  items_drawn = 0;
  glyphs_drawn = 0;
  last_render_us = 0;
  offscreen_passes = 0;
  offscreen_pixels = 0;
  stories_.clear();
  nesting_ = 0;
  glyphs.advance_generation();

  if (options.background) {
    const auto& bg = *options.background;
    cx->set_transform(Affine::identity());
    // The four bytes are RGBA with straight alpha, scaled from 0..255 to 0..1.
    cx->set_paint(raster::Rgba{bg[0] / 255.0f, bg[1] / 255.0f, bg[2] / 255.0f, bg[3] / 255.0f});
    cx->fill_rect({0, 0, static_cast<double>(w), static_cast<double>(h)});
  }

  // A view that cannot be inverted has no visible area: only the background is drawn.
  const bool usable_view = invertible(view);
  if (usable_view) {
    // The square root of the determinant is the mean scale: a view stretching 4 across and 1 down
    // counts as 2. The floor keeps 1.0 / scale finite when the determinant underflows to 0.
    const double scale = std::max(std::sqrt(std::abs(view.determinant())), 1e-12);
    const Rect canvas_visible = map_rect(*view.inverse(), {0, 0, static_cast<double>(w), static_cast<double>(h)});
    for (const Placed& record : placed) {
      const Spread* spread = find_spread(doc, record.spread);
      if (spread == nullptr || !invertible(record.xf)) continue;
      // The visible area goes from pixels to canvas through the view's inverse, then to the
      // spread's own coordinates through the record's inverse, where the page boxes are.
      const Rect visible = map_rect(*record.xf.inverse(), canvas_visible);
      const Rect extent = page_extent(*spread);
      // Written as a negated overlap test so that a NaN bound skips the spread. With a right page
      // edge at 600, a visible area starting at x = 2500 still draws the spread (2600 > 2500), and
      // one starting at 2700 does not.
      if (!(extent.x0 - kPasteboard < visible.x1 && -kPasteboard < visible.y1 && extent.x1 + kPasteboard > visible.x0 &&
            extent.y1 + kPasteboard > visible.y0)) {
        continue;
      }
      DrawContext dc{&doc, compositions ? &compositions : nullptr, &options, view * record.xf, visible, 1.0 / scale,
                     cx->threads() > 0};
      // The document page number of the spread's first page, for its parent-page items.
      std::uint64_t first_page = 0;
      if (record.spread.kind == SpreadRef::Kind::doc) {
        // Counts from 0: with spreads of 1, 2 and 2 pages, the spread at index 2 starts at page 3.
        // The index is in range here because find_spread found the spread.
        for (std::size_t s = 0; s < record.spread.index; ++s) first_page += doc.spreads[s]->pages.size();
      }
      if (options.paper) draw_paper(*cx, doc, *spread, dc);

      // Runs from the last layer to the first, so layer 0 is recorded last and lies on top. Within
      // one layer, parent-page items come before the spread's own and so lie beneath them.
      for (std::size_t li = doc.layers.size(); li-- > 0;) {
        const Layer& layer = doc.layers[li];
        if (!layer.visible || (options.print_only && !layer.printable)) continue;
        if (record.spread.kind == SpreadRef::Kind::doc) {
          for (std::size_t pi = 0; pi < spread->pages.size(); ++pi) {
            const Page& page = spread->pages[pi];
            const std::optional<detail::ShownParent> parent = detail::shown_parent(doc, page);
            if (!parent) continue;
            const Affine shift = Affine::translate(parent->dx, 0);
            for (const Shared<Item>& item : parent->spread->items) {
              if (!doc.drawn_on_layer(*item, li) || !detail::draws_parent_item(*parent, page, *item)) continue;
              draw_item(*cx, dc, *item, shift, first_page + pi);
            }
          }
        }
        for (const Shared<Item>& item : spread->items) {
          if (doc.drawn_on_layer(*item, li)) draw_item(*cx, dc, *item, Affine::identity(), std::nullopt);
        }
      }
    }
  }

  // The last buffer given back large enough is drawn into: its memory is already the process's.
  std::vector<std::uint8_t> reuse;
  const std::size_t bytes = static_cast<std::size_t>(cx->width()) * cx->height() * 4;
  // Searches from the buffer given back most recently. If none has the capacity, reuse stays empty
  // and the context has to allocate.
  for (std::size_t i = kept_pixels_.size(); i-- > 0;) {
    if (kept_pixels_[i].capacity() < bytes) continue;
    reuse = std::move(kept_pixels_[i]);
    kept_pixels_.erase(kept_pixels_.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  // Rasterising happens here; until now calls were only recorded. The proof below works on
  // finished pixels, so it must follow.
  Rendered out = cx->render(std::move(reuse));

  if (usable_view && !placed.empty() && options.blend_space_preview && !options.plate &&
      doc.settings.blend_space == BlendSpace::cmyk) {
    std::shared_ptr<const cms::ProofLut> table;
    for (const Placed& record : placed) {
      const Spread* spread = find_spread(doc, record.spread);
      if (spread == nullptr) continue;
      const bool transparent = std::any_of(spread->items.begin(), spread->items.end(), [](const Shared<Item>& item) {
        return !item->hidden && item->involves_transparency();
      });
      if (!transparent) continue;
      const Rect px = map_rect(view * record.xf, page_extent(*spread));
      auto clamp_to = [](double v, std::uint32_t hi) {
        // NaN is replaced first because clamp would pass it on to the cast. Results lie in 0..hi,
        // so a spread wholly outside the image ends with an empty range and is skipped.
        return static_cast<std::uint32_t>(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, static_cast<double>(hi)));
      };
      // Rounds outwards to whole pixels: 10.2 to 20.5 becomes 10 up to, but not including, 21.
      const std::uint32_t x0 = clamp_to(std::floor(px.x0), w), y0 = clamp_to(std::floor(px.y0), h);
      const std::uint32_t x1 = clamp_to(std::ceil(px.x1), w), y1 = clamp_to(std::ceil(px.y1), h);
      if (x0 >= x1 || y0 >= y1) continue;
      // The table is fetched for the first spread that needs it and shared by the rest, so a
      // render without transparency never asks for it.
      if (!table) table = cms::active()->proof_lut(cms::ProofSetup{});
      detail::proof_pixels(out, *table, x0, y0, x1, y1);
    }
  }

  stories_.clear();
  context_ = std::move(cx);
  const auto elapsed = std::chrono::system_clock::now() - started;
  // The system clock can be set back during a render; a negative difference would become a huge
  // unsigned number, so it counts as 0.
  last_render_us = elapsed.count() > 0
                       ? static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count())
                       : 0;
  return out;
}

std::optional<Rendered> Renderer::render_page(const Document& doc, std::uint64_t page, bool bleed, double scale,
                                              const RenderOptions& options) {
  std::uint64_t first = 0;
  for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
    const Spread& spread = *doc.spreads[s];
    // first never exceeds page, so the subtraction cannot wrap. With spreads of 1 and 2 pages,
    // page 2 skips the first spread, then 2 - 1 = 1 picks the second page of the next.
    if (page - first >= spread.pages.size()) {
      first += spread.pages.size();
      continue;
    }
    const Page& p = spread.pages[page - first];
    double left = p.x, right = p.x + p.width, top = 0, bottom = p.height;
    if (bleed) {
      const auto& b = doc.settings.bleed;
      top -= b.top;
      bottom += b.bottom;
      // The outside bleed is on the left edge of a left page and on the right edge of any other.
      if (p.side == PageSide::left) {
        left -= b.outside;
        right += b.inside;
      } else {
        left -= b.inside;
        right += b.outside;
      }
    }
    const std::uint32_t w = pixel_count((right - left) * scale);
    const std::uint32_t h = pixel_count((bottom - top) * scale);
    // Refused here because render would silently crop the page instead. Both limits matter: 30,000
    // × 20,000 passes the side test but exceeds the pixel total.
    if (w > raster::kMaxSide || h > raster::kMaxSide || static_cast<std::uint64_t>(w) * h > raster::kMaxPixels) {
      log::warn(kRendererLogTarget, "page " + std::to_string(page) + " at " + shortest(scale) + " px/pt would be " +
                             std::to_string(w) + "\u00d7" + std::to_string(h) + " pixels: too large to render");
      return std::nullopt;
    }
    RenderOptions white = options;
    white.background = std::array<std::uint8_t, 4>{255, 255, 255, 255};
    const Placed one{SpreadRef::doc(s), Affine::identity()};
    // The whole spread is drawn, and the image size crops it to the page. Translation applies
    // first, taking (left, top) to the origin before scaling.
    return render(doc, std::span(&one, 1), w, h, Affine::scale(scale, scale) * Affine::translate(-left, -top), white);
  }
  // Reached when the page number is not below the document's page count.
  return std::nullopt;
}

namespace {

// Sets a renderer's composition source to `cache` for one render, putting the old source back after.
class CacheForRender {
 public:
  CacheForRender(CompositionSource& source, compose::cache::Cache& cache)
      : source_(source), saved_(std::exchange(source, [&cache](const Document& d, StoryId s, std::optional<std::uint64_t> page) {
          return cache.get(d, s, page);
        })) {}
  ~CacheForRender() { source_ = std::move(saved_); }
  CacheForRender(const CacheForRender&) = delete;
  CacheForRender& operator=(const CacheForRender&) = delete;

 private:
  CompositionSource& source_;
  CompositionSource saved_;
};

}  // namespace

Rendered Renderer::render(const Document& doc, compose::cache::Cache& cache, std::span<const Placed> placed,
                          std::uint32_t width, std::uint32_t height, const Affine& view, const RenderOptions& options) {
  // The guard needs a name: an unnamed temporary would restore the old source before the render
  // below ran.
  const CacheForRender use(compositions, cache);
  return render(doc, placed, width, height, view, options);
}

void Renderer::give_back(Rendered&& done) {
  if (done.pixels.capacity() == 0) return;
  // When the store is full, the buffer kept longest is dropped.
  if (kept_pixels_.size() >= kKeptPixels) kept_pixels_.erase(kept_pixels_.begin());
  kept_pixels_.push_back(std::move(done.pixels));
  // Clears width and height as well, so the caller is not left with a size that has no pixels
  // behind it.
  done = Rendered{};
}

std::optional<Rendered> Renderer::render_page(const Document& doc, compose::cache::Cache& cache, std::uint64_t page,
                                              bool bleed, double scale, const RenderOptions& options) {
  const CacheForRender use(compositions, cache);
  return render_page(doc, page, bleed, scale, options);
}

}  // namespace qv
