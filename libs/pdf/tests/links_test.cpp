// Links and bookmarks in exported files: the annotations of hyperlinks, buttons and cross-references
// on each sheet, the outline, the addresses left out, and the files as qpdf, poppler, MuPDF and
// PDF.js read them.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "doc/story/marks.hpp"
#include "fonts/fontdb.hpp"
#include "pdf/links.hpp"
#include "pdf/tests/export_util.hpp"

namespace qv::pdf {
namespace {
namespace links_test {

using export_test::add_items;
using export_test::doc_with;
using export_test::kLayer;
using export_test::plain_options;
using export_test::rect_item;

std::string two(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  return s == "-0.00" ? "0.00" : s;
}

// The links and outline of a written file as qpdf reads them, in the lines pdfjs_links.mjs prints:
// "p{page} [x0 y0 x1 y1] uri:{address}" or "... page:{index}", the alternate text after it, then
// "o{level} {title} page:{index}" for each outline entry in reading order.
std::vector<std::string> read_links(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> out;
  auto q = readback::open_qpdf(bytes);
  std::map<int, int> index;  // page object number -> page index
  const auto pages = QPDFPageDocumentHelper(*q).getAllPages();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    QPDFObjectHandle page = pages[i].getObjectHandle();
    index[page.getObjectID()] = static_cast<int>(i);
  }
  const auto target = [&](QPDFObjectHandle dest) -> std::string {
    if (!dest.isArray() || dest.getArrayNItems() < 1) return "none";
    const auto at = index.find(dest.getArrayItem(0).getObjectID());
    return at == index.end() ? "none" : "page:" + std::to_string(at->second);
  };
  for (std::size_t i = 0; i < pages.size(); ++i) {
    QPDFObjectHandle page = pages[i].getObjectHandle();
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    for (int k = 0; k < annots.getArrayNItems(); ++k) {
      QPDFObjectHandle a = annots.getArrayItem(k);
      if (a.getKey("/Subtype").getName() != "/Link") continue;
      std::string line = "p" + std::to_string(i) + " [";
      QPDFObjectHandle r = a.getKey("/Rect");
      for (int c = 0; c < 4; ++c) line += (c ? " " : "") + two(r.getArrayItem(c).getNumericValue());
      line += "] ";
      if (a.hasKey("/A")) {
        line += "uri:" + a.getKey("/A").getKey("/URI").getStringValue();
      } else {
        line += target(a.getKey("/Dest"));
      }
      line += " " + (a.hasKey("/Contents") ? a.getKey("/Contents").getUTF8Value() : std::string());
      out.push_back(line);
    }
  }
  QPDFObjectHandle outlines = q->getRoot().getKey("/Outlines");
  if (!outlines.isDictionary()) return out;
  std::vector<std::pair<QPDFObjectHandle, int>> stack;
  if (outlines.hasKey("/First")) stack.emplace_back(outlines.getKey("/First"), 0);
  while (!stack.empty()) {
    auto [item, level] = stack.back();
    stack.pop_back();
    out.push_back("o" + std::to_string(level) + " " + item.getKey("/Title").getUTF8Value() + " " +
                  target(item.getKey("/Dest")));
    if (item.hasKey("/Next")) stack.emplace_back(item.getKey("/Next"), level);
    if (item.hasKey("/First")) stack.emplace_back(item.getKey("/First"), level + 1);
  }
  return out;
}

// The lines of read_links for one page's links.
std::vector<std::string> links_on(const std::vector<std::string>& lines, int page) {
  std::vector<std::string> out;
  const std::string head = "p" + std::to_string(page) + " ";
  for (const std::string& l : lines) {
    if (l.starts_with(head)) out.push_back(l);
  }
  return out;
}

std::vector<std::string> outline_of(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    if (l.starts_with("o")) out.push_back(l);
  }
  return out;
}

Hyperlink url_link(std::string name, HyperlinkSource source, std::string url) {
  return Hyperlink{.id = 1, .name = std::move(name), .source = source, .dest = HyperlinkDest::Url{std::move(url)}};
}
Hyperlink page_link(std::string name, HyperlinkSource source, std::uint64_t page) {
  return Hyperlink{.id = 1, .name = std::move(name), .source = source, .dest = HyperlinkDest::Page{page}};
}

Item button(std::uint64_t id, const qv::Rect& r, ButtonAction action, std::string name = "b") {
  Item it = rect_item(id, r);
  it.button = std::move(action);
  it.name = std::move(name);
  return it;
}

// A text frame with `text` on document spread `spread`; gives the story.
StoryId text_frame(qv::Document& doc, std::size_t spread, const qv::Rect& r, std::string_view text) {
  const auto made = doc.add_text_frame(SpreadRef::doc(spread), r, kLayer, text, ParaFormat{});
  EXPECT_TRUE(made);
  return made ? made->second : StoryId{};
}

export_test::Exported exported(const qv::Document& doc, const PdfOptions& options = plain_options()) {
  return export_test::run_export(doc, options);
}

// Three spreads of pages 200 × 150: page 0 alone, pages 1 and 2 side by side, page 3 alone.
qv::Document three_spreads() { return doc_with({1, 2, 1}, 200, 150); }

TEST(PdfLinks, ItemLinksTakeTheirBoxOnTheirOwnSheetOnly) {
  qv::Document doc = three_spreads();
  add_items(doc, {rect_item(10, {10, 10, 50, 30})}, 0);
  add_items(doc, {rect_item(11, {210, 20, 260, 40})}, 1);
  doc.hyperlinks = {url_link("site", ItemPlace{ItemId{10}}, "https://example.org/a?b=(c)\\d"),
                    page_link("to 3", ItemPlace{ItemId{11}}, 3)};
  doc.hyperlinks.push_back(Hyperlink{.id = 3, .name = "mail", .source = ItemPlace{ItemId{10}},
                                     .dest = HyperlinkDest::Email{"a b@example.org?subject=(x)"}});
  const auto out = exported(doc);
  ASSERT_FALSE(out.report.bytes.empty()) << out.text;
  EXPECT_TRUE(out.report.warnings.empty());
  const auto lines = read_links(out.report.bytes);
  EXPECT_EQ(links_on(lines, 0), (std::vector<std::string>{
                                    "p0 [10.00 120.00 50.00 140.00] uri:https://example.org/a?b=(c)\\d site",
                                    "p0 [10.00 120.00 50.00 140.00] uri:mailto:a b@example.org?subject=(x) mail"}));
  // The item on the right page of the middle spread: in page mode on page 2's sheet.
  EXPECT_EQ(links_on(lines, 2), (std::vector<std::string>{"p2 [10.00 110.00 60.00 130.00] page:3 to 3"}));
  EXPECT_TRUE(links_on(lines, 1).empty());
  EXPECT_TRUE(outline_of(lines).empty());
  // No bookmarks: no outline at all.
  EXPECT_EQ(out.text.find("/Outlines"), std::string::npos);
}

// A link over what is not drawn leads from nothing: items and text frames of hidden or non-printing
// layers, and buttons there, give no annotation; the same on a shown layer do.
TEST(PdfLinks, NothingOnLayersNotDrawn) {
  struct Case {
    const char* name;
    bool visible, printable;
    std::size_t links;
  };
  const Case cases[] = {{"shown", true, true, 3}, {"hidden", false, true, 0}, {"non-printing", true, false, 0}};
  for (const Case& c : cases) {
    qv::Document doc = three_spreads();
    doc.layers.push_back(Layer{.id = LayerId{2}, .name = "Other", .visible = c.visible, .printable = c.printable});
    Item box = rect_item(10, {10, 10, 50, 30});
    box.layer = LayerId{2};
    Item b = button(12, {60, 10, 90, 30}, ButtonAction{ButtonAction::GoToFirstPage{}});
    b.layer = LayerId{2};
    add_items(doc, {std::move(box), std::move(b)}, 0);
    const auto frame = doc.add_text_frame(SpreadRef::doc(0), {10, 40, 190, 140}, LayerId{2}, "Linked words", ParaFormat{});
    ASSERT_TRUE(frame);
    doc.hyperlinks = {url_link("item", ItemPlace{ItemId{10}}, "https://item.example"),
                      url_link("text", StoryTextPlace{frame->second, 0, 6}, "https://text.example")};
    const auto out = exported(doc);
    ASSERT_FALSE(out.report.bytes.empty()) << c.name;
    EXPECT_EQ(links_on(read_links(out.report.bytes), 0).size(), c.links) << c.name;
  }
}

TEST(PdfLinks, TextLinksGiveALineEachAndSplitAtTheSpine) {
  qv::Document doc = three_spreads();
  // A narrow frame: the linked words run over two lines.
  const StoryId a = text_frame(doc, 0, {10, 10, 90, 140}, "Visit our friendly website today");
  // A frame across the spine of the middle spread, its text crossing from page 1 to page 2.
  const StoryId b = text_frame(doc, 1, {150, 10, 250, 140}, "Across the spine");
  // A range in a frame of the last spread: nothing on the first sheets.
  const StoryId c = text_frame(doc, 2, {10, 10, 190, 140}, "Far away");
  doc.hyperlinks = {url_link("two lines", StoryTextPlace{a, 6, 18}, "https://two.example"),
                    url_link("spine", StoryTextPlace{b, 0, 16}, "https://spine.example"),
                    url_link("far", StoryTextPlace{c, 0, 3}, "https://far.example")};
  const auto out = exported(doc);
  ASSERT_FALSE(out.report.bytes.empty()) << out.text;
  const auto lines = read_links(out.report.bytes);
  const auto first = links_on(lines, 0);
  ASSERT_EQ(first.size(), 2u) << ::testing::PrintToString(lines);
  for (const std::string& l : first) EXPECT_NE(l.find("uri:https://two.example two lines"), std::string::npos) << l;
  EXPECT_NE(first[0], first[1]);
  const auto left = links_on(lines, 1);
  const auto right = links_on(lines, 2);
  ASSERT_EQ(left.size(), 1u) << ::testing::PrintToString(lines);
  ASSERT_EQ(right.size(), 1u) << ::testing::PrintToString(lines);
  // Cut at the spine: the left part ends at the page's right edge, the right part starts at x 0.
  EXPECT_NE(left[0].find(" 200.00 "), std::string::npos) << left[0];
  EXPECT_TRUE(right[0].starts_with("p2 [0.00 ")) << right[0];
  EXPECT_EQ(links_on(lines, 3).size(), 1u);
}

TEST(PdfLinks, PageTargetsFollowTheSheets) {
  qv::Document doc = three_spreads();
  add_items(doc, {rect_item(10, {10, 10, 50, 30})}, 0);
  doc.hyperlinks = {page_link("left", ItemPlace{ItemId{10}}, 1), page_link("right", ItemPlace{ItemId{10}}, 2),
                    page_link("gone", ItemPlace{ItemId{10}}, 3), page_link("nowhere", ItemPlace{ItemId{10}}, 99)};
  // A bookmark to a page not exported goes with its children, even those whose pages are there.
  doc.bookmarks = {Bookmark("One", 0, {Bookmark("Sub", 1)}), Bookmark("Three", 3, {Bookmark("Back to one", 0)}),
                   Bookmark("Two \xC3\xA9t\xC3\xA9 \xFF", 2)};
  PdfOptions options = plain_options();
  options.pages = std::vector<std::uint64_t>{0, 1, 2};
  auto lines = read_links(exported(doc, options).report.bytes);
  EXPECT_EQ(links_on(lines, 0), (std::vector<std::string>{"p0 [10.00 120.00 50.00 140.00] page:1 left",
                                                          "p0 [10.00 120.00 50.00 140.00] page:2 right"}));
  EXPECT_EQ(outline_of(lines), (std::vector<std::string>{"o0 One page:0", "o1 Sub page:1",
                                                         "o0 Two \xC3\xA9t\xC3\xA9 \xEF\xBF\xBD page:2"}));
  // In spread mode either page of a spread lands on the spread's sheet.
  options.spreads = true;
  lines = read_links(exported(doc, options).report.bytes);
  EXPECT_EQ(links_on(lines, 0), (std::vector<std::string>{"p0 [10.00 120.00 50.00 140.00] page:1 left",
                                                          "p0 [10.00 120.00 50.00 140.00] page:1 right"}));
  // Bookmarks that all lead to pages not exported: an outline without entries.
  doc.bookmarks = {Bookmark("Three", 3)};
  options.spreads = false;
  const auto out = exported(doc, options);
  EXPECT_TRUE(outline_of(read_links(out.report.bytes)).empty());
  EXPECT_NE(out.text.find("<</Type/Outlines/Count 0>>"), std::string::npos);
}

TEST(PdfLinks, Buttons) {
  qv::Document doc = three_spreads();
  Item hidden = button(20, {10, 10, 20, 20}, ButtonAction::GoToFirstPage{}, "hidden");
  hidden.hidden = true;
  Item shown = button(21, {30, 10, 40, 20}, ButtonAction::GoToLastPage{}, "in hidden group");
  Item group = export_test::group_item(22, {shown});
  group.hidden = true;
  // A multi-state object: only the active state's button counts.
  Item states = export_test::group_item(23, {button(24, {50, 10, 60, 20}, ButtonAction::GoToPage{1}, "state 0"),
                                             button(25, {50, 10, 60, 20}, ButtonAction::GoToPage{2}, "state 1")});
  states.states = {"a", "b"};
  states.active_state = 1;
  add_items(doc, {std::move(hidden), std::move(group), std::move(states)}, 0);
  // On the right page of the middle spread, whose first page lies off that sheet.
  add_items(doc, {button(30, {210, 10, 220, 20}, ButtonAction::GoToNextPage{}, "next"),
                  button(31, {230, 10, 240, 20}, ButtonAction::GoToPreviousPage{}, "previous"),
                  button(32, {250, 10, 260, 20}, ButtonAction::GoToUrl{"  JavaScript:alert(1)"}, "script")},
            1);
  add_items(doc, {button(40, {10, 10, 20, 20}, ButtonAction::GoToNextPage{}, "next on last"),
                  button(41, {30, 10, 40, 20}, ButtonAction::GoToUrl{"https://ok.example"}, "url")},
            2);
  const auto out = exported(doc);
  const auto lines = read_links(out.report.bytes);
  // Topmost first: the states, then the group's member.
  EXPECT_EQ(links_on(lines, 0), (std::vector<std::string>{"p0 [50.00 130.00 60.00 140.00] page:2 state 1",
                                                          "p0 [30.00 130.00 40.00 140.00] page:3 in hidden group"}));
  EXPECT_TRUE(links_on(lines, 1).empty());
  EXPECT_EQ(links_on(lines, 2), (std::vector<std::string>{"p2 [30.00 130.00 40.00 140.00] page:1 previous",
                                                          "p2 [10.00 130.00 20.00 140.00] page:3 next"}));
  EXPECT_EQ(links_on(lines, 3), (std::vector<std::string>{"p3 [30.00 130.00 40.00 140.00] uri:https://ok.example url"}));
  EXPECT_EQ(out.report.warnings,
            std::vector<std::string>{"link `script` was left out: `javascript:` addresses are not exported"});
}

TEST(PdfLinks, CrossReferencesKeepTheirMarkers) {
  qv::Document doc = three_spreads();
  const StoryId target = text_frame(doc, 2, {10, 10, 190, 140}, "\xEE\x80\x8BTarget");
  doc.story_mut(target)->anchors = {share(TextAnchor{500, "t"})};
  // Three references; the first one's anchor was deleted.
  const StoryId s = text_frame(doc, 0, {10, 10, 190, 140}, "A \xEE\x80\x8C and \xEE\x80\x8C or \xEE\x80\x8C.");
  doc.story_mut(s)->xrefs = {share(CrossRef{404, "Gone"}), share(CrossRef{500, "Page"}),
                             share(CrossRef{500, "Full"})};
  // The cross-reference index comes with the cache's index builders, as the engine's cache has them.
  compose::cache::Cache cache(fonts::FontDb::global(), compose::cache::document_indexes());
  const auto report = export_pdf_with_report(doc, cache, plain_options());
  ASSERT_TRUE(report);
  EXPECT_EQ(export_test::qpdf_problems(report->bytes), "");
  const auto lines = read_links(report->bytes);
  const auto got = links_on(lines, 0);
  ASSERT_EQ(got.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_TRUE(got[0].ends_with("page:3 Cross-reference: Page")) << got[0];
  EXPECT_TRUE(got[1].ends_with("page:3 Cross-reference: Full")) << got[1];
  // Two different places on the line, the second to the right.
  const auto x0 = [](const std::string& l) { return std::stod(l.substr(l.find('[') + 1)); };
  EXPECT_LT(x0(got[0]), x0(got[1]));
}

// Links and the outline leave the standards' steps on the finished file as they were: the same
// warnings as without them, and files qpdf accepts with their links and outline in place.
TEST(PdfLinks, StandardsKeepLinksAndOutline) {
  qv::Document plain = three_spreads();
  add_items(plain, {rect_item(10, {10, 10, 50, 30})}, 0);
  qv::Document doc = plain;
  doc.hyperlinks = {url_link("site", ItemPlace{ItemId{10}}, "https://example.org"), page_link("p", ItemPlace{ItemId{10}}, 2)};
  doc.bookmarks = {Bookmark("One", 0, {Bookmark("Two", 1)})};
  for (const Standard standard : {Standard::PdfX4, Standard::PdfA2b}) {
    PdfOptions options = plain_options();
    options.standard = standard;
    const auto with = exported(doc, options);
    const auto without = exported(plain, options);
    ASSERT_FALSE(with.report.bytes.empty()) << with.text;
    EXPECT_EQ(with.report.warnings, without.report.warnings);
    EXPECT_EQ(read_links(with.report.bytes),
              (std::vector<std::string>{"p0 [10.00 120.00 50.00 140.00] uri:https://example.org site",
                                        "p0 [10.00 120.00 50.00 140.00] page:2 p", "o0 One page:0", "o1 Two page:1"}));
  }
}

// The plan of an export gives every sheet what the walk for that one sheet gives, on random
// documents: items and text links, buttons, cross-references, page targets, repeated and left-out
// pages, both modes.
TEST(PdfLinks, PlanAgreesWithTheWalkOfEachSheet) {
  std::size_t seen_all = 0, xrefs_seen = 0;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    std::vector<std::size_t> shape;
    for (std::size_t s = 0, n = 2 + pick(4); s < n; ++s) shape.push_back(1 + pick(3));
    qv::Document doc = doc_with(shape, 120, 100);
    std::uint64_t pages = 0;
    for (const std::size_t n : shape) pages += n;
    std::uint64_t id = 5000;
    std::vector<StoryId> stories;
    for (std::size_t s = 0; s < shape.size(); ++s) {
      const double w = 120.0 * static_cast<double>(shape[s]);
      std::vector<Item> items;
      for (int k = 0; k < 3; ++k) {
        const double x = static_cast<double>(pick(static_cast<std::size_t>(w)));
        Item it = rect_item(++id, {x - 20, 10, x + 20, 40});
        if (pick(2) == 0) {
          const ButtonAction actions[] = {ButtonAction::GoToPage{pick(pages + 2)}, ButtonAction::GoToNextPage{},
                                          ButtonAction::GoToPreviousPage{}, ButtonAction::GoToFirstPage{},
                                          ButtonAction::GoToLastPage{}, ButtonAction::GoToUrl{"https://b.example"}};
          it.button = actions[pick(6)];
        }
        doc.hyperlinks.push_back(page_link("i" + std::to_string(id), ItemPlace{it.id}, pick(pages + 1)));
        items.push_back(std::move(it));
      }
      add_items(doc, std::move(items), s);
      const double x = static_cast<double>(pick(static_cast<std::size_t>(w - 60)));
      // An anchor and a cross-reference in each story, to an anchor of any story or to none.
      stories.push_back(text_frame(doc, s, {x, 50, x + 60, 98}, "Some \xEE\x80\x8Bwords \xEE\x80\x8Chere to link across lines"));
      Story& story = *doc.story_mut(stories.back());
      story.anchors = {share(TextAnchor{900 + s, "a"})};
      story.xrefs = {share(CrossRef{900 + pick(shape.size() + 1), "x"})};
    }
    for (int k = 0; k < 8; ++k) {
      const std::uint64_t start = pick(40), end = start + pick(20);
      doc.hyperlinks.push_back(url_link("t", StoryTextPlace{stories[pick(stories.size())], start, end}, "https://t"));
    }
    PdfOptions options = plain_options();
    options.spreads = pick(2) == 0;
    std::vector<std::uint64_t> wanted;
    for (std::size_t k = 0, n = 1 + pick(static_cast<std::size_t>(pages) + 2); k < n; ++k) wanted.push_back(pick(pages));
    options.pages = wanted;
    const auto sheets = pdf::sheets(doc, options);
    ASSERT_TRUE(sheets);
    compose::cache::Cache cache(fonts::FontDb::global(), compose::cache::document_indexes());
    const links::Plan plan(doc, cache, *sheets);
    std::size_t seen = 0;
    for (std::size_t i = 0; i < sheets->size(); ++i) {
      const auto walked = links::annotations(doc, cache, *sheets, i);
      EXPECT_EQ(plan.annotations(i), walked) << "seed " << seed << " sheet " << i;
      seen += walked.size();
      for (const Link& l : walked) xrefs_seen += l.alt == "Cross-reference: x";
    }
    seen_all += seen;
  }
  EXPECT_GT(seen_all, 100u);
  EXPECT_GT(xrefs_seen, 5u);
}

// Bytes from documents that could break the file: many links, a deep bookmark chain, item boxes not
// a number or far too large, ranges past the text, an address of parentheses and backslashes.
TEST(PdfLinks, HostileDocumentsGiveValidFiles) {
  qv::Document doc = doc_with({1, 1}, 200, 150);
  Item nan = rect_item(10, {10, 10, 50, 30});
  nan.xf.a = NAN;
  Item huge = rect_item(11, {-1e30, -1e30, 1e30, 1e30});
  add_items(doc, {std::move(nan), std::move(huge)}, 0);
  const StoryId s = text_frame(doc, 1, {10, 10, 190, 140}, "\xC3\xA9t\xC3\xA9 text");
  std::string address = "https://x.example/";
  while (address.size() < 65536) address += "()\\)(\\";
  for (int k = 0; k < 10000; ++k) {
    const std::uint64_t start = static_cast<std::uint64_t>(k % 7);
    switch (k % 4) {
      case 0: doc.hyperlinks.push_back(url_link("nan", ItemPlace{ItemId{10}}, "https://n")); break;
      case 1: doc.hyperlinks.push_back(page_link("huge", ItemPlace{ItemId{11}}, 1)); break;
      case 2: doc.hyperlinks.push_back(url_link("past", StoryTextPlace{s, start, 1u << 30}, "https://p")); break;
      default: doc.hyperlinks.push_back(url_link("inside", StoryTextPlace{s, 1, 4}, "https://i")); break;
    }
  }
  doc.hyperlinks.push_back(url_link("long", ItemPlace{ItemId{11}}, address));
  // A chain 5,000 bookmarks deep below the first.
  doc.bookmarks.emplace_back("level", 0);
  Bookmark* at = &doc.bookmarks.back();
  for (int depth = 1; depth < 5000; ++depth) {
    at->children.emplace_back("level", static_cast<std::uint64_t>(depth % 2));
    at = &at->children.back();
  }
  at->children.emplace_back("leaf", 1);
  const auto out = exported(doc);  // checked by qpdf
  ASSERT_FALSE(out.report.bytes.empty()) << out.text.substr(0, 200);
  const auto lines = read_links(out.report.bytes);
  EXPECT_EQ(outline_of(lines).size(), 5001u);
  const auto first = links_on(lines, 0);
  // The huge box cut to the page; the NaN one gone.
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first[0].starts_with("p0 [0.00 0.00 200.00 150.00] page:1 huge")) << first[0];
  EXPECT_EQ(first.back(), "p0 [0.00 0.00 200.00 150.00] uri:" + address + " long");
  for (const std::string& l : first) EXPECT_EQ(l.find(" nan"), std::string::npos) << l;
  EXPECT_EQ(links_on(lines, 1).size(), 5000u);
}

