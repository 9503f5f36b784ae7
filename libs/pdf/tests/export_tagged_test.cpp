// Tagged export: story paragraphs and headings in reading order, figures with their alternative
// text, artifacts for everything else, read back by poppler and qpdf.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "pdf/tests/export_util.hpp"
#include "pdf/transitions.hpp"

namespace qv::pdf {
namespace {

using export_test::count_of;

namespace export_tagged {

PdfOptions tagged_options(bool tagged = true) {
  PdfOptions o = export_test::plain_options();
  o.tagged = tagged;
  return o;
}

std::string written(const ExportReport& report) {
  static int n = 0;
  const auto path = test::temp_dir() / ("tagged_" + std::to_string(++n) + ".pdf");
  test::write_file(path, report.bytes);
  return path.string();
}

// A text frame on spread `spread` whose paragraphs take the paragraph styles given (by name).
StoryId text_frame(qv::Document& doc, std::size_t spread, const qv::Rect& r, std::string_view text,
                   const std::vector<std::string>& styles = {}) {
  const auto added = doc.add_text_frame(SpreadRef::doc(spread), r, export_test::kLayer, text, ParaFormat{});
  EXPECT_TRUE(added);
  if (!added) return StoryId{};
  Story* story = doc.story_mut(added->second);
  for (std::size_t p = 0; p < styles.size() && p < story->paras.size(); ++p) story->paras[p].style = styles[p];
  return added->second;
}

void tag_style(qv::Document& doc, const std::string& style, const std::string& tag) {
  doc.styles_mut().export_tags["p:" + style] = styles::ExportTag{tag, ""};
}

// pdfinfo's element lines (its text lines dropped), each without its indent.
std::vector<std::string> roles(const std::string& struct_out) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < struct_out.size()) {
    std::size_t end = struct_out.find('\n', at);
    if (end == std::string::npos) end = struct_out.size();
    std::string line = struct_out.substr(at, end - at);
    at = end + 1;
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos || line[first] == '"' || line[first] == '/') continue;
    line = line.substr(first);
    if (const std::size_t sp = line.find(' '); sp != std::string::npos) line.resize(sp);
    if (line.ends_with(':')) line.pop_back();  // an element with attributes
    out.push_back(line);
  }
  return out;
}

// A picture frame (its asset need not exist for its tagging).
Item picture(std::uint64_t id, const qv::Rect& r) {
  Item frame = export_test::rect_item(id, r);
  frame.content = Graphic{AssetId{id}, {r.x1 - r.x0, r.y1 - r.y0}, Affine::translate(r.x0, r.y0)};
  return frame;
}

}  // namespace export_tagged

using export_tagged::picture;
using export_tagged::roles;
using export_tagged::tagged_options;
using export_tagged::text_frame;
using export_tagged::written;

TEST(ExportTagged, HeadingsQuotationsAndParagraphsFromExportTags) {
  qv::Document doc = export_test::doc_with({1}, 400, 600);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"h1", "H1"}, {"h2", "H2"}, {"h3", "H3"}, {"h4", "H4"}, {"h5", "H5"}, {"h6", "H6"}, {"h0", "H1"},
      {"h9", "H6"}, {"hx", "H1"}, {"blockquote", "BlockQuote"}, {"", "P"}, {"h10", "P"}, {"H2", "P"}};
  std::string text;
  std::vector<std::string> styles;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (i > 0) text += "\n";
    text += "  Para " + std::to_string(i) + " ";
    if (i == 0) text += "\xEE\x80\x85";  // a marker, never part of a title
    styles.push_back("S" + std::to_string(i));
    export_tagged::tag_style(doc, styles.back(), cases[i].first);
  }
  text_frame(doc, 0, {10, 10, 390, 590}, text, styles);
  const export_test::Exported out = export_test::run_export(doc, tagged_options());
  ASSERT_FALSE(out.report.bytes.empty()) << out.text;
  EXPECT_TRUE(out.report.warnings.empty()) << out.report.warnings.front();
  const std::string file = written(out.report);
  std::vector<std::string> want = {"Document"};
  for (const auto& c : cases) want.push_back(c.second);
  EXPECT_EQ(roles(test::run("pdfinfo -struct " + file)), want);
  // Each element holds its paragraph's text; a heading's title is the text trimmed.
  const std::string with_text = test::run("pdfinfo -struct-text " + file);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_NE(with_text.find("Para " + std::to_string(i)), std::string::npos) << with_text;
  }
  EXPECT_NE(out.text.find("/S/H1/P"), std::string::npos);
  EXPECT_NE(out.text.find("/T(Para 0)"), std::string::npos) << out.text.substr(out.text.find("/S/H1"), 120);
  const std::string json = test::run("qpdf --json --json-key=qpdf " + file);
  EXPECT_NE(json.find("\"/StructParents\": 0"), std::string::npos);
  EXPECT_NE(json.find("\"/Marked\": true"), std::string::npos);
}

