// Frame specs of a story's thread, and the column rectangles of one spec.
#include "compose/frame_spec.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "compose/detail/lengths.hpp"
#include "compose/item_places.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/limits.hpp"
#include "doc/pages/page.hpp"
#include "doc/story/story.hpp"
#include "geom/path_warp.hpp"

namespace qv::compose {

namespace {

// The box of a rectangle's four corners mapped by `m`.
Rect mapped_box(const Affine& m, const Rect& r) {
  const std::array<Point, 4> corners{m.apply({r.x0, r.y0}), m.apply({r.x1, r.y0}), m.apply({r.x1, r.y1}),
                                     m.apply({r.x0, r.y1})};
  Rect box = Rect::from_point(corners[0]);
  for (std::size_t i = 1; i < corners.size(); ++i) box = box.united(corners[i]);
  return box;
}

// The quarter turn of a vertical frame's text space: (x, y) → (y − area.y0, area.x1 − x).
Rect turned(const Rect& area, const Rect& r) {
  const Affine m{0, -1, 1, 0, -area.y0, area.x1};
  return mapped_box(m, r);
}

// The largest point size of the story's first paragraph and of every run resolved on top of it, which
// sets the height of a text-on-a-path frame; 12 pt when the story has no paragraph.
double largest_size(const Story& story, const styles::Styles& styles) {
  if (story.paras.empty()) return 12.0;
  const ParaFormat& first = story.paras.front();
  const styles::ResolvedPara para = styles.resolve_para(first.style, first.para, first.chars);
  double largest = para.chars.size;
  for (const CharRun& run : story.chars) {
    const double size = styles.resolve_char(para.chars, run.style, run.over).size;
    // fmax skips a NaN size, so one broken run cannot hide the others.
    largest = std::fmax(largest, size);
  }
  return largest;
}

}  // namespace

std::vector<Rect> FrameSpec::columns() const {
  const auto n = static_cast<std::uint32_t>(limits::clamp_count(std::int64_t{options.columns}, 1, page::kMaxColumns));
  // Values from files: a negative or NaN gutter would make columns overlap or vanish.
  const double gutter = detail::clamp_length(options.gutter);
  const double width = detail::clamp_length(options.column_width);
  if (options.columns_kind == ColumnsKind::fixedWidth && width > 0) {
    std::vector<Rect> out;
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      const double x0 = area.x0 + i * (gutter + width);
      out.push_back({x0, area.y0, x0 + width, area.y1});
    }
    return out;
  }
  return page::column_rects(area, n, gutter);
}

