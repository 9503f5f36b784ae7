// PDF layers: listing and default visibility, names as PDF text strings, the update that switches
// layers off (checked by qpdf --check and seen by poppler, MuPDF and Ghostscript), encrypted files
// whose new catalog must stay readable, and the process-wide cache of changed files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/tests/tool_util.hpp"
#include "doc/document.hpp"
#include "render/image_cache.hpp"
#include "render/pdf_layers.hpp"
#include "render/pdf_pages.hpp"
#include "render/tests/draw_util.hpp"
#include "render/tests/pdf_util.hpp"

namespace qv::pdf_layers_test {
namespace {

namespace fs = std::filesystem;
using pdf_layers::Layer;
using test::bytes_of;
using test::layers_dir;

// A 10·n × 10 point page whose layer i (object 5 + i, a dictionary given as `groups[i]`) paints the
// red square [10·i, 0, 10·i + 10, 10]; the catalog's /OCProperties has /OCGs `ocgs` (every group by
// default) and /D << `d` >>, and the catalog holds `catalog_extra`.
std::string layered_pdf(const std::vector<std::string>& groups, const std::string& d, std::string ocgs = "",
                        const std::string& catalog_extra = "") {
  // The catalog, page tree, page and content stream are objects 1 to 4, so group i becomes object
  // 5 + i because the groups are appended last. A new object put before them would break these
  // references and the numbers written out in the tests.
  std::string refs, props, content;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const std::string ref = std::to_string(5 + i) + " 0 R";
    refs += ref + " ";
    props += "/L" + std::to_string(i) + " " + ref + " ";
    // Each square is marked content of its own, tied through the resource name /L0, /L1 and so on
    // to one group. Group 1, for example, is object 6, named /L1, and paints from x 10 to x 20.
    content += "/OC /L" + std::to_string(i) + " BDC 1 0 0 rg " + std::to_string(10 * i) + " 0 10 10 re f EMC\n";
  }
  // An empty string stands for the default list, so a test that wants an empty array has to pass
  // "[]".
  if (ocgs.empty()) ocgs = "[" + refs + "]";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs " + ocgs + " /D << " + d + " >> >> " + catalog_extra +
          " >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(10 * groups.size()) +
          " 10] /Resources << /Properties << " + props + ">> >> /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
  };
  objects.insert(objects.end(), groups.begin(), groups.end());
  return test::pdf_of(objects);
}

// The name goes in as it is, so the caller brings the PDF delimiters too: "(Art)" for a literal
// string, "<FEFF...>" for a hexadecimal one.
std::string group(const std::string& name) { return "<< /Type /OCG /Name " + name + " >>"; }

// Which squares of a layered_pdf page poppler paints, drawn 10 pixels per square.
std::vector<bool> painted(std::span<const std::uint8_t> bytes, std::size_t squares) {
  // The page is 10 points high and 10 points wide per square, so this size gives one pixel per
  // point. A page that cannot be rendered gives an empty vector, which no expected list of squares
  // equals.
  const std::optional<Rendered> img = render_pdf_page(bytes, 0, static_cast<std::uint32_t>(10 * squares));
  std::vector<bool> out;
  if (!img) return out;
  // Reads the alpha in the middle of each square: row 5, column 10 · i + 5, so column 15 for the
  // second one. The background is transparent, so 255 means the square was painted, whatever its
  // colour.
  for (std::size_t i = 0; i < squares; ++i) out.push_back(img->pixels[(5 * img->width + 10 * i + 5) * 4 + 3] == 255);
  return out;
}

// qpdf --check's verdict: empty when it finds nothing wrong, else what it said.
std::string qpdf_check(std::span<const std::uint8_t> bytes) {
  const fs::path file = test::temp_dir() / "checked.pdf";
  test::write_file(file, bytes);
  // The exit status is echoed into the text so that it can be checked along with the messages.
  const std::string out = test::run("qpdf --check '" + file.string() + "'; echo exit=$?");
  // The success sentence, the absence of warnings and a zero status must all hold. Returning the
  // whole output otherwise lets a comparison with "" print qpdf's own explanation when it fails.
  const bool clean = out.find("No syntax or stream encoding errors found") != std::string::npos &&
                     out.find("WARNING") == std::string::npos && out.find("exit=0") != std::string::npos;
  return clean ? "" : out;
}

