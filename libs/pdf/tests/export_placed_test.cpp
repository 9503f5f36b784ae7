// Placed PDF pages and SVG drawings in exported files: pages of files other programs made drawn as
// forms that poppler and MuPDF show as they show the files themselves, with their text and fonts and
// no picture; versions checked against the output; each file and page written once; and damaged or
// hostile files giving valid exports with their warnings.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <tuple>

#include "base/shared_library.hpp"
#include "base/tests/read_stream.hpp"
#include "pdf/tests/export_util.hpp"
#include "images/tests/corpus.hpp"
#include "pdf/detail/pdf_import.hpp"
#include "pdf/pdfx.hpp"
#include "pdf/placed.hpp"
#include "render/pdf_layers.hpp"
#include "render/pdf_pages.hpp"
#include "render/tests/pdf_util.hpp"
#include "test/source_dir.hpp"

namespace qv::pdf::export_test {
namespace export_placed_test {

namespace fs = std::filesystem;

std::vector<std::uint8_t> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return ::qv::test::read_stream_bytes(in);
}

fs::path render_data(std::string_view name) { return fs::path(QV_SOURCE_DIR) / "libs/render/tests/data" / name; }

// A document of `pages` pages of `w` × `h`, each showing the same file filling the page.
qv::Document placed_on_pages(std::vector<std::uint8_t> bytes, double w, double h, std::size_t pages = 1,
                             std::uint64_t page = 0, std::string name = "placed.pdf", double scale = 1) {
  qv::Document doc = doc_with(std::vector<std::size_t>(pages, 1), w, h);
  Asset a;
  a.id = AssetId{10};
  a.name = std::move(name);
  a.page = page;
  a.bytes = share(std::move(bytes));
  doc.assets.insert_or_assign(a.id, share(std::move(a)));
  for (std::size_t i = 0; i < pages; ++i) {
    Item frame = rect_item(100 + i, {0, 0, w, h});
    frame.content = Graphic{AssetId{10}, {w * scale, h * scale}, Affine::translate(5 * (1 - scale), 5 * (1 - scale))};
    add_items(doc, {std::move(frame)}, i);
  }
  return doc;
}

std::string save(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const std::string file = (test::temp_dir() / (name + ".pdf")).string();
  test::write_file(file, bytes);
  return file;
}

// ImageMagick's count of pixels differing by more than 2 % between two pictures.
long differing(const std::string& a, const std::string& b) {
  const std::string out = test::run("compare -metric AE -fuzz 2% " + a + " " + b + " null: 2>&1");
  return std::atol(out.c_str());
}

struct RealCase {
  const char* file;
  std::uint64_t page;
};

TEST(PdfExportPlaced, PagesOfOtherProgramsShowAsThemselves) {
  const RealCase cases[] = {
      {"pdf/writer_a5.pdf", 0},         {"pdf/writer_a5_turned.pdf", 0}, {"pdf/latex_pages.pdf", 1},
      {"pdf/latex_pages_turned.pdf", 0}, {"pdf/gs_boxes.pdf", 0},         {"pdf/gs_boxes_turned.pdf", 0},
      {"layers/writer_a4_locked.pdf", 0}, {"layers/latex_layers_objstm.pdf", 0},
      {"layers/ps_page.pdf", 0},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<std::uint8_t> source = file_bytes(render_data(c.file));
    const std::optional<PdfPageSize> size = pdf_page_size(source, c.page);
    ASSERT_TRUE(size);
    const Exported out = run_export(placed_on_pages(source, size->width, size->height, 1, c.page), plain_options());
    ASSERT_FALSE(out.report.bytes.empty()) << out.text.substr(0, 200);
    EXPECT_TRUE(out.report.warnings.empty()) << out.report.warnings.front();
    const std::string stem = fs::path(c.file).stem().string();
    const std::string exported = save("placed_" + stem, out.report.bytes);
    const std::string original = render_data(c.file).string();
    const std::string dir = test::temp_dir().string() + "/placed_" + stem;
    const std::string page = std::to_string(c.page + 1);
    test::run("pdftoppm -r 144 -singlefile " + exported + " " + dir + "_ours");
    test::run("pdftoppm -r 144 -singlefile -f " + page + " -l " + page + " " + original + " " + dir + "_theirs");
    test::run("mutool draw -q -r 144 -o " + dir + "_mutool.png " + exported + " 1");
    const long pixels = static_cast<long>(std::ceil(size->width * 2) * std::ceil(size->height * 2));
    // Edges anti-aliased over a page shifted by a fraction of a pixel differ; nothing else may.
    EXPECT_LT(differing(dir + "_ours.ppm", dir + "_theirs.ppm"), pixels / 200);
    EXPECT_LT(differing(dir + "_mutool.png", dir + "_theirs.ppm"), pixels / 50);
    // The page stays vectors and text: no picture, its text readable, its fonts embedded.
    EXPECT_EQ(test::run("pdfimages -list " + exported + " | tail -n +3"), "");
    const std::string text = test::run("pdftotext -layout " + exported + " -");
    const std::string theirs = test::run("pdftotext -layout -f " + page + " -l " + page + " " + original + " -");
    EXPECT_EQ(text, theirs);
    // Fonts as the file has them, embedded or not (the object numbers left out).
    const std::string fonts = test::run("pdffonts " + exported + " | tail -n +3 | cut -c1-75 | sort");
    EXPECT_EQ(fonts, test::run("pdffonts -f " + page + " -l " + page + " " + original + " | tail -n +3 | cut -c1-75 | sort"));
  }
}

// Layers a placing hides stay hidden, the others show as the file sets them; two placings hiding
// different layers each get objects of their own.
TEST(PdfExportPlaced, HiddenLayersStayHidden) {
  const std::vector<std::uint8_t> source = file_bytes(render_data("layers/latex_layers.pdf"));
  const std::vector<pdf_layers::Layer> layers = pdf_layers::pdf_layers(source);
  ASSERT_GE(layers.size(), 2u);
  const std::optional<PdfPageSize> size = pdf_page_size(source, 0);
  ASSERT_TRUE(size);
  for (const std::vector<std::string>& hidden :
       {std::vector<std::string>{layers[0].name}, std::vector<std::string>{layers[1].name}}) {
    SCOPED_TRACE(hidden[0]);
    qv::Document doc = placed_on_pages(source, size->width, size->height, 2);
    for (std::size_t i = 0; i < 2; ++i) {
      Spread s = *doc.spreads[i];
      Item item = *s.items[0];
      if (i == 0) item.pdf_hidden_layers = hidden;
      s.items[0] = share(std::move(item));
      doc.spreads[i] = share(std::move(s));
    }
    const Exported out = run_export(doc, plain_options());
    ASSERT_FALSE(out.report.bytes.empty());
    EXPECT_EQ(count_of(out.text, "/OCProperties"), 1u);
    const std::string exported = save("placed_layers", out.report.bytes);
    const auto expected = pdf_layers::pdf_hide_layers(source, hidden);
    ASSERT_TRUE(expected);
    const std::string theirs = save("placed_layers_theirs", *expected);
    const std::string dir = test::temp_dir().string() + "/placed_layers";
    test::run("pdftoppm -r 72 -f 1 -l 1 -singlefile " + exported + " " + dir + "_ours");
    test::run("pdftoppm -r 72 -singlefile " + theirs + " " + dir + "_theirs");
    test::run("pdftoppm -r 72 -f 2 -l 2 -singlefile " + exported + " " + dir + "_shown");
    test::run("pdftoppm -r 72 -singlefile " + render_data("layers/latex_layers.pdf").string() + " " + dir + "_file");
    const long pixels = static_cast<long>(size->width * size->height);
    EXPECT_LT(differing(dir + "_ours.ppm", dir + "_theirs.ppm"), pixels / 200);
    EXPECT_LT(differing(dir + "_shown.ppm", dir + "_file.ppm"), pixels / 200);
    EXPECT_GT(differing(dir + "_ours.ppm", dir + "_file.ppm"), 0);
  }
}

TEST(PdfExportPlaced, OneFileOnThreeHundredPagesIsWrittenOnce) {
  const std::vector<std::uint8_t> source = file_bytes(render_data("pdf/writer_a5.pdf"));
  const Exported one = run_export(placed_on_pages(source, 420, 595, 1), plain_options());
  const Exported many = run_export(placed_on_pages(source, 420, 595, 300), plain_options());
  ASSERT_FALSE(many.report.bytes.empty());
  EXPECT_EQ(count_of(many.text, "/Subtype/Form/BBox"), count_of(one.text, "/Subtype/Form/BBox"));
  EXPECT_EQ(count_of(many.text, "/FontFile"), count_of(one.text, "/FontFile"));
  // Each further page is its few lines of content and its page dictionary.
  EXPECT_LT(many.report.bytes.size(), one.report.bytes.size() + 300 * 400);
}

TEST(PdfExportPlaced, VersionsAreCheckedAgainstTheOutput) {
  const std::string page = "/MediaBox[0 0 100 100] @content 0 0 1 rg 10 10 80 80 re f";
  const auto versioned = [&](std::string_view v) {
    std::string pdf = test::make_pdf({page});
    pdf.replace(5, 3, v);
    return test::bytes_of(pdf);
  };
  PdfOptions x4 = plain_options();
  x4.standard = Standard::PdfX4;
  {
    const Exported out = run_export(placed_on_pages(versioned("1.7"), 100, 100), x4);
    ASSERT_FALSE(out.report.bytes.empty()) << out.text.substr(0, 300);
    EXPECT_NE(std::find(out.report.warnings.begin(), out.report.warnings.end(),
                        "placed.pdf: a PDF 1.7 placed in a PDF 1.6 file, embedded as PDF 1.6"),
              out.report.warnings.end());
    EXPECT_EQ(count_of(out.text, "/Subtype/Form/BBox"), 1u);
  }
  {
    compose::cache::Cache cache;
    const auto report = export_pdf_with_report(placed_on_pages(versioned("2.0"), 100, 100), cache, x4);
    ASSERT_FALSE(report);
    EXPECT_NE(report.error().message().find("placed.pdf is PDF 2.0"), std::string::npos) << report.error().message();
  }
  {
    // PDF 2.0 in a PDF 1.7 export fails too; 1.4 to 1.7 are embedded.
    compose::cache::Cache cache;
    EXPECT_FALSE(export_pdf_with_report(placed_on_pages(versioned("2.0"), 100, 100), cache, plain_options()));
    for (const char* v : {"1.4", "1.5", "1.6", "1.7"}) {
      const Exported out = run_export(placed_on_pages(versioned(v), 100, 100), plain_options());
      EXPECT_TRUE(out.report.warnings.empty()) << v;
      EXPECT_EQ(count_of(out.text, "/Subtype/Form/BBox"), 1u) << v;
    }
  }
}

TEST(PdfExportPlaced, PdfAGetsThePageAsAPicture) {
  const std::vector<std::uint8_t> source = file_bytes(render_data("pdf/writer_a5.pdf"));
  PdfOptions a = plain_options();
  a.standard = Standard::PdfA2b;
  const Exported out = run_export(placed_on_pages(source, 420, 595), a);
  ASSERT_FALSE(out.report.bytes.empty()) << out.text.substr(0, 300);
  EXPECT_NE(std::find(out.report.warnings.begin(), out.report.warnings.end(),
                      "placed.pdf: placed PDF drawn as an image for PDF/A"),
            out.report.warnings.end());
  EXPECT_EQ(count_of(out.text, "/Subtype/Form/BBox"), 0u);
  const std::string list = test::run("pdfimages -list " + save("placed_pdfa", out.report.bytes) + " | tail -n +3");
  // 300 pixels an inch over A5's longer side (595.3 points): 2481.
  EXPECT_NE(list.find("2481"), std::string::npos) << list;
}

struct BadCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> warnings;
};

