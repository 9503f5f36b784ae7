// Placed raster images in exported files, read back by poppler's pdfimages and pdftoppm and by qpdf:
// JPEG files passed through byte for byte, soft masks only where a pixel is not opaque, CMYK kept,
// each distinct file written once, re-encoding under compressImages, and the warnings of files that
// are missing, damaged or hostile.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <sstream>

#include "base/tests/read_stream.hpp"
#include "base/base64.hpp"
#include "color/output_profile.hpp"
#include "doc/items/arrow.hpp"
#include "images/jpeg.hpp"
#include "images/raster.hpp"
#include "pdf/tests/export_util.hpp"
#include "render/rendered.hpp"
#include "test/source_dir.hpp"

namespace qv::pdf::export_test {
namespace export_image_test {

// Reads a test picture from the images library's data folder in binary mode. Nothing here checks
// that the file opened, so a test that depends on a picture being there asserts that the bytes are
// not empty, which turns a wrong name into a clear failure.
std::vector<std::uint8_t> corpus(std::string_view name) {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/libs/images/tests/data/" + std::string(name), std::ios::binary);
  return ::qv::test::read_stream_bytes(in);
}

// A document whose single page shows each file once, in a frame of its own.
qv::Document placed(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files,
                    std::optional<std::string> link = std::nullopt) {
  qv::Document doc = doc_with({1}, 400, 300);
  std::vector<Item> items;
  // One number serves as both the asset's id and its frame's item id. Since counting starts at 10,
  // a test that wants to reach the first file afterwards can use AssetId{10}, as the tiny-frame
  // case does.
  std::uint64_t id = 10;
  for (const auto& [name, bytes] : files) {
    Asset a;
    a.id = AssetId{id};
    a.name = name;
    // The same link goes on every asset, whether its bytes are empty or not. A test can therefore
    // show that the path turns up in the warning for a missing file and not in the one for a
    // damaged file.
    a.link = link;
    a.bytes = share(std::vector<std::uint8_t>(bytes));
    doc.assets.insert_or_assign(a.id, share(std::move(a)));
    // Frames of 40 points sit on a grid with a pitch of 48, 8 columns by 6 rows, which fits the
    // 400 x 300 page: the last column ends at 376 and the last row at 280. Id 19 is the tenth
    // file, so it lands in column 1, row 1, at (48, 48). From the 49th file on, the rows wrap and
    // frames cover earlier ones, as happens with the damaged files.
    const double x = static_cast<double>((id - 10) % 8) * 48, y = static_cast<double>((id - 10) / 8 % 6) * 48;
    Item frame = rect_item(id, {x, y, x + 40, y + 40});
    // The picture's size equals the frame's and its translation equals the frame's corner, so the
    // picture fills the frame exactly and neither clipping nor scaling to fit comes into play.
    frame.content = Graphic{AssetId{id}, {40, 40}, Affine::translate(x, y)};
    items.push_back(std::move(frame));
    ++id;
  }
  add_items(doc, std::move(items));
  return doc;
}

// Writes the exported bytes under the tests' temporary folder and returns the path for use in
// command lines. The name alone decides the path, so two different reports need two names. The
// path is pasted unquoted into shell commands, so the name should contain no spaces.
std::string save(const std::string& name, const ExportReport& report) {
  const std::string file = (test::temp_dir() / (name + ".pdf")).string();
  test::write_file(file, report.bytes);
  return file;
}

// pdfimages -list rows: type, colour and encoding of each image (masks included), in order.
struct ListRow {
  std::string type, color, enc;
};
std::vector<ListRow> list_images(const std::string& pdf) {
  const std::string out = test::run("pdfimages -list " + pdf);
  std::vector<ListRow> rows;
  std::istringstream in(out);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (++n <= 2) continue;  // the heading and its rule
    std::istringstream f(line);
    std::string page, num, type, w, h, color, comp, bpc, enc;
    // Reads the first nine columns and ignores the rest of the row. A line with fewer columns
    // fails the extraction and adds no row. A soft mask has a row of its own, of type smask, after
    // the picture it belongs to.
    if (f >> page >> num >> type >> w >> h >> color >> comp >> bpc >> enc) rows.push_back({type, color, enc});
  }
  return rows;
}

double psnr(const images::RgbaRaster& a, const images::RgbaRaster& b) {
  double sum = 0;
  std::size_t n = 0;
  // The bound comes from the first raster alone, so the second must have at least as many bytes.
  // Alpha, the fourth byte of each pixel, is left out because it would dilute the error of the
  // colours.
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    if (i % 4 == 3) continue;
    const double d = double(a.pixels[i]) - double(b.pixels[i]);
    sum += d * d;
    ++n;
  }
  // Identical pictures would divide by zero below, so they get a fixed high score, as do two empty
  // ones. Otherwise the result is in decibels for 8-bit samples: a mean squared error of about
  // 20.6, some 4.5 levels per sample, gives 35.
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

// A w × h PNG, its top half red and bottom half blue, alpha `alpha` everywhere.
std::vector<std::uint8_t> two_band_png(std::uint32_t w, std::uint32_t h, std::uint8_t alpha) {
  Rendered r;
  r.width = w;
  r.height = h;
  // The width is widened before multiplying, so the product is formed in size_t and cannot wrap at
  // 32 bits.
  r.pixels.resize(std::size_t{w} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = r.pixels.data() + (std::size_t{y} * w + x) * 4;
      const bool top = y < h / 2;
      // 254 is a switch and not an alpha value: these pixels are written with alpha 255, so a
      // caller passing 254 gets a picture without any transparency. The three ramps stay below
      // 220, 210 and 160, so the casts to a byte lose nothing.
      if (alpha == 254) {  // a smooth opaque picture, as photographs are
        p[0] = static_cast<std::uint8_t>(x * 200 / w + 20);
        p[1] = static_cast<std::uint8_t>(y * 180 / h + 30);
        p[2] = static_cast<std::uint8_t>((x + y) * 100 / (w + h) + 60);
        p[3] = 255;
        continue;
      }
      // premultiplied
      p[0] = top ? alpha : 0;
      // Green rises from 0 at the left to a quarter of alpha at the right: 63 for alpha 255 and 32
      // for alpha 128. It therefore stays at or below alpha, as premultiplied colour must. The max
      // keeps a picture one pixel wide from dividing by zero.
      p[1] = static_cast<std::uint8_t>((x * 255 / std::max(w - 1, 1u)) * alpha / 255 / 4);
      p[2] = top ? 0 : alpha;
      p[3] = alpha;
    }
  }
  return r.to_png();
}

}  // namespace export_image_test

