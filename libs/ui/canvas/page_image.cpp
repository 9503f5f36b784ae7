#include "ui/canvas/page_image.hpp"

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "compose/cache.hpp"
#include "doc/story/story.hpp"
#include "engine/session.hpp"
#include "render/damage.hpp"
#include "render/views.hpp"
#include "ui/app.hpp"
#include "ui/canvas/text_selection.hpp"
#include "ui/canvas/view.hpp"

namespace qv::ui::canvas {

// The storage `to` holds already is written over in place; pixels past it are appended as copies of
// the bytes, not first made zero by the vector's growth and then written again. A fresh band is as
// large as the texture (7 MB at 1440 × 900), and at the ci build's -Og that growth set each new pixel
// in a loop of its own, some 3 % of the interface tests' time; in any build it was a second pass over
// the memory.
void write_pixels(std::vector<Color32>& to, const std::uint8_t* from, std::size_t have, std::size_t count) {
  static_assert(sizeof(Color32) == 4 && alignof(Color32) == 1 && std::is_trivially_copyable_v<Color32>);
  have = std::min(have, count * 4);
  if (to.size() > count) to.resize(count);
  const std::size_t held = to.size();
  const std::size_t whole = have / 4;  // the pixels the bytes give in full
  if (whole > held) {
    to.reserve(count);
    const auto* pixels = reinterpret_cast<const Color32*>(from);
    to.insert(to.end(), pixels + held, pixels + whole);
  }
  to.resize(count);  // the pixels past the bytes, zero
  auto* out = reinterpret_cast<std::uint8_t*>(to.data());
  const std::size_t held_bytes = held * 4, over = std::min(have, held_bytes);
  if (over > 0) std::memcpy(out, from, over);
  if (over < held_bytes) std::memset(out + over, 0, held_bytes - over);
  // The bytes of a last pixel the buffer gives in part, past the storage held.
  if (have > held_bytes && have % 4 != 0) std::memcpy(out + whole * 4, from + whole * 4, have % 4);
}


namespace {

constexpr double kZoomTolerance = 1e-9;
// A current texture covers the canvas within this many screen points; a pending job must exactly.
constexpr float kCoverTolerance = 0.5f;

PageTexture& texture_of(DesignApp& app) {
  return app.panes.canvas.page();
}

bool sync_render(const DesignApp& app) {
  return (app.hooks.getenv ? app.hooks.getenv("QUORVEL_SYNC_RENDER") : std::getenv("QUORVEL_SYNC_RENDER")) !=
         nullptr;
}

// The canvas's side that a texture can cover: all of it unless the graphics card's limit is smaller.
Vec2 coverable(Rect rect, float ppp, std::uint32_t max_side) {
  const float most = static_cast<float>(max_side) / ppp;
  return {std::min(rect.width(), most), std::min(rect.height(), most)};
}

// Whether the image of `p` covers the canvas of the view within `tolerance` screen points.
bool covers(const TextureParams& p, const View& view, Vec2 canvas, float tolerance) {
  const double zoom = clamp_zoom(view.zoom);
  const double ox = (view.origin.first - p.origin.x) * zoom, oy = (view.origin.second - p.origin.y) * zoom;
  return ox >= -tolerance && oy >= -tolerance && p.size.x + tolerance >= ox + canvas.x &&
         p.size.y + tolerance >= oy + canvas.y;
}

bool same_document(const TextureParams& a, const TextureParams& b) {
  return a.uid == b.uid && a.snapshot == b.snapshot && a.revision == b.revision && a.preview == b.preview;
}

// The same region drawn the same way, whatever the document.
bool same_place(const TextureParams& a, const TextureParams& b) {
  return a.parent_mode == b.parent_mode && a.layout == b.layout && a.ppp == b.ppp &&
         std::abs(a.zoom - b.zoom) < kZoomTolerance;
}

bool same_drawing(const TextureParams& a, const TextureParams& b) { return same_document(a, b) && same_place(a, b); }

// `r` as the pixels of `img`, whose storage is reused; pixels past the end of a short buffer are zeros.
void fill_color_image(ColorImage& img, const Rendered& r) {
  img.width = r.width;
  img.height = r.height;
  write_pixels(img.pixels, r.pixels.data(), r.pixels.size(), std::size_t(r.width) * r.height);
}

// The box of the pixels of rows [y0, y1) of `img` that are not zero; x0 == x1 when there is none.
// It reads only the rows and columns outside what it finds, and those eight bytes at a time: a page
// in the middle of a canvas image at 1440 × 900 costs some 0.4 ms, over the bands it comes in.
// As below, of `w` pixels a row of four bytes each at `pixels`, row 0 first.
PageTexture::Fresh inked(const std::uint8_t* pixels, std::uint32_t w, std::uint32_t y0, std::uint32_t y1) {
  constexpr std::uint32_t kBlock = 16;  // pixels read together before looking for the one inked
  const auto clear = [&](std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* c = pixels + (std::size_t(y) * w + x) * 4;
    return (c[0] | c[1] | c[2] | c[3]) == 0;
  };
  // Whether any of the pixels [a, b) of row y is not zero.
  const auto any = [&](std::uint32_t y, std::uint32_t a, std::uint32_t b) {
    const std::uint8_t* p = pixels + std::size_t(y) * w * 4;
    std::size_t i = std::size_t(a) * 4;
    const std::size_t end = std::size_t(b) * 4;
    std::uint64_t v = 0;
    for (; i + 8 <= end; i += 8) {
      std::uint64_t q = 0;
      std::memcpy(&q, p + i, sizeof q);
      v |= q;
    }
    for (; i < end; ++i) v |= p[i];
    return v != 0;
  };
  // The first pixel of [a, b) in row y that is not zero; b when there is none.
  const auto first = [&](std::uint32_t y, std::uint32_t a, std::uint32_t b) {
    for (; a < b; a += kBlock) {
      if (!any(y, a, std::min(b, a + kBlock))) continue;
      while (clear(a, y)) ++a;
      return a;
    }
    return b;
  };
  // One past the last pixel of [a, b) in row y that is not zero; a when there is none.
  const auto last = [&](std::uint32_t y, std::uint32_t a, std::uint32_t b) {
    while (b > a) {
      const std::uint32_t from = b - std::min(b - a, kBlock);
      if (!any(y, from, b)) {
        b = from;
        continue;
      }
      while (clear(b - 1, y)) --b;
      return b;
    }
    return a;
  };
  while (y0 < y1 && !any(y0, 0, w)) ++y0;
  while (y1 > y0 && !any(y1 - 1, 0, w)) --y1;
  if (y0 == y1) return {};
  std::uint32_t x0 = w, x1 = 0;
  for (std::uint32_t y = y0; y < y1; ++y) {
    x0 = first(y, 0, x0);
    x1 = last(y, std::max(x0, x1), w);
  }
  return {x0, y0, std::max(x0, x1), y1};
}

PageTexture::Fresh inked(const ColorImage& img, std::uint32_t y0, std::uint32_t y1) {
  static_assert(sizeof(Color32) == 4 && alignof(Color32) == 1);
  return inked(reinterpret_cast<const std::uint8_t*>(img.pixels.data()), img.width, y0, y1);
}

// `box` widened by `more`; an empty `more` adds nothing.
PageTexture::Fresh widened(const PageTexture::Fresh& box, const PageTexture::Fresh& more) {
  if (more.x0 >= more.x1 || more.y0 >= more.y1) return box;
  if (box.x0 >= box.x1 || box.y0 >= box.y1) return more;
  return {std::min(box.x0, more.x0), std::min(box.y0, more.y0), std::max(box.x1, more.x1), std::max(box.y1, more.y1)};
}

// `image` into the texture at (x, y), the texture's ink widened to take it, all of it in this frame. Its
// rows pass through `band` (at most upload_band_bytes at a time, its storage kept from frame to frame)
// rather than through an image of their own: a worker's patch after a keystroke that moved a table's rows
// is as large as the texture (7 MB in a window of 1440 × 900), and a fresh allocation of that size, its
// pages faulted in and zeroed by the kernel, took 9-15 ms of the frame it arrived in on two cores. Pixels
// past the end of a short buffer are zeros, as fill_color_image makes them; an image that does not fit in the
// texture is left out, as the graphics layer leaves it.
void patch_texture(Context& ctx, PageTexture& t, std::uint32_t x, std::uint32_t y, const Rendered& image) {
  const std::uint32_t w = image.width, h = image.height;
  if (t.ink) *t.ink = widened(*t.ink, {x, y, x + w, y + h});
  const std::optional<TextureInfo> info = t.texture ? ctx.textures().info(t.texture) : std::nullopt;
  if (!info || !region_fits(*info, x, y, w, h)) return;
  static_assert(sizeof(Color32) == 4 && alignof(Color32) == 1);
  const std::size_t row_bytes = std::size_t(w) * 4;
  const std::uint32_t step =
      static_cast<std::uint32_t>(std::clamp<std::uint64_t>(t.upload_band_bytes / row_bytes, 1, h));
  ColorImage& band = t.band;
  for (std::uint32_t row = 0; row < h;) {
    const std::uint32_t rows = std::min(step, h - row);
    band.width = w;
    band.height = rows;
    const std::size_t from = row_bytes * row, bytes = row_bytes * rows;
    const std::size_t have = image.pixels.size() > from ? std::min(bytes, image.pixels.size() - from) : 0;
    write_pixels(band.pixels, image.pixels.data() + std::min(from, image.pixels.size()), have,
                 std::size_t(w) * rows);
    ctx.textures().update_region(t.texture, x, y + row, band);
    row += rows;
  }
}

// The rendered image as the whole texture (made on first use). It passes through `band`'s storage:
// an image of its own, as large as the texture, was a fresh allocation each whole render.
void set_texture(Context& ctx, PageTexture& t, const Rendered& rendered) {
  const std::uint32_t w = rendered.width, h = rendered.height;
  const std::optional<TextureInfo> info = t.texture ? ctx.textures().info(t.texture) : std::nullopt;
  if (t.ink && info && info->width == w && info->height == h && w > 0 &&
      rendered.pixels.size() == std::size_t(w) * h * 4) {
    // Outside the texels the texture may have inked and those the image inks, both are zero: only the
    // box over the two is written. A page fitted in the canvas inks a fifth of the texture, and the
    // texture's 7 MB at 1440 × 900, copied into `band` and handed to the graphics layer, were most of
    // the first document's first frame after its render.
    const PageTexture::Fresh now = inked(rendered.pixels.data(), w, 0, h);
    const PageTexture::Fresh box = widened(*t.ink, now);
    t.ink = now;
    if (box.x0 >= box.x1 || box.y0 >= box.y1) return;
    ColorImage& img = t.band;
    img.width = box.x1 - box.x0;
    img.height = box.y1 - box.y0;
    img.pixels.resize(std::size_t(img.width) * img.height);
    auto* to = reinterpret_cast<std::uint8_t*>(img.pixels.data());
    const std::size_t row_bytes = std::size_t(img.width) * 4;
    for (std::uint32_t y = box.y0; y < box.y1; ++y) {
      std::memcpy(to + row_bytes * (y - box.y0), rendered.pixels.data() + (std::size_t(y) * w + box.x0) * 4, row_bytes);
    }
    ctx.textures().update_region(t.texture, box.x0, box.y0, img);
    return;
  }
  ColorImage& img = t.band;
  fill_color_image(img, rendered);
  t.ink = img.pixels.size() == std::size_t(img.width) * img.height ? std::optional(inked(img, 0, img.height))
                                                                     : std::nullopt;
  if (t.texture && ctx.textures().info(t.texture)) {
    ctx.textures().update(t.texture, img);
  } else {
    // Handed over: textures kept in memory take the band's storage, the graphics layer's copy it, and
    // the band, scratch from here on, is filled again before it is next read.
    t.texture = ctx.textures().create(std::move(img), TextureOptions{true, true});
  }
}

// Hands the next band of the arriving image to `back`; true once the whole image is there. An image
// the bands cannot take (no second texture, or pixels that are not the image's size) goes to the
// texture whole, as it did before there were bands.
bool hand_over_band(Context& ctx, PageTexture& t) {
  PageTexture::Arriving& a = *t.arriving;
  const std::uint32_t w = a.image.width, h = a.image.height;
  const std::size_t row_bytes = std::size_t(w) * 4;
  const auto whole = [&] {
    set_texture(ctx, t, a.image);
    return true;
  };
  if (w == 0 || h == 0 || a.image.pixels.size() != row_bytes * h) return whole();
  Textures& textures = ctx.textures();
  if (a.rows == 0) {
    const std::optional<TextureInfo> info = t.back ? textures.info(t.back) : std::nullopt;
    if (!info || info->width != w || info->height != h) {
      if (t.back) textures.free(t.back);
      t.back = textures.reserve(w, h, TextureOptions{true, true});
    }
    if (!t.back) return whole();
    t.back_ink = PageTexture::Fresh{};
  }
  const std::uint32_t rows = static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(t.upload_band_bytes / row_bytes, 1, h - a.rows));
  ColorImage& band = t.band;
  band.width = w;
  band.height = rows;
  write_pixels(band.pixels, a.image.pixels.data() + row_bytes * a.rows, row_bytes * rows, std::size_t(w) * rows);
  // `back_ink` is known from the first band on (set above): each band widens it by its own ink.
  PageTexture::Fresh in = inked(band, 0, rows);
  in.y0 += a.rows;
  in.y1 += a.rows;
  t.back_ink = widened(*t.back_ink, in);
  textures.update_region(t.back, 0, a.rows, band);
  a.rows += rows;
  if (a.rows < h) return false;
  std::swap(t.texture, t.back);
  std::swap(t.ink, t.back_ink);
  return true;
}

// The texture shows the document of `wanted` from now on, its region as it was rendered.
void adopt(PageTexture& t, const DocState& state, const TextureParams& wanted) {
  if (t.current) {
    t.current->uid = wanted.uid;
    t.current->snapshot = wanted.snapshot;
    t.current->revision = wanted.revision;
    t.current->preview = wanted.preview;
  }
  t.shown = state.document;
  t.shown_part.reset();
  t.pending.reset();
  t.pending_patch.reset();
}

// The rows of the patch waited for are in the texture (`box`, texture pixels x0, y0, x1, y1), which
// shows its document from then on, or once the patch's rows off screen have come too (they go to the
// worker now).
void patch_came(DesignApp& app, PageTexture& t, const PageTexture::Fresh& box) {
  PageTexture::PendingPatch p = std::move(*t.pending_patch);
  if (p.rest && (!t.worker || t.worker->ended())) {
    // The rows off screen will not come: the texture shows the document it showed, but for the rows
    // drawn since, which the next patch from there draws again with the rest.
    t.pending_patch.reset();
    return;
  }
  if (p.rest) {
    render_worker::Job job = std::move(*p.rest);
    const PageTexture::Fresh drawn = widened(p.drawn.value_or(PageTexture::Fresh{}), box);
    job.seq = ++t.jobs;
    t.pending_patch = PageTexture::PendingPatch{job.seq, p.params, std::move(p.snapshot), drawn.x0, drawn.y1, drawn,
                                                std::nullopt, true};
    t.pending_patch->in_part = std::move(p.in_part);
    t.worker->submit(std::move(job));
    return;
  }
  t.current->uid = p.params.uid;
  t.current->snapshot = p.params.snapshot;
  t.current->revision = p.params.revision;
  t.current->preview = p.params.preview;
  if (t.whole_owed && t.whole_owed->of(p.snapshot)) t.whole_owed->handed_back = true;
  t.shown = p.snapshot;
  t.shown_part.reset();
  if (p.in_part) t.shown_part = PageTexture::ShownPart{t.shown.shared(), std::move(*p.in_part)};
  t.pending_patch.reset();
  ++t.counts.patches;
  ++t.counts.worker_patches;
  ++app.frame_state.patches;
}

// The worker's pixels of the patch waited for into the texture (patch_came).
void take_patch(DesignApp& app, Context& ctx, PageTexture& t, const Rendered& image) {
  const PageTexture::PendingPatch& p = *t.pending_patch;
  const PageTexture::Fresh box{p.x0, p.y0, p.x0 + image.width, p.y0 + image.height};
  patch_texture(ctx, t, p.x0, p.y0, image);
  patch_came(app, t, box);
}

// What the worker does to set `story` whole in `document` after an image drew it from its
// composition in part (PageTexture::WholeOwed): unless the frame took it over first.
std::function<void()> set_whole_later(const DesignApp& app, const PageTexture& t, Shared<Document> document,
                                      StoryId story, std::shared_ptr<std::atomic<int>> step) {
  using Owed = PageTexture::WholeOwed;
  return [cache = app.session().cache, document = std::move(document), story, step = std::move(step),
          hold = t.compose_whole] {
    const std::function<void()> set = [&] {
      int was = Owed::kWaiting;
      if (!step->compare_exchange_strong(was, Owed::kSetting, std::memory_order_acq_rel)) return;  // taken
      (void)cache->get(*document, story);
      step->store(Owed::kMade, std::memory_order_release);
      step->notify_all();
    };
    if (hold) {
      hold(set);
    } else {
      set();
    }
  };
}

// The story the first image of a document draws from its composition set only through the frames
// the image shows (Cache::get_through_from_start): of the stories with frames in the texture's
// region, the one threaded through the most frames, when it is long enough to be set in part. A long
// story opened had the first image wait for its whole composition, 156 pages of it for a book whose
// image shows two; the rest is the worker's to set after.
std::optional<Renderer::InPart> first_in_part(Context& ctx, compose::cache::Cache& cache, const Document& doc,
                                              const std::shared_ptr<const tools::CanvasLayout>& layout,
                                              const TextureParams& region) {
  const qv::Rect box{region.origin.x, region.origin.y, region.origin.x + region.size.x / region.zoom,
                     region.origin.y + region.size.y / region.zoom};
  const Story* longest = nullptr;
  StoryId id;
  std::size_t last = 0;
  for (const StoryShown& s : stories_shown(ctx, doc, *layout, box, nullptr, layout, "canvas_first_image_stories")) {
    const Story* story = doc.story(s.story);
    if (!story || !s.frames || s.frames->frames.empty()) continue;
    if (!longest || story->frames.size() > longest->frames.size()) {
      longest = story;
      id = s.story;
      last = s.frames->last();
    }
  }
  if (!longest) return std::nullopt;
  compose::cache::Through got = cache.get_through_from_start(doc, id, last);
  if (!got.composed || got.whole()) return std::nullopt;
  return Renderer::InPart{id, std::move(got.composed), got.exact};
}

// A whole render of the wanted region on the interface thread. The first image of a document, with a
// worker to set the rest, draws its longest story from the composition through the frames it shows.
void render_full(DesignApp& app, Context& ctx, PageTexture& t, const DocState& state,
                 const std::shared_ptr<const tools::CanvasLayout>& layout, const TextureParams& region, bool first) {
  std::optional<render_worker::Job> job = render_texture(app, layout->slots, region);
  if (!job) return;
  const double start = now_ms();
  compose::cache::Cache* const cache = app.session().cache.get();
  const bool has_worker = t.worker && !t.worker->ended();
  if (first && has_worker && cache && state.document) {
    job->in_part = first_in_part(ctx, *cache, *state.document, layout, region);
  }
  Rendered image = render_worker::render(t.main, *job);
  if (job->in_part) {
    // The worker sets the story whole after this render, which has the cores meanwhile; an edit coming
    // before then compares the document shown through the composition in part (shown_part).
    auto step = std::make_shared<std::atomic<int>>(PageTexture::WholeOwed::kWaiting);
    t.whole_owed = PageTexture::WholeOwed{state.document, job->in_part->story, step, true};
    t.worker->post(set_whole_later(app, t, state.document, job->in_part->story, std::move(step)));
    ++t.counts.full_in_part;
  }
  DisplayViews::of(app).apply(image);
  set_texture(ctx, t, image);
  t.main.give_back(std::move(image));  // the next whole render draws into these pixels
  t.current = region;
  t.shown = state.document;
  t.shown_part.reset();
  if (job->in_part) t.shown_part = PageTexture::ShownPart{t.shown.shared(), std::move(*job->in_part)};
  t.pending.reset();
  t.pending_patch.reset();
  t.fresh.reset();
  ++t.jobs;
  ++t.counts.full;
  app.frame_state.render_ms = now_ms() - start;
}

// Whole: no patch can show the edit, so the texture is rendered again whole: in the frame, or with
// WholeOnWorker by the worker while the frames show the texture as it was, as for any edit made
// while no text is typed. That is where the spreads moved on the canvas (a page moved, added or
// taken out, a spread turned) or the damage cannot be bounded (page numbers that change with a
// moved page, a style); a whole render in the frame took 17 ms for the sample magazine's spread
// after each page dragged in the Pages panel.
enum class Patched { Done, Whole, WholeOnWorker };

// The texture's pixels under the canvas (a view not turned, at any zoom), within its size.
PageTexture::Fresh on_screen(const TextureParams& p, const View& view, Vec2 canvas) {
  const double k = p.zoom * p.ppp, across = p.zoom / clamp_zoom(view.zoom) * p.ppp;
  const double ox = (view.origin.first - p.origin.x) * k, oy = (view.origin.second - p.origin.y) * k;
  const auto at = [](double v, std::uint32_t most) {
    return static_cast<std::uint32_t>(std::clamp(v, 0.0, static_cast<double>(most)));
  };
  return {at(std::floor(ox), p.width), at(std::floor(oy), p.height), at(std::ceil(ox + double(canvas.x) * across), p.width),
          at(std::ceil(oy + double(canvas.y) * across), p.height)};
}

bool inside(const PageTexture::Fresh& a, const PageTexture::Fresh& b) {
  return a.x0 >= b.x0 && a.y0 >= b.y0 && a.x1 <= b.x1 && a.y1 <= b.y1;
}

// Whether the canvas shows only pixels of the texture that show its document.
bool fresh_on_screen(const PageTexture& t, const View& view, Vec2 canvas) {
  return !t.fresh || !t.current || ((view.rotation & 3) == 0 && inside(on_screen(*t.current, view, canvas), *t.fresh));
}

// The whole texture of `region` to the worker, for the document of `state`.
void submit(DesignApp& app, PageTexture& t, const DocState& state, const tools::CanvasLayout& layout,
            const TextureParams& region) {
  if (!t.worker || t.worker->ended()) return;
  std::optional<render_worker::Job> job = render_texture(app, layout.slots, region);
  if (!job) return;
  job->seq = ++t.jobs;
  // The soft proof is the worker's work too, not the frame's.
  job->finish = [views = DisplayViews::of(app)](Rendered& image) { views.apply(image); };
  t.pending = PageTexture::Pending{job->seq, region, state.document};
  t.pending_patch.reset();  // the worker's next image covers all of it
  ++t.counts.submitted;
  t.worker->submit(std::move(*job));
}

// When the frame running began: its logic step's start (the control requests, the files landed and
// the shortcuts run there, before the interface pass and the key's command in it), else its pass's
// while one runs, else `now`. A deadline counted from the pass alone left out the logic step's work,
// and the frame ended that much later than its deadline meant it to.
double frame_began(const DesignApp& app, double now) {
  double at = now;
  for (const double t : {app.frame_state.logic_start_ms, app.frame_state.pass_start_ms}) {
    if (t > 0 && t <= now) at = std::min(at, t);
  }
  return at;
}

// The bands of the pending patch's rows below the frame's own (PendingPatch::Shared): those rendered
// since go into the texture, and this thread renders those nobody took while each fits in three
// quarters of the time left before `patch_deadline_ms` after `start` and in what is left of
// `budget_ms` (at the cost the patch was split by), waiting for the rest until `deadline` (none: it
// waits for nothing). True once every band is in, the patch then taken as the worker's rows are
// (patch_came); while some are left that nobody took and a frame has time for one, the next frame is
// asked for.
bool share_bands(DesignApp& app, Context& ctx, PageTexture& t, double start, double budget_ms,
                 std::optional<std::chrono::steady_clock::time_point> deadline) {
  const PageTexture::PendingPatch::Shared s = *t.pending_patch->shared;
  render_worker::Bands& bands = *s.bands;
  const auto take_in = [&] {
    for (auto& [b, drawn] : bands.collect()) {
      s.finish(drawn);
      patch_texture(ctx, t, t.pending_patch->x0, s.y + b.from, drawn);
      t.patch.give_back(std::move(drawn));
    }
    const std::uint32_t y = s.y + bands.collected_rows();
    t.pending_patch->y0 = y;
    if (t.pending_patch->drawn) t.pending_patch->drawn->y1 = std::max(t.pending_patch->drawn->y1, y);
  };
  take_in();
  const double band_ms = s.ns_per_pixel * double(bands.width()) * double(bands.band_rows()) / 1e6;
  const std::uint16_t helpers = std::exchange(t.patch.threads, 0);  // the worker has a core of its own
  while (s.ns_per_pixel > 0 && band_ms <= std::min(budget_ms, 0.75 * (t.patch_deadline_ms - (now_ms() - start)))) {
    const std::optional<render_worker::Bands::Band> b = bands.take();
    if (!b) break;
    bands.put(*b, render_worker::render(t.patch, render_worker::Bands::band_job(s.job, *b)));
    budget_ms -= band_ms;
  }
  t.patch.threads = helpers;
  // A wait that sleeps and times out notes how late past its deadline the thread came back.
  if (deadline) {
    const bool sleeps = *deadline > std::chrono::steady_clock::now();
    if (!bands.wait_rendered(*deadline) && sleeps) {
      const auto late = std::chrono::steady_clock::now() - *deadline;
      t.wake_late_ms = std::max(0.0, std::chrono::duration<double, std::milli>(late).count());
      t.wake_late_at = now_ms();
    }
  }
  take_in();
  if (bands.all_collected()) {
    const std::uint32_t x0 = t.pending_patch->x0;
    patch_came(app, t, {x0, s.y, x0 + bands.width(), s.y + bands.height()});
    return true;
  }
  if (s.ns_per_pixel > 0 && band_ms <= 0.75 * t.patch_deadline_ms && !bands.all_taken()) ctx.request_repaint();
  return false;
}

// Notes what a render of `pixels` on the interface thread took. Small renders, whose fixed costs
// would stand for their pixels', are passed over.
void note_patch_cost(PageTexture& t, double ms, std::uint64_t pixels) {
  if (pixels < 4096 || !(ms >= 0)) return;
  const double v = ms * 1e6 / static_cast<double>(pixels);
  t.patch_ns_per_pixel = t.patch_ns_per_pixel > 0 ? 0.7 * t.patch_ns_per_pixel + 0.3 * v : v;
}

// An edit at the same zoom: the damaged rectangles rendered again into the texture, at once or by the
// worker, or Whole when that cannot be done. Damage over half the texture is rendered where it is on
// screen, the rest left to the worker (but a large patch of text goes to the worker whole); without a
// worker (or in a turned view) that is Whole too.
Patched patch(DesignApp& app, Context& ctx, PageTexture& t, const DocState& state, const tools::CanvasLayout& layout,
              const TextureParams& region, const View& view, Vec2 canvas) {
  if (!t.current || !t.shown || !t.texture) return Patched::Whole;
  const TextureParams& cur = *t.current;
  if (cur.uid != region.uid || cur.preview != region.preview || cur.parent_mode != region.parent_mode ||
      cur.ppp != region.ppp || !covers(cur, view, canvas, kCoverTolerance) || !fresh_on_screen(t, view, canvas)) {
    return Patched::Whole;
  }
  // Typing shows its text in its key's frame, as it always has: its rare whole renders stay there.
  const bool typing = state.selection.text && !state.interaction &&
                      !(state.document && t.not_typed.lock() == state.document);
  const bool has_worker = t.worker && !t.worker->ended();
  const Patched whole = has_worker && !typing ? Patched::WholeOnWorker : Patched::Whole;
  // The new text is set only as far as the canvas shows it (and the texture holds), as the selection
  // layer reads it: the rest of a long story is set by whoever draws it (the worker).
  const Rect at_origin = Rect::from_min_size(Pos2{0, 0}, canvas);
  // A texture made for a larger canvas stays while it covers this one (a panel docked beside the
  // canvas): the text is read as far as it holds it too, so that none of its pixels keeps old text.
  const qv::Rect box = shown_box(Xf::of(view, at_origin), at_origin)
                           .united({cur.origin.x, cur.origin.y, cur.origin.x + cur.size.x / cur.zoom,
                                    cur.origin.y + cur.size.y / cur.zoom});
  // A patch drew the story typed in from its composition in part, and the worker has not set it whole
  // yet. While the cache holds that composition the damage compares the document shown through it,
  // as far as the canvas shows it: nothing is set here, and the owed composition stays the worker's
  // (no keystroke writes that document's text in place meanwhile: write_in_place_holds refuses it).
  // Otherwise the frame sets the story here, before the damage compares the document shown through
  // it. It does so even while the worker's own composition is under way, rather than wait for it: the
  // worker runs at a lower priority, and on a loaded machine the processes beside it left it so little
  // of its core that the frame waited 12-25 ms for a composition of 3 ms. The cache lets two threads
  // set one story at once (the first insertion stays, and both get it). (No keystroke wrote that
  // document's text in place meanwhile: write_in_place_holds refuses it, and the engine refuses any
  // write while the worker's lookup reads.)
  compose::cache::Cache* const cache = app.session().cache.get();
  const std::shared_ptr<const Document> shown_doc = t.shown.shared();
  // The composition in part the document shown had `story` drawn from, when the texture keeps it.
  const auto drawn_from = [&](StoryId story) -> compose::ComposedRef {
    if (!t.shown_part || t.shown_part->part.story != story || !shown_doc || t.shown_part->document.lock() != shown_doc)
      return nullptr;
    return t.shown_part->part.composed;
  };
  if (t.whole_owed && cache && t.whole_owed->of(shown_doc) && drawn_from(t.whole_owed->story)) {
    // Left to the worker.
  } else if (const std::optional<PageTexture::WholeOwed> owed = std::exchange(t.whole_owed, std::nullopt);
             owed && cache && owed->of(shown_doc)) {
    std::atomic<int>& step = *owed->step;
    int was = PageTexture::WholeOwed::kWaiting;
    if (step.compare_exchange_strong(was, PageTexture::WholeOwed::kTaken, std::memory_order_acq_rel) ||
        was == PageTexture::WholeOwed::kSetting) {
      (void)cache->get(*t.shown, owed->story);
    }
  }
  if (cur.layout != region.layout) return whole;
  const double start = now_ms();
  // The deadline of a large patch of text counts from the frame's start, the key's command included.
  const double began = frame_began(app, start);
  // The document shown may be the one a keystroke wrote its text over: its text from before is read
  // through the write's note.
  std::optional<damage::WrittenText> written;
  if (const std::optional<DocState::WrittenOver>& w = state.written_over; w && w->document.lock() == t.shown.shared()) {
    written = damage::WrittenText{w->story, w->at, w->added, w->removed};
  }
  // The frame of the story typed in up to which the canvas shows it, as the damage found it.
  const std::optional<TextSel>& typed_in = state.selection.text;
  std::optional<std::size_t> typed_shown;
  const std::optional<std::vector<damage::Entry>> damage = damage::damage_with(
      *t.shown, *state.document, cache,
      [&](StoryId id) -> std::size_t {
        const Story* story = state.document->story(id);
        const std::size_t frame = story ? last_frame_shown(ctx, *state.document, layout.slots, *story, box) : 0;
        if (typed_in && id == typed_in->story) typed_shown = frame;
        return frame;
      },
      written ? &*written : nullptr, drawn_from);
  if (!damage) return whole;
  const double k = static_cast<double>(cur.ppp) * cur.zoom;
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const damage::Entry& e : *damage) {
    const tools::SpreadSlot* slot = layout.slot(e.spread);
    const qv::Rect r = tools::mapped_box(slot ? slot->xf : Affine::identity(), e.rect);
    const double ex0 = std::floor((r.x0 - cur.origin.x) * k) - 1, ey0 = std::floor((r.y0 - cur.origin.y) * k) - 1;
    const double ex1 = std::ceil((r.x1 - cur.origin.x) * k) + 1, ey1 = std::ceil((r.y1 - cur.origin.y) * k) + 1;
    // An area wholly off the texture changes none of its pixels (the frames of a long story far from
    // the screen): it must not stretch the patch out to the texture's edge.
    if (!(ex1 > 0 && ey1 > 0 && ex0 < double(cur.width) && ey0 < double(cur.height))) continue;
    x0 = std::min(x0, ex0);
    y0 = std::min(y0, ey0);
    x1 = std::max(x1, ex1);
    y1 = std::max(y1, ey1);
  }
  x0 = std::max(x0, 0.0);
  y0 = std::max(y0, 0.0);
  x1 = std::min(x1, static_cast<double>(cur.width));
  y1 = std::min(y1, static_cast<double>(cur.height));
  if (!(x0 < x1 && y0 < y1)) {
    adopt(t, state, region);
    if (t.fresh) submit(app, t, state, layout, region);
    ++t.counts.adopted;
    return Patched::Done;
  }
  // Text edited outside a gesture is patched in the same frame, so that the caret stays with its text,
  // unless the patch is large (a paragraph break or a join moves every later line): rendering that
  // alone would take the frame, so the worker renders the rows below its top while the frame renders
  // the top and waits for them. (One row is never split: it renders here.)
  const double area = (x1 - x0) * (y1 - y0);
  const bool to_worker = has_worker && !t.fresh && (!typing || (area > double(t.worker_patch_pixels) && y1 - y0 >= 2));
  // Over half the texture, unless it is text's for the worker: with a worker, the part on screen now
  // and the whole texture on the worker; never when the canvas already shows pixels left for it.
  std::optional<PageTexture::Fresh> screen;
  if (area > 0.5 * double(cur.width) * double(cur.height) && !(typing && to_worker)) {
    if (!has_worker || (view.rotation & 3) != 0) return Patched::Whole;
    screen = on_screen(cur, view, canvas);
    x0 = std::max(x0, double(screen->x0));
    y0 = std::max(y0, double(screen->y0));
    x1 = std::min(x1, double(screen->x1));
    y1 = std::min(y1, double(screen->y1));
    if (!(x0 < x1 && y0 < y1)) return Patched::Whole;
  }
  std::optional<render_worker::Job> job = render_texture(app, layout.slots, cur);
  if (!job) return Patched::Whole;
  job->transform = Affine::translate(-x0, -y0) * job->transform;
  job->width = static_cast<std::uint32_t>(x1 - x0);
  job->height = static_cast<std::uint32_t>(y1 - y0);
  if (to_worker && !screen) {
    const DisplayViews views = DisplayViews::of(app);
    job->finish = [views](Rendered& image) { views.apply(image); };
    t.pending.reset();
    if (!typing) {
      // A gesture's step, an edit made while no text is being edited (an undo of a move, a nudge, a
      // panel's change): the worker renders it (and a whole texture it was waiting for gives way, as a
      // patch at once would drop it), and the texture shows the document it showed until then.
      job->seq = ++t.jobs;
      t.pending_patch = PageTexture::PendingPatch{job->seq, region, state.document, static_cast<std::uint32_t>(x0),
                                                  static_cast<std::uint32_t>(y0), std::nullopt};
      t.worker->submit(std::move(*job));
      return Patched::Done;
    }
    // A large patch of text: its top rows, where the edit begins, are rendered here while the worker
    // renders the rows below them down to the canvas's bottom edge, and the frame waits for those
    // until its deadline; the rows below the canvas go to the worker after them. Of the rows on screen
    // each takes half, so that the two renders end together, but the frame no more than
    // kFramePatchPixels, nor than it has time for, so that its own render ends before its deadline.
    // Bands of one patch give the bytes of the patch rendered at once, as a patch gives those of a
    // whole render. When the worker's rows come too late, the texture shows the text as it was below
    // the frame's rows until they come; edits made meanwhile wait for them.
    // Both bands draw the story typed in from the composition the damage read, set only a few frames
    // past what the canvas shows (its frames beyond those from the whole composition, which the cache
    // sets then): setting again the rest of a 300-page story after a line that moved all the text
    // after it costs some 3 ms, which would come before either band. The worker sets it whole once
    // the patch's rows are in, for the next edit's damage. Without a composition in part it is set
    // whole here, before either band reads it: each would set it otherwise, both at once.
    std::optional<Renderer::InPart> in_part;
    if (typed_in && !typed_in->cell && state.document && cache) {
      compose::cache::Through got;
      if (typed_shown) got = cache->get_through(*state.document, typed_in->story, *typed_shown);
      if (got.composed && !got.whole()) {
        in_part = Renderer::InPart{typed_in->story, std::move(got.composed), got.exact};
      } else if (!got.composed) {
        (void)cache->get(*state.document, typed_in->story);
      }
    }
    const auto px0 = static_cast<std::uint32_t>(x0), py0 = static_cast<std::uint32_t>(y0);
    const auto width = static_cast<std::uint32_t>(x1 - x0), rows = static_cast<std::uint32_t>(y1 - y0);
    const PageTexture::Fresh seen = on_screen(cur, view, canvas);
    // The rows down to the canvas's bottom edge (at least two, so that each band has one).
    const std::uint32_t shown_rows = std::clamp<std::uint32_t>(seen.y1 > py0 ? seen.y1 - py0 : 0, 2, rows);
    // No more than the frame renders in three quarters of the time left before its deadline, nor in
    // half of its rendering budget, at what its patches cost lately: the bands after them take the
    // rest of the budget, each once the time left is known again.
    // Before any patch was measured its pixels are taken at kUnmeasuredNsPerPixel for the budget: the
    // first large patch after the caret came had the frame render 64,000 pixels, 12 to 16 ms on busy
    // cores.
    const double ns_per_pixel = t.patch_ns_per_pixel;
    double frame_pixels = std::min(static_cast<double>(kFramePatchPixels),
                                   0.5 * kFrameRenderMs * 1e6 / (ns_per_pixel > 0 ? ns_per_pixel : kUnmeasuredNsPerPixel));
    if (ns_per_pixel > 0) {
      const double left = std::max(0.0, t.patch_deadline_ms - (now_ms() - began));
      frame_pixels = std::min(frame_pixels, 0.75 * left * 1e6 / ns_per_pixel);
    }
    const std::uint32_t most = static_cast<std::uint32_t>(std::clamp(frame_pixels / width, 1.0, double(rows)));
    const std::uint32_t here = std::clamp<std::uint32_t>(shown_rows / 2, 1, std::min(most, shown_rows - 1));
    const Affine patch_xf = job->transform;
    const auto band = [&](std::uint32_t from, std::uint32_t to) {
      render_worker::Job b = *job;
      b.transform = Affine::translate(0, -double(from)) * patch_xf;
      b.height = to - from;
      return b;
    };
    job->in_part = in_part;
    render_worker::Job top = band(0, here);
    top.finish = {};
    std::optional<render_worker::Job> rest;
    if (shown_rows < rows) rest = band(shown_rows, rows);
    *job = band(here, shown_rows);
    if (in_part) {
      // After the last of the worker's bands (which the frame does not wait for).
      using Owed = PageTexture::WholeOwed;
      auto step = std::make_shared<std::atomic<int>>(Owed::kWaiting);
      t.whole_owed = Owed{state.document, in_part->story, step};
      render_worker::Job& last = rest ? *rest : *job;
      last.after = set_whole_later(app, t, state.document, in_part->story, step);
    }
    job->seq = ++t.jobs;
    const std::uint64_t id = job->seq;
    t.pending_patch = PageTexture::PendingPatch{id, region, state.document, px0, py0 + here,
                                                PageTexture::Fresh{px0, py0, px0 + width, py0 + here}, std::move(rest)};
    t.pending_patch->in_part = in_part;
    // The worker's rows go in bands that the frame renders too once its own are in, those the worker
    // has not come to: at its lower priority a loaded machine may leave the worker little of a core,
    // and the frame would wait for rows it could draw itself. The cost the frame chose its rows by
    // (unknown: it takes none of the worker's) is the one it and the frames after it take bands by.
    const std::uint32_t below = shown_rows - here;
    auto bands = std::make_shared<render_worker::Bands>(
        width, below, static_cast<std::uint32_t>(std::max<std::uint64_t>(kSharedBandPixels / width, 1)));
    job->bands = bands;
    t.pending_patch->shared = PageTexture::PendingPatch::Shared{
        bands, render_worker::Bands::band_job(*job, {0, 0, below}),
        [views](Rendered& image) { views.apply(image); }, t.patch_ns_per_pixel, py0 + here};
    t.worker->submit(std::move(*job));
    // On this thread alone: the worker takes a core of its own, and the rasteriser's helpers would
    // only share this thread's with it.
    const std::uint16_t helpers = std::exchange(t.patch.threads, 0);
    const double top_start = now_ms();
    Rendered image = render_worker::render(t.patch, top);
    note_patch_cost(t, now_ms() - top_start, std::uint64_t(top.width) * top.height);
    t.patch.threads = helpers;
    views.apply(image);
    patch_texture(ctx, t, px0, py0, image);
    t.patch.give_back(std::move(image));
    ++t.counts.first_rows;
    if (in_part) ++t.counts.in_part;
    ++app.frame_state.patches;
    // No wait when the thread lately came back from one too late for the frame to end in time: any
    // wait costs that on a busy machine, however short.
    const double now = now_ms();
    const double late = t.wake_late_ms * std::exp2(-std::max(0.0, now - t.wake_late_at) / kWakeLateHalfLifeMs);
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (!(late > kWakeLateAllowanceMs)) {
      const double left_ms = std::clamp(t.patch_deadline_ms - (now - began), 0.0, 3'600'000.0);
      deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(static_cast<std::int64_t>(1000 * left_ms));
    }
    const double top_ms = ns_per_pixel * double(top.width) * double(top.height) / 1e6;
    if (share_bands(app, ctx, t, began, kFrameRenderMs - top_ms, deadline)) ++t.counts.awaited;
    app.frame_state.render_ms = now_ms() - start;
    return Patched::Done;
  }
  // The story typed in is drawn from the composition the damage read, set only a few frames past what
  // the canvas shows: the whole one, which a key that moves the lines below it (a paragraph gaining a
  // line) sets again as far as the story's end, is left to whoever draws the rest (the worker), and
  // the next key's damage reads this one while the cache holds it.
  if (typing && typed_in && !typed_in->cell && typed_shown && cache) {
    compose::cache::Through got = cache->get_through(*state.document, typed_in->story, *typed_shown);
    if (got.composed && !got.whole()) job->in_part = Renderer::InPart{typed_in->story, std::move(got.composed), got.exact};
  }
  const double render_start = now_ms();
  Rendered image = render_worker::render(t.patch, *job);
  note_patch_cost(t, now_ms() - render_start, std::uint64_t(job->width) * job->height);
  if (job->in_part) ++t.counts.patches_in_part;
  DisplayViews::of(app).apply(image);
  patch_texture(ctx, t, static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0), image);
  t.patch.give_back(std::move(image));
  adopt(t, state, region);
  if (job->in_part) t.shown_part = PageTexture::ShownPart{t.shown.shared(), std::move(*job->in_part)};
  ++t.jobs;
  // The pixels off screen that show an earlier document: the worker renders them (again, when an
  // edit came before its image did; adopting dropped that job).
  if (screen) {
    t.fresh = *screen;
    ++t.counts.screen_patches;
  }
  if (t.fresh) submit(app, t, state, layout, region);
  ++t.counts.patches;
  ++app.frame_state.patches;
  app.frame_state.render_ms = now_ms() - start;
  return Patched::Done;
}