// A zlib stream of N zeros (a whole number of megabytes). Deflating a gigabyte takes seconds, and every
// megabyte of zeros compresses alike: zlib compresses one after a full flush (which forgets what came
// before, so the next one comes out the same bytes), the stream repeats those bytes, and it ends with
// an empty last block and the Adler-32 of N zeros (its low half 1, its high half N mod 65521), which
// zlib checks when it inflates them. No gigabyte is held, copied or written out on the way.
std::vector<std::uint8_t> deflated_zeros(std::size_t n) {
  EXPECT_EQ(n % (std::size_t{1} << 20), 0u);
  const std::string path = (test::temp_dir() / "zeros.z").string();
  test::run("python3 -c \"import zlib;n=" + std::to_string(n) + ";z=bytes(1<<20);o=zlib.compressobj(9);"
            "first=o.compress(z)+o.flush(zlib.Z_FULL_FLUSH);unit=o.compress(z)+o.flush(zlib.Z_FULL_FLUSH);"
            "s=first+unit*(n//len(z)-1)+bytes([3,0])+(((n%65521)<<16)|1).to_bytes(4,'big');"
            "open('" + path + "','wb').write(s)\"");
  return file_bytes(path);
}

TEST(PdfExportHostile, DamagedAndHostilePlacedPdfsGiveValidFiles) {
  const std::string page = "/MediaBox[0 0 100 100] @content 0 0 1 rg 10 10 80 80 re f";
  const std::string good = test::make_pdf({page});
  const std::string cant = "placed.pdf: can't read the placed PDF";
  // A content stream of 1 MB that inflates to a gigabyte, once alone (copied as it is) and once of
  // two (joined, so decoded within the cap).
  const std::vector<std::uint8_t> bomb = deflated_zeros(std::size_t{1} << 30);
  const std::string bomb_text(bomb.begin(), bomb.end());
  const auto bomb_pdf = [&](bool two) {
    std::vector<std::string> objects = {
        "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        std::string("<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents ") + (two ? "[4 0 R 4 0 R]" : "4 0 R") + ">>",
        "<</Length " + std::to_string(bomb_text.size()) + "/Filter/FlateDecode>>\nstream\n" + bomb_text + "\nendstream",
    };
    return test::bytes_of(test::pdf_of(objects));
  };
  std::vector<BadCase> cases = {
      {"not a PDF past its header", test::bytes_of("%PDF-1.4\nnothing at all"), {cant}},
      {"resources naming themselves",
       test::bytes_of(test::pdf_of({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                                    "<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Resources 4 0 R/Contents 5 0 R>>",
                                    "<</Self 4 0 R/XObject<</X 6 0 R>>/Page 3 0 R>>",
                                    "<</Length 8>>\nstream\n/X Do  \n\nendstream",
                                    "<</Type/XObject/Subtype/Form/BBox[0 0 1 1]/Resources 4 0 R/Length 0>>\nstream\n\nendstream"})),
       {}},
      {"a page past the last", test::bytes_of(good), {cant}},
      {"rotated 45 degrees", test::bytes_of(test::make_pdf({"/MediaBox[0 0 100 100]/Rotate 45 @content 0 0 1 rg 10 10 80 80 re f"})), {}},
      {"boxes that are no numbers",
       test::bytes_of(test::make_pdf({"/MediaBox[0 0 1e999 nan]/CropBox[(a) 0 1 1]/UserUnit -1 @content 0 0 1 rg 10 10 80 80 re f"})), {}},
      {"one bomb copied as it is", bomb_pdf(false), {}},
      {"two bombs joined past the cap", bomb_pdf(true), {cant}},
  };
  // An xref loop: each section's /Prev the other.
  {
    std::string pdf = good;
    const std::size_t at = pdf.rfind("trailer");
    pdf.insert(at + 9, "/Prev " + std::to_string(pdf.rfind("xref")) + " ");
    cases.push_back({"an xref loop", test::bytes_of(pdf), {cant}});
    cases.push_back({"a user password", file_bytes(render_data("pdf/gs_locked.pdf")), {cant}});
  }
  for (std::size_t cut : {9, 30, 100, 200, 300, 400}) {
    if (cut >= good.size()) continue;
    cases.push_back({"cut", test::bytes_of(good.substr(0, cut)), {}});
  }
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t index = std::string_view(c.name) == "a page past the last" ? 1 : 0;
    const Exported out = run_export(placed_on_pages(c.bytes, 100, 100, 1, index), plain_options());
    ASSERT_FALSE(out.report.bytes.empty()) << out.text.substr(0, 300);
    if (std::string_view(c.name) != "cut") {
      EXPECT_EQ(out.report.warnings, c.warnings);
    }
  }
}