TEST(ExportTagged, UntaggedWritesNoTreeAndNoSectionAndTheSameText) {
  qv::Document doc = export_test::doc_with({1}, 300, 200);
  text_frame(doc, 0, {10, 10, 290, 190}, "One paragraph.\nAnother one.");
  Item box = export_test::rect_item(500, {20, 150, 80, 180}, "R");
  box.alt_text = "A red box";
  export_test::add_items(doc, {std::move(box)});
  const export_test::Exported plain = export_test::run_export(doc, tagged_options(false));
  for (const char* absent : {"MCID", "Artifact", "StructTreeRoot", "MarkInfo", "StructParents"}) {
    EXPECT_EQ(plain.text.find(absent), std::string::npos) << absent;
  }
  const export_test::Exported tagged = export_test::run_export(doc, tagged_options());
  EXPECT_EQ(test::run("pdftotext " + written(tagged.report) + " -"), test::run("pdftotext " + written(plain.report) + " -"));
  EXPECT_EQ(roles(test::run("pdfinfo -struct " + written(tagged.report))),
            (std::vector<std::string>{"Document", "P", "P", "Figure"}));
  EXPECT_NE(tagged.text.find("/S/Figure"), std::string::npos);
  EXPECT_NE(tagged.text.find("/Alt(A red box)"), std::string::npos);
}

// A story threaded from page 1 to page 3 is one entry where its first frame is drawn; its first
// paragraph, split across both frames, is one element with the runs of both pages.
TEST(ExportTagged, ThreadedStoryAcrossPagesIsOneStoryInTheTree) {
  qv::Document doc = export_test::doc_with({1, 1, 1}, 300, 200);
  const StoryId story = text_frame(doc, 0, {10, 10, 290, 30},
                                   "First paragraph begins on one page and goes on where the thread takes it.\nSecond.");
  const auto second = doc.add_text_frame(SpreadRef::doc(2), {10, 10, 290, 190}, export_test::kLayer, "", ParaFormat{});
  ASSERT_TRUE(second);
  const Story* s = doc.story(story);
  ASSERT_TRUE(s != nullptr && !s->frames.empty());
  ASSERT_TRUE(doc.thread(s->frames.front(), second->first));
  // A figure on page 2 comes between the story's entry and nothing else: the story is first.
  Item box = export_test::rect_item(500, {20, 20, 80, 80}, "R");
  box.alt_text = "Box";
  export_test::add_items(doc, {std::move(box)}, 1);
  const export_test::Exported out = export_test::run_export(doc, tagged_options());
  ASSERT_FALSE(out.report.bytes.empty()) << out.text;
  const std::string file = written(out.report);
  EXPECT_EQ(roles(test::run("pdfinfo -struct " + file)), (std::vector<std::string>{"Document", "P", "P", "Figure"}));
  const std::string with_text = test::run("pdfinfo -struct-text " + file);
  const std::size_t first = with_text.find("First paragraph");
  ASSERT_NE(first, std::string::npos) << with_text;
  EXPECT_NE(with_text.find("thread takes it", first), std::string::npos) << with_text;
  EXPECT_NE(out.text.find("<</Type/MCR/Pg"), std::string::npos);  // a run of page 3 in page 1's element
}