TEST(PdfLayers, ListingFollowsTheDefaultConfiguration) {
  struct Case {
    const char* name;
    std::string pdf;
    std::vector<Layer> want;
  };
  // The doubled backslashes leave octal escapes for the PDF string parser, not for C++. In the
  // surrogate case D83D DE00 is one character, while D83D before 0041 has no partner, so it
  // becomes U+FFFD and the A after it survives. The PDFDocEncoding name holds byte 351 octal
  // followed by a space, which is not valid UTF-8, so it cannot be taken for the unmarked UTF-8 of
  // the case before. In the direct dictionary case, object 99 does not exist and is left out as
  // well.
  const Case cases[] = {
      {"base state off, one on", layered_pdf({group("(A)"), group("(B)"), group("(C)")}, "/BaseState /OFF /ON [5 0 R]"),
       {{"A", true}, {"B", false}, {"C", false}}},
      {"off list, generations ignored", layered_pdf({group("(A)"), group("(B)")}, "/OFF [6 3 R] /ON [5 0 R]"),
       {{"A", true}, {"B", false}}},
      {"base state unchanged counts as on", layered_pdf({group("(A)")}, "/BaseState /Unchanged"), {{"A", true}}},
      {"a direct dictionary is not listed",
       layered_pdf({group("(A)"), group("(B)")}, "", "[5 0 R << /Type /OCG /Name (Direct) >> 6 0 R 99 0 R]"),
       {{"A", true}, {"B", true}}},
      {"no name", layered_pdf({"<< /Type /OCG >>"}, ""), {{"", true}}},
      {"UTF-16 with its mark", layered_pdf({group("<FEFF00C9006200610075006300680065>")}, ""), {{"Ébauche", true}}},
      {"UTF-16 surrogates and a lone one",
       layered_pdf({group("<FEFFD83DDE00>"), group("<FEFFD83D0041>")}, ""), {{"😀", true}, {"\uFFFDA", true}}},
      {"UTF-8 with its mark", layered_pdf({group("<EFBBBF4CC3A967656E6465>")}, ""), {{"Légende", true}}},
      {"UTF-8 without a mark", layered_pdf({group("(L\\303\\251gende)")}, ""), {{"Légende", true}}},
      {"PDFDocEncoding", layered_pdf({group("(\\204 Caf\\351 \\240)")}, ""), {{"— Café €", true}}},
      {"no layers", test::make_pdf({"/MediaBox [0 0 10 10]"}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pdf_layers::pdf_layers(bytes_of(c.pdf)), c.want);
  }
  // A bare header and empty input both give an empty list, so a caller cannot tell an unreadable
  // file from one without layers by this result.
  EXPECT_TRUE(pdf_layers::pdf_layers(bytes_of("%PDF-1.4\n")).empty());
  EXPECT_TRUE(pdf_layers::pdf_layers({}).empty());
}

TEST(PdfLayers, HidingSwitchesExactlyTheNamedLayersOff) {
  struct Case {
    const char* name;
    std::string pdf;
    std::vector<std::string> hidden;
    std::vector<bool> shown;
    std::vector<Layer> listed;
  };
  // `shown` is what poppler paints and `listed` what the result reports when read again. They
  // differ in length in the last case: object 6 still paints its square but is not in /OCGs, where
  // a direct dictionary with the same name stands instead, so just A is listed and nothing gets
  // hidden.
  const Case cases[] = {
      {"two layers of one name", layered_pdf({group("(Art)"), group("(Art)"), group("(Notes)")}, ""), {"Art"},
       {false, false, true}, {{"Art", false}, {"Art", false}, {"Notes", true}}},
      // Nothing matches: the update still lists every layer and switches them all on, the one the file
      // kept off included.
      {"case matters", layered_pdf({group("(notes)"), group("(Art)")}, "/OFF [6 0 R]"), {"Notes"}, {true, true},
       {{"notes", true}, {"Art", true}}},
      {"decoded names", layered_pdf({group("<FEFF00C9006200610075006300680065>"), group("(L\\303\\251gende)")}, ""),
       {"Ébauche"}, {false, true}, {{"Ébauche", false}, {"Légende", true}}},
      {"a direct dictionary cannot be hidden",
       layered_pdf({group("(A)"), group("(B)")}, "", "[5 0 R << /Type /OCG /Name (B) >>]"), {"B"}, {true, true},
       {{"A", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> in = bytes_of(c.pdf);
    const std::optional<std::vector<std::uint8_t>> out = pdf_layers::pdf_hide_layers(in, c.hidden);
    ASSERT_TRUE(out);
    // The file's older cross-reference entries are offsets from its start, so they stay right only
    // while the original bytes remain an unmoved prefix.
    EXPECT_TRUE(std::equal(in.begin(), in.end(), out->begin()));  // appended, nothing changed
    // Three independent readings of the result: qpdf for its structure, poppler for what is drawn,
    // and this library's own listing, which must find the new catalog and not the old one.
    EXPECT_EQ(qpdf_check(*out), "");
    EXPECT_EQ(painted(*out, c.shown.size()), c.shown);
    EXPECT_EQ(pdf_layers::pdf_layers(*out), c.listed);
  }
}

TEST(PdfLayers, TheUpdateKeepsTheCatalogAndTakesTheNextObjectNumber) {
  // Nine objects: /Size 10, so the new catalog is object 10, its entry right after the added line
  // feed of a file that did not end in one.
  std::string pdf = layered_pdf({group("(Art)"), group("(Notes)"), group("(X)"), group("(Y)"), group("(Z)")}, "/Order [5 0 R 6 0 R] /Name (Mine) /AS [<< /Event /View /OCGs [5 0 R] /Category [/View] >>]",
                                "", "/Lang (en-US) /PageMode /UseOC /ViewerPreferences << /DisplayDocTitle true >>");
  // Makes sure that the byte removed next is the final line feed. Without it the update has to add
  // one, or its object would start on the file's last line.
  ASSERT_EQ(pdf.back(), '\n');
  pdf.pop_back();
  const std::vector<std::uint8_t> in = bytes_of(pdf);
  const std::optional<std::vector<std::uint8_t>> out = pdf_layers::pdf_hide_layers(in, std::vector<std::string>{"Art"});
  ASSERT_TRUE(out);
  const std::string added(out->begin() + static_cast<std::ptrdiff_t>(in.size()), out->end());
  // The line feed and "10 0 obj" with its own line feed are exactly 10 characters. The number is
  // the old /Size, the first one not in use.
  ASSERT_EQ(added.substr(0, 10), "\n10 0 obj\n");
  char entry[32];
  // The object starts one byte past the old end because of the added line feed. A classic entry
  // must be exactly 20 bytes: ten digits, a space, five digits, a space, n and a two-byte line
  // end. With the ten characters before it and the closing zero the text takes 31 of the 32 bytes.
  std::snprintf(entry, sizeof entry, "xref\n10 1\n%010zu 00000 n\r\n", in.size() + 1);
  EXPECT_NE(added.find(entry), std::string::npos) << added;
  // /Size is one more than the highest object number, so adding object 10 makes it 11. /Prev links
  // to the older section, through which the unchanged objects are still found.
  EXPECT_NE(added.find("/Size 11/Root 10 0 R/Prev "), std::string::npos) << added;
  EXPECT_EQ(qpdf_check(*out), "");
  const fs::path file = test::temp_dir() / "kept.pdf";
  test::write_file(file, *out);
  // qpdf prints the object in its own spacing, which is why the arrays looked for below have
  // blanks inside their brackets although the source has none.
  const std::string catalog = test::run("qpdf --show-object=10 '" + file.string() + "'");
  for (const char* kept : {"/Lang (en-US)", "/PageMode /UseOC", "/ViewerPreferences << /DisplayDocTitle true >>",
                           "/Order [ 5 0 R 6 0 R ]", "/Name (Mine)", "/OFF [ 5 0 R ]"}) {
    EXPECT_NE(catalog.find(kept), std::string::npos) << kept << "\n" << catalog;
  }
  EXPECT_EQ(catalog.find("/AS"), std::string::npos) << catalog;  // usage events could show it again
  EXPECT_EQ(painted(*out, 5), (std::vector<bool>{false, true, true, true, true}));

  // What cannot be changed gives nothing: no PDF, no layers, /Pages no reference, no startxref near
  // the end, or one that names no cross-reference section.
  const std::string no_pages_ref = layered_pdf({group("(A)")}, "");
  std::string direct_pages = no_pages_ref;
  // The 12 characters of "/Pages 2 0 R" give way to a dictionary written in place, so the catalog
  // has no page tree reference to carry over.
  direct_pages.replace(direct_pages.find("/Pages 2 0 R"), 12, "/Pages << /Type /Pages /Kids [] /Count 0 >>");
  // The added line is a PDF comment and changes no object; it just moves startxref more than 80
  // bytes away from the end.
  std::string far_startxref = no_pages_ref + std::string(80, '%') + "\n";
  std::string wrong_startxref = no_pages_ref;
  // "startxref\n" is 10 characters long, so this overwrites the first digit of the offset and
  // keeps the file's length. The case needs an offset that does not already begin with 1, or the
  // file would stay as it was.
  wrong_startxref.replace(wrong_startxref.rfind("startxref\n") + 10, 1, "1");
  const std::vector<std::string> hide_a{"A"};
  for (const std::string& bad : {std::string("junk"), test::make_pdf({"/MediaBox [0 0 10 10]"}), direct_pages,
                                 far_startxref, wrong_startxref}) {
    EXPECT_FALSE(pdf_layers::pdf_hide_layers(bytes_of(bad), hide_a)) << bad.substr(0, 40);
  }
}

TEST(PdfLayers, EncryptedFilesKeepReadableStringsInTheNewCatalog) {
  // The strings sit at different depths: /Lang directly in the catalog, /P inside an array in
  // /PageLabels, and /Name in the layer configuration. A rewrite that handled just the top level
  // would leave the deeper ones unreadable.
  const std::string plain = layered_pdf({group("(Art)"), group("(Notes)")}, "/Name (Default)", "",
                                        "/Lang (en-US) /PageLabels << /Nums [0 << /S /D /P (A-) >>] >>");
  const fs::path dir = test::temp_dir();
  test::write_file(dir / "plain.pdf", plain);
  // Each entry is the key length with its options, placed as it is into the qpdf command: 256-bit
  // AES, 128-bit AES and 128-bit RC4. In the 128-bit kinds a string's key depends on the number of
  // the object that holds it, so strings copied unchanged into a catalog with a new number would
  // decrypt to garbage. The 256-bit kind has no such dependence.
  const char* kinds[] = {"256", "128 --use-aes=y", "128 --use-aes=n"};
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    const fs::path locked = dir / "locked.pdf", changed = dir / "changed.pdf";
    test::run("qpdf --allow-weak-crypto --encrypt '' owner " + std::string(kind) + " -- '" + (dir / "plain.pdf").string() +
              "' '" + locked.string() + "'");
    const std::vector<std::uint8_t> in = test::read_file(locked);
    // Confirms that qpdf really encrypted the file; otherwise the checks below would pass on plain
    // strings and prove nothing.
    ASSERT_NE(std::string(in.begin(), in.end()).find("/Encrypt"), std::string::npos);
    const std::optional<std::vector<std::uint8_t>> out = pdf_layers::pdf_hide_layers(in, std::vector<std::string>{"Notes"});
    ASSERT_TRUE(out);
    EXPECT_EQ(qpdf_check(*out), "");
    test::write_file(changed, *out);
    const std::string trailer = test::run("qpdf --show-object=trailer '" + changed.string() + "'");
    // Readers go by the newest trailer, so the update has to repeat /Encrypt or the file would be
    // taken as unencrypted. /ID has to come along because the 128-bit kinds use it in working out
    // the key.
    EXPECT_NE(trailer.find("/Encrypt"), std::string::npos) << trailer;
    EXPECT_NE(trailer.find("/ID"), std::string::npos) << trailer;
    // "/Root " is 6 characters, so the text from here on begins with the catalog's object number,
    // and the next command cuts it at the first space: "12 0 R" gives 12. It is read from the
    // trailer because qpdf wrote the encrypted file and chose its numbering.
    const std::string size = trailer.substr(trailer.find("/Root ") + 6);
    const std::string catalog =
        test::run("qpdf --show-object=" + size.substr(0, size.find(' ')) + " '" + changed.string() + "'");
    // qpdf decrypts strings before it shows them, so readable text here means that they were
    // stored with the right key for their new object.
    EXPECT_NE(catalog.find("/Lang (en-US)"), std::string::npos) << catalog;
    EXPECT_NE(catalog.find("/P (A-)"), std::string::npos) << catalog;
    EXPECT_NE(catalog.find("/Name (Default)"), std::string::npos) << catalog;
    EXPECT_EQ(painted(*out, 2), (std::vector<bool>{true, false}));
  }
}

// The centre of a square of latex_layers.pdf in a picture of `scale` pixels per point, the page
// turned a quarter clockwise when `turned`.
struct Probe {
  double x, y;  // points from the unturned page's top-left corner
};
// The unturned page is 300 by 200 points and y runs down from its top edge.
constexpr Probe kRed{50, 50}, kBlue{130, 50}, kGreen{210, 50};

// A channel may differ by up to 40, which leaves room for differences in colour handling between
// the renderers and still keeps red, blue and white well apart.
bool near(std::array<std::uint8_t, 3> got, std::array<std::uint8_t, 3> want) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(int(got[c]) - int(want[c])) > 40) return false;
  }
  return true;
}