// A placed file's pages are measured in the file its import opened: the geometry read there is the
// geometry read from the bytes opened afresh, page for page, for files of other programs, page trees
// that hand their boxes and rotation down, values that are no numbers, and damaged or hostile files
// (a file the import cannot open is never measured).
TEST(PdfExportPlaced, PagesMeasuredInTheOpenFileAreThoseOfItsBytes) {
  const std::string good = test::make_pdf({"/MediaBox[0 0 100 100] @content 0 0 1 rg 10 10 80 80 re f"});
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"inherited boxes and rotation",
       test::bytes_of(test::make_pdf({"/CropBox[10 10 90 190]", "/Rotate -90 /UserUnit 2", "/MediaBox[0 0 50 60] /ArtBox[1 1 2 2]"},
                                     "/MediaBox[0 0 300 400] /Rotate 450"))},
      {"rotated 45 degrees", test::bytes_of(test::make_pdf({"/MediaBox[0 0 100 100]/Rotate 45"}))},
      {"boxes that are no numbers", test::bytes_of(test::make_pdf({"/MediaBox[0 0 1e999 nan]/CropBox[(a) 0 1 1]/UserUnit -1"}))},
      {"a page tree naming itself",
       test::bytes_of(test::pdf_of({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[2 0 R 3 0 R 2 0 R]/Count 2>>",
                                    "<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 20]>>"}))},
      {"no page tree", test::bytes_of(test::pdf_of({"<</Type/Catalog/Pages 5 0 R>>"}))},
      {"not a PDF past its header", test::bytes_of("%PDF-1.4\nnothing at all")},
      {"junk before the header", test::bytes_of("junk\n" + good)},
      {"no header", test::bytes_of(good.substr(good.find('\n') + 1))},
      {"the header past the first kilobyte", test::bytes_of(std::string(2000, ' ') + good)},
      {"a user password", file_bytes(render_data("pdf/gs_locked.pdf"))},
  };
  for (const char* name : {"gs_boxes.pdf", "gs_boxes_turned.pdf", "latex_pages.pdf", "latex_pages_turned.pdf",
                           "writer_a5.pdf", "writer_a5_turned.pdf"}) {
    cases.push_back({name, file_bytes(render_data(std::string("pdf/") + name))});
  }
  {
    std::string loop = good;
    const std::size_t at = loop.rfind("trailer");
    loop.insert(at + 9, "/Prev " + std::to_string(loop.rfind("xref")) + " ");
    cases.push_back({"an xref loop", test::bytes_of(loop)});
  }
  for (std::size_t cut : {9, 30, 100, 200, 300, 400}) {
    if (cut < good.size()) cases.push_back({"cut at " + std::to_string(cut), test::bytes_of(good.substr(0, cut))});
  }
  // Bit for bit: a NaN is the same NaN.
  const auto key = [](const PdfPageGeometry& g) {
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    return std::make_tuple(bits(g.x0), bits(g.y0), bits(g.x1), bits(g.y1), bits(g.unit), g.rotate, g.object, g.generation);
  };
  int measured = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fresh = pdf_page_geometries(c.bytes);
    const std::unique_ptr<detail::PdfImport> import = detail::PdfImport::open(c.bytes.data(), c.bytes.size());
    if (!import) continue;
    ++measured;
    const auto open = pdf_page_geometries(c.bytes, import->file());
    ASSERT_EQ(open.has_value(), fresh.has_value());
    if (!fresh) continue;
    ASSERT_EQ(open->size(), fresh->size());
    for (std::size_t i = 0; i < fresh->size(); ++i) EXPECT_EQ(key((*open)[i]), key((*fresh)[i])) << "page " << i;
  }
  EXPECT_GE(measured, 12);
}

