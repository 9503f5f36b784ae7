// Drawing one page item: skip tests, culling, the layers its transparency needs, groups and frames
// holding groups, and the body (fill, content, form-field box, stroke).
#include <algorithm>
#include <cmath>

#include "color/swatch.hpp"
#include "compose/compose.hpp"
#include "compose/path_text.hpp"
#include "doc/document.hpp"
#include "doc/items/drawn_path.hpp"
#include "doc/items/item.hpp"
#include "doc/limits.hpp"
#include "doc/story/story.hpp"
#include "render/blend.hpp"
#include "render/detail/boxes.hpp"
#include "render/detail/glyph_stroke.hpp"
#include "render/paint.hpp"
#include "render/renderer.hpp"
#include "render/thread_state.hpp"

namespace qv {
namespace {

using detail::all_closed;
using detail::grown_by;
using detail::map_rect;
using detail::overlaps;

// Below this opacity (compared as f32) an item or group draws into a layer of its own: 0.999 itself
// draws straight into the context.
constexpr float kOpaque = 0.999f;

// Form-field boxes: a translucent blue fill and outline, and the check mark of a checked box.
constexpr raster::Rgba kFieldFill{80 / 255.0f, 140 / 255.0f, 1.0f, 40 / 255.0f};
constexpr raster::Rgba kFieldOutline{60 / 255.0f, 110 / 255.0f, 220 / 255.0f, 200 / 255.0f};
constexpr double kFieldOutlineWidth = 0.75;

bool skipped(const Item& item, const RenderOptions& options) {
  if (item.hidden) return true;
  if (std::find(options.hidden_items.begin(), options.hidden_items.end(), item.id) != options.hidden_items.end()) {
    return true;
  }
  return options.print_only && item.nonprinting;
}

// How far beyond its path an item's stroke may reach: the weight, or the size of its arrowheads, plus
// 2 points. Taken from the weight alone, even when the stroke draws nothing.
double stroke_margin(const Stroke& stroke) {
  const bool arrows = stroke.start != Arrowhead::none || stroke.end != Arrowhead::none;
  return (arrows ? std::max(stroke.weight, 0.5) * 5.5 : stroke.weight) + 2;
}

bool needs_item_layer(const Item& item) { return item.opacity < kOpaque || item.blend != BlendMode::Normal; }

raster::Layer item_layer(const Item& item) {
  raster::Layer layer;
  layer.blend = blend_mode(item.blend);
  layer.opacity = item.opacity;
  return layer;
}

raster::Layer clip_layer(const BezPath& clip) {
  raster::Layer layer;
  layer.clip = clip;
  return layer;
}

// The frame of a text frame's story that shows this item's text, if any.
const compose::FrameText* frame_of(const compose::ComposedStory& story, ItemId id) {
  const auto it = std::find_if(story.frames.begin(), story.frames.end(),
                               [&](const compose::FrameText& f) { return f.frame == id; });
  return it == story.frames.end() ? nullptr : &*it;
}

void draw_form_field(raster::Context& cx, const DrawContext& dc, const Item& item, const Affine& m) {
  const Rect r = item.path.bounds().value_or(Rect{});
  const double w = r.x1 - r.x0, h = r.y1 - r.y0;
  cx.set_transform(dc.view * m);
  cx.set_paint(kFieldFill);
  cx.fill_rect(r);
  BezPath outline;
  detail::add_rect(outline, r);
  cx.set_paint(kFieldOutline);
  cx.set_stroke({.width = kFieldOutlineWidth, .miter_limit = 4, .join = raster::Join::Round, .cap = raster::Cap::Round});
  cx.stroke_path(outline);
  const FormField& field = *item.form_field;
  if (field.kind != FieldKind::checkBox || field.value.empty() || field.value == "Off") return;
  BezPath check;
  check.move_to({r.x0 + 0.22 * w, r.y0 + 0.48 * h});
  check.line_to({r.x0 + 0.42 * w, r.y0 + 0.72 * h});
  check.line_to({r.x0 + 0.78 * w, r.y0 + 0.24 * h});
  cx.set_paint(raster::Rgba{0, 0, 0, 1});
  cx.set_stroke({.width = std::max(0.12 * std::min(w, h), 0.8),
                 .miter_limit = 4,
                 .join = raster::Join::Round,
                 .cap = raster::Cap::Round});
  cx.stroke_path(check);
}

}  // namespace

void Renderer::draw_item(raster::Context& context, const DrawContext& dc, const Item& item, const Affine& transform,
                         std::optional<std::uint64_t> page) {
  const RenderOptions& options = *dc.options;
  if (skipped(item, options)) return;
  const limits::Nesting level(nesting_);
  if (!level) return;

  const Affine m = transform * item.xf;
  const Rect bounds = grown_by(map_rect(m, item.path.bounds().value_or(Rect{})), stroke_margin(item.stroke));
  const Content::Group* group = item.content.group();
  const bool has_members = group != nullptr && !group->items.empty();

  if (has_members && item.shape == Shape::group) {
    // A group's own fill, stroke, effects and form field are not drawn, and it is not culled: its
    // members are. Isolation and knockout always get a layer, even opaque and Normal.
    const bool layer = needs_item_layer(item) || item.isolate || item.knockout;
    if (layer) {
      context.set_transform(Affine::identity());
      context.push_layer(item_layer(item));
    }
    auto draw_member = [&](const Item& member) {
      if (item.knockout && !skipped(member, options)) {
        // Erases, inside the group layer, what earlier members left under this one's shape.
        context.set_transform(dc.view * m * member.xf);
        raster::Layer erase;
        erase.blend = raster::Blend::DestinationOut;
        context.push_layer(erase);
        context.set_paint(raster::Rgba{0, 0, 0, 1});
        context.fill_path(member.path.to_bezpath());
        context.pop_layer();
      }
      draw_item(context, dc, member, m, page);
    };
    if (item.states.empty()) {
      for (const Shared<Item>& member : group->items) {
        if (member) draw_member(*member);
      }
    } else if (item.active_state < group->items.size() && group->items[item.active_state]) {
      // A multi-state object shows its active state alone; a state beyond its members shows nothing.
      draw_member(*group->items[item.active_state]);
    }
    if (layer) context.pop_layer();
    return;
  }

  if (has_members) {
    // A frame holding pasted-in group content: fill below, members clipped to the frame, stroke above.
    if (!overlaps(bounds, dc.visible)) return;
    const BezPath path = drawn_path(item);
    const bool layer = needs_item_layer(item);
    if (layer) {
      context.set_transform(Affine::identity());
      context.push_layer(item_layer(item));
    }
    if (item.fill.swatch != swatch::kNone) {
      context.set_transform(dc.view * m);
      if (set_fill_paint(context, dc.doc->swatches, item.fill, path.bounding_box())) context.fill_path(path);
      context.reset_paint_transform();
    }
    context.set_transform(dc.view * m);
    context.push_layer(clip_layer(path));
    for (const Shared<Item>& member : group->items) {
      if (member) draw_item(context, dc, *member, m, page);
    }
    context.pop_layer();
    if (item.stroke.swatch != swatch::kNone && item.stroke.weight > 0) draw_stroke(context, dc, item, path, m);
    if (layer) context.pop_layer();
    return;
  }

  // Text may reach beyond its frame (overset lines are not drawn, but descenders, hanging punctuation
  // and anchored objects are), so text frames are kept a good deal further off screen.
  double margin = 0;
  if (item.content.text() != nullptr) margin = std::max(bounds.x1 - bounds.x0, bounds.y1 - bounds.y0) * 0.25 + 36;
  const bool effects = options.display_quality != DisplayQuality::Fast && item.effects.any_on();
  if (effects) {
    double f = 0;
    const Effects& fx = item.effects;
    if (fx.drop_shadow.on) f = std::max(0.0, 1.6 * std::abs(fx.drop_shadow.size) + std::abs(fx.drop_shadow.distance) + 1);
    if (fx.outer_glow.on) f = std::max(f, 1.6 * std::abs(fx.outer_glow.size) + 1);
    margin += f;
  }
  if (!overlaps(grown_by(bounds, margin), dc.visible)) return;
  ++items_drawn;

  const BezPath path = drawn_path(item);
  const bool layer = needs_item_layer(item);
  if (layer) {
    context.set_transform(Affine::identity());
    context.push_layer(item_layer(item));
  }
  if (effects) {
    draw_item_fx(context, dc, item, path, m, page);
  } else {
    draw_body(context, dc, item, path, m, page);
  }
  if (layer) context.pop_layer();
}

void Renderer::draw_body(raster::Context& context, const DrawContext& dc, const Item& item, const BezPath& path,
                         const Affine& m, std::optional<std::uint64_t> page) {
  const RenderOptions& options = *dc.options;
  const Document& doc = *dc.doc;
  const bool overprint_black = doc.settings.overprint_black;

  if (item.fill.swatch != swatch::kNone) {
    context.set_transform(dc.view * m);
    const bool overprint = overprints({item.fill.overprint, item.fill.swatch, item.fill.tint}, overprint_black,
                                      options.overprint_preview);
    if (overprint) context.push_layer(overprint_layer());
    // An open path, or one without subpaths, is never filled.
    if (all_closed(item.path) && set_fill_paint(context, doc.swatches, item.fill, path.bounding_box())) {
      context.fill_path(path);
    }
    context.reset_paint_transform();
    if (overprint) context.pop_layer();
  }

  if (const Graphic* own = item.content.graphic()) {
    std::optional<Graphic> media;
    if (item.media) media = item.drawn_graphic(doc.assets);
    const Graphic& graphic = media ? *media : *own;
    context.set_transform(dc.view * m);
    context.push_layer(clip_layer(path));
    if (!item.pdf_hidden_layers.empty()) {
      thread_state::set_hidden_layers(item.pdf_hidden_layers);
      draw_graphic(context, dc, graphic, m);
      thread_state::set_hidden_layers({});
    } else {
      draw_graphic(context, dc, graphic, m);
    }
    context.pop_layer();
  } else if (item.content.text() != nullptr) {
    draw_frame_text(context, dc, item, path, m, page);
  }

  if (item.form_field && !options.print_only) draw_form_field(context, dc, item, m);

  if (item.stroke.swatch != swatch::kNone && item.stroke.weight > 0) {
    context.set_transform(dc.view * m);
    const bool overprint = overprints({item.stroke.overprint, item.stroke.swatch, item.stroke.tint}, overprint_black,
                                      options.overprint_preview);
    if (overprint) context.push_layer(overprint_layer());
    draw_stroke(context, dc, item, path, m);
    if (overprint) context.pop_layer();
  }
}

compose::ComposedRef Renderer::composition(const DrawContext& dc, StoryId story, std::optional<std::uint64_t> page) {
  const auto key = std::make_pair(story, page);
  if (const auto it = stories_.find(key); it != stories_.end()) return it->second;
  compose::ComposedRef composed;
  if (dc.cache != nullptr && *dc.cache) {
    composed = (*dc.cache)(*dc.doc, story, page);
  } else {
    compose::ComposeOptions options;
    options.page = page;
    if (page) options.page_name = dc.doc->page_name(*page);
    composed = std::make_shared<const compose::ComposedStory>(compose::compose_story(*dc.doc, story, options));
  }
  stories_.insert_or_assign(key, composed);
  return composed;
}

void Renderer::draw_frame_text(raster::Context& context, const DrawContext& dc, const Item& item, const BezPath& path,
                               const Affine& m, std::optional<std::uint64_t> page) {
  const TextFrame& text = *item.content.text();
  compose::ComposedRef composed;
  if (in_part && !page && in_part->story == text.story && in_part->composed) {
    const compose::FrameList& frames = in_part->composed->frames;
    for (std::size_t i = 0, n = std::min(in_part->exact, frames.size()); i < n; ++i) {
      if (frames.unmoved(i).frame != item.id) continue;
      composed = in_part->composed;
      break;
    }
  }
  if (!composed) composed = composition(dc, text.story, page);
  if (!composed) return;
  const compose::FrameText* frame = frame_of(*composed, item.id);
  if (frame == nullptr) return;

  if (text.options.path) {
    context.set_transform(dc.view * m);
    for (const auto& [index, outline] : compose::path_glyphs(*composed, *frame, path, *text.options.path)) {
      ++glyphs_drawn;
      if (index >= composed->run_styles.size()) continue;
      const compose::RunStyle& style = composed->run_styles[index];
      if (const auto fill = swatch::resolve(dc.doc->swatches, style.fill, style.fill_tint)) {
        context.set_paint(color_of(*fill, 1.0f));
        context.fill_path(outline);
      }
      if (style.stroke == swatch::kNone) continue;
      if (const auto stroke = swatch::resolve(dc.doc->swatches, style.stroke, style.stroke_tint)) {
        context.set_paint(color_of(*stroke, 1.0f));
        context.set_stroke(detail::glyph_stroke(style.stroke_weight));
        context.stroke_path(outline);
      }
    }
    return;
  }

  // Vertical text is composed in a space turned a quarter: its lines run down the page and follow one
  // another from right to left, starting at the text area's top right corner.
  Affine t = m;
  if (const Story* story = dc.doc->story(text.story); story != nullptr && story->vertical) {
    const Rect area = item.text_area();
    t = m * Affine{0, 1, -1, 0, area.x1, area.y0};
  }
  draw_text(context, dc, composed, *frame, t);
}

}  // namespace qv
