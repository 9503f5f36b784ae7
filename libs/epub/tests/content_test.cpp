// What a user's document holds survives the reflowable book and the HTML page: every table cell,
// note, link and list label, read back from the written XHTML; epubcheck finds nothing; Chromium
// draws the table; and what cannot be written is named with its count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/tests/tool_util.hpp"
#include "base/utf8.hpp"
#include "doc/items/item.hpp"
#include "doc/story/marks.hpp"
#include "epub/export.hpp"
#include "epub/story_html.hpp"
#include "epub/tests/content_doc.hpp"
#include "epub/tests/epub_test_util.hpp"
#include "idml/xml.hpp"
#include "images/raster.hpp"

namespace qv::epub {
namespace {

using namespace test;
namespace xml = idml::xml;

// Every element of the tree, depth first.
void walk(const xml::El& el, std::vector<const xml::El*>& out) {
  out.push_back(&el);
  for (const xml::El* c : el.elements()) walk(*c, out);
}

struct Read {
  std::vector<std::string> cells, notes, hrefs, labels;
  std::string thead;  // the header row's cell texts, joined by "|"
  std::vector<std::string> spans;  // "colspan=2" and "rowspan=2" as found
};

// What the body of an XHTML text holds: the cells of its tables, the texts of its notes
// (footnote asides and endnote items), the targets of its links and its list labels.
Read read_body(const std::string& xhtml) {
  Read r;
  const auto root = xml::parse(xhtml);
  EXPECT_TRUE(root.has_value()) << (root ? "" : root.error()) << xhtml;
  if (!root) return r;
  std::vector<const xml::El*> all;
  walk(*root, all);
  for (const xml::El* e : all) {
    const std::string_view n = e->local();
    if (n == "td" || n == "th") {
      r.cells.push_back(std::string(utf8::trim_white_space(e->text_content())));
      for (const char* a : {"colspan", "rowspan"})
        if (const auto v = e->get(a)) r.spans.push_back(std::string(a) + "=" + std::string(*v));
    }
    if (n == "thead") {
      std::vector<const xml::El*> head;
      walk(*e, head);
      for (const xml::El* c : head)
        if (c->local() == "th") r.thead += (r.thead.empty() ? "" : "|") + std::string(utf8::trim_white_space(c->text_content()));
    }
    if ((n == "aside" && e->get("id")) || (n == "li" && e->get("id").value_or("").starts_with("en-")))
      r.notes.push_back(e->text_content());
    if (n == "a")
      if (const auto h = e->get("href")) r.hrefs.push_back(std::string(*h));
    if (n == "span" && e->get("class") == std::optional<std::string_view>("label")) r.labels.push_back(e->text_content());
  }
  return r;
}

bool holds(const std::vector<std::string>& list, std::string_view what) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return s.find(what) != std::string::npos; });
}

void expect_content(const Read& r, const std::string& name) {
  for (const char* c : kContentCells) EXPECT_TRUE(holds(r.cells, c)) << name << ": cell " << c;
  for (const char* n : kContentNotes) EXPECT_TRUE(holds(r.notes, n)) << name << ": note " << n;
  for (const char* l : kContentLinks) EXPECT_TRUE(holds(r.hrefs, l)) << name << ": link " << l;
  EXPECT_EQ(r.labels, std::vector<std::string>(std::begin(kContentLabels), std::end(kContentLabels))) << name;
  EXPECT_EQ(r.thead, "Merged head|Third head") << name;
  EXPECT_EQ(r.spans, (std::vector<std::string>{"colspan=2", "rowspan=2"})) << name;
  // The link to page one leads to the section holding that page's text; notes link both ways.
  for (const char* h : {"#s0", "#fn-1", "#fnref-1", "#en-1", "#enref-1"}) EXPECT_TRUE(holds(r.hrefs, h)) << name << ": " << h;
}

// The body of the HTML page as XML: the page's head is HTML (unclosed meta elements), its body the
// same well-formed markup as the book's.
std::string html_body(const std::string& page) {
  const std::size_t from = page.find("<body>"), to = page.rfind("</body>");
  return page.substr(from, to + 7 - from);
}

