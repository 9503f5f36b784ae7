// The exporter's walk: layers, parent-page items and spread items; one item with its gradient
// feather, culling, transparency levels, groups, frames holding groups, drop shadow, fill, content
// and stroke; the warning list and the placed-PDF version check.
#include "pdf/exporter.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/utf8.hpp"
#include "color/swatch.hpp"
#include "compose/cache.hpp"
#include "compose/composed.hpp"
#include "compose/path_text.hpp"
#include "doc/document.hpp"
#include "doc/items/drawn_path.hpp"
#include "doc/items/item.hpp"
#include "doc/limits.hpp"
#include "doc/story/story.hpp"
#include "pdf/detail/export_util.hpp"
#include "pdf/surface.hpp"

namespace qv::pdf {
namespace {

// Below this opacity an item is drawn through an opacity group; 0.999 and above count as opaque.
constexpr float kOpaque = 0.999f;

// One end is enough: a stroke with a head at its start alone still takes the wider reach below.
bool has_arrowheads(const qv::Stroke& stroke) {
  return stroke.start != Arrowhead::none || stroke.end != Arrowhead::none;
}

// How far an item's stroke may reach beyond its path: the weight, or the room arrowheads take.
double stroke_reach(const qv::Stroke& stroke) {
  // The factor applies to a weight of at least 0.5, so hairlines keep room for their heads: weight
  // 2 with arrowheads reaches 11, weight 0.1 reaches 2.75, and weight 2 without them reaches 2.
  // The feather mask and the culling box both grow by this, so a value too small would cut strokes
  // off or drop items at the edge.
  return has_arrowheads(stroke) ? std::max(stroke.weight, 0.5) * 5.5 : stroke.weight;
}

// The composed frame of item `id` in a story's composition.
const compose::FrameText* frame_of(const compose::ComposedStory& story, ItemId id) {
  const auto it = std::find_if(story.frames.begin(), story.frames.end(),
                               [&](const compose::FrameText& f) { return f.frame == id; });
  // The pointer leads into `story.frames`, so it lasts no longer than the composition; callers
  // hold the ComposedRef while they use it. Null means that composition has no such frame, and
  // callers then draw none of its text.
  return it == story.frames.end() ? nullptr : &*it;
}

// Item::bounds, looking no more than `depth` groups down: a group nested deeper gives none (it is not
// culled, and its members are culled as they are reached). Culling every level of a group chain by
// its full bounds would walk the chain once per level drawn.
std::optional<qv::Rect> bounds_within(const Item& it, int depth) {
  // The depth limit counts groups alone: an item that is not a group gives its bounds even at
  // depth 0.
  if (!it.is_group()) return it.bounds();
  if (depth <= 0) return std::nullopt;
  std::optional<qv::Rect> out;
  for (const Shared<Item>& member : it.content.group()->items) {
    if (!member) continue;
    const std::optional<qv::Rect> b = bounds_within(*member, depth - 1);
    // One member without bounds leaves the whole group without them. A box made from the other
    // members could lie outside the cull area while the deep member is inside it, and the group
    // would be dropped wrongly.
    if (!b) return std::nullopt;
    // Member boxes are in the group's coordinates; mapping them by the group's own matrix puts the
    // result in those of its parent. Callers therefore map it by the outer transform alone,
    // without `xf` again.
    const qv::Rect m = detail::map_box(it.xf, *b);
    // As in Item::bounds, a member whose box is not a number does not spoil the others'.
    out = out ? qv::Rect{std::fmin(out->x0, m.x0), std::fmin(out->y0, m.y0), std::fmax(out->x1, m.x1),
                         std::fmax(out->y1, m.y1)}
              : m;
  }
  // A group with no members gives an empty box at the origin, not nullopt, so it is still tested
  // for culling.
  return out.value_or(qv::Rect{});
}

}  // namespace

std::string_view version_name(PdfVersion v) {
  switch (v) {
    case PdfVersion::Pdf14: return "PDF 1.4";
    case PdfVersion::Pdf15: return "PDF 1.5";
    case PdfVersion::Pdf16: return "PDF 1.6";
    case PdfVersion::Pdf17: return "PDF 1.7";
    case PdfVersion::Pdf20: return "PDF 2.0";
  }
  // Reached only by a value that is none of the enumerators above.
  return "PDF 1.7";
}

// Matrices are multiplied as Affine through the whole walk and narrowed here, when they are handed
// to the surface, so rounding does not build up from group to group.
Transform to_transform(const Affine& m) {
  return {to_f32(m.a), to_f32(m.b), to_f32(m.c), to_f32(m.d), to_f32(m.e), to_f32(m.f)};
}

// Gives nullopt when the builder cannot finish a path from these elements. Callers take that as
// "no outline" and skip the shadow, fill, clip or stroke that needs one, while a frame's text is
// still drawn.
std::optional<Path> to_path(const BezPath& path) {
  PathBuilder b;
  std::size_t points = 0;
  for (const PathEl& el : path.elements) {
    // Counts points only to reserve room: a move, a line, a cubic and a close are 4 elements with
    // 1 + 1 + 3 + 0 = 5 points. A quadratic counts as 3 although it passes two points.
    points += el.kind == PathElKind::ClosePath ? 0 : el.kind == PathElKind::MoveTo || el.kind == PathElKind::LineTo ? 1 : 3;
  }
  b.reserve(path.elements.size(), points);
  auto pt = [](const qv::Point& p) { return pdf::Point{to_f32(p.x), to_f32(p.y)}; };
  for (const PathEl& el : path.elements) {
    switch (el.kind) {
      case PathElKind::MoveTo: b.move_to(pt(el.p[0])); break;
      case PathElKind::LineTo: b.line_to(pt(el.p[0])); break;
      case PathElKind::QuadTo: b.quad_to(pt(el.p[0]), pt(el.p[1])); break;
      case PathElKind::CubicTo: b.cubic_to(pt(el.p[0]), pt(el.p[1]), pt(el.p[2])); break;
      case PathElKind::ClosePath: b.close(); break;
    }
  }
  return b.finish();
}

Exporter::Exporter(const qv::Document& d, compose::cache::Cache& c, const PdfOptions& o, PdfVersion v)
    : doc(d), cache(c), options(o), version(v) {
  pdfa = options.standard == Standard::PdfA2b;
  // Derived from `pdfa`, so it has to be set after it: a PDF/A-2b export allows no CMYK here.
  cmyk_ok = !pdfa;
}

// Keeps the first of equal texts and the order in which they came, so a warning raised for many
// items is listed once. Texts are compared whole: the same problem worded with another font or
// count is a separate entry.
void Exporter::warn(std::string_view text) {
  if (std::find(warnings.begin(), warnings.end(), text) == warnings.end()) warnings.emplace_back(text);
}

namespace {

// A face's characters without a glyph as a warning names them: the first few, in code order.
std::string named_chars(const std::vector<char32_t>& chars) {
  constexpr std::size_t kNamed = 12;
  std::string named;
  for (std::size_t i = 0; i < chars.size() && i < kNamed; ++i) {
    if (i > 0) named += ' ';
    utf8::append(named, chars[i]);
  }
  // The mark shows that the list was cut: 12 characters are all named, while of 13 the last is
  // replaced by it.
  if (chars.size() > kNamed) named += " …";
  return named;
}

}  // namespace

void Exporter::warn_missing_glyphs() {
  // The count covers all the characters even when the names stop early, so 20 of them read as "20
  // characters", followed by the first twelve and the ellipsis.
  const auto counted = [](const std::vector<char32_t>& chars) {
    return std::to_string(chars.size()) + (chars.size() == 1 ? " character" : " characters") + " (" +
           named_chars(chars) + ")";
  };
  for (const auto& [face, chars] : missing_glyphs) {
    if (!chars.empty()) warn("font `" + face + "` has no glyph for " + counted(chars) + ": drawn as missing-glyph boxes, the text kept");
  }
  for (const auto& [face, chars] : missing_outlined) {
    if (!chars.empty()) {
      warn("font `" + face + "` could not be embedded and has no glyph for " + counted(chars) +
           ": drawn as the outline of its missing glyph, not as text");
    }
  }
}

// Fails the export where `warn` would only report. All the files collected in `newer_pdfs` go into
// one message, so the user can replace them in one go.
std::expected<void, PdfError> Exporter::check_placed_versions() const {
  if (newer_pdfs.empty()) return {};
  std::string list;
  for (const std::string& s : newer_pdfs) {
    if (!list.empty()) list += ", ";
    list += s;
  }
  const std::string name(version_name(version));
  return std::unexpected(PdfError::writer("a placed PDF is newer than the " + name + " this export writes (" + list +
                                          "): save it as " + name + " or older and place it again"));
}

// Null when the page turns its parent items off, names no parent, or names one that the document
// does not have; the page then simply shows no parent items. The result points into `doc.parents`
// and is not owned.
const Spread* Exporter::shown_parent(const qv::Page& page) const {
  if (!page.show_parent_items || !page.parent) return nullptr;
  const auto it = std::find_if(doc.parents.begin(), doc.parents.end(),
                               [&](const Shared<Spread>& p) { return p && p->id == *page.parent; });
  return it == doc.parents.end() ? nullptr : it->get();
}

// Shared by `spread` and `ask_compositions`, so that both meet the same items with the same page
// numbers. A parent item is visited once for each page showing it, with that page's number; the
// spread's own items come with none. The number is part of the composition key, which lets one
// parent text frame be composed differently on each page.
template <typename Visit>
void Exporter::each_drawn_item(const Spread& sp, std::uint64_t first_page, Visit&& visit) const {
  // Runs from the last layer to the first, so layer 0 is drawn last and ends up on top. The test
  // comes before the decrement, which keeps the unsigned index from wrapping: three layers give 2,
  // 1, 0 and no layers give no round. Within a layer, parent items go below the spread's own.
  for (std::size_t li = doc.layers.size(); li-- > 0;) {
    const Layer& layer = doc.layers[li];
    if (!layer.visible || !layer.printable) continue;
    for (std::size_t pi = 0; pi < sp.pages.size(); ++pi) {
      const qv::Page& page = sp.pages[pi];
      const Spread* shown = shown_parent(page);
      if (shown == nullptr) continue;
      const Spread& parent = *shown;
      const std::size_t n = parent.pages.size();
      if (n == 0) continue;
      // Picks the parent page standing behind this one: the only page if there is one, the first
      // for a left page, the last otherwise.
      const std::size_t used = (n == 1 || page.side == PageSide::left) ? 0 : n - 1;
      // Moves the parent page onto the document page, horizontally only. With the parent page at x
      // 600 and this page at x 0, its items move by -600.
      const Affine shift = Affine::translate(page.x - parent.pages[used].x, 0);
      for (const Shared<Item>& item : parent.items) {
        if (!item || !doc.drawn_on_layer(*item, li)) continue;
        if (std::find(page.overridden.begin(), page.overridden.end(), item->id) != page.overridden.end()) continue;
        // With several parent pages, only items on the matching one are taken, or each would
        // appear on both sides of the spread. A single-page parent gives all its items, even those
        // lying off the page.
        if (n > 1 && parent.page_of(*item) != used) continue;
        visit(*item, shift, std::optional<std::uint64_t>(first_page + pi));
      }
    }
    for (const Shared<Item>& item : sp.items) {
      if (item && doc.drawn_on_layer(*item, li)) visit(*item, Affine::identity(), std::optional<std::uint64_t>());
    }
  }
}

void Exporter::spread(Surface& surface, std::size_t index, std::uint64_t first_page) {
  if (index >= doc.spreads.size() || !doc.spreads[index]) return;
  each_drawn_item(*doc.spreads[index], first_page,
                  [&](const Item& item, const Affine& shift, std::optional<std::uint64_t> page) {
                    marked_item(surface, item, shift, page, page.has_value());
                  });
}

// Walks the spread without drawing, to request its text compositions under the keys that drawing
// will use. It neither culls nor picks the active state of a multi-state object, so it may ask for
// more than is drawn.
void Exporter::ask_compositions(std::size_t index, std::uint64_t first_page) {
  if (index >= doc.spreads.size() || !doc.spreads[index]) return;
  const auto walk = [&](const auto& self, const Item& it, std::optional<std::uint64_t> page, int depth) -> void {
    if (it.hidden || it.nonprinting || depth > limits::MAX_NESTING) return;
    if (const TextFrame* text = it.content.text()) composition(text->story, page);
    if (const Content::Group* group = it.content.group()) {
      for (const Shared<Item>& member : group->items) {
        if (member) self(self, *member, page, depth + 1);
      }
    }
  };
  each_drawn_item(*doc.spreads[index], first_page,
                  [&](const Item& item, const Affine&, std::optional<std::uint64_t> page) { walk(walk, item, page, 0); });
}

// Only the top-level items of a spread come through here. Members of groups and anchored objects
// are drawn by `item`, inside whatever marking is already open.
void Exporter::marked_item(Surface& surface, const Item& it, const Affine& transform,
                           std::optional<std::uint64_t> page, bool parent_item) {
  if (!options.tagged || it.hidden || it.nonprinting) {
    item(surface, it, transform, page);
    return;
  }
  auto inside = [&](Marked kind) {
    const std::optional<MarkId> id = surface.push_marked(kind);
    item(surface, it, transform, page);
    surface.pop();
    return id;
  };
  // Tested before the content kind, so text on a parent page never enters the structure tree,
  // where it would repeat on each page.
  if (parent_item) {
    inside(Marked::PageArtifact);
    return;
  }
  const TextFrame* text = it.content.text();
  const Content::Group* group = it.content.group();
  // Pictures, anything described, and frames holding pasted items; a plain group is its members'
  // background unless it is described.
  const bool figure = !it.alt_text.empty() || it.content.graphic() != nullptr ||
                      (group != nullptr && !group->items.empty() && it.shape != Shape::group);
  if (it.export_options.artifact || (text == nullptr && !figure)) {
    inside(Marked::Artifact);
    return;
  }
  if (text == nullptr) {
    // The surface may give no id, and then there is no content for a Figure element to refer to,
    // so none is added.
    if (const std::optional<MarkId> id = inside(Marked::General)) {
      tag_entries.push_back(TagEntry{std::nullopt, StructElement{"Figure", it.alt_text, {}, {*id}}});
    }
    return;
  }
  // Stories take their place in the tree where their first frame is drawn.
  if (story_tags.try_emplace(text->story).second) tag_entries.push_back(TagEntry{text->story, std::nullopt});
  // No marked section is opened around the frame itself. While `current_story` is set, `artifact`
  // marks the frame's shadow, fill and stroke apart from its text. It has to be cleared
  // afterwards, or the next item would count as part of this story.
  current_story = text->story;
  item(surface, it, transform, page);
  current_story.reset();
}

// Draws decoration that must stay out of the story being tagged. With no story and no sink active,
// it draws directly. Otherwise the tagging state is put aside while `draw` runs, so text inside is
// not credited to the story and nested calls open no second artifact section, and then restored.
void Exporter::artifact(Surface& surface, const std::function<void()>& draw) {
  if (!current_story && sink_ == nullptr) {
    draw();
    return;
  }
  const std::optional<StoryId> story = std::exchange(current_story, std::nullopt);
  const std::optional<Affine> runs = std::exchange(run_to_spread_, std::nullopt);
  std::vector<std::uint32_t>* const sink = std::exchange(sink_, nullptr);
  surface.push_marked(Marked::Artifact);
  draw();
  surface.pop();
  current_story = story;
  run_to_spread_ = runs;
  sink_ = sink;
}

// Turns a byte offset into a paragraph index by counting the line feeds before it. Line feed
// positions are gathered once per story in `feeds_`, and the last story used stays at hand in the
// `feed_` members, so story texts must not change during the export. An unknown story gives 0.
std::size_t Exporter::paragraph_of(StoryId story, std::size_t offset) {
  if (feed_ == nullptr || story != feed_story_) {
    const Story* s = doc.story(story);
    if (s == nullptr) return 0;
    const std::string& t = s->text;
    auto it = feeds_.find(story);
    if (it == feeds_.end()) {
      std::vector<std::size_t> feeds;
      const std::string_view text(t);
      for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
        feeds.push_back(i);
      }
      it = feeds_.emplace(story, std::make_shared<const std::vector<std::size_t>>(std::move(feeds))).first;
    }
    feed_story_ = story;
    feed_text_ = &t;
    feed_ = it->second.get();
  }
  const std::string& t = *feed_text_;
  std::size_t at = std::min(offset, t.size());
  while (at > 0 && at < t.size() && (static_cast<unsigned char>(t[at]) & 0xC0) == 0x80) --at;
  // A line feed belongs to the paragraph it ends. In "ab\ncd" the feed is at 2, so offset 2 gives
  // paragraph 0 and offset 3 gives 1.
  return static_cast<std::size_t>(std::lower_bound(feed_->begin(), feed_->end(), at) - feed_->begin());
}

