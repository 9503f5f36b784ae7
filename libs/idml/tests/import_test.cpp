/*
 * Imports whole packages and checks the documents, warnings or errors that come back. Two tests
 * have a python script write packages into a temporary directory, then read the same parts with
 * unzip and xmllint, so much of what they expect comes from a reader other than the importer; they
 * need python3, unzip and xmllint to run. The remaining tests build a designmap in memory with
 * package() and hand the bytes to import_bytes, which resolves no links. Those cover missing
 * parts, very large element counts, extreme numbers and odd threading, where the result must be a
 * document that passes check() or a precise message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/tests/tool_util.hpp"
#include "compose/compose.hpp"
#include "doc/story/markers.hpp"
#include "format/container.hpp"
#include "test/source_dir.hpp"
#include "idml/import.hpp"
#include "idml/tests/import_fixture.hpp"

namespace qv::idml {
namespace {

using testing::import_bytes;
using testing::package;

// Reads numbers separated by white space and stops at the first token that is not one, so "0 0 792
// 612" gives four values and "0,0" gives one. Callers check the size before they index the result.
std::vector<double> split_numbers(const std::string& text) {
  std::vector<double> out;
  std::istringstream in(text);
  for (double v; in >> v;) out.push_back(v);
  return out;
}

// Where a page lies and how large it is, with x measured from the left edge of the leftmost page
// of its spread. The defaulted equality compares doubles exactly, so the importer must arrive at
// the very same values as the arithmetic below, with no tolerance.
struct PageGeometry {
  double x, width, height;
  bool operator==(const PageGeometry&) const = default;
};

// Packages written by a python script as an IDML writer lays them out; what xmllint finds in their
// spread parts (bounds and translations) gives each page's size and place.
TEST(IdmlImport, PlacesPagesAsTheirPartsSay) {
  namespace fs = std::filesystem;
  const fs::path dir = test::temp_dir() / "written";
  fs::create_directories(dir);
  // The script is expected to print nothing; any output that comes back fails the test here,
  // before packages are read.
  ASSERT_EQ(test::run("python3 " + (fs::path(QV_SOURCE_DIR) / "libs/idml/tests/packages.py").string() + " " + dir.string()), "");
  for (const char* name : {"facing", "sizes"}) {
    const fs::path pkg = dir / (std::string(name) + ".idml");
    auto imported = import_bytes(test::read_file(pkg));
    ASSERT_TRUE(imported) << name << ": " << imported.error().display();
    const Document& doc = imported->document;
    EXPECT_TRUE(doc.check()) << name;
    EXPECT_TRUE(imported->warnings.empty()) << name;
    EXPECT_EQ(doc.title, name);

    // The script lists one spread part per line. Parts are matched to doc.spreads by position, so
    // the list has to be in document order.
    std::ifstream list(dir / (std::string(name) + ".spreads"));
    std::vector<std::string> parts;
    for (std::string part; std::getline(list, part);) parts.push_back(part);
    ASSERT_EQ(doc.spreads.size(), parts.size()) << name;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      const std::string read = "unzip -p " + pkg.string() + " " + parts[k] + " | xmllint --xpath ";
      const int count = std::stoi(test::run(read + "'count(/*/*/Page)' -"));
      std::vector<PageGeometry> want;
      std::vector<double> x0s;
      // XPath counts positions from 1, so j runs from 1 up to and including count.
      for (int j = 1; j <= count; ++j) {
        const auto at = "/*/*/Page[" + std::to_string(j) + "]/@";
        const auto b = split_numbers(test::run(read + "'string(" + at + "GeometricBounds)' -"));
        const auto t = split_numbers(test::run(read + "'string(" + at + "ItemTransform)' -"));
        ASSERT_EQ(b.size(), 4u);
        ASSERT_EQ(t.size(), 6u);
        // Bounds are ordered top, left, bottom, right, and the last two numbers of the transform
        // are the translation. Bounds "0 0 792 612" with a translation of -612 across give x = 0 +
        // -612, width 612 - 0 and height 792 - 0. The scale and rotation terms t[0] to t[3] are
        // not used, so this expectation holds for pages that are merely moved.
        x0s.push_back(b[1] + t[4]);
        want.push_back({b[1] + t[4], b[3] - b[1], b[2] - b[0]});
      }
      // Shifts the spread so that its leftmost page is at 0: raw positions -612 and 0 have origin
      // -612 and become 0 and 612.
      const double origin = *std::min_element(x0s.begin(), x0s.end());
      for (auto& w : want) w.x -= origin;
      std::vector<PageGeometry> got;
      for (const Page& p : doc.spreads[k]->pages) got.push_back({p.x, p.width, p.height});
      EXPECT_EQ(got, want) << name << " " << parts[k];
    }
  }
  auto facing = import_bytes(test::read_file(dir / "facing.idml"));
  ASSERT_TRUE(facing);
  const Document& doc = facing->document;
  ASSERT_EQ(doc.parents.size(), 1u);
  EXPECT_EQ(doc.parents[0]->parent->prefix, "A");
  EXPECT_EQ(doc.parents[0]->parent->name, "Parent");
  EXPECT_EQ(doc.spreads[1]->pages[0].side, PageSide::left);
  EXPECT_EQ(doc.spreads[1]->pages[1].side, PageSide::right);
  EXPECT_EQ(doc.spreads[1]->pages[1].parent, doc.parents[0]->id);
  // A page without a parent spread holds an empty parent, in contrast to the page above, which
  // holds the id of parent A.
  EXPECT_FALSE(doc.spreads[2]->pages[0].parent);
  ASSERT_EQ(doc.layers.size(), 2u);
  EXPECT_EQ(doc.layers[0].name, "Front");
  ASSERT_EQ(doc.sections.size(), 2u);
  // The second section begins at page index 2 and restarts numbering at 10, so the name of that
  // page is 10 plus an offset of 0.
  EXPECT_EQ(doc.sections[1].start, 2u);
  EXPECT_EQ(doc.sections[1].start_number, 10u);
  EXPECT_EQ(doc.page_name(2), "10");
}