std::array<std::uint8_t, 3> sample(const Rendered& img, Probe p, double scale, bool turned) {
  // The unturned page is 200 points high, so a clockwise quarter turn sends (x, y) to (200 - y,
  // x). The blue probe at (130, 50) is then found at (150, 130).
  const double x = turned ? 200 - p.y : p.x, y = turned ? p.x : p.y;
  const std::uint8_t* px = &img.pixels[(std::size_t(y * scale) * img.width + std::size_t(x * scale)) * 4];
  // Over white, for our own transparent picture.
  const int a = px[3];
  // Adds the white that the pixel's alpha leaves uncovered: a clear pixel 0, 0, 0, 0 becomes 255,
  // 255, 255, and an opaque one keeps its values.
  return {std::uint8_t(px[0] + 255 - a), std::uint8_t(px[1] + 255 - a), std::uint8_t(px[2] + 255 - a)};
}

std::size_t orange_pixels(const Rendered& img) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 4 <= img.pixels.size(); i += 4) {
    // The limits on green keep out pure red, which has none, and white, which has too much. The
    // comparison result is added as 0 or 1.
    n += img.pixels[i] > 200 && img.pixels[i + 1] > 90 && img.pixels[i + 1] < 170 && img.pixels[i + 2] < 60;
  }
  return n;
}