std::vector<std::size_t> Exporter::tag_tree(StoryId story) const {
  std::vector<std::size_t> out;
  out.reserve(4);
  // Keys sort by story, then paragraph, so one story's entries are adjacent and come out in
  // ascending order; paragraphs without marks are absent.
  for (auto it = para_marks.lower_bound({story, 0}); it != para_marks.end() && it->first.first == story; ++it) {
    out.push_back(it->first.second);
  }
  return out;
}

void Exporter::item(Surface& surface, const Item& it, const Affine& transform, std::optional<std::uint64_t> page) {
  const GradientFeather& gf = it.effects.gradient_feather;
  if (!gf.on || it.hidden || it.nonprinting) {
    item_inner(surface, it, transform, page);
    return;
  }
  const qv::Rect box = it.path.bounds().value_or(qv::Rect{});
  const GradientLine line = it.gradient_feather_line();
  const qv::Point p0{line.x0, line.y0}, p1{line.x1, line.y1};
  const std::vector<GradientStop> stops = {{0, Gray{to_u8(std::clamp(gf.start, 0.0f, 1.0f))}, 1},
                                           {1, Gray{to_u8(std::clamp(gf.end, 0.0f, 1.0f))}, 1}};
  const pdf::Point a{to_f32(p0.x), to_f32(p0.y)}, b{to_f32(p1.x), to_f32(p1.y)};
  Paint paint;
  if (gf.radial) {
    // The line's start is the centre and its length the radius: from (0, 0) to (3, 4) gives 5. The
    // minimum keeps a line of no length from making a zero radius.
    const float r = std::max(to_f32(std::hypot(p1.x - p0.x, p1.y - p0.y)), 0.001f);
    paint = RadialGradient{a, 0, a, r, stops};
  } else {
    paint = LinearGradient{a, b, stops};
  }
  // The mask hides what it does not cover, so its rectangle has to reach past the path or the
  // stroke's outer edge would vanish.
  const double grow = stroke_reach(it.stroke) + 4;
  const auto rect = Path::from_rect({to_f32(box.x0 - grow), to_f32(box.y0 - grow), to_f32(box.x1 + grow),
                                     to_f32(box.y1 + grow)});
  const Transform m = to_transform(transform * it.xf);
  surface.push_mask([&](Surface& mask) {
    if (!rect) return;
    mask.push_transform(m);
    mask.fill_path(*rect, Fill{paint});
    mask.pop();
  });
  item_inner(surface, it, transform, page);
  surface.pop();
}

