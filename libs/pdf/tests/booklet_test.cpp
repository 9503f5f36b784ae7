// Booklets: the slots of saddle-stitched and two-up printer spreads, the sheet size and where each page
// sits on it as poppler reads the written file, blank slots, the space between, blend spaces, what a
// booklet never carries, and the refusals; pdfjam, when present, imposes the plain export the same way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/booklet.hpp"
#include "pdf/tests/export_util.hpp"

namespace qv::pdf {
namespace {

namespace booklet_test {

using namespace export_test;

// The slots as 1-based page numbers, "-" for a blank one: "8|1 2|7".
std::string slots(std::uint64_t total, BookletType type) {
  std::string out;
  for (const PrinterSpread& s : printer_spreads(total, type)) {
    if (!out.empty()) out += ' ';
    out += (s.left ? std::to_string(*s.left + 1) : "-") + "|" + (s.right ? std::to_string(*s.right + 1) : "-");
  }
  return out;
}

// A document of `sizes.size()` single-page spreads, page i holding a text frame with "Pi" (from 1)
// at its top left corner.
qv::Document numbered(const std::vector<std::pair<double, double>>& sizes) {
  qv::Document doc = doc_with(std::vector<std::size_t>(sizes.size(), 1));
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    Spread s = *doc.spreads[i];
    s.pages[0].width = sizes[i].first;
    s.pages[0].height = sizes[i].second;
    doc.spreads[i] = share(std::move(s));
    EXPECT_TRUE(doc.add_text_frame(SpreadRef::doc(i), {0, 0, 40, 20}, kLayer, "P" + std::to_string(i + 1), ParaFormat{}));
  }
  return doc;
}

std::expected<ExportReport, PdfError> booklet(const qv::Document& doc, BookletOptions options = {}) {
  compose::cache::Cache cache;
  auto out = export_booklet(doc, cache, options);
  if (out) {
    EXPECT_EQ(qpdf_problems(out->bytes), "");
  }
  return out;
}

// The words of one area of one page, white space folded to single spaces.
std::string words(const std::filesystem::path& pdf, int page, double x, double y, double w, double h) {
  char area[128];
  std::snprintf(area, sizeof area, " -x %d -y %d -W %d -H %d ", static_cast<int>(x), static_cast<int>(y),
                static_cast<int>(w), static_cast<int>(h));
  const std::string raw = test::run("pdftotext -r 72 -f " + std::to_string(page) + " -l " + std::to_string(page) + area +
                                    pdf.string() + " -");
  std::string out;
  for (const char c : raw) {
    if (c == '\f') continue;
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Every sheet's two halves read by pdftotext: "P8|P1 P2|P7", "-" for an empty half.
std::string halves(const std::filesystem::path& pdf, int sheets, double cell_w, double space, double h) {
  std::string out;
  for (int s = 1; s <= sheets; ++s) {
    // The left half ends a point short of the middle: pdftotext takes a glyph starting on the edge.
    const std::string l = words(pdf, s, 0, 0, cell_w - 1, h), r = words(pdf, s, cell_w + space, 0, cell_w, h);
    if (!out.empty()) out += ' ';
    out += (l.empty() ? "-" : l) + "|" + (r.empty() ? "-" : r);
  }
  return out;
}

}  // namespace booklet_test

using namespace booklet_test;

TEST(PdfBooklet, PrinterSpreadSlots) {
  struct Case {
    std::uint64_t total;
    BookletType type;
    const char* slots;
  } cases[] = {
      {1, BookletType::saddleStitch, "-|1 -|-"},
      {1, BookletType::twoUpConsecutive, "1|-"},
      {4, BookletType::saddleStitch, "4|1 2|3"},
      {8, BookletType::saddleStitch, "8|1 2|7 6|3 4|5"},
      {5, BookletType::saddleStitch, "-|1 2|- -|3 4|5"},
      {5, BookletType::twoUpConsecutive, "1|2 3|4 5|-"},
      {0, BookletType::saddleStitch, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(slots(c.total, c.type), c.slots) << c.total << " " << int(c.type);
}

TEST(PdfBooklet, SheetsHoldThePagesInBookletOrder) {
  struct Case {
    std::size_t pages;
    BookletType type;
    double space;
    const char* halves;
  } cases[] = {
      {4, BookletType::saddleStitch, 0, "P4|P1 P2|P3"},
      {5, BookletType::saddleStitch, 12, "-|P1 P2|- -|P3 P4|P5"},
      {8, BookletType::saddleStitch, 0, "P8|P1 P2|P7 P6|P3 P4|P5"},
      {1, BookletType::saddleStitch, 0, "-|P1 -|-"},
      {1, BookletType::twoUpConsecutive, 0, "P1|-"},
      {5, BookletType::twoUpConsecutive, 0, "P1|P2 P3|P4 P5|-"},
  };
  for (const Case& c : cases) {
    const qv::Document doc = numbered(std::vector<std::pair<double, double>>(c.pages, {100, 80}));
    const auto out = booklet(doc, {std::nullopt, c.space, c.type});
    ASSERT_TRUE(out) << out.error().message();
    const auto path = written_pdf(out->bytes, "booklet_" + std::to_string(c.pages));
    const int sheets = static_cast<int>(out->pages);
    EXPECT_EQ(halves(path, sheets, 100, c.space, 80), c.halves) << c.pages;
    char size[64];
    std::snprintf(size, sizeof size, "%g x 80 pts", 200 + c.space);
    EXPECT_EQ(info_field(test::run("pdfinfo " + path.string()), "Page size"), size);
  }
}

TEST(PdfBooklet, PagesOfDifferentSizesMeetInTheMiddle) {
  // Page 1 is 60 × 40, the others 100 × 80: on the first sheet (4|1) page 1 starts 10 points after
  // the middle, its top 20 points down; on the second (2|3) the small page 2 ends at the middle.
  const qv::Document doc = numbered({{60, 40}, {60, 40}, {100, 80}, {100, 80}});
  const auto out = booklet(doc, {std::nullopt, 10, BookletType::saddleStitch});
  ASSERT_TRUE(out);
  const auto path = written_pdf(out->bytes, "booklet_sizes");
  EXPECT_EQ(info_field(test::run("pdfinfo " + path.string()), "Page size"), "210 x 80 pts");
  EXPECT_EQ(words(path, 1, 110, 20, 40, 20), "P1");
  EXPECT_EQ(words(path, 1, 110, 0, 100, 20), "");
  EXPECT_EQ(words(path, 1, 0, 0, 40, 20), "P4");
  EXPECT_EQ(words(path, 2, 40, 20, 40, 20), "P2");
  EXPECT_EQ(words(path, 2, 0, 0, 39, 80), "");
  EXPECT_EQ(words(path, 2, 110, 0, 40, 20), "P3");
}

TEST(PdfBooklet, SpaceBlendSpaceAndWhatABookletNeverCarries) {
  qv::Document doc = numbered({{100, 80}, {100, 80}});
  Item see_through = rect_item(90, {10, 30, 50, 60}, "R");
  see_through.opacity = 0.5;
  add_items(doc, {see_through});
  doc.settings.bleed = {9, 9, 9, 9};
  doc.hyperlinks = {Hyperlink{.id = 1, .name = "site", .source = ItemPlace{ItemId{90}},
                              .dest = HyperlinkDest::Url{"https://example.org/"}}};
  doc.title = "Doc title";
  doc.settings.blend_space = BlendSpace::rgb;
  const auto negative = booklet(doc, {std::nullopt, -5, BookletType::saddleStitch});
  const auto zero = booklet(doc, {std::nullopt, 0, BookletType::saddleStitch});
  const auto nan = booklet(doc, {std::nullopt, NAN, BookletType::saddleStitch});
  ASSERT_TRUE(negative && zero && nan);
  EXPECT_EQ(negative->bytes, zero->bytes);
  EXPECT_EQ(nan->bytes, zero->bytes);
  const std::string text = expanded_text(zero->bytes);
  EXPECT_NE(text.find("/CS /DeviceRGB"), std::string::npos);
  for (const char* absent : {"/Annots", "/BleedBox", "/TrimBox", "/Outlines", "/CreationDate"}) {
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  }
  const auto path = written_pdf(zero->bytes, "booklet_title");
  const std::string info = test::run("pdfinfo " + path.string());
  EXPECT_EQ(info_field(info, "Title"), "Doc title");
  EXPECT_EQ(info_field(info, "Producer"), "Vantrel Design");

  doc.settings.blend_space = BlendSpace::cmyk;
  const auto cmyk = booklet(doc, {std::string("Given"), 0, BookletType::saddleStitch});
  ASSERT_TRUE(cmyk);
  const std::string ctext = expanded_text(cmyk->bytes);
  EXPECT_EQ(ctext.find("/CS /DeviceRGB"), std::string::npos);
  EXPECT_NE(ctext.find("/CS /DeviceCMYK"), std::string::npos);
  EXPECT_EQ(info_field(test::run("pdfinfo " + written_pdf(cmyk->bytes, "booklet_given").string()), "Title"), "Given");
}

TEST(PdfBooklet, Refusals) {
  compose::cache::Cache cache;
  qv::Document empty = doc_with({});
  EXPECT_EQ(export_booklet(empty, cache, {}).error(), PdfError::nothing_to_export());
  qv::Document flat = doc_with({1}, 100, 0);
  EXPECT_EQ(export_booklet(flat, cache, {}).error(), PdfError::nothing_to_export());
  // Two cells of 7,000 points and the space make a sheet past PDF's page size.
  qv::Document wide = doc_with({1}, 7000, 100);
  EXPECT_TRUE(export_booklet(wide, cache, {}));
  const auto refused = export_booklet(wide, cache, {std::nullopt, 401, BookletType::saddleStitch});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "PDF writer error: page 1 is larger than PDF's 14,400-unit page limit");
}

TEST(PdfBooklet, TenThousandAndOnePages) {
  const qv::Document doc = doc_with(std::vector<std::size_t>(10001, 1), 20, 20);
  const auto out = booklet(doc);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->pages, 5002u);
}

TEST(PdfBooklet, PdfjamImposesThePlainExportTheSameWay) {
  if (test::run("command -v pdfjam").empty()) GTEST_SKIP() << "pdfjam (texlive-extra-utils, scripts/setup --bench) is absent";
  const qv::Document doc = numbered(std::vector<std::pair<double, double>>(6, {100, 80}));
  const auto ours = booklet(doc);
  ASSERT_TRUE(ours);
  const Exported plain = run_export(doc, plain_options());
  const auto plain_path = written_pdf(plain.report.bytes, "booklet_plain");
  const auto theirs = test::temp_dir() / "booklet_pdfjam.pdf";
  test::run("cd " + test::temp_dir().string() + " && pdfjam --quiet --booklet true --papersize '{200bp,80bp}' " +
            plain_path.string() + " -o " + theirs.string() + " 2>&1");
  const int sheets = static_cast<int>(ours->pages);
  EXPECT_EQ(info_field(test::run("pdfinfo " + theirs.string()), "Pages"), std::to_string(sheets));
  EXPECT_EQ(halves(written_pdf(ours->bytes, "booklet_ours"), sheets, 100, 0, 80), "-|P1 P2|- P6|P3 P4|P5");
  // pdfjam turns every other sheet by 180 degrees for printing on both sides: a page's label, at its
  // top left, then lies in the lower half of the sheet, and its cell is the other one.
  std::string jam;
  for (int s = 1; s <= sheets; ++s) {
    const std::string boxes = test::run("pdftotext -bbox -f " + std::to_string(s) + " -l " + std::to_string(s) + " " +
                                        theirs.string() + " -");
    std::string cell[2];
    for (std::size_t at = boxes.find("<word "); at != std::string::npos; at = boxes.find("<word ", at + 1)) {
      auto number = [&](const char* key) { return std::stod(boxes.substr(boxes.find(key, at) + std::strlen(key) + 2)); };
      const double x = (number("xMin") + number("xMax")) / 2, y = number("yMin");
      const std::size_t open = boxes.find('>', at) + 1;
      const std::string word = boxes.substr(open, boxes.find('<', open) - open);
      const bool turned = y > 40;
      const int half = (x < 100) != turned ? 0 : 1;
      cell[half] = "P" + word.substr(word.find_first_of("0123456789"));
    }
    if (!jam.empty()) jam += ' ';
    jam += (cell[0].empty() ? "-" : cell[0]) + "|" + (cell[1].empty() ? "-" : cell[1]);
  }
  EXPECT_EQ(jam, "-|P1 P2|- P6|P3 P4|P5");
}

}  // namespace
}  // namespace qv::pdf
