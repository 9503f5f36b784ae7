// Exported files read by other programs: qpdf checks each and shows its colour spaces, pdfinfo its
// boxes, Ghostscript draws it without complaint, and poppler draws each scene as the page renderer
// does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/tests/tool_util.hpp"
#include "geom/shapes.hpp"
#include "pdf/tests/export_util.hpp"
#include "render/renderer.hpp"

namespace qv::pdf {
namespace {

using export_test::add_items;
using export_test::doc_with;
using export_test::group_item;
using export_test::kLayer;
using export_test::plain_options;
using export_test::rect_item;
using export_test::run_export;

namespace export_tools {

std::string path_of(const std::string& name) { return (test::temp_dir() / name).string(); }

// Writes the export and checks it with qpdf; gives the file's path.
std::string written(const std::string& name, const ExportReport& report) {
  const std::string file = path_of(name + ".pdf");
  test::write_file(file, report.bytes);
  EXPECT_NE(test::run("qpdf --check " + file).find("No syntax or stream encoding errors found"), std::string::npos)
      << name;
  return file;
}

// The number of pixels that differ by more than `fuzz` percent between two images, both blurred by 2
// pixels first: poppler and the renderer smooth edges in their own ways, and only the edges.
long differing(const std::string& a, const std::string& b, int fuzz = 2) {
  const std::string out = test::run("convert " + a + " -blur 0x2 " + a + ".blur.png && convert " + b + " -blur 0x2 " + b +
                                    ".blur.png && compare -metric AE -fuzz " + std::to_string(fuzz) + "% " + a + ".blur.png " + b + ".blur.png null:");
  return std::strtol(out.c_str(), nullptr, 10);
}

Item oval(std::uint64_t id, const qv::Rect& r, std::string fill) {
  Item item(ItemId{id}, kLayer, Shape::oval, shapes::ellipse(r));
  item.fill = qv::Fill::with_swatch(std::move(fill));
  return item;
}

struct Scene {
  const char* name;
  qv::Document doc;
  // Glyph edges are smoothed and hinted differently everywhere, so text is compared with a looser
  // tolerance per pixel; a glyph one device pixel off still differs in hundreds of pixels.
  int fuzz = 2;
};

std::vector<Scene> scenes() {
  std::vector<Scene> out;
  auto base = [] {
    qv::Document doc = doc_with({1}, 200, 150);
    doc.settings.blend_space = BlendSpace::rgb;  // the renderer blends in RGB unless previewing
    doc.swatches.push_back(Swatch{.name = "Grey", .value = SwatchValue::Color{qv::Color::gray(0.4f)}});
    doc.swatches.push_back(Swatch{.name = "Ink", .value = SwatchValue::Color{qv::Color::rgb(0.1f, 0.1f, 0.2f)}});
    Gradient lin{GradientKind::Linear,
                 {{0, qv::Color::rgb(1, 0.8f, 0), 1, 0.5f}, {1, qv::Color::rgb(0, 0.3f, 1), 1, 0.5f}}};
    doc.swatches.push_back(Swatch{.name = "Lin", .value = SwatchValue::Gradient{lin}});
    Gradient rad = lin;
    rad.kind = GradientKind::Radial;
    rad.stops.insert(rad.stops.begin() + 1, qv::GradientStop{0.5f, qv::Color::rgb(1, 1, 1), 1, 0.5f});
    doc.swatches.push_back(Swatch{.name = "Rad", .value = SwatchValue::Gradient{rad}});
    return doc;
  };
  {
    qv::Document doc = base();
    Item r = rect_item(1, {10, 10, 90, 60}, "R");
    Item o = oval(2, {60, 40, 180, 130}, "B");
    Item g = rect_item(3, {120, 10, 190, 30}, "Grey");
    g.xf = Affine::rotate(0.2);
    add_items(doc, {r, o, g});
    out.push_back({"fills", std::move(doc)});
  }
  {
    qv::Document doc = base();
    Item a = rect_item(1, {10, 10, 190, 60}, "Lin");
    a.fill.gradient_angle = 30;
    Item b = oval(2, {20, 70, 120, 140}, "Rad");
    Item c = rect_item(3, {130, 70, 190, 140}, "Lin");
    c.fill.gradient_angle = 90;
    add_items(doc, {a, b, c});
    out.push_back({"gradients", std::move(doc)});
  }
  {
    qv::Document doc = base();
    Item g = group_item(1, {rect_item(2, {10, 10, 110, 110}, "R"), oval(3, {50, 50, 150, 140}, "B")});
    g.opacity = 0.5f;
    // Blend modes only over opaque colour: the renderer blends with the paper, PDF viewers with the
    // page's transparent backdrop, so the two differ wherever a blend mode meets bare or translucent
    // paper.
    Item under = rect_item(6, {150, 90, 195, 145}, "B");
    Item m = rect_item(4, {155, 20, 195, 130}, "G");
    m.blend = qv::BlendMode::Multiply;
    Item s = oval(5, {160, 30, 190, 80}, "R");
    s.blend = qv::BlendMode::Screen;
    add_items(doc, {g, under, m, s});
    out.push_back({"groups, opacity and blend modes", std::move(doc)});
  }
  {
    qv::Document doc = base();
    // A frame holding a group clips it to its oval outline and strokes above it.
    Item frame = group_item(1, {rect_item(2, {0, 0, 200, 75}, "R"), rect_item(3, {0, 75, 200, 150}, "G")},
                            Shape::oval);
    frame.path = shapes::ellipse({20, 20, 180, 130});
    frame.fill = qv::Fill::with_swatch("B");
    frame.stroke = qv::Stroke{};
    frame.stroke.swatch = "Ink";  // RGB: the renderer shows CMYK through colour management
    frame.stroke.weight = 3;
    add_items(doc, {frame});
    out.push_back({"clips", std::move(doc)});
  }
  {
    qv::Document doc = base();
    Item a = rect_item(1, {20, 20, 90, 90});
    a.stroke = qv::Stroke{};
    a.stroke.swatch = "R";
    a.stroke.weight = 6;
    a.stroke.join = Join::round;
    PathData zig;
    SubPath sp;
    for (const qv::Point p : {qv::Point{110, 120}, qv::Point{140, 30}, qv::Point{170, 120}}) {
      sp.anchors.push_back(Anchor::corner(p));
    }
    zig.subpaths.push_back(sp);
    Item z(ItemId{2}, kLayer, Shape::path, zig);
    z.stroke = qv::Stroke{};
    z.stroke.swatch = "B";
    z.stroke.weight = 8;
    z.stroke.cap = Cap::round;
    z.stroke.join = Join::bevel;
    add_items(doc, {a, std::move(z)});
    out.push_back({"plain strokes", std::move(doc)});
  }
  {
    // Parent items on both pages of a spread, the right page exported.
    qv::Document doc = doc_with({2}, 100, 150);
    doc.settings.blend_space = BlendSpace::rgb;
    Spread parent;
    parent.id = SpreadId{77};
    parent.parent = ParentInfo{"A", "Parent", std::nullopt};
    for (int i = 0; i < 2; ++i) {
      qv::Page p;
      p.width = 100;
      p.height = 150;
      p.x = 100.0 * i;
      p.side = i == 0 ? PageSide::left : PageSide::right;
      parent.pages.push_back(p);
    }
    parent.items.push_back(share(rect_item(20, {10, 10, 90, 40}, "R")));
    parent.items.push_back(share(oval(21, {110, 10, 190, 140}, "G")));
    doc.parents.push_back(share(std::move(parent)));
    Spread s = *doc.spreads[0];
    for (qv::Page& p : s.pages) p.parent = SpreadId{77};
    doc.spreads[0] = share(std::move(s));
    add_items(doc, {rect_item(30, {120, 50, 180, 80}, "B")});
    out.push_back({"parent items", std::move(doc)});
  }
  {
    // Text in the compiled-in face, composed as the export composes it.
    qv::Document doc = base();
    const auto made = doc.add_text_frame(SpreadRef::doc(0), {10, 10, 190, 140}, kLayer,
                                         "Glyph runs in embedded fonts\nline up with the page renderer: AVAWAY, fi, 1234.",
                                         ParaFormat{});
    EXPECT_TRUE(made);
    out.push_back({"text", std::move(doc), 10});
  }
  return out;
}

}  // namespace export_tools

TEST(PdfExportTools, PopplerDrawsWhatTheRendererDraws) {
  for (export_tools::Scene& scene : export_tools::scenes()) {
    std::string name = scene.name;
    for (char& ch : name) ch = ch == ' ' || ch == ',' ? '_' : ch;
    const std::uint64_t page = scene.doc.spreads[0]->pages.size() - 1;
    PdfOptions o = plain_options();
    o.pages = std::vector<std::uint64_t>{page};
    const auto out = run_export(scene.doc, o);
    ASSERT_EQ(out.report.pages, 1u) << scene.name << out.text;
    const std::string pdf = export_tools::written(name, out.report);
    const std::string poppler = export_tools::path_of(name + "_poppler");
    ASSERT_EQ(test::run("pdftoppm -r 144 -singlefile " + pdf + " " + poppler), "") << scene.name;
    EXPECT_EQ(test::run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -r72 -sOutputFile=" +
                        export_tools::path_of(name + "_gs.png") + " " + pdf),
              "")
        << scene.name;

    Renderer renderer;
    renderer.threads = 0;
    compose::cache::Cache cache;
    const auto rendered = renderer.render_page(scene.doc, cache, page, false, 2, RenderOptions{.print_only = true});
    ASSERT_TRUE(rendered) << scene.name;
    const std::string ours = export_tools::path_of(name + "_render.png");
    test::write_file(ours, rendered->to_png());
    const long differ = export_tools::differing(poppler + ".ppm", ours, scene.fuzz);
    // At most 1 % of the 400 x 300 pixels, along edges; the smallest shape of a scene covers 4 %.
    EXPECT_LT(differ, 1200) << scene.name << ": " << poppler << ".ppm against " << ours;
  }
}

TEST(PdfExportTools, GradientFeathersFadeInPoppler) {
  // A red box fading from opaque at its left edge to nothing at its right.
  qv::Document doc = doc_with({1}, 200, 100);
  Item it = rect_item(1, {10, 10, 190, 90}, "R");
  it.effects.gradient_feather.on = true;
  const double fade = 180;
  add_items(doc, {it});
  const std::string pdf = export_tools::written("feather", run_export(doc, plain_options()).report);
  const std::string ppm = export_tools::path_of("feather");
  ASSERT_EQ(test::run("pdftoppm -r 72 -singlefile " + pdf + " " + ppm), "");
  const std::vector<std::uint8_t> image = test::read_file(ppm + ".ppm");
  const std::string header = "P6\n200 100\n255\n";
  ASSERT_EQ(image.size(), header.size() + 200 * 100 * 3);
  ASSERT_EQ(std::string(image.begin(), image.begin() + static_cast<long>(header.size())), header);
  for (const int x : {15, 60, 100, 140, 185}) {
    const std::uint8_t* px = image.data() + header.size() + (50 * 200 + x) * 3;
    // Red over white at opacity 1 - (x - 10) / 180: green and blue rise from 0 to 255.
    const double expected = 255 * (x + 0.5 - 10) / fade;
    EXPECT_EQ(px[0], 255) << x;
    EXPECT_NEAR(px[1], expected, 12) << x;
    EXPECT_NEAR(px[2], expected, 12) << x;
  }
}

TEST(PdfExportTools, ColourSpacesAsQpdfShowsThem) {
  qv::Document doc = doc_with({1});
  add_items(doc, {rect_item(1, {10, 10, 40, 40}, "Spot"), rect_item(2, {50, 10, 90, 40}, "C")});
  PdfOptions o = plain_options();
  const auto plain = run_export(doc, o);
  const std::string json = test::run("qpdf --json " + export_tools::written("spot", plain.report));
  EXPECT_NE(json.find("\"/Separation\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"/Spot\""), std::string::npos);
  o.standard = Standard::PdfA2b;
  const auto a2b = run_export(doc, o);
  ASSERT_EQ(a2b.report.pages, 1u) << a2b.text;
  const std::string pdfa = export_tools::written("spot_pdfa", a2b.report);
  const std::string json_a = test::run("qpdf --json --json-stream-data=inline --decode-level=generalized " + pdfa);
  EXPECT_EQ(json_a.find("DeviceCMYK"), std::string::npos);
  EXPECT_NE(json_a.find("\"/Separation\""), std::string::npos);
  EXPECT_NE(json_a.find("/GTS_PDFA1"), std::string::npos);
}

TEST(PdfExportTools, PdfinfoShowsTheBoxes) {
  qv::Document doc = doc_with({1});
  doc.settings.bleed = {9, 9, 9, 9};
  struct Case {
    const char* name;
    bool bleed;
    bool marks;
    std::vector<std::string> lines;
  };
  // pdfinfo gives boxes in PDF coordinates: x0 y0 x1 y1 from the bottom left of the media box.
  const Case cases[] = {
      {"bleed", true, false,
       {"MediaBox:           0.00     0.00   118.00    98.00", "TrimBox:            9.00     9.00   109.00    89.00",
        "BleedBox:           0.00     0.00   118.00    98.00"}},
      {"marks", false, true,
       {"MediaBox:           0.00     0.00   160.00   140.00", "TrimBox:           30.00    30.00   130.00   110.00",
        "BleedBox:          30.00    30.00   130.00   110.00"}},
      {"bleed_and_marks", true, true,
       {"MediaBox:           0.00     0.00   166.00   146.00", "TrimBox:           33.00    33.00   133.00   113.00",
        "BleedBox:          24.00    24.00   142.00   122.00"}},
  };
  for (const Case& c : cases) {
    PdfOptions o = plain_options();
    o.bleed = c.bleed;
    o.marks.crop = o.marks.bleed = o.marks.page_info = c.marks;
    const auto out = run_export(doc, o);
    const std::string info = test::run("pdfinfo -box " + export_tools::written(std::string("boxes_") + c.name, out.report));
    // Compared with white space runs as one space.
    auto squeezed = [](const std::string& t) {
      std::string one;
      for (const char ch : t) {
        if (ch == ' ' && !one.empty() && one.back() == ' ') continue;
        one.push_back(ch);
      }
      return one;
    };
    for (const std::string& line : c.lines) {
      EXPECT_NE(squeezed(info).find(squeezed(line)), std::string::npos) << c.name << ": " << line << "\n" << info;
    }
  }
}

}  // namespace
}  // namespace qv::pdf