// Returns how many levels it pushed, and the caller must pop exactly that many after drawing.
// Opacity 0.5 gives 1 in Normal and 2 in another blend mode; an opaque item gives 0 in Normal and
// still 2 otherwise, the second being an isolated group.
int Exporter::open_transparency(Surface& surface, const Item& it) {
  const bool translucent = it.opacity < kOpaque;
  if (it.blend != qv::BlendMode::Normal) {
    surface.push_blend_mode(it.blend);
    if (translucent) {
      surface.push_opacity(std::max(it.opacity, 0.0f));
    } else {
      surface.push_isolated();
    }
    return 2;
  }
  if (!translucent) return 0;
  surface.push_opacity(std::max(it.opacity, 0.0f));
  return 1;
}

void Exporter::item_inner(Surface& surface, const Item& it, const Affine& transform,
                          std::optional<std::uint64_t> page) {
  if (it.hidden || it.nonprinting) return;
  // Counts the nesting through groups and anchored objects alike; past the limit the item is left
  // out, which ends the recursion.
  const limits::Nesting level(nesting_);
  if (!level) return;

  // Ink outside the path must count, or an item whose stroke or shadow alone reaches the visible
  // area would be dropped. Weight 1 with a shadow of distance 5 and size 3 gives 1 + 2 + 5 + 3 =
  // 11.
  double pad = stroke_reach(it.stroke) + 2;
  if (it.effects.drop_shadow.on) pad += std::abs(it.effects.drop_shadow.distance) + std::abs(it.effects.drop_shadow.size);
  if (const auto own = bounds_within(it, limits::MAX_NESTING - nesting_)) {
    const qv::Rect b = detail::map_box(transform, *own);
    if (!detail::meets({b.x0 - pad, b.y0 - pad, b.x1 + pad, b.y1 + pad}, cull)) return;
  }

  const Affine m = transform * it.xf;
  const Content::Group* group = it.content.group();
  const bool members = group != nullptr && !group->items.empty();
  if (members && it.shape == Shape::group) {
    draw_group(surface, it, m, page);
  } else if (members) {
    draw_group_frame(surface, it, m, page);
  } else {
    draw_body(surface, it, m, page);
  }
}