TEST(ExportContent, BookAndPageKeepTablesNotesLinksAndLabels) {
  const Document doc = content_doc();
  std::vector<std::string> warnings = {"stale"};
  const auto book = export_epub(doc, EpubOptions{.language = "en"}, &warnings);
  ASSERT_TRUE(book) << book.error();
  EXPECT_EQ(warnings, std::vector<std::string>{});
  expect_content(read_body(member(*book, "OEBPS/content.xhtml")), "reflowable");
  const std::string page = export_html(doc, {}, &warnings);
  EXPECT_EQ(warnings, std::vector<std::string>{});
  expect_content(read_body(html_body(page)), "html");
  // The page names its notes with ARIA roles, the book with EPUB's own vocabulary.
  EXPECT_NE(page.find("<aside id=\"fn-1\" role=\"doc-footnote\">"), std::string::npos);
  EXPECT_NE(page.find("<section id=\"endnotes\" role=\"doc-endnotes\">"), std::string::npos);
  EXPECT_EQ(page.find("epub:type"), std::string::npos);
  EXPECT_NE(member(*book, "OEBPS/content.xhtml").find("<aside epub:type=\"footnote\" id=\"fn-1\">"), std::string::npos);

  if (!std::filesystem::exists(kEpubcheckJar)) GTEST_SKIP() << "epubcheck is not installed (scripts/setup)";
  const std::vector<std::pair<std::string, const std::vector<std::uint8_t>*>> packages = {{"content", &*book}};
  EXPECT_EQ(lint_members(*book), "");
  EXPECT_EQ(epubcheck_each(packages, qv::test::temp_dir(), qv::test::run), std::vector<std::string>{""});
}

// What the book cannot hold is named with its count: an anchored text frame (a text inside a line),
// a link to a script, a graphic frame whose file is missing; an anchored picture is written inline.
TEST(ExportContent, WhatCannotBeWrittenIsNamed) {
  Document doc = content_doc();
  add_asset(doc, 70, "dot.png", "image/png", qv::test::read_file([] {
              const auto f = qv::test::temp_dir() / "dot.png";
              qv::test::run("convert -size 2x2 xc:red png:'" + f.string() + "'");
              return f;
            }()));
  Story s = *doc.story(StoryId{100});
  s.insert_object(0, AnchoredObject(text_item(300, {0, 0, 10, 10}, 100), AnchorPosition{}));
  s.insert_object(0, AnchoredObject(text_item(301, {0, 0, 10, 10}, 100), AnchorPosition{}));
  Item pic = graphic_item(302, {0, 0, 10, 10}, 70);
  pic.alt_text = "Inline dot";
  s.insert_object(0, AnchoredObject(pic, AnchorPosition{}));
  doc.stories.insert_or_assign(StoryId{100}, share(std::move(s)));
  doc.hyperlinks.push_back({9, "script", StoryTextPlace{StoryId{100}, 0, 4}, HyperlinkDest(HyperlinkDest::Url{"\tjava\nscript:alert(1)"})});
  add_items(doc, {graphic_item(400, {20, 590, 30, 598}, 999)});
  std::vector<std::string> warnings;
  const auto book = export_epub(doc, EpubOptions{.language = "en"}, &warnings);
  ASSERT_TRUE(book);
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "1 hyperlink to a script was not written (the text is kept)",
                          "2 anchored objects were not written (only pictures can stand in the text of a book)",
                          "1 graphic frame without its file was not written",
                      }));
  const std::string content = member(*book, "OEBPS/content.xhtml");
  EXPECT_NE(content.find("<img src=\"images/70.png\" alt=\"Inline dot\"/>"), std::string::npos);
  EXPECT_EQ(content.find("script:"), std::string::npos);
  EXPECT_NE(member(*book, "OEBPS/content.opf").find("href=\"images/70.png\""), std::string::npos);
}

// A cross-reference shows its target's page where composition gave one (the HTML page's anchor
// pages). A reflowing book, which has no pages, and a target set on no page leave the page out with
// the words that lead up to it, and say so; the link to the target stays.
TEST(ExportContent, CrossReferencesShowAPageOnlyWhereOneIsKnown) {
  const std::string full = "\"<fullPara />\" on page <pageNum />";
  const std::string book = "1 page number of a cross-reference was not written (a reflowing book has no pages)";
  const std::string unknown = "1 page number of a cross-reference was not written (the target is set on no page)";
  const struct {
    const char* what;
    std::string definition;
    bool html;                        // the HTML page, else the reflowable book
    std::optional<std::string> page;  // the target's page in the page's anchor pages
    std::string shown, warning;
  } cases[] = {
      {"page known", full, true, "iv", "\"Target\" on page iv", ""},
      {"book", full, false, std::nullopt, "\"Target\"", book},
      {"target on no page", full, true, std::nullopt, "\"Target\"", unknown},
      {"only a page", "page <pageNum />", false, std::nullopt, "Target", book},
      {"page in brackets", "<paraText /> (p. <pageNum/>)", true, std::nullopt, "Target", unknown},
      {"page after a comma", "<paraText />, page <pageNum />.", false, std::nullopt, "Target.", book},
      {"page in quotation marks", "\"<paraText />\" on page \"<pageNum />\"", false, std::nullopt, "\"Target\"", book},
      {"page before the text", "<pageNum /> \u2014 <paraText />", true, "7", "7 \u2014 Target", ""},
      {"no page in the format", "<paraText />", false, std::nullopt, "Target", ""},
  };
  for (const auto& c : cases) {
    Document doc = doc_with({1});
    Story s = make_story(10, "Target\nSee ");
    const std::uint64_t anchor = s.insert_anchor(0, "t");
    s.insert_xref(s.text.size(), CrossRef{anchor, "F"});
    doc.xref_formats = {{"F", c.definition}};
    add_story(doc, std::move(s), {10, 10, 100, 100});
    std::vector<std::string> warnings;
    std::string body;
    if (c.html) {
      HtmlOptions options;
      auto& pages = options.anchor_pages.emplace();
      if (c.page) pages.emplace(anchor, *c.page);
      body = html_body(export_html(doc, options, &warnings));
    } else {
      const auto epub = export_epub(doc, EpubOptions{.language = "en"}, &warnings);
      ASSERT_TRUE(epub) << c.what;
      body = member(*epub, "OEBPS/content.xhtml");
    }
    const std::string link = "<a href=\"#a" + std::to_string(anchor) + "\">" + escape_markup(c.shown, false, true) + "</a>";
    EXPECT_NE(body.find("See " + link + "</p>"), std::string::npos) << c.what << "\n" << body;
    EXPECT_EQ(warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning}) << c.what;
  }
}