// Pictures are figures, described or not, unless marked as artifacts; a plain group of a text frame
// and a picture is all artifacts unless the group is described, when it is one figure.
TEST(ExportTagged, FiguresAndArtifactsOfSpreadItems) {
  qv::Document doc = export_test::doc_with({1}, 400, 300);
  Item plain = picture(600, {10, 10, 50, 50});
  Item skipped = picture(601, {60, 10, 100, 50});
  skipped.export_options.artifact = true;
  auto group_of = [&](std::uint64_t id, std::string alt) {
    qv::Document scratch = export_test::doc_with({1}, 400, 300);
    text_frame(scratch, 0, {10, 100, 200, 140}, "Caption inside a group");
    std::vector<Item> members;
    for (const Shared<Item>& it : scratch.spreads[0]->items) members.push_back(*it);
    members.push_back(picture(id + 1, {210, 100, 250, 140}));
    Item g = export_test::group_item(id, std::move(members));
    g.alt_text = std::move(alt);
    return std::pair{std::move(g), std::move(scratch)};
  };
  auto [bare, bare_doc] = group_of(700, "");
  export_test::add_items(doc, {std::move(plain), std::move(skipped), std::move(bare)});
  for (const auto& [id, story] : bare_doc.stories) doc.stories.insert_or_assign(id, story);
  const export_test::Exported out = export_test::run_export(doc, tagged_options());
  ASSERT_FALSE(out.report.bytes.empty()) << out.text;
  EXPECT_EQ(roles(test::run("pdfinfo -struct " + written(out.report))), (std::vector<std::string>{"Document", "Figure"}));
  EXPECT_EQ(out.text.find("/Alt"), std::string::npos);
  EXPECT_EQ(count_of(out.text, "/Artifact BMC"), 2u);  // the marked picture and the group
  EXPECT_EQ(count_of(out.text, "MCID"), 1u);           // the picture's section

  qv::Document described = export_test::doc_with({1}, 400, 300);
  auto [group, group_doc] = group_of(800, "A captioned picture");
  export_test::add_items(described, {std::move(group)});
  for (const auto& [id, story] : group_doc.stories) described.stories.insert_or_assign(id, story);
  const export_test::Exported fig = export_test::run_export(described, tagged_options());
  ASSERT_FALSE(fig.report.bytes.empty()) << fig.text;
  EXPECT_EQ(roles(test::run("pdfinfo -struct " + written(fig.report))), (std::vector<std::string>{"Document", "Figure"}));
  EXPECT_NE(fig.text.find("/Alt(A captioned picture)"), std::string::npos);
  EXPECT_EQ(count_of(fig.text, "/Span<</MCID"), 0u);  // the caption is the figure's content, no paragraph
}

// Parent-page items are page artifacts on every page; printer's marks are artifacts.
TEST(ExportTagged, ParentItemsArePageArtifactsAndMarksArtifacts) {
  qv::Document doc = export_test::doc_with({1, 1, 1}, 300, 200);
  export_test::add_parent_text(doc, 300, 200, {10, 170, 290, 190}, "Running head \xEE\x80\x80");
  text_frame(doc, 1, {10, 10, 290, 100}, "Body of page two.");
  PdfOptions o = tagged_options();
  o.marks.crop = true;
  const export_test::Exported out = export_test::run_export(doc, o);
  ASSERT_FALSE(out.report.bytes.empty()) << out.text;
  EXPECT_EQ(count_of(out.text, "/Artifact<</Type/Pagination>>BDC"), 3u);
  EXPECT_EQ(count_of(out.text, "/Artifact BMC"), 3u);  // the crop marks of each page
  const std::string file = written(out.report);
  EXPECT_EQ(roles(test::run("pdfinfo -struct " + file)), (std::vector<std::string>{"Document", "P"}));
  const std::string with_text = test::run("pdfinfo -struct-text " + file);
  EXPECT_EQ(with_text.find("Running head"), std::string::npos) << with_text;
  // Only the page with structure content has a parent-tree key.
  EXPECT_EQ(count_of(out.text, "/StructParents"), 1u);
}

// In page mode each page of a spread draws the whole spread clipped: a frame across the spine has
// its lines on both sheets, and each line is content of the sheet it lies on only.
TEST(ExportTagged, FrameAcrossTheSpineIsReadOnce) {
  qv::Document doc = export_test::doc_with({2}, 200, 200);
  text_frame(doc, 0, {20, 20, 380, 60}, "Across the spine");
  text_frame(doc, 0, {20, 100, 380, 140}, "A second line of text");
  const export_test::Exported out = export_test::run_export(doc, tagged_options());
  ASSERT_FALSE(out.report.bytes.empty()) << out.text;
  const std::string with_text = test::run("pdfinfo -struct-text " + written(out.report));
  for (const char* once : {"Across", "second"}) {
    EXPECT_EQ(count_of(with_text, once), 1u) << with_text;
  }
}