void Exporter::draw_group(Surface& surface, const Item& it, const Affine& m, std::optional<std::uint64_t> page) {
  int levels = open_transparency(surface, it);
  if (it.isolate || it.knockout) {
    surface.push_isolated();
    ++levels;
  }
  const auto& members = it.content.group()->items;
  if (it.states.empty()) {
    for (const Shared<Item>& member : members) {
      if (member) item(surface, *member, m, page);
    }
  } else if (it.active_state < members.size() && members[it.active_state]) {
    // A multi-state object shows its active state alone; a state past its members shows nothing.
    item(surface, *members[it.active_state], m, page);
  }
  for (int i = 0; i < levels; ++i) surface.pop();
}

void Exporter::draw_group_frame(Surface& surface, const Item& it, const Affine& m,
                                std::optional<std::uint64_t> page) {
  const BezPath curves = drawn_path(it);
  const std::optional<Path> path = to_path(curves);
  const int levels = open_transparency(surface, it);
  const Transform mt = to_transform(m);
  if (path && it.fill.swatch != swatch::kNone) {
    if (const auto paint = fill_paint(it, curves.bounding_box())) {
      // The transform is popped again before the members are drawn: they receive `m` as their own
      // outer transform, and leaving it on the surface would apply it twice.
      surface.push_transform(mt);
      surface.fill_path(*path, Fill{*paint});
      surface.pop();
    }
  }
  // The members are drawn in spread coordinates, so the clip is the outline mapped there. Without an
  // outline nothing of them shows, as an empty clip hides all.
  BezPath mapped = curves;
  mapped.apply_affine(m);
  if (const std::optional<Path> clip = to_path(mapped)) {
    surface.push_clip(*clip, FillRule::NonZero);
    for (const Shared<Item>& member : it.content.group()->items) {
      if (member) item(surface, *member, m, page);
    }
    surface.pop();
  }
  // Stroked after the clip is popped, so the members do not cover the stroke and its outer part is
  // not cut away.
  if (path && it.stroke.weight > 0 && it.stroke.swatch != swatch::kNone) {
    surface.push_transform(mt);
    stroke(surface, it, curves, *path);
    surface.pop();
  }
  for (int i = 0; i < levels; ++i) surface.pop();
}