TEST(PdfLayers, PdftexLayersHiddenForPopplerMupdfAndGhostscript) {
  // The variants must list and draw the same layers, so one set of expectations serves them all.
  // The turned file differs just in where the probes land and in the width of the picture.
  const char* files[] = {"latex_layers.pdf",        "latex_layers_table.pdf",  "latex_layers_objstm.pdf",
                         "latex_layers_turned.pdf", "latex_layers_aes256.pdf", "latex_layers_aes128.pdf",
                         "latex_layers_rc4.pdf"};
  const std::vector<Layer> want = {{"Art", true}, {"Notes", true}, {"Ébauche", true}, {"Hidden", false},
                                   {"Légende", true}};
  const std::vector<std::string> hidden = {"Notes", "Ébauche"};
  const fs::path dir = test::temp_dir();
  const std::array<std::uint8_t, 3> red{255, 0, 0}, white{255, 255, 255};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const bool turned = std::string(name).find("turned") != std::string::npos;
    const std::vector<std::uint8_t> in = test::read_file(layers_dir() / name);
    EXPECT_EQ(pdf_layers::pdf_layers(in), want);
    const std::optional<std::vector<std::uint8_t>> out = pdf_layers::pdf_hide_layers(in, hidden);
    ASSERT_TRUE(out);
    EXPECT_EQ(qpdf_check(*out), "");
    // After a cross-reference stream the update is one too.
    const bool stream_before = std::string(in.end() - 64, in.end()).find("startxref") != std::string::npos &&
                               test::run("qpdf --show-object=trailer '" + (layers_dir() / name).string() + "'")
                                       .find("/XRef") != std::string::npos;
    const std::string added(out->begin() + static_cast<std::ptrdiff_t>(in.size()), out->end());
    // The comparison works both ways: a stream must follow a stream, and a classic file must not
    // get one.
    EXPECT_EQ(added.find("/Type/XRef") != std::string::npos, stream_before);
    std::vector<Layer> after = want;
    // Positions 1 and 2 are Notes and Ébauche, the two names in `hidden`; position 3 is Hidden,
    // which the file itself keeps off.
    after[1].visible = after[2].visible = false;
    after[3].visible = true;  // the update lists only the named layers off
    EXPECT_EQ(pdf_layers::pdf_layers(*out), after);

    const fs::path file = dir / "hidden.pdf";
    test::write_file(file, *out);
    // At 72 dots per inch both tools draw one pixel per point, which is the scale of 1 passed to
    // sample below.
    test::run("mutool draw -q -r 72 -o '" + (dir / "mupdf.png").string() + "' '" + file.string() + "' 1");
    test::run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -r72 -sOutputFile='" + (dir / "gs.png").string() +
              "' '" + file.string() + "'");
    std::vector<std::pair<std::string, Rendered>> pictures;
    for (const char* tool : {"mupdf.png", "gs.png"}) {
      std::optional<Rendered> img = decode_pixmap_page(test::read_file(dir / tool), 0);
      ASSERT_TRUE(img) << tool;
      pictures.emplace_back(tool, std::move(*img));
    }
    // The 300 applies to the longer side: the upright page comes out 300 pixels wide, the turned
    // one 200 wide and 300 high.
    std::optional<Rendered> ours = render_pdf_page(*out, 0, 300);
    ASSERT_TRUE(ours);
    pictures.emplace_back("ours", std::move(*ours));
    for (const auto& [tool, img] : pictures) {
      SCOPED_TRACE(tool);
      // Checked before sampling, since the width is part of each pixel's index and a wrong one
      // would read other places.
      ASSERT_EQ(img.width, turned ? 200u : 300u);
      EXPECT_TRUE(near(sample(img, kRed, 1, turned), red));
      EXPECT_TRUE(near(sample(img, kBlue, 1, turned), white));
      EXPECT_TRUE(near(sample(img, kGreen, 1, turned), white));
      // Hidden is the one layer that the update switches on, so its orange bar has to appear now.
      // This shows that the renderers use the new configuration as a whole and not just its off
      // list.
      EXPECT_GT(orange_pixels(img), 1000u);
    }
    // Unchanged, the file shows every square and no orange bar.
    const std::optional<Rendered> before = render_pdf_page(in, 0, 300);
    // Without this look at the untouched file, white at the blue probe could also mean that
    // nothing had ever been drawn there.
    ASSERT_TRUE(before);
    EXPECT_TRUE(near(sample(*before, kBlue, 1, turned), {0, 0, 255}));
    EXPECT_EQ(orange_pixels(*before), 0u);
    // The PNG a flattening export takes.
    const std::optional<std::vector<std::uint8_t>> png = pdf_page_png(in, 0, 300, hidden);
    ASSERT_TRUE(png);
    const std::optional<Rendered> flat = decode_pixmap_page(*png, 0);
    ASSERT_TRUE(flat);
    // The names were given along with the original bytes here, so pdf_page_png has to apply them
    // itself; its picture must agree with the one drawn from the changed file.
    EXPECT_TRUE(near(sample(*flat, kBlue, 1, turned), white));
    EXPECT_TRUE(near(sample(*flat, kRed, 1, turned), red));
  }
}