using namespace export_image_test;

// In the encoding column, "jpeg" means the picture is stored as JPEG data and "image" means plain
// samples, perhaps losslessly packed. Comparing the complete list of rows also catches an unwanted
// mask, because an opaque picture with an smask row would give one row too many.
TEST(PdfExportImages, EachKindTakesItsRoad) {
  struct Case {
    const char* file;
    std::vector<std::string> rows;  // "type color enc" per image row
  };
  const Case cases[] = {
      {"jpeg_baseline.jpg", {"image rgb jpeg"}},
      {"jpeg_progressive.jpg", {"image rgb jpeg"}},
      {"jpeg_gray.jpg", {"image gray jpeg"}},
      {"jpeg_cmyk_adobe.jpg", {"image cmyk jpeg"}},
      {"jpeg_cmyk_plain.jpg", {"image cmyk jpeg"}},
      {"png_rgb8.png", {"image rgb image"}},
      {"png_rgb16.png", {"image rgb image"}},
      {"png_palette.png", {"image rgb image"}},
      {"png_gray8.png", {"image gray image"}},
      {"png_rgba8.png", {"image rgb image", "smask gray image"}},
      {"png_gray_alpha8.png", {"image gray image", "smask gray image"}},
      {"png_palette_trns.png", {"image rgb image", "smask gray image"}},
      {"gif_trans.gif", {"image rgb image", "smask gray image"}},
      {"webp_lossless.webp", {"image rgb image", "smask gray image"}},
      {"tiff_cmyk8.tif", {"image cmyk image"}},
      {"tiff_cmyk16.tif", {"image cmyk image"}},
      {"tiff_cmyka_lzw.tif", {"image cmyk image", "smask gray image"}},
      {"bmp_24bit.bmp", {"image rgb image"}},
  };
  for (const Case& c : cases) {
    // An empty asset counts as missing and would be skipped with a warning, so a picture absent
    // from the data folder is reported here under its own name before any export runs.
    const auto bytes = corpus(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    const auto out = run_export(placed({{c.file, bytes}}), plain_options());
    ASSERT_EQ(out.report.pages, 1u) << c.file << out.text.substr(0, 200);
    EXPECT_EQ(out.report.warnings, std::vector<std::string>{}) << c.file;
    const auto rows = list_images(save(std::string("road_") + c.file, out.report));
    std::vector<std::string> got;
    for (const ListRow& r : rows) got.push_back(r.type + " " + r.color + " " + r.enc);
    EXPECT_EQ(got, c.rows) << c.file;
    // A CMYK JPEG with Adobe's marker holds inverted inks, read back through the decode array.
    EXPECT_EQ(out.text.find("/Decode[1 0 1 0 1 0 1 0]") != std::string::npos, std::string_view(c.file) == "jpeg_cmyk_adobe.jpg")
        << c.file;
  }
}

// Under PDF/X-4 every RGB picture carries a profile: its own when it has a usable RGB one, else the
// stored sRGB profile; CMYK and grey pictures stay device colour. Each profile is written once.
TEST(PdfExportImages, PdfX4TagsRgbPicturesWithTheirProfiles) {
  const std::string adobe_path = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
  const std::string dir = test::temp_dir().string();
  // What these convert runs print is not examined. The later assertion that each case has bytes is
  // what notices when no picture was produced.
  test::run("convert " + std::string(QV_SOURCE_DIR) + "/libs/images/tests/data/png_rgb8.png -profile " + adobe_path +
            " " + dir + "/own.png");
  test::run("convert " + std::string(QV_SOURCE_DIR) + "/libs/images/tests/data/jpeg_baseline.jpg -profile " +
            adobe_path + " " + dir + "/own.jpg");
  // A profile of another colour space (grey) on an RGB picture is not used.
  test::run("convert " + std::string(QV_SOURCE_DIR) + "/libs/images/tests/data/png_rgb8.png -profile "
            "/usr/share/color/icc/Gray.icc " + dir + "/wrong.png");
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return ::qv::test::read_stream_bytes(in);
  };
  const std::vector<std::uint8_t> adobe = read(adobe_path);
  // The profile comes from the system and not from the source tree. Without this check an empty
  // profile would be found in every file, since searching for an empty string succeeds at once.
  ASSERT_FALSE(adobe.empty());
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* color;  // pdfimages -list
    bool own;           // tagged with Adobe RGB's bytes, not sRGB's
  };
  const Case cases[] = {
      {"png_rgb8.png", corpus("png_rgb8.png"), "icc", false},
      {"own.png", read(dir + "/own.png"), "icc", true},
      {"wrong.png", read(dir + "/wrong.png"), "icc", false},
      {"jpeg_baseline.jpg", corpus("jpeg_baseline.jpg"), "icc", false},
      {"own.jpg", read(dir + "/own.jpg"), "icc", true},
      {"jpeg_cmyk_adobe.jpg", corpus("jpeg_cmyk_adobe.jpg"), "cmyk", false},
      {"jpeg_gray.jpg", corpus("jpeg_gray.jpg"), "gray", false},
      {"png_gray8.png", corpus("png_gray8.png"), "gray", false},
      {"tiff_cmyk8.tif", corpus("tiff_cmyk8.tif"), "cmyk", false},
  };
  PdfOptions x4 = plain_options();
  x4.standard = Standard::PdfX4;
  // The profiles are viewed as text so that their raw bytes can be searched for in the exported
  // file. That works only while the profile stream is written uncompressed, so a change that packs
  // it under these options breaks the two searches below. The views point into adobe and srgb,
  // which must outlive the loop.
  const std::string_view adobe_text(reinterpret_cast<const char*>(adobe.data()), adobe.size());
  const std::vector<std::uint8_t>& srgb = cms::icc_out::srgb_icc();
  const std::string_view srgb_text(reinterpret_cast<const char*>(srgb.data()), srgb.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    // Placed twice: one picture, one profile.
    const auto out = run_export(placed({{c.name, c.bytes}, {std::string("again_") + c.name, c.bytes}}), x4);
    ASSERT_EQ(out.report.pages, 1u) << out.text.substr(0, 200);
    const auto rows = list_images(save(std::string("icc_") + c.name, out.report));
    ASSERT_EQ(rows.size(), 2u);  // a row per placement
    EXPECT_EQ(rows[0].color, c.color);
    // The listing has two rows while the file holds one image object, which shows that the second
    // placement refers to the first one's object although the asset has another id and name.
    EXPECT_EQ(count_of(out.text, "/Subtype/Image"), 1u);
    const bool tagged = std::string_view(c.color) == "icc";
    EXPECT_EQ(count_of(out.text, "/ICCBased"), tagged ? 1u : 0u);
    if (tagged) {
      EXPECT_EQ(out.text.find(adobe_text) != std::string::npos, c.own);
      EXPECT_EQ(out.text.find(srgb_text) != std::string::npos, !c.own);
    }
    // qpdf sees three components in the profile stream the picture names.
    const std::string json = test::run("qpdf --json=1 --json-key=objects " + save(std::string("icc_") + c.name, out.report));
    // For the grey and CMYK cases the search must come back empty, so no other stream in the file
    // may declare three components either, and that would include an output intent's profile.
    EXPECT_EQ(json.find("\"/N\": 3") != std::string::npos, tagged) << json.substr(0, 400);
  }
}

