// The export driver: sheets, bleed and media boxes, printer's marks, the page-information text,
// standards and their warnings, the group colour spaces, and errors that leave nothing written.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "pdf/export.hpp"
#include "pdf/tests/export_util.hpp"

namespace qv::pdf {
namespace {

using export_test::add_items;
using export_test::count_of;
using export_test::doc_with;
using export_test::plain_options;
using export_test::rect_item;
using export_test::run_export;

// Builds small documents in memory and checks the exporter at two levels: the list that sheets()
// returns gives labels, spreads and boxes before anything is written, while run_export() gives a
// finished file whose text is searched for operators and dictionary entries. Most tests walk a
// table of cases and stream the case's name or value into failures. Settings are changed on the
// document or the options between calls, so a later check in a test depends on the state the
// earlier lines left.
TEST(PdfExportSheets, PagesSpreadsAndRepeats) {
  // Spreads: one single page, then a left-right pair.
  const qv::Document doc = doc_with({1, 2});
  // The three vectors run in parallel, one entry per expected sheet, so a new case must give them
  // equal lengths: the loop below indexes all three by the sheet's position.
  struct Case {
    const char* name;
    std::optional<std::vector<std::uint64_t>> pages;
    bool spreads;
    std::vector<std::string> labels;
    std::vector<std::size_t> spread_of;
    std::vector<double> trim_x0;
  };
  // Page numbers here count from 0 and labels from 1. By page, a repeated number gives a repeated
  // sheet: 2, 0, 2 makes three. By spread, a spread comes once, at its first mention: 2 brings in
  // spread 1, 1 lies in it already, 0 adds spread 0, and the last 2 adds nothing. A trim box stays
  // in spread coordinates, so the right page of the pair starts at x 100.
  const Case cases[] = {
      {"all pages", std::nullopt, false, {"1", "2", "3"}, {0, 1, 1}, {0, 0, 100}},
      {"all spreads", std::nullopt, true, {"1", "2\u20133"}, {0, 1}, {0, 0}},
      {"2, 0, 2 by page", std::vector<std::uint64_t>{2, 0, 2}, false, {"3", "1", "3"}, {1, 0, 1}, {100, 0, 100}},
      {"2, 1, 0, 2 by spread", std::vector<std::uint64_t>{2, 1, 0, 2}, true, {"2\u20133", "1"}, {1, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    PdfOptions o;
    o.pages = c.pages;
    o.spreads = c.spreads;
    const auto got = sheets(doc, o);
    ASSERT_TRUE(got) << c.name;
    // The size must stop the test on a mismatch, because the loop reads the expected values by
    // index.
    ASSERT_EQ(got->size(), c.labels.size()) << c.name;
    for (std::size_t i = 0; i < got->size(); ++i) {
      EXPECT_EQ((*got)[i].label, c.labels[i]) << c.name << " " << i;
      EXPECT_EQ((*got)[i].spread, c.spread_of[i]) << c.name << " " << i;
      EXPECT_EQ((*got)[i].trim.x0, c.trim_x0[i]) << c.name << " " << i;
    }
    // The shorter query has to agree with the sheets themselves, order and repeats included.
    EXPECT_EQ(sheet_spreads(doc, o), c.spread_of) << c.name;
  }
  PdfOptions spread_mode;
  spread_mode.spreads = true;
  EXPECT_EQ((*sheets(doc, spread_mode))[1].trim, (qv::Rect{0, 0, 200, 80}));
}

TEST(PdfExportSheets, ErrorsComeBeforeAnythingIsDrawn) {
  const qv::Document doc = doc_with({1, 2});
  PdfOptions o = plain_options();
  o.pages = std::vector<std::uint64_t>{0, 3, 9};
  compose::cache::Cache cache;
  // The document has pages 0 to 2, so 3 is the first number out of range. It is reported counted
  // from 1, as page 4, and the 9 after it is not mentioned.
  EXPECT_EQ(export_pdf(doc, cache, o).error(), PdfError::no_such_page(4));
  EXPECT_TRUE(sheet_spreads(doc, o).empty());
  // An empty list is not the same as an unset one: unset means all pages, empty selects none and
  // is an error.
  o.pages = std::vector<std::uint64_t>{};
  EXPECT_EQ(export_pdf(doc, cache, o).error(), PdfError::nothing_to_export());
  EXPECT_EQ(export_pdf(doc_with({}), cache, plain_options()).error(), PdfError::nothing_to_export());

  // A page whose size is not a number gives no file rather than one claiming a size it lacks.
  for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300}) {
    qv::Document odd = doc_with({1, 1});
    Spread s = *odd.spreads[1];
    s.pages[0].width = bad;
    odd.spreads[1] = share(std::move(s));
    const auto got = export_pdf(odd, cache, plain_options());
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error().message(), "PDF writer error: page 2 has no finite size") << bad;
  }
  // Nor one past the 14,400 units a PDF page may measure: a wide page, or marks set far from a page.
  struct Past {
    // A null error means that the export must succeed.
    const char* what;
    double width;
    double offset;
    const char* error;
  };
  // The limit itself is allowed. Marks apply to every sheet, so the marks case already fails on
  // page 1, while a wide second page is reported as page 2.
  const Past past[] = {
      {"14,400 wide", 14400, 0, nullptr},
      {"15,000 wide", 15000, 0, "PDF writer error: page 2 is larger than PDF's 14,400-unit page limit"},
      {"marks 1e30 away", 100, 1e30, "PDF writer error: page 1 is larger than PDF's 14,400-unit page limit"},
  };
  for (const Past& p : past) {
    qv::Document odd = doc_with({1, 1});
    Spread s = *odd.spreads[1];
    s.pages[0].width = p.width;
    odd.spreads[1] = share(std::move(s));
    PdfOptions marked = plain_options();
    // Crop marks stay off in the width cases. They enlarge the media box, so with them even the
    // page of exactly 14,400 would pass the limit.
    marked.marks.crop = p.offset > 0;
    marked.marks.offset = p.offset;
    const auto got = export_pdf(odd, cache, marked);
    EXPECT_EQ(got ? std::string() : got.error().message(), p.error ? p.error : "") << p.what;
  }
}

TEST(PdfExportSheets, BleedBoxesBySide) {
  qv::Document doc = doc_with({2, 1});
  // Inside and outside differ so that a mix-up of the two sides shows in the boxes.
  doc.settings.bleed = {.top = 9, .bottom = 9, .inside = 0, .outside = 9};
  PdfOptions o;
  o.bleed = true;
  const auto got = sheets(doc, o);
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)[0].bleed, (qv::Rect{-9, -9, 100, 89}));    // left page: outside on the left
  EXPECT_EQ((*got)[1].bleed, (qv::Rect{100, -9, 209, 89}));   // right page: outside on the right
  EXPECT_EQ((*got)[2].bleed, (qv::Rect{0, -9, 109, 89}));     // single page: as a right page
  EXPECT_EQ((*got)[0].media, (*got)[0].bleed);
  o.spreads = true;
  // Both outer edges of a spread are outside edges, so 9 is added at the left and at the right: -9
  // to 209.
  EXPECT_EQ((*sheets(doc, o))[0].bleed, (qv::Rect{-9, -9, 209, 89}));
  // Negative and unset bleeds count as none.
  doc.settings.bleed = {.top = -5, .bottom = std::numeric_limits<double>::quiet_NaN(), .inside = 0, .outside = 0};
  EXPECT_EQ((*sheets(doc, o))[0].bleed, (qv::Rect{0, 0, 200, 80}));
  o.bleed = false;
  doc.settings.bleed = {.top = 9, .bottom = 9, .inside = 9, .outside = 9};
  EXPECT_EQ((*sheets(doc, o))[0].bleed, (qv::Rect{0, 0, 200, 80}));
}