// The texture's region as a quad on screen, turned with the view. Where it lands at one texel a
// pixel (unturned, its corner on a whole pixel, a texel a pixel), only its texels in `ink` are drawn:
// each lands on the same pixel, sampled at its centre, as in the whole quad, and the others are zero,
// which blends to the pixel that was there. Stretched, it is drawn whole, sampled as it always was.
void draw(Painter& painter, TextureId texture, const TextureParams& p, const Xf& xf,
          const std::optional<PageTexture::Fresh>& ink) {
  const double w = p.size.x / p.zoom, h = p.size.y / p.zoom;
  const Point o = p.origin;
  const std::array<Pos2, 4> corners{xf.to_screen(o), xf.to_screen({o.x + w, o.y}), xf.to_screen({o.x + w, o.y + h}),
                                    xf.to_screen({o.x, o.y + h})};
  const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-3; };
  const double ppp = p.ppp;
  const bool exact = ink && xf.quarter_turns % 4 == 0 && p.width > 0 && p.height > 0 && whole(corners[0].x * ppp) &&
                     whole(corners[0].y * ppp) && std::abs((corners[2].x - corners[0].x) * ppp - p.width) < 1e-3 &&
                     std::abs((corners[2].y - corners[0].y) * ppp - p.height) < 1e-3;
  if (!exact) {
    painter.image_quad(texture, corners, {Pos2{0, 0}, Pos2{1, 0}, Pos2{1, 1}, Pos2{0, 1}}, Color32::white());
    return;
  }
  const std::uint32_t x0 = std::min(ink->x0, p.width), x1 = std::min(ink->x1, p.width);
  const std::uint32_t y0 = std::min(ink->y0, p.height), y1 = std::min(ink->y1, p.height);
  if (x0 >= x1 || y0 >= y1) return;  // nothing but clear texels
  // Texel edges on screen: whole texels from the corner's whole pixel.
  const double px = std::round(corners[0].x * ppp), py = std::round(corners[0].y * ppp);
  const auto sx = [&](std::uint32_t x) { return static_cast<float>((px + x) / ppp); };
  const auto sy = [&](std::uint32_t y) { return static_cast<float>((py + y) / ppp); };
  const auto u = [&](std::uint32_t x) { return static_cast<float>(static_cast<double>(x) / p.width); };
  const auto v = [&](std::uint32_t y) { return static_cast<float>(static_cast<double>(y) / p.height); };
  painter.image_quad(texture, {Pos2{sx(x0), sy(y0)}, Pos2{sx(x1), sy(y0)}, Pos2{sx(x1), sy(y1)}, Pos2{sx(x0), sy(y1)}},
                     {Pos2{u(x0), v(y0)}, Pos2{u(x1), v(y0)}, Pos2{u(x1), v(y1)}, Pos2{u(x0), v(y1)}},
                     Color32::white());
}

}  // namespace