// Without the plugins that read PDFs (a program copied out of its build) a good file is not called
// one that cannot be read: placing, measuring, exporting and the PDF/X scan say which part of the program is
// missing and where it was looked for. In a child process of its own: a plugin once opened stays open.
TEST(PdfExportPlaced, MissingPluginsAreNamedNotBlamedOnTheFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string dir = "/nonexistent/qv-plugins";
  const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
      test::bytes_of(test::make_pdf({"/MediaBox[0 0 100 100] @content 0 0 1 rg 10 10 80 80 re f"})));
  const auto names = [&](const std::string& message, const char* plugin) {
    return message.find(dir + "/" + plugin) != std::string::npos;
  };
  EXPECT_EXIT(
      {
        shared_library::detail::set_plugin_dir(dir);
        int failures = 0;
        const auto placed = PlacedPdfFile::open(bytes);
        if (placed || !names(placed.error().message, "libqv_pdf_import_door.so")) failures |= 1;
        const std::vector<std::string> scan = pdfx::device_rgb(*bytes);
        if (scan.size() != 1 || !names(scan[0], "libqv_pdf_import_door.so")) failures |= 2;
        const std::string* reading = pdf_reading_missing();
        if (!reading || !names(*reading, "libqv_pdf_reader_door.so") || pdf_page_count(*bytes)) failures |= 4;
        const Exported out = run_export(placed_on_pages(*bytes, 100, 100), plain_options());
        const auto& warned = out.report.warnings;
        if (warned.size() != 1 || !names(warned[0], "libqv_pdf_import_door.so")) failures |= 8;
        std::exit(failures);
      },
      ::testing::ExitedWithCode(0), "libqv_pdf_import_door\\.so could not be loaded");
  // Here, after the child's statement (which runs the test only up to it), the plugins are there.
  EXPECT_EQ(detail::pdf_import_missing(), nullptr) << *detail::pdf_import_missing();
  EXPECT_EQ(pdf_reading_missing(), nullptr) << *pdf_reading_missing();
}

