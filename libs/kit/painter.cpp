// The painter seam; DrawListPainter draws into Dear ImGui's ImDrawList (detail/context_impl.hpp).
#include "kit/painter.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/detail/context_impl.hpp"
#include "kit/rtl.hpp"
#include "kit/fonts.hpp"

namespace qv::ui {

Rect Align2::anchor_size(Pos2 pos, Vec2 size) const {
  const auto start = [](Align a, float p, float s) {
    switch (a) {
      case Align::Min:
        return p;
      case Align::Center:
        return p - s * 0.5f;
      case Align::Max:
        break;
    }
    return p - s;
  };
  return Rect::from_min_size({start(x, pos.x, size.x), start(y, pos.y, size.y)}, size);
}

// ---- Helpers built on the primitives ----

namespace {

// The dashes of a polyline as separate segments: `phase` carries the position within the dash
// pattern from one leg to the next so the pattern runs on around corners.
template <typename Emit>
void dash_polyline(std::span<const Pos2> pts, bool closed, float dash, float gap, Emit&& emit) {
  if (pts.size() < 2 || !(dash > 0.0f) || !(gap >= 0.0f) || !std::isfinite(dash) || !std::isfinite(gap)) return;
  const float period = dash + gap;
  float phase = 0.0f;  // distance into the current period
  const std::size_t legs = closed ? pts.size() : pts.size() - 1;
  // A pattern of absurdly fine dashes would emit without end on a long line: limit the work
  // by the length drawn instead of trusting the numbers.
  std::size_t budget = 100'000;
  for (std::size_t i = 0; i < legs && budget > 0; ++i) {
    const Pos2 a = pts[i];
    const Pos2 b = pts[(i + 1) % pts.size()];
    const float len = distance(a, b);
    if (!std::isfinite(len) || len <= 0.0f) continue;
    const Vec2 dir = (b - a) / len;
    float t = 0.0f;
    while (t < len && budget-- > 0) {
      if (phase < dash) {
        const float run = std::min(dash - phase, len - t);
        emit(a + dir * t, a + dir * (t + run));
        t += run;
        phase += run;
      } else {
        const float run = std::min(period - phase, len - t);
        t += run;
        phase += run;
      }
      if (phase >= period) phase -= period;
    }
  }
}

}  // namespace

void Painter::dashed_line(Pos2 a, Pos2 b, Stroke s, float dash, float gap) {
  const Pos2 pts[2] = {a, b};
  dashed_polyline(pts, false, s, dash, gap);
}

void Painter::dashed_polyline(std::span<const Pos2> points, bool closed, Stroke s, float dash, float gap) {
  if (s.is_empty()) return;
  dash_polyline(points, closed, dash, gap, [&](Pos2 p, Pos2 q) { line_segment(p, q, s); });
}

void Painter::path(std::span<const PathEl> elements, const std::function<Pos2(Point)>& map, Stroke s, bool dashed,
                   float dash, float gap) {
  if (s.is_empty()) return;
  std::vector<Pos2> run;
  bool closed = false;
  const auto flush = [&] {
    if (run.size() >= 2) {
      if (dashed) {
        dashed_polyline(run, closed, s, dash, gap);
      } else {
        polyline(run, closed, s);
      }
    }
    run.clear();
    closed = false;
  };
  Pos2 start{}, cur{};
  // Curves become this many chords per screen point of their control polygon, at least 2 and at most
  // 64 per segment.
  const auto steps = [](float polygon_len) {
    if (!std::isfinite(polygon_len)) return 2;
    return std::clamp(static_cast<int>(polygon_len / 3.0f), 2, 64);
  };
  for (const PathEl& el : elements) {
    switch (el.kind) {
      case PathElKind::MoveTo:
        flush();
        start = cur = map(el.p[0]);
        run.push_back(cur);
        break;
      case PathElKind::LineTo:
        if (run.empty()) run.push_back(cur);
        cur = map(el.p[0]);
        run.push_back(cur);
        break;
      case PathElKind::QuadTo: {
        if (run.empty()) run.push_back(cur);
        const Pos2 c = map(el.p[0]), e = map(el.p[1]);
        const int n = steps(distance(cur, c) + distance(c, e));
        for (int i = 1; i <= n; ++i) {
          const float t = static_cast<float>(i) / static_cast<float>(n), u = 1.0f - t;
          run.push_back(cur * (u * u) + c * (2 * u * t) + e * (t * t));
        }
        cur = e;
        break;
      }
      case PathElKind::CubicTo: {
        if (run.empty()) run.push_back(cur);
        const Pos2 c1 = map(el.p[0]), c2 = map(el.p[1]), e = map(el.p[2]);
        const int n = steps(distance(cur, c1) + distance(c1, c2) + distance(c2, e));
        for (int i = 1; i <= n; ++i) {
          const float t = static_cast<float>(i) / static_cast<float>(n), u = 1.0f - t;
          run.push_back(cur * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + e * (t * t * t));
        }
        cur = e;
        break;
      }
      case PathElKind::ClosePath:
        if (!run.empty()) {
          closed = true;
          flush();
        }
        cur = start;
        break;
    }
  }
  flush();
}

Rect Painter::text(Pos2 pos, Align2 anchor, std::string_view text, const FontId& font, Color32 color) {
  if (fonts_ == nullptr) return Rect::from_min_size(pos, {});
  GalleyPtr g = fonts_->layout(LayoutJob::simple(std::string(text), font, color));
  const Rect r = anchor.anchor_size(pos, g->size());
  galley(r.min, g, color);
  return r;
}

void Painter::shadow(Rect r, Rounding rounding, const Shadow& s) {
  if (s.color.a == 0 || !r.is_finite()) return;
  // The blur as a few widening layers of falling opacity: cheap, and soft enough under a pop-up.
  constexpr int kLayers = 6;
  const Rect base = r.translate(s.offset).expand(std::isfinite(s.spread) ? s.spread : 0.0f);
  const float blur = std::isfinite(s.blur) ? std::max(s.blur, 0.0f) : 0.0f;
  if (blur <= 0.0f) {
    rect_filled(base, rounding, s.color);
    return;
  }
  for (int i = kLayers; i >= 1; --i) {
    const float grow = blur * 0.5f * static_cast<float>(i) / kLayers;
    const Color32 c = s.color.linear_multiply(1.0f / kLayers);
    const Rounding rr{rounding.nw + grow, rounding.ne + grow, rounding.sw + grow, rounding.se + grow};
    rect_filled(base.expand(grow - blur * 0.25f), rr, c);
  }
}

// ---- RecordingPainter ----

void RecordingPainter::line_segment(Pos2 a, Pos2 b, Stroke stroke) { ops_.push_back(Line{a, b, stroke}); }
void RecordingPainter::polyline(std::span<const Pos2> points, bool closed, Stroke stroke) {
  ops_.push_back(Polyline{{points.begin(), points.end()}, closed, stroke});
}
void RecordingPainter::convex_polygon(std::span<const Pos2> points, Color32 fill, Stroke stroke) {
  ops_.push_back(Polygon{{points.begin(), points.end()}, fill, stroke});
}
void RecordingPainter::circle(Pos2 center, float radius, Color32 fill, Stroke stroke) {
  ops_.push_back(Circle{center, radius, fill, stroke});
}
void RecordingPainter::rect(Rect r, Rounding rounding, Color32 fill, Stroke stroke, StrokeKind kind) {
  ops_.push_back(RectOp{r, rounding, fill, stroke, kind});
}
void RecordingPainter::image(TextureId texture, Rect r, Rect uv, Color32 tint) { ops_.push_back(Image{texture, r, uv, tint}); }
void RecordingPainter::image_quad(TextureId texture, const std::array<Pos2, 4>& corners, const std::array<Pos2, 4>& uv,
                                  Color32 tint) {
  ops_.push_back(Quad{texture, corners, uv, tint});
}
void RecordingPainter::galley(Pos2 pos, const GalleyPtr& galley, Color32 fallback) {
  ops_.push_back(Text{pos, galley, fallback});
}
void RecordingPainter::push_clip(Rect r) {
  clips_.push_back(clips_.back().intersect(r));
  ops_.push_back(Clip{clips_.back()});
}
void RecordingPainter::pop_clip() {
  if (clips_.size() > 1) clips_.pop_back();
  ops_.push_back(Unclip{});
}

// ---- DrawListPainter ----

namespace {

ImDrawList* list_of(void* p) { return static_cast<ImDrawList*>(p); }

// The path of a rounded rectangle with its own radius per corner (the toolkit's takes one radius).
// A rectangle without rounded corners whose edges fall on whole pixels, at one pixel a point: filled
// with anti-aliasing, its fringe (a point wide, half inside the edge and half outside) runs from
// transparent at the pixel centres outside the edge to opaque at those inside, so it covers the very
// pixels a plain rectangle does, each wholly. At other scales the fringe is not a pixel wide.
bool square_on_whole_pixels(Rect r, Rounding rd) {
  if (rd.nw > 0 || rd.ne > 0 || rd.sw > 0 || rd.se > 0) return false;
  const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
  const auto whole = [](float v) { return v == std::floor(v); };
  return scale.x == 1.0f && scale.y == 1.0f && whole(r.min.x) && whole(r.max.x) && whole(r.min.y) && whole(r.max.y);
}

void path_rounded_rect(ImDrawList* dl, Rect r, Rounding rd) {
  const float limit = std::max(0.0f, std::min(r.width(), r.height()) * 0.5f);
  const auto clampr = [&](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, limit) : 0.0f; };
  const float nw = clampr(rd.nw), ne = clampr(rd.ne), sw = clampr(rd.sw), se = clampr(rd.se);
  constexpr float pi = std::numbers::pi_v<float>;
  if (nw > 0) {
    dl->PathArcTo(ImVec2(r.min.x + nw, r.min.y + nw), nw, pi, 1.5f * pi);
  } else {
    dl->PathLineTo(ImVec2(r.min.x, r.min.y));
  }
  if (ne > 0) {
    dl->PathArcTo(ImVec2(r.max.x - ne, r.min.y + ne), ne, 1.5f * pi, 2.0f * pi);
  } else {
    dl->PathLineTo(ImVec2(r.max.x, r.min.y));
  }
  if (se > 0) {
    dl->PathArcTo(ImVec2(r.max.x - se, r.max.y - se), se, 0.0f, 0.5f * pi);
  } else {
    dl->PathLineTo(ImVec2(r.max.x, r.max.y));
  }
  if (sw > 0) {
    dl->PathArcTo(ImVec2(r.min.x + sw, r.max.y - sw), sw, 0.5f * pi, pi);
  } else {
    dl->PathLineTo(ImVec2(r.min.x, r.max.y));
  }
}

bool finite_points(std::span<const Pos2> pts) {
  return std::ranges::all_of(pts, [](Pos2 p) { return p.is_finite(); });
}

}  // namespace