TEST(PdfExportImages, JpegsPassThroughByteForByteAndPagesShowThemUpright) {
  for (const char* name : {"jpeg_baseline.jpg", "jpeg_gray.jpg", "jpeg_progressive.jpg"}) {
    const auto bytes = corpus(name);
    const auto out = run_export(placed({{name, bytes}}), plain_options());
    const std::string pdf = save(std::string("pass_") + name, out.report);
    const std::string root = (test::temp_dir() / (std::string("pass_") + name + "_x")).string();
    // pdfimages prints nothing when it succeeds, so an empty result is the success check. With -j
    // it writes embedded JPEG data out as it is stored, which makes the comparison with the source
    // file below a test of the stored stream itself.
    ASSERT_EQ(test::run("pdfimages -j " + pdf + " " + root), "");
    EXPECT_EQ(test::read_file(root + "-000.jpg"), bytes) << name;
  }
  // Red above blue, as the picture is stored, not turned over.
  const auto png = two_band_png(20, 20, 255);
  const auto out = run_export(placed({{"bands.png", png}}), plain_options());
  const std::string pdf = save("bands", out.report);
  const std::string ppm = (test::temp_dir() / "bands").string();
  // At 72 dpi one pixel is one point, so page coordinates can be used directly as pixel positions.
  // With -singlefile no page number is added to the output name.
  ASSERT_EQ(test::run("pdftoppm -r 72 -singlefile " + pdf + " " + ppm), "");
  const std::vector<std::uint8_t> image = test::read_file(ppm + ".ppm");
  const std::string header = "P6\n400 300\n255\n";
  // This must hold before the pointers below are formed. The header takes 15 bytes and the pixels
  // 400 * 300 * 3 = 360,000, so any other page size, or a failed drawing, stops the test here.
  ASSERT_EQ(image.size(), header.size() + 400 * 300 * 3);
  // The picture covers the 40 x 40 points at the page's top left, with its bands meeting at row
  // 20. Row 5 lies in the upper band and row 35 in the lower one, both well clear of the seam. The
  // upper sample starts (5 * 400 + 5) * 3 = 6,015 bytes after the header.
  const std::uint8_t* top = image.data() + header.size() + (5 * 400 + 5) * 3;
  const std::uint8_t* bottom = image.data() + header.size() + (35 * 400 + 5) * 3;
  EXPECT_GT(top[0], 200);
  EXPECT_LT(top[2], 50);
  EXPECT_LT(bottom[0], 50);
  EXPECT_GT(bottom[2], 200);
  // Ghostscript draws it without complaint.
  const std::string gs = test::run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -o " + ppm + "_gs.png " + pdf + " 2>&1");
  // Leaving out the first letter matches both "Error" and "error".
  EXPECT_EQ(gs.find("rror"), std::string::npos) << gs;
}

