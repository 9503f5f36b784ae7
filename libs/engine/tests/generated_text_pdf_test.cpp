// Generated text exported through "file.exportPdf" as a reader sees it: running headers, the page and
// chapter variables and cross-references on a 40-page document, read back page by page with
// pdftotext against the program's own indexes; and text bent onto a circle, drawn by MuPDF beside the
// program's own page image.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "color/swatch.hpp"
#include "compose/cache.hpp"
#include "compose/running_index.hpp"
#include "compose/xref_index.hpp"
#include "doc/document.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"
#include "file_fixture.hpp"
#include "pdf_read_fixture.hpp"
#include "fonts/fontdb.hpp"
#include "geom/shapes.hpp"
#include "render/renderer.hpp"

namespace qv {
namespace generated_text_pdf_test {

using test::js;

using filetest::put;
using filetest::shell;

using pdftest::dejavu_scope;
using pdftest::in_dejavu;
using pdftest::squeezed;

// This test's own scratch folder, inside the process's.
std::filesystem::path temp_dir() {
  static const std::filesystem::path dir = pdftest::temp_dir("generated_text");
  return dir;
}

// The exported PDF of the session's document, written to `name`.
std::filesystem::path exported(Session& s, const std::string& name) { return pdftest::exported(s, temp_dir() / name); }

const std::string kFirst = "\xEE\x84\x80";    // variable 0: the first heading on the page
const std::string kLast = "\xEE\x84\x81";     // variable 1: the last heading on the page
const std::string kChapter = "\xEE\x84\x82";  // variable 2: the chapter number
const std::string kPage = "\xEE\x80\x80";     // the current page's name

// 40 pages, each a spread of its own on parent A, whose header frame shows "first / last | page N |
// chapter 7". Story 1 runs through a frame on every page: a heading "Topic k" at the top of page k,
// "Detail k" further down every third page, and on the first 30 pages a reference to the heading
// eleven pages on ("See page N.").
Document forty_pages() {
  Document doc = test::pages_document(40, false);
  doc.swatches = swatch::default_swatches();
  Spread parent;
  parent.id = SpreadId{900};
  parent.parent = ParentInfo{"A", "A-Parent", std::nullopt};
  Page pp;
  pp.width = 612;
  pp.height = 792;
  parent.pages.push_back(pp);
  Item header(ItemId{901}, LayerId{1}, Shape::rectangle, shapes::rectangle({72, 36, 560, 60}));
  header.content = TextFrame{StoryId{2}, {}};
  parent.items.push_back(share(std::move(header)));
  doc.parents.push_back(share(std::move(parent)));
  for (std::size_t p = 0; p < 40; ++p) {
    Spread s = *doc.spreads[p];
    s.pages[0].parent = SpreadId{900};
    Item frame(ItemId{1000 + p}, LayerId{1}, Shape::rectangle, shapes::rectangle({72, 100, 540, 720}));
    frame.content = TextFrame{StoryId{1}, {}};
    s.items.push_back(share(std::move(frame)));
    doc.spreads[p] = share(std::move(s));
  }
  doc.settings.chapter_number = 7;
  doc.xref_formats = xref::default_formats();
  TextVariable first, last, chapter;
  first.name = "First";
  first.kind = VarKind::RunningHeader{"Head", Use::firstOnPage, false};
  last.name = "Last";
  last.kind = VarKind::RunningHeader{"Head", Use::lastOnPage, false};
  chapter.name = "Chapter";
  chapter.kind = VarKind::ChapterNumber{};
  doc.text_variables = {first, last, chapter};

  Story header_story = Story::with_text(StoryId{2}, kFirst + " / " + kLast + " | page " + kPage + " | chapter " + kChapter,
                                        in_dejavu());
  header_story.frames = {ItemId{901}};
  doc.stories.insert_or_assign(StoryId{2}, share(std::move(header_story)));

  Story main = Story::with_text(StoryId{1}, "", in_dejavu());
  for (std::size_t p = 0; p < 40; ++p) main.frames.edit().push_back(ItemId{1000 + p});
  std::vector<std::uint64_t> heading_anchor(40);
  std::vector<std::size_t> placeholders;
  ParaFormat body = in_dejavu();
  ParaFormat heading = in_dejavu();
  heading.style = "Head";
  heading.para.edit().start_paragraph = attrs::StartParagraph::nextFrame;
  ParaFormat detail = in_dejavu();
  detail.style = "Head";
  const auto paragraph = [&](const ParaFormat& format, const std::string& text) {
    if (!main.text.empty()) main.insert(main.text.size(), "\n");
    main.paras.back() = format;
    main.insert(main.text.size(), text);
  };
  std::uint64_t largest = 0;
  for (std::size_t p = 0; p < 40; ++p) {
    paragraph(heading, "Topic " + std::to_string(p + 1));
    heading_anchor[p] = main.insert_anchor(main.text.size() - ("Topic " + std::to_string(p + 1)).size(), "topic", largest);
    largest = heading_anchor[p];
    paragraph(body, "Body text of the topic, long enough to run over a line or two of the frame as set here.");
    if (p % 3 == 0) {
      paragraph(detail, "Detail " + std::to_string(p + 1));
      paragraph(body, "More words under the detail heading.");
    }
    if (p < 30) {
      paragraph(body, "See @.");
      placeholders.push_back(main.text.size() - 2);
    }
  }
  for (std::size_t i = placeholders.size(); i-- > 0;) {
    main.delete_(placeholders[i], placeholders[i] + 1);
    main.insert_xref(placeholders[i], CrossRef{heading_anchor[(i + 11) % 40], "Page Number"});
  }
  doc.stories.insert_or_assign(StoryId{1}, share(std::move(main)));
  return doc;
}

TEST(GeneratedTextPdf, HeadersVariablesAndReferencesOnEveryPage) {
  if (std::system("command -v pdftotext >/dev/null") != 0) GTEST_SKIP() << "no pdftotext";
  const std::optional<std::uint32_t> scope = dejavu_scope();
  if (!scope) GTEST_SKIP() << "no DejaVu Sans in /usr/share/fonts/truetype/dejavu";
  Document forty = forty_pages();
  forty.font_scope = *scope;
  auto session = std::make_unique<Session>();
  session->add_document(DocState(std::move(forty), std::nullopt));
  const std::filesystem::path file = exported(*session, "forty.pdf");
  const Document& doc = *session->active_doc()->document;
  const auto running = session->cache->running_index(doc);
  const auto xrefs = session->cache->xref_index(doc);
  ASSERT_TRUE(running && xrefs);
  const Story& main = *doc.story(StoryId{1});
  ASSERT_EQ(main.xrefs.size(), 30u);
  for (std::uint64_t p = 0; p < 40; ++p) {
    const std::string shown = squeezed(
        shell("pdftotext -f " + std::to_string(p + 1) + " -l " + std::to_string(p + 1) + " '" + file.string() + "' -"));
    const std::string first = running->value("Head", false, Use::firstOnPage, p);
    const std::string last = running->value("Head", false, Use::lastOnPage, p);
    EXPECT_EQ(first, "Topic " + std::to_string(p + 1));
    EXPECT_EQ(last, p % 3 == 0 ? "Detail " + std::to_string(p + 1) : first);
    const std::string header = first + " / " + last + " | page " + std::to_string(p + 1) + " | chapter 7";
    EXPECT_NE(shown.find(header), std::string::npos) << "page " << p + 1 << ": " << shown;
    if (p < 30) {
      // The reference of page p points at the heading of page p + 11 (mod 40), as the index says.
      const auto target = xrefs->pages.find(main.xrefs[p]->target);
      ASSERT_NE(target, xrefs->pages.end()) << p;
      EXPECT_EQ(target->second.page, (p + 11) % 40);
      EXPECT_NE(shown.find("See page " + target->second.name + "."), std::string::npos) << "page " << p + 1 << ": " << shown;
    }
  }
}

// A reference showing a long paragraph, its text broken over several lines of a narrow frame and on
// into the frame on the next page: the export reads back as the same words typed in its place, each
// once and in order, the reference's line breaks and the page's among them.
TEST(GeneratedTextPdf, AReferenceBrokenOverLinesAndPagesReadsAsItsText) {
  if (std::system("command -v pdftotext >/dev/null") != 0) GTEST_SKIP() << "no pdftotext";
  const std::optional<std::uint32_t> scope = dejavu_scope();
  if (!scope) GTEST_SKIP() << "no DejaVu Sans in /usr/share/fonts/truetype/dejavu";
  Document doc = test::pages_document(2, false);
  doc.font_scope = *scope;
  doc.swatches = swatch::default_swatches();
  doc.xref_formats = xref::default_formats();
  const std::string shown =
      "The paragraph the reference shows runs on over many lines of the narrow frame and on to the next "
      "page, where its last words are set before the words after it.";
  // Story 1 in a frame two lines deep on page 1 and one on page 2; story 2, the paragraph shown, below
  // it on page 2.
  for (std::size_t p = 0; p < 2; ++p) {
    Spread s = *doc.spreads[p];
    Item frame(ItemId{100 + p}, LayerId{1}, Shape::rectangle, shapes::rectangle({72, 100, 252, p == 0 ? 130.0 : 400.0}));
    frame.content = TextFrame{StoryId{1}, {}};
    s.items.push_back(share(std::move(frame)));
    if (p == 1) {
      Item target(ItemId{200}, LayerId{1}, Shape::rectangle, shapes::rectangle({72, 500, 540, 700}));
      target.content = TextFrame{StoryId{2}, {}};
      s.items.push_back(share(std::move(target)));
    }
    doc.spreads[p] = share(std::move(s));
  }
  Story target = Story::with_text(StoryId{2}, shown, in_dejavu());
  target.frames = {ItemId{200}};
  const std::uint64_t anchor = target.insert_anchor(0, "shown");
  Story story = Story::with_text(StoryId{1}, "See  and the words after it.", in_dejavu());
  story.frames = {ItemId{100}, ItemId{101}};
  story.insert_xref(4, CrossRef{anchor, "Paragraph Text"});
  doc.stories.insert_or_assign(StoryId{2}, share(std::move(target)));
  doc.stories.insert_or_assign(StoryId{1}, share(std::move(story)));

  auto session = std::make_unique<Session>();
  session->add_document(DocState(std::move(doc), std::nullopt));
  // The reference's text begins on page 1 and goes on, inside it, at the top of page 2.
  const compose::ComposedRef composed = session->cache->get(*session->active_doc()->document, StoryId{1});
  ASSERT_TRUE(composed && composed->frames.size() == 2);
  ASSERT_FALSE(composed->frames[0].lines.empty());
  ASSERT_FALSE(composed->frames[1].lines.empty());
  EXPECT_GT(composed->frames[0].lines.size(), 1u);
  EXPECT_LT(composed->frames[1].lines[0].start, composed->frames[0].lines.back().end);
  const std::filesystem::path file = exported(*session, "broken_reference.pdf");
  const std::string read = squeezed(shell("pdftotext '" + file.string() + "' -"));
  // The format shows the paragraph in quotation marks.
  const std::string want = "See \"" + shown + "\" and the words after it.";
  // Page 2 shows the paragraph itself after the story's last line.
  EXPECT_EQ(read.substr(0, want.size()), want) << read;
}

// A circle with its text on the path: MuPDF's drawing of the export and the program's page image
// differ only in edge pixels, where the unbent text (set along a straight line) would differ in
// thousands.
TEST(GeneratedTextPdf, TextOnACircleDrawsAsRendered) {
  if (std::system("command -v mutool >/dev/null && command -v compare >/dev/null") != 0) GTEST_SKIP() << "no mutool";
  const std::optional<std::uint32_t> scope = dejavu_scope();
  if (!scope) GTEST_SKIP() << "no DejaVu Sans in /usr/share/fonts/truetype/dejavu";
  Document doc = test::pages_document(1, false);
  doc.font_scope = *scope;
  doc.swatches = swatch::default_swatches();
  // An RGB ink, which MuPDF and the page renderer both show as it stands (process black goes through
  // colour management in one and not in the other).
  doc.swatches.push_back(Swatch{"Ink", SwatchValue::Color{Color::rgb(0, 0, 0)}});
  Spread s = *doc.spreads[0];
  Item circle(ItemId{500}, LayerId{1}, Shape::oval, shapes::ellipse({156, 246, 456, 546}));
  TextFrameOptions options;
  options.path = PathType{};
  circle.content = TextFrame{StoryId{1}, options};
  s.items.push_back(share(std::move(circle)));
  doc.spreads[0] = share(std::move(s));
  ParaFormat ink = in_dejavu(24);
  ink.chars.edit().fill = std::string("Ink");
  Story story = Story::with_text(StoryId{1}, "Text that runs around a circle, bent onto its path, glyph by glyph.", ink);
  story.frames = {ItemId{500}};
  doc.stories.insert_or_assign(StoryId{1}, share(std::move(story)));

  auto session = std::make_unique<Session>();
  session->add_document(DocState(doc, std::nullopt));
  const std::filesystem::path file = exported(*session, "circle.pdf");
  const std::string theirs = (temp_dir() / "circle_mutool.png").string();
  const std::string drawn = shell("mutool draw -q -r 72 -o '" + theirs + "' '" + file.string() + "'");
  ASSERT_EQ(drawn.find("error"), std::string::npos) << drawn;

  Renderer renderer;
  renderer.threads = 0;
  const auto rendered = [&](const Document& d, const std::string& name) {
    const std::optional<Rendered> ours = renderer.render_page(d, *session->cache, 0, false, 1, RenderOptions{.print_only = true});
    const std::filesystem::path path = temp_dir() / name;
    if (ours) put(path, ours->to_png());
    return path.string();
  };
  const auto differing = [](const std::string& a, const std::string& b) {
    const std::string out = shell("compare -metric AE -fuzz 2% '" + a + "' '" + b + "' null:");
    return std::strtol(out.c_str(), nullptr, 10);
  };
  const std::string ours = rendered(doc, "circle_ours.png");
  const long edge = differing(theirs, ours);
  // Without its text the page differs from MuPDF's drawing by every pixel of the glyphs.
  Document bare = doc;
  Story empty = *bare.story(StoryId{1});
  empty.delete_(0, empty.text.size());
  bare.stories.insert_or_assign(StoryId{1}, share(std::move(empty)));
  const long glyphs = differing(theirs, rendered(bare, "circle_bare.png"));
  EXPECT_GT(glyphs, 3000);
  EXPECT_LT(edge * 4, glyphs) << "edge " << edge << ", glyphs " << glyphs;
}

}  // namespace generated_text_pdf_test
}  // namespace qv
