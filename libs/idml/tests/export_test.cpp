/*
 * Checks the IDML export from two sides. Whole packages built from sample_document() are read back
 * through the importer or listed with unzip and xmllint, while single pieces are taken from an
 * out::Ex and compared with exact XML text, attributes or ids. An Ex gathers state as it writes
 * (ids, fonts, cross-reference sources, index topics), so the table-driven tests make a new one
 * for each case, and stories are written before the fonts, index or designmap that report on them.
 * Tests that look at swatch names call assign_swatch_ids() before writing. The helpers story_of,
 * written, flat and child keep the expected values short.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "base/tests/tool_util.hpp"
#include "base/utf8.hpp"
#include "doc/limits.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/variable_marks.hpp"
#include "doc/new_document.hpp"
#include "doc/attrs/styles.hpp"
#include "geom/shapes.hpp"
#include "idml/detail/exporter.hpp"
#include "idml/export.hpp"
#include "idml/names.hpp"
#include "idml/package.hpp"
#include "idml/tests/import_fixture.hpp"

namespace qv::idml {
namespace {

// Encodes one code point as UTF-8, so that the marks a story keeps in its text can be joined to
// ordinary string literals.
std::string u8(char32_t c) {
  std::string s;
  utf8::append(s, c);
  return s;
}

// Three facing pages (two spreads), a story threaded from a frame on the first spread into one on
// the second, a rectangle on the second, and styles of its own on the text.
Document sample_document() {
  NewDocument nd;
  nd.title = "Brochure";
  nd.pages = 3;
  Document doc = Document::new_(nd);
  styles::ParagraphStyle body;
  // The slash matters: the styles part files this style as "Body" inside a group "Heads", and a
  // later test looks for it there under the id ParagraphStyle/Heads%3aBody.
  body.name = "Heads/Body";
  // A rule with nothing but default values still counts as set. The styles test relies on this
  // when it expects RuleAbove="false" on this style, where an unset rule would leave no attribute
  // at all.
  body.para.edit().rule_above = attrs::Rule{};
  body.chars.edit().font_family = "Body Sans";
  doc.styles_mut().paragraph.push_back(body);
  styles::CharacterStyle em;
  em.name = "Em";
  em.chars.edit().otf_features = std::vector<std::string>{"dlig"};
  doc.styles_mut().character.push_back(em);
  const LayerId layer = doc.layers.front().id;
  ParaFormat para;
  para.style = "Heads/Body";
  // The angle brackets and the ampersand have to survive XML escaping on the way out and back, and
  // the line feed makes two paragraphs, so that the round trip has a paragraph break to keep.
  auto frame = doc.add_text_frame(SpreadRef::doc(0), Rect{36, 36, 300, 400}, layer, "Hello <world> & you\nSecond", para);
  EXPECT_TRUE(frame);
  Story* story = doc.story_mut(frame->second);
  // Offsets 6 up to 13 are the seven characters of "<world>". The run has to be cut before the
  // footnote mark goes in at 5, because that insertion moves the text behind it and these offsets
  // would then be off by the length of the mark.
  story->format_chars(6, 13, [](CharFormat& f) {
    f.style = "Em";
    f.over.edit().leading = attrs::Leading::points(14);
  });
  // Inserting the mark is also what creates the note: the next line finds it in the story's notes
  // and gives it its text.
  story->insert(5, u8(story::FOOTNOTE_MARK));
  story->note_mut(story->notes.front()->id)->text = Story::with_text(StoryId{0}, "A note", ParaFormat{});
  // One format is literal text with a page number, the other has a tag with attributes and quotes,
  // so both kinds of definition have to come back unchanged from the building blocks they are cut
  // into.
  doc.xref_formats = {{"Page", "See page <pageNum />"},
                      {"Partial", "<partialPara delim=\".\" includeDelim=\"true\" /> on <pageNum />"}};
  const std::pair<SpreadRef, Rect> next[] = {{SpreadRef::doc(1), Rect{36, 36, 300, 300}}};
  EXPECT_TRUE(doc.add_threaded_frames(frame->first, next, layer));
  // The id comes from the document's own counter, which keeps it apart from the ids handed out for
  // the two text frames.
  Item rect(ItemId{ids::take(doc.next_id)}, layer, Shape::rectangle, shapes::rectangle(Rect{0, 0, 100, 50}));
  // The path itself runs from 0,0 to 100,50 and the transform moves it, so the bounds that
  // item_views() compares are 700,120 to 800,170. An export that lost the transform would show up
  // there.
  rect.xf = Affine::translate(700, 120);
  rect.fill = Fill::with_swatch("[Black]");
  EXPECT_TRUE(doc.insert_item(SpreadRef::doc(1), std::move(rect)));
  // The later comparisons take the sample for a valid document, so a mistake made while building
  // it is reported here and not as a difference after the import.
  EXPECT_TRUE(doc.check());
  return doc;
}

// An export that fails is recorded as a test failure with its message, and the caller gets an
// empty vector to go on with; the error value is never dereferenced. The vector is moved out of
// the result, not copied.
std::vector<std::uint8_t> exported(const Document& doc) {
  auto bytes = export_idml_with(doc, true);
  EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error());
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

// What the importer brings back of a page item: enough to tell the items apart and place them.
struct ItemView {
  // Two facts are enough here: whether the item holds text, and where it lies after its transform.
  // The bounds are empty for an item whose path has none, and two such items compare equal.
  bool text;
  std::optional<Rect> bounds;
  bool operator==(const ItemView&) const = default;
};

// Gives one view for each item in the spread's own order, so comparing two lists also compares the
// stacking order and the number of items.
std::vector<ItemView> item_views(const Spread& s) {
  std::vector<ItemView> out;
  for (const Shared<Item>& it : s.items) {
    std::optional<Rect> b = it->path.bounds(it->xf);
    // Coordinates go through decimal text in the package, so both sides are rounded to a millionth
    // before the exact == of Rect. A value of 35.9999999 becomes 36, since 35999999.9 rounds to
    // 36000000.
    if (b) *b = Rect{std::round(b->x0 * 1e6) / 1e6, std::round(b->y0 * 1e6) / 1e6, std::round(b->x1 * 1e6) / 1e6,
                     std::round(b->y1 * 1e6) / 1e6};
    out.push_back({it->content.text() != nullptr, b});
  }
  return out;
}

TEST(IdmlExport, ReadsBackAsTheSamePagesFramesAndText) {
  const Document doc = sample_document();
  auto back = testing::import_bytes(exported(doc));
  ASSERT_TRUE(back) << back.error().display();
  const Document& got = back->document;
  // The streamed front() is evaluated only when the expectation fails, which is just when the list
  // has an element to show.
  EXPECT_TRUE(back->warnings.empty()) << back->warnings.front();
  EXPECT_EQ(got.title, "Brochure");
  EXPECT_EQ(got.settings.facing_pages, doc.settings.facing_pages);
  // These sizes are asserted, not merely expected, because the loops and subscripts below index
  // both documents by the same numbers and would run past the end of the shorter one.
  ASSERT_EQ(got.spreads.size(), doc.spreads.size());
  ASSERT_EQ(got.parents.size(), doc.parents.size());
  EXPECT_EQ(got.parents[0]->parent->prefix, doc.parents[0]->parent->prefix);
  EXPECT_EQ(got.parents[0]->pages.size(), doc.parents[0]->pages.size());
  for (std::size_t k = 0; k < doc.spreads.size(); ++k) {
    const Spread& want = *doc.spreads[k];
    const Spread& have = *got.spreads[k];
    ASSERT_EQ(have.pages.size(), want.pages.size()) << "spread " << k;
    for (std::size_t p = 0; p < want.pages.size(); ++p) {
      EXPECT_EQ(have.pages[p].x, want.pages[p].x) << k << "/" << p;
      EXPECT_EQ(have.pages[p].width, want.pages[p].width) << k << "/" << p;
      EXPECT_EQ(have.pages[p].height, want.pages[p].height) << k << "/" << p;
      EXPECT_EQ(have.pages[p].side, want.pages[p].side) << k << "/" << p;
      EXPECT_EQ(have.pages[p].margins, want.pages[p].margins) << k << "/" << p;
      // Compares whether a page has a parent, not which one it is. The parent spread itself was
      // compared above by its prefix and page count.
      EXPECT_EQ(have.pages[p].parent.has_value(), want.pages[p].parent.has_value()) << k << "/" << p;
    }
    EXPECT_EQ(item_views(have), item_views(want)) << "spread " << k;
  }

  ASSERT_EQ(got.stories.size(), 1u);
  const Story& want = *doc.stories.begin()->second;
  const Story& have = *got.stories.begin()->second;
  // The text includes the mark character of the footnote, so equality also shows that the note
  // came back at the place where it was inserted.
  EXPECT_EQ(have.text.get(), want.text.get());
  ASSERT_EQ(have.paras.size(), want.paras.size());
  for (std::size_t p = 0; p < want.paras.size(); ++p) EXPECT_EQ(have.paras[p].style.str(), want.paras[p].style.str()) << p;
  // Runs are reduced to style name and length. That pins down where the "Em" run begins and ends;
  // formatting set directly on a run, such as the leading of 14, takes no part in this comparison.
  std::vector<std::pair<std::string, std::size_t>> want_runs, have_runs;
  for (const CharRun& r : want.chars.get()) want_runs.emplace_back(r.style, r.len);
  for (const CharRun& r : have.chars.get()) have_runs.emplace_back(r.style, r.len);
  EXPECT_EQ(have_runs, want_runs);
  ASSERT_EQ(have.notes.size(), 1u);
  EXPECT_EQ(have.notes[0]->text.text.get(), "A note");  // the number marker and separator left behind
  for (const XrefFormat& f : doc.xref_formats) {
    // The search goes by name, so neither the order of the formats nor extra ones on the imported
    // side affect the result.
    const auto same = std::find_if(got.xref_formats.begin(), got.xref_formats.end(),
                                   [&](const XrefFormat& g) { return g.name == f.name; });
    ASSERT_NE(same, got.xref_formats.end()) << f.name;
    EXPECT_EQ(same->definition, f.definition) << f.name;
  }
  // The thread runs from the frame on the first spread into the one on the second.
  ASSERT_EQ(have.frames.size(), 2u);
  EXPECT_EQ(got.spreads[0]->items.front()->id, have.frames[0]);
  // The second spread also holds the rectangle, so the frame is looked up by its text content and
  // not taken by position as on the first spread.
  const auto second = std::find_if(got.spreads[1]->items.begin(), got.spreads[1]->items.end(),
                                   [](const Shared<Item>& it) { return it->content.text() != nullptr; });
  ASSERT_NE(second, got.spreads[1]->items.end());
  EXPECT_EQ((*second)->id, have.frames[1]);
}

TEST(IdmlExport, StoresTheMimeTypeFirstAndWritesWellFormedParts) {
  namespace fs = std::filesystem;
  const fs::path pkg = test::temp_dir() / "brochure.idml";
  // If the export failed, this writes an empty file and the entry count below stops the test.
  test::write_file(pkg, exported(sample_document()));

  // unzip -v lists "Length Method Size Cmpr Date Time CRC-32 Name", one line per entry.
  std::istringstream listing(test::run("unzip -v " + pkg.string()));
  std::vector<std::pair<std::string, std::string>> entries;  // name, method
  for (std::string line; std::getline(listing, line);) {
    std::istringstream fields(line);
    std::string length, method, size, ratio, date, time, crc, name;
    // The listing has a title, rules of dashes and a total besides its entries. Lines with fewer
    // than eight fields fail here; the column titles and dashes do have eight, and drop out on the
    // next line because their length is not a number.
    if (!(fields >> length >> method >> size >> ratio >> date >> time >> crc >> name)) continue;
    if (length.find_first_not_of("0123456789") != std::string::npos || crc.size() != 8) continue;
    // A constant time stamp, the earliest a ZIP entry can hold, keeps the clock out of the
    // package: the same document does not get different entry headers when it is exported at
    // another time.
    EXPECT_EQ(date + " " + time, "1980-01-01 00:00") << line;
    entries.emplace_back(name, method);
  }
  // At least ten entries must be there before the fixed positions 0 to 6 are read below.
  ASSERT_GE(entries.size(), 10u);
  // The type has to come first and uncompressed, so that a reader can recognise the package from
  // the opening bytes of the file without inflating anything.
  EXPECT_EQ(entries[0], std::make_pair(std::string("mimetype"), std::string("Stored")));
  EXPECT_EQ(test::run("unzip -p " + pkg.string() + " mimetype"), "application/vnd.adobe.indesign-idml-package");
  const std::vector<std::string> fixed = {"META-INF/container.xml", "designmap.xml",        "Resources/Graphic.xml",
                                          "Resources/Fonts.xml",    "Resources/Styles.xml", "Resources/Preferences.xml"};
  // Entry 0 is the mimetype, so the k-th fixed part is entry k + 1. The order of the six is part
  // of what is checked.
  for (std::size_t k = 0; k < fixed.size(); ++k) EXPECT_EQ(entries[k + 1].first, fixed[k]);
  std::size_t masters = 0, spreads = 0, stories = 0;
  for (std::size_t k = 1; k < entries.size(); ++k) {
    const auto& [name, method] = entries[k];
    // unzip adds the compression level to the method, as in "Defl:N". Comparing four characters
    // leaves the level open.
    EXPECT_EQ(method.substr(0, 4), "Defl") << name;
    // Each comparison adds 0 or 1. The prefixes do not overlap: the names of the parent spreads
    // start with "MasterSpreads/", so they are not counted as "Spreads/" too.
    masters += name.starts_with("MasterSpreads/MasterSpread_u");
    spreads += name.starts_with("Spreads/Spread_u");
    stories += name.starts_with("Stories/Story_u");
    // With --noout, xmllint prints nothing for well-formed input, so empty output means success.
    // The quotes keep the shell from splitting or expanding the entry's name.
    EXPECT_EQ(test::run("unzip -p " + pkg.string() + " '" + name + "' | xmllint --noout -"), "") << name;
  }
  EXPECT_EQ(masters, 1u);
  EXPECT_EQ(spreads, 2u);
  EXPECT_EQ(stories, 1u);
  // The 7 is the mimetype plus the six fixed parts. With one parent spread, two spreads and one
  // story that makes 11, and an entry of some other kind would break the sum.
  EXPECT_EQ(entries.size(), 7 + masters + spreads + stories);
}

// A story of `text` in one run, or in runs of the given lengths.
Story story_of(std::string_view text, std::vector<std::size_t> runs = {}) {
  Story s = Story::with_text(StoryId{1}, text, ParaFormat{});
  // The given lengths replace the single run of the new story. They have to add up to the length
  // of the text, which is left to the caller: "abcd" goes with {2, 2} and "ab" with {1, 1}. An
  // empty list keeps the one run.
  if (!runs.empty()) {
    std::vector<CharRun> list;
    for (std::size_t len : runs) list.emplace_back(CharFormat{}, len);
    s.chars = std::move(list);
  }
  return s;
}

// Writes from indent level 0, so the tabs in an expected string count only the nesting inside a
// paragraph range.
std::string written(const std::vector<xml::El>& paras) {
  std::string out;
  for (const xml::El& p : paras) p.write(out, 0);
  return out;
}

// The first child element of `el` named `name`, or null.
const xml::El* child(const xml::El& el, std::string_view name) {
  // The pointer handed back points into `el`, so the element has to outlive it. That is why the
  // tests keep parsed roots and written paragraphs in named variables.
  const auto all = el.find_all(name);
  return all.empty() ? nullptr : all.front();
}

TEST(IdmlExport, CutsStoryTextIntoParagraphAndCharacterRanges) {
  const std::string psr = "<ParagraphStyleRange AppliedParagraphStyle=\"ParagraphStyle/$ID/NormalParagraphStyle\">\n";
  // The tag is left open on purpose: a case goes on with "/>" for an empty range, with ">" for one
  // with content, or with further attributes such as ParagraphBreakType.
  const std::string csr = "<CharacterStyleRange AppliedCharacterStyle=\"CharacterStyle/$ID/[No character style]\"";
  // A line feed belongs to the paragraph it ends, as a Br in that paragraph's last range. So
  // "A\nB" has one Br, after A, and "A\n" still gives a second, empty paragraph. A page break gets
  // a range of its own holding the Br, and the line feed after it adds no other. Dropped marks
  // leave "ab" in one Content, whereas a table mark closes the Content even without a table, which
  // gives "a" and "b" in two.
  struct Case {
    const char* name;
    Story story;
    std::string want;
  } cases[] = {
      {"empty story", story_of(""), psr + "\t" + csr + "/>\n</ParagraphStyleRange>\n"},
      {"two paragraphs", story_of("A\nB"),
       psr + "\t" + csr + ">\n\t\t<Content>A</Content>\n\t\t<Br/>\n\t</CharacterStyleRange>\n</ParagraphStyleRange>\n" + psr +
           "\t" + csr + ">\n\t\t<Content>B</Content>\n\t</CharacterStyleRange>\n</ParagraphStyleRange>\n"},
      {"text ending in a line feed", story_of("A\n"),
       psr + "\t" + csr + ">\n\t\t<Content>A</Content>\n\t\t<Br/>\n\t</CharacterStyleRange>\n</ParagraphStyleRange>\n" + psr +
           "\t" + csr + "/>\n</ParagraphStyleRange>\n"},
      {"page break ends its paragraph without a second Br", story_of("A" + u8(story::PAGE_BREAK) + "\nB"),
       psr + "\t" + csr + ">\n\t\t<Content>A</Content>\n\t</CharacterStyleRange>\n\t" + csr +
           " ParagraphBreakType=\"NextPage\">\n\t\t<Br/>\n\t</CharacterStyleRange>\n</ParagraphStyleRange>\n" + psr + "\t" +
           csr + ">\n\t\t<Content>B</Content>\n\t</CharacterStyleRange>\n</ParagraphStyleRange>\n"},
      {"two runs, the Br in the second", story_of("abcd", {2, 2}),
       psr + "\t" + csr + ">\n\t\t<Content>ab</Content>\n\t</CharacterStyleRange>\n\t" + csr +
           ">\n\t\t<Content>cd</Content>\n\t</CharacterStyleRange>\n</ParagraphStyleRange>\n"},
      {"page number inside the Content", story_of("Page " + u8(0xE000) + u8(0xE007) + " & <x>"),
       psr + "\t" + csr + ">\n\t\t<Content>Page <?ACE 18?><?ACE 18?> &amp; &lt;x&gt;</Content>\n\t</CharacterStyleRange>\n</ParagraphStyleRange>\n"},
      {"endnote and editorial marks dropped", story_of("a" + u8(story::ENDNOTE_MARK) + u8(story::EDITORIAL_MARK) + "b"),
       psr + "\t" + csr + ">\n\t\t<Content>ab</Content>\n\t</CharacterStyleRange>\n</ParagraphStyleRange>\n"},
      {"table mark without a table closes the Content", story_of("a" + u8(story::TABLE_MARK) + "b"),
       psr + "\t" + csr + ">\n\t\t<Content>a</Content>\n\t\t<Content>b</Content>\n\t</CharacterStyleRange>\n</ParagraphStyleRange>\n"},
  };
  const Document doc;
  const bool embed = true;
  for (auto& c : cases) {
    // Made anew for each story, so that nothing recorded while writing one case can reach the
    // next.
    out::Ex ex(doc, embed);
    EXPECT_EQ(written(ex.story_paras(c.story)), c.want) << c.name;
  }
}

// An element in one line: its name, its attributes as name=value, then its children in braces, text
// in quotes.
std::string flat(const xml::El& el) {
  // Gives a short form for comparing by eye. An element S with attribute A="1" around <B>x</B>
  // becomes S A=1{B{"x"};}. Nothing is escaped, so the expected strings show the values as they
  // are held in the tree, and attributes keep the order in which they were added.
  std::string out = el.name;
  for (const auto& [k, v] : el.attrs) out += " " + k + "=" + v;
  if (el.children.empty()) return out;
  out += "{";
  for (const xml::Node& n : el.children) {
    // Nodes that are neither element nor text, such as processing instructions, leave no trace in
    // the result.
    if (const auto* e = std::get_if<xml::El>(&n.v)) out += flat(*e) + ";";
    else if (const auto* t = std::get_if<xml::Text>(&n.v)) out += "\"" + t->text + "\"";
  }
  return out + "}";
}

TEST(IdmlExport, WritesParagraphAttributesSparsely) {
  using namespace attrs;
  Document doc;
  styles::ParagraphStyle drop;  // a style whose nested list starts with a drop cap of its own
  drop.name = "Drop";
  // The first entry ends at the drop cap and covers one character, the same shape that setting a
  // drop cap style produces. The case that clears the drop cap style must replace this entry and
  // keep "Lead" behind it.
  drop.para.edit().nested_styles = std::vector<NestedStyle>{{"Initial", true, 1, NestedUntil{NestedUntil::Kind::dropcap, {}}},
                                                            {"Lead", false, 2, NestedUntil{}}};
  doc.styles_mut().paragraph.push_back(drop);
  const NestedStyle cap2{"Initial", true, 2, NestedUntil{NestedUntil::Kind::dropcap, {}}};
  // What a drop cap style alone turns into: a nested style entry that repeats once and includes
  // the drop cap. Two of the cases share it.
  const std::string initial_cap =
      "ListItem type=record{AppliedCharacterStyle type=object{\"CharacterStyle/Initial\"};Delimiter type=enumeration{"
      "\"Dropcap\"};Repetition type=long{\"1\"};Inclusive type=boolean{\"true\"};};";
  // Several fields have three states. An unset start_at writes nothing, a set but empty one says
  // that numbering continues, and a value of 5 turns that off and gives the start. The hyphen
  // weight becomes a whole number on a scale ten times larger, halves going up: 0.45 gives 5 and
  // 0.44 gives 4. In a list name the colon and the percent sign are escaped, so "A:B%" becomes
  // A%3aB%25, while an empty name means the default list.
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and each row
    // stands by itself.
    void (*fill)(ParaAttrFields&);
    // The paragraph style the attributes lie on top of, if any. It changes the result where
    // "[None]" has to cancel something: without a style there is nothing to cancel and nothing is
    // written, but over "Drop" an entry with no character style takes the place of the style's
    // own.
    std::optional<std::string_view> style;
    std::string want;
  } cases[] = {
      {"nothing set", [](ParaAttrFields&) {}, std::nullopt, "S"},
      {"numbering continues", [](ParaAttrFields& f) { f.start_at = std::optional<std::uint32_t>{}; }, std::nullopt,
       "S NumberingContinue=true"},
      {"numbering starts at 5", [](ParaAttrFields& f) { f.start_at = std::optional<std::uint32_t>{5}; }, std::nullopt,
       "S NumberingContinue=false NumberingStartAt=5"},
      {"list names escaped, the empty one the default",
       [](ParaAttrFields& f) { f.list_name = "A:B%"; }, std::nullopt, "S AppliedNumberingList=NumberingList/A%3aB%25"},
      {"default list", [](ParaAttrFields& f) { f.list_name = ""; }, std::nullopt,
       "S AppliedNumberingList=NumberingList/$ID/[Default]"},
      {"unnamed kinsoku set", [](ParaAttrFields& f) { f.kinsoku = std::optional<Kinsoku>{Kinsoku{}}; }, std::nullopt,
       "S{Properties{KinsokuSet type=enumeration{\"Nothing\"};};}"},
      {"no kinsoku set", [](ParaAttrFields& f) { f.kinsoku = std::optional<Kinsoku>{}; }, std::nullopt, "S"},
      {"mojikumi without the slash", [](ParaAttrFields& f) { f.mojikumi = "MojikumiTable"; }, std::nullopt,
       "S{Properties{Mojikumi type=enumeration{\"MojikumiTable\"};};}"},
      {"drop cap style alone", [](ParaAttrFields& f) { f.drop_cap_style = "Initial"; }, std::nullopt,
       "S{Properties{AllNestedStyles type=list{" + initial_cap + "};};}"},
      {"no drop cap style over none", [](ParaAttrFields& f) { f.drop_cap_style = "[None]"; }, std::nullopt, "S"},
      {"no drop cap style over a style's own", [](ParaAttrFields& f) { f.drop_cap_style = "[None]"; }, "Drop",
       "S{Properties{AllNestedStyles type=list{ListItem type=record{AppliedCharacterStyle type=object{\"CharacterStyle/"
       "$ID/[No character style]\"};Delimiter type=enumeration{\"Dropcap\"};Repetition type=long{\"1\"};Inclusive "
       "type=boolean{\"true\"};};ListItem type=record{AppliedCharacterStyle type=object{\"CharacterStyle/Lead\"};"
       "Delimiter type=enumeration{\"AnyWord\"};Repetition type=long{\"2\"};Inclusive type=boolean{\"false\"};};};};}"},
      {"a drop cap entry of two characters is not the drop cap",
       [](ParaAttrFields& f) {
         // The existing entry spans two characters, so it is not taken for the one the drop cap
         // style stands for. Both are written, the new one of one character first.
         f.drop_cap_style = "Initial";
         f.nested_styles = std::vector<NestedStyle>{{"Initial", true, 2, NestedUntil{NestedUntil::Kind::dropcap, {}}}};
       },
       std::nullopt,
       "S{Properties{AllNestedStyles type=list{" + initial_cap +
           "ListItem type=record{AppliedCharacterStyle type=object{\"CharacterStyle/Initial\"};Delimiter "
           "type=enumeration{\"Dropcap\"};Repetition type=long{\"2\"};Inclusive type=boolean{\"true\"};};};};}"},
      {"drop cap detail from the defaults", [](ParaAttrFields& f) { f.drop_cap_scale_descenders = true; }, std::nullopt,
       "S DropcapDetail=3"},
      {"no grid alignment", [](ParaAttrFields& f) { f.grid_align = GridAlign::none; }, std::nullopt, "S GridAlignment=None"},
      {"split into all columns", [](ParaAttrFields& f) { f.span_columns = SpanColumns::split(0); }, std::nullopt,
       "S SpanColumnType=SplitColumns{Properties{SpanSplitColumnCount type=enumeration{\"All\"};};}"},
      {"hyphen weight rounded half away", [](ParaAttrFields& f) { f.hyph_weight = 0.45; }, std::nullopt, "S HyphenWeight=5"},
      {"hyphen weight rounded down", [](ParaAttrFields& f) { f.hyph_weight = 0.44; }, std::nullopt, "S HyphenWeight=4"},
      {"spacing and tints in percent",
       [](ParaAttrFields& f) {
         // Factors become percentages: 1.33 gives 133. The tint is a float, and 0.3f is slightly
         // more than 0.3, which leaves 30.000001192 after multiplying by 100; the expected text
         // keeps that tail. Lengths such as the indent stay as they are. The attributes come out
         // in the writer's order, not in the order set here.
         f.word_space_max = 1.33;
         f.shading_tint = 0.3f;
         f.left_indent = 12;
       },
       std::nullopt, "S LeftIndent=12 MaximumWordSpacing=133 ParagraphShadingTint=30.000001192"},
      {"tab stop aligned on a point by default",
       [](ParaAttrFields& f) { f.tabs = std::vector<TabStop>{{72, TabAlign::char_, "", ""}}; }, std::nullopt,
       "S{Properties{TabList type=list{ListItem type=record{Alignment type=enumeration{\"CharacterAlign\"};"
       "AlignmentCharacter type=string{\".\"};Leader type=string{\"\"};Position type=unit{\"72\"};};};};}"},
      {"bullet from its first character", [](ParaAttrFields& f) { f.bullet_char = "\u2022x"; }, std::nullopt,
       "S{Properties{BulletChar BulletCharacterType=UnicodeOnly BulletCharacterValue=8226;};}"},
      {"empty bullet", [](ParaAttrFields& f) { f.bullet_char = ""; }, std::nullopt, "S"},
      {"tabs in list texts as ^t",
       [](ParaAttrFields& f) {
         // A tab character in either text is written as the two characters ^t. A raw tab in an XML
         // attribute would be read back as a space.
         f.number_expression = "^#.\t";
         f.list_separator = "\t";
       },
       std::nullopt, "S NumberingExpression=^#.^t BulletsTextAfter=^t"},
      {"rules in the text colour and in a missing swatch",
       [](ParaAttrFields& f) {
         // A rule is written with its full set of attributes even when it is off and holds
         // defaults. An empty colour means the colour of the text and is stored as a string,
         // whereas a name that matches no swatch becomes a reference to Swatch/None.
         f.rule_above = Rule{};
         Rule below;
         below.on = true;
         below.color = "missing";
         below.column_width = false;
         f.rule_below = below;
       },
       std::nullopt,
       "S RuleAbove=false RuleAboveLineWeight=1 RuleAboveTint=100 RuleAboveWidth=ColumnWidth RuleAboveOffset=0 "
       "RuleAboveLeftIndent=0 RuleAboveRightIndent=0 RuleBelow=true RuleBelowLineWeight=1 RuleBelowTint=100 "
       "RuleBelowWidth=TextWidth RuleBelowOffset=0 RuleBelowLeftIndent=0 RuleBelowRightIndent=0{Properties{RuleAboveColor "
       "type=string{\"Text Color\"};RuleBelowColor type=object{\"Swatch/None\"};};}"},
  };
  const bool embed = true;
  for (const Case& c : cases) {
    out::Ex ex(doc, embed);
    // Has to run before the attributes are written, since it gives the swatches the ids by which
    // colours are named.
    ex.assign_swatch_ids();
    ParaAttrFields fields;
    c.fill(fields);
    xml::El el("S");
    // Values that do not go into plain attributes are collected here, and with_props() puts them
    // under a Properties child. With none collected that child is left out, as the case with
    // nothing set shows by expecting a bare "S".
    std::vector<xml::El> props;
    ex.para_attrs(el, props, ParaAttrs(std::move(fields)), c.style);
    EXPECT_EQ(flat(out::with_props(std::move(el), std::move(props))), c.want) << c.name;
  }
}

TEST(IdmlExport, WritesCharacterAttributesSparselyAndRecordsTheirFonts) {
  using namespace attrs;
  // The last column checks a side effect: writing a font family also records it for the fonts
  // part. A family without a style counts as Regular, and a style without a family records nothing
  // because there is no family to file it under. An empty feature list differs from an unset one:
  // it spells out every feature, some of them on, while an unset list writes nothing.
  struct Case {
    const char* name;
    void (*fill)(CharAttrFields&);
    std::string want;
    std::string fonts;  // family/style pairs recorded, space separated
  } cases[] = {
      {"nothing set", [](CharAttrFields&) {}, "S", ""},
      {"family alone is Regular", [](CharAttrFields& f) { f.font_family = "Minion"; },
       "S{Properties{AppliedFont type=string{\"Minion\"};};}", "Minion/Regular"},
      {"family and style",
       [](CharAttrFields& f) {
         f.font_family = "Minion";
         f.font_style = "Bold";
       },
       "S FontStyle=Bold{Properties{AppliedFont type=string{\"Minion\"};};}", "Minion/Bold"},
      {"style alone records nothing", [](CharAttrFields& f) { f.font_style = "Bold"; }, "S FontStyle=Bold", ""},
      {"auto leading", [](CharAttrFields& f) { f.leading = Leading{}; },
       "S{Properties{Leading type=enumeration{\"Auto\"};};}", ""},
      {"leading in points", [](CharAttrFields& f) { f.leading = Leading::points(14); },
       "S{Properties{Leading type=unit{\"14\"};};}", ""},
      {"manual kerning", [](CharAttrFields& f) { f.kerning = Kerning::manual(20); }, "S KerningValue=20", ""},
      {"no kerning", [](CharAttrFields& f) { f.kerning = Kerning{Kerning::Kind::none, 0}; }, "S KerningMethod=None", ""},
      {"scales and tints in percent",
       [](CharAttrFields& f) {
         // The tint is a float as well, but 0.5 is exact in binary, so it comes out as a plain 50
         // without the tail that 0.3f leaves.
         f.h_scale = 0.9;
         f.fill_tint = 0.5f;
         f.fill = "[Black]";
       },
       "S HorizontalScale=90 FillColor=Color/Black FillTint=50", ""},
      {"automatic aki and line weight",
       [](CharAttrFields& f) {
         // Here the field is set and its inner value is empty, which means automatic. An attribute
         // has to say so somehow, and the numbers -1 and -9999 stand for it.
         f.leading_aki = std::optional<double>{};
         f.underline_weight = std::optional<double>{};
       },
       "S LeadingAki=-1 UnderlineWeight=-9999", ""},
      {"line colours: the text's and a missing swatch",
       [](CharAttrFields& f) {
         // The line colours are plain attributes, so the text's own colour is the bare string
         // "Text Color" here, not a typed property as for paragraph rules. An unknown name again
         // falls back to Swatch/None.
         f.underline_color = "";
         f.strikethrough_color = "missing";
       },
       "S UnderlineColor=Text Color StrikeThruColor=Swatch/None", ""},
      {"empty feature list", [](CharAttrFields& f) { f.otf_features = std::vector<std::string>{}; },
       "S OTFDiscretionaryLigature=false OTFFraction=false OTFOrdinal=false OTFSwash=false OTFTitling=false "
       "OTFContextualAlternate=true OTFSlashedZero=false OTFProportionalMetrics=false OTFHVKana=false OTFLocale=true "
       "OTFMark=true OTFHistorical=false OTFStylisticAlternate=false OTFJustificationAlternate=false "
       "OTFRomanItalics=false OTFFigureStyle=Default OTFStylisticSets=0",
       ""},
      {"kenten with its own character",
       [](CharAttrFields& f) {
         // The character alone would not be enough: its presence is what turns the kind into
         // Custom.
         f.kenten = true;
         f.kenten_character = "*";
       },
       "S KentenKind=Custom KentenCustomCharacter=*", ""},
      {"empty ruby", [](CharAttrFields& f) { f.ruby = ""; }, "S RubyFlag=false RubyString=", ""},
      {"conditions escaped", [](CharAttrFields& f) { f.conditions = std::vector<std::string>{"Review", "A:B"}; },
       "S AppliedConditions=Condition/Review Condition/A%3aB", ""},
      {"language keeps its colon", [](CharAttrFields& f) { f.language = "English: USA"; },
       "S AppliedLanguage=$ID/English: USA", ""},
  };
  const Document doc;
  const bool embed = true;
  for (const Case& c : cases) {
    out::Ex ex(doc, embed);
    ex.assign_swatch_ids();
    CharAttrFields fields;
    c.fill(fields);
    xml::El el("S");
    std::vector<xml::El> props;
    ex.char_attrs(el, props, CharAttrs(std::move(fields)));
    EXPECT_EQ(flat(out::with_props(std::move(el), std::move(props))), c.want) << c.name;
    std::string fonts;
    // Flattens the recorded map from family to set of styles into one line, such as "Minion/Bold",
    // to match the last column of the table.
    for (const auto& [family, set] : ex.fonts)
      for (const std::string& style : set) fonts += (fonts.empty() ? "" : " ") + family + "/" + style;
    EXPECT_EQ(fonts, c.fonts) << c.name;
  }
  // The figure style comes from the features listed.
  out::Ex ex(doc, embed);
  CharAttrFields fields;
  // Two features combine into one attribute value: tabular widths from "tnum" and lining figures
  // from "lnum" give TabularLining. An empty list above gave Default.
  fields.otf_features = std::vector<std::string>{"tnum", "lnum"};
  xml::El el("S");
  std::vector<xml::El> props;
  ex.char_attrs(el, props, CharAttrs(std::move(fields)));
  EXPECT_EQ(el.get("OTFFigureStyle"), "TabularLining");
}

TEST(IdmlExport, GivesTheRootStyleTheDefaultsAndTheFontsPartTheFamiliesUsed) {
  Document doc = sample_document();
  styles::Styles& st = doc.styles_mut();
  // Looks for the built-in style by name, since the sample document already has it. Adding another
  // of the same name would test a duplicate instead.
  for (styles::ParagraphStyle& p : st.paragraph) {
    if (p.name == styles::no_paragraph_style) p.para.edit().left_indent = 9;  // its own setting wins
  }
  styles::CharacterStyle heavy;
  // Uses the family that "Heads/Body" already uses, but with a style of its own, so that the fonts
  // part has to list two styles under one family.
  heavy.name = "Heavy";
  heavy.chars.edit().font_family = "Body Sans";
  heavy.chars.edit().font_style = "Black";
  st.character.push_back(heavy);
  const bool embed = true;
  out::Ex ex(doc, embed);
  ex.assign_swatch_ids();
  Story story = story_of("ab", {1, 1});
  // The story is not part of the document. Its font can reach the fonts part only by way of this
  // Ex, when the story is written.
  story.chars[1].over.edit().font_family = "Run Serif";
  // The order of these three calls matters. Writing the story and the styles is what records the
  // font families, and the fonts part lists what has been recorded by then; asked first, it would
  // miss "Run Serif" and the others.
  auto text = xml::parse(ex.story_part(story));
  auto styles_xml = xml::parse(ex.styles_part());
  auto fonts = xml::parse(ex.fonts_part());
  ASSERT_TRUE(text && styles_xml && fonts);

  const xml::El* psr = child(*child(*text, "Story"), "ParagraphStyleRange");
  ASSERT_NE(psr, nullptr);
  const auto ranges = psr->find_all("CharacterStyleRange");
  ASSERT_EQ(ranges.size(), 2u);
  // The first run sets no font, so its range must stay silent and leave the choice to the style.
  EXPECT_FALSE(ranges[0]->prop("AppliedFont"));
  EXPECT_EQ(ranges[1]->prop("AppliedFont"), "Run Serif");

  // The root style lies directly in the root group, while "Heads/Body" sits one group down because
  // of its slash. The second loop keeps the last style it meets in a group; the check of Self
  // further down confirms that it is the one meant.
  const xml::El* root = nullptr;
  const xml::El* body = nullptr;
  for (const xml::El* e : child(*styles_xml, "RootParagraphStyleGroup")->find_all("ParagraphStyle")) {
    if (e->get("Self") == "ParagraphStyle/$ID/[No paragraph style]") root = e;
  }
  for (const xml::El* g : child(*styles_xml, "RootParagraphStyleGroup")->find_all("ParagraphStyleGroup"))
    for (const xml::El* e : g->find_all("ParagraphStyle")) body = e;
  ASSERT_TRUE(root && body);
  EXPECT_EQ(root->get("LeftIndent"), "9");
  // The root style spells out the defaults, such as size, hyphenation, font and language, so that
  // styles resting on it can stay sparse. The left indent of 9 set above shows that a value of its
  // own is not overwritten by them.
  EXPECT_EQ(root->get("PointSize"), "12");
  EXPECT_EQ(root->get("Hyphenation"), "true");
  EXPECT_EQ(root->prop("AppliedFont"), "Source Serif 4");
  EXPECT_EQ(root->get("AppliedLanguage"), "$ID/English: USA");
  // Defaults that are no value (automatic aki and underline weight, numbering that continues) stay
  // IDML's own.
  EXPECT_FALSE(root->get("LeadingAki"));
  EXPECT_FALSE(root->get("UnderlineWeight"));
  EXPECT_FALSE(root->get("NumberingContinue"));
  // An ordinary style carries only what it sets.
  EXPECT_EQ(body->get("Self"), "ParagraphStyle/Heads%3aBody");
  EXPECT_FALSE(body->get("PointSize"));
  EXPECT_EQ(body->get("RuleAbove"), "false");
  EXPECT_EQ(body->prop("AppliedFont"), "Body Sans");

  std::vector<std::string> families;
  for (const xml::El* f : fonts->find_all("FontFamily")) {
    std::string entry(f->get("Name").value_or(""));
    for (const xml::El* font : f->find_all("Font")) entry += "/" + std::string(font->get("FontStyleName").value_or(""));
    families.push_back(entry);
  }
  // Three sources meet here: the two character and paragraph styles give "Body Sans" with Black
  // and Regular, the run gives "Run Serif", and the defaults of the root style give "Source Serif
  // 4". Families and their styles come out sorted.
  EXPECT_EQ(families, (std::vector<std::string>{"Body Sans/Black/Regular", "Run Serif/Regular", "Source Serif 4/Regular"}));
}

TEST(IdmlExport, WritesTablesWithTheirRowsColumnsAndUncoveredCells) {
  const Document doc;
  const bool embed = true;
  // A row may leave `want` or `cells` empty: without wanted attributes the loop has nothing to
  // compare, and the cells are looked at only when some are listed.
  struct Case {
    const char* name;
    Table table;
    std::vector<std::pair<const char*, const char*>> want;  // attributes of the Table
    std::vector<std::string> cells;                          // Self and Name of every Cell
  };
  // After the id come rows, columns, header rows, footer rows and width. The rows count the body
  // alone: the next table has 2 of them plus one header and one footer row. The id appears in
  // hexadecimal in Self, so table 10 is "ua".
  Table plain = Table::new_(10, 2, 2, 0, 0, 100);
  Table regions = Table::new_(11, 2, 2, 1, 1, 100);
  Table merged = Table::new_(12, 1, 3, 0, 0, 90);
  // The second cell is now covered by the first and must not be written. The remaining cells keep
  // their index and position, so the list goes from "uci0 0:0" to "uci2 2:0" and does not close
  // the gap.
  merged.cells[0].col_span = 2;
  Table alternating = Table::new_(13, 1, 1, 0, 0, 10);
  alternating.options.column_strokes = AltStrokes{};
  alternating.options.row_strokes = AltStrokes{};
  alternating.style = "Grid";
  // A cell's Self ends in its index counted along the rows, while its Name is column first, then
  // row. In the 2 by 2 table cell 1 is therefore named 1:0 and cell 2, the first of the second
  // row, 0:1.
  const Case cases[] = {
      {"2 by 2 of body rows",
       plain,
       {{"Self", "ua"}, {"HeaderRowCount", "0"}, {"FooterRowCount", "0"}, {"BodyRowCount", "2"}, {"ColumnCount", "2"},
        {"AppliedTableStyle", "TableStyle/$ID/[Basic Table]"}, {"StartRowFillCount", "0"}, {"EndColumnFillCount", "0"},
        {"StartColumnStrokeCount", "0"}, {"EndRowStrokeCount", "0"}},
       {"uai0 0:0", "uai1 1:0", "uai2 0:1", "uai3 1:1"}},
      {"a header and a footer row", regions, {{"HeaderRowCount", "1"}, {"FooterRowCount", "1"}, {"BodyRowCount", "2"}}, {}},
      {"a cell merged over two columns", merged, {}, {"uci0 0:0", "uci2 2:0"}},
      {"alternating strokes",
       alternating,
       {{"AppliedTableStyle", "TableStyle/Grid"}, {"EndRowStrokeType", "StrokeStyle/$ID/Solid"},
        {"EndColumnStrokeWeight", "0.25"}, {"EndColumnLineStyle", "StrokeStyle/$ID/Solid"}},
       {}},
  };
  for (const Case& c : cases) {
    out::Ex ex(doc, embed);
    const xml::El el = ex.table_el(c.table);
    for (const auto& [name, value] : c.want) EXPECT_EQ(el.get(name), value) << c.name << " " << name;
    if (!c.cells.empty()) {
      std::vector<std::string> cells;
      for (const xml::El* cell : el.find_all("Cell"))
        cells.push_back(std::string(*cell->get("Self")) + " " + std::string(*cell->get("Name")));
      EXPECT_EQ(cells, c.cells) << c.name;
    }
  }
  {
    out::Ex ex(doc, embed);
    const xml::El el = ex.table_el(alternating);
    // Alternating column strokes name their style in EndColumnLineStyle and have no
    // EndColumnStrokeType; the row strokes keep EndRowStrokeType, as the table of cases shows.
    EXPECT_FALSE(el.get("EndColumnStrokeType"));
    EXPECT_FALSE(el.get("StartRowFillColor"));  // no alternating fills: only their counts
    // The line style takes the place of the stroke type, after what was written before it.
    std::size_t tint = 0, style = 0;
    // Notes the positions of two attributes to compare their order. If the line style were
    // missing, `style` would stay 0 and the comparison would fail.
    for (std::size_t k = 0; k < el.attrs.size(); ++k) {
      if (el.attrs[k].first == "EndColumnStrokeTint") tint = k;
      if (el.attrs[k].first == "EndColumnLineStyle") style = k;
    }
    EXPECT_LT(tint, style);
    EXPECT_EQ(el.find_all("Cell")[0]->get("AppliedCellStyle"), "CellStyle/$ID/[None]");
  }

  // Rows keep a height of at least 3; cells write only the edges that differ from the default.
  Table t = Table::new_(14, 1, 2, 0, 0, 100);
  // Below the smallest row height, on purpose. The height itself is raised to 3, while
  // MinimumHeight still reports the 2 that was asked for.
  t.rows[0].height = 2;
  t.rows[0].mode = RowHeightMode::exactly;
  t.cells[0].fill_tint = 0.3f;
  // Index 0 is the top edge. Marking it as overridden is enough to have it written, even though
  // its stroke still has the default values; the left edge of the same cell is not marked and
  // stays out.
  t.cells[1].border_overrides[0] = true;
  t.cells[1].text = Story::with_text(StoryId{0}, "in", ParaFormat{});
  out::Ex ex(doc, embed);
  const xml::El el = ex.table_el(t);
  const xml::El* row = el.find_all("Row")[0];
  EXPECT_EQ(row->get("SingleRowHeight"), "3");
  EXPECT_EQ(row->get("MinimumHeight"), "2");
  EXPECT_EQ(row->get("AutoGrow"), "false");
  const auto cells = el.find_all("Cell");
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0]->get("FillTint"), "30.000001192");
  EXPECT_FALSE(cells[0]->get("TopEdgeStrokeWeight"));
  EXPECT_FALSE(cells[0]->get("TopEdgeStrokePriority"));
  EXPECT_EQ(cells[1]->get("TopEdgeStrokeWeight"), "1");
  EXPECT_EQ(cells[1]->get("TopEdgeStrokePriority"), "1");
  EXPECT_FALSE(cells[1]->get("LeftEdgeStrokeWeight"));
  ASSERT_NE(child(*cells[1], "ParagraphStyleRange"), nullptr);
  EXPECT_EQ(cells[1]->text_content(), "in");

  // In a story the table stands in the range of its marker, and the part is valid XML.
  Story story = story_of("before");
  // Offset 6 is the end of "before". The table gets a paragraph of its own, so three are expected:
  // the text, the table and one after it. The table is moved away here, which is fine for the
  // checks above because they read the element already built from it.
  story.insert_table(6, std::move(t));
  const std::string part = ex.story_part(story);
  auto root = xml::parse(part);
  ASSERT_TRUE(root) << root.error();
  const auto paras = child(*root, "Story")->find_all("ParagraphStyleRange");
  ASSERT_EQ(paras.size(), 3u);
  ASSERT_NE(child(*paras[1], "CharacterStyleRange"), nullptr);
  EXPECT_NE(child(*child(*paras[1], "CharacterStyleRange"), "Table"), nullptr);
  const auto file = test::temp_dir() / "table_story.xml";
  test::write_file(file, part);
  // The error stream is joined to the output, so a complaint from xmllint makes the string
  // non-empty and fails the test.
  EXPECT_EQ(test::run("xmllint --noout " + file.string() + " 2>&1"), "");
}

TEST(IdmlExport, WritesTheObjectsOfStoryMarkers) {
  Document doc;
  doc.footnote_options.separator = ". ";
  doc.xref_formats = {{"Page", "p. <pageNum />"}};
  Story target = story_of("Intro");
  // The anchor's id is kept for the cross-reference below. The story has to be put into the
  // document as well, since that is where the target of a reference is looked up.
  const std::uint64_t anchor = target.insert_anchor(0, "start");
  doc.stories.insert_or_assign(StoryId{1}, share(std::move(target)));
  const bool embed = true;
  out::Ex ex(doc, embed);
  ex.assign_swatch_ids();

  // A footnote in superscript with the number marker first in its text; an empty note gets a Content
  // of the marker alone.
  Story s = story_of("ab");
  // Two marks side by side between "a" and "b" give two notes. Each gets its own character range,
  // so the count is four and not three. The second note is left without text to cover the empty
  // case.
  s.insert(1, u8(story::FOOTNOTE_MARK) + u8(story::FOOTNOTE_MARK));
  s.note_mut(s.notes[0]->id)->text = Story::with_text(StoryId{0}, "Note", ParaFormat{});
  const std::vector<xml::El> paras = ex.story_paras(s);
  const auto ranges = paras[0].find_all("CharacterStyleRange");
  ASSERT_EQ(ranges.size(), 4u);  // a, two notes, b
  EXPECT_EQ(ranges[1]->get("Position"), "Superscript");
  const xml::El* note = child(*ranges[1], "Footnote");
  ASSERT_NE(note, nullptr);
  const xml::El* content = child(*child(*child(*note, "ParagraphStyleRange"), "CharacterStyleRange"), "Content");
  ASSERT_NE(content, nullptr);
  // The order inside the Content is the number marker, then the separator from the footnote
  // options, then the note's own text. They share one Content, so the text follows the number
  // without a break.
  ASSERT_EQ(content->children.size(), 3u);
  EXPECT_EQ(std::get<xml::Pi>(content->children[0].v).data, "4");
  EXPECT_EQ(std::get<xml::Text>(content->children[1].v).text, ". ");
  EXPECT_EQ(std::get<xml::Text>(content->children[2].v).text, "Note");
  const xml::El* empty = child(*child(*child(*ranges[2], "Footnote"), "ParagraphStyleRange"), "CharacterStyleRange");
  ASSERT_NE(child(*empty, "Content"), nullptr);
  // One child fewer than the note with text. Even an empty note must have a Content, or its number
  // would not show.
  EXPECT_EQ(child(*empty, "Content")->children.size(), 2u);

  // Cross-references numbered across stories; one to a lost anchor reads "??", an unknown format "n".
  Story refs = story_of("x");
  // The insertion point is read anew for each call, because the first reference makes the text
  // longer and the second has to come after it.
  refs.insert_xref(refs.text.get().size(), CrossRef{anchor, "Page"});
  refs.insert_xref(refs.text.get().size(), CrossRef{999, "Nowhere"});
  const std::vector<xml::El> ref_paras = ex.story_paras(refs);
  const auto sources = ref_paras[0].find_all("CrossReferenceSource");
  ASSERT_EQ(sources.size(), 2u);
  // The suffix f0 is the place of the format in the document's list. The second reference names a
  // format the document does not have, so it gets "n" instead of an index.
  EXPECT_EQ(sources[0]->get("AppliedFormat"), "CrossReferenceFormat/f0");
  EXPECT_EQ(sources[0]->get("Name"), "Cross-Reference 1");
  EXPECT_EQ(sources[0]->text_content(), "p. ?");
  EXPECT_EQ(sources[1]->get("AppliedFormat"), "n");
  EXPECT_EQ(sources[1]->get("Name"), "Cross-Reference 2");
  EXPECT_EQ(sources[1]->text_content(), "??");
  // The sources are remembered in the Ex as they are written. The designmap further down makes its
  // hyperlinks from this list.
  ASSERT_EQ(ex.xref_sources.size(), 2u);
  EXPECT_EQ(ex.xref_sources[0].second, anchor);

  // Text anchors keep the low 32 bits as their key.
  const xml::El dest = ex.anchor_el(TextAnchor{4294967297u, "far"});
  EXPECT_EQ(dest.get("Self"), "HyperlinkTextDestination/a4294967297");
  EXPECT_EQ(dest.get("DestinationUniqueKey"), "1");

  // Index entries: topics recorded with the first sort key, "See" and "See also" without a page
  // reference (each is its topic's cross-reference), ids by place in the story.
  Story idx = story_of("");
  // The three parts are the topic path, a sort key for each level, and the range. The key "f"
  // belongs to "Fruit", and "Apple" has none because the list of keys is shorter than the path.
  idx.insert_index_ref(idx.text.get().size(), IndexRef{{"Fruit", "Apple"}, {"f"}, {}});
  idx.insert_index_ref(idx.text.get().size(), IndexRef{{"Fruit"}, {"other"}, IndexRange::See{"Produce"}});
  idx.insert_index_ref(idx.text.get().size(), IndexRef{{"Fruit", "Pear"}, {}, IndexRange::SeeAlso{"Apple"}});
  idx.insert_index_ref(idx.text.get().size(), IndexRef{{"Veg"}, {}, IndexRange::NextParagraphs{3}});
  const std::vector<xml::El> idx_paras = ex.story_paras(idx);
  const auto refs_written = child(idx_paras[0], "CharacterStyleRange")->find_all("PageReference");
  // Four entries, but two page references. The entries with "See" and "See also" are not written
  // into the story, yet they use up their numbers, so the ids that remain are 1 and 4.
  ASSERT_EQ(refs_written.size(), 2u);
  EXPECT_EQ(refs_written[0]->get("ReferencedTopic"), "ixTopicnFruitTopicnApple");
  EXPECT_EQ(refs_written[0]->get("Id"), "1");
  EXPECT_EQ(refs_written[1]->get("PageReferenceType"), "ForNextNParagraphs");
  EXPECT_EQ(refs_written[1]->get("PageReferenceLimit"), "3");
  EXPECT_EQ(refs_written[1]->get("Id"), "4");
  // The first key given for a topic stays: "other" from the second entry does not replace "f".
  EXPECT_EQ(ex.index_topics.at({"Fruit"}), "f");
  EXPECT_EQ(ex.index_topics.at({"Fruit", "Apple"}), "");

  // The index: topics by level in byte order, a cross-reference target added at the top.
  const std::optional<xml::El> index = ex.index_el();
  ASSERT_TRUE(index);
  std::vector<std::string> top;
  for (const xml::El* t : index->find_all("Topic")) top.push_back(std::string(*t->get("Name")));
  // "Produce" and "Apple" have no entry of their own at this level. They are here because
  // cross-references point to them; this "Apple" is separate from the one below "Fruit", whose
  // path is longer.
  EXPECT_EQ(top, (std::vector<std::string>{"Apple", "Fruit", "Produce", "Veg"}));
  const xml::El* fruit = index->find_all("Topic")[1];
  ASSERT_EQ(fruit->find_all("CrossReference").size(), 1u);
  EXPECT_EQ(fruit->find_all("CrossReference")[0]->get("ReferencedTopic"), "ixTopicnProduce");
  std::vector<std::string> below;
  for (const xml::El* t : fruit->find_all("Topic")) below.push_back(std::string(*t->get("Self")));
  EXPECT_EQ(below, (std::vector<std::string>{"ixTopicnFruitTopicnApple", "ixTopicnFruitTopicnPear"}));
  EXPECT_EQ(fruit->find_all("Topic")[1]->find_all("CrossReference")[0]->get("CrossReferenceType"), "SeeAlso");
  // The same document gives no index from a fresh Ex. The index is built from entries met while
  // writing stories, so the stories have to be written first.
  out::Ex fresh(doc, embed);
  EXPECT_FALSE(fresh.index_el());

  // The designmap lists the index, the formats and one hyperlink per source, and is valid XML.
  const std::string map = ex.designmap({}, {}, {});
  auto parsed = xml::parse(map);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->find_all("Index").size(), 1u);
  EXPECT_EQ(parsed->find_all("CrossReferenceFormat").size(), 1u);
  const auto links = parsed->find_all("Hyperlink");
  ASSERT_EQ(links.size(), 2u);
  // Both ends have to match: the source is the element written in the story, and the destination
  // is built from the id of the anchor in the other story.
  EXPECT_EQ(links[0]->get("Source"), sources[0]->get("Self"));
  EXPECT_EQ(links[0]->prop("Destination"), "HyperlinkTextDestination/a" + std::to_string(anchor));
  const auto file = test::temp_dir() / "marks_designmap.xml";
  test::write_file(file, map);
  EXPECT_EQ(test::run("xmllint --noout " + file.string() + " 2>&1"), "");

  // Anchored objects carry their placement last.
  AnchorPosition::Custom custom;
  // Points are numbered row by row from 0 to 8. Point 5 is therefore the middle row and right
  // column, which gives RightAlign and CenterAlign. The 9 given next is past the last one and is
  // taken as 8, the bottom right.
  custom.ref_point = 5;
  custom.object_point = 9;
  custom.y_relative = AnchorRelative::anchor;
  const xml::El placed =
      ex.anchored_el(AnchoredObject{Item(ItemId{40}, LayerId{1}, Shape::rectangle, shapes::rectangle(Rect{0, 0, 5, 5})), custom});
  const xml::El* setting = placed.elements().back();
  EXPECT_EQ(setting->name, "AnchoredObjectSetting");
  EXPECT_EQ(setting->get("HorizontalAlignment"), "RightAlign");
  EXPECT_EQ(setting->get("VerticalAlignment"), "CenterAlign");
  EXPECT_EQ(setting->get("AnchorPoint"), "BottomRightAnchor");
  EXPECT_EQ(setting->get("VerticalReferencePoint"), "LineBaseline");
}

TEST(IdmlExport, CutsCrossReferenceFormatsIntoBuildingBlocks) {
  // Text outside known tags becomes literal blocks. Spaces and the slash in a tag are optional,
  // and a delimiter that is not given is written as "$ID/". Only "true" switches IncludeDelimiter
  // on, so "yes" gives false. An unknown tag such as <foo> stays as literal text in a block of its
  // own, and so does a "<" that is never closed. An empty definition gives no blocks.
  struct Case {
    const char* definition;
    std::vector<std::string> want;  // BlockType, CustomText, AppliedDelimiter, IncludeDelimiter
  } cases[] = {
      {"See page <pageNum/>",
       {"CustomStringBuildingBlock|See page |$ID/|false", "PageNumberBuildingBlock|$ID/|$ID/|false"}},
      {"<partialPara delim=\".\" includeDelim=\"true\" />", {"PartialParagraphBuildingBlock|$ID/|.|true"}},
      {"<partialPara includeDelim=\"yes\">", {"PartialParagraphBuildingBlock|$ID/|$ID/|false"}},
      {"< paraNum / >", {"ParagraphNumberBuildingBlock|$ID/|$ID/|false"}},
      {"a<foo>b",
       {"CustomStringBuildingBlock|a|$ID/|false", "CustomStringBuildingBlock|<foo>|$ID/|false",
        "CustomStringBuildingBlock|b|$ID/|false"}},
      {"A <B", {"CustomStringBuildingBlock|A |$ID/|false", "CustomStringBuildingBlock|<B|$ID/|false"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    // The second argument is the place of the format in its list and ends up in the id, here f2.
    const xml::El el = out::xref_format_el(XrefFormat{"F", c.definition}, 2);
    EXPECT_EQ(el.get("Self"), "CrossReferenceFormat/f2");
    std::vector<std::string> got;
    for (const xml::El* b : el.find_all("BuildingBlock")) {
      got.push_back(std::string(*b->get("BlockType")) + "|" + std::string(*b->get("CustomText")) + "|" +
                    std::string(*b->get("AppliedDelimiter")) + "|" + std::string(*b->get("IncludeDelimiter")));
    }
    EXPECT_EQ(got, c.want) << c.definition;
    // Blocks are numbered from 0 and carry the id of their format in front. The empty definition
    // has no first block to look at.
    if (!got.empty()) {
      EXPECT_EQ(el.find_all("BuildingBlock")[0]->get("Self"), "CrossReferenceFormat/f2BuildingBlock0");
    }
  }
}

TEST(IdmlExport, WritesPlacedImagesEmbeddedOrLinked) {
  // Builds an asset with a fixed name, which matters where there is no link: the URI is then made
  // from it, as in "file:x.jpg".
  const auto asset = [](std::string mime, std::optional<std::string> link, std::vector<std::uint8_t> bytes) {
    Asset a;
    a.name = "x.jpg";
    a.mime = std::move(mime);
    a.link = std::move(link);
    a.bytes = share(std::move(bytes));
    return a;
  };
  // An image is stored inside when that is asked for or when it has no link to fall back on, but
  // never without bytes: the last row asks for embedding and still gets "Normal". A file path gets
  // "file:" in front, with the space as %20 and # as %23; backslashes turn into slashes. A link
  // that already is a URI stays as it is.
  struct Case {
    const char* name;
    Asset asset;
    bool embed_images;
    const char* element;
    const char* uri;
    const char* format;
    const char* state;
  } cases[] = {
      {"linked file path, not embedded", asset("image/jpeg", "/Users/a/My Pics/x#1.jpg", {1, 2, 3}), false, "Image",
       "file:/Users/a/My%20Pics/x%231.jpg", "$ID/JPEG", "Normal"},
      {"linked file path, embedded", asset("image/jpeg", "/Users/a/My Pics/x#1.jpg", {1, 2, 3}), true, "Image",
       "file:/Users/a/My%20Pics/x%231.jpg", "$ID/JPEG", "Embedded"},
      {"drive letter", asset("image/png", "C:\\Art\\logo.png", {1}), false, "Image", "file:C:/Art/logo.png",
       "$ID/Portable Network Graphics (PNG)", "Normal"},
      {"a URI as it is", asset("image/tiff", "asset:logo.png", {1}), false, "Image", "asset:logo.png", "$ID/TIFF", "Normal"},
      {"no link is embedded anyway", asset("application/pdf", std::nullopt, {1}), false, "PDF", "file:x.jpg",
       "$ID/Adobe Portable Document Format (PDF)", "Embedded"},
      {"no link and no bytes", asset("image/webp", std::nullopt, {}), true, "Image", "file:x.jpg",
       "$ID/Portable Network Graphics (PNG)", "Normal"},
  };
  const Document doc;
  Graphic g;
  g.size = {72, 36};
  for (const Case& c : cases) {
    const bool embed = c.embed_images;
    out::Ex ex(doc, embed);
    // Taking an id steps the counter first and then hands out the new value, so the next one is
    // next_id + 1. The image takes it and its Link takes the one after.
    const std::uint64_t first = ex.next_id + 1;
    const xml::El el = ex.image_el(c.asset, g);
    EXPECT_EQ(el.name, c.element) << c.name;
    EXPECT_EQ(el.get("Self"), out::uid(first)) << c.name;
    const xml::El* link = child(el, "Link");
    ASSERT_NE(link, nullptr) << c.name;
    EXPECT_EQ(link->get("Self"), out::uid(first + 1)) << c.name;
    EXPECT_EQ(link->get("LinkResourceURI"), c.uri) << c.name;
    EXPECT_EQ(link->get("LinkResourceFormat"), c.format) << c.name;
    EXPECT_EQ(link->get("StoredState"), c.state) << c.name;
    const xml::El* contents = child(*child(el, "Properties"), "Contents");
    // The bytes are present exactly when the state says Embedded. Contents in a linked image, or
    // none in an embedded one, would contradict the state.
    EXPECT_EQ(contents != nullptr, std::string_view(c.state) == "Embedded") << c.name;
    if (contents) {
      EXPECT_EQ(contents->text_content(), base64_encode(*c.asset.bytes)) << c.name;
    }
    // These assets have no pixel size, so there is no resolution to give.
    EXPECT_FALSE(el.get("ActualPpi")) << c.name;
  }

  // Pixels over points give the resolution; the frame carries its image last.
  Document placed;
  Asset picture = asset("image/png", std::nullopt, {1, 2});
  // The graphic is 72 by 36 points, which is 1 by half an inch, so 300 by 150 pixels come to 300
  // pixels per inch in both directions.
  picture.pixels = std::make_pair(300u, 150u);
  picture.id = AssetId{77};
  // item_el() finds the picture through the document by the id in the graphic, while image_el() is
  // handed the asset itself. That is why it has to be in the document's assets.
  placed.assets.emplace(AssetId{77}, share(picture));
  const bool embed = true;
  out::Ex ex(placed, embed);
  g.asset = AssetId{77};
  EXPECT_EQ(ex.image_el(picture, g).get("ActualPpi"), "300 300");
  Item frame(ItemId{3}, LayerId{1}, Shape::rectangle, shapes::rectangle(Rect{0, 0, 72, 36}));
  frame.content = g;
  const xml::El item = ex.item_el(frame, Affine{});
  EXPECT_EQ(item.elements().back()->name, "Image");
}

TEST(IdmlExport, GivesSwatchesIdsClearOfTheFixedOnes) {
  Document doc;
  doc.swatches.clear();
  const auto color = [](std::string name) { return Swatch{std::move(name), SwatchValue::Color{Color::cmyk(0, 0, 0, 1)}}; };
  // Plain "Black" and "Paper" differ from the built-in "[Black]" and "[Paper]" but would get the
  // same id. The list also has a name that looks like an evasive one already ("Black 2"), a name
  // with characters to escape, a duplicate, and a tint that refers to another swatch by name.
  doc.swatches = {color("Black"), color("Black 2"), color("A:B%"), Swatch{"Paper", SwatchValue::Paper{}},
                  color("Black"), Swatch{"Fade", SwatchValue::Tint{"A:B%", 0.5f}}};
  const bool embed = true;
  out::Ex ex(doc, embed);
  ex.assign_swatch_ids();
  // The built-in black keeps Color/Black, so plain "Black" moves to "Black 2", which in turn
  // pushes the swatch really called "Black 2" on to "Black 2 2". A tint has its own prefix and
  // does not compete with colours. The empty name and an unknown one both mean no swatch.
  const std::pair<const char*, const char*> want[] = {
      {"Black", "Color/Black 2"}, {"Black 2", "Color/Black 2 2"}, {"A:B%", "Color/A%3aB%25"}, {"Paper", "Color/Paper 2"},
      {"Fade", "Tint/Fade"},      {"[Black]", "Color/Black"},     {"", "Swatch/None"},        {"missing", "Swatch/None"}};
  for (const auto& [name, id] : want) EXPECT_EQ(ex.sw(name), id) << name;
  // Ids made up while writing start 256 past the document's own counter, and naming the swatches
  // has used none of them. The first id taken is therefore 257 past it.
  EXPECT_EQ(ex.next_id, doc.next_id + 256);
  EXPECT_EQ(ex.take_id(), doc.next_id + 257);
}

TEST(IdmlExport, WritesPageItemsByKindAndContent) {
  Document doc;
  doc.settings.global_light = 90;
  const bool embed = true;
  const PathData box = shapes::rectangle(Rect{0, 0, 10, 10});

  // A middle frame of a chain of three names both neighbours.
  Story chain(StoryId{5});
  // The neighbours come from this list alone; no items with the ids 1 and 3 exist in the document.
  chain.frames = {ItemId{1}, ItemId{2}, ItemId{3}};
  doc.stories.insert_or_assign(StoryId{5}, share(std::move(chain)));
  out::Ex ex(doc, embed);
  // Has to run before a frame is written. It works out from the stories' frame lists which frames
  // come before and after each one.
  ex.assign_threads();
  Item middle(ItemId{2}, LayerId{9}, Shape::rectangle, box);
  middle.content = TextFrame{StoryId{5}, {}};
  const xml::El frame = ex.item_el(middle, Affine{});
  EXPECT_EQ(frame.name, "TextFrame");
  EXPECT_EQ(frame.get("PreviousTextFrame"), "u1");
  EXPECT_EQ(frame.get("NextTextFrame"), "u3");
  EXPECT_EQ(frame.get("ItemTransform"), "1 0 0 1 0 0");
  EXPECT_EQ(frame.get("Name"), "$ID/");
  EXPECT_NE(child(frame, "TextFramePreference"), nullptr);

  // Type on a line: the shape's element, a TextPath and the frame's preferences.
  Item line(ItemId{7}, LayerId{9}, Shape::graphicLine, box);
  TextFrame on_path{StoryId{5}, {}};
  // Type runs from 2 to 100 along the path and is flipped. The outline of the 10 by 10 box is 40
  // long, so the end is cut back to 40 when written.
  on_path.options.path = PathType{2, 100, true, PathAlign::center};
  line.content = on_path;
  const xml::El typed = ex.item_el(line, Affine{});
  EXPECT_EQ(typed.name, "GraphicLine");
  EXPECT_EQ(typed.get("ContentType"), "TextType");
  ASSERT_NE(child(typed, "TextPath"), nullptr);
  EXPECT_EQ(child(typed, "TextPath")->get("Self"), "u7tp");
  EXPECT_EQ(child(typed, "TextPath")->get("EndBracket"), "40");  // the path is 40 long, shorter than the end
  EXPECT_EQ(child(typed, "TextPath")->get("FlipPathEffect"), "Flipped");
  EXPECT_NE(child(typed, "TextFramePreference"), nullptr);

  // A group: no content type and no geometry; its member keeps its own transform.
  Item member(ItemId{11}, LayerId{9}, Shape::oval, box);
  member.xf = Affine::translate(5, 6);
  Item group(ItemId{10}, LayerId{9}, Shape::group, box);
  group.content = Content::Group({share(member)});
  // The transform given for the group does not reach its member. The member's 5, 6 is relative to
  // the group, and adding the 100, 100 to it would move it twice.
  const xml::El g = ex.item_el(group, Affine::translate(100, 100));
  EXPECT_EQ(g.name, "Group");
  EXPECT_FALSE(g.get("ContentType"));
  EXPECT_EQ(child(g, "Properties"), nullptr);
  ASSERT_NE(child(g, "Oval"), nullptr);
  EXPECT_EQ(child(g, "Oval")->get("ItemTransform"), "1 0 0 1 5 6");

  // Groups nested past what a checked document holds stop at that depth rather than at the stack's end.
  Item deep = member;
  // Wraps the oval in 200 groups, each step making the result so far the only member of a new one.
  for (int k = 0; k < 200; ++k) {
    Item outer(ItemId{100u + k}, LayerId{9}, Shape::group, box);
    outer.content = Content::Group({share(std::move(deep))});
    deep = std::move(outer);
  }
  const xml::El nested = ex.item_el(deep, Affine{});
  int levels = 0;
  // Walks down through the first Group child at each level and counts the outermost group as 1.
  // That is why the expected depth is the limit plus one.
  for (const xml::El* at = &nested; at; at = child(*at, "Group")) ++levels;
  EXPECT_EQ(levels, limits::MAX_NESTING + 1);

  // Corners named by the quadrant of each anchor; a shadow by the global light; fitting past 8.
  Item art(ItemId{12}, LayerId{9}, Shape::rectangle, PathData{});
  SubPath turned;
  // The path starts at 10,10. With y growing downwards that is the bottom right, so the corner at
  // index 0 must be written as BottomRight. Naming corners by their index instead would put it at
  // the top left.
  for (Point p : {Point{10, 10}, Point{10, 0}, Point{0, 0}, Point{0, 10}}) turned.anchors.push_back(Anchor::corner(p));
  turned.closed = true;
  art.path.subpaths.push_back(turned);
  art.corners.corners[0] = Corner{CornerShape::rounded, 4};
  art.effects.drop_shadow.on = true;
  art.effects.drop_shadow.global_light = true;
  // With the document's light at 90 degrees, straight above, a distance of 10 falls directly
  // downwards: 0 across and 10 down.
  art.effects.drop_shadow.distance = 10;
  Graphic picture;
  // Past the last point, 8, and so treated as the bottom right.
  picture.fit_align = 9;
  art.content = picture;
  const xml::El a = ex.item_el(art, Affine{});
  EXPECT_EQ(a.get("ContentType"), "GraphicType");
  EXPECT_EQ(a.get("BottomRightCornerOption"), "RoundedCorner");
  EXPECT_EQ(a.get("BottomRightCornerRadius"), "4");
  EXPECT_EQ(a.get("TopLeftCornerOption"), "None");
  ASSERT_NE(child(a, "TransparencySetting"), nullptr);
  const xml::El* shadow = child(*child(a, "TransparencySetting"), "DropShadowSetting");
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->get("XOffset"), "0");
  EXPECT_EQ(shadow->get("YOffset"), "10");
  ASSERT_NE(child(a, "FrameFittingOption"), nullptr);
  EXPECT_EQ(child(a, "FrameFittingOption")->get("FittingAlignment"), "BottomRightAnchor");
  EXPECT_NE(child(a, "TextWrapPreference"), nullptr);
}

TEST(IdmlExport, WritesEachColourOnceAndFindsStopColoursAmongThem) {
  Document doc;
  const Color orange = Color::rgb(1, 0.5f, 0);
  const Color teal = Color::cmyk(0.3f, 0, 0.1f, 0);
  Gradient fade;
  // The last number is the midpoint towards the next stop. The package keeps it on the later of
  // the two stops, so the first stop has no Midpoint and the second one gets the 50 that comes
  // from 0.5 here.
  fade.stops = {{0, orange, 1, 0.5f}, {1, teal, 1, 0.25f}};
  Gradient again;
  again.stops = {{0, teal, 1, 0.5f}};
  // The paper swatch is given in RGB but has to come out as CMYK without ink. Two swatches share
  // the name "Orange"; the second one, teal, is not written, so the gradients cannot find teal
  // among the swatches and need a colour made for it.
  doc.swatches = {Swatch{"[Paper]", SwatchValue::Paper{Color::rgb(1, 1, 1)}},
                  Swatch{"Orange", SwatchValue::Color{orange, ColorType::Spot}},
                  Swatch{"Orange", SwatchValue::Color{teal, ColorType::Process}},
                  Swatch{"My Grad", SwatchValue::Gradient{fade}},
                  Swatch{"Again", SwatchValue::Gradient{again}}};
  // A known counter makes the made-up id predictable: 1000 + 257 = 1257, which is 4e9 in
  // hexadecimal.
  doc.next_id = 1000;
  const bool embed = true;
  out::Ex ex(doc, embed);
  ex.assign_swatch_ids();
  auto root = xml::parse(ex.graphic_part());
  ASSERT_TRUE(root) << root.error();

  const auto colors = root->find_all("Color");
  ASSERT_EQ(colors.size(), 5u);  // black, paper, registration, Orange once, one made up for teal
  EXPECT_EQ(colors[1]->get("Space"), "CMYK");
  EXPECT_EQ(colors[1]->get("ColorValue"), "0 0 0 0");
  EXPECT_EQ(colors[3]->get("Self"), "Color/Orange");
  // RGB parts are scaled to 255, and the half is not rounded: 0.5 gives 127.5.
  EXPECT_EQ(colors[3]->get("ColorValue"), "255 127.5 0");
  EXPECT_EQ(colors[4]->get("Self"), "Color/u4e9");
  EXPECT_EQ(colors[4]->get("ColorValue"), "30.000001192 0 10.000000149 0");
  // The made-up colour is hidden, so it serves the gradient stops without appearing as a swatch of
  // the user's.
  EXPECT_EQ(colors[4]->get("Visible"), "false");
  const auto inks = root->find_all("Ink");
  // Four process inks and one for the spot colour. Orange follows them, hence its trap order of 5.
  ASSERT_EQ(inks.size(), 5u);
  EXPECT_EQ(inks[4]->get("Self"), "Ink/Orange");
  EXPECT_EQ(inks[4]->get("TrapOrder"), "5");

  const auto gradients = root->find_all("Gradient");
  ASSERT_EQ(gradients.size(), 2u);
  const auto stops = gradients[0]->find_all("GradientStop");
  ASSERT_EQ(stops.size(), 2u);
  // In the id of a stop the space of the gradient's name has become an underscore.
  EXPECT_EQ(stops[0]->get("Self"), "Gradient_My_GradGradientStop0");
  EXPECT_EQ(stops[0]->get("StopColor"), "Color/Orange");
  EXPECT_EQ(stops[1]->get("StopColor"), "Color/u4e9");
  EXPECT_FALSE(stops[0]->get("Midpoint"));
  EXPECT_EQ(stops[1]->get("Midpoint"), "50");
  // The other gradient uses teal too and has to refer to the colour already made, which also keeps
  // the count of colours at five.
  EXPECT_EQ(gradients[1]->find_all("GradientStop").front()->get("StopColor"), "Color/u4e9");
  EXPECT_EQ(root->find_all("StrokeStyle").size(), 18u);
}

TEST(IdmlExport, FilesStylesIntoGroupsByTheirNames) {
  Document doc;
  styles::Styles& st = doc.styles_mut();
  // The order is mixed on purpose: a grouped style comes before the ungrouped "B", and the two
  // styles of group "A" are apart. The name in brackets contains a slash but must not be cut into
  // a group.
  for (const char* name : {"Heads/Sub/Title", "A/x", "B", "A/y", "[Odd/One]"}) {
    styles::CharacterStyle c;
    c.name = name;
    st.character.push_back(c);
  }
  styles::ParagraphStyle body;
  body.name = "Body";
  st.paragraph.push_back(body);
  st.table.clear();
  st.object.clear();
  const bool embed = true;
  out::Ex ex(doc, embed);
  auto root = xml::parse(ex.styles_part());
  ASSERT_TRUE(root) << root.error();

  const xml::El* chars = child(*root, "RootCharacterStyleGroup");
  ASSERT_NE(chars, nullptr);
  std::vector<std::string> top;
  for (const xml::El* e : chars->elements()) top.push_back(std::string(e->get("Self").value_or("")));
  // A group's own styles come before its subgroups, whatever order the styles came in.
  const std::vector<std::string> want_top = {"CharacterStyle/$ID/[No character style]", "CharacterStyle/B",
                                             "CharacterStyle/[Odd%3aOne]", "CharacterStyleGroup/Heads",
                                             "CharacterStyleGroup/A"};
  EXPECT_EQ(top, want_top);
  EXPECT_EQ(chars->elements()[0]->attrs.size(), 3u);  // the built-in "[None]": Self, Imported, Name only
  const xml::El* heads = chars->elements()[3];
  ASSERT_EQ(heads->elements().size(), 1u);
  // The id of a subgroup holds the whole path with an escaped colon, while its Name is the last
  // part alone. A style differs: its Name has the full path too, with plain colons.
  EXPECT_EQ(heads->elements()[0]->get("Self"), "CharacterStyleGroup/Heads%3aSub");
  EXPECT_EQ(heads->elements()[0]->get("Name"), "Sub");
  const xml::El* title = heads->elements()[0]->elements()[0];
  EXPECT_EQ(title->get("Self"), "CharacterStyle/Heads%3aSub%3aTitle");
  EXPECT_EQ(title->get("Name"), "Heads:Sub:Title");
  EXPECT_EQ(chars->elements()[4]->elements().size(), 2u);  // A/x and A/y share one group

  const xml::El* paras = child(*root, "RootParagraphStyleGroup");
  ASSERT_NE(paras, nullptr);
  // "Body" was added last and no paragraph style here is in a group, so it is the last element.
  const xml::El* last = paras->elements().back();
  EXPECT_EQ(last->get("Self"), "ParagraphStyle/Body");
  EXPECT_EQ(last->get("NextStyle"), "ParagraphStyle/Body");  // a style without a next style names itself

  // Without table or object styles of its own, the document still gets the built-in ones.
  std::vector<std::string> tables, objects;
  for (const xml::El* e : child(*root, "RootTableStyleGroup")->elements()) tables.push_back(std::string(*e->get("Self")));
  for (const xml::El* e : child(*root, "RootObjectStyleGroup")->elements()) objects.push_back(std::string(*e->get("Self")));
  EXPECT_EQ(tables, (std::vector<std::string>{"TableStyle/$ID/[No table style]", "TableStyle/$ID/[Basic Table]"}));
  EXPECT_EQ(objects, (std::vector<std::string>{"ObjectStyle/$ID/[None]", "ObjectStyle/$ID/[Normal Graphics Frame]",
                                               "ObjectStyle/$ID/[Normal Text Frame]"}));
}

TEST(IdmlExport, StopsFilingStylesIntoGroupsAtTheNestingLimit) {
  // A name of thousands of "/" would nest as many groups (and recurse as deep to write them); past the
  // limit the rest of the name stays whole, in the deepest group.
  Document doc;
  std::string name;
  // Three thousand levels are far past the limit, so filing one group for each slash would show in
  // the depth counted below.
  for (int i = 0; i < 3000; ++i) name += "g/";
  name += "Deep";
  styles::CharacterStyle c;
  c.name = name;
  doc.styles_mut().character.push_back(c);
  const bool embed = true;
  out::Ex ex(doc, embed);
  auto root = xml::parse(ex.styles_part());
  ASSERT_TRUE(root) << root.error();
  const xml::El* at = child(*root, "RootCharacterStyleGroup");
  ASSERT_NE(at, nullptr);
  int depth = 0;
  // Groups come after styles in their parent, so the last element leads downwards as long as there
  // is a deeper group. In the deepest one the last element is the style, which ends the loop.
  while (at->elements().back()->name == "CharacterStyleGroup") {
    at = at->elements().back();
    ++depth;
  }
  EXPECT_EQ(depth, limits::MAX_NESTING);
  // The style keeps its complete name although the groups stop early, so nothing of the name is
  // lost at the limit.
  EXPECT_EQ(at->elements().back()->get("Name"), names::style_name_out(names::kCharacterStyles, name));
}

TEST(IdmlExport, SplitsTheLiveAreaIntoColumnPositions) {
  // Positions are counted from the left edge of the live area. For two columns on a page 612 wide,
  // 612 - 36 - 36 leaves 540; less the gutter of 12 that is 528, or 264 for each column, which
  // gives 0 264 276 540. Margins that add up to 800 would leave a negative width, which is taken
  // as 0.
  struct Case {
    const char* name;
    PageSide side;
    Margins margins;
    Columns columns;
    const char* want;
  } cases[] = {
      {"two columns", PageSide::right, {36, 36, 36, 36}, {2, 12, std::nullopt}, "0 264 276 540"},
      {"no columns counts as one", PageSide::single, {36, 36, 36, 36}, {0, 12, std::nullopt}, "0 540"},
      {"margins wider than the page", PageSide::single, {0, 0, 400, 400}, {2, 0, std::nullopt}, "0 0 0 0"},
  };
  for (const auto& c : cases) {
    Page p;
    p.width = 612;
    p.height = 792;
    p.side = c.side;
    p.margins = c.margins;
    p.columns = c.columns;
    EXPECT_EQ(out::margin_el(p).get("ColumnsPositions"), c.want) << c.name;
  }
}

}  // namespace
}  // namespace qv::idml

namespace qv::idml {
namespace {

// A text variable is written as its text, as the document has it without a page: its line breaks as
// spaces, nothing of its marker; the variable itself is named as left out, in footnotes too.
TEST(IdmlExport, WritesTextVariablesAsTheirTextAndNamesThemLeftOut) {
  Document doc = Document::new_(NewDocument{});
  doc.text_variables = {TextVariable{"Firm", VarKind::Custom{"Acme\nCo"}, "", ""}};
  // The mark refers to the variable by its place in the document's list, here 0. The story is kept
  // out of the document for now.
  Story s = Story::with_text(StoryId{50}, "Header: " + story::variable_mark(0) + "!", ParaFormat{});
  const bool embed = true;
  out::Ex ex(doc, embed);
  ex.assign_swatch_ids();
  std::string content;
  for (const xml::El& para : ex.story_paras(s)) {
    // The text of a variable may be split over several ranges or Contents, so all the pieces are
    // joined before comparing.
    for (const xml::El* range : para.find_all("CharacterStyleRange")) {
      for (const xml::El* c : range->find_all("Content")) content += c->text_content();
    }
  }
  EXPECT_EQ(content, "Header: Acme Co!");

  // The variable is defined, but no story in the document uses it yet. What counts is the use, not
  // the definition.
  EXPECT_TRUE(left_out(doc).empty());
  s.insert(0, u8(story::FOOTNOTE_MARK));
  // The second use is inside the footnote. Together with the one in the main text it makes the 2
  // expected below, so notes have to be searched as well.
  s.note_mut(s.notes[0]->id)->text = Story::with_text(StoryId{0}, "See " + story::variable_mark(0), ParaFormat{});
  doc.stories.insert_or_assign(StoryId{50}, share(std::move(s)));
  EXPECT_EQ(left_out(doc), (std::vector<std::string>{"2 text variables were not written"}));
}

// What a package cannot hold is named kind by kind with its count; a document without any of it names
// nothing.
TEST(IdmlLeftOut, NamesEachKindWithItsCount) {
  Document doc = Document::new_(NewDocument{});
  EXPECT_TRUE(left_out(doc).empty());
  doc.hyperlinks.push_back(Hyperlink{.id = 1, .name = "a", .source = ItemPlace{ItemId{1}}, .dest = HyperlinkDest::Url{"https://a"}});
  EXPECT_EQ(left_out(doc), (std::vector<std::string>{"1 hyperlink was not written"}));
  // The same entry a second time. Each entry in the list counts, and the wording changes from "1
  // hyperlink was" to "2 hyperlinks were".
  doc.hyperlinks.push_back(doc.hyperlinks.front());
  // "Two" lies inside "One", so the count of 3 requires going into nested bookmarks.
  doc.bookmarks = {Bookmark("One", 0, {Bookmark("Two", 0)}), Bookmark("Three", 0)};
  Item field(ItemId{900}, doc.layers.front().id, Shape::rectangle, shapes::rectangle({0, 0, 10, 10}));
  field.form_field = FormField{};
  Item button = field;
  button.id = ItemId{901};
  // The button started as a copy of the form field. Without this reset it would be counted under
  // both kinds.
  button.form_field.reset();
  button.button = ButtonAction{ButtonAction::GoToFirstPage{}};
  Item second = field;
  second.id = ItemId{902};
  Item group(ItemId{903}, doc.layers.front().id, Shape::group, PathData{});
  // The second form field can be reached only through the group, so the search has to descend into
  // groups. The copies are made before the items are moved into the spread below.
  group.content = Content::Group{{share(std::move(second))}};
  Spread& spread = make_mut(doc.spreads.front());
  spread.items.push_back(share(std::move(field)));
  spread.items.push_back(share(std::move(button)));
  spread.items.push_back(share(std::move(group)));
  EXPECT_EQ(left_out(doc), (std::vector<std::string>{"2 hyperlinks were not written", "3 bookmarks were not written",
                                                      "2 form fields were not written", "1 button was not written"}));
}

}  // namespace
}  // namespace qv::idml

namespace qv::idml {
namespace {

// Keeps the attributes in the order in which they were written, so comparing the result with a
// list also checks their order and that there are no others with this prefix.
std::vector<std::string> attrs_starting(const xml::El& el, std::string_view prefix) {
  std::vector<std::string> out;
  for (const auto& [name, value] : el.attrs) {
    if (name.starts_with(prefix)) out.push_back(name + "=" + value);
  }
  return out;
}

// A text frame's preferences: one row per case, the options changed from a new frame's and what the
// element must then say.
TEST(IdmlTextFramePreference, WritesTheOptionsAndTheColumnRuleOnlyWhenChanged) {
  const std::vector<std::string> no_rule;
  struct Case {
    const char* name;
    void (*change)(TextFrameOptions&);
    std::vector<std::pair<std::string, std::optional<std::string>>> want;  // attribute, value (none: absent)
    // The loop reads this without testing it first, so a row has to give a list, if only the empty
    // no_rule.
    std::optional<std::vector<std::string>> rule;                          // the ColumnRule attributes
  };
  // The attributes of the column rule are all written or all left out. Changing just the tint
  // brings out the whole set, with the rule itself still off. The chain attribute says whether the
  // top and bottom insets are equal: true for 0 and 0, false for 2 and 3.
  const Case cases[] = {
      {"a new frame", [](TextFrameOptions&) {},
       {{"TextColumnCount", "1"}, {"UseFixedColumnWidth", "false"}, {"UseFlexibleColumnWidth", "false"},
        {"FirstBaselineOffset", "AscentOffset"}, {"VerticalJustification", "TopAlign"}, {"AutoSizingType", "Off"},
        {"AutoSizingReferencePoint", "CenterPoint"}, {"TextColumnFixedWidth", std::nullopt}},
       no_rule},
      {"no columns is one", [](TextFrameOptions& o) { o.columns = 0; }, {{"TextColumnCount", "1"}}, no_rule},
      {"three fixed-width columns",
       [](TextFrameOptions& o) {
         // The width of 90 is written because it is set. The flexible case below leaves it at 0
         // and expects no TextColumnFixedWidth at all.
         o.columns = 3;
         o.columns_kind = ColumnsKind::fixedWidth;
         o.column_width = 90;
       },
       {{"TextColumnCount", "3"}, {"UseFixedColumnWidth", "true"}, {"UseFlexibleColumnWidth", "false"},
        {"TextColumnFixedWidth", "90"}},
       no_rule},
      {"flexible columns, width 0 not written",
       [](TextFrameOptions& o) { o.columns_kind = ColumnsKind::flexibleWidth; },
       {{"UseFlexibleColumnWidth", "true"}, {"TextColumnFixedWidth", std::nullopt}}, no_rule},
      {"reference point past the last", [](TextFrameOptions& o) {
         o.auto_size = AutoSize::heightOnly;
         // There are fewer reference points than this, so it is held at the last one, the bottom
         // right.
         o.auto_size_ref = 12;
       },
       {{"AutoSizingType", "HeightOnly"}, {"AutoSizingReferencePoint", "BottomRightPoint"}}, no_rule},
      {"justified with a limit, cap height",
       [](TextFrameOptions& o) {
         o.vertical_justification = VerticalJustification::justify;
         o.vj_paragraph_spacing_limit = 6;
         o.first_baseline = FirstBaseline::capHeight;
         o.first_baseline_min = 2.5;
         o.ignore_wrap = true;
         o.balance_columns = true;
       },
       {{"VerticalJustification", "JustifyAlign"}, {"VerticalThreshold", "6"}, {"FirstBaselineOffset", "CapHeight"},
        {"MinimumFirstBaselineOffset", "2.5"}, {"IgnoreWrap", "true"}, {"VerticalBalanceColumns", "true"}},
       no_rule},
      {"only the rule's tint changed", [](TextFrameOptions& o) { o.column_rule_tint = 0.5f; }, {},
       std::vector<std::string>{"ColumnRuleOverride=false", "ColumnRuleStrokeWidth=1",
                                "ColumnRuleStrokeColor=Color/Black", "ColumnRuleStrokeTint=50", "ColumnRuleOffset=0",
                                "ColumnRuleTopInset=0", "ColumnRuleBottomInset=0",
                                "ColumnRuleInsetChainOverride=true"}},
      {"a rule with unequal insets",
       [](TextFrameOptions& o) {
         o.column_rule = true;
         o.column_rule_top_inset = 2;
         o.column_rule_bottom_inset = 3;
       },
       {},
       std::vector<std::string>{"ColumnRuleOverride=true", "ColumnRuleStrokeWidth=1",
                                "ColumnRuleStrokeColor=Color/Black", "ColumnRuleStrokeTint=100", "ColumnRuleOffset=0",
                                "ColumnRuleTopInset=2", "ColumnRuleBottomInset=3",
                                "ColumnRuleInsetChainOverride=false"}},
  };
  for (const Case& c : cases) {
    TextFrameOptions o;
    c.change(o);
    // The colour of the rule is passed in as a finished swatch id, so no Ex is needed for this
    // element.
    const xml::El el = out::text_frame_pref(o, "Color/Black");
    for (const auto& [name, value] : c.want) {
      const std::optional<std::string_view> have = el.get(name);
      // The element gives a view and the table holds strings, so the view is copied into an
      // optional string; an absent attribute then compares equal to nullopt.
      EXPECT_EQ(have ? std::optional<std::string>(*have) : std::nullopt, value) << c.name << ": " << name;
    }
    EXPECT_EQ(attrs_starting(el, "ColumnRule"), *c.rule) << c.name;
    // The insets in the stored order, as four units, also when all are 0.
    ASSERT_EQ(el.elements().size(), 1u) << c.name;
    const xml::El* props = el.elements()[0];
    ASSERT_EQ(props->local(), "Properties") << c.name;
    ASSERT_EQ(props->find_all("InsetSpacing").size(), 1u) << c.name;
    EXPECT_EQ(props->find_all("InsetSpacing")[0]->find_all("ListItem").size(), 4u) << c.name;
  }

  TextFrameOptions inset;
  // Four different values, so that two sides written in the wrong places would be noticed.
  inset.inset = qv::Sides{1, 2, 3, 4.5};
  const xml::El el = out::text_frame_pref(inset, "Color/Black");
  std::vector<std::string> items;
  for (const xml::El* item : el.elements()[0]->find_all("InsetSpacing")[0]->find_all("ListItem")) {
    EXPECT_EQ(item->get("type"), "unit");
    items.push_back(item->text_content());
  }
  EXPECT_EQ(items, (std::vector<std::string>{"1", "2", "3", "4.5"})) << "top, left, bottom, right";
}

// The document's own lists in the designmap: kinsoku sets in use, mojikumi tables, conditions, layers
// and sections.
TEST(IdmlDesignmap, WritesTheDocumentsListsInTheirOrder) {
  NewDocument nd;
  nd.pages = 4;
  nd.facing_pages = false;
  Document doc = Document::new_(nd);
  // Two sets share the name "K" but have different characters. The package can hold one table of
  // that name, which makes it visible whether the style or the story's paragraph provides it.
  attrs::Kinsoku in_style{"K", "a", "b", "c", "d"};
  attrs::Kinsoku in_story{"K", "e", "f", "g", "h"};
  attrs::Kinsoku other{"A:B", "1", "2", "3", "4"};
  styles::ParagraphStyle body;
  body.name = "Body";
  body.para.edit().kinsoku = in_style;
  doc.styles_mut().paragraph.push_back(body);
  styles::ParagraphStyle unnamed;
  unnamed.name = "Unnamed";
  // This set has characters but no name. Tables are referred to by name, so it must not appear
  // among them.
  unnamed.para.edit().kinsoku = attrs::Kinsoku{"", "x", "", "", ""};
  doc.styles_mut().paragraph.push_back(unnamed);
  ParaFormat para;
  para.para.edit().kinsoku = in_story;
  auto frame = doc.add_text_frame(SpreadRef::doc(0), Rect{36, 36, 300, 400}, doc.layers.front().id, "One", para);
  ASSERT_TRUE(frame);
  ParaFormat second;
  second.para.edit().kinsoku = other;
  ASSERT_TRUE(doc.add_text_frame(SpreadRef::doc(0), Rect{36, 420, 300, 700}, doc.layers.front().id, "Two", second));

  attrs::MojikumiTable plain{"Plain", "", {}};
  attrs::MojikumiTable tight{"Tight", "Plain", {attrs::MojikumiAki{1, -2, true, 0, 0.25, 0.5, 3, true}}};
  doc.styles_mut().mojikumi_tables = {plain, tight};
  doc.conditions = {Condition{"Print", Rgb8{255, 0, 0}, false}, Condition{"Web", Rgb8{1, 2, 3}, true}};
  // A copy of the layer the frames were put on. It keeps that layer's id, so the frames still have
  // a layer after the list is replaced below.
  Layer named = doc.layers.front();
  named.name = "Red layer";
  named.color = Rgb8{255, 0, 0};
  named.locked = true;
  Layer listed;
  listed.id = LayerId{ids::take(doc.next_id)};
  listed.name = "Odd colour";
  listed.color = Rgb8{1, 2, 3};
  listed.printable = false;
  listed.suppress_wrap_when_hidden = true;
  doc.layers = {named, listed};
  Section late;
  // Counted from 0, so this is the third page. The check below compares it with pages[2].
  late.start = 2;
  late.start_number = 5;
  late.style = attrs::NumberStyle::lowerRoman;
  late.prefix = "A-";
  late.marker = "Part";
  late.include_prefix = true;
  Section same_page = late;
  // Without a start number the numbering goes on from the section before, which turns into
  // ContinueNumbering="true" and no PageNumberStart.
  same_page.start_number.reset();
  same_page.style = attrs::NumberStyle::arabicLeadingZero;
  Section beyond;
  beyond.start = 9;
  // The section past the end stands between the two on page 2. It has to drop out without
  // upsetting the order of the others.
  doc.sections = {same_page, beyond, late};
  ASSERT_TRUE(doc.check());

  out::Ex ex(doc, false);
  ex.build();
  const auto map = xml::parse(ex.designmap({}, {}, {}));
  ASSERT_TRUE(map) << map.error();

  // Kinsoku sets by name; the story's paragraph wins over the style for K; an unnamed set is left out.
  const auto kinsoku = map->find_all("KinsokuTable");
  ASSERT_EQ(kinsoku.size(), 2u);
  EXPECT_EQ(kinsoku[0]->get("Self"), "KinsokuTable/A%3aB");
  EXPECT_EQ(kinsoku[1]->get("Self"), "KinsokuTable/K");
  EXPECT_EQ(kinsoku[1]->get("Name"), "K");
  EXPECT_EQ(kinsoku[1]->get("CantBeginLineChars"), "e");
  EXPECT_EQ(kinsoku[1]->get("CantEndLineChars"), "f");
  EXPECT_EQ(kinsoku[1]->get("CantBeSeparatedChars"), "g");
  EXPECT_EQ(kinsoku[1]->get("HangingPunctuationChars"), "h");

  const auto mojikumi = map->find_all("MojikumiTable");
  ASSERT_EQ(mojikumi.size(), 2u);
  EXPECT_EQ(mojikumi[0]->get("Self"), "MojikumiTable/Plain");
  EXPECT_FALSE(mojikumi[0]->get("BasedOnMojikumiSet"));
  EXPECT_TRUE(mojikumi[0]->children.empty());
  EXPECT_EQ(mojikumi[1]->get("BasedOnMojikumiSet"), "Plain");
  ASSERT_EQ(mojikumi[1]->elements().size(), 1u);
  const auto akis = mojikumi[1]->elements()[0]->find_all("OverrideMojikumiAkiList");
  ASSERT_EQ(akis.size(), 1u);
  const auto aki = akis[0]->find_all("OverrideMojikumiAkiType");
  ASSERT_EQ(aki.size(), 1u);
  // Compares the complete attribute list, so the order and the absence of further attributes are
  // checked too. The negative class number must keep its sign.
  EXPECT_EQ(aki[0]->attrs, (std::vector<std::pair<std::string, std::string>>{
                               {"TargetMojikumiClass", "1"}, {"SideMojikumiClass", "-2"}, {"SideIsAfterTarget", "true"},
                               {"Minimum", "0"}, {"Desired", "0.25"}, {"Maximum", "0.5"}, {"CompressionPriority", "3"},
                               {"AkiDoesNotFloat", "true"}}));

  const auto conditions = map->find_all("Condition");
  ASSERT_EQ(conditions.size(), 2u);
  EXPECT_EQ(conditions[0]->attrs, (std::vector<std::pair<std::string, std::string>>{
                                      {"Self", "Condition/Print"}, {"Name", "Print"}, {"IndicatorColor", "255 0 0"},
                                      {"IndicatorMethod", "UseUnderline"}, {"UnderlineIndicatorAppearance", "Solid"},
                                      {"Visible", "false"}}));
  EXPECT_EQ(conditions[1]->get("IndicatorColor"), "1 2 3");

  // Layers last first; a named colour as its name, another as three numbers.
  const auto layers = map->find_all("Layer");
  ASSERT_EQ(layers.size(), 2u);
  // The list was red layer first, then this one, and it comes out the other way round.
  EXPECT_EQ(layers[0]->get("Name"), "Odd colour");
  EXPECT_EQ(layers[0]->get("Self"), out::uid(listed.id.value));
  EXPECT_EQ(layers[0]->get("Printable"), "false");
  EXPECT_EQ(layers[0]->get("IgnoreWrap"), "true");
  const xml::El* odd = layers[0]->prop_el("LayerColor");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->get("type"), "list");
  std::vector<std::string> rgb;
  for (const xml::El* item : odd->find_all("ListItem")) rgb.push_back(item->text_content());
  EXPECT_EQ(rgb, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(layers[1]->get("Name"), "Red layer");
  EXPECT_EQ(layers[1]->get("Locked"), "true");
  const xml::El* red = layers[1]->prop_el("LayerColor");
  ASSERT_TRUE(red);
  EXPECT_EQ(red->get("type"), "enumeration");
  // 255, 0, 0 matches one of the named interface colours and is written by name. 1, 2, 3 matches
  // none and needs the list of three numbers above.
  EXPECT_EQ(red->text_content(), "Red");

  // A default section first, two on page 2 in list order (the first one page long), none past the end.
  const auto sections = map->find_all("Section");
  ASSERT_EQ(sections.size(), 3u);
  std::vector<std::string> pages;
  // Collects the page ids across the spreads in document order, so that the index into `pages` is
  // the same number as a section's start.
  for (const Shared<Spread>& s : doc.spreads) {
    for (const Page& p : s->pages) pages.push_back(out::uid(p.id.value));
  }
  ASSERT_EQ(pages.size(), 4u);
  // No section starts on the first page, so one is added that covers pages 0 and 1 with ordinary
  // numbering from 1.
  EXPECT_EQ(sections[0]->get("Length"), "2");
  EXPECT_EQ(sections[0]->get("PageNumberStart"), "1");
  EXPECT_EQ(sections[0]->get("ContinueNumbering"), "false");
  EXPECT_EQ(sections[0]->get("PageStart"), pages[0]);
  // The next section starts on the same page, so the distance between the two is 0. The length is
  // still written as 1. The last section runs to the end: 4 pages less 2 is 2.
  EXPECT_EQ(sections[1]->get("Length"), "1");
  EXPECT_EQ(sections[1]->get("ContinueNumbering"), "true");
  EXPECT_FALSE(sections[1]->get("PageNumberStart"));
  EXPECT_EQ(sections[1]->get("PageStart"), pages[2]);
  EXPECT_EQ(sections[2]->get("Length"), "2");
  EXPECT_EQ(sections[2]->get("ContinueNumbering"), "false");
  EXPECT_EQ(sections[2]->get("PageNumberStart"), "5");
  EXPECT_EQ(sections[2]->get("Name"), "A-");
  EXPECT_EQ(sections[2]->get("SectionPrefix"), "A-");
  EXPECT_EQ(sections[2]->get("Marker"), "Part");
  EXPECT_EQ(sections[2]->get("IncludeSectionPrefix"), "true");
  // A missing PageNumberStyle gives an empty string, which fails the comparison instead of
  // dereferencing null.
  const auto style_of = [](const xml::El* s) {
    const xml::El* style = s->prop_el("PageNumberStyle");
    return style ? style->text_content() : std::string();
  };
  EXPECT_EQ(style_of(sections[0]), "Arabic");
  EXPECT_EQ(style_of(sections[1]), "Arabic") << "leading zeros are arabic";
  EXPECT_EQ(style_of(sections[2]), "LowerRoman");
}

}  // namespace
}  // namespace qv::idml
