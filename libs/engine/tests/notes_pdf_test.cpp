// Footnotes as a reader sees them: a 12-page story in two columns with 60 footnotes numbered again
// on every page, exported through "file.exportPdf" and read back page by page with pdftotext (each
// page shows its references' numbers after their words and each of its notes beginning with its
// number), and poppler's drawing of each page against the program's own page image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "color/swatch.hpp"
#include "compose/cache.hpp"
#include "compose/composed.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"
#include "file_fixture.hpp"
#include "geom/shapes.hpp"
#include "page_compare_fixture.hpp"
#include "pdf_read_fixture.hpp"
#include "render/renderer.hpp"

namespace qv {
namespace notes_pdf_test {

using filetest::shell;
using pdftest::squeezed;

constexpr std::size_t kPages = 12;
constexpr std::size_t kNotes = 60;

std::filesystem::path temp_dir() {
  static const std::filesystem::path dir = pdftest::temp_dir("notes_pdf");
  return dir;
}

const std::string kWords[] = {"the", "quiet", "river", "bends", "past", "old", "mills", "and", "stone", "bridges"};

// The text of footnote k.
std::string note_text(std::size_t k) { return "Source " + std::to_string(k) + " gives the figure."; }

// Twelve letter pages, each with a two-column frame threaded by story 1 in DejaVu Sans 9 pt in an
// RGB ink (process black goes through colour management in poppler and not in the page renderer);
// the story's 60 references each follow a word "refK", spread evenly through the text, and the notes
// restart on every page.
Document noted_pages(std::uint32_t scope, bool empty_notes) {
  Document doc = test::pages_document(kPages, false);
  doc.font_scope = scope;
  doc.swatches = swatch::default_swatches();
  doc.swatches.push_back(Swatch{"Ink", SwatchValue::Color{Color::rgb(0, 0, 0)}});
  doc.footnote_options.restart = NoteRestart::page;
  doc.footnote_options.rule.color = "Ink";
  doc.footnote_options.space_before = 6;
  doc.footnote_options.space_between = 2;
  ParaFormat format = pdftest::in_dejavu(9);
  format.chars.edit().fill = std::string("Ink");
  Story story = Story::with_text(StoryId{1}, "", format);
  TextFrameOptions two;
  two.columns = 2;
  two.gutter = 18;
  for (std::size_t p = 0; p < kPages; ++p) {
    Spread s = *doc.spreads[p];
    Item frame(ItemId{1000 + p}, LayerId{1}, Shape::rectangle, shapes::rectangle({54, 54, 558, 738}));
    frame.content = TextFrame{StoryId{1}, two};
    s.items.push_back(share(std::move(frame)));
    doc.spreads[p] = share(std::move(s));
    story.frames.edit().push_back(ItemId{1000 + p});
  }
  // 108 paragraphs of 120 words: the thread's twelve pages, less their notes, hold them all. The
  // references stand after the second word of 60 of the paragraphs, spread evenly.
  std::string text;
  std::vector<std::size_t> refs;
  constexpr std::size_t kParagraphs = 108, kWordsEach = 120;
  for (std::size_t w = 0; w < kParagraphs * kWordsEach; ++w) {
    if (w > 0) text += w % kWordsEach == 0 ? "\n" : " ";
    const std::size_t k = refs.size();
    if (k < kNotes && w == (k * kParagraphs / kNotes) * kWordsEach + 1) {
      text += "ref" + std::to_string(k + 1);
      refs.push_back(text.size());
    } else {
      text += kWords[w % std::size(kWords)];
    }
  }
  story.insert(0, text);
  for (auto at = refs.rbegin(); at != refs.rend(); ++at) {
    const std::size_t k = static_cast<std::size_t>(refs.rend() - at);
    story.insert_note(*at, empty_notes ? "" : note_text(k), format);
  }
  doc.stories.insert_or_assign(StoryId{1}, share(std::move(story)));
  return doc;
}

TEST(NotesPdf, SixtyFootnotesOverTwelvePages) {
  if (std::system("command -v pdftotext >/dev/null && command -v pdftoppm >/dev/null && command -v compare "
                  ">/dev/null && command -v convert >/dev/null") != 0)
    GTEST_SKIP() << "no poppler-utils or ImageMagick";
  const std::optional<std::uint32_t> scope = pdftest::dejavu_scope();
  if (!scope) GTEST_SKIP() << "no DejaVu Sans in /usr/share/fonts/truetype/dejavu";

  auto session = std::make_unique<Session>();
  session->add_document(DocState(noted_pages(*scope, false), std::nullopt));
  const Document doc = *session->active_doc()->document;
  const compose::ComposedRef composed = session->cache->get(doc, StoryId{1});
  ASSERT_TRUE(composed);
  EXPECT_FALSE(composed->overset);
  ASSERT_EQ(composed->frames.size(), kPages);
  const std::filesystem::path file = pdftest::exported(*session, temp_dir() / "notes.pdf");

  // Each page shows the references set on it, their numbers straight after their words, and its
  // notes, each beginning with its number; numbering starts again at 1 on every page.
  const Story& story = *doc.story(StoryId{1});
  const std::vector<std::string> page_texts = pdftest::page_texts(file, kPages, true);
  std::size_t notes_seen = 0;
  for (std::size_t page = 0; page < kPages; ++page) {
    const compose::FrameText& frame = composed->frames[page];
    const std::string n = std::to_string(page + 1);
    const std::string shown = squeezed(page_texts[page]);
    ASSERT_FALSE(frame.notes.empty()) << "page " << n;
    EXPECT_EQ(frame.notes.front().label, "1") << "page " << n;
    for (const compose::PlacedNote& note : frame.notes) {
      ++notes_seen;
      const std::size_t k = note.index + 1;
      EXPECT_NE(shown.find(note.label + " " + note_text(k)), std::string::npos)
          << "page " << n << ", note " << k << " labelled " << note.label << ": " << shown;
      EXPECT_NE(shown.find("ref" + std::to_string(k) + note.label), std::string::npos)
          << "page " << n << ", reference " << k << ": " << shown;
    }
  }
  EXPECT_EQ(notes_seen, story.notes.size());

  // poppler's pages at 144 dpi against the program's, taken down to a quarter (where the half-pixel
  // moves of poppler's snapping of glyph baselines to whole pixels average out, as for tables) and
  // cut to the band of the page from just above the notes down to the frame's foot. The same pages
  // with empty note texts (same heights, so the same layout) differ from poppler's there by the
  // notes' text; the program's own must differ by far less.
  session->add_document(DocState(noted_pages(*scope, true), std::nullopt));
  const Document bare = *session->active_doc()->document;
  Renderer renderer;
  renderer.threads = 0;
  const std::vector<std::filesystem::path> poppler_pages = pdftest::poppler_pages(file, kPages, temp_dir() / "poppler");
  for (std::uint64_t page = 0; page < kPages; ++page) {
    const std::string n = std::to_string(page + 1);
    double top = 684;
    for (const compose::PlacedNote& note : composed->frames[page].notes) top = std::min(top, note.rect.y0);
    // Half a pixel per point; the frame's text area starts 54 pt down the page and ends at 738.
    const int y0 = static_cast<int>((54 + top - 6) / 2), y1 = 738 / 2;
    const pdftest::Band band{306, y0, y1 - y0};
    const pdftest::PageQuarters quarters =
        pdftest::page_quarters(renderer, doc, bare, *session->cache, page, poppler_pages[page], temp_dir(), band);
    const long edges = pdftest::differing_pixels(quarters.theirs, quarters.ours);
    const long note_pixels = pdftest::differing_pixels(quarters.theirs, quarters.bare);
    // Each note's text (some 20 characters) accounts for 30 or more of those pixels.
    EXPECT_GT(note_pixels, 20 * static_cast<long>(composed->frames[page].notes.size())) << "page " << n;
    EXPECT_LT(edges * 5, note_pixels) << "page " << n << ": edges " << edges << ", notes " << note_pixels;
  }
}

}  // namespace notes_pdf_test
}  // namespace qv
