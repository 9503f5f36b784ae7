// A table as a reader sees it: LibreOffice Calc's tab-separated export of distro-info's Debian
// release table (data/debian_calc.tsv, made by `soffice --headless --convert-to
// 'csv:Text - txt - csv (StarCalc):9,34,76' /usr/share/distro-info/debian.csv`) turned into a table
// by "table.convertFromText" over a thread of three pages, its first row made a header, exported
// through "file.exportPdf": pdftotext shows every cell's text in row order and the header on every
// page, and poppler's drawing of each page agrees with the program's own page image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "color/swatch.hpp"
#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"
#include "file_fixture.hpp"
#include "geom/shapes.hpp"
#include "page_compare_fixture.hpp"
#include "pdf_read_fixture.hpp"
#include "render/renderer.hpp"
#include "test/source_dir.hpp"

namespace qv {
namespace table_pdf_test {

using filetest::put;
using filetest::shell;
using pdftest::squeezed;

std::filesystem::path temp_dir() {
  static const std::filesystem::path dir = pdftest::temp_dir("table_pdf");
  return dir;
}

// The rows of the fixture, each split at its tabs.
std::vector<std::vector<std::string>> fixture_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string>& row = rows.emplace_back();
    std::size_t at = 0;
    for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
      row.push_back(line.substr(at, tab - at));
    row.push_back(line.substr(at));
  }
  return rows;
}

// Three pages, each with a frame threaded by story 1, which holds `text` in DejaVu Sans 7 pt in an
// RGB ink (process black goes through colour management in poppler and not in the page renderer).
Document three_pages(const std::string& text, std::uint32_t scope) {
  Document doc = test::pages_document(3, false);
  doc.font_scope = scope;
  doc.swatches = swatch::default_swatches();
  doc.swatches.push_back(Swatch{"Ink", SwatchValue::Color{Color::rgb(0, 0, 0)}});
  Story story = Story::with_text(StoryId{1}, "", pdftest::in_dejavu(7));
  for (std::size_t p = 0; p < 3; ++p) {
    Spread s = *doc.spreads[p];
    Item frame(ItemId{1000 + p}, LayerId{1}, Shape::rectangle, shapes::rectangle({72, 72, 540, 222}));
    frame.content = TextFrame{StoryId{1}, {}};
    s.items.push_back(share(std::move(frame)));
    doc.spreads[p] = share(std::move(s));
    story.frames.edit().push_back(ItemId{1000 + p});
  }
  story.paras.back().chars.edit().fill = std::string("Ink");
  story.insert(0, text);
  doc.stories.insert_or_assign(StoryId{1}, share(std::move(story)));
  return doc;
}

TEST(TablePdf, DebianReleasesOverThreePages) {
  if (std::system("command -v pdftotext >/dev/null && command -v pdftoppm >/dev/null && command -v compare "
                  ">/dev/null && command -v convert >/dev/null") != 0)
    GTEST_SKIP() << "no poppler-utils or ImageMagick";
  const std::optional<std::uint32_t> scope = pdftest::dejavu_scope();
  if (!scope) GTEST_SKIP() << "no DejaVu Sans in /usr/share/fonts/truetype/dejavu";
  const std::optional<std::string> tsv =
      test::read_file(std::filesystem::path(QV_SOURCE_DIR) / "libs/engine/tests/data/debian_calc.tsv");
  ASSERT_TRUE(tsv);
  std::string text = *tsv;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const std::vector<std::vector<std::string>> rows = fixture_rows(text);
  ASSERT_EQ(rows.size(), 23u);

  auto session = std::make_unique<Session>();
  session->add_document(DocState(three_pages(text, *scope), std::nullopt));
  session->active_doc()->selection.text = TextSel{StoryId{1}, 0, text.size(), ItemId{1000}, std::nullopt};
  const EngineResult<json::Value> made = session->execute("table.convertFromText", test::js("{}"));
  ASSERT_TRUE(made) << made.error().message();

  // The first row becomes the header, its rules and the table's drawn in the RGB ink.
  Document doc = *session->active_doc()->document;
  Story& story = *doc.story_mut(StoryId{1});
  ASSERT_EQ(story.tables.size(), 1u);
  Table& table = make_mut(story.tables.edit().begin()->second);
  ASSERT_EQ(table.rows.size(), rows.size());
  table.rows[0].kind = RowKind::header;
  table.options.border.color = "Ink";
  for (Cell& cell : table.cells)
    for (CellStroke& stroke : cell.strokes) stroke.color = "Ink";
  session->add_document(DocState(doc, std::nullopt));
  const std::filesystem::path file = pdftest::exported(*session, temp_dir() / "debian.pdf");

  // Every page shows the header; the cells' texts come in row order.
  std::string header;
  for (const std::string& cell : rows[0]) header += (header.empty() ? "" : " ") + cell;
  std::string all;
  const std::vector<std::string> texts = pdftest::page_texts(file, 3, true);
  for (int page = 1; page <= 3; ++page) {
    const std::string shown = squeezed(texts[static_cast<std::size_t>(page - 1)]);
    EXPECT_NE(shown.find(header), std::string::npos) << "page " << page << ": " << shown;
    all += shown + " ";
  }
  std::size_t at = 0;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    std::string line;
    for (const std::string& cell : rows[r])
      if (!cell.empty()) line += (line.empty() ? "" : " ") + cell;
    const std::size_t found = all.find(line, at);
    EXPECT_NE(found, std::string::npos) << "row " << r << " `" << line << "` after " << at << ": " << all;
    if (found != std::string::npos) at = found + line.size();
  }

  // poppler's pages at 144 dpi against the program's. poppler snaps hairlines and glyph baselines to
  // whole pixels where the page renderer places them exactly, so at full size nearly every pixel of
  // 7 pt text and 1 pt rules differs a little (about 60 % of what the pages without the table differ
  // by); taken down to a quarter, where those half-pixel moves average out, the two agree but for a
  // few pixels per word, where a missing row or rule would show as hundreds.
  const Document& shown_doc = *session->active_doc()->document;
  Document bare = shown_doc;
  Story empty = *bare.story(StoryId{1});
  empty.tables.clear();
  empty.delete_(0, empty.text.size());
  bare.stories.insert_or_assign(StoryId{1}, share(std::move(empty)));
  Renderer renderer;
  renderer.threads = 0;
  const std::vector<std::filesystem::path> poppler_pages = pdftest::poppler_pages(file, 3, temp_dir() / "poppler");
  for (std::uint64_t page = 0; page < 3; ++page) {
    const std::string n = std::to_string(page + 1);
    const pdftest::PageQuarters quarters =
        pdftest::page_quarters(renderer, shown_doc, bare, *session->cache, page, poppler_pages[page], temp_dir());
    const long edges = pdftest::differing_pixels(quarters.theirs, quarters.ours);
    const long table_pixels = pdftest::differing_pixels(quarters.theirs, quarters.bare);
    EXPECT_GT(table_pixels, 2000) << "page " << n;
    EXPECT_LT(edges * 5, table_pixels) << "page " << n << ": edges " << edges << ", table " << table_pixels;
  }
}

}  // namespace table_pdf_test
}  // namespace qv
