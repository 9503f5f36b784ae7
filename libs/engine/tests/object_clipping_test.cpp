// "object.clippingPath" on pictures drawn by ImageMagick, through Session::execute.
#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "compose/tests/doc_fixtures.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"

namespace qv {
namespace {

using compose::test::shape_item;
using test::js;

bool have_convert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

// The bytes ImageMagick writes for `args` (ending in the output, "png:-" or "jpg:-").
std::vector<std::uint8_t> magick(const std::string& args) {
  std::vector<std::uint8_t> out;
  FILE* p = popen(("convert " + args + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  unsigned char buf[65536];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.insert(out.end(), buf, buf + n);
  pclose(p);
  return out;
}

// Graphic frame 1 shows the picture `bytes` at `w` × `h` points from the origin; text frame 2 beside.
std::unique_ptr<Session> clip_session(std::vector<std::uint8_t> bytes, double w, double h) {
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  Asset asset;
  asset.id = AssetId{1};
  asset.name = "logo";
  asset.mime = "image/png";
  asset.bytes = share(std::move(bytes));
  doc.assets.insert_or_assign(AssetId{1}, share(std::move(asset)));
  Item frame = shape_item(1, {0, 0, w, h});
  frame.corners.corners[0] = Corner{CornerShape::rounded, 5};
  Graphic g;
  g.asset = AssetId{1};
  g.size = {w, h};
  g.auto_fit = Fitting::fitContentToFrame;
  frame.content = g;
  Item text = shape_item(2, {0, 300, 100, 400});
  text.content = TextFrame{StoryId{50}};
  compose::test::add_story(doc, compose::test::story_of(50, "", {2}));
  std::vector<Item> items;
  items.push_back(std::move(frame));
  items.push_back(std::move(text));
  doc.spreads.push_back(share(compose::test::spread_of(1, std::move(items))));
  doc.next_id = 100;
  auto s = std::make_unique<Session>();
  s->prefs.smart_text_reflow = false;
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

std::string clip_run(Session& s, std::string_view params) {
  const EngineResult<json::Value> r = s.execute("object.clippingPath", js(params));
  if (!r) return r.error().message();
  return json::to_compact(*r).value();
}

constexpr std::string_view kEmpty = "invalid parameters for `object.clippingPath`: nothing to trace (the image is empty at this threshold)";

TEST(ClippingPath, TracesALogoInAlphaMode) {
  if (!have_convert()) GTEST_SKIP() << "no ImageMagick";
  // A red disc of radius 80 about (100, 100) on a transparent 200 × 200 canvas, and a speck.
  auto s = clip_session(magick("-size 200x200 xc:none -fill red -draw \"circle 100,100 100,20\" "
                               "-draw \"point 5,5\" png:-"),
                        400, 400);
  EXPECT_EQ(clip_run(*s, R"({"ids": [1]})"), R"({"changed":1})");
  const Item& item = *s->active_doc()->document->item(ItemId{1});
  EXPECT_EQ(item.shape, Shape::path);
  ASSERT_EQ(item.path.subpaths.size(), 1u);  // the speck is dropped
  const Rect b = item.path.bounds().value();
  // Pixels 20..180 shown at 2 points per pixel; the simplification moves the outline by at most 2 pixels.
  EXPECT_NEAR(b.x0, 40, 4.5);
  EXPECT_NEAR(b.x1, 362, 4.5);
  EXPECT_NEAR(b.y0, 40, 4.5);
  EXPECT_NEAR(b.y1, 362, 4.5);
  EXPECT_TRUE(item.corners.is_none());
  EXPECT_EQ(item.content.graphic()->auto_fit, Fitting::none);
  EXPECT_TRUE(item.path.subpaths[0].closed);
  // Edges at threshold 255: nothing is darker than black.
  auto e = clip_session(magick("-size 200x200 xc:none -fill red -draw \"circle 100,100 100,20\" png:-"), 200, 200);
  EXPECT_EQ(clip_run(*e, R"({"ids": [1], "type": "edges", "threshold": 255})"), kEmpty);
  EXPECT_EQ(clip_run(*e, R"({"ids": [1], "type": "glow"})"),
            "invalid parameters for `object.clippingPath`: unknown type `glow` (alpha, edges)");
}

TEST(ClippingPath, OpaqueWhiteThresholdsAndTargets) {
  if (!have_convert()) GTEST_SKIP() << "no ImageMagick";
  const std::vector<std::uint8_t> white = magick("-size 1000x500 xc:white jpg:-");
  auto s = clip_session(white, 500, 250);
  const DocPtr before = s->active_doc()->document;
  EXPECT_EQ(clip_run(*s, R"({"ids": [1], "type": "edges"})"), kEmpty);
  EXPECT_EQ(clip_run(*s, R"({"ids": [1], "threshold": 300})"), kEmpty);  // 255: no alpha above it
  EXPECT_EQ(clip_run(*s, R"({"ids": [2]})"), "invalid parameters for `object.clippingPath`: select a frame with a placed graphic");
  EXPECT_EQ(s->active_doc()->document, before);
  // Alpha mode: one rectangle over the whole picture, sampled on a 400 × 200 grid.
  EXPECT_EQ(clip_run(*s, R"({"ids": [2, 1], "threshold": -10, "tolerance": 0})"), R"({"changed":1})");
  const Item& item = *s->active_doc()->document->item(ItemId{1});
  ASSERT_EQ(item.path.subpaths.size(), 1u);
  EXPECT_EQ(item.path.subpaths[0].anchors.size(), 4u);
  EXPECT_EQ(item.path.bounds(), (Rect{0, 0, 500, 250}));
  EXPECT_TRUE(s->active_doc()->document->check());
  // Undo gives the frame back.
  ASSERT_TRUE(s->execute("edit.undo", js("{}")));
  EXPECT_EQ(s->active_doc()->document, before);
}

double clip_ring_area(const std::vector<Point>& ring) {
  double a = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const Point& p = ring[i];
    const Point& q = ring[(i + 1) % ring.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a / 2;
}

// The same mask traced by potrace: as many outlines (holes included) and the same enclosed area
// within 3 %.
TEST(ClippingPath, AgreesWithPotrace) {
  if (!have_convert() || std::system("command -v potrace >/dev/null 2>&1") != 0) GTEST_SKIP() << "no potrace";
  // Drawn without antialiasing, so that both sides trace the very same mask.
  const std::string draw = "+antialias -size 200x200 xc:white -fill black -draw \"circle 60,60 60,20\" "
                           "-draw \"circle 150,150 150,110\" -fill white -draw \"circle 150,150 150,130\"";
  const std::filesystem::path pbm = std::filesystem::temp_directory_path() / ("qv_clip_" + std::to_string(::getpid()) + ".pbm");
  ASSERT_EQ(std::system(("convert " + draw + " " + pbm.string()).c_str()), 0);
  std::string geo;
  {
    FILE* p = popen(("potrace -b geojson -a 0 -o - " + pbm.string()).c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) geo.append(buf, n);
    pclose(p);
  }
  std::filesystem::remove(pbm);
  const json::Value doc = js(geo);
  std::size_t rings = 0;
  double theirs = 0;
  for (const json::Value& f : *doc.find("features")->if_array()) {
    const json::Array& polygon = *f.find("geometry")->find("coordinates")->if_array();
    for (std::size_t r = 0; r < polygon.size(); ++r) {
      std::vector<Point> ring;
      for (const json::Value& pt : *polygon[r].if_array()) ring.push_back({*(*pt.if_array())[0].as_f64(), *(*pt.if_array())[1].as_f64()});
      ++rings;
      theirs += (r == 0 ? 1 : -1) * std::abs(clip_ring_area(ring));
    }
  }
  auto s = clip_session(magick(draw + " png:-"), 200, 200);
  ASSERT_EQ(clip_run(*s, R"({"ids": [1], "type": "edges"})"), R"({"changed":1})");
  const PathData& path = s->active_doc()->document->item(ItemId{1})->path;
  double ours = 0;
  for (const SubPath& sub : path.subpaths) {
    std::vector<Point> ring;
    for (const Anchor& a : sub.anchors) ring.push_back(a.p);
    ours += clip_ring_area(ring);  // outer boundaries and holes turn opposite ways
  }
  EXPECT_EQ(path.subpaths.size(), rings);
  EXPECT_NEAR(std::abs(ours), theirs, theirs * 0.03) << "ours " << ours << " potrace " << theirs;
}

// A PNG whose header claims 65535 × 65535 RGBA pixels (16 GiB decoded) is refused by the decoder's
// size limit before anything is allocated: the frame counts as having no readable picture.
TEST(ClippingPath, HugeClaimIsRefusedWithoutAllocating) {
  const std::vector<std::uint8_t> claim = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0xff, 0xff, 0x00, 0x00, 0xff, 0xff, 0x08, 0x06, 0x00, 0x00, 0x00, 0xb6, 0x05, 0xd9, 0x50, 0x00, 0x00, 0x00,
      0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0xa0, 0x0c, 0x00, 0x00, 0x00, 0x40, 0x00, 0x01, 0xb7,
      0x34, 0x7c, 0xef, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  auto s = clip_session(claim, 100, 100);
  EXPECT_EQ(clip_run(*s, R"({"ids": [1]})"),
            "invalid parameters for `object.clippingPath`: select a frame with a placed graphic");
}

}  // namespace
}  // namespace qv