// The edits of a written file copy page dictionaries and the catalog whole: the structure tree, each
// page's key into it and the page's other entries survive every one of them.
TEST(ExportTagged, EditsOfTheWrittenFileKeepTheTree) {
  qv::Document doc = export_test::doc_with({1, 1}, 300, 200);
  text_frame(doc, 0, {10, 10, 290, 100}, "On page one.");
  text_frame(doc, 1, {10, 10, 290, 100}, "On page two.");
  const export_test::Exported out = export_test::run_export(doc, tagged_options());
  ASSERT_FALSE(out.report.bytes.empty()) << out.text;
  const std::vector<std::optional<std::string>> entries = {std::string("/Dur 3"), std::string("/Dur 4")};
  const std::vector<std::optional<PageTransition>> trans = {PageTransition{}, PageTransition{}};
  struct Edit {
    const char* name;
    std::optional<std::vector<std::uint8_t>> bytes;
  };
  const std::vector<Edit> edits = {
      {"page entries", transitions::add_page_entries(out.report.bytes, entries)},
      {"transitions", transitions::add_transitions(out.report.bytes, trans)},
      {"blend space", transitions::add_blend_space(out.report.bytes, {true, true}, true)},
      {"viewer settings", transitions::add_catalog_entries(out.report.bytes, "/PageMode/UseOutlines")},
  };
  for (const Edit& e : edits) {
    ASSERT_TRUE(e.bytes) << e.name;
    EXPECT_EQ(export_test::qpdf_problems(*e.bytes), "") << e.name;
    const std::string file = written(ExportReport{*e.bytes, {}, 2});
    const std::string json = test::run("qpdf --json --json-key=pages --json-key=qpdf " + file);
    EXPECT_EQ(count_of(json, "\"/StructParents\""), 2u) << e.name;
    EXPECT_EQ(count_of(json, "\"/StructTreeRoot\": \""), 1u) << e.name;
    EXPECT_EQ(roles(test::run("pdfinfo -struct " + file)), (std::vector<std::string>{"Document", "P", "P"})) << e.name;
  }
}

// 10,000 described items and a group of 64 levels each described: one figure per item, the deep
// group one figure (its members' descriptions are inside it), and a valid file.
TEST(ExportTagged, ManyFiguresAndDeepDescribedGroups) {
  qv::Document doc = export_test::doc_with({1}, 1000, 1000);
  std::vector<Item> items;
  for (std::uint64_t i = 0; i < 10000; ++i) {
    const double x = static_cast<double>(i % 100) * 10, y = static_cast<double>(i / 100) * 10;
    Item box = export_test::rect_item(10000 + i, {x, y, x + 8, y + 8}, "R");
    box.alt_text = "Box " + std::to_string(i);
    items.push_back(std::move(box));
  }
  Item deep = export_test::rect_item(30000, {0, 0, 5, 5}, "B");
  for (std::uint64_t d = 0; d < 64; ++d) {
    std::vector<Item> one;
    one.push_back(std::move(deep));
    deep = export_test::group_item(30001 + d, std::move(one));
    deep.alt_text = "Level " + std::to_string(d);
  }
  items.push_back(std::move(deep));
  export_test::add_items(doc, std::move(items));
  const export_test::Exported out = export_test::run_export(doc, tagged_options());
  ASSERT_FALSE(out.report.bytes.empty()) << out.text;
  EXPECT_EQ(count_of(out.text, "/S/Figure"), 10001u);
  EXPECT_NE(out.text.find("/Alt(Level 63)"), std::string::npos);
  EXPECT_EQ(out.text.find("/Alt(Level 62)"), std::string::npos);
  EXPECT_EQ(count_of(out.text, "BDC\n"), count_of(out.text, "EMC\n"));
}

// One story of 100,000 paragraphs threaded through 1,000 frames, one a page: every paragraph one
// element and a valid file.
TEST(ExportTagged, LongStoryThroughManyFrames) {
  constexpr std::size_t kFrames = 1000, kParas = 100000;
  qv::Document doc = export_test::doc_with(std::vector<std::size_t>(kFrames, 1), 300, 2400);
  std::string text;
  text.reserve(kParas * 3);
  for (std::size_t i = 0; i < kParas; ++i) text += i + 1 < kParas ? "a\n" : "a";
  const StoryId story = text_frame(doc, 0, {0, 0, 300, 2400}, text);
  std::vector<ItemId> frames{doc.story(story)->frames.front()};
  for (std::size_t p = 1; p < kFrames; ++p) {
    const auto added = doc.add_text_frame(SpreadRef::doc(p), {0, 0, 300, 2400}, export_test::kLayer, "", ParaFormat{});
    ASSERT_TRUE(added);
    ASSERT_TRUE(doc.thread(frames.back(), added->first));
    frames.push_back(added->first);
  }
  const export_test::Exported out = export_test::run_export(doc, tagged_options());
  ASSERT_FALSE(out.report.bytes.empty()) << out.text;
  EXPECT_EQ(count_of(out.text, "/S/P/"), kParas);
  EXPECT_EQ(count_of(out.text, "BDC\n"), count_of(out.text, "EMC\n"));
}

