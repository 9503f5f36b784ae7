#include "ui/canvas/inverse_highlight.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>
#include <numbers>
#include <unordered_map>

#include "color/swatch.hpp"
#include "compose/vertical_glyph.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "kit/context.hpp"
#include "kit/memory.hpp"
#include "render/raster.hpp"
#include "render/threads.hpp"
#include "ui/canvas/render_worker.hpp"

namespace qv::ui::canvas {
namespace {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Every corner of every quad on the screen, NaN coordinates left out.
Rect screen_box(const Xf& xf, std::span<const HighlightFrame> frames) {
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const HighlightFrame& h : frames) {
    for (const compose::Quad& q : h.quads) {
      for (const Point& c : q) {
        const Pos2 s = xf.to_screen(h.xf.apply(c));
        x0 = std::fmin(x0, s.x);
        y0 = std::fmin(y0, s.y);
        x1 = std::fmax(x1, s.x);
        y1 = std::fmax(y1, s.y);
      }
    }
  }
  return {{x0, y0}, {x1, y1}};
}

std::uint64_t picture_key(const DocState& state, StoryId story, std::span<const HighlightFrame> frames,
                          const InversePlacement& at, double zoom) {
  std::uint64_t counts = 0;
  for (const HighlightFrame& h : frames) counts += h.quads.size() + 7919 * h.glyphs.size();
  Id id = inverse_cache_id()
              .with(state.uid)
              .with(state.revision)
              .with(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(state.document.get())))
              .with(story.value)
              .with(counts)
              .with(at.width)
              .with(at.height)
              .with(bits(zoom));
  if (const std::optional<TextSel>& text = state.selection.text) {
    id = id.with(text->anchor).with(text->focus);
  } else {
    id = id.with("no text");
  }
  return id.with(bits(at.screen.min.x)).with(bits(at.screen.min.y)).value;
}

// The picture, `b` taking canvas points to its pixels: the quads black, the selected glyphs in their
// inverse fill over them. Reads nothing but its arguments and the process's font database, so that
// the render worker can make it.
ColorImage render_picture(const Affine& b, std::span<const Swatch> swatches, const compose::ComposedStory& story,
                          std::span<const HighlightFrame> frames, const InversePlacement& at) {
  // The rasteriser's bands on the page renderer's threads: a screen of text is millions of pixels.
  raster::Context r(at.width, at.height, default_threads());
  r.set_paint(raster::Rgba{0, 0, 0, 1});
  for (const HighlightFrame& h : frames) {
    r.set_transform(b * h.xf);
    BezPath quads;
    for (const compose::Quad& q : h.quads) {
      quads.move_to(q[0]);
      quads.line_to(q[1]);
      quads.line_to(q[2]);
      quads.line_to(q[3]);
      quads.close_path();
    }
    r.fill_path(quads);
  }
  const fonts::FontDb& db = fonts::FontDb::global();
  // A screen of text holds thousands of glyphs in a few styles and shapes: each style's inverse
  // paint and skew, and each outline, are looked up once.
  struct StylePaint {
    std::optional<raster::Rgba> paint;  // none when the fill does not resolve
    double k = 0;                       // the skew's shear
  };
  std::vector<std::optional<StylePaint>> styles(story.run_styles.size());
  const auto style_paint = [&](std::uint32_t index) -> const StylePaint& {
    std::optional<StylePaint>& known = styles[index];
    if (!known) {
      const compose::RunStyle& style = story.run_styles[index];
      StylePaint sp;
      if (const std::optional<Color> fill = swatch::resolve(swatches, style.fill, style.fill_tint)) {
        const Rgb3 rgb = fill->to_rgb();
        sp.paint = raster::Rgba{inverse_component(rgb[0]) / 255.0f, inverse_component(rgb[1]) / 255.0f,
                                inverse_component(rgb[2]) / 255.0f, 1};
      }
      sp.k = style.skew != 0 ? -std::tan(style.skew * std::numbers::pi / 180.0) : 0.0;
      known = sp;
    }
    return *known;
  };
  std::unordered_map<const fonts::FontFace*,
                     std::unordered_map<std::uint32_t, std::shared_ptr<const BezPath>>>
      outlines;
  std::optional<raster::Rgba> painting;
  for (const HighlightFrame& h : frames) {
    if (h.frame >= story.frames.size()) continue;
    const compose::FrameText& frame = story.frames[h.frame];
    const Affine bh = b * h.xf;
    for (const auto& [li, gi] : h.glyphs) {
      if (li >= frame.lines.size()) continue;
      const compose::Line& line = frame.lines[li];
      if (gi >= line.glyphs.size()) continue;
      const compose::PlacedGlyph& g = line.glyphs[gi];
      if (g.style >= story.run_styles.size() || !g.face) continue;
      const StylePaint& style = style_paint(g.style);
      if (!style.paint) continue;
      if (painting != style.paint) {
        r.set_paint(*style.paint);
        painting = style.paint;
      }
      const double k = style.k;
      Affine m{g.sx, 0, k * g.sy, g.sy, g.x, line.baseline + g.y};
      // Sideways glyphs of vertical text turn as the page image turns them.
      if (frame.vertical) {
        if (const std::optional<Affine> turn = compose::vertical_xf(line.glyphs, g, line.baseline)) m = *turn * m;
      }
      const auto [known, added] = outlines[g.face.get()].try_emplace(g.gid);
      if (added) known->second = db.outline(*g.face, g.gid);
      const std::shared_ptr<const BezPath>& outline = known->second;
      if (!outline) continue;
      r.set_transform(bh * m);
      // Glyphs repeat: the rasteriser works out each outline's coverage once per place in a pixel.
      r.fill_shared_path(outline);
    }
  }
  ColorImage image;
  image.width = at.width;
  image.height = at.height;
  image.pixels.resize(std::size_t(at.width) * at.height);
  static_assert(sizeof(Color32) == 4);
  std::span<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(image.pixels.data()), image.pixels.size() * 4);
  if (!r.render_to_buffer(out)) std::fill(image.pixels.begin(), image.pixels.end(), Color32::transparent());
  return image;
}