std::uint64_t canvas_layout_hash(const tools::CanvasLayout& layout, bool parent_mode) {
  std::vector<double> words;
  words.reserve(layout.slots.size() * 8 + 1);
  words.push_back(parent_mode ? 1 : 0);
  for (const tools::SpreadSlot& s : layout.slots) {
    words.insert(words.end(), {s.spread.kind == SpreadRef::Kind::doc ? 0.0 : 1.0, static_cast<double>(s.spread.index),
                               s.xf.a, s.xf.b, s.xf.c, s.xf.d, s.xf.e, s.xf.f});
  }
  return XXH3_64bits(words.data(), words.size() * sizeof(double));
}

float texture_margin(float size, float ppp, std::uint32_t max_side) {
  const float most = static_cast<float>(max_side) / ppp;
  const float room = (most - size) / 2;
  const float m = std::max(0.0f, std::isnan(room) ? size / 4 : std::min(size / 4, room));
  return std::floor(m * ppp) / ppp;
}

namespace {

// The texture's region round the canvas rectangle, in whole device pixels of the screen, so that the
// texture's pixels fall on the screen's: left, top, width, height.
struct PixelRegion {
  double left = 0, top = 0;
  std::uint32_t width = 1, height = 1;
};

PixelRegion pixel_region(Rect rect, float ppp, std::uint32_t max_side) {
  const float mx = texture_margin(rect.width(), ppp, max_side), my = texture_margin(rect.height(), ppp, max_side);
  PixelRegion r;
  r.left = std::floor((double(rect.min.x) - mx) * ppp);
  r.top = std::floor((double(rect.min.y) - my) * ppp);
  const double right = std::ceil((double(rect.max.x) + mx) * ppp), bottom = std::ceil((double(rect.max.y) + my) * ppp);
  const double most = max_side;
  r.width = static_cast<std::uint32_t>(std::clamp(right - r.left, 1.0, most));
  r.height = static_cast<std::uint32_t>(std::clamp(bottom - r.top, 1.0, most));
  return r;
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> texture_size(Rect canvas_rect, float ppp, std::uint32_t max_side) {
  const PixelRegion r = pixel_region(canvas_rect, ppp, max_side);
  return {r.width, r.height};
}

TextureParams wanted(const DesignApp& app, const DocState& state, const View& view, std::uint64_t layout_hash,
                     Rect rect, float ppp, std::uint32_t max_side) {
  (void)app;
  TextureParams p;
  p.zoom = clamp_zoom(view.zoom);
  p.ppp = ppp;
  const PixelRegion region = pixel_region(rect, ppp, max_side);
  const double left = region.left, top = region.top;
  p.width = region.width;
  p.height = region.height;
  p.size = {static_cast<float>(p.width / double(ppp)), static_cast<float>(p.height / double(ppp))};
  p.origin = {view.origin.first + (left / ppp - rect.min.x) / p.zoom, view.origin.second + (top / ppp - rect.min.y) / p.zoom};
  p.uid = state.uid;
  p.snapshot = state.document.get();
  p.revision = state.revision;
  p.preview = app.ui_state.screen_mode == ScreenMode::preview || app.ui_state.screen_mode == ScreenMode::presentation;
  p.parent_mode = state.show_parents;
  p.layout = layout_hash;
  return p;
}

RenderOptions render_options(const DesignApp& app, bool preview, float ppp) {
  const UiState& ui = app.ui_state;
  const Prefs& prefs = app.session().prefs;
  RenderOptions o;
  o.greek_below = 3.0 * ppp;
  o.plate = ui.separation_plate;
  o.paper = true;
  o.print_only = preview;
  const bool marks = !preview;
  o.highlight_hj = marks && prefs.highlight_hj;
  o.highlight_keeps = marks && prefs.highlight_keeps;
  o.highlight_custom_tracking = marks && prefs.highlight_custom_tracking;
  o.highlight_substituted_fonts = marks && prefs.highlight_substituted_fonts;
  o.show_note_anchors = marks && prefs.show_note_anchors;
  o.show_added_text = marks && prefs.show_added_text;
  o.tag_markers = marks && ui.tag_markers;
  o.rich_black = ui.rich_black;
  o.overprint_preview = ui.overprint_preview;
  // Proofed colours come from the soft proof of the whole image (display_views) instead.
  o.blend_space_preview = !ui.proof_colors;
  o.display_quality = ui.display_quality;
  return o;
}

std::optional<render_worker::Job> render_texture(const DesignApp& app, std::span<const tools::SpreadSlot> slots,
                                                 const TextureParams& region) {
  const DocState* state = app.session().active_doc();
  if (!state) return std::nullopt;
  render_worker::Job job;
  job.spreads.reserve(slots.size());
  for (const tools::SpreadSlot& s : slots) job.spreads.push_back({s.spread, s.xf});
  job.options = render_options(app, region.preview, region.ppp);
  const double k = static_cast<double>(region.ppp) * region.zoom;
  job.transform = Affine::translate(-region.origin.x * k, -region.origin.y * k) * Affine::scale(k, k);
  job.width = region.width;
  job.height = region.height;
  job.document = state->document;
  job.cache = app.session().cache;
  return job;
}

DisplayViews DisplayViews::of(const DesignApp& app) {
  const UiState& ui = app.ui_state;
  DisplayViews v;
  v.proof = ui.proof_colors;
  v.setup = ui.proof_setup;
  if (!ui.separation_plate) v.ink_limit = ui.ink_limit;
  return v;
}

void DisplayViews::apply(Rendered& image) const {
  if (proof) proof_view(image, setup);
  if (ink_limit) separation_view(image, false, 0, true, *ink_limit);
}

void upload(DesignApp& app, Context& ctx, Rendered rendered) {
  DisplayViews::of(app).apply(rendered);
  set_texture(ctx, texture_of(app), rendered);
}

std::optional<WriteInPlaceViews> write_in_place_holds(const PageTexture& t, const DocState& doc, StoryId story) {
  const Document* now = doc.document.get();
  const Story* written = now ? now->story(story) : nullptr;
  // Another state of the document whose story shares the text: a write would change what it shows
  // past what one note can tell.
  const auto shares = [&](const Document* kept) {
    const Story* s = kept && kept != now ? kept->story(story) : nullptr;
    return s && written && s->text.shares_with(written->text);
  };
  // A job's snapshot is read on the worker's thread, which no write may race.
  for (const Document* job : {t.pending ? t.pending->snapshot.get() : nullptr,
                              t.pending_patch ? t.pending_patch->snapshot.get() : nullptr}) {
    if (job && (job == now || shares(job))) return std::nullopt;
  }
  // A state shown that an earlier write wrote over is read through that write's note until the
  // texture shows a later state (keys typed faster than the frames show them). A write of the same
  // story keeps the note for it, carried on over both writes when the text shown shares the text
  // written; a write of another story would replace it, and the patch would then take the text as
  // written for the text shown and draw again all it cannot match. No write may reach a state shown
  // that no note is kept for.
  const std::optional<DocState::WrittenOver>& w = doc.written_over;
  const bool noted = w && t.shown.get() && t.shown.get() != now && w->document.lock() == t.shown.shared();
  if (noted ? w->story != story : shares(t.shown.get())) return std::nullopt;
  // The story's whole composition in that document, which the next patch's damage reads, is not set
  // yet: setting it after a write would read the text as written.
  if (const std::optional<PageTexture::WholeOwed>& owed = t.whole_owed;
      owed && owed->of(doc.document) && owed->story == story && !owed->made()) {
    return std::nullopt;
  }
  // The document shown is compared with the next through the write's note (patch).
  return WriteInPlaceViews{t.shown.get() == now && now ? 1 : 0, noted};
}

void drop_waits(PageTexture& t) {
  if (t.arriving && t.worker) t.worker->give_back(std::move(t.arriving->image));
  t.arriving.reset();
  t.pending.reset();
  t.pending_patch.reset();
  t.fresh.reset();
}

bool whole_composition_to_come(const PageTexture& t) {
  // A worker that has ended sets nothing more.
  if (!t.whole_owed || !t.whole_owed->handed_back || (t.worker && t.worker->ended())) return false;
  const int step = t.whole_owed->step->load(std::memory_order_acquire);
  return step == PageTexture::WholeOwed::kWaiting || step == PageTexture::WholeOwed::kSetting;
}

bool prepare_first_image(DesignApp& app, Context& ctx, Rect canvas_rect) {
  PageTexture& t = texture_of(app);
  if (t.current) {
    t.ahead.reset();
    return false;
  }
  const float ppp = std::max(ctx.pixels_per_point(), 0.01f);
  const std::uint32_t max_side = std::max<std::uint32_t>(ctx.textures().max_side(), 1);
  const auto [w, h] = texture_size(canvas_rect, ppp, max_side);
  if (!t.ahead) t.ahead = PageTexture::Ahead{};
  PageTexture::Ahead& a = *t.ahead;
  if (a.width != w || a.height != h) {
    // Another size (the window was resized): made again for it, but for a renderer's buffer as
    // large as one given already, which the renderer keeps.
    a = PageTexture::Ahead{w, h, 0, {}, {}, a.threads_started, false, a.given};
  }
  if (a.drawn) return false;
  const std::size_t pixels = std::size_t(w) * h;
  constexpr std::size_t kStepPixels = kAheadStepBytes / sizeof(Color32);
  // The buffer a whole render's image passes through on its way to the texture (set_texture). What
  // it holds is scratch: storage too small is let go rather than copied.
  std::vector<Color32>& band = t.band.pixels;
  if (band.size() < pixels) {
    if (band.capacity() < pixels) {
      std::vector<Color32> fresh;
      fresh.reserve(pixels);
      band.swap(fresh);
    }
    band.resize(std::min(pixels, band.size() + kStepPixels));
    return true;
  }
  // The texture's storage, made at the image's size and written a band of rows at a time: the
  // graphics layer brings it into memory as it is first written.
  Textures& textures = ctx.textures();
  const std::optional<TextureInfo> info = t.texture ? textures.info(t.texture) : std::nullopt;
  if (!info || info->width != w || info->height != h) {
    if (t.texture) textures.free(t.texture);
    t.texture = textures.reserve(w, h, TextureOptions{true, true});
    t.ink.reset();  // its texels are undefined until written
    a.rows = 0;
    return static_cast<bool>(t.texture);
  }
  if (a.rows < h) {
    const std::uint32_t rows = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(kStepPixels / w), 1, h - a.rows);
    if (a.zeros.width != w || a.zeros.height != rows) {
      a.zeros.width = w;
      a.zeros.height = rows;
      a.zeros.pixels.assign(std::size_t(w) * rows, Color32{});
    }
    textures.update_region(t.texture, 0, a.rows, a.zeros);
    a.rows += rows;
    if (a.rows == h) {
      a.zeros = ColorImage{};
      // Every texel is zero: the first image writes only the texels it inks.
      t.ink = PageTexture::Fresh{};
    }
    return true;
  }
  // The pixels the main renderer draws the first image into.
  const std::size_t bytes = pixels * 4;
  if (a.given < bytes && a.pixels.size() < bytes) {
    a.pixels.reserve(bytes);
    a.pixels.resize(std::min(bytes, a.pixels.size() + kAheadStepBytes));
    return true;
  }
  if (!a.pixels.empty()) {
    Rendered given;
    given.pixels = std::move(a.pixels);
    t.main.give_back(std::move(given));
    a.given = bytes;
  }
  // A render of nothing, small, which starts the rasteriser's threads; then one at the image's size
  // into those pixels, whose context of that size the next render keeps.
  if (!a.threads_started) {
    t.main.give_back(t.main.render(Document{}, {}, 16, 16, Affine::identity(), RenderOptions{}));
    a.threads_started = true;
    return true;
  }
  t.main.give_back(t.main.render(Document{}, {}, w, h, Affine::identity(), RenderOptions{}));
  a.drawn = true;
  return false;
}

bool page_image(DesignApp& app, Context& ctx, const DocState& state, const View& view,
                const std::shared_ptr<const tools::CanvasLayout>& shared_layout, Rect canvas_rect, Painter& painter,
                ScreenMode mode, const std::function<void()>& blank_pages) {
  const tools::CanvasLayout& layout = *shared_layout;
  PageTexture& t = texture_of(app);
  PageTexture::KeptLayoutHash& kept = t.layout_hash;
  if (kept.layout != shared_layout || kept.parent_mode != state.show_parents) {
    kept = {shared_layout, state.show_parents, canvas_layout_hash(layout, state.show_parents)};
  }
  if (app.panes.canvas.stale) {
    t.current.reset();
    t.pending_patch.reset();
    app.panes.canvas.stale = false;
  }
  if (t.ahead && !t.ahead->pixels.empty()) {
    // What was made ahead of the first image is the renderer's to draw into, however far it came.
    Rendered given;
    given.pixels = std::move(t.ahead->pixels);
    t.main.give_back(std::move(given));
  }
  t.ahead.reset();
  const float ppp = std::max(ctx.pixels_per_point(), 0.01f);
  const std::uint32_t max_side = std::max<std::uint32_t>(ctx.textures().max_side(), 1);

  // 1. Finished jobs: only the one waited for, a whole texture or a patch (at most one of the two is
  // waited for at a time).
  if (t.worker && (t.pending || t.pending_patch)) {
    const std::uint64_t wanted_id = t.pending ? t.pending->id : t.pending_patch->id;
    std::optional<render_worker::Done> last;
    while (std::optional<render_worker::Done> d = t.worker->try_receive()) {
      if (d->seq == wanted_id) {
        last = std::move(d);
      } else {
        t.worker->give_back(std::move(d->image));
      }
    }
    if (last && t.pending) {
      t.arriving = PageTexture::Arriving{last->seq, std::move(last->image), 0, last->ms};
    } else if (t.pending_patch && t.pending_patch->shared && t.current && t.texture && (last || !t.worker->ended())) {
      // The worker's job ends once every band is rendered (its image has no rows); until then the
      // frame takes in the bands rendered and renders some itself.
      (void)share_bands(app, ctx, t, frame_began(app, now_ms()), kFrameRenderMs,
                        last ? std::optional(std::chrono::steady_clock::now()) : std::nullopt);
    } else if (last && t.current && t.texture) {
      take_patch(app, ctx, t, last->image);
      app.frame_state.render_ms = last->ms;
    } else if (t.worker->ended()) {
      t.pending.reset();  // it will never come
      t.pending_patch.reset();
    }
    if (last) t.worker->give_back(std::move(last->image));  // unless it is arriving
  }

  // The bands of the image waited for; what took the job's place (another job, a render in the
  // frame, an edit adopted) drops them.
  if (t.arriving && (!t.pending || t.pending->id != t.arriving->seq)) {
    if (t.worker) t.worker->give_back(std::move(t.arriving->image));
    t.arriving.reset();
  }
  if (t.arriving) {
    // A document's first image, which the canvas shows blank pages in place of, needs no second
    // texture to keep the old image on screen: it goes into the texture at once, writing only the
    // box it and the texture ink (the texture the start screen made ahead is all zeros). Handed over
    // in bands into `back`, the first file opened over the control channel had a frame that reserved
    // and wrote a fresh window-sized texture, 20-30 ms of its interface pass on llvmpipe's two cores.
    const bool first = t.first_on_worker && t.pending && t.pending->params.uid == *t.first_on_worker;
    if (first) set_texture(ctx, t, t.arriving->image);
    if (first || hand_over_band(ctx, t)) {
      t.current = t.pending->params;
      t.shown = std::move(t.pending->snapshot);
      t.shown_part.reset();
      t.pending.reset();
      t.fresh.reset();
      if (t.first_on_worker == t.current->uid) t.first_on_worker.reset();
      ++t.counts.received;
      app.frame_state.render_ms = t.arriving->ms;
      if (t.worker) t.worker->give_back(std::move(t.arriving->image));
      t.arriving.reset();
    } else {
      ctx.request_repaint();  // the next band in the next frame, without waiting for input
    }
  }

  // 2. The texture as it is, against what is wanted.
  const TextureParams want = wanted(app, state, view, kept.hash, canvas_rect, ppp, max_side);
  const Vec2 canvas = coverable(canvas_rect, ppp, max_side);
  const bool fresh = fresh_on_screen(t, view, canvas);
  const bool placed = t.current && t.texture && same_place(*t.current, want) &&
                      covers(*t.current, view, canvas, kCoverTolerance) && fresh;
  const bool valid = placed && same_document(*t.current, want);
  // A patch on the worker: the texture stays as it is until it comes, whatever edits came since (the
  // next patch starts from what it shows).
  const bool waiting_patch = placed && t.pending_patch && t.pending_patch->params.uid == want.uid &&
                             t.pending_patch->params.preview == want.preview;
  // A texture that shows what is wanted needs no patch still out (an undo back to it).
  if (valid) t.pending_patch.reset();
  // A document opened in the background, none of it shown yet: the worker renders its first image.
  const bool shown_before = t.current && t.texture && t.current->uid == want.uid;
  bool first_waits = false;
  if (!valid && !waiting_patch) {
    // 3. The worker, once.
    if (!t.worker_tried) {
      t.worker_tried = true;
      if (!sync_render(app)) {
        t.worker = render_worker::Worker::spawn(ctx.repaint_handle(), t.worker_render);
      }
    }
    const bool has_worker = t.worker && !t.worker->ended();
    first_waits = has_worker && !shown_before && t.first_on_worker == want.uid;
    // 4. An edit at the same zoom.
    bool whole = false;
    bool done = false;
    if (t.current && std::abs(t.current->zoom - want.zoom) < kZoomTolerance && !same_document(*t.current, want)) {
      const Patched patched = patch(app, ctx, t, state, layout, want, view, canvas);
      done = patched == Patched::Done;
      whole = patched == Patched::Whole;
    }
    if (first_waits) {
      const bool waiting = t.pending && same_drawing(t.pending->params, want) && covers(t.pending->params, view, canvas, 0);
      if (!waiting) submit(app, t, state, layout, want);
    } else if (!done) {
      // A document none of which the texture showed yet renders at once too, whatever it showed
      // before: the texture of another document, stretched to this one's zoom, is no picture of it.
      if (!has_worker || whole || !fresh || !shown_before || t.current->parent_mode != want.parent_mode) {
        // 5. At once, on this thread.
        render_full(app, ctx, t, state, shared_layout, want, !shown_before && t.last_uid != want.uid);
      } else {
        // 6. On the worker, unless the job waited for already shows what is wanted.
        const bool waiting = t.pending && same_drawing(t.pending->params, want) && covers(t.pending->params, view, canvas, 0);
        if (!waiting) submit(app, t, state, layout, want);
      }
    }
  }

  if (t.current) t.last_uid = t.current->uid;
  // 7. The texture, stretched into place until its replacement comes (never another document's).
  if (first_waits) return true;
  if (!t.texture || !t.current) return false;
  // What the texture does not hold of the canvas shows the pages as paper, not as the pasteboard,
  // until the image that covers it comes: a page gone to or scrolled into view far from the last
  // image was an empty grey box for the worker's render.
  if (!same_place(*t.current, want) || !covers(*t.current, view, canvas, kCoverTolerance)) blank_pages();
  const Xf xf = Xf::of(view, canvas_rect);
  if (mode == ScreenMode::preview || mode == ScreenMode::presentation) {
    for (const tools::SpreadSlot& slot : layout.slots) {
      const Rect box = Rect::from_two_pos(xf.to_screen({slot.bounds.x0, slot.bounds.y0}),
                                          xf.to_screen({slot.bounds.x1, slot.bounds.y1}));
      ClipScope clip(painter, box);
      draw(painter, t.texture, *t.current, xf, t.ink);
    }
  } else {
    draw(painter, t.texture, *t.current, xf, t.ink);
  }
  return false;
}

}  // namespace qv::ui::canvas