// The story text without the program's marker characters, which the package gives as instructions
// and elements rather than text.
std::string without_markers(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // In UTF-8 the code points U+E000 to U+E1FF are 0xEE, a second byte from 0x80 to 0x87, and one
    // more byte; the mask 0xF8 accepts just those eight second bytes. U+E00A, for instance, is EE
    // 80 8A. The length test keeps a sequence cut off at the end of the text from being read past
    // its end; its bytes are copied as they are.
    if (static_cast<unsigned char>(text[i]) == 0xEE && i + 2 < text.size() &&
        (static_cast<unsigned char>(text[i + 1]) & 0xF8) == 0x80) {
      // Skips two bytes here and the third through the loop's own increment.
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

// Follows text from the package through import, composition and saving: story text against the
// parts, frames against their spreads, the thread order, and finally a save, load and save again.
TEST(IdmlImport, BringsTextFramesThreadedWithTheirStories) {
  namespace fs = std::filesystem;
  const fs::path dir = test::temp_dir() / "threaded";
  fs::create_directories(dir);
  ASSERT_EQ(test::run("python3 " + (fs::path(QV_SOURCE_DIR) / "libs/idml/tests/packages.py").string() + " " + dir.string()), "");
  const fs::path pkg = dir / "threaded.idml";
  auto imported = import_bytes(test::read_file(pkg));
  ASSERT_TRUE(imported) << imported.error().display();
  const Document& doc = imported->document;
  EXPECT_TRUE(doc.check());
  EXPECT_TRUE(imported->warnings.empty());

  // The text of each story is what xmllint finds in its part: Content text, a line feed per Br.
  std::ifstream list(dir / "threaded.stories");
  std::vector<std::string> parts;
  for (std::string part; std::getline(list, part);) parts.push_back(part);
  ASSERT_EQ(parts.size(), 2u);
  ASSERT_EQ(doc.stories.size(), 2u);
  std::vector<const Story*> stories;
  // Stories are paired with the listed parts by position, so iterating doc.stories must give them
  // in the order of the list.
  for (const auto& [id, story] : doc.stories) stories.push_back(story.get());
  for (std::size_t k = 0; k < parts.size(); ++k) {
    // Footnote text belongs to the notes of a story and not to its own text. Without this filter
    // "small print" would turn up in the wanted text of the second story.
    const std::string outside = "not(ancestor::*[local-name()=\"Footnote\"])";
    const std::string nodes = test::run("unzip -p " + pkg.string() + " " + parts[k] +
                                        " | xmllint --xpath '//*[local-name()=\"Content\" and " + outside +
                                        "]/text() | //*[local-name()=\"Br\" and " + outside + "]' -");
    std::string want;
    std::istringstream in(nodes);
    // xmllint prints one node per line and getline drops the line end, so neighbouring Content
    // texts join without a gap. Just a Br element adds a line feed: the lines "a", "b", "<Br/>",
    // "c" become "ab", a line feed, "c".
    for (std::string line; std::getline(in, line);) want += line == "<Br/>" ? "\n" : line;
    EXPECT_EQ(without_markers(stories[k]->text), want) << parts[k];
    // Line feeds separate paragraphs and do not end them, so n of them make n + 1 paragraphs, and
    // an empty story still has one.
    EXPECT_EQ(stories[k]->paras.size(), static_cast<std::size_t>(std::count(want.begin(), want.end(), '\n')) + 1);
  }
  EXPECT_EQ(stories[0]->paras.front().style, "Body");
  EXPECT_EQ(stories[1]->paras.front().style, "[Basic Paragraph]");
  // The comparison above drops the markers, so their exact places are checked here. The U+2028 is
  // a line break inside a paragraph and adds none to the paragraph count.
  EXPECT_EQ(stories[1]->text, "Page \uE000\nnote\uE00Aline\u2028two");
  ASSERT_EQ(stories[1]->notes.size(), 1u);
  EXPECT_EQ(stories[1]->notes[0]->text.text, "small print");

  // Frames per spread, with the bounds the script wrote, in the spread's coordinates.
  const std::vector<std::vector<Rect>> want_frames = {{{36, 36, 576, 380}, {36, 400, 576, 756}}, {{36, 36, 576, 756}, {36, 36, 300, 200}}};
  ASSERT_EQ(doc.spreads.size(), 2u);
  // Gathered spread by spread and in item order within a spread. That serves as the expected
  // thread order because the frames of this story follow one another in the same order in the
  // document.
  std::vector<ItemId> frames_of_u1;
  for (std::size_t k = 0; k < 2; ++k) {
    // Each top-level item here is a frame or a group of one frame, whose bounds are the frame's.
    std::vector<Rect> got;
    for (const Shared<Item>& top : doc.spreads[k]->items) {
      got.push_back(top->bounds());
      // walk also reaches items inside groups, so a grouped frame is found; text() is null for
      // items that are not text frames, such as the group itself.
      top->walk([&](const Item& it) {
        if (const TextFrame* t = it.content.text(); t && t->story == stories[0]->id) frames_of_u1.push_back(it.id);
      });
    }
    const std::string spread = "unzip -p " + pkg.string() + " Spreads/Spread_s" + std::to_string(k) + ".xml | xmllint --xpath ";
    // The XPath counts frames at any depth while got counts top-level items. The two agree because
    // a group here holds exactly one frame.
    EXPECT_EQ(got.size(), std::stoul(test::run(spread + "'count(//TextFrame)' -"))) << k;
    EXPECT_EQ(got, want_frames[k]) << k;
  }
  EXPECT_EQ(stories[0]->frames, frames_of_u1) << "threaded f1, f2, f3";

  // The story runs on through all three frames.
  const compose::ComposedStory composed = compose::compose_story(doc, stories[0]->id);
  ASSERT_EQ(composed.frames.size(), 3u);
  for (const compose::FrameText& f : composed.frames) {
    EXPECT_FALSE(f.lines.empty()) << f.frame.value;
  }

  // Saved and opened again, the document saves to the same bytes.
  const auto saved = format::save(doc);
  ASSERT_TRUE(saved) << saved.error().text();
  const auto opened = format::load(*saved);
  ASSERT_TRUE(opened) << opened.error().text();
  const auto again = format::save(*opened);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *saved);
}

TEST(IdmlImport, ReportsMissingPartsAndRefusesWhatHasNoSpreads) {
  // package() writes no story part, so the reference leads nowhere. That costs a warning and not
  // the import, since there is still a spread to show.
  auto lacking = import_bytes(package("<idPkg:Story src='Stories/Story_u1.xml'/><Spread><Page/></Spread>"));
  ASSERT_TRUE(lacking) << lacking.error().display();
  EXPECT_EQ(lacking->warnings, (std::vector<std::string>{
                                   "Stories/Story_u1.xml: listed in designmap.xml but missing from the package; its "
                                   "contents were not imported"}));
  // A parent spread does not count as a spread, even with a page in it.
  auto empty = import_bytes(package("<MasterSpread><Page/></MasterSpread>"));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().display(), "invalid IDML document: document has no spreads");
}