std::vector<FrameSpec> frame_specs(const Document& document, StoryId story_id, bool* reads_text,
                                   const ItemPlaces* places) {
  std::vector<FrameSpec> specs;
  if (reads_text) *reads_text = false;
  const Story* story = document.story(story_id);
  if (!story) return specs;
  specs.reserve(story->frames.size());
  const styles::Styles fallback_styles;
  const styles::Styles& styles = document.styles ? *document.styles : fallback_styles;

  const std::vector<std::optional<ItemLocation>> found =
      places ? places->find_each(story->frames) : document.find_each(story->frames);
  // The number of pages before each document spread.
  std::vector<std::uint64_t> pages_before(document.spreads.size() + 1, 0);
  for (std::size_t s = 0; s < document.spreads.size(); ++s)
    pages_before[s + 1] = pages_before[s] + (document.spreads[s] ? document.spreads[s]->pages.size() : 0);

  for (std::size_t k = 0; k < story->frames.size(); ++k) {
    const ItemId frame_id = story->frames[k];
    const std::optional<ItemLocation>& at = found[k];
    if (!at || at->path.empty()) continue;
    const Spread* spread = document.spread(at->spread);
    const Item* item = document.item_at(*at);
    if (!spread || !item) continue;
    const TextFrame* text = item->content.text();
    if (!text) continue;
    if (reads_text && (text->options.path || text->story != story_id)) *reads_text = true;

    FrameSpec spec;
    spec.frame = frame_id;
    spec.options = text->options;
    spec.options.path.reset();
    const Affine parent = document.parent_xf(*at);
    const Affine full = parent * item->xf;
    // A transform that collapses the frame has no inverse: such a frame gets no wrap rectangles and no
    // page rectangles rather than rectangles mapped through garbage.
    const std::optional<Affine> inverse = full.inverse();

    if (!spec.options.ignore_wrap && inverse) {
      const auto wraps_text = [&](const Shared<Item>& other) {
        return other && other->id != frame_id && other->wrap.mode != WrapMode::none && !other->hidden;
      };
      std::vector<const Item*> wrapping;
      if (places) {
        for (const std::uint32_t i : places->wrapping(at->spread)) {
          if (i < spread->items.size() && wraps_text(spread->items[i])) wrapping.push_back(spread->items[i].get());
        }
      } else {
        for (const Shared<Item>& other : spread->items) {
          if (wraps_text(other)) wrapping.push_back(other.get());
        }
      }
      for (const Item* other : wrapping) {
        if (!document.layers.empty()) {
          const auto layer = std::find_if(document.layers.begin(), document.layers.end(),
                                          [&](const Layer& l) { return l.id == other->layer; });
          if (layer != document.layers.end() && !layer->visible) continue;
        }
        Rect b = other->bounds();
        const Sides& off = other->wrap.offsets;
        b.y0 -= off.top;
        b.x0 -= off.left;
        b.y1 += off.bottom;
        b.x1 += off.right;
        spec.wraps.push_back({mapped_box(*inverse, b), other->wrap.mode});
      }
    }

    // The page under the frame's horizontal centre, in spread coordinates (a grouped frame's own
    // bounds are in its group's coordinates).
    const double centre_x = mapped_box(parent, item->bounds()).center().x;
    const std::optional<std::size_t> page_in_spread = spread->page_at_x(centre_x);
    if (at->spread.kind == SpreadRef::Kind::doc) {
      std::uint64_t index = pages_before[std::min(at->spread.index, document.spreads.size())];
      index += page_in_spread.value_or(0);
      spec.page_index = index;
      spec.page_name = document.page_name(static_cast<std::size_t>(index));
      spec.left_page = page_in_spread && spread->pages[*page_in_spread].side == PageSide::left;
    } else {
      spec.page_name = spread->parent ? spread->parent->prefix : std::string("A");
    }
    if (page_in_spread && inverse) {
      const Page& page = spread->pages[*page_in_spread];
      const bool left = page.side == PageSide::left;
      const double lm = left ? page.margins.outside : page.margins.inside;
      const double rm = left ? page.margins.inside : page.margins.outside;
      const Rect page_rect{page.x, 0, page.x + page.width, page.height};
      const Rect margin{page.x + lm, page.margins.top, std::max(page.x + page.width - rm, page.x + lm),
                        std::max(page.height - page.margins.bottom, page.margins.top)};
      spec.page_rects = PageRects{mapped_box(*inverse, page_rect), mapped_box(*inverse, margin)};
    }

    double grid_start = document.settings.baseline_grid.start;
    double grid_step = document.settings.baseline_grid.increment;
    if (text->options.baseline_grid) {
      grid_start = text->options.baseline_grid->start;
      grid_step = text->options.baseline_grid->increment;
    }
    if (grid_step > 0) spec.baseline_grid = BaselineGridSpec{grid_start - full.f, grid_step};

    spec.area = item->text_area();

    if (text->options.path) {
      // Text on a path: one line along the path, as long as the path's usable length.
      const PathWarp warp(item->path, false);
      const double length = warp.total_length();
      const PathType& on_path = *text->options.path;
      double usable = on_path.end ? std::min(length, std::max(*on_path.end, 0.0)) : length;
      usable = std::fmax(usable - on_path.start, 1.0);
      const Story* own = document.story(text->story);
      const double size = limits::clamp_size(own ? largest_size(*own, styles) : 12.0, 0.0, detail::kMaxLength, 12.0);
      spec.area = Rect{0, 0, usable, 1.6 * size};
      spec.wraps.clear();
      spec.options.columns = 1;
      spec.options.inset = Sides{};
      spec.options.column_rule = false;
      spec.options.columns_kind = ColumnsKind::fixedNumber;
      spec.options.first_baseline = FirstBaseline::ascent;
    } else if (const Story* own = document.story(text->story); own && own->vertical) {
      const Rect area = spec.area;
      for (WrapRect& w : spec.wraps) w.rect = turned(area, w.rect);
      if (spec.page_rects) {
        spec.page_rects->page = turned(area, spec.page_rects->page);
        spec.page_rects->margin = turned(area, spec.page_rects->margin);
      }
      spec.area = Rect{0, 0, area.height(), area.width()};
      spec.baseline_grid.reset();
      spec.vertical = true;
    }
    specs.push_back(std::move(spec));
  }
  return specs;
}

}  // namespace qv::compose

namespace qv::compose {

namespace {

// Whether any paragraph style, or any paragraph of the story on its own, aligns lines to the
// baseline grid (every paragraph's alignment comes from its style chain or its own overrides).
bool aligns_to_grid(const Story& story, const styles::Styles& styles) {
  const auto on_grid = [](const attrs::ParaAttrs& set) {
    return set->grid_align && *set->grid_align != attrs::GridAlign::none;
  };
  for (const styles::ParagraphStyle& style : styles.paragraph)
    if (on_grid(style.para)) return true;
  for (const ParaFormat& format : story.paras.get())
    if (on_grid(format.para)) return true;
  return false;
}

}  // namespace

bool composes_as_moved(const std::vector<FrameSpec>& a, const std::vector<FrameSpec>& b, const Story& story,
                       const styles::Styles& styles) {
  if (a.size() != b.size()) return false;
  const bool set_against_page = !story.objects.empty() || !story.notes.empty() || !story.tables.empty();
  bool grid_moved = false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    FrameSpec moved = b[i];
    if (!set_against_page) moved.page_rects = a[i].page_rects;
    if (moved.baseline_grid && a[i].baseline_grid && moved.baseline_grid->increment == a[i].baseline_grid->increment &&
        !(moved.baseline_grid->origin == a[i].baseline_grid->origin)) {
      moved.baseline_grid->origin = a[i].baseline_grid->origin;
      grid_moved = true;
    }
    if (!(moved == a[i])) return false;
  }
  return !grid_moved || !aligns_to_grid(story, styles);
}

}  // namespace qv::compose