TEST(PdfExportPlaced, SvgIsDrawnAsVectors) {
  const std::string icons = "/usr/share/icons/Adwaita/scalable";
  // Text in a family both find (a family the drawing does not name is the program's own default,
  // not rsvg-convert's).
  const std::string text = (test::temp_dir() / "text.svg").string();
  test::write_file(text, test::bytes_of("<svg xmlns='http://www.w3.org/2000/svg' width='120' height='80' "
                                        "viewBox='0 0 12 8'><rect x='1' y='1' width='10' height='6' fill='#3080c0'/>"
                                        "<text x='2' y='5' font-size='3' font-family='DejaVu Sans'>Aa</text></svg>"));
  const std::string svgs[] = {icons + "/places/folder.svg", icons + "/devices/printer.svg", text};
  for (const std::string& path : svgs) {
    SCOPED_TRACE(path);
    if (!fs::exists(path)) continue;
    const Exported out = run_export(placed_on_pages(file_bytes(path), 128, 128, 1, 0, "icon.svg"), plain_options());
    ASSERT_FALSE(out.report.bytes.empty()) << out.text.substr(0, 300);
    EXPECT_TRUE(out.report.warnings.empty()) << out.report.warnings.front();
    const std::string exported = save("placed_svg", out.report.bytes);
    const std::string dir = test::temp_dir().string() + "/placed_svg";
    test::run("pdftoppm -r 72 -singlefile " + exported + " " + dir + "_ours");
    test::run("rsvg-convert -w 128 -h 128 -b white -o " + dir + "_theirs.png " + path);  // stretched, as placed
    // Glyph edges fall on other pixels in poppler than in cairo's rasteriser: text gets 3 %.
    EXPECT_LT(differing(dir + "_ours.ppm", dir + "_theirs.png"), 128 * 128 * (path == text ? 3 : 1) / 100);
    EXPECT_EQ(test::run("pdfimages -list " + exported + " | tail -n +3"), "");
  }
}