// ---- Hostile packages: a clean document or a clear error, in time and memory linear in the input.

std::string repeated(std::string_view piece, std::size_t n) {
  // Reserves the final size at once, so pieces are appended without the string growing again; one
  // case below builds 50 MB this way.
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(IdmlImport, ReadsFloodsOfPagesSectionsFormatsAndLayers) {
  constexpr std::size_t n = 100'000;
  // More pages than a document holds: refused whole, naming the limit.
  auto pages = import_bytes(package("<Spread>" + repeated("<Page/>", n) + "</Spread>"));
  ASSERT_FALSE(pages);
  EXPECT_EQ(pages.error().display(), "invalid IDML document: a document holds at most 9,999 pages");
  // The limit is inclusive: 9,999 pages open, and they may all be in one spread.
  auto most = import_bytes(package("<Spread>" + repeated("<Page/>", 9'999) + "</Spread>"));
  ASSERT_TRUE(most) << most.error().display();
  ASSERT_EQ(most->document.spreads.at(0)->pages.size(), 9'999u);
  EXPECT_EQ(most->document.spreads[0]->pages.back().x, 0);  // overlapping pages stay where they are
  EXPECT_TRUE(most->document.check());

  // All these sections start at the same page, and a page starts at most one section, so 100,000
  // of them come down to one.
  auto sections = import_bytes(package("<Spread><Page Self='p'/></Spread>" +
                                       repeated("<Section PageStart='p' ContinueNumbering='false' PageNumberStart='3'/>", n)));
  ASSERT_TRUE(sections);
  ASSERT_EQ(sections->document.sections.size(), 1u);
  EXPECT_EQ(sections->document.sections[0].start_number, 3u);

  std::string formats;
  // The remainder makes each name from F0 to F49999 occur twice, so formats that share a name must
  // be merged to give 50,000 new ones.
  for (std::size_t i = 0; i < n; ++i) formats += "<CrossReferenceFormat Name='F" + std::to_string(i % (n / 2)) + "'/>";
  auto xrefs = import_bytes(package("<Spread><Page/></Spread>" + formats));
  ASSERT_TRUE(xrefs);
  // The formats a new importer starts with are counted from a fresh one, so the test does not
  // depend on how many there are.
  EXPECT_EQ(xrefs->document.xref_formats.size(), Importer(testing::no_links()).xref_formats.size() + n / 2);

  auto layers = import_bytes(package("<Spread><Page/></Spread>" + repeated("<Layer Name='L'/>", n)));
  ASSERT_TRUE(layers);
  // Layers, unlike formats, are not merged by name: 100,000 called L stay 100,000 layers.
  EXPECT_EQ(layers->document.layers.size(), n);
  EXPECT_EQ(layers->document.next_id, n + 2);  // the layers, the spread and its page
  EXPECT_TRUE(layers->document.check());
}

TEST(IdmlImport, KeepsEveryNumberFinite) {
  // NaN is not a number at all, and 1e999 is beyond the range of a double. 1e308 is finite by
  // itself, but 1e308 + 1e308 overflows to infinity, so checking values just as they are read
  // would not be enough. The zeros test sizes that have to be positive.
  for (const char* v : {"NaN", "1e999", "-1e999", "-0", "1e308", "-1e308", "0"}) {
    const std::string n = std::string("'") + v + "'";
    // Four equal bounds give a page of width v - v = 0, so a usable size has to come from
    // elsewhere. The transform below also puts v in the scale and translation terms, where
    // products and sums can overflow.
    const std::string four = std::string("'") + v + " " + v + " " + v + " " + v + "'";
    const std::string six = std::string("'") + v + " 0 0 " + v + " " + v + " " + v + "'";
    const std::string body =
        "<DocumentPreference PageWidth=" + n + " PageHeight=" + n + " DocumentBleedTopOffset=" + n + "/>"
        "<GridPreference BaselineStart=" + n + " BaselineDivision=" + n + " HorizontalGridSubdivision=" + n + "/>"
        "<MarginPreference Top=" + n + " ColumnCount=" + n + " ColumnGutter=" + n + "/>"
        "<PasteboardPreference PasteboardMargins='" + v + " " + v + "'/>"
        "<FootnoteOption StartAt=" + n + " RuleTint=" + n + " RuleWidth=" + n + "/>"
        "<Layer><Properties><LayerColor type='list'><ListItem>" + v + "</ListItem><ListItem>" + v + "</ListItem><ListItem>" +
        v + "</ListItem></LayerColor></Properties></Layer>"
        "<CompositeFont Name='C'><CompositeFontEntry RelativeSize=" + n + " HorizontalScale=" + n + " VerticalScale=" + n +
        " BaselineShift=" + n + "/></CompositeFont>"
        "<Spread><Page Self='p' GeometricBounds=" + four + " ItemTransform=" + six + "/>"
        "<Page GeometricBounds=" + four + " ItemTransform=" + six + "/></Spread>"
        "<Section PageStart='p' ContinueNumbering='false' PageNumberStart=" + n + "/>";
    auto imported = import_bytes(package(body));
    ASSERT_TRUE(imported) << v << ": " << imported.error().display();
    const Document& doc = imported->document;
    EXPECT_TRUE(doc.check()) << v;
    const DocSettings& s = doc.settings;
    // Page sizes and the grid increment must be above zero. Offsets such as bleed and grid start
    // need only be finite, so they are checked apart.
    for (double x : {s.page_width, s.page_height, s.baseline_grid.increment}) {
      EXPECT_TRUE(std::isfinite(x) && x > 0) << v;
    }
    for (double x : {s.bleed.top, s.baseline_grid.start, s.pasteboard.first, s.pasteboard.second}) {
      EXPECT_TRUE(std::isfinite(x)) << v;
    }
    for (const Page& p : doc.spreads.at(0)->pages) {
      EXPECT_TRUE(std::isfinite(p.x)) << v;
      EXPECT_TRUE(std::isfinite(p.width) && p.width > 0) << v;
      EXPECT_TRUE(std::isfinite(p.height) && p.height > 0) << v;
      EXPECT_TRUE(std::isfinite(p.margins.top) && std::isfinite(p.columns.gutter)) << v;
    }
    EXPECT_TRUE(std::isfinite(doc.footnote_options.rule.tint) && std::isfinite(doc.footnote_options.rule.width)) << v;
  }
}

}  // namespace
}  // namespace qv::idml

namespace qv::idml {
namespace {

// Runs a table of packages that are very large or contradict themselves, and compares the counts
// in the imported story with those in the table.
TEST(IdmlImport, HostileFramesAndStoriesGiveACleanDocument) {
  using testing::import_bytes;
  using testing::package;
  constexpr std::size_t n = 100'000;
  // The story is named u1, the name that the frames in the table give as ParentStory.
  const auto story = [](const std::string& body) { return "<Story Self='u1'>" + body + "</Story>"; };
  const std::string page = "<Spread><Page/>";
  // The defaults describe one plain paragraph in one run, with no frame and no warning, so a case
  // states just what differs. A million Br make 1,000,001 paragraphs; 50,000 pairs of alternating
  // ranges make 100,000 runs. Frames that name each other or themselves count once each, so
  // following their links has to end. The frame under 100 groups is left out with a warning, and
  // marker code points in Content also give one.
  const struct {
    const char* name;
    std::string body;
    std::size_t paras = 1;
    std::size_t runs = 1;
    std::size_t frames = 0;
    std::size_t warnings = 0;
  } cases[] = {
      {"10^5 frames naming one story", story("<Content>x</Content>") + page + repeated("<TextFrame ParentStory='u1'/>", n) + "</Spread>",
       1, 1, n},
      {"frames naming each other",
       story("<Content>x</Content>") + page +
           "<TextFrame Self='a' ParentStory='u1' NextTextFrame='b' PreviousTextFrame='b'/>"
           "<TextFrame Self='b' ParentStory='u1' NextTextFrame='a' PreviousTextFrame='a'/>"
           "<TextFrame Self='c' ParentStory='u1' NextTextFrame='c'/></Spread>",
       1, 1, 3},
      {"10^6 Br", story(repeated("<Br/>", 1'000'000)) + page + "</Spread>", 1'000'001, 1},
      {"a 50 MB Content", story("<Content>" + repeated("abcdefghij", 5'000'000) + "</Content>") + page + "</Spread>"},
      {"10^5 alternating character ranges",
       story(repeated("<CharacterStyleRange AppliedCharacterStyle='CharacterStyle/A'><Content>a</Content></CharacterStyleRange>"
                      "<CharacterStyleRange><Content>b</Content></CharacterStyleRange>",
                      n / 2)) +
           page + "</Spread>",
       1, n},
      {"groups 100 deep", story("") + page + repeated("<Group>", 100) + "<TextFrame ParentStory='u1'/>" + repeated("</Group>", 100) +
                              "</Spread>",
       1, 1, 0, 1},
      {"marker code points", story("<Content>\uE00A\uE009\uE00E\uE000</Content>") + page + "<TextFrame ParentStory='u1'/></Spread>",
       1, 1, 1, 1},
  };
  for (const auto& c : cases) {
    auto imported = import_bytes(package(c.body));
    ASSERT_TRUE(imported) << c.name << ": " << imported.error().display();
    const Document& doc = imported->document;
    EXPECT_TRUE(doc.check()) << c.name;
    const Story* s = nullptr;
    // Keeps the first story met; the assertion after it fails if the import brought none.
    for (const auto& [id, st] : doc.stories) s = s ? s : st.get();
    ASSERT_TRUE(s) << c.name;
    EXPECT_EQ(s->paras.size(), c.paras) << c.name;
    EXPECT_EQ(s->chars.size(), c.runs) << c.name;
    EXPECT_EQ(s->frames.size(), c.frames) << c.name;
    EXPECT_EQ(imported->warnings.size(), c.warnings) << c.name;
  }
  // U+FFFE is an ordinary character of the text, kept as read; the document saves.
  auto odd = import_bytes(package("<Story><Content>a\uFFFE</Content></Story><Spread><Page/></Spread>"));
  ASSERT_TRUE(odd) << odd.error().display();
  // This story has neither a Self name nor a frame, and is imported all the same.
  EXPECT_EQ(odd->document.stories.begin()->second->text, "a\uFFFE");
  EXPECT_TRUE(format::save(odd->document));
}

}  // namespace
}  // namespace qv::idml
