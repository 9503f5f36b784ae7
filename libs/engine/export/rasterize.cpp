// What export turns into images before a writer sees the document: the transparency flattener,
// placed PDFs with hidden layers, and items with soft effects or knockout (also the items EPUB export
// rasterises). Every step works on a copy; the document it is handed is only read.
#include <atomic>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "compose/cache.hpp"
#include "doc/asset.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "engine/export/commands.hpp"
#include "engine/pdflayers/commands.hpp"
#include "geom/shapes.hpp"
#include "render/pdf_pages.hpp"
#include "render/renderer.hpp"

namespace qv::cmd::exports {
namespace {

bool finite(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

Rect widened(const Rect& r, double by) { return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by}; }

// Whether the export these steps prepare for is no longer wanted (the export line's Cancel, set from
// any thread). Each step asks before each render, so a cancelled export of many pages ends within one
// render rather than after the whole step.
bool stop_asked(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(std::memory_order_relaxed); }

bool overlaps(const Rect& a, const Rect& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

// Whether the item, or a member of it at any depth, shows a placed file the renderer draws as the
// grey box. A group nested past the walk's limit counts as holding one: what it holds is unknown.
bool holds_boxed_artwork(const Document& doc, const Item& item) {
  bool found = false;
  const bool whole = item.walk([&](const Item& each) {
    if (found) return;
    const std::optional<Graphic> graphic = each.drawn_graphic(doc.assets);
    if (!graphic) return;
    const Shared<Asset>* asset = doc.assets.get(graphic->asset);
    if (asset && *asset && (*asset)->bytes && drawn_as_box(*(*asset)->bytes)) found = true;
  });
  return found || !whole;
}

// Whether a shown top-level item of the spread holds such artwork.
bool shows_boxed_artwork(const Document& doc, const Spread& spread) {
  return std::any_of(spread.items.begin(), spread.items.end(),
                     [&](const auto& item) { return !item->hidden && holds_boxed_artwork(doc, *item); });
}

// The parent spread a page shows the items of, when it does.
const Spread* shown_parent(const Document& doc, const Page& page) {
  if (!page.show_parent_items || !page.parent) return nullptr;
  const auto it =
      std::find_if(doc.parents.begin(), doc.parents.end(), [&](const auto& p) { return p && p->id == *page.parent; });
  return it == doc.parents.end() ? nullptr : it->get();
}

bool any_transparent(const Spread& spread) {
  return std::any_of(spread.items.begin(), spread.items.end(),
                     [](const auto& item) { return item->involves_transparency(); });
}

// Whether every point, handle and transform of the item and its members is a finite number. Bounds
// pass over numbers that are not, so they alone cannot tell.
bool finite_geometry(const Item& item) {
  const auto affine = [](const Affine& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.e) && std::isfinite(m.f);
  };
  bool ok = true;
  const bool whole = item.walk([&](const Item& each) {
    if (!ok) return;
    ok = affine(each.xf);
    for (const SubPath& sub : each.path.subpaths) {
      for (const Anchor& a : sub.anchors) ok = ok && is_finite(a.p) && is_finite(a.in) && is_finite(a.out);
    }
  });
  return ok && whole;
}

// The rectangle an item is rendered over: its bounds widened by its extents and `margin`; none when
// any of the item's geometry or extents is not a finite number.
std::optional<Rect> raster_rect(const Item& item, double margin) {
  if (!finite_geometry(item)) return std::nullopt;
  const Rect bounds = item.bounds();
  const double by = stroke_extent(item) + effect_extent(item) + margin;
  if (!finite(bounds) || !std::isfinite(by)) return std::nullopt;
  const Rect r = widened(bounds, by);
  if (!finite(r) || !(r.width() > 0) || !(r.height() > 0)) return std::nullopt;
  return r;
}

// Where each top-level item of the spread can draw: its path's box widened by its stroke's reach and
// the renderer's own 2 points. None (it may draw anywhere) for groups, text frames (their text and
// anchored objects may reach past the frame), items with effects, and boxes that are not finite.
std::vector<std::optional<Rect>> drawn_reach(const Spread& spread) {
  std::vector<std::optional<Rect>> out(spread.items.size());
  for (std::size_t j = 0; j < spread.items.size(); ++j) {
    const Item& item = *spread.items[j];
    if (item.content.group() || item.content.text() || item.effects.any_on() || item.is_group()) continue;
    const Rect r = widened(item.bounds(), stroke_extent(item) + 2);
    if (finite(r) && finite_geometry(item)) out[j] = r;
  }
  return out;
}

// Whether a raster of this size can be rendered whole: the renderer crops anything larger.
bool renderable(const RasterSize& size) {
  return size.width <= raster::kMaxSide && size.height <= raster::kMaxSide && size.pixels() <= raster::kMaxPixels;
}

// Renders `rect` of document spread `spread` at `scale` into PNG bytes; the pixels are dropped on
// return. Empty when encoding fails.
std::vector<std::uint8_t> render_png(Renderer& renderer, const Document& doc, compose::cache::Cache& cache,
                                     std::size_t spread, const Rect& rect, const RasterSize& size, double scale,
                                     bool paper, std::vector<ItemId> hidden = {}) {
  const Placed one{SpreadRef::doc(spread), Affine::identity()};
  RenderOptions options;
  options.paper = paper;
  options.hidden_items = std::move(hidden);
  const Rendered pixels = renderer.render(doc, cache, std::span(&one, 1), static_cast<std::uint32_t>(size.width),
                                          static_cast<std::uint32_t>(size.height),
                                          Affine::scale(scale, scale) * Affine::translate(-rect.x0, -rect.y0), options);
  return pixels.to_png();
}

// Adds the PNG as a new embedded asset of `doc` (its id the next fresh one) and gives its id.
AssetId add_png(Document& doc, std::vector<std::uint8_t> png, std::uint64_t width, std::uint64_t height,
                const std::function<std::string(AssetId)>& name) {
  const AssetId id{ids::take(doc.next_id)};
  Asset asset;
  asset.id = id;
  asset.name = name(id);
  asset.mime = "image/png";
  // The encoder's buffer is many times the file: kept as it is, a few thousand rasters would hold
  // hundreds of megabytes for nothing.
  png.shrink_to_fit();
  asset.bytes = share(std::move(png));
  const auto u32 = [](std::uint64_t v) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
  };
  asset.pixels = std::pair{u32(width), u32(height)};
  doc.assets.insert_or_assign(id, share(std::move(asset)));
  return id;
}

// A new image frame (the next fresh id) on `rect`, showing `asset` of width × height pixels laid
// from the rectangle's top-left corner at `scale` pixels per point.
Item image_frame(Document& doc, LayerId layer, const Rect& rect, AssetId asset, std::uint64_t width,
                 std::uint64_t height, double scale) {
  Item frame(ItemId{ids::take(doc.next_id)}, layer, Shape::rectangle, shapes::rectangle(rect));
  Graphic graphic;
  graphic.asset = asset;
  graphic.size = {static_cast<double>(width), static_cast<double>(height)};
  graphic.xf = Affine::translate(rect.x0, rect.y0) * Affine::scale(1 / scale, 1 / scale);
  frame.content = std::move(graphic);
  return frame;
}

// The index of the top-level item `id` in the spread, if it is there. The slot `hint` is looked at
// first: flattening walks a spread in order and knows where each item stands in the copy it
// writes, and a search from the first item for each of ten thousand transparent items was a
// quarter of the time of their flattening. Item ids are unique in a document, so the item at the
// hint is the one the search would find.
std::optional<std::size_t> index_of(const Spread& spread, ItemId id, std::size_t hint = 0) {
  if (hint < spread.items.size() && spread.items[hint]->id == id) return hint;
  for (std::size_t i = 0; i < spread.items.size(); ++i) {
    if (spread.items[i]->id == id) return i;
  }
  return std::nullopt;
}

bool runs_on(const Document& doc, const Item& item) {
  const TextFrame* text = item.content.text();
  if (!text) return false;
  const Story* story = doc.story(text->story);
  return story && story->frames.size() > 1;
}

// Whether the item, or a member of it, shapes how text below it composes: a frame of a thread (the
// text after it flows on from it) or an item that text wraps around.
bool shapes_text(const Document& doc, const Item& item) {
  bool found = false;
  const bool whole = item.walk([&](const Item& each) {
    found = found || each.wrap.mode != WrapMode::none || runs_on(doc, each);
  });
  return found || !whole;
}

struct PageImage {
  std::vector<std::uint8_t> png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The flattener's rule a: a picture of each page of spread k, rendered from `doc`. None when some
// page cannot be rendered (a page left out would come out blank) or the spread shows artwork that
// would come out as grey boxes: the spread then stays as vectors.
std::optional<std::vector<PageImage>> render_pages(const Document& doc, compose::cache::Cache& cache,
                                                   Renderer& renderer, std::size_t k, std::uint64_t first_page,
                                                   double scale) {
  const Spread& spread = *doc.spreads[k];
  if (shows_boxed_artwork(doc, spread)) return std::nullopt;
  for (const Page& page : spread.pages) {
    const Spread* parent = shown_parent(doc, page);
    if (parent && shows_boxed_artwork(doc, *parent)) return std::nullopt;
  }
  std::vector<PageImage> images;
  RenderOptions options;
  options.paper = true;
  for (std::size_t p = 0; p < spread.pages.size(); ++p) {
    std::optional<Rendered> pixels = renderer.render_page(doc, cache, first_page + p, false, scale, options);
    if (!pixels) return std::nullopt;
    std::vector<std::uint8_t> png = pixels->to_png();
    if (png.empty()) return std::nullopt;
    images.push_back({std::move(png), pixels->width, pixels->height});
    renderer.give_back(std::move(*pixels));  // the next page is drawn into these pixels
  }
  return images;
}

// Spread k of `work` emptied, its pages no longer showing parent items, and one image frame per page
// on the document's first layer.
void replace_by_pages(Document& work, std::size_t k, std::vector<PageImage> images, double scale) {
  const LayerId layer = work.layers.empty() ? LayerId{0} : work.layers.front().id;
  work.spread_mut(SpreadRef::doc(k))->items.clear();
  for (std::size_t p = 0; p < images.size(); ++p) {
    const Page page = work.spreads[k]->pages[p];
    const Rect rect{page.x, 0, page.x + page.width, page.height};
    const AssetId asset = add_png(work, std::move(images[p].png), images[p].width, images[p].height,
                                  [](AssetId id) { return "flattened-" + std::to_string(id.value) + ".png"; });
    Item frame = image_frame(work, layer, rect, asset, images[p].width, images[p].height, scale);
    work.spread_mut(SpreadRef::doc(k))->items.push_back(share(std::move(frame)));
  }
  for (Page& page : work.spread_mut(SpreadRef::doc(k))->pages) page.show_parent_items = false;
}

// The item and its members, whose text an image of it holds.
void add_imaged(const Item& item, std::vector<ItemId>& out) {
  item.walk([&](const Item& each) { out.push_back(each.id); });
}

std::optional<std::string> left_as_vectors(std::size_t n, std::string_view what) {
  if (n == 0) return std::nullopt;
  return std::to_string(n) + " " + std::string(what) +
         " exported as vectors (too large, not finite, or showing placed SVG artwork)";
}

}  // namespace

double stroke_extent(const Item& item) {
  const double weight = item.stroke.weight;
  if (item.stroke.start != Arrowhead::none || item.stroke.end != Arrowhead::none) return std::max(weight, 0.5) * 5.5;
  return weight;
}

double effect_extent(const Item& item) {
  const Effects& e = item.effects;
  double out = 0;
  if (e.drop_shadow.on) out = std::abs(e.drop_shadow.distance) + std::abs(e.drop_shadow.size) * 1.6 + 1;
  if (e.outer_glow.on) out = std::max(out, std::abs(e.outer_glow.size) * 1.6 + 1);
  return out;
}

RasterSize raster_size(const Rect& rect, double scale) {
  const auto side = [](double v) -> std::uint64_t {
    const double c = std::ceil(v);
    if (!(c >= 1)) return 1;
    constexpr double kMax = 4294967295.0;
    return c >= kMax ? static_cast<std::uint64_t>(kMax) : static_cast<std::uint64_t>(c);
  };
  return {side(rect.width() * scale), side(rect.height() * scale)};
}

Prepared flatten(const Document& doc, compose::cache::Cache& cache, double ppi, const std::atomic<bool>* stop) {
  const double scale = ppi / 72;
  Prepared out;
  std::optional<Document> work;
  const auto working = [&]() -> Document& {
    if (!work) work = doc;
    return *work;
  };
  Renderer renderer;
  std::size_t kept = 0;
  std::uint64_t first_page = 0;
  for (std::size_t k = 0; k < doc.spreads.size(); first_page += doc.spreads[k]->pages.size(), ++k) {
    if (stop_asked(stop)) break;
    const Spread& spread = *doc.spreads[k];
    const bool whole = std::any_of(spread.pages.begin(), spread.pages.end(), [&](const Page& page) {
      const Spread* parent = shown_parent(doc, page);
      return parent && any_transparent(*parent);
    });
    if (whole) {
      std::optional<std::vector<PageImage>> images = render_pages(doc, cache, renderer, k, first_page, scale);
      if (!images) {
        ++kept;
        continue;
      }
      out.count += images->size();
      for (const auto& item : spread.items) add_imaged(*item, out.imaged);
      for (const Page& page : spread.pages) {
        if (const Spread* parent = shown_parent(doc, page)) {
          for (const auto& item : parent->items) add_imaged(*item, out.imaged);
        }
      }
      replace_by_pages(working(), k, std::move(*images), scale);
      continue;
    }
    // Rule b. One copy renders every item of this spread, its item list set for each render to the
    // item and what lies below it. Below it, only what can reach its rectangle is kept: the renderer
    // would pass over the rest, but only after measuring each, which over thousands of items would
    // make flattening quadratic in measuring.
    std::optional<Document> stack;
    const std::vector<std::optional<Rect>> reach = drawn_reach(spread);
    // Items above the one rendered stay in the copy, hidden, when they shape the composition of the
    // text below them: without them a thread would pour its earlier frame's text into a later one.
    std::vector<std::size_t> shaping;
    for (std::size_t j = 0; j < spread.items.size(); ++j) {
      if (shapes_text(doc, *spread.items[j])) shaping.push_back(j);
    }
    // Placed artwork the renderer would draw as grey boxes: in a parent spread shown here it may lie
    // under any item; the spread's own counts where it lies below an item and within its rectangle.
    bool boxed_parent = false;
    for (const Page& page : spread.pages) {
      const Spread* parent = shown_parent(doc, page);
      boxed_parent = boxed_parent || (parent && shows_boxed_artwork(doc, *parent));
    }
    std::vector<std::size_t> boxed_items;
    for (std::size_t j = 0; j < spread.items.size(); ++j) {
      if (!spread.items[j]->hidden && holds_boxed_artwork(doc, *spread.items[j])) boxed_items.push_back(j);
    }
    // The images put above the items they stand for so far: item i stands at i + inserted in the copy.
    std::size_t inserted = 0;
    for (std::size_t i = 0; i < spread.items.size(); ++i) {
      const Item& item = *spread.items[i];
      if (item.hidden || !item.involves_transparency()) continue;
      if (stop_asked(stop)) break;
      const std::optional<Rect> rect = raster_rect(item, 1);
      const RasterSize size = rect ? raster_size(*rect, scale) : RasterSize{};
      if (!rect || size.pixels() > kMaxFlattenPixels || !renderable(size)) {
        ++kept;
        continue;
      }
      const bool boxed = boxed_parent || std::any_of(boxed_items.begin(), boxed_items.end(), [&](std::size_t j) {
                           return j <= i && overlaps(spread.items[j]->visible_bounds(), *rect);
                         });
      if (boxed) {
        ++kept;
        continue;
      }
      if (!stack) {
        stack = doc;
        stack->spread_mut(SpreadRef::doc(k))->items.clear();
      }
      Spread& drawn = *stack->spread_mut(SpreadRef::doc(k));
      drawn.items.clear();
      for (std::size_t j = 0; j <= i; ++j) {
        if (!spread.items[j]->hidden && (!reach[j] || overlaps(*reach[j], *rect))) drawn.items.push_back(spread.items[j]);
      }
      std::vector<ItemId> above;
      for (auto j = std::upper_bound(shaping.begin(), shaping.end(), i); j != shaping.end(); ++j) {
        drawn.items.push_back(spread.items[*j]);
        above.push_back(spread.items[*j]->id);
      }
      std::vector<std::uint8_t> png =
          render_png(renderer, *stack, cache, k, *rect, size, scale, true, std::move(above));
      if (png.empty()) {
        ++kept;
        continue;
      }
      Document& w = working();
      const AssetId asset = add_png(w, std::move(png), size.width, size.height,
                                    [](AssetId id) { return "flattened-" + std::to_string(id.value) + ".png"; });
      Item frame = image_frame(w, item.layer, *rect, asset, size.width, size.height, scale);
      Spread& target = *w.spread_mut(SpreadRef::doc(k));
      const std::optional<std::size_t> at = index_of(target, item.id, i + inserted);
      if (!at) continue;
      if (runs_on(w, *target.items[*at])) {
        target.items.insert(target.items.begin() + static_cast<std::ptrdiff_t>(*at) + 1, share(std::move(frame)));
        ++inserted;
      } else {
        target.items[*at] = share(std::move(frame));
      }
      add_imaged(item, out.imaged);
      ++out.count;
    }
  }
  out.doc = std::move(work);
  out.note = left_as_vectors(kept, "spread(s) or object(s) with transparency");
  return out;
}

Prepared rasterize_layered(const Document& doc, const std::atomic<bool>* stop) {
  Prepared out;
  // Only the placed PDFs with layers hidden are looked up by id: a lookup walks the spreads, which
  // for every item of a long document would cost the square of its items.
  std::vector<ItemId> layered;
  for (const Shared<Spread>& s : doc.spreads) {
    if (!s) continue;
    for (const Shared<Item>& top : s->items) {
      if (!top) continue;
      top->walk([&](const Item& it) {
        if (!it.pdf_hidden_layers.empty()) layered.push_back(it.id);
      });
    }
  }
  for (const ItemId id : layered) {
    if (stop_asked(stop)) break;
    const Item* item = (out.doc ? *out.doc : doc).item(id);
    if (!item || item->pdf_hidden_layers.empty()) continue;
    const Asset* found = cmd::pdflayers::placed_pdf(doc, *item);
    if (!found) continue;
    const Asset& pdf = *found;
    const Graphic* graphic = item->content.graphic();
    const std::vector<std::uint8_t>& bytes = *pdf.bytes;
    const double longer = std::max(graphic->size.width, graphic->size.height) * 300 / 72;
    const double held = std::isfinite(longer) ? std::clamp(longer, 64.0, 8000.0) : 64.0;
    std::optional<std::vector<std::uint8_t>> png =
        pdf_page_png(bytes, pdf.page, static_cast<std::uint32_t>(held), item->pdf_hidden_layers);
    if (!png || png->empty()) continue;
    const std::optional<ImagePixels> pixels = image_size(*png);
    if (!pixels) continue;
    if (!out.doc) out.doc = doc;
    Document& w = *out.doc;
    const AssetId asset = add_png(w, std::move(*png), pixels->width, pixels->height,
                                  [&](AssetId) { return pdf.name + ".png"; });
    Item* target = w.item_mut(id);
    if (Graphic* g = target ? target->content.graphic() : nullptr) g->asset = asset;
    ++out.count;
  }
  return out;
}

Prepared rasterize_effects(const Document& doc, compose::cache::Cache& cache, const std::atomic<bool>* stop) {
  return rasterize_items(doc, cache, rasterize_where(doc, has_soft_effects), 300.0 / 72,
                         "object(s) with soft effects exported without them", stop);
}

Prepared rasterize_items(const Document& doc, compose::cache::Cache& cache,
                         const std::vector<std::pair<std::size_t, ItemId>>& items, double scale,
                         std::string_view kept_words, const std::atomic<bool>* stop) {
  Prepared out;
  std::size_t kept = 0;
  Renderer renderer;
  for (const auto& [k, id] : items) {
    if (stop_asked(stop)) break;
    const Spread& spread = *doc.spreads[k];
    const std::optional<std::size_t> at = index_of(spread, id);
    if (!at) continue;
    const Item& item = *spread.items[*at];
    const std::optional<Rect> rect = raster_rect(item, 2);
    const RasterSize size = rect ? raster_size(*rect, scale) : RasterSize{};
    if (!rect || size.pixels() >= kMaxEffectPixels || !renderable(size) || holds_boxed_artwork(doc, item)) {
      ++kept;
      continue;
    }
    // The item alone on its spread, without the parent items its pages show; what shapes its text's
    // composition stays, hidden.
    Document alone = doc;
    Spread& only = *alone.spread_mut(SpreadRef::doc(k));
    // Kept in their order: which items wrap a frame's text depends on where they stack.
    std::vector<ItemId> hidden;
    only.items.clear();
    const bool has_text = item.content.text() || item.content.group();
    for (const auto& other : spread.items) {
      if (other->id == id) {
        only.items.push_back(other);
      } else if (has_text && shapes_text(doc, *other)) {
        only.items.push_back(other);
        hidden.push_back(other->id);
      }
    }
    for (Page& page : only.pages) page.show_parent_items = false;
    std::vector<std::uint8_t> png = render_png(renderer, alone, cache, k, *rect, size, scale, false, std::move(hidden));
    if (png.empty()) {
      ++kept;
      continue;
    }
    if (!out.doc) out.doc = doc;
    Document& w = *out.doc;
    const AssetId asset = add_png(w, std::move(png), size.width, size.height,
                                  [&](AssetId) { return "effects-" + std::to_string(id.value) + ".png"; });
    Item frame = image_frame(w, item.layer, *rect, asset, size.width, size.height, scale);
    frame.alt_text = item.alt_text;
    frame.export_options = item.export_options;
    Spread& target = *w.spread_mut(SpreadRef::doc(k));
    if (const std::optional<std::size_t> now = index_of(target, id)) target.items[*now] = share(std::move(frame));
    add_imaged(item, out.imaged);
    ++out.count;
  }
  if (kept > 0) out.note = std::to_string(kept) + " " + std::string(kept_words);
  return out;
}

Prepared RenderingPreparation::flatten(const Document& doc, double ppi) {
  return exports::flatten(doc, cache_, ppi, stop_);
}
Prepared RenderingPreparation::rasterize_layered(const Document& doc) {
  return exports::rasterize_layered(doc, stop_);
}
Prepared RenderingPreparation::rasterize_effects(const Document& doc) {
  return exports::rasterize_effects(doc, cache_, stop_);
}

}  // namespace qv::cmd::exports
