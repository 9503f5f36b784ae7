// The exports of a document as a user builds it, with the compiled-in fonts: the fixed-layout book
// keeps the table's cells, the footnotes and the links; characters the fonts lack are written as
// themselves and named in every export's warnings.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/base64.hpp"
#include "base/json_write.hpp"
#include "base/zip.hpp"
#include "color/swatch.hpp"
#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "doc/story/variable_marks.hpp"
#include "doc/tables/table.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"
#include "epub/tests/content_doc.hpp"
#include "epub/tests/epubcheck.hpp"
#include "file_fixture.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace export_content_test {

using filetest::shell;
using test::js;

std::filesystem::path temp_dir() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path d = filetest::scratch() / "export_content";
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

std::string member(const std::vector<std::uint8_t>& archive, std::string_view name) {
  auto a = zip::Archive::open(archive);
  if (!a) return "";
  for (std::size_t i = 0; i < a->names().size(); ++i)
    if (a->names()[i] == name)
      if (auto bytes = a->read(i)) return {bytes->begin(), bytes->end()};
  return "";
}

// xmllint on every XHTML and OPF member; the failures.
std::string lint_members(const std::vector<std::uint8_t>& archive) {
  std::string faults;
  auto a = zip::Archive::open(archive);
  if (!a) return "no archive";
  for (std::size_t i = 0; i < a->names().size(); ++i) {
    const std::string& name = a->names()[i];
    if (!name.ends_with(".xhtml") && !name.ends_with(".opf")) continue;
    const auto bytes = a->read(i);
    const auto file = temp_dir() / ("lint" + std::to_string(i) + ".xml");
    filetest::put(file, bytes ? std::string(bytes->begin(), bytes->end()) : "");
    if (std::string r = shell("xmllint --noout '" + file.string() + "'"); !r.empty()) faults += name + ": " + r;
  }
  return faults;
}