TEST(PdfExportImages, CompressImagesReencodesOnlyOpaquePictures) {
  PdfOptions o = plain_options();
  o.compress_images = true;
  // Passing 254 selects the smooth opaque picture, while 128 below gives real transparency. The
  // pair shows that a picture needing a soft mask keeps its lossless samples even when compression
  // is asked for.
  const auto opaque = two_band_png(64, 48, 254);
  const auto half = two_band_png(64, 48, 128);
  // Three strips of 16 MCU rows, joined by restart markers.
  const auto tall = two_band_png(64, 600, 254);
  const auto out = run_export(placed({{"opaque.png", opaque}, {"half.png", half}, {"tall.png", tall}}), o);
  EXPECT_EQ(out.report.warnings, std::vector<std::string>{});
  const std::string pdf = save("compress", out.report);
  std::vector<std::string> got;
  for (const ListRow& r : list_images(pdf)) got.push_back(r.type + " " + r.color + " " + r.enc);
  EXPECT_EQ(got, (std::vector<std::string>{"image rgb jpeg", "image rgb image", "smask gray image", "image rgb jpeg"}));
  // The re-encoded picture keeps at least 35 dB against the original pixels.
  const std::string root = (test::temp_dir() / "compress_x").string();
  ASSERT_EQ(test::run("pdfimages -j -f 1 -l 1 " + pdf + " " + root), "");
  const auto back = images::decode_rgba(test::read_file(root + "-000.jpg"));
  const auto original = images::decode_rgba(opaque);
  ASSERT_TRUE(back && original);
  // Checked before psnr runs, because that function walks both rasters by the size of the first.
  ASSERT_EQ(back->width, 64u);
  EXPECT_GE(psnr(*back, *original), 35.0);
  // The same through other programs: djpeg decodes it, ImageMagick measures it against the PNG.
  const std::string png = (test::temp_dir() / "compress_opaque.png").string();
  test::write_file(png, opaque);
  ASSERT_EQ(test::run("djpeg -outfile " + root + ".ppm " + root + "-000.jpg 2>&1"), "");
  // compare prints its measurement on the error stream, hence the redirection, and null: discards
  // the difference picture. If it prints a message instead of a number, atof gives 0 and the
  // expectation fails with the message shown.
  const std::string measured = test::run("compare -metric PSNR " + root + ".ppm " + png + " null: 2>&1");
  EXPECT_GE(std::atof(measured.c_str()), 35.0) << measured;
  const std::string tall_png = (test::temp_dir() / "compress_tall.png").string();
  test::write_file(tall_png, tall);
  // pdfimages numbers its files in listing order and counts masks too: 000 is the opaque picture,
  // 001 and 002 are the half-transparent one and its mask, and 003 is the tall one. Adding or
  // reordering pictures in this document shifts these names.
  const std::vector<std::uint8_t> tall_jpeg = test::read_file(root + "-003.jpg");
  // Restart markers count up from FF D0, so FF D1 is the second. With 16-line MCU rows a strip has
  // 256 lines, and 600 lines split into 256, 256 and 88. That makes two joins, so finding the
  // second marker shows that the third strip was attached.
  EXPECT_NE(std::string(tall_jpeg.begin(), tall_jpeg.end()).find("\xFF\xD1"), std::string::npos);
  ASSERT_EQ(test::run("djpeg -outfile " + root + "_tall.ppm " + root + "-003.jpg 2>&1"), "");
  const std::string tall_measured = test::run("compare -metric PSNR " + root + "_tall.ppm " + tall_png + " null: 2>&1");
  EXPECT_GE(std::atof(tall_measured.c_str()), 35.0) << tall_measured;
}

TEST(PdfExportImages, OneFileIsWrittenOnceAndNotesFollowEveryName) {
  const auto png = corpus("png_rgba8.png");
  const auto planar = corpus("tiff_cmyk_planar.tif");
  const auto out = run_export(placed({{"a.png", png}, {"b.png", png}, {"a.tif", planar}, {"b.tif", planar}}), plain_options());
  const std::string note =
      ": converted to RGB (a CMYK TIFF that is planar, has premultiplied alpha, uses other inks or is over 256 MiB)";
  // The conversion note is given for both names although the two assets hold the same bytes. The
  // user thus sees each affected picture, even when the work was done once.
  EXPECT_EQ(out.report.warnings, (std::vector<std::string>{"a.tif" + note, "b.tif" + note}));
  // One picture and its mask for the PNG, one RGB picture for the TIFF.
  const auto rows = list_images(save("once", out.report));
  std::map<std::string, int> objects;
  const std::string listing = test::run("pdfimages -list " + save("once", out.report));
  EXPECT_EQ(count_of(out.text, "/Subtype/Image"), 3u) << listing;
  // Each of the two PNG placements lists a picture and a mask, and each of the two TIFF placements
  // lists one picture: 2 * 2 + 2 * 1 = 6 rows for 3 objects.
  EXPECT_EQ(rows.size(), 6u) << listing;  // each placement listed, pointing at the same objects
  EXPECT_EQ(count_of(out.text, "/DeviceCMYK"), 0u);
}