DrawListPainter::DrawListPainter(detail::ContextImpl& ctx, void* draw_list)
    : Painter(&ctx.fonts), ctx_(ctx), list_(draw_list) {}

DrawListPainter::~DrawListPainter() {
  while (pushed_ > 0) pop_clip();
}

void DrawListPainter::line_segment(Pos2 a, Pos2 b, Stroke s) {
  if (s.is_empty() || !a.is_finite() || !b.is_finite()) return;
  list_of(list_)->AddLine(detail::im(a), detail::im(b), detail::toolkit_color(s.color), s.width);
}

void DrawListPainter::polyline(std::span<const Pos2> points, bool closed, Stroke s) {
  if (s.is_empty() || points.size() < 2 || !finite_points(points)) return;
  ImDrawList* dl = list_of(list_);
  for (Pos2 p : points) dl->PathLineTo(detail::im(p));
  dl->PathStroke(detail::toolkit_color(s.color), closed ? ImDrawFlags_Closed : ImDrawFlags_None, s.width);
}

void DrawListPainter::convex_polygon(std::span<const Pos2> points, Color32 fill, Stroke s) {
  if (points.size() < 3 || !finite_points(points)) return;
  ImDrawList* dl = list_of(list_);
  std::vector<ImVec2> pts;
  pts.reserve(points.size());
  for (Pos2 p : points) pts.push_back(detail::im(p));
  if (fill.a > 0) dl->AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), detail::toolkit_color(fill));
  if (!s.is_empty()) {
    dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), detail::toolkit_color(s.color), ImDrawFlags_Closed, s.width);
  }
}

