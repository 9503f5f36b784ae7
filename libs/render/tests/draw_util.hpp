#pragma once
// Scenes for the item and text drawing tests: one page of a given size at the spread's origin, one
// layer, RGB swatches, and a renderer whose compositions come from the test (hand-built records).
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "compose/composed.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "fonts/fontdb.hpp"
#include "geom/shapes.hpp"
#include "render/raster.hpp"
#include "render/renderer.hpp"
#include "render/tests/scene_util.hpp"

namespace qv::test {

inline const LayerId kLayer{1};

// Debian's DejaVu fonts in the process's font database, for the tests that set real text. They are
// scanned once a process: scanning the folder again would read every file anew and enter each face a
// second time, and nothing a test asks of the database differs.
inline void scan_dejavu() {
  static const bool scanned = [] {
    const std::string folder = "/usr/share/fonts/truetype/dejavu";
    (void)fonts::FontDb::global().scan_folders(std::span(&folder, 1));
    return true;
  }();
  (void)scanned;
}

inline Document scene_doc(double width = 100, double height = 100) {
  Document doc;
  doc.layers = {Layer{.id = kLayer, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();
  doc.swatches.push_back(Swatch{.name = "R", .value = SwatchValue::Color{Color::rgb(1, 0, 0)}});
  doc.swatches.push_back(Swatch{.name = "G", .value = SwatchValue::Color{Color::rgb(0, 1, 0)}});
  doc.swatches.push_back(Swatch{.name = "B", .value = SwatchValue::Color{Color::rgb(0, 0, 1)}});
  doc.swatches.push_back(Swatch{.name = "C", .value = SwatchValue::Color{Color::cmyk(1, 0, 0, 0)}});
  Spread s;
  Page p;
  p.width = width;
  p.height = height;
  s.pages.push_back(p);
  doc.spreads.push_back(share(std::move(s)));
  return doc;
}

inline Item rect_item(std::uint64_t id, const Rect& r, std::string fill = "[None]") {
  Item item(ItemId{id}, kLayer, Shape::rectangle, shapes::rectangle(r));
  item.fill = Fill::with_swatch(std::move(fill));
  return item;
}

inline Item group_item(std::uint64_t id, std::vector<Item> members, Shape shape = Shape::group) {
  std::vector<Shared<Item>> shared;
  for (Item& m : members) shared.push_back(share(std::move(m)));
  Item g(ItemId{id}, kLayer, shape, PathData{});
  g.content = Content::Group(std::move(shared));
  return g;
}

inline Item text_frame(std::uint64_t id, std::uint64_t story, const Rect& r) {
  Item item = rect_item(id, r);
  item.content = TextFrame{StoryId{story}, {}};
  return item;
}

inline void add_items(Document& doc, std::vector<Item> items) {
  Spread s = *doc.spreads[0];
  for (Item& it : items) s.items.push_back(share(std::move(it)));
  doc.spreads[0] = share(std::move(s));
}

// Renders the document's first spread at `scale` pixels per point on white, width × height pixels.
struct Scene {
  Renderer renderer;
  std::map<std::uint64_t, compose::ComposedRef> compositions;  // by story id

  Scene() {
    renderer.threads = 0;
    renderer.compositions = [this](const Document&, StoryId story, std::optional<std::uint64_t>) {
      const auto it = compositions.find(story.value);
      return it == compositions.end() ? compose::ComposedRef{} : it->second;
    };
  }

  Rendered draw(const Document& doc, std::uint32_t w = 100, std::uint32_t h = 100, double scale = 1,
                RenderOptions options = {}) {
    if (!options.background) options.background = std::array<std::uint8_t, 4>{255, 255, 255, 255};
    const Placed one{SpreadRef::doc(0), Affine::identity()};
    Rendered img = renderer.render(doc, std::span(&one, 1), w, h, Affine::scale(scale, scale), options);
    // The blend-space preview changes the image after the replay.
    if (!options.blend_space_preview) expect_same_at_every_thread_count(*renderer.last_context(), img,
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    return img;
  }

  // The recorded calls of the last render, without the background fill.
  std::vector<raster::RecordedCall> calls() const {
    std::vector<raster::RecordedCall> out = renderer.last_context()->recorded();
    if (!out.empty()) out.erase(out.begin());
    return out;
  }
};

inline std::size_t count_kind(const std::vector<raster::RecordedCall>& calls, raster::RecordedCall::Kind kind) {
  return static_cast<std::size_t>(
      std::count_if(calls.begin(), calls.end(), [&](const raster::RecordedCall& c) { return c.kind == kind; }));
}

// The box of pixels that differ from white, as [x0, y0, x1, y1) pixel edges; none when all are white.
inline std::optional<Rect> ink_box(const Rendered& img) {
  std::optional<Rect> box;
  for (std::uint32_t y = 0; y < img.height; ++y) {
    for (std::uint32_t x = 0; x < img.width; ++x) {
      if (pixel(img, x, y) == Px{255, 255, 255, 255}) continue;
      const Rect px{double(x), double(y), double(x + 1), double(y + 1)};
      box = box ? Rect{std::min(box->x0, px.x0), std::min(box->y0, px.y0), std::max(box->x1, px.x1),
                       std::max(box->y1, px.y1)}
                : px;
    }
  }
  return box;
}

}  // namespace qv::test