TEST(PdfExportImages, PdfAGetsNoCmykImages) {
  PdfOptions o = plain_options();
  o.standard = Standard::PdfA2b;
  const auto out = run_export(placed({{"ink.tif", corpus("tiff_cmyk8.tif")}, {"ink.jpg", corpus("jpeg_cmyk_adobe.jpg")}}), o);
  ASSERT_EQ(out.report.pages, 1u) << out.text.substr(0, 300);
  EXPECT_EQ(count_of(out.text, "/DeviceCMYK"), 0u);
  // Counting the images as well shows that the two CMYK pictures were converted and kept. Without
  // it, an export that simply dropped them would pass the check above.
  EXPECT_EQ(count_of(out.text, "/Subtype/Image"), 2u);
}

TEST(PdfExportImages, MissingAndUndecodableFilesAreSkippedWithAWarning) {
  // Empty bytes stand for a missing file. The second entry has bytes that begin like a PNG and
  // then stop making sense, so it gets as far as decoding and fails there.
  qv::Document doc = placed({{"gone.png", {}}, {"bad.png", {0x89, 'P', 'N', 'G', 1, 2, 3}}}, "/pics/gone.png");
  qv::Document unlinked = placed({{"gone.png", {}}});
  const auto out = run_export(doc, plain_options());
  EXPECT_EQ(out.report.warnings, (std::vector<std::string>{"image `gone.png` is missing (/pics/gone.png) and was skipped",
                                                           "image `bad.png` could not be decoded and was skipped"}));
  EXPECT_EQ(run_export(unlinked, plain_options()).report.warnings,
            std::vector<std::string>{"image `gone.png` is missing and was skipped"});
  EXPECT_EQ(count_of(out.text, "/Subtype/Image"), 0u);
  // One missing or damaged file under two names: the second name hits what the first found, and is
  // still reported under its own name.
  const std::vector<std::uint8_t> damaged = {0x89, 'P', 'N', 'G', 1, 2, 3};
  EXPECT_EQ(run_export(placed({{"a.png", {}}, {"b.png", {}}}, "/pics/gone.png"), plain_options()).report.warnings,
            (std::vector<std::string>{"image `a.png` is missing (/pics/gone.png) and was skipped",
                                      "image `b.png` is missing (/pics/gone.png) and was skipped"}));
  // The third asset repeats both the name and the bytes of the first, yet two warnings are
  // expected: a message is reported once per name, not once per asset.
  EXPECT_EQ(run_export(placed({{"a.png", damaged}, {"b.png", damaged}, {"a.png", damaged}}), plain_options()).report.warnings,
            (std::vector<std::string>{"image `a.png` could not be decoded and was skipped",
                                      "image `b.png` could not be decoded and was skipped"}));
  // A frame of size 0 x 0 still places the picture, at the smallest size.
  qv::Document tiny = placed({{"dot.jpg", corpus("jpeg_gray.jpg")}});
  // The document holds its spreads and items through shared pointers, so the change is made on
  // copies: copy the spread, copy its item, edit that, then share both again from the inside out.
  Spread s = *tiny.spreads[0];
  Item frame = *s.items[0];
  frame.content = Graphic{AssetId{10}, {0, 0}, Affine::identity()};
  s.items[0] = share(std::move(frame));
  tiny.spreads[0] = share(std::move(s));
  const auto dot = run_export(tiny, plain_options());
  EXPECT_TRUE(dot.report.warnings.empty());
  // A side of 0 is raised to 0.001, which keeps the matrix invertible. The negative fourth number
  // turns the picture upright in a page whose y axis runs downwards, and the last number moves it
  // back down by its own height.
  EXPECT_NE(dot.text.find("0.001 0 0 -0.001 0 0.001 cm"), std::string::npos);
}

TEST(PdfExportImages, ArithmeticAndTwelveBitJpegsAreDecodedNotPassedOn) {
  const std::string src = std::string(QV_SOURCE_DIR) + "/libs/images/tests/data/jpeg_baseline.jpg";
  const std::string arith = (test::temp_dir() / "arith.jpg").string();
  // jpegtran recodes the coefficients without decoding to pixels, so the picture is the same and
  // only the entropy coding differs.
  ASSERT_EQ(test::run("jpegtran -arithmetic -outfile " + arith + " " + src), "");
  const auto bytes = test::read_file(arith);
  const auto header = images::jpeg_header(bytes);
  ASSERT_TRUE(header);
  // Confirms the premise of the test. If the file were still Huffman coded, it would rightly be
  // passed through and the checks below would be judging the wrong case.
  EXPECT_EQ(header->coding, images::JpegCoding::Arithmetic);
  const auto out = run_export(placed({{"arith.jpg", bytes}}), plain_options());
  const auto rows = list_images(save("arith", out.report));
  // Whether arithmetic coding can be decoded depends on the JPEG library in use, so both outcomes
  // are accepted: stored as plain samples, or skipped altogether. What must not appear is a row
  // saying "jpeg".
  if (images::decode_rgba(bytes)) {
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].enc, "image");
  } else {
    EXPECT_TRUE(rows.empty());
  }
}