// Under PDF/X-4 an SVG's RGB is said to be sRGB (its form's /DefaultRGB); a placed PDF's RGB stays
// as the file has it.
TEST(PdfExportPlaced, PdfX4SaysWhatAnSvgsColoursAre) {
  PdfOptions x4 = plain_options();
  x4.standard = Standard::PdfX4;
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'><rect width='30' height='30' "
                          "fill='#c03020'/></svg>";
  const Exported out = run_export(placed_on_pages(test::bytes_of(svg), 40, 40, 1, 0, "icon.svg"), x4);
  ASSERT_FALSE(out.report.bytes.empty());
  EXPECT_NE(out.text.find("/DefaultRGB[/ICCBased"), std::string::npos);
  EXPECT_EQ(count_of(out.text, "/N 3"), 1u);
  const std::string page = "/MediaBox[0 0 100 100] @content 1 0 0 rg 10 10 80 80 re f";
  const Exported placed = run_export(placed_on_pages(test::bytes_of(test::make_pdf({page})), 100, 100), x4);
  ASSERT_FALSE(placed.report.bytes.empty());
  EXPECT_EQ(placed.text.find("/DefaultRGB"), std::string::npos);
}

TEST(PdfExportPlaced, SvgFailuresAreWarned) {
  std::string uses = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                     "width='10' height='10'><defs><rect id='a0' width='1' height='1'/>";
  for (int i = 1; i <= 8; ++i) {
    uses += "<g id='a" + std::to_string(i) + "'>";
    for (int j = 0; j < 10; ++j) uses += "<use xlink:href='#a" + std::to_string(i - 1) + "'/>";
    uses += "</g>";
  }
  uses += "</defs><rect width='5' height='5' fill='red'/><use xlink:href='#a8'/></svg>";
  const struct {
    const char* name;
    std::string svg;
    std::vector<std::string> warnings;
  } cases[] = {
      {"unreadable", "<svg xmlns='http://www.w3.org/2000/svg'><rect", {"icon.svg: can't read the placed SVG"}},
      {"partly drawn", uses, {"icon.svg: parts of the placed SVG could not be drawn"}},
      {"billion laughs", images::test::billion_laughs(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Exported out = run_export(placed_on_pages(test::bytes_of(c.svg), 50, 50, 1, 0, "icon.svg"), plain_options());
    ASSERT_FALSE(out.report.bytes.empty());
    if (std::string_view(c.name) != "billion laughs") {
      EXPECT_EQ(out.report.warnings, c.warnings);
    }
  }
}

TEST(PdfExportPlaced, SizeZeroDrawsAtAThousandth) {
  const std::string page = "/MediaBox[0 0 100 100] @content 0 0 1 rg 10 10 80 80 re f";
  const qv::Document doc = placed_on_pages(test::bytes_of(test::make_pdf({page})), 100, 100, 1, 0, "placed.pdf", 0);
  const Exported out = run_export(doc, plain_options());
  ASSERT_FALSE(out.report.bytes.empty());
  EXPECT_EQ(count_of(out.text, "/Subtype/Form/BBox"), 1u);
  // The page's 100 points drawn into 0.001.
  EXPECT_NE(out.text.find(" 0 0.001 cm\n/X0 Do"), std::string::npos) << out.text;
}

}  // namespace export_placed_test
}  // namespace qv::pdf::export_test