TEST(PdfExportMarks, DistancesMediaBoxesAndWeights) {
  struct Case {
    const char* name;
    double offset;
    Margins bleed;
    double weight;
    bool bleed_marks;
    // The marks start at the larger of the offset and the largest bleed, run 18 units, and the box
    // ends 6 further out. With offset 2 and bleed 9 that is 9, then 27, then 33; with offset 6 and
    // no bleed it is 6, 24 and 30.
    double grow;                   // media box beyond the trim box
    std::vector<std::string> ops;  // in the content, in spread coordinates
    std::size_t lines;
  };
  const Margins none{}, nine{9, 9, 9, 9};
  // Crop marks are two lines at each of four corners, 8 in all. Bleed marks add 8 more, starting
  // at the bleed box's corners, but none when there is no bleed. A zero or negative weight is
  // written as .05.
  const Case cases[] = {
      {"offset 6", 6, none, 0.25, false, 30, {"-6 0 m", "-24 0 l", "0 -6 m", "0 -24 l", "106 80 m", "124 80 l", ".25 w"}, 8},
      {"offset 2, bleed 9", 2, nine, 0.25, false, 33, {"-9 0 m", "-27 0 l", "109 80 m"}, 8},
      // Every side keeps the marks out of the bleed on all four, so they stand at one distance.
      {"offset 2, top bleed 9, side bleed 0", 2, {.top = 9}, 0.25, false, 33, {"-9 0 m", "-27 0 l", "0 -9 m", "109 80 m"}, 8},
      {"offset 2, outside bleed 9 only", 2, {.outside = 9}, 0.25, false, 33, {"-9 0 m", "0 89 m", "109 80 m"}, 8},
      {"bleed marks", 6, nine, 1, true, 33, {"-9 -9 m", "-18 -9 l", "-9 89 m", "109 -9 m", "1 w"}, 16},
      {"no bleed, no bleed marks", 6, none, 0, true, 30, {".05 w"}, 8},
      {"negative weight", 6, none, -3, false, 30, {".05 w"}, 8},
  };
  for (const Case& c : cases) {
    qv::Document doc = doc_with({1});
    doc.settings.bleed = c.bleed;
    PdfOptions o = plain_options();
    o.bleed = c.bleed != none;
    o.marks.crop = true;
    o.marks.bleed = c.bleed_marks;
    o.marks.offset = c.offset;
    o.marks.weight = c.weight;
    const auto got = sheets(doc, o);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ((*got)[0].media, (qv::Rect{-c.grow, -c.grow, 100 + c.grow, 80 + c.grow})) << c.name;
    const auto out = run_export(doc, o);
    for (const std::string& op : c.ops) EXPECT_NE(out.text.find(op), std::string::npos) << c.name << ": " << op;
    // Every move is a mark's (the bleed clip is a rectangle, "re").
    EXPECT_EQ(count_of(out.text, " m\n") + count_of(out.text, " m "), c.lines) << c.name << "\n" << out.text;
  }
}