TEST(PdfExportHostile, DamagedAndLyingImagesGiveValidFiles) {
  const auto png = corpus("png_rgba8.png");
  const auto jpeg = corpus("jpeg_progressive.jpg");
  const auto tiff = corpus("tiff_cmyka_lzw.tif");
  const auto gif = corpus("gif_trans.gif");
  const auto webp = corpus("webp_lossless.webp");
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  for (const auto* source : {&png, &jpeg, &tiff, &gif, &webp}) {
    // Cuts the file at nine or more evenly spaced lengths: a 900-byte file is cut to 1, 101, 201
    // and so on up to 801 bytes. The lower bound of 1 on the step keeps the loop moving for a file
    // shorter than 9 bytes.
    for (std::size_t cut = 1; cut < source->size(); cut += std::max<std::size_t>(source->size() / 9, 1)) {
      files.emplace_back("cut" + std::to_string(files.size()), std::vector<std::uint8_t>(source->begin(), source->begin() + static_cast<long>(cut)));
    }
    for (std::size_t at = 2; at < source->size(); at += std::max<std::size_t>(source->size() / 9, 1)) {
      auto flipped = *source;
      // The mask has four bits set, so the byte is certain to change, whatever its value was.
      flipped[at] ^= 0x5a;
      files.emplace_back("flip" + std::to_string(files.size()), std::move(flipped));
    }
  }
  // A PNG header claiming 100,000 x 100,000 pixels, and a JPEG whose frame header lies on its size.
  auto huge = png;
  // In a PNG the width starts at byte 16 and the height at byte 20, after the 8-byte signature and
  // the header chunk's length and type. Both are big-endian, and 0x000186a0 is 100,000.
  for (int i : {16, 20}) {
    huge[i] = 0;
    huge[i + 1] = 0x01;
    huge[i + 2] = 0x86;
    huge[i + 3] = 0xa0;
  }
  files.emplace_back("huge.png", huge);
  auto lying = corpus("jpeg_baseline.jpg");
  for (std::size_t i = 0; i + 8 < lying.size(); ++i) {
    // FF C0 opens a baseline frame header. Two length bytes and one precision byte follow the
    // marker, so the height is at offsets 5 and 6 and becomes 0xfff0, or 65,520 lines, far more
    // than the data holds. The loop bound keeps these writes inside the file.
    if (lying[i] == 0xff && lying[i + 1] == 0xc0) {
      lying[i + 5] = 0xff;
      lying[i + 6] = 0xf0;
      break;
    }
  }
  files.emplace_back("lying.jpg", lying);
  const auto out = run_export(placed(files), plain_options());
  EXPECT_EQ(out.report.pages, 1u) << out.text.substr(0, 300);
  // grep -c prints the number of matching lines but exits with failure when there are none, and
  // "|| true" covers that. The expected text is therefore a count of zero with its line break.
  // Warnings are not compared, since some damaged files may still decode.
  EXPECT_EQ(test::run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage " + save("hostile", out.report) + " 2>&1 | grep -c 'rror' || true"), "0\n");
}

TEST(PdfExportHostile, TenThousandAssetsOfOneFile) {
  qv::Document doc = doc_with({1}, 400, 300);
  // One shared block of bytes backs all the assets, so the test holds 10,000 names and ids but a
  // single copy of the file.
  const auto bytes = share(corpus("png_rgba8.png"));
  std::vector<Item> items;
  for (std::uint64_t i = 0; i < 10000; ++i) {
    Asset a;
    a.id = AssetId{100 + i};
    a.name = "logo" + std::to_string(i) + ".png";
    a.bytes = bytes;
    doc.assets.insert_or_assign(a.id, share(std::move(a)));
    // Every hundredth asset is placed, which gives 100 frames with ids from 100 to 10,000. Two
    // image objects for 100 placements shows that pictures are matched by content and not by asset
    // id.
    if (i % 100 == 0) {
      Item frame = rect_item(100 + i, {0, 0, 10, 10});
      frame.content = Graphic{AssetId{100 + i}, {10, 10}, Affine::identity()};
      items.push_back(std::move(frame));
    }
  }
  add_items(doc, std::move(items));
  const auto out = run_export(doc, plain_options());
  EXPECT_EQ(count_of(out.text, "/Subtype/Image"), 2u);  // the picture and its mask
  EXPECT_TRUE(out.report.warnings.empty());
}

}  // namespace qv::pdf::export_test