bool same_view(const Xf& a, const Xf& b) {
  return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.screen_min == b.screen_min && a.zoom == b.zoom &&
         a.screen_centre == b.screen_centre && a.quarter_turns == b.quarter_turns;
}

// The work of making `job`'s picture on the render worker, then a frame asked for to show it.
std::function<void()> make_on_worker(std::shared_ptr<InverseJob> job, compose::ComposedRef composed,
                                     std::vector<HighlightFrame> frames, Shared<Document> document, Affine b,
                                     RepaintHandle repaint) {
  return [job = std::move(job), composed = std::move(composed), frames = std::move(frames),
          document = std::move(document), b, repaint = std::move(repaint)] {
    if (!job->superseded.load(std::memory_order_acquire)) {
      job->image = render_picture(b, document->swatches, *composed, frames, job->at);
    }
    job->done.store(true, std::memory_order_release);
    repaint.request_repaint();
  };
}

}  // namespace

bool inverse_highlight_pending(Context& ctx) {
  const InverseCache* cached = ctx.memory().get_temp_mut<InverseCache>(inverse_cache_id());
  return cached && cached->job && !cached->job->done.load(std::memory_order_acquire);
}

Id inverse_cache_id() { return Id::from_name("inverse_sel_tex"); }

std::optional<InversePlacement> inverse_placement(Rect box, float ppp, std::uint32_t max_side) {
  if (!(box.min.x < box.max.x) || !(box.min.y < box.max.y)) return std::nullopt;
  const double d = ppp > 0 && std::isfinite(ppp) ? ppp : 1.0;
  const auto lo = [&](float v) { return static_cast<float>(std::floor(v * d) / d); };
  const auto hi = [&](float v) { return static_cast<float>(std::ceil(v * d) / d); };
  InversePlacement at;
  at.screen = {{lo(box.min.x), lo(box.min.y)}, {hi(box.max.x), hi(box.max.y)}};
  const std::uint32_t cap = std::max<std::uint32_t>(1, max_side);
  const auto side = [&](float a, float b) {
    const double n = std::round((double(b) - double(a)) * d);
    return !(n >= 1) ? 1u : n >= cap ? cap : static_cast<std::uint32_t>(n);
  };
  at.width = side(at.screen.min.x, at.screen.max.x);
  at.height = side(at.screen.min.y, at.screen.max.y);
  return at;
}