void DrawListPainter::circle(Pos2 c, float radius, Color32 fill, Stroke s) {
  if (!c.is_finite() || !std::isfinite(radius) || radius <= 0.0f) return;
  ImDrawList* dl = list_of(list_);
  if (fill.a > 0) dl->AddCircleFilled(detail::im(c), radius, detail::toolkit_color(fill));
  if (!s.is_empty()) dl->AddCircle(detail::im(c), radius, detail::toolkit_color(s.color), 0, s.width);
}

void DrawListPainter::rect(Rect r, Rounding rounding, Color32 fill, Stroke s, StrokeKind kind) {
  if (!r.is_finite()) return;
  ImDrawList* dl = list_of(list_);
  if (fill.a > 0 && r.is_positive()) {
    if (fill.a == 255 && square_on_whole_pixels(r, rounding)) {
      // The same pixels as the anti-aliased fill (its fringe fades out between pixel centres), as
      // a plain rectangle, which the graphics layer can leave out or make a clear of its box.
      dl->AddRectFilled(detail::im(r.min), detail::im(r.max), detail::toolkit_color(fill), 0.0f);
    } else {
      path_rounded_rect(dl, r, rounding);
      dl->PathFillConvex(detail::toolkit_color(fill));
    }
  }
  if (!s.is_empty()) {
    float by = 0.0f;
    if (kind == StrokeKind::Inside) by = -s.width * 0.5f;
    if (kind == StrokeKind::Outside) by = s.width * 0.5f;
    const Rect path_rect = r.expand(by);
    const Rounding rr{rounding.nw + by, rounding.ne + by, rounding.sw + by, rounding.se + by};
    path_rounded_rect(dl, path_rect, rr);
    dl->PathStroke(detail::toolkit_color(s.color), ImDrawFlags_Closed, s.width);
  }
}