// The buffer is a shared pointer, and comparing two of them compares addresses, not contents. The
// cache test below relies on that to tell a reused result from an equal one made again.
images::ByteBuffer shared(std::string text) {
  return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

TEST(PdfLayers, LayeredFilesAreChangedOncePerBufferAndList) {
  const images::ByteBuffer file = shared(layered_pdf({group("(Art)"), group("(Notes)")}, ""));
  // The counters belong to the whole process and may already have moved in earlier tests, so
  // changes are measured against this starting value.
  const pdf_layers::LayeredStats start = pdf_layers::layered_stats();
  const images::ByteBuffer a = pdf_layers::layered(file, {"Art"});
  EXPECT_NE(a, file);
  EXPECT_EQ(pdf_layers::layered(file, {"Art"}), a);
  // The two calls for the same buffer and list together add one change; the second was answered
  // from the cache.
  EXPECT_EQ(pdf_layers::layered_stats().changes, start.changes + 1);
  // Another list, or the same names in another order, is another entry; a file that cannot be
  // changed gives itself.
  EXPECT_NE(pdf_layers::layered(file, {"Notes", "Art"}), a);
  EXPECT_NE(pdf_layers::layered(file, {"Art", "Notes"}), pdf_layers::layered(file, {"Notes", "Art"}));
  const images::ByteBuffer junk = shared("%PDF-1.4\njunk");
  EXPECT_EQ(pdf_layers::layered(junk, {"Art"}), junk);
  // Fill the cache past 65 entries: the 66th distinct pair empties it first.
  std::size_t entries = pdf_layers::layered_stats().entries;
  // The loop starts from whatever number of entries is already there, so it does not depend on
  // which tests ran before. The names match no layer, but such a list still gives a changed file
  // and so takes an entry of its own.
  for (int i = 0; entries <= 64; ++i) {
    (void)pdf_layers::layered(file, {"name " + std::to_string(i)});
    entries = pdf_layers::layered_stats().entries;
  }
  // Both counts pin the limit: 65 entries may stand together, and the next new pair clears them
  // and is then the sole entry.
  EXPECT_EQ(entries, 65u);
  (void)pdf_layers::layered(file, {"one more"});
  EXPECT_EQ(pdf_layers::layered_stats().entries, 1u);
}

TEST(PdfLayers, TwoFramesWithTheSameListChangeTheFileOnce) {
  Document doc = test::scene_doc(40, 20);
  Asset asset;
  asset.id = AssetId{7};
  asset.mime = "application/pdf";
  asset.bytes = shared(layered_pdf({group("(Art)"), group("(Notes)")}, ""));
  doc.assets.insert_or_assign(asset.id, share(std::move(asset)));
  std::vector<Item> frames;
  // The PDF has two squares and so measures 20 by 10 points, which fills a frame exactly. Frame i
  // and its graphic are both moved right by 20 · i, so the second frame covers x 20 to 40.
  for (std::uint64_t i = 0; i < 2; ++i) {
    Item frame = test::rect_item(10 + i, Rect{20.0 * i, 0, 20.0 * i + 20, 10});
    Graphic g;
    g.asset = AssetId{7};
    g.size = {20, 10};
    g.xf = Affine::translate(20.0 * i, 0);
    frame.content = g;
    frame.pdf_hidden_layers = {"Notes"};
    frames.push_back(frame);
  }
  // A third frame shows the file as it is.
  Item plain = frames[0];
  // The copy needs an id of its own, and its outline and graphic both move down by 10 points to
  // lie below the first frame. Moving just one of them would leave the picture outside its frame.
  plain.id = ItemId{20};
  plain.path = shapes::rectangle(Rect{0, 10, 20, 20});
  plain.content.graphic()->xf = Affine::translate(0, 10);
  plain.pdf_hidden_layers.clear();
  frames.push_back(plain);
  test::add_items(doc, frames);
  const std::uint64_t changes = pdf_layers::layered_stats().changes;
  test::Scene scene;
  const Rendered img = scene.draw(doc, 40, 20, 1);
  // The two hiding frames share one buffer and one list and so one changed file, while the plain
  // frame asks for no change. A count of two would mean that each frame made its own copy.
  EXPECT_EQ(pdf_layers::layered_stats().changes, changes + 1);
  // Each hiding frame shows Art's red square and not Notes'; the plain one shows both.
  EXPECT_EQ(test::pixel(img, 5, 5), (test::Px{255, 0, 0, 255}));
  // At x 15 and 35 lie the Notes squares of the two hiding frames, where the white page shows
  // through. The plain frame paints the same square at (15, 15), so the list of one frame does not
  // reach another that uses the same asset.
  EXPECT_EQ(test::pixel(img, 15, 5), test::kWhite);
  EXPECT_EQ(test::pixel(img, 25, 5), (test::Px{255, 0, 0, 255}));
  EXPECT_EQ(test::pixel(img, 35, 5), test::kWhite);
  EXPECT_EQ(test::pixel(img, 15, 15), (test::Px{255, 0, 0, 255}));
}

}  // namespace
}  // namespace qv::pdf_layers_test