std::uint8_t inverse_component(float c) {
  const float v = std::isnan(c) ? 0.0f : std::clamp(c, 0.0f, 1.0f);
  return static_cast<std::uint8_t>(255 - static_cast<int>(std::round(v * 255.0f)));
}

void draw_inverse_highlight(const TextPaint& p, const compose::ComposedStory& story, StoryId id,
                            std::span<const HighlightFrame> frames, const compose::ComposedRef& composed) {
  const Rect visible = screen_box(p.xf, frames).intersect(p.painter.clip_rect());
  const float ppp = p.ctx.pixels_per_point();
  const std::uint32_t cap = std::min(kMaxInverseSide, p.ctx.textures().max_side());
  const std::optional<InversePlacement> at = inverse_placement(visible, ppp, cap);
  if (!at || !p.state) return;
  const std::uint64_t key = picture_key(*p.state, id, frames, *at, p.xf.zoom);
  Memory& memory = p.ctx.memory();
  const Id slot = inverse_cache_id();
  InverseCache* cached = memory.get_temp_mut<InverseCache>(slot);
  if (cached && cached->texture && !p.ctx.textures().info(cached->texture)) cached->texture = TextureId();
  // A picture the worker has finished becomes the one kept, whatever it was made for: the checks below
  // say whether it may be shown.
  if (cached && cached->job && cached->job->done.load(std::memory_order_acquire)) {
    const std::shared_ptr<InverseJob> job = std::exchange(cached->job, nullptr);
    if (job->image) {
      const TextureId made = p.ctx.textures().create(std::move(*job->image), TextureOptions{false, true});
      if (cached->texture) p.ctx.textures().free(cached->texture);
      *cached = InverseCache{job->key, made, job->at.screen, job->view, job->ppp, job->document, job->story, nullptr};
    }
  }
  const auto shown_as_made = [&](const InverseCache& c) {
    return c.texture && c.document == p.state->uid && c.story == id && c.ppp == ppp && same_view(c.view, p.xf);
  };
  if (cached && cached->key == key && cached->texture) {
    p.painter.image(cached->texture, at->screen, Rect{{0, 0}, {1, 1}}, Color32::white());
    return;
  }
  // The picture from before stays while the worker makes the new one, as long as it stands where it
  // was drawn (the same view of the same story): a screen of selected text costs the frame no more
  // after an edit of the whole story than before it.
  if (cached && cached->job && cached->job->key == key && shown_as_made(*cached)) {
    p.painter.image(cached->texture, cached->screen, Rect{{0, 0}, {1, 1}}, Color32::white());
    return;
  }
  std::size_t count = 0;
  for (const HighlightFrame& h : frames) count += h.quads.size() + h.glyphs.size();
  const bool on_worker = p.worker && !p.worker->ended() && composed.get() == &story && p.state->document &&
                         p.state->document.get() == &p.doc && count > kInverseInFrameCount && cached &&
                         shown_as_made(*cached);
  if (cached && cached->job) cached->job->superseded.store(true, std::memory_order_release);
  const Affine b = p.xf.affine(ppp, at->screen.min);
  if (on_worker) {
    auto job = std::make_shared<InverseJob>();
    job->key = key;
    job->at = *at;
    job->view = p.xf;
    job->ppp = ppp;
    job->document = p.state->uid;
    job->story = id;
    cached->job = job;
    p.worker->post(make_on_worker(std::move(job), composed, std::vector<HighlightFrame>(frames.begin(), frames.end()),
                                  p.state->document, b, p.ctx.repaint_handle()));
    p.painter.image(cached->texture, cached->screen, Rect{{0, 0}, {1, 1}}, Color32::white());
    return;
  }
  const TextureId texture =
      p.ctx.textures().create(render_picture(b, p.doc.swatches, story, frames, *at), TextureOptions{false, true});
  if (cached && cached->texture) p.ctx.textures().free(cached->texture);
  memory.insert_temp(slot, InverseCache{key, texture, at->screen, p.xf, ppp, p.state->uid, id, nullptr});
  if (texture) p.painter.image(texture, at->screen, Rect{{0, 0}, {1, 1}}, Color32::white());
}

}  // namespace qv::ui::canvas