// Whether the page's export needs the pages of the anchors: only when a reference is in a format
// that shows a page, a format defined twice going by its last definition, as the reference is written.
TEST(ExportContent, AnchorPagesAreNeededOnlyForAFormatThatShowsThePage) {
  const std::string paged = "<paraText /> on page <pageNum />", plain = "<paraText />";
  const struct {
    const char* what;
    std::vector<XrefFormat> formats;
    bool shows;
  } cases[] = {
      {"the reference's format shows the page", {{"F", paged}}, true},
      {"it does not", {{"F", plain}}, false},
      {"defined again without the page", {{"F", paged}, {"G", plain}, {"F", plain}}, false},
      {"defined again with the page", {{"F", plain}, {"F", paged}}, true},
      {"only another format shows the page", {{"F", plain}, {"G", paged}}, false},
      {"no format of that name", {{"G", paged}}, false},
  };
  for (const auto& c : cases) {
    Document doc = doc_with({1});
    Story s = make_story(10, "Target\nSee ");
    const std::uint64_t anchor = s.insert_anchor(0, "t");
    s.insert_xref(s.text.size(), CrossRef{anchor, "F"});
    doc.xref_formats = c.formats;
    add_story(doc, std::move(s), {10, 10, 100, 100});
    EXPECT_EQ(shows_anchor_pages(doc), c.shows) << c.what;
  }
}

// Tables nested in cells past the nesting limit stop there, named, instead of exhausting the stack.
TEST(ExportContent, TablesNestedPastTheLimitAreNamed) {
  Story inner = Story::with_text(StoryId{}, "deepest", ParaFormat{});
  for (int depth = 0; depth < 100; ++depth) {
    Table t = Table::new_(static_cast<std::uint64_t>(depth + 1), 1, 1, 0, 0, 100);
    t.cells[0].text = std::move(inner);
    inner = Story::with_text(StoryId{}, "level", ParaFormat{});
    inner.insert_table(0, std::move(t));
  }
  Document doc = doc_with({1});
  inner.id = StoryId{100};
  add_story(doc, std::move(inner), {10, 10, 100, 100});
  std::vector<std::string> warnings;
  const std::string page = export_html(doc, {}, &warnings);
  EXPECT_EQ(warnings, std::vector<std::string>{"1 table nested too deeply was not written"});
  EXPECT_EQ(xmllint(html_body(page)), "");
}

// Chromium draws the table: its grid lines stand where the reviewed screenshot has them
// (golden/html/table.png, taken from this page).
TEST(ExportContent, ChromiumDrawsTheTable) {
  if (qv::test::run("command -v chromium").empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup)";
  const auto page = qv::test::temp_dir() / "table.html";
  qv::test::write_file(page, export_html(content_doc(), {}));
  const auto shot = qv::test::temp_dir() / "table.png";
  qv::test::run(chromium("--window-size=700,800 --screenshot='" + shot.string() + "' '" + page.string() + "'"));
  const auto px = images::decode_rgba(qv::test::read_file(shot));
  ASSERT_TRUE(px) << "no screenshot";
  // The table's borders: rows of the page where a long run of black pixels stands (the table's
  // horizontal rules; no text line draws one).
  std::size_t rules = 0;
  for (std::uint32_t y = 0; y < px->height; ++y) {
    std::uint32_t run = 0, longest = 0;
    for (std::uint32_t x = 0; x < px->width; ++x) {
      const std::uint8_t* p = px->pixels.data() + (std::size_t{y} * px->width + x) * 4;
      run = p[0] < 60 && p[1] < 60 && p[2] < 60 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    rules += longest > 100;
  }
  // Four rules: above the head, between head and body, between the two body rows (beside the tall
  // cell), and below.
  EXPECT_GE(rules, 4u);
  // For review: QV_KEEP_SCREENSHOTS names a folder the screenshot is copied to.
  if (const char* keep = std::getenv("QV_KEEP_SCREENSHOTS"))
    std::filesystem::copy_file(shot, std::filesystem::path(keep) / "table.png",
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace qv::epub