void DrawListPainter::image(TextureId texture, Rect r, Rect uv, Color32 tint) {
  if (!texture || !r.is_finite() || !r.is_positive() || tint.a == 0) return;
  ImDrawList* dl = list_of(list_);
  const auto info = ctx_.options.textures->info(texture);
  if (!info) return;
  const auto id = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture.value));
  if (info->options.premultiplied && ctx_.premultiplied_blend != nullptr) {
    // Premultiplied pixels are blended with (ONE, ONE_MINUS_SRC_ALPHA): straight-alpha blending would
    // multiply their colour by alpha a second time and darken every soft edge. The tint is given
    // premultiplied too, so it goes in as it is.
    dl->AddCallback(ctx_.premultiplied_blend, nullptr);
    dl->AddImage(id, detail::im(r.min), detail::im(r.max), detail::im(uv.min), detail::im(uv.max),
                 IM_COL32(tint.r, tint.g, tint.b, tint.a));
    dl->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  } else {
    dl->AddImage(id, detail::im(r.min), detail::im(r.max), detail::im(uv.min), detail::im(uv.max),
                 detail::toolkit_color(tint));
  }
}

void DrawListPainter::image_quad(TextureId texture, const std::array<Pos2, 4>& c, const std::array<Pos2, 4>& uv,
                                 Color32 tint) {
  if (!texture || tint.a == 0) return;
  for (const Pos2& p : c) {
    if (!p.is_finite()) return;
  }
  ImDrawList* dl = list_of(list_);
  const auto info = ctx_.options.textures->info(texture);
  if (!info) return;
  const auto id = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture.value));
  const auto im = [](Pos2 p) { return detail::im(p); };
  if (info->options.premultiplied && ctx_.premultiplied_blend != nullptr) {
    dl->AddCallback(ctx_.premultiplied_blend, nullptr);
    dl->AddImageQuad(id, im(c[0]), im(c[1]), im(c[2]), im(c[3]), im(uv[0]), im(uv[1]), im(uv[2]), im(uv[3]),
                     IM_COL32(tint.r, tint.g, tint.b, tint.a));
    dl->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  } else {
    dl->AddImageQuad(id, im(c[0]), im(c[1]), im(c[2]), im(c[3]), im(uv[0]), im(uv[1]), im(uv[2]), im(uv[3]),
                     detail::toolkit_color(tint));
  }
}

bool DrawListPainter::begin_cached_layers(Rect opaque) {
  if (ctx_.cached_layers_begin == nullptr || ctx_.cached_layers_end == nullptr || !opaque.is_finite() ||
      !opaque.is_positive()) {
    return false;
  }
  ImDrawList* dl = list_of(list_);
  // The marker's own clip rectangle carries the opaque box; a callback command is never merged
  // with a neighbour, so the run's commands stay between the two markers.
  dl->PushClipRect(detail::im(opaque.min), detail::im(opaque.max), false);
  dl->AddCallback(ctx_.cached_layers_begin, nullptr);
  dl->PopClipRect();
  return true;
}

void DrawListPainter::end_cached_layers() {
  if (ctx_.cached_layers_end != nullptr) list_of(list_)->AddCallback(ctx_.cached_layers_end, nullptr);
}

