// PDF/X-4 exports read by other programs: a document of every kind of content passes the check and
// qpdf, its XMP packet is well-formed XML, and Ghostscript's separations put each ink on its plates;
// a placed PDF's device RGB is found on the pages that place it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/tests/read_stream.hpp"
#include "pdf/tests/export_util.hpp"
#include "render/tests/pdf_util.hpp"
#include "test/source_dir.hpp"

namespace qv::pdf::export_test {
namespace pdfx_export_test {

namespace fs = std::filesystem;

std::vector<std::uint8_t> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return ::qv::test::read_stream_bytes(in);
}

void place(qv::Document& doc, std::uint64_t id, std::string name, std::vector<std::uint8_t> bytes, const qv::Rect& r,
           std::size_t spread) {
  Asset a;
  a.id = AssetId{id};
  a.name = std::move(name);
  a.bytes = share(std::move(bytes));
  doc.assets.insert_or_assign(a.id, share(std::move(a)));
  Item frame = rect_item(id, r);
  frame.content = Graphic{AssetId{id}, {r.x1 - r.x0, r.y1 - r.y0}, Affine::translate(r.x0, r.y0)};
  add_items(doc, {std::move(frame)}, spread);
}

// Page 1: CMYK and spot fills, a CMYK gradient, transparency, every stroke kind and six faces; page
// 2: pictures of every kind and an SVG.
qv::Document every_kind() {
  qv::Document doc = doc_with({1, 1}, 300, 200);
  doc.swatches.push_back(Swatch{.name = "Grad",
                                .value = SwatchValue::Gradient{Gradient{
                                    GradientKind::Linear,
                                    {{0, qv::Color::cmyk(0, 1, 0, 0), 1, 0.5f}, {1, qv::Color::cmyk(0, 0, 1, 0), 1, 0.5f}}}}});
  std::vector<Item> items;
  items.push_back(rect_item(10, {10, 10, 60, 60}, "C"));
  items.push_back(rect_item(11, {70, 10, 120, 60}, "Spot"));
  items.push_back(rect_item(12, {130, 10, 180, 60}, "Grad"));
  Item see_through = rect_item(13, {190, 10, 240, 60}, "C");
  see_through.opacity = 0.5f;
  see_through.blend = qv::BlendMode::Multiply;
  items.push_back(see_through);
  using Kind = StrokeType::Kind;
  const Kind kinds[] = {Kind::solid,    Kind::dashed,        Kind::dotted,        Kind::thickThin, Kind::thinThick,
                        Kind::thinThin, Kind::thickThick,    Kind::thinThickThin, Kind::thickThinThick,
                        Kind::wavy,     Kind::hashed,        Kind::stripes};
  std::uint64_t id = 20;
  double x = 10;
  for (const Kind k : kinds) {
    Item line = rect_item(id++, {x, 70, x + 16, 110});
    line.stroke = qv::Stroke{};
    line.stroke.swatch = "C";
    line.stroke.weight = 4;
    line.stroke.type = k == Kind::dashed    ? StrokeType(StrokeType::Dashed{{6, 3}})
                       : k == Kind::stripes ? StrokeType(StrokeType::Stripes{{{0, 0.3}, {0.6, 0.4}}})
                                            : StrokeType::of(k);
    items.push_back(line);
    x += 22;
  }
  add_items(doc, std::move(items), 0);
  const std::pair<const char*, const char*> faces[] = {{"Source Sans 3", "Regular"}, {"Source Sans 3", "Semibold"},
                                                       {"Source Sans 3", "Bold"},    {"Source Sans 3", "Italic"},
                                                       {"Source Serif 4", "Regular"}, {"Source Serif 4", "Italic"}};
  x = 10;
  for (const auto& [family, style] : faces) {
    const auto made = doc.add_text_frame(SpreadRef::doc(0), {x, 120, x + 45, 190}, kLayer, "Quorvel", ParaFormat{});
    EXPECT_TRUE(made);
    if (!made) continue;
    attrs::CharAttrFields& over = doc.story_mut(made->second)->chars[0].over.edit();
    over.font_family = family;
    over.font_style = style;
    x += 48;
  }
  const char* pictures[] = {"jpeg_baseline.jpg", "jpeg_gray.jpg", "jpeg_cmyk.jpg", "gif_trans.gif",
                            "bmp_24bit.bmp",     "tiff_cmyk8.tif", "tiff_palette.tif", "webp_lossy.webp",
                            "tiff_rgb_planar.tif"};
  x = 10;
  for (const char* name : pictures) {
    place(doc, id++, name, file_bytes(fs::path(QV_SOURCE_DIR) / "libs/images/tests/data" / name), {x, 10, x + 28, 40}, 1);
    x += 31;
  }
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'><rect width='30' "
                          "height='30' fill='#c03020'/><circle cx='30' cy='30' r='8' fill='#2040e0'/></svg>";
  place(doc, id++, "drawing.svg", test::bytes_of(svg), {10, 60, 50, 100}, 1);
  return doc;
}

// The mean ink of a separation plate over a rectangle of pixels, 0 (none) to 1 (full).
double ink(const std::string& plate, int x, int y, int w, int h) {
  const std::string out = test::run("convert '" + plate + "' -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                                    std::to_string(x) + "+" + std::to_string(y) + " -format '%[fx:mean]' info:");
  return 1 - std::atof(out.c_str());
}

TEST(PdfPdfxExport, EveryKindOfContentIsPdfX4) {
  PdfOptions o = plain_options();
  o.standard = Standard::PdfX4;
  o.compress_streams = true;
  const Exported out = run_export(every_kind(), o);
  ASSERT_EQ(out.report.pages, 2u) << out.text.substr(0, 200);
  for (const std::string& w : out.report.warnings) EXPECT_FALSE(w.starts_with("PDF/X-4: ")) << w;

  const std::string dir = (test::temp_dir() / "pdfx_export").string();
  fs::create_directories(dir);
  const std::string file = dir + "/every_kind.pdf";
  test::write_file(file, out.report.bytes);
  // qpdf's reading of the file: the intent, its CMYK profile, a trim box on every page, the version.
  const std::string json = test::run("qpdf --json --json-key=qpdf " + file);
  EXPECT_NE(json.find("\"/S\": \"/GTS_PDFX\""), std::string::npos);
  EXPECT_NE(json.find("\"/GTS_PDFXVersion\": \"u:PDF/X-4\""), std::string::npos);
  auto q = readback::open_qpdf(out.report.bytes);
  QPDFObjectHandle intents = q->getRoot().getKey("/OutputIntents");
  ASSERT_TRUE(intents.isArray());
  QPDFObjectHandle intent = intents.getArrayItem(0);
  EXPECT_EQ(intent.getKey("/S").getName(), "/GTS_PDFX");
  EXPECT_EQ(intent.getKey("/DestOutputProfile").getDict().getKey("/N").getIntValue(), 4);
  for (QPDFObjectHandle page : q->getAllPages()) EXPECT_TRUE(page.getKey("/TrimBox").isArray());
  // The new XMP packet is well-formed and names PDF/X-4.
  const auto xmp = q->getRoot().getKey("/Metadata").getStreamData();
  const std::string packet(reinterpret_cast<const char*>(xmp->getBuffer()), xmp->getSize());
  EXPECT_NE(packet.find("<pdfxid:GTS_PDFXVersion>PDF/X-4</pdfxid:GTS_PDFXVersion>"), std::string::npos);
  test::write_file(dir + "/xmp.xml", std::vector<std::uint8_t>(packet.begin(), packet.end()));
  EXPECT_EQ(test::run("xmllint --noout " + dir + "/xmp.xml 2>&1"), "");

  // Ghostscript's plates at 72 dpi (a pixel a point): the cyan fill on cyan alone, the spot on its
  // own plate alone, the pictures on the process plates.
  test::run("cd " + dir + " && gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -r72 -sOutputFile=p%d.tif every_kind.pdf");
  const auto plate = [&](int page, const std::string& ink_name) { return dir + "/p" + std::to_string(page) + "(" + ink_name + ").tif"; };
  ASSERT_TRUE(fs::exists(plate(1, "Spot"))) << test::run("ls " + dir);
  EXPECT_GT(ink(plate(1, "Cyan"), 20, 20, 30, 30), 0.95);
  for (const char* other : {"Magenta", "Yellow", "Black", "Spot"}) EXPECT_LT(ink(plate(1, other), 20, 20, 30, 30), 0.02) << other;
  EXPECT_GT(ink(plate(1, "Spot"), 80, 20, 30, 30), 0.95);
  for (const char* other : {"Cyan", "Magenta", "Yellow", "Black"}) EXPECT_LT(ink(plate(1, other), 80, 20, 30, 30), 0.02) << other;
  double process = 0;
  for (const char* p : {"Cyan", "Magenta", "Yellow", "Black"}) process += ink(plate(2, p), 10, 10, 280, 30);
  EXPECT_GT(process, 0.2);
  // Ghostscript makes a page's spot plates only for the spots the page uses.
  EXPECT_FALSE(fs::exists(plate(2, "Spot")));
}

TEST(PdfPdfxExport, PlacedRgbIsFoundOnThePagesThatPlaceIt) {
  const std::string placed = test::make_pdf({"/MediaBox[0 0 100 100] @content 1 0 0 rg 10 10 80 80 re f"});
  qv::Document doc = doc_with({1, 1, 1}, 100, 100);
  for (const std::size_t spread : {0u, 2u}) place(doc, 50 + spread, "placed.pdf", test::bytes_of(placed), {0, 0, 100, 100}, spread);
  PdfOptions o = plain_options();
  o.standard = Standard::PdfX4;
  o.compress_streams = true;
  const Exported out = run_export(doc, o);
  EXPECT_EQ(out.report.warnings,
            (std::vector<std::string>{
                "placed.pdf: a PDF 1.7 placed in a PDF 1.6 file, embedded as PDF 1.6",
                "PDF/X-4: RGB fills or strokes on pages 1, 3: under a CMYK output intent RGB needs an ICC profile"}));
}

}  // namespace pdfx_export_test
}  // namespace qv::pdf::export_test