void Exporter::draw_body(Surface& surface, const Item& it, const Affine& m, std::optional<std::uint64_t> page) {
  const BezPath curves = drawn_path(it);
  const std::optional<Path> path = to_path(curves);
  const int levels = open_transparency(surface, it);

  const DropShadow& shadow = it.effects.drop_shadow;
  if (shadow.on && path) artifact(surface, [&] {
    if (const auto color = swatch_color(shadow.color, 1.0f)) {
      const double angle = (shadow.global_light ? doc.settings.global_light : shadow.angle) * std::numbers::pi / 180;
      Affine moved = m;
      // The offset is added after `m`, in spread coordinates, so the shadow of a rotated item
      // falls the same way as that of an upright one. Angle 0 with distance 4 moves it by -4 in x.
      moved.e -= shadow.distance * std::cos(angle);
      moved.f += shadow.distance * std::sin(angle);
      surface.push_transform(to_transform(moved));
      surface.fill_path(*path, Fill{*color, std::clamp(shadow.opacity, 0.0f, 1.0f)});
      surface.pop();
    }
  });

  surface.push_transform(to_transform(m));
  // Tests the item's own path, so an open line gets its stroke but no fill, even with a fill
  // swatch set.
  if (path && it.fill.swatch != swatch::kNone && detail::all_closed(it.path)) artifact(surface, [&] {
    if (const auto paint = fill_paint(it, curves.bounding_box())) {
      surface.fill_path(*path, Fill{*paint});
      if (it.fill.overprint) warn("overprint is not exported yet");
    }
  });
  if (it.content.text() != nullptr) {
    if (current_story) run_to_spread_ = m * doc.text_local(it);
    draw_text_content(surface, it, m, page);
    run_to_spread_.reset();
  } else if (const Graphic* own = it.content.graphic(); own != nullptr && path) {
    std::optional<Graphic> media;
    if (it.media) media = it.drawn_graphic(doc.assets);
    surface.push_clip(*path, FillRule::NonZero);
    graphic(surface, media ? *media : *own, &it.pdf_hidden_layers);
    surface.pop();
  }
  if (path && it.stroke.weight > 0 && it.stroke.swatch != swatch::kNone) {
    artifact(surface, [&] { stroke(surface, it, curves, *path); });
  }
  surface.pop();
  for (int i = 0; i < levels; ++i) surface.pop();

  // Anchored objects go above the frame and outside its transparency, placed where composition put
  // them in the frame's text coordinates.
  const TextFrame* text = it.content.text();
  if (text == nullptr) return;
  const Story* story = doc.story(text->story);
  if (story == nullptr || story->objects.empty()) return;
  // Same key as the text drawn above, so the objects are placed by the very composition that set
  // the text.
  const compose::ComposedRef composed = composition(text->story, page);
  if (!composed) return;
  const compose::FrameText* frame = frame_of(*composed, it.id);
  if (frame == nullptr) return;
  const Affine text_to_spread = m * doc.text_local(it);
  artifact(surface, [&] {
    for (const compose::PlacedObject& placed : frame->objects) {
      if (placed.index >= story->objects.size() || !story->objects[placed.index]) continue;
      item(surface, story->objects[placed.index]->item, text_to_spread * Affine::translate(placed.x, placed.y), page);
    }
  });
}