std::unique_ptr<Session> session_of(Document doc) {
  auto s = std::make_unique<Session>();
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

// The fixed layout's text layer holds the table's cells and the footnotes where the page shows
// them, and its links lie over the page (the web and mail addresses, the page link to the page's
// document); epubcheck finds nothing in it, nor in the reflowable book of the same document.
TEST(ExportEpub, FixedLayoutKeepsCellsNotesAndLinks) {
  auto s = session_of(epub::test::content_doc());
  const EngineResult<json::Value> fixed = s->execute("file.exportFixedEpub", js("{}"));
  const EngineResult<json::Value> flowing = s->execute("file.exportEpub", js("{}"));
  ASSERT_TRUE(fixed && flowing);
  for (const json::Value* r : {&*fixed, &*flowing}) {
    const json::Value* w = r->find("warnings");
    ASSERT_TRUE(w && w->if_array());
    EXPECT_EQ(json::to_compact(*w).value_or("?"), "[]");
  }
  const std::vector<std::uint8_t> book = base64::decode_lenient(*fixed->find("base64")->as_string());
  const std::string page = member(book, "OEBPS/page1.xhtml");
  for (const char* cell : epub::test::kContentCells) EXPECT_NE(page.find(cell), std::string::npos) << cell;
  EXPECT_NE(page.find("1 Footnote text here."), std::string::npos) << page;
  for (const char* item : {"1. First item", "2. Second item", "3. Third item"})
    EXPECT_NE(page.find(item), std::string::npos) << item << "\n" << page;
  for (const char* href : {"href=\"https://example.org/a?b=1&amp;c=2\"", "href=\"mailto:reader@example.org\"",
                           "href=\"page1.xhtml\""})
    EXPECT_NE(page.find(href), std::string::npos) << href << "\n" << page;
  EXPECT_NE(page.find(">the site</a>"), std::string::npos) << page;
  const std::vector<std::uint8_t> reflowable = base64::decode_lenient(*flowing->find("base64")->as_string());
  EXPECT_EQ(lint_members(book), "");
  if (!std::filesystem::exists(epub::test::kEpubcheckJar)) GTEST_SKIP() << "epubcheck is not installed (scripts/setup)";
  const std::vector<std::pair<std::string, const std::vector<std::uint8_t>*>> books = {{"content_fixed", &book},
                                                                                       {"content_reflowable", &reflowable}};
  const std::vector<std::string> reports = epub::test::epubcheck_each(books, temp_dir(), shell);
  for (std::size_t i = 0; i < books.size(); ++i) EXPECT_EQ(reports[i], "") << books[i].first;
}

// Characters the document's fonts lack are written as themselves in the HTML page and the books,
// and each export names them.
TEST(ExportHtml, MissingGlyphsAreNamedAndTheTextKept) {
  Document doc = epub::test::content_doc();
  Story hebrew = Story::with_text(StoryId{90}, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D", ParaFormat{});
  hebrew.frames = {ItemId{91}};
  Item frame(ItemId{91}, LayerId{1}, Shape::rectangle, shapes::rectangle({20, 500, 380, 580}));
  frame.content = Content(TextFrame{StoryId{90}, {}});
  make_mut(doc.spreads[0]).items.push_back(share(std::move(frame)));
  doc.stories.insert_or_assign(StoryId{90}, share(std::move(hebrew)));
  auto s = session_of(std::move(doc));
  const EngineResult<json::Value> html = s->execute("file.exportHtml", js("{}"));
  ASSERT_TRUE(html);
  // Written as the characters themselves, whatever the fonts lack.
  EXPECT_NE(html->find("text")->as_string()->find("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D"),
            std::string::npos);
  // The fixed layout composes every page; the reflowable exports name what the compositions held
  // show (a document on screen has them), composing nothing of their own.
  for (const char* command : {"file.exportFixedEpub", "file.exportHtml", "file.exportEpub"}) {
    const EngineResult<json::Value> r = s->execute(command, js("{}"));
    ASSERT_TRUE(r) << command;
    const json::Value* w = r->find("warnings");
    ASSERT_TRUE(w && w->if_array() && w->if_array()->size() == 1) << command;
    const std::string warning(*(*w->if_array())[0].as_string());
    EXPECT_TRUE(warning.starts_with("5 characters have no glyph in their fonts and are drawn as boxes (the text keeps them): ")) << warning;
    EXPECT_NE(warning.find("U+05E9 \xD7\xA9"), std::string::npos) << warning;
  }
}

// A cross-reference in the HTML page and in the fixed layout's text shows the page its target is set
// on, as the document is laid out; the reflowable book, which has no pages, leaves the page out, says
// so, and links to the target.
TEST(ExportHtml, CrossReferencesShowTheirTargetsPage) {
  Document doc;
  doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();
  doc.xref_formats = xref::default_formats();
  Story target = Story::with_text(StoryId{20}, "Target heading", ParaFormat{});
  const std::uint64_t anchor = target.insert_anchor(0, "t");
  Story from = Story::with_text(StoryId{10}, "See ", ParaFormat{});
  from.insert_xref(from.text.size(), CrossRef{anchor, "Full Paragraph & Page Number"});
  // The reference on the first page, its target on the second, each page a spread of its own.
  for (Story* story : {&from, &target}) {
    Spread spread;
    spread.id = SpreadId{story->id.value + 100};
    Page page;
    page.id = PageId{story->id.value + 101};
    page.width = 400;
    page.height = 600;
    spread.pages.push_back(page);
    const ItemId frame_id{story->id.value + 1};
    story->frames = {frame_id};
    Item frame(frame_id, LayerId{1}, Shape::rectangle, shapes::rectangle({20, 20, 380, 120}));
    frame.content = Content(TextFrame{story->id, {}});
    spread.items.push_back(share(std::move(frame)));
    doc.spreads.push_back(share(std::move(spread)));
    doc.stories.insert_or_assign(story->id, share(std::move(*story)));
  }
  auto s = session_of(std::move(doc));
  const EngineResult<json::Value> html = s->execute("file.exportHtml", js("{}"));
  const EngineResult<json::Value> book = s->execute("file.exportEpub", js("{}"));
  ASSERT_TRUE(html && book);
  const std::string link = "<a href=\"#a" + std::to_string(anchor) + "\">&quot;Target heading&quot;";
  EXPECT_NE(html->find("text")->as_string()->find(link + " on page 2</a>"), std::string::npos);
  EXPECT_EQ(json::to_compact(*html->find("warnings")).value_or("?"), "[]");
  const std::string content = member(base64::decode_lenient(*book->find("base64")->as_string()), "OEBPS/content.xhtml");
  EXPECT_NE(content.find(link + "</a>"), std::string::npos) << content;
  const json::Value* w = book->find("warnings");
  ASSERT_TRUE(w && w->if_array() && w->if_array()->size() == 1);
  EXPECT_EQ(*(*w->if_array())[0].as_string(),
            "1 page number of a cross-reference was not written (a reflowing book has no pages)");
  const EngineResult<json::Value> fixed = s->execute("file.exportFixedEpub", js("{}"));
  ASSERT_TRUE(fixed);
  const std::string first = member(base64::decode_lenient(*fixed->find("base64")->as_string()), "OEBPS/page1.xhtml");
  EXPECT_NE(first.find("See &quot;Target heading&quot; on page 2"), std::string::npos) << first;
}

// The page index composes every story holding an anchor, so the HTML page asks for it only when a
// reference, in a story's text, a note or a table cell, is in a format that shows a page; a later
// format of the same name stands for the earlier, as the page writes it. What the page says is the
// same either way.
TEST(ExportHtml, BuildsThePageIndexOnlyForReferencesShowingAPage) {
  const struct {
    const char* name;
    const char* format;
    const char* where;  // "text", "note" or "cell"
    bool redefined;     // the format defined again, after the others, without a page
    bool index;
    const char* shown;
  } cases[] = {
      {"no page", "Full Paragraph", "text", false, false, "&quot;Target heading&quot;</a>"},
      {"a page", "Full Paragraph & Page Number", "text", false, true, "&quot;Target heading&quot; on page 2</a>"},
      {"a page in a note", "Full Paragraph & Page Number", "note", false, true, "on page 2</a>"},
      {"a page in a cell", "Full Paragraph & Page Number", "cell", false, true, "on page 2</a>"},
      {"redefined without a page", "Full Paragraph & Page Number", "text", true, false, "&quot;Target heading&quot;</a>"},
  };
  for (const auto& c : cases) {
    Document doc;
    doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
    doc.swatches = swatch::default_swatches();
    doc.xref_formats = xref::default_formats();
    if (c.redefined) doc.xref_formats.push_back(XrefFormat{c.format, "\"<fullPara />\""});
    Story target = Story::with_text(StoryId{20}, "Target heading", ParaFormat{});
    const std::uint64_t anchor = target.insert_anchor(0, "t");
    Story from = Story::with_text(StoryId{10}, "See ", ParaFormat{});
    const CrossRef ref{anchor, c.format};
    if (std::string_view(c.where) == "note") {
      from.insert_note(from.text.size(), "Note ", ParaFormat{});
      Footnote note = *from.notes[0];
      note.text.insert_xref(note.text.text.size(), ref);
      from.notes.edit()[0] = share(std::move(note));
    } else if (std::string_view(c.where) == "cell") {
      Table table = Table::new_(0, 1, 1, 0, 0, 100);
      Story cell = Story::with_text(StoryId{}, "Cell ", ParaFormat{});
      cell.insert_xref(cell.text.size(), ref);
      table.cells[0].text = std::move(cell);
      from.insert_table(from.text.size(), std::move(table));
    } else {
      from.insert_xref(from.text.size(), ref);
    }
    for (Story* story : {&from, &target}) {
      Spread spread;
      spread.id = SpreadId{story->id.value + 100};
      Page page;
      page.id = PageId{story->id.value + 101};
      page.width = 400;
      page.height = 600;
      spread.pages.push_back(page);
      const ItemId frame_id{story->id.value + 1};
      story->frames = {frame_id};
      Item frame(frame_id, LayerId{1}, Shape::rectangle, shapes::rectangle({20, 20, 380, 120}));
      frame.content = Content(TextFrame{story->id, {}});
      spread.items.push_back(share(std::move(frame)));
      doc.spreads.push_back(share(std::move(spread)));
      doc.stories.insert_or_assign(story->id, share(std::move(*story)));
    }
    auto s = session_of(std::move(doc));
    const EngineResult<json::Value> html = s->execute("file.exportHtml", js("{}"));
    ASSERT_TRUE(html) << c.name;
    EXPECT_EQ(s->cache->held_xref_index(*s->active_doc()->document).has_value(), c.index) << c.name;
    const std::string text(*html->find("text")->as_string());
    EXPECT_NE(text.find(c.shown), std::string::npos) << c.name << "\n" << text;
    EXPECT_EQ(text.find("on page 2") != std::string::npos, c.index) << c.name;
    EXPECT_EQ(json::to_compact(*html->find("warnings")).value_or("?"), "[]") << c.name;
  }
}

// The fixed layout's text shows each text variable as its page does: a custom text with what the
// variable puts before it, and a running header of the first paragraph of its style on the page
// (another story's: a story is never the source of its own headers).
TEST(ExportEpub, FixedLayoutTextShowsTextVariables) {
  Document doc;
  doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();
  doc.text_variables = {TextVariable{"Edition", VarKind::Custom{"Second"}, "Ed. ", ""},
                        TextVariable{"Head", VarKind::RunningHeader{"[Basic Paragraph]"}, "", ""}};
  Spread spread;
  spread.id = SpreadId{100};
  Page page;
  page.id = PageId{101};
  page.width = 400;
  page.height = 600;
  spread.pages.push_back(page);
  for (Story story : {Story::with_text(StoryId{10}, "Chapter name", ParaFormat{}),
                      Story::with_text(StoryId{20}, "Read " + story::variable_mark(0) + " under " + story::variable_mark(1),
                                       ParaFormat{})}) {
    const ItemId frame_id{story.id.value + 1};
    story.frames = {frame_id};
    const double top = static_cast<double>(story.id.value) * 10;
    Item frame(frame_id, LayerId{1}, Shape::rectangle, shapes::rectangle({20, top, 380, top + 60}));
    frame.content = Content(TextFrame{story.id, {}});
    spread.items.push_back(share(std::move(frame)));
    doc.stories.insert_or_assign(story.id, share(std::move(story)));
  }
  doc.spreads.push_back(share(std::move(spread)));
  auto s = session_of(std::move(doc));
  const EngineResult<json::Value> fixed = s->execute("file.exportFixedEpub", js("{}"));
  ASSERT_TRUE(fixed);
  const std::string first = member(base64::decode_lenient(*fixed->find("base64")->as_string()), "OEBPS/page1.xhtml");
  EXPECT_NE(first.find("Read Ed. Second under Chapter name"), std::string::npos) << first;
}

// A PDF names the characters its fonts lack however it draws them: as the font's missing glyph with
// the text kept (a booklet too), or inside an image (a frame with a soft effect, a flattened one),
// where the file holds no text to find them by.
TEST(ExportPdf, MissingGlyphsAreNamedWhereverTheyAreDrawn) {
  const char* kHebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // שלום
  constexpr const char* kAsText = "font `Source Serif 4 Regular` has no glyph for 4 characters (\xD7\x95 \xD7\x9C \xD7\x9D \xD7\xA9)";
  constexpr const char* kInImages = "4 characters drawn into images have no glyph in their fonts and show as boxes there: U+05E9 \xD7\xA9";
  const struct Case {
    const char* name;
    const char* effect;  // a command run on the frame before the export
    const char* command;
    const char* params;
    const char* warning;  // the start of the warning naming the characters
  } cases[] = {
      {"as text", nullptr, "file.exportPdf", "{}", kAsText},
      {"a booklet", nullptr, "file.printBooklet", "{}", kAsText},
      {"with a drop shadow", R"(["object.dropShadow", {"on": true}])", "file.exportPdf", "{}", kInImages},
      {"flattened", R"(["object.opacity", {"opacity": 0.5}])", "file.exportPdf", R"({"flatten": "high"})", kInImages},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = session_of(Document{});
    ASSERT_TRUE(s->execute("file.new", js("{}")));
    const EngineResult<json::Value> made = s->execute(
        "frame.create", js(std::string(R"({"rect": [50, 50, 300, 200], "content": "text", "text": ")") + kHebrew + "\"}"));
    ASSERT_TRUE(made);
    if (c.effect) {
      const json::Value effect = js(c.effect);
      json::Value params = (*effect.if_array())[1];
      params.if_object()->insert_or_assign("ids", js("[" + std::to_string(*made->find("id")->as_u64()) + "]"));
      ASSERT_TRUE(s->execute(*(*effect.if_array())[0].as_string(), params));
    }
    const EngineResult<json::Value> pdf = s->execute(c.command, js(c.params));
    ASSERT_TRUE(pdf);
    const std::string warnings = json::to_compact(*pdf->find("warnings")).value_or("?");
    EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
  }
}

}  // namespace export_content_test
}  // namespace qv