namespace qv::pdf::export_test {
namespace export_image_test {

// Writes a path as the data of an SVG path element. Each segment lists its control points first
// and its end point last, the order SVG expects, so the points can be copied straight across.
// Coordinates have six decimals.
std::string svg_d(const BezPath& path) {
  std::string d;
  for (const PathEl& el : path.elements) {
    const auto pt = [&](qv::Point p) { d += std::to_string(p.x) + " " + std::to_string(p.y) + " "; };
    switch (el.kind) {
      case PathElKind::MoveTo: d += "M "; pt(el.p[0]); break;
      case PathElKind::LineTo: d += "L "; pt(el.p[0]); break;
      case PathElKind::QuadTo: d += "Q "; pt(el.p[0]); pt(el.p[1]); break;
      case PathElKind::CubicTo: d += "C "; pt(el.p[0]); pt(el.p[1]); pt(el.p[2]); break;
      case PathElKind::ClosePath: d += "Z "; break;
    }
  }
  return d;
}

}  // namespace export_image_test

// Aligned, dashed, gap-coloured, arrowed and patterned strokes drawn by poppler at 144 dpi against
// SVG twins drawn by rsvg-convert: pixels differing by more than 2 % stay along edges. Ghostscript
// draws every file without an error line.
TEST(PdfExportTools, StrokesMatchTheirSvgTwins) {
  struct Scene {
    const char* name;
    bool closed;
    std::function<void(qv::Stroke&)> set;
    std::string svg;  // the twin's shapes; for arrowed scenes the heads are added from the geometry
  };
  const Scene scenes[] = {
      {"inside", true,
       [](qv::Stroke& s) {
         // The path runs along the rectangle from (20, 20) to (180, 130). An inside stroke of 8
         // covers 20 to 28 at the left, and SVG centres its strokes, so the twin's rectangle is
         // inset by half the weight: it starts at 24 and measures 152 x 102.
         s.weight = 8;
         s.align = StrokeAlign::inside;
       },
       R"(<rect x="24" y="24" width="152" height="102" fill="none" stroke="#00f" stroke-width="8"/>)"},
      {"outside", true,
       [](qv::Stroke& s) {
         // The mirror image of the inside scene: the twin grows by half the weight on each side,
         // so it starts at 16 and measures 168 x 118.
         s.weight = 8;
         s.align = StrokeAlign::outside;
       },
       R"(<rect x="16" y="16" width="168" height="118" fill="none" stroke="#00f" stroke-width="8"/>)"},
      {"dashed_gap", false,
       [](qv::Stroke& s) {
         // The twin draws the gap colour as an unbroken red line and lays the blue dashes over it.
         // The line is 160 points long, which is ten periods of 15 plus one full dash of 10, so it
         // ends on a whole dash.
         s.weight = 6;
         s.type = StrokeType::Dashed{{10, 5}};
         s.gap_swatch = "R";
       },
       R"(<path d="M 20 75 L 180 75" stroke="#f00" stroke-width="6"/><path d="M 20 75 L 180 75" stroke="#00f" stroke-width="6" stroke-dasharray="10 5"/>)"},
      {"arrowed", false,
       [](qv::Stroke& s) {
         s.weight = 3;
         s.start = Arrowhead::circle;
         s.end = Arrowhead::triangle;
       },
       ""},
      // Patterned kinds are filled outlines over a plain stroke in the gap colour.
      {"wavy_gap", false,
       [](qv::Stroke& s) {
         s.weight = 8;
         s.type = StrokeType::of(StrokeType::Kind::wavy);
         s.gap_swatch = "R";
       },
       ""},
  };
  for (const Scene& sc : scenes) {
    qv::Document doc = doc_with({1}, 200, 150);
    qv::Stroke st;
    st.swatch = "B";
    sc.set(st);
    PathData path = shapes::rectangle({20, 20, 180, 130});
    if (!sc.closed) {
      path = PathData{};
      SubPath sp;
      sp.anchors = {Anchor::corner({20, 75}), Anchor::corner({180, 75})};
      path.subpaths.push_back(sp);
    }
    std::string svg = sc.svg;
    // An empty svg means the twin is built from the library's own geometry. A patterned stroke has
    // an outline and takes this branch, and the arrowed one falls through to the next. These
    // scenes therefore test how the exporter draws that geometry, not whether the geometry itself
    // is right.
    if (const auto outline = st.type.outline(path.to_bezpath(), st.weight, 0.05); svg.empty() && outline) {
      if (st.gap_swatch == "R") {
        // The gap colour goes in first as a plain stroke of full weight, because SVG paints in
        // document order and the blue outline has to lie on top.
        svg = R"(<path d=")" + svg_d(path.to_bezpath()) + R"(" fill="none" stroke="#f00" stroke-width=")" +
              std::to_string(st.weight) + R"("/>)";
      }
      svg += R"(<path d=")" + svg_d(*outline) + R"(" fill="#00f"/>)";
    } else if (svg.empty()) {
      const auto arrowed = arrow::apply(path.to_bezpath(), st, false);
      ASSERT_TRUE(arrowed);
      // The width 3 repeats the weight set in the arrowed scene, so the two must be changed
      // together. The line drawn is the path that arrow::apply returns, not the original one.
      svg = R"(<path d=")" + svg_d(arrowed->path) + R"(" fill="none" stroke="#00f" stroke-width="3"/>)";
      for (const ArrowShape& head : arrowed->shapes) {
        svg += head.outlined ? R"(<path d=")" + svg_d(head.head_path) + R"(" fill="none" stroke="#00f" stroke-width=")" +
                                   std::to_string(head.line_width) + R"("/>)"
                             : R"(<path d=")" + svg_d(head.head_path) + R"(" fill="#00f"/>)";
      }
    }
    Item item(ItemId{1}, kLayer, Shape::path, path);
    item.stroke = st;
    add_items(doc, {item});
    const auto out = run_export(doc, plain_options());
    const std::string base = (test::temp_dir() / (std::string("twin_") + sc.name)).string();
    const std::string pdf = save(std::string("twin_") + sc.name, out.report);
    // At 144 dpi the 200 x 150 point page becomes 400 x 300 pixels, the size given to the SVG.
    // compare needs both pictures to have the same size.
    ASSERT_EQ(test::run("pdftoppm -r 144 -singlefile " + pdf + " " + base + "_poppler"), "");
    test::write_file(base + ".svg",
                     R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 200 150"><rect width="200" height="150" fill="#fff"/>)" +
                         svg + "</svg>");
    ASSERT_EQ(test::run("rsvg-convert -o " + base + "_svg.png " + base + ".svg"), "");
    const std::string ae = test::run("compare -metric AE -fuzz 2% " + base + "_poppler.ppm " + base + "_svg.png null: 2>&1");
    const long differ = std::atol(ae.c_str());
    // The pictures have 120,000 pixels, so fewer than 800 differing ones is under 0.7 %. That
    // leaves room for different smoothing along edges but not for a shifted or missing stroke.
    EXPECT_LT(differ, 800) << sc.name << ": " << ae;
    // Ghostscript draws the same file without an error line.
    const std::string gs = test::run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -o " + base + "_gs.png " + pdf + " 2>&1");
    EXPECT_EQ(gs.find("rror"), std::string::npos) << sc.name << ": " << gs;
  }
}

}  // namespace qv::pdf::export_test

namespace qv::pdf::export_test {

// Placed pictures drawn by poppler at 144 dpi against SVG twins that embed the same files, drawn by
// rsvg-convert. Each picture has two pixels per point, so both draw it one to one without smoothing:
// a half-transparent PNG over the paper (soft mask), an opaque PNG (lossless samples), the same
// pixels as a JPEG passed through, and as a PNG re-encoded under compressImages.
TEST(PdfExportTools, ImagesMatchTheirSvgTwins) {
  // 320 x 220 pixels are shown at 160 x 110 points, which is what gives two pixels per point.
  // Changing the frame or the resolution without changing this size would bring in resampling
  // differences.
  const std::vector<std::uint8_t> smooth = two_band_png(320, 220, 254);
  const auto raster = images::decode_rgba(smooth);
  ASSERT_TRUE(raster);
  std::vector<std::uint8_t> rgb;
  // Drops the alpha byte, since the encoder takes three bytes per pixel: 70,400 pixels become
  // 211,200 bytes. No colour is lost, because this picture is opaque.
  for (std::size_t i = 0; i < raster->pixels.size(); i += 4) {
    rgb.insert(rgb.end(), raster->pixels.begin() + static_cast<std::ptrdiff_t>(i),
               raster->pixels.begin() + static_cast<std::ptrdiff_t>(i + 3));
  }
  const auto jpeg = images::encode_jpeg_rgb(rgb, 320, 220, 90);
  ASSERT_TRUE(jpeg);
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* mime;
    bool compress;
  } scenes[] = {
      {"half_transparent", two_band_png(320, 220, 128), "image/png", false},
      {"opaque", smooth, "image/png", false},
      {"jpeg", *jpeg, "image/jpeg", false},
      {"reencoded", smooth, "image/png", true},
  };
  for (const auto& sc : scenes) {
    qv::Document doc = doc_with({1}, 200, 150);
    Asset a;
    a.id = AssetId{10};
    a.name = std::string(sc.name) + (std::string_view(sc.mime) == "image/jpeg" ? ".jpg" : ".png");
    a.bytes = share(std::vector<std::uint8_t>(sc.bytes));
    doc.assets.insert_or_assign(a.id, share(std::move(a)));
    Item frame = rect_item(10, {20, 20, 180, 130});
    frame.content = Graphic{AssetId{10}, {160, 110}, Affine::translate(20, 20)};
    add_items(doc, {frame});
    PdfOptions options = plain_options();
    options.compress_images = sc.compress;
    const auto out = run_export(doc, options);
    // The message may call front() because it is evaluated only when the assertion fails, and then
    // there is at least one warning.
    ASSERT_TRUE(out.report.warnings.empty()) << sc.name << ": " << out.report.warnings.front();
    const std::string base = (test::temp_dir() / (std::string("image_twin_") + sc.name)).string();
    const std::string pdf = save(std::string("image_twin_") + sc.name, out.report);
    ASSERT_EQ(test::run("pdftoppm -r 144 -singlefile " + pdf + " " + base + "_poppler"), "");
    test::write_file(base + ".svg",
                     R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="400" height="300" viewBox="0 0 200 150"><rect width="200" height="150" fill="#fff"/>)"
                     R"(<image x="20" y="20" width="160" height="110" preserveAspectRatio="none" xlink:href="data:)" +
                         std::string(sc.mime) + ";base64," + base64::encode(sc.bytes) + R"("/></svg>)");
    ASSERT_EQ(test::run("rsvg-convert -o " + base + "_svg.png " + base + ".svg"), "");
    const std::string ae = test::run("compare -metric AE -fuzz 2% " + base + "_poppler.ppm " + base + "_svg.png null: 2>&1");
    EXPECT_LT(std::atol(ae.c_str()), 800) << sc.name << ": " << ae;  // 220 to 540: the edges
    const std::string gs = test::run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -o " + base + "_gs.png " + pdf + " 2>&1");
    EXPECT_EQ(gs.find("rror"), std::string::npos) << sc.name << ": " << gs;
  }
}

}  // namespace qv::pdf::export_test