// With `ahead` set, nothing is composed: an unknown key sets `missed` and gives null, which the
// drawing code takes as no text. Otherwise each story and page pair is asked of the cache once and
// the answer kept, a null one included.
compose::ComposedRef Exporter::composition(StoryId story, std::optional<std::uint64_t> page) {
  if (ahead) {
    const auto known = compositions_.find({story, page});
    if (known != compositions_.end()) return known->second;
    missed = true;
    return nullptr;
  }
  auto [it, added] = compositions_.try_emplace({story, page});
  if (added) it->second = cache.get(doc, story, page);
  return it->second;
}

void Exporter::draw_text_content(Surface& surface, const Item& it, const Affine&, std::optional<std::uint64_t> page) {
  const TextFrame& text = *it.content.text();
  const compose::ComposedRef composed = composition(text.story, page);
  if (!composed) return;
  const compose::FrameText* frame = frame_of(*composed, it.id);
  if (frame == nullptr) return;
  const Story* story = doc.story(text.story);
  const std::string_view story_text = story != nullptr ? std::string_view(story->text) : std::string_view();
  if (text.options.path) {
    // Each glyph's outline bent onto the path, filled in its run style's fill colour and tint.
    for (const auto& [index, outline] : compose::path_glyphs(*composed, *frame, drawn_path(it), *text.options.path)) {
      if (index >= composed->run_styles.size()) continue;
      const compose::RunStyle& style = composed->run_styles[index];
      if (style.fill == swatch::kNone) continue;
      const std::optional<Path> path = to_path(outline);
      if (!path) continue;
      if (const auto color = swatch_color(style.fill, style.fill_tint)) surface.fill_path(*path, Fill{*color});
    }
    return;
  }
  // Text on a path, handled above, is already in the item's coordinates; ordinary frame text is
  // not, and needs this extra matrix unless it is the identity.
  const Affine local = doc.text_local(it);
  const bool turned = local != Affine::identity();
  if (turned) surface.push_transform(to_transform(local));
  frame_text(surface, *composed, *frame, story_text);
  if (turned) surface.pop();
}

}  // namespace qv::pdf