// PDF.js, a reader of its own, finds the same tree: each page's elements with their roles, the
// figure's alternative text and each element's text.
TEST(ExportTagged, ReadByPdfJs) {
  qv::Document doc = export_test::doc_with({1, 1}, 400, 300);
  export_tagged::tag_style(doc, "Head", "h1");
  export_tagged::tag_style(doc, "Quote", "blockquote");
  text_frame(doc, 0, {10, 10, 390, 200}, "Chapter one\nThe first paragraph.\nA quoted line.",
             {"Head", "Body", "Quote"});
  text_frame(doc, 1, {10, 10, 390, 200}, "On the second page.");
  Item figure = picture(900, {20, 220, 80, 280});
  figure.alt_text = "A grey square \xC3\xA9t\xC3\xA9";  // "été": a text string beyond ASCII
  export_test::add_items(doc, {std::move(figure)});
  const export_test::Exported out = export_test::run_export(doc, tagged_options());
  ASSERT_FALSE(out.report.bytes.empty()) << out.text;
  const std::string said = test::run("node " QV_PDFJS_STRUCT_SCRIPT " " QV_NPM_DIR "/pdfjs-dist " + written(out.report));
  const auto read = json::parse(said);
  ASSERT_TRUE(read) << said;
  EXPECT_EQ(read->find("marked")->as_bool(), std::optional<bool>(true)) << said;
  const json::Array* pages = read->find("pages")->if_array();
  ASSERT_TRUE(pages != nullptr && pages->size() == 2) << said;
  // An element's role, Alt text and text, in tree order, "role[alt]: text".
  const auto lines = [](const json::Value& tree) {
    std::vector<std::string> found;
    const auto walk = [&](const auto& self, const json::Value& node) -> std::string {
      if (const json::Value* c = node.find("content")) return std::string(c->as_string().value_or(""));
      std::string text;
      const json::Array* children = node.find("children") ? node.find("children")->if_array() : nullptr;
      std::string line = std::string(node.find("role")->as_string().value_or("?"));
      if (const json::Value* alt = node.find("alt")) line += "[" + std::string(alt->as_string().value_or("")) + "]";
      const std::size_t at = found.size();
      found.push_back(line);
      for (const json::Value& child : children ? *children : json::Array{}) {
        const std::string t = self(self, child);
        if (!t.empty()) text += (text.empty() ? "" : " ") + t;
      }
      if (!text.empty()) found[at] += ": " + text;
      return "";
    };
    walk(walk, tree);
    return found;
  };
  EXPECT_EQ(lines((*pages)[0]), (std::vector<std::string>{"Root", "Document", "H1: Chapter one", "P: The first paragraph.",
                                                           "BlockQuote: A quoted line.", "Figure[A grey square \xC3\xA9t\xC3\xA9]"}))
      << said;
  EXPECT_EQ(lines((*pages)[1]), (std::vector<std::string>{"Root", "Document", "P: On the second page."})) << said;
}


