// The content builder: the operations and resources each call writes, read back with libqpdf.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "pdf/document.hpp"
#include "pdf/surface.hpp"
#include "pdf_test_util.hpp"

namespace qv::pdf {
namespace {

// One 200 x 200 page drawn by `draw`, finished without errors.
std::vector<std::uint8_t> surface_test_file(const std::function<void(Surface&)>& draw, Settings settings = {}) {
  Document doc(std::move(settings));
  {
    Page page = doc.start_page({.width = 200, .height = 200});
    draw(page.surface());
  }
  auto bytes = std::move(doc).finish();
  EXPECT_TRUE(bytes) << bytes.error().message;
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

std::string surface_test_data(QPDFObjectHandle stream) {
  const auto buffer = stream.getStreamData(qpdf_dl_generalized);
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// The page's decoded content without the flip every page starts with.
struct SurfaceTestPage {
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<QPDF> q;
  QPDFObjectHandle page;
  std::string content;

  explicit SurfaceTestPage(std::vector<std::uint8_t> b) : bytes(std::move(b)) {
    q = readback::open_qpdf(bytes);
    page = QPDFPageDocumentHelper(*q).getAllPages().at(0).getObjectHandle();
    content = surface_test_data(page.getKey("/Contents"));
    const std::string flip = "1 0 0 -1 0 200 cm\n";
    EXPECT_TRUE(content.starts_with(flip)) << content;
    content.erase(0, flip.size());
  }
  QPDFObjectHandle resource(const char* kind, const char* name) {
    return page.getKey("/Resources").getKey(kind).getKey(name);
  }
};

Path surface_test_square(float x, float y, float size) { return *Path::from_rect({x, y, x + size, y + size}); }

TEST(PdfSurface, PathsAndStrokesWriteTheirOperations) {
  PathBuilder b;
  b.move_to({1, 2});
  b.line_to({3, 4});
  b.cubic_to({5, 6}, {7, 8.5f}, {9, 10});
  b.close();
  const Path p = *b.finish();
  SurfaceTestPage t(surface_test_file([&](Surface& s) {
    s.fill_path(p, Fill{Color{Rgb{255, 0, 0}}, 1, FillRule::EvenOdd});
    s.fill_path(p, Fill{Color{Rgb{255, 0, 0}}});  // the colour is not set again
    Stroke st;
    st.paint = Color{Gray{51}};
    st.width = 2.5f;
    st.miter_limit = 0.5f;
    st.cap = LineCap::Square;
    st.join = LineJoin::Round;
    st.dash = Dash{{4, 2, 1}, 1};
    s.stroke_path(p, st);
    st.dash = Dash{{0, 0}, 3};  // all zero: solid
    s.stroke_path(p, st);
  }));
  const std::string path = "1 2 m\n3 4 l\n5 6 7 8.5 9 10 c\nh\n";
  EXPECT_EQ(t.content, "1 0 0 rg\n" + path + "f*\n" + path + "f\n0.2 G\n2.5 w\n2 J\n1 j\n1 M\n[4 2 1]1 d\n" + path +
                           "S\n[]0 d\n" + path + "S\n");
}

// Coordinates are written to a thousandth of a point on the page, with more decimals where a transform
// enlarges and every digit far from the page; a closed rectangle drawn along x first is `re`.
TEST(PdfSurface, PathCoordinatesAndRectangles) {
  struct Case {
    const char* name;
    Transform transform;
    std::vector<Point> points;  // a move, then lines
    bool closed;
    const char* ops;
  };
  const Case cases[] = {
      {"rectangle", {}, {{1, 2}, {4, 2}, {4, 7}, {1, 7}}, true, "1 2 3 5 re\n"},
      {"rectangle back at its start", {}, {{1, 2}, {4, 2}, {4, 7}, {1, 7}, {1, 2}}, true, "1 2 3 5 re\n"},
      {"rectangle turning the other way", {}, {{4, 7}, {1, 7}, {1, 2}, {4, 2}}, true, "4 7 -3 -5 re\n"},
      {"rectangle along y first", {}, {{1, 2}, {1, 7}, {4, 7}, {4, 2}}, true, "1 2 m\n1 7 l\n4 7 l\n4 2 l\nh\n"},
      {"open rectangle", {}, {{1, 2}, {4, 2}, {4, 7}, {1, 7}}, false, "1 2 m\n4 2 l\n4 7 l\n1 7 l\n"},
      {"slanted quadrilateral", {}, {{1, 2}, {4, 2.5f}, {4, 7}, {1, 7}}, true, "1 2 m\n4 2.5 l\n4 7 l\n1 7 l\nh\n"},
      {"rounded to a thousandth", {}, {{1.23456f, -0.0004f}, {2.0004999f, 100.5f}}, false, "1.235 0 m\n2 100.5 l\n"},
      {"corners equal once rounded", {}, {{0.0001f, 0}, {10, 0.0004f}, {10, 5}, {0, 5}}, true, "0 0 10 5 re\n"},
      {"under a hundredfold enlargement", Transform::scale(100, 100), {{1.23456f, 0}, {2, 1}}, false,
       "1.23456 0 m\n2 1 l\n"},
      {"under a rotation", {0, 1, -1, 0, 0, 0}, {{1.23456f, 0}, {2, 1}}, false, "1.235 0 m\n2 1 l\n"},
      {"far from the page", {}, {{1e20f, 0}, {2e20f, 0.25f}}, false,
       "100000000000000000000. 0 m\n200000000000000000000. 0.25 l\n"},
  };
  for (const Case& c : cases) {
    PathBuilder b;
    b.move_to(c.points[0]);
    for (std::size_t i = 1; i < c.points.size(); ++i) b.line_to(c.points[i]);
    if (c.closed) b.close();
    const Path p = *b.finish();
    SurfaceTestPage t(surface_test_file([&](Surface& s) {
      s.push_transform(c.transform);
      s.fill_path(p, Fill{Color{Gray{0}}});
      s.pop();
    }));
    std::string content = t.content;
    if (!c.transform.identity()) {
      // Past "q", the transform and "cm"; up to the fill.
      content.erase(0, content.find(" cm\n") + 4);
      content.erase(content.rfind("f\nQ\n"));
    } else {
      content.erase(content.rfind("f\n"));
    }
    EXPECT_EQ(content, "0 g\n" + std::string(c.ops)) << c.name;
  }
}

TEST(PdfSurface, TransformsAndClipsNest) {
  SurfaceTestPage t(surface_test_file([&](Surface& s) {
    s.push_transform(Transform{2, 0, 0, 2, 10, 20});
    s.push_clip(surface_test_square(0, 0, 50), FillRule::EvenOdd);
    s.push_transform(Transform{});  // the identity writes nothing
    EXPECT_EQ(s.depth(), 3u);
    s.fill_path(surface_test_square(0, 0, 10), Fill{Color{Gray{0}}});
    s.pop();
    s.pop();
    s.push_clip(surface_test_square(0, 0, 5), FillRule::NonZero);
    s.pop();
    s.pop();
    EXPECT_EQ(s.depth(), 0u);
  }));
  EXPECT_EQ(t.content,
            "q\n2 0 0 2 10 20 cm\nq\n0 0 50 50 re\nW*\nn\n0 g\n0 0 10 10 re\nf\nQ\nq\n0 0 5 5 re\nW\nn\nQ\nQ\n");
}

TEST(PdfSurface, OpacityBlendModesAndGroupsShareTheirStates) {
  SurfaceTestPage t(surface_test_file([&](Surface& s) {
    for (int i = 0; i < 2; ++i) {
      s.push_blend_mode(BlendMode::Multiply);
      s.push_opacity(0.25f);
      s.fill_path(surface_test_square(10, 10, 20), Fill{Color{Rgb{0, 0, 255}}, 0.5f});
      s.pop();
      s.pop();
    }
    s.push_opacity(1);                   // opaque: no group
    s.push_blend_mode(BlendMode::Normal);  // normal: nothing
    s.push_opacity(-3);                  // below 0 counts as 0
    s.pop();
    s.pop();
    s.pop();
  }));
  EXPECT_EQ(t.content, "q\n/G0 gs\nq\n/G1 gs\n/X0 Do\nQ\nQ\nq\n/G0 gs\nq\n/G1 gs\n/X1 Do\nQ\nQ\nq\n/G2 gs\n/X2 Do\nQ\n");
  EXPECT_EQ(t.resource("/ExtGState", "/G0").getKey("/BM").getName(), "/Multiply");
  EXPECT_EQ(t.resource("/ExtGState", "/G1").getKey("/ca").getNumericValue(), 0.25);
  EXPECT_EQ(t.resource("/ExtGState", "/G1").getKey("/CA").getNumericValue(), 0.25);
  EXPECT_EQ(t.resource("/ExtGState", "/G2").getKey("/ca").getNumericValue(), 0);
  // The two opacity groups draw alike but are forms of their own; the graphics states are shared.
  QPDFObjectHandle x0 = t.resource("/XObject", "/X0");
  EXPECT_NE(x0.getObjGen(), t.resource("/XObject", "/X1").getObjGen());
  EXPECT_EQ(x0.getDict().getKey("/Group").unparse(), "<< /CS /DeviceRGB /S /Transparency /Type /Group >>");
  std::vector<QPDFObjectHandle> bbox = x0.getDict().getKey("/BBox").getArrayAsVector();
  ASSERT_EQ(bbox.size(), 4u);
  EXPECT_EQ(bbox[0].getNumericValue(), 10);
  EXPECT_EQ(bbox[3].getNumericValue(), 30);
  EXPECT_EQ(surface_test_data(x0), "/G0 gs\n0 0 1 rg\n10 10 20 20 re\nf\n");
  EXPECT_EQ(x0.getDict().getKey("/Resources").getKey("/ExtGState").getKey("/G0").getKey("/ca").getNumericValue(), 0.5);
}

TEST(PdfSurface, IsolatedGroupsAndSoftMasks) {
  SurfaceTestPage t(surface_test_file([&](Surface& s) {
    s.push_transform(Transform::translate(5, 0));
    s.push_mask([&](Surface& m) {
      EXPECT_EQ(m.depth(), 0u);
      m.fill_path(surface_test_square(0, 0, 40), Fill{Color{Gray{255}}});
    });
    s.push_isolated();
    s.fill_path(surface_test_square(20, 20, 100), Fill{Color{Rgb{0, 128, 0}}});
    s.pop();
    s.pop();
    s.pop();
  }));
  EXPECT_EQ(t.content, "q\n1 0 0 1 5 0 cm\nq\n/G0 gs\n/X0 Do\nQ\nQ\n");
  QPDFObjectHandle smask = t.resource("/ExtGState", "/G0").getKey("/SMask");
  EXPECT_EQ(smask.getKey("/S").getName(), "/Luminosity");
  QPDFObjectHandle mask_form = smask.getKey("/G");
  EXPECT_EQ(mask_form.getDict().getKey("/Group").getKey("/CS").getName(), "/DeviceGray");
  EXPECT_EQ(surface_test_data(mask_form), "1 g\n0 0 40 40 re\nf\n");
  // The masked content is a group holding the isolated group; its box is what the mask lets show.
  QPDFObjectHandle masked = t.resource("/XObject", "/X0");
  EXPECT_EQ(surface_test_data(masked), "/X0 Do\n");
  QPDFObjectHandle isolated = masked.getDict().getKey("/Resources").getKey("/XObject").getKey("/X0");
  EXPECT_EQ(isolated.getDict().getKey("/Group").getKey("/I").getBoolValue(), true);
  EXPECT_EQ(isolated.getDict().getKey("/BBox").unparse(), "[ 20 20 120 120 ]");
}

TEST(PdfSurface, SeparationsAndRegistration) {
  const std::string file = readback::as_text(surface_test_file([&](Surface& s) {
    s.fill_path(surface_test_square(0, 0, 10), Fill{Color{Spot{"R\xC3\xB6" "d 185", Cmyk{0, 255, 255, 0}, 128}}});
    s.fill_path(surface_test_square(0, 0, 10), Fill{Color{Spot{"Blue", Rgb{0, 0, 255}, 64}}});
    Stroke st;
    st.paint = Color{Registration{}};
    s.stroke_path(surface_test_square(0, 0, 10), st);
    s.fill_path(surface_test_square(0, 0, 10), Fill{Color{Spot{"R\xC3\xB6" "d 185", Cmyk{0, 255, 255, 0}, 255}}});
  }, Settings{.compress = false}));
  EXPECT_NE(file.find("[/Separation/R#C3#B6d#20185/DeviceCMYK<</FunctionType 2/Domain[0 1]/C0[0 0 0 0]/C1[0 1 1 0]/N 1>>]"),
            std::string::npos);
  EXPECT_NE(file.find("[/Separation/Blue/DeviceRGB<</FunctionType 2/Domain[0 1]/C0[1 1 1]/C1[0 0 1]/N 1>>]"),
            std::string::npos);
  EXPECT_NE(file.find("[/Separation/All/DeviceCMYK<</FunctionType 2/Domain[0 1]/C0[0 0 0 0]/C1[1 1 1 1]/N 1>>]"),
            std::string::npos);
  EXPECT_NE(file.find("/C0 cs\n0.5019608 scn\n"), std::string::npos);
  EXPECT_NE(file.find("/C1 cs\n0.2509804 scn\n"), std::string::npos);
  EXPECT_NE(file.find("/C2 CS\n1 SCN\n"), std::string::npos);
  EXPECT_NE(file.find("/C0 cs\n1 scn\n"), std::string::npos);
}

// A colour or a dash used again is written as it was the first time, in every content: more colours
// in turn than the surface keeps at hand, a spot colour named again in a group's own resources, and
// a dash given again after another.
TEST(PdfSurface, ColoursAndDashesUsedAgainAreWrittenAsBefore) {
  const auto ink = [](std::uint8_t tint) { return Color{Spot{"Ink", Cmyk{0, 0, 0, 255}, tint}}; };
  const std::uint8_t tints[] = {0, 51, 102, 153, 204, 255};
  Stroke dashed;
  dashed.paint = ink(255);
  dashed.dash = Dash{{3, 1}, 0};
  Stroke other = dashed;
  other.dash = Dash{{2, 0.5f}, 1};
  SurfaceTestPage t(surface_test_file([&](Surface& s) {
    for (int round = 0; round < 2; ++round) {
      for (const std::uint8_t tint : tints) s.fill_path(surface_test_square(0, 0, 10), Fill{ink(tint)});
      s.fill_path(surface_test_square(0, 0, 10), Fill{Color{Cmyk{0, 255, 0, 0}}});
    }
    s.push_opacity(0.5f);
    s.fill_path(surface_test_square(0, 0, 10), Fill{ink(255)});
    s.stroke_path(surface_test_square(0, 0, 10), dashed);
    s.pop();
    for (const Stroke* st : {&dashed, &other, &dashed, &dashed}) s.stroke_path(surface_test_square(0, 0, 10), *st);
  }));
  const std::string square = "0 0 10 10 re\n";
  std::string fills;
  for (const char* tint : {"0", "0.2", "0.4", "0.6", "0.8", "1"}) fills += "/C0 cs\n" + std::string(tint) + " scn\n" + square + "f\n";
  fills += "0 1 0 0 k\n" + square + "f\n";
  const std::string strokes = "/C0 CS\n1 SCN\n1 w\n0 J\n0 j\n10 M\n[3 1]0 d\n" + square + "S\n[2 0.5]1 d\n" + square +
                              "S\n[3 1]0 d\n" + square + "S\n" + square + "S\n";
  EXPECT_EQ(t.content, fills + fills + "q\n/G0 gs\n/X0 Do\nQ\n" + strokes);
  QPDFObjectHandle group = t.resource("/XObject", "/X0");
  EXPECT_EQ(surface_test_data(group), "/C0 cs\n1 scn\n" + square + "f\n/C0 CS\n1 SCN\n1 w\n0 J\n0 j\n10 M\n[3 1]0 d\n" + square + "S\n");
  EXPECT_EQ(group.getDict().getKey("/Resources").getKey("/ColorSpace").getKey("/C0").getObjGen(),
            t.resource("/ColorSpace", "/C0").getObjGen());
}

// A placed path is one form per path and settings, drawn in the colour and opacity of each place;
// a gradient is drawn in place (its pattern lies in the space it is drawn in), and a transform that
// is not finite is left out, as push_transform leaves it out; a tiny scale keeps its digits.
TEST(PdfSurface, PlacedPathsShareOneFormPerPathAndSettings) {
  const Path square = surface_test_square(0, 0, 10);
  Stroke thin;
  thin.paint = Color{Rgb{255, 0, 0}};
  thin.dash = Dash{{2, 1}, 0};
  const Fill red{Color{Rgb{255, 0, 0}}}, half_blue{Color{Rgb{0, 0, 255}}, 0.5f};
  const float inf = std::numeric_limits<float>::infinity();
  SurfaceTestPage t(surface_test_file([&](Surface& s) {
    s.place_path(square, &red, nullptr, Transform::translate(5, 5));
    s.place_path(square, &half_blue, nullptr, Transform{0, 1, -1, 0, 50, 5});
    s.place_path(square, nullptr, &thin, Transform::scale(2, 2));
    s.place_path(square, &red, nullptr, Transform{1, 0, 0, 1, inf, 0});
    s.place_path(square, &red, nullptr, Transform::translate(5, 5));
    const Fill grad{LinearGradient{{0, 0}, {10, 0}, {{0, Rgb{0, 0, 0}, 1}, {1, Rgb{255, 255, 255}, 1}}}};
    s.place_path(square, &grad, nullptr, Transform::translate(100, 100));
    s.place_path(square, &red, nullptr, Transform::scale(1e-4f, 1e-4f));
  }));
  EXPECT_EQ(t.content,
            "1 0 0 rg\nq\n1 0 0 1 5 5 cm\n/X0 Do\nQ\n"
            "/G0 gs\n0 0 1 rg\nq\n0 1 -1 0 50 5 cm\n/X0 Do\nQ\n"
            "1 0 0 RG\nq\n2 0 0 2 0 0 cm\n/X1 Do\nQ\n"
            "/G1 gs\n1 0 0 rg\n0 0 10 10 re\nf\nq\n1 0 0 1 5 5 cm\n/X0 Do\nQ\n"
            "q\n1 0 0 1 100 100 cm\n/Pattern cs\n/P0 scn\n0 0 10 10 re\nf\nQ\n"
            "q\n0.0001 0 0 0.0001 0 0 cm\n/X0 Do\nQ\n");
  EXPECT_EQ(surface_test_data(t.resource("/XObject", "/X0")), "0 0 10 10 re\nf\n");
  // Under a doubling the form's coordinates take a decimal more; it sets every stroke setting.
  EXPECT_EQ(surface_test_data(t.resource("/XObject", "/X1")), "1 w\n0 J\n0 j\n10 M\n[2 1]0 d\n0 0 10 10 re\nS\n");
}

// A form is named in the resources of the content it is placed in, however the placements before
// it named it: on the page, in a group where another form came first, in a second group, on the page.
TEST(PdfSurface, PlacedFormsAreNamedByTheContentTheyArePlacedIn) {
  const Path square = surface_test_square(0, 0, 10), small = surface_test_square(0, 0, 4);
  const Fill red{Color{Rgb{255, 0, 0}}};
  SurfaceTestPage t(surface_test_file([&](Surface& s) {
    s.place_path(square, &red, nullptr, Transform::translate(5, 5));
    s.push_opacity(0.5f);
    s.place_path(small, &red, nullptr, Transform::translate(20, 5));
    s.place_path(square, &red, nullptr, Transform::translate(40, 5));
    s.pop();
    s.push_opacity(0.25f);
    s.place_path(square, &red, nullptr, Transform::translate(60, 5));
    s.pop();
    s.place_path(square, &red, nullptr, Transform::translate(80, 5));
  }));
  EXPECT_NE(t.content.find("1 0 0 1 80 5 cm\n/X0 Do"), std::string::npos) << t.content;
  QPDFObjectHandle first = t.resource("/XObject", "/X1"), second = t.resource("/XObject", "/X2");
  EXPECT_NE(surface_test_data(first).find("1 0 0 1 40 5 cm\n/X1 Do"), std::string::npos) << surface_test_data(first);
  EXPECT_NE(surface_test_data(second).find("1 0 0 1 60 5 cm\n/X0 Do"), std::string::npos) << surface_test_data(second);
  const QPDFObjGen form = t.resource("/XObject", "/X0").getObjGen();
  EXPECT_EQ(first.getDict().getKey("/Resources").getKey("/XObject").getKey("/X1").getObjGen(), form);
  EXPECT_EQ(second.getDict().getKey("/Resources").getKey("/XObject").getKey("/X0").getObjGen(), form);
}

// A placement's matrix is written number by number whatever its form: rotations of every sign
// (whose two repeated numbers are copied), a reflection, zeros, and entries that only look alike.
TEST(PdfSurface, PlacementMatricesAreWrittenAsTheyAre) {
  const Path square = surface_test_square(0, 0, 10);
  const Fill red{Color{Rgb{255, 0, 0}}};
  const Transform placements[] = {{0.6f, 0.8f, -0.8f, 0.6f, 1, 2},     {0.6f, -0.8f, 0.8f, 0.6f, 1, 2},
                                  {-0.6f, -0.8f, 0.8f, -0.6f, -1, -2}, {0, 1, -1, 0, 0, 0},
                                  {0, -1, 1, 0, 0, 0},                 {0.6f, 0.8f, 0.8f, -0.6f, 3, 4},
                                  {0.6f, 0.8f, -0.8f, 0.61f, 5, 6},    {1, 0, 0, 1, 7, 8},
                                  {-0.000001f, 0.5f, -0.5f, -0.000001f, 0, 0}};
  const char* texts[] = {"0.6 0.8 -0.8 0.6 1 2",    "0.6 -0.8 0.8 0.6 1 2", "-0.6 -0.8 0.8 -0.6 -1 -2",
                         "0 1 -1 0 0 0",            "0 -1 1 0 0 0",         "0.6 0.8 0.8 -0.6 3 4",
                         "0.6 0.8 -0.8 0.61 5 6",   "1 0 0 1 7 8",          "-0.000001 0.5 -0.5 -0.000001 0 0"};
  SurfaceTestPage t(surface_test_file([&](Surface& s) {
    for (const Transform& at : placements) s.place_path(square, &red, nullptr, at);
  }));
  std::size_t from = 0;
  for (const char* text : texts) {
    const std::size_t at = t.content.find(std::string("q\n") + text + " cm\n", from);
    ASSERT_NE(at, std::string::npos) << text << " in " << t.content;
    from = at + 1;
  }
}

// Shapes are placed as their paths are: the same file whichever is placed, over more shapes and
// settings than the surface remembers, a shape's twin placed as a path between them, in groups
// (whose resources are their own) and with a transform that enlarges.
TEST(PdfSurface, PlacedShapesWriteWhatTheirPathsWould) {
  std::vector<Path> paths;
  for (int k = 0; k < 20; ++k) paths.push_back(surface_test_square(0, 0, 2 + static_cast<float>(k)));
  std::vector<PlacedShape> shapes;
  for (const Path& p : paths) shapes.emplace_back(p);
  const PlacedShape twin(paths[3]);
  Stroke thin;
  thin.paint = Color{Rgb{255, 0, 0}};
  Stroke dashed = thin;
  dashed.dash = Dash{{2, 1}, 0};
  const Fill red{Color{Rgb{255, 0, 0}}}, even{Color{Rgb{0, 0, 255}}, 1, FillRule::EvenOdd};
  const auto draw = [&](Surface& s, bool as_shapes) {
    std::uint32_t x = 7;
    for (int i = 0; i < 400; ++i) {
      x = x * 1103515245u + 12345u;
      const std::size_t k = (x >> 8) % (i < 200 ? 6 : shapes.size());
      const Fill* f = (x >> 3) % 3 == 0 ? nullptr : ((x >> 5) % 2 ? &red : &even);
      const Stroke* st = f ? nullptr : ((x >> 6) % 2 ? &thin : &dashed);
      const Transform at{0.6f, 0.8f, -0.8f, 0.6f, static_cast<float>(i % 50), static_cast<float>(i / 50)};
      if (i % 97 == 0 && i < 340) s.push_opacity(0.5f);
      if (i % 97 == 40) s.pop();
      if (i == 340) s.push_transform(Transform::scale(30, 30));
      if (as_shapes && i % 7 != 0) {
        s.place_shape(i % 11 == 0 ? twin : shapes[k], f, st, at);
      } else {
        s.place_path(i % 11 == 0 ? paths[3] : paths[k], f, st, at);
      }
    }
    s.pop();
  };
  const std::vector<std::uint8_t> by_paths = surface_test_file([&](Surface& s) { draw(s, false); });
  const std::vector<std::uint8_t> by_shapes = surface_test_file([&](Surface& s) { draw(s, true); });
  EXPECT_EQ(by_paths, by_shapes);
  EXPECT_NE(PlacedShape(paths[0]).id(), shapes[0].id());
}

TEST(PdfSurface, GradientsAreShadingPatternsOfStitchedFunctions) {
  LinearGradient lin{{10, 20}, {110, 20}, {}};
  lin.stops = {{0, Rgb{255, 0, 0}, 1}, {0.5f, Rgb{0, 255, 0}, 1}, {0.5f, Rgb{0, 0, 255}, 1}, {1.2f, Rgb{0, 0, 0}, 1}};
  RadialGradient rad{{50, 50}, 0, {50, 50}, 40, {}};
  rad.stops = {{0.25f, Gray{0}, 1}, {0.75f, Gray{255}, 0.5f}};
  SurfaceTestPage t(surface_test_file([&](Surface& s) {
    s.push_transform(Transform::translate(0, 10));
    s.fill_path(surface_test_square(10, 10, 100), Fill{lin});
    s.fill_path(surface_test_square(10, 10, 100), Fill{rad});
    s.pop();
  }));
  QPDFObjectHandle p0 = t.resource("/Pattern", "/P0");
  // The pattern sits where the path is drawn: the current transform, then the page's flip.
  EXPECT_EQ(p0.getKey("/Matrix").unparse(), "[ 1 0 0 -1 0 190 ]");
  QPDFObjectHandle sh = p0.getKey("/Shading");
  EXPECT_EQ(sh.getKey("/ShadingType").getIntValue(), 2);
  EXPECT_EQ(sh.getKey("/Coords").unparse(), "[ 10 20 110 20 ]");
  EXPECT_EQ(sh.getKey("/Extend").unparse(), "[ true true ]");
  // The stretch of zero length between the two stops at 0.5 is left out; 1.2 is taken as 1.
  EXPECT_EQ(sh.getKey("/Function").getKey("/Bounds").unparse(), "[ 0.5 ]");
  EXPECT_EQ(sh.getKey("/Function").getKey("/Functions").getArrayItem(1).getKey("/C0").unparse(), "[ 0 0 1 ]");
  EXPECT_EQ(t.content.find("/Pattern cs\n/P0 scn\n"), 18u) << t.content;

  // Stop opacity: the radial fill is drawn under a soft mask of the opacities in grey.
  QPDFObjectHandle p1 = t.resource("/Pattern", "/P1");
  QPDFObjectHandle rsh = p1.getKey("/Shading");
  EXPECT_EQ(rsh.getKey("/ShadingType").getIntValue(), 3);
  EXPECT_EQ(rsh.getKey("/ColorSpace").getName(), "/DeviceGray");
  EXPECT_EQ(rsh.getKey("/Function").getKey("/Bounds").unparse(), "[ 0.25 0.75 ]");
  QPDFObjectHandle mask = t.resource("/ExtGState", "/G0").getKey("/SMask").getKey("/G");
  EXPECT_EQ(surface_test_data(mask), "/S0 sh");
  QPDFObjectHandle alpha = mask.getDict().getKey("/Resources").getKey("/Shading").getKey("/S0");
  EXPECT_EQ(alpha.getKey("/ColorSpace").getName(), "/DeviceGray");
  EXPECT_EQ(alpha.getKey("/Function").getKey("/Functions").getArrayItem(1).getKey("/C1").unparse(), "[ 0.5 ]");
  EXPECT_NE(t.content.find("q\n/G0 gs\n/Pattern cs\n/P1 scn\n"), std::string::npos) << t.content;
}

TEST(PdfSurface, MixedStopsAndSingleStops) {
  LinearGradient mixed{{0, 0}, {10, 0}, {{0, Gray{0}, 1}, {1, Cmyk{0, 0, 0, 255}, 1}}};
  LinearGradient one{{0, 0}, {10, 0}, {{0.3f, Rgb{255, 0, 0}, 0.5f}}};
  SurfaceTestPage t(surface_test_file([&](Surface& s) {
    s.fill_path(surface_test_square(0, 0, 10), Fill{mixed});
    s.fill_path(surface_test_square(0, 0, 10), Fill{one});
  }));
  QPDFObjectHandle sh = t.resource("/Pattern", "/P0").getKey("/Shading");
  EXPECT_EQ(sh.getKey("/ColorSpace").getName(), "/DeviceRGB");
  EXPECT_EQ(sh.getKey("/Function").getKey("/C1").unparse(), "[ 0 0 0 ]");
  // A single stop paints its colour at its opacity.
  EXPECT_NE(t.content.find("/G0 gs\n1 0 0 rg\n"), std::string::npos) << t.content;
}

}  // namespace
}  // namespace qv::pdf