TEST(PdfExportMarks, PageInformationText) {
  const DateTime when{2026, 3, 5, 14, 7, 59};
  EXPECT_EQ(page_info_text("Brochure", "4", when), "Brochure    Page 4    2026-03-05 14:07 UTC");
  // An empty title still leaves its separator of four spaces in front.
  EXPECT_EQ(page_info_text("", "iv", when), "    Page iv    2026-03-05 14:07 UTC");
  // Without a date the last field goes together with its separator.
  EXPECT_EQ(page_info_text("T", "2\u20133", std::nullopt), "T    Page 2\u20133");
  // Years are padded to four digits; seconds are dropped, not rounded.
  EXPECT_EQ(page_info_text("T", "1", DateTime{312, 1, 2, 3, 4, 0}), "T    Page 1    0312-01-02 03:04 UTC");
}

TEST(PdfExportReport, StandardsWarningsAndRepeats) {
  qv::Document doc = doc_with({1, 1});
  // The same overprinting rectangle goes on both pages, so a warning raised per item or per page
  // would show up twice.
  for (std::uint64_t i = 0; i < 2; ++i) {
    Item item = rect_item(10 + i, {10, 10, 50, 50}, "R");
    item.fill.overprint = true;
    add_items(doc, {item}, i);
  }
  struct Case {
    Standard standard;
    std::vector<std::string> warnings;
  };
  // The lists are compared whole, so order counts. The RGB warning gathers its pages into one
  // line, "pages 1, 2".
  const Case cases[] = {
      {Standard::None, {"overprint is not exported yet"}},
      {Standard::PdfA2b,
       {"PDF/A: CMYK colours were converted to RGB (no CMYK output intent profile is available yet)",
        "overprint is not exported yet"}},
      {Standard::PdfX4,
       {"overprint is not exported yet",
        "PDF/X-4: RGB fills or strokes on pages 1, 2: under a CMYK output intent RGB needs an ICC profile"}},
  };
  for (const Case& c : cases) {
    PdfOptions o = plain_options();
    o.standard = c.standard;
    const auto out = run_export(doc, o);
    ASSERT_EQ(out.report.pages, 2u) << int(c.standard);
    EXPECT_EQ(out.report.warnings, c.warnings) << int(c.standard);
    EXPECT_TRUE(out.text.starts_with(c.standard == Standard::PdfX4 ? "%PDF-1.6" : "%PDF-1.7"));
  }
}