namespace export_tagged {

// A page with a story holding a footnote, a hyperlink and a table (a header row, a body row whose
// first two cells are merged), an endnote collected in a story of its own on the same page, and a
// button: what assistive software is to find of each.
qv::Document content_document() {
  qv::Document doc = export_test::doc_with({1}, 400, 600);
  const StoryId story = text_frame(doc, 0, {10, 10, 390, 400}, "Read the guide online now.\nAfter the table.");
  Story* s = doc.story_mut(story);
  Table t = Table::new_(900, 2, 3, 1, 0, 360);
  const char* texts[] = {"Region", "Sales", "Growth", "North merged", "", "4%", "South", "12", "7%"};
  for (std::size_t i = 0; i < 9; ++i) t.cells[i].text = Cell::with_text(texts[i], ParaFormat{}).text;
  t.cells[3].col_span = 2;
  s->insert_table(s->text.find('\n') + 1, std::move(t));
  s->insert_note(s->text.find(" online"), "Footnote about the guide.", ParaFormat{});
  s->insert_endnote(s->text.find(" now"), "Endnote with the source.", ParaFormat{});
  const auto notes = doc.add_text_frame(SpreadRef::doc(0), {10, 420, 390, 590}, export_test::kLayer, "", ParaFormat{});
  EXPECT_TRUE(notes);
  if (notes) {
    doc.endnote_story = notes->second;
    doc.sync_endnote_story();
  }
  const std::size_t guide = doc.story(story)->text.find("guide");
  doc.hyperlinks.push_back(Hyperlink{.id = 1, .name = "Guide", .source = StoryTextPlace{story, guide, guide + 5},
                                     .dest = HyperlinkDest::Url{"https://example.org/guide"}});
  Item b = export_test::rect_item(700, {300, 560, 380, 590});
  b.button = ButtonAction{ButtonAction::GoToUrl{"https://example.org"}};
  b.name = "Home";
  export_test::add_items(doc, {std::move(b)});
  return doc;
}

}  // namespace export_tagged

// Tables, notes and links are in the tree, with their texts, and the file names its language.
TEST(ExportTagged, TablesNotesLinksAndTheLanguage) {
  const qv::Document doc = export_tagged::content_document();
  const export_test::Exported out = export_test::run_export(doc, tagged_options());
  ASSERT_FALSE(out.report.bytes.empty()) << out.text;
  EXPECT_EQ(export_test::qpdf_problems(out.report.bytes), "");
  const std::string file = written(out.report);
  const std::string structure = test::run("pdfinfo -struct " + file);
  const std::vector<std::string> got = roles(structure);
  const auto count = [&](const std::string& role) { return std::count(got.begin(), got.end(), role); };
  EXPECT_EQ(count("Table"), 1);
  EXPECT_EQ(count("THead"), 1);
  EXPECT_EQ(count("TBody"), 1);
  EXPECT_EQ(count("TR"), 3);
  EXPECT_EQ(count("TH"), 3) << structure;
  EXPECT_EQ(count("TD"), 5);  // the merged cell once
  EXPECT_EQ(count("Note"), 2);
  EXPECT_EQ(count("Link"), 2);
  const std::string with_text = test::run("pdfinfo -struct-text " + file);
  for (const char* text : {"Region", "Growth", "North merged", "South", "7%", "Footnote about the guide.",
                           "Endnote with the source.", "After the table."}) {
    EXPECT_NE(with_text.find(text), std::string::npos) << text << "\n" << with_text;
  }
  // The merged cell spans two columns; header cells head their columns.
  EXPECT_NE(out.text.find("/A<</O/Table/ColSpan 2>>"), std::string::npos);
  EXPECT_NE(out.text.find("/S/TH"), std::string::npos);
  EXPECT_NE(out.text.find("/Scope/Column"), std::string::npos);
  // Each link annotation is in the tree through an object reference, and names its element.
  const std::string json = test::run("qpdf --json --json-key=qpdf " + file);
  EXPECT_NE(json.find("\"/Lang\": \"u:en-US\""), std::string::npos) << json.substr(0, 2000);
  EXPECT_NE(json.find("\"/Type\": \"/OBJR\""), std::string::npos);
  EXPECT_NE(json.find("\"/StructParent\": "), std::string::npos);
  EXPECT_NE(json.find("\"/IDTree\""), std::string::npos);
  // Table and note text is no longer hidden as artifacts, and it is read once.
  const std::size_t first = with_text.find("Footnote about");
  EXPECT_EQ(with_text.find("Footnote about", first + 1), std::string::npos);
}

// The language is that of the default paragraph style.
TEST(ExportTagged, LanguageOfTheDefaultParagraphStyle) {
  qv::Document doc = export_test::doc_with({1}, 300, 200);
  text_frame(doc, 0, {10, 10, 290, 190}, "Guten Tag.");
  doc.styles_mut().para_mut(doc.styles->default_paragraph)->chars.edit().language = "German: 2006 Reform";
  const export_test::Exported out = export_test::run_export(doc, tagged_options());
  EXPECT_NE(out.text.find("/Lang(de)"), std::string::npos) << out.text.substr(out.text.find("/Type/Catalog"), 200);
}

}  // namespace
}  // namespace qv::pdf