// The same files as poppler, MuPDF and PDF.js read them, and qpdf's JSON view of the objects.
TEST(PdfLinks, ReadByOtherReaders) {
  qv::Document doc = three_spreads();
  add_items(doc, {rect_item(10, {10, 10, 50, 30}), button(12, {60, 10, 70, 20}, ButtonAction::GoToLastPage{}, "last")}, 0);
  const StoryId s = text_frame(doc, 1, {150, 10, 250, 140}, "Across the spine");
  doc.hyperlinks = {url_link("site \xC3\xA9", ItemPlace{ItemId{10}}, "https://example.org/a(b)"),
                    page_link("two", StoryTextPlace{s, 0, 16}, 2)};
  doc.bookmarks = {Bookmark("One", 0, {Bookmark("Sub \xC3\xA9", 2)}), Bookmark("Last", 3)};
  const auto out = exported(doc);
  ASSERT_FALSE(out.report.bytes.empty()) << out.text;
  const auto path = test::temp_dir() / "links.pdf";
  test::write_file(path, out.report.bytes);
  const auto ours = read_links(out.report.bytes);

  const std::string urls = test::run("pdfinfo -url " + path.string());
  EXPECT_NE(urls.find("   1  Annotation    https://example.org/a(b)"), std::string::npos) << urls;

  const std::string mutool = test::run("mutool show " + path.string() + " outline 2>&1");
  const auto one = mutool.find("\"One\"\t#page=1");
  const auto sub = mutool.find("\"Sub \xC3\xA9\"\t#page=3");
  const auto last = mutool.find("\"Last\"\t#page=4");
  EXPECT_TRUE(one != std::string::npos && sub > one && last > sub && last != std::string::npos) << mutool;

  const std::string json = test::run("qpdf --json --json-key=qpdf " + path.string());
  EXPECT_NE(json.find("\"/Outlines\""), std::string::npos);
  EXPECT_NE(json.find("\"/Count\": 3"), std::string::npos) << json.substr(0, 2000);
  EXPECT_NE(json.find("\"/Annots\": ["), std::string::npos);
  EXPECT_NE(json.find("\"/XYZ\""), std::string::npos);
  EXPECT_NE(json.find("\"/Dest\": ["), std::string::npos);
  EXPECT_NE(json.find("\"/URI\": \"u:https://example.org/a(b)\""), std::string::npos) << json.substr(0, 4000);

  const std::string said = test::run("node " QV_PDFJS_LINKS_SCRIPT " " QV_NPM_DIR "/pdfjs-dist " + path.string());
  std::vector<std::string> theirs;
  for (std::size_t at = 0, end; (end = said.find('\n', at)) != std::string::npos; at = end + 1) {
    theirs.push_back(said.substr(at, end - at));
  }
  EXPECT_EQ(theirs, ours) << said;
  EXPECT_EQ(ours.size(), 7u) << ::testing::PrintToString(ours);
}

TEST(PdfLinks, WriterRefusesBrokenOutlinesAndTargets) {
  {
    pdf::Document writer;
    writer.start_page({100, 100}).finish();
    writer.set_outline({{"a", 0, 0}, {"b", 0, 2}});
    EXPECT_FALSE(std::move(writer).finish());
  }
  {
    pdf::Document writer;
    pdf::Page page = writer.start_page({100, 100});
    page.add_link({{1, 1, 5, 5}, PageTarget{3}, ""});
    page.finish();
    const auto done = std::move(writer).finish();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message, "a link leads to page 4, which the file does not have");
  }
  {
    // Rectangles that are no rectangle add nothing.
    pdf::Document writer;
    pdf::Page page = writer.start_page({100, 100});
    page.add_link({{5, 5, 1, 1}, UriTarget{"https://x"}, ""});
    page.add_link({{NAN, 5, 1, 1}, UriTarget{"https://x"}, ""});
    page.finish();
    const auto done = std::move(writer).finish();
    ASSERT_TRUE(done);
    EXPECT_EQ(readback::as_text(*done).find("/Annots"), std::string::npos);
  }
}

}  // namespace links_test
}  // namespace
}  // namespace qv::pdf