TEST(PdfExportReport, MetadataTitleAuthorAndDate) {
  qv::Document doc = doc_with({1});
  doc.title = "Own title";
  PdfOptions o = plain_options();
  o.author = "A. Author";
  auto out = run_export(doc, o);
  EXPECT_NE(out.text.find("/Title(Own title)"), std::string::npos);
  EXPECT_NE(out.text.find("/Author(A. Author)"), std::string::npos);
  EXPECT_NE(out.text.find("/Creator(Vantrel Design)/Producer(Vantrel Design)"), std::string::npos);
  EXPECT_NE(out.text.find("D:20260305140700"), std::string::npos);
  // A title set to empty replaces the document's own title and leaves the entry out. Above, with
  // no title set in the options, the document's title was used.
  o.title = "";
  out = run_export(doc, o);
  EXPECT_EQ(out.text.find("/Title("), std::string::npos);
}

TEST(PdfExportReport, GroupColourSpacesFollowTheBlendSpace) {
  qv::Document doc = doc_with({1});
  Item item = rect_item(10, {10, 10, 50, 50}, "R");
  // Half opacity gives the page something to blend, and so a transparency group to look for.
  item.opacity = 0.5f;
  add_items(doc, {item});
  struct Case {
    BlendSpace space;
    Standard standard;
    bool cmyk;
  };
  // With no standard the document's blend space decides. The last two cases set a space that the
  // standard overrides: PDF/X-4 gives CMYK despite rgb, PDF/A-2b gives RGB despite cmyk.
  const Case cases[] = {{BlendSpace::cmyk, Standard::None, true},
                        {BlendSpace::rgb, Standard::None, false},
                        {BlendSpace::rgb, Standard::PdfX4, true},
                        {BlendSpace::cmyk, Standard::PdfA2b, false}};
  for (const Case& c : cases) {
    doc.settings.blend_space = c.space;
    PdfOptions o = plain_options();
    o.standard = c.standard;
    const auto out = run_export(doc, o);
    EXPECT_EQ(out.text.find("/S/Transparency/CS/DeviceCMYK") != std::string::npos, c.cmyk) << int(c.standard);
    // Checking both names shows that the file holds groups of one space only, not a mixture.
    EXPECT_EQ(out.text.find("/S/Transparency/CS/DeviceRGB") != std::string::npos, !c.cmyk) << int(c.standard);
  }
}

}  // namespace
}  // namespace qv::pdf