void DrawListPainter::galley(Pos2 pos, const GalleyPtr& galley_in, Color32 fallback) {
  if (!galley_in || !pos.is_finite()) return;
  GalleyPtr g = galley_in;
  detail::FontsImpl& fonts = ctx_.fonts.impl();
  if (g->font_generation != fonts.generation) {
    // Laid out before the fonts were baked again: its glyphs point into the old atlas. Text the
    // right-to-left layer reordered is laid out through it again.
    g = g->reordered && ctx_.owner != nullptr ? rtl::layout(*ctx_.owner, g->job) : ctx_.fonts.layout(g->job);
  }
  ImDrawList* dl = list_of(list_);
  const LayoutJob& job = g->job;
  // Rows outside the clip draw nothing: a long text (a label of a megabyte) costs only its visible rows,
  // and its mesh stays within the toolkit's 16-bit vertex indices. A row's glyphs may reach past its box
  // by a fraction of its height (accents, italics).
  const Rect clip = clip_rect();
  dl->PushTextureID(fonts.atlas.TexID);
  for (const Row& row : g->rows) {
    if (!row.rect.translate(pos).expand(row.rect.height()).intersects(clip)) continue;
    for (const Glyph& gl : row.glyphs) {
      const TextFormat* f = gl.section_index < job.sections.size() ? &job.sections[gl.section_index].format : nullptr;
      Color32 color = f != nullptr ? f->color : fallback;
      if (color.a == 0) color = fallback;
      const Pos2 at = pos + gl.pos;
      if (f != nullptr && f->background.a > 0) {
        dl->AddRectFilled(detail::im(at), ImVec2(at.x + gl.advance_width, at.y + gl.line_height),
                          detail::toolkit_color(f->background));
      }
      ImFont* font = fonts.slot_font(gl.font_slot);
      const ImFontGlyph* fg = font != nullptr ? detail::FontsImpl::glyph(font, gl.chr) : nullptr;
      if (fg != nullptr && fg->Visible && color.a > 0) {
        const float s = gl.font_scale;
        const ImVec2 a(at.x + fg->X0 * s, at.y + fg->Y0 * s), b(at.x + fg->X1 * s, at.y + fg->Y1 * s);
        const ImU32 col = detail::toolkit_color(color);
        if (f != nullptr && f->italics) {
          // Slanted by shearing the quad: the top moves right by a fifth of the glyph's height.
          const float shear = (b.y - a.y) * 0.2f;
          dl->PrimReserve(6, 4);
          dl->PrimQuadUV(ImVec2(a.x + shear, a.y), ImVec2(b.x + shear, a.y), b, ImVec2(a.x, b.y), ImVec2(fg->U0, fg->V0),
                         ImVec2(fg->U1, fg->V0), ImVec2(fg->U1, fg->V1), ImVec2(fg->U0, fg->V1), col);
        } else {
          dl->PrimReserve(6, 4);
          dl->PrimRectUV(a, b, ImVec2(fg->U0, fg->V0), ImVec2(fg->U1, fg->V1), col);
        }
      }
      if (f != nullptr && !f->underline.is_empty()) {
        const float y = at.y + gl.ascent + 1.0f;
        dl->AddLine(ImVec2(at.x, y), ImVec2(at.x + gl.advance_width, y), detail::toolkit_color(f->underline.color),
                    f->underline.width);
      }
      if (f != nullptr && !f->strikethrough.is_empty()) {
        const float y = at.y + gl.line_height * 0.5f;
        dl->AddLine(ImVec2(at.x, y), ImVec2(at.x + gl.advance_width, y),
                    detail::toolkit_color(f->strikethrough.color), f->strikethrough.width);
      }
    }
  }
  dl->PopTextureID();
}

void DrawListPainter::push_clip(Rect r) {
  if (!r.is_finite()) r = clip_rect();
  list_of(list_)->PushClipRect(detail::im(r.min), detail::im(r.max), true);
  ++pushed_;
}

void DrawListPainter::pop_clip() {
  if (pushed_ == 0) return;
  list_of(list_)->PopClipRect();
  --pushed_;
}

Rect DrawListPainter::clip_rect() const {
  const ImVec2 a = list_of(list_)->GetClipRectMin(), b = list_of(list_)->GetClipRectMax();
  return {detail::from_im(a), detail::from_im(b)};
}

}  // namespace qv::ui
