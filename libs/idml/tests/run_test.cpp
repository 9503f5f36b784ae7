/*
 * Feeds short XML bodies to the importer and checks what its members hold afterwards: layers,
 * options, sections, settings, fonts, ids, frame threads. Most tests go through run, which parses
 * a body, passes the elements to Importer::run and hands back the importer, so results are read
 * straight from its fields. Where a body cannot supply what a step needs, the test fills the
 * members by hand first, as for index references and frame links. The last test goes on to finish,
 * which consumes the importer and gives a Document or an error. Table cases stream their name, or
 * their input, into the expectation, so a failure tells which one broke.
 */
#include <gtest/gtest.h>

#include "idml/importer.hpp"
#include "idml/tests/import_fixture.hpp"

namespace qv::idml {
namespace {

using testing::elements;
using testing::frame;
using testing::importer;

// Starts from a new importer() at each call, so nothing read from one body can show up in the next
// case. The importer comes back by value, and callers may keep it const, or call finish on the
// temporary.
Importer run(std::string_view body) {
  Importer im = importer();
  const auto els = elements(body);
  im.run(els);
  return im;
}

// The defaulted comparison lets whole vectors be compared at once, so a missing, extra or
// misplaced layer fails as surely as a wrong colour. Ids and flags are left out and checked
// separately where they matter.
struct LayerWant {
  std::string name;
  Rgb8 color;
  bool operator==(const LayerWant&) const = default;
};

// Keeps the order of im.layers, since that order is part of what the cases test.
std::vector<LayerWant> layers_of(const Importer& im) {
  std::vector<LayerWant> out;
  for (const Layer& l : im.layers) out.push_back({l.name, l.color});
  return out;
}

// The wanted lists run opposite to the XML: A, B and a nameless layer come out as Layer, B, A. The
// palette goes by the place in the XML, not in the result, so the nameless third element takes the
// colour at index 2 although it ends up first. A body without layers still gives one, named Layer
// 1, with the first palette colour.
TEST(IdmlRun, ReadsLayersBackToFront) {
  const struct {
    const char* name;
    std::string body;
    // A colour list must yield exactly three numbers, counted after unreadable and infinite ones
    // are dropped. So NaN, 1e999, -0, 5, 6 reads as 0, 5, 6, while 1, 2, 3, 4 falls back to the
    // palette. A component above the range is capped: 300 becomes 255.
    std::vector<LayerWant> want;
  } cases[] = {
      {"no layer", "", {{"Layer 1", {43, 155, 255}}}},
      {"two reversed, the third from the palette at index 2",
       "<Layer Self='a' Name='A'><Properties><LayerColor type='enumeration'>Red</LayerColor></Properties></Layer>"
       "<Layer Self='b' Name='B'><Properties><LayerColor type='list'><ListItem>1</ListItem><ListItem> 2 </ListItem>"
       "<ListItem>300</ListItem></LayerColor></Properties></Layer><Layer/>",
       {{"Layer", {79, 255, 79}}, {"B", {1, 2, 255}}, {"A", {255, 0, 0}}}},
      {"four numbers", "<Layer Name='L'><Properties><LayerColor type='list'><ListItem>1</ListItem><ListItem>2</ListItem>"
       "<ListItem>3</ListItem><ListItem>4</ListItem></LayerColor></Properties></Layer>",
       {{"L", {43, 155, 255}}}},
      {"an unknown name takes the palette", "<Layer/><Layer Name='L'><Properties><LayerColor>Plum</LayerColor></Properties></Layer>",
       {{"L", {255, 0, 0}}, {"Layer", {43, 155, 255}}}},
      {"not a number and infinity skipped",
       "<Layer Name='L'><Properties><LayerColor type='list'><ListItem>NaN</ListItem><ListItem>1e999</ListItem><ListItem>-0</ListItem>"
       "<ListItem>5</ListItem><ListItem>6</ListItem></LayerColor></Properties></Layer>",
       {{"L", {0, 5, 6}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(layers_of(run(c.body)), c.want) << c.name;

  // Flags match lower-case text exactly. Visible='false' hides the layer, but Printable='False'
  // leaves it printable, and IgnoreWrap='True' leaves the wrap setting off.
  const Importer im = run("<Layer Self='a' Visible='false' Locked='true' Printable='False' ShowGuides='false' IgnoreWrap='True'/>");
  const Layer& l = im.layers.at(0);
  EXPECT_FALSE(l.visible);
  EXPECT_TRUE(l.locked);
  EXPECT_TRUE(l.printable);
  EXPECT_FALSE(l.show_guides);
  EXPECT_FALSE(l.suppress_wrap_when_hidden);
  // The map leads from the package's Self text to the id the import gave, which is how a layer
  // named by its Self can be found again.
  EXPECT_EQ(im.layer_ids.at("a"), l.id);
}

// The second element differs in StartAt and Prefix, so if it were read too, the start would be 7
// and the prefix a round bracket.
TEST(IdmlRun, ReadsTheFirstFootnoteOptionOnly) {
  const Importer im = run(
      "<FootnoteOption StartAt='1e12' Prefix='[' RuleTint='250' RuleColor='Color/Paper' RestartNumbering=' PageRestart '"
      " ShowPrefixSuffix='PrefixSuffixBoth' MarkerPositioning='SubscriptMarker' FootnoteTextStyle='ParagraphStyle/Notes'"
      " EnableStraddling='true' Spacer='4'/>"
      "<FootnoteOption StartAt='7' Prefix='('/>");
  const FootnoteOptions& o = im.footnote_options;
  EXPECT_EQ(o.start_at, 4294967295u);  // saturates
  EXPECT_EQ(o.prefix, "[");
  // The tint is a percentage turned into a fraction and capped: 250 would be 2.5 and is held at 1.
  EXPECT_EQ(o.rule.tint, 1.0f);
  // The Color/ prefix is cut, and the built-in Paper takes the bracketed name that swatches use
  // here.
  EXPECT_EQ(o.rule.color, "[Paper]");
  // The attribute value has spaces around it, so this also holds the reader to trimming before it
  // matches the word.
  EXPECT_EQ(o.restart, NoteRestart::page);
  EXPECT_EQ(o.affix_in, AffixIn::both);
  EXPECT_EQ(o.ref_position, attrs::Position::subscript);
  EXPECT_EQ(o.para_style, "Notes");
  EXPECT_TRUE(o.span_columns);
  EXPECT_EQ(o.space_before, 4);
  // Without an element the options stay as a new document has them.
  EXPECT_EQ(run("").footnote_options, FootnoteOptions{});
  // A negative start stops at 0 instead of wrapping round to a huge unsigned number, the lower
  // counterpart of the cap checked above.
  EXPECT_EQ(run("<FootnoteOption StartAt='-3' RuleTint='-1'/>").footnote_options.start_at, 0u);
}

// A new importer already holds formats. A package format whose name matches one of them replaces
// its definition in place, so list position and count stay as they were; another name is appended.
// Hence the size grows by one for two elements, the nameless one being added at the back as
// Format.
TEST(IdmlRun, ReadsCrossReferenceFormats) {
  const Importer fresh = importer();
  // front() on an empty vector is undefined, so the test has to stop here if there are no formats
  // to match.
  ASSERT_FALSE(fresh.xref_formats.empty());
  const std::string first = fresh.xref_formats.front().name;
  const Importer im = run("<CrossReferenceFormat Self='x1' Name='" + first + "'>"
                          "<BuildingBlock BlockType='CustomStringBuildingBlock' CustomText='see '/>"
                          "<BuildingBlock BlockType='PageNumberBuildingBlock'/>"
                          "<BuildingBlock BlockType='CustomStringBuildingBlock' CustomText='$ID/'/>"
                          "<BuildingBlock BlockType='PartialParagraphBuildingBlock' AppliedDelimiter=',' IncludeDelimiter='true'/>"
                          "<BuildingBlock BlockType='Unknown'/></CrossReferenceFormat>"
                          "<CrossReferenceFormat/>");
  ASSERT_EQ(im.xref_formats.size(), fresh.xref_formats.size() + 1);
  EXPECT_EQ(im.xref_formats.front().name, first);
  // The blocks are joined in their XML order. The custom text that is just the $ID/ prefix adds
  // nothing, and neither does the unknown block type, so five blocks leave three pieces.
  EXPECT_EQ(im.xref_formats.front().definition, "see <pageNum /><partialPara delim=\",\" includeDelim=\"true\" />");
  EXPECT_EQ(im.xref_formats.back().name, "Format");
  EXPECT_EQ(im.xref_format_names.at("x1"), first);
}

// Pages p0 to p4 in two spreads, then the sections.
std::vector<Section> sections_of(std::string_view sections) {
  // Page positions count on across spreads: p0 to p2 are 0 to 2 and p3 and p4 are 3 and 4. The
  // cases below name their pages by these ids and expect those numbers as section starts.
  const Importer im = run("<Spread><Page Self='p0'/><Page Self='p1'/><Page Self='p2'/></Spread>"
                          "<Spread><Page Self='p3'/><Page Self='p4'/></Spread>" +
                          std::string(sections));
  return im.sections;
}

// An empty number stands for a section that continues the numbering of the one before it; a value
// restarts it there.
Section section(std::size_t start, std::optional<std::uint32_t> number, attrs::NumberStyle style = attrs::NumberStyle::arabic,
                std::string prefix = {}) {
  Section s;
  s.start = start;
  s.start_number = number;
  s.style = style;
  s.prefix = std::move(prefix);
  return s;
}

// Each wanted list begins with a section at page 0, put in with number 1 when the package has none
// there. After it the sections are sorted by start page, with one per page. A section whose page
// is missing or unknown is dropped.
TEST(IdmlRun, ReadsSectionsByTheirPages) {
  using N = attrs::NumberStyle;
  const struct {
    const char* name;
    std::string body;
    // At page 0 there is nothing to continue, so ContinueNumbering='true' is overruled and the
    // given 4 is used. Elsewhere a section without that attribute continues. A restart without a
    // number begins at 1, a start of 0 is raised to 1, and 1e300 is capped at the largest 32-bit
    // count.
    std::vector<Section> want;
  } cases[] = {
      {"none", "", {section(0, 1)}},
      {"two on one page: the first wins",
       "<Section PageStart='p0' ContinueNumbering='false' PageNumberStart='5' SectionPrefix='A'/>"
       "<Section PageStart='p0' PageNumberStart='9'/>",
       {section(0, 5, N::arabic, "A")}},
      {"the first at page 3", "<Section PageStart='p3' ContinueNumbering='false' PageNumberStart='0'><Properties>"
       "<PageNumberStyle> LowerRoman </PageNumberStyle></Properties></Section>",
       {section(0, 1), section(3, 1, N::lowerRoman)}},
      {"continuing at page 0 still numbers", "<Section PageStart='p0' ContinueNumbering='true' PageNumberStart='4'/>",
       {section(0, 4)}},
      {"continuing elsewhere", "<Section PageStart='p4'/>", {section(0, 1), section(4, std::nullopt)}},
      {"a page no spread has", "<Section PageStart='nowhere'/><Section/>", {section(0, 1)}},
      {"sorted, counts saturated",
       "<Section PageStart='p2' ContinueNumbering='false' PageNumberStart='1e300'/><Section PageStart='p1' ContinueNumbering='false'/>",
       {section(0, 1), section(1, 1), section(2, 4294967295u)}},
  };
  for (const auto& c : cases) EXPECT_EQ(sections_of(c.body), c.want) << c.name;
}

// First a full set of preferences that must arrive unchanged or converted, then values that cannot
// serve as sizes and must leave the defaults standing.
TEST(IdmlRun, ReadsPreferencesKeepingSizesPositive) {
  const Importer im = run(
      "<DocumentPreference PageWidth='300' PageHeight='400' FacingPages='false' PageBinding='RightToLeft' Intent='WebIntent'"
      " OverprintBlack='false' DocumentBleedTopOffset='9' SlugRightOrOutsideOffset='3'/>"
      "<GridPreference BaselineStart='10' BaselineDivision='14' BaselineViewThreshold='50' BaselineGridRelativeOption='TopOfMargin'"
      " HorizontalGridlineDivision='20' VerticalGridlineDivision='30' HorizontalGridSubdivision='1e20' GridsInBack='false'/>"
      "<ViewPreference HorizontalMeasurementUnits='Millimeters' CursorKeyIncrement='2'/>"
      "<PasteboardPreference PasteboardMargins='10 20'/><TransparencyPreference BlendingSpace='RGB'/>");
  const DocSettings& s = im.settings;
  EXPECT_EQ(s.page_width, 300);
  EXPECT_EQ(s.page_height, 400);
  EXPECT_FALSE(s.facing_pages);
  EXPECT_TRUE(s.right_to_left_binding);
  EXPECT_EQ(s.intent, Intent::web);
  EXPECT_FALSE(s.overprint_black);
  EXPECT_EQ(s.bleed.top, 9);
  EXPECT_EQ(s.slug.outside, 3);
  EXPECT_EQ(s.baseline_grid.increment, 14);
  // The threshold is a percentage in the package and a fraction in the settings, so 50 becomes
  // 0.5.
  EXPECT_EQ(s.baseline_grid.view_threshold, 0.5);
  EXPECT_EQ(s.baseline_grid.relative_to, GridRelative::topMargin);
  EXPECT_EQ(s.grid.horizontal, 20);
  EXPECT_EQ(s.grid.subdivisions, 4294967295u);
  EXPECT_FALSE(s.grid.in_back);
  EXPECT_EQ(s.horizontal_units, Unit::millimeters);
  EXPECT_EQ(s.keyboard_increment, 2);
  // The extra parentheses keep the comma between the pair's numbers from being taken as a
  // separator of macro arguments.
  EXPECT_EQ(s.pasteboard, (std::pair<double, double>{10, 20}));
  EXPECT_EQ(s.blend_space, BlendSpace::rgb);

  // Zero, negative, not-a-number and overflowing sizes leave the defaults: no zero-size document.
  for (const char* v : {"0", "-5", "NaN", "1e999", "-0", "inf"}) {
    // One bad value goes into each size attribute in turn. Minus zero is not below zero, and NaN
    // compares false with any number, so a plain check for negative values would let both through;
    // the value has to be finite and above zero.
    const std::string a = std::string("'") + v + "'";
    const Importer bad = run("<DocumentPreference PageWidth=" + a + " PageHeight=" + a + "/><GridPreference BaselineDivision=" + a +
                             " HorizontalGridlineDivision=" + a + " VerticalGridlineDivision=" + a +
                             " HorizontalGridSubdivision=" + a + "/><PasteboardPreference PasteboardMargins=" + a + "/>");
    EXPECT_EQ(bad.settings.page_width, 612) << v;
    EXPECT_EQ(bad.settings.page_height, 792) << v;
    EXPECT_EQ(bad.settings.baseline_grid.increment, 12) << v;
    EXPECT_EQ(bad.settings.grid.horizontal, 72) << v;
    EXPECT_EQ(bad.settings.grid.vertical, 72) << v;
    // Just the lower bound is checked here: what the grid needs is at least one subdivision.
    EXPECT_GE(bad.settings.grid.subdivisions, 1u) << v;
    EXPECT_EQ(bad.settings.pasteboard, (std::pair<double, double>{72, 72})) << v;
  }
  // The pasteboard margins stand or fall together: the usable 10 is given up with the -1 instead
  // of being paired with a default.
  EXPECT_EQ(run("<PasteboardPreference PasteboardMargins='10 -1'/>").settings.pasteboard, (std::pair<double, double>{72, 72}));
}

TEST(IdmlRun, ReadsCompositeFontsAsFactors) {
  const Importer im = run(
      "<CompositeFont Name='Mixed%3aOne'><CompositeFontEntry Name='Base' FontStyle='$ID/Bold' RelativeSize='150'"
      " HorizontalScale='0' VerticalScale='NaN' BaselineShift='-5' ScaleOption='false'><Properties><AppliedFont>Serif</AppliedFont>"
      "</Properties></CompositeFontEntry></CompositeFont>"
      "<KinsokuTable Self='k' Name='K' CantBeginLineChars='ab'/><KinsokuTable Self='skip' Name='none'/>"
      "<MojikumiTable Name='M' BasedOnMojikumiSet='S'><Properties><OverrideMojikumiAkiList>"
      "<OverrideMojikumiAkiType TargetMojikumiClass='99999' Desired='0.5' SideIsAfterTarget='true'/>"
      "</OverrideMojikumiAkiList></Properties></MojikumiTable>");
  ASSERT_EQ(im.styles.composite_fonts.size(), 1u);
  const auto& font = im.styles.composite_fonts[0];
  // The name is percent-encoded in the package, and %3a decodes to a colon.
  EXPECT_EQ(font.name, "Mixed:One");
  ASSERT_EQ(font.entries.size(), 1u);
  const auto& e = font.entries[0];
  EXPECT_EQ(e.family, "Serif");
  EXPECT_EQ(e.style, "Bold");
  EXPECT_EQ(e.relative_size, 1.5);
  EXPECT_EQ(e.horizontal_scale, 1.0);  // a factor must stay above 0
  EXPECT_EQ(e.vertical_scale, 1.0);
  EXPECT_EQ(e.baseline_shift, -0.05);
  EXPECT_FALSE(e.scale_option);
  // Two kinsoku tables are given, but the one named none yields no set. Sets are keyed by their
  // Self, not by their name.
  EXPECT_EQ(im.kinsoku_sets.size(), 1u);
  EXPECT_EQ(im.kinsoku_sets.at("k").no_start, "ab");
  ASSERT_EQ(im.styles.mojikumi_tables.size(), 1u);
  const auto& m = im.styles.mojikumi_tables[0];
  EXPECT_EQ(m.based_on, "S");
  ASSERT_EQ(m.overrides.size(), 1u);
  // The class is held to the top of the signed 16-bit range: 99999 becomes 32767 instead of
  // wrapping.
  EXPECT_EQ(m.overrides[0].target_class, 32767);
  EXPECT_EQ(m.overrides[0].desired, 0.5);
  EXPECT_TRUE(m.overrides[0].after);
}

// Layers, stories, spreads and pages draw on one counter, and the kinds are read in a fixed order
// whatever the order in the XML. The layer element stands last in the body and still gets id 1.
TEST(IdmlRun, GivesStoriesAndSpreadsIdsInOrder) {
  const Importer im = run("<Story Self='s1'/><MasterSpread Self='m1'><Page/></MasterSpread>"
                          "<Spread><Page AppliedMaster='m1'/></Spread><Layer/>");
  // Layer 1, story 2, the master's id 3 before its page 4, the spread 5 and its page 6.
  EXPECT_EQ(im.layers.at(0).id.value, 1u);
  EXPECT_EQ(im.story_ids.at("s1").value, 2u);
  EXPECT_EQ(im.master_ids.at("m1").value, 3u);
  EXPECT_EQ(im.masters.at(0).pages.at(0).id.value, 4u);
  EXPECT_EQ(im.spreads.at(0).id.value, 5u);
  // The page names its parent by Self, so the parent spread has to be known before ordinary
  // spreads are read.
  EXPECT_EQ(im.spreads.at(0).pages.at(0).parent, SpreadId{3});
  // The counter holds the last id handed out: the page took 6 and it reads 6.
  EXPECT_EQ(im.next_id, 6u);
  ASSERT_EQ(im.stories.size(), 1u);
  EXPECT_EQ(im.stories.begin()->second.id.value, 2u);
}

// Index references and hyperlink targets land in stories the package made; with no Story element
// here, the stories are put in place first.
TEST(IdmlRun, PlacesIndexReferencesAndHyperlinkTargets) {
  Importer im = importer();
  Story empty(StoryId{1});
  Story text = Story::with_text(StoryId{2}, "Body", ParaFormat{});
  // Both cross-references start with target 0, which means not yet resolved. The run has to fill
  // in the second and leave the first alone.
  text.xrefs.edit().push_back(share(CrossRef{0, "Page Number"}));
  text.xrefs.edit().push_back(share(CrossRef{0, "Page Number"}));
  im.stories.emplace(StoryId{1}, empty);
  im.stories.emplace(StoryId{2}, text);
  IndexRef a, b;
  a.topics = {"A"};
  b.topics = {"B"};
  im.index_refs = {a, b};
  im.anchor_ids = {{"HyperlinkTextDestination/d1", 77}};
  // Each source leads to a story and a place in its list of cross-references. The src1 entry is
  // the second reference of story 2; src2 points past the two that exist and src3 at a story that
  // does not, so both must be passed over.
  im.xref_sources = {{"src1", {StoryId{2}, 1}}, {"src2", {StoryId{2}, 5}}, {"src3", {StoryId{9}, 0}}};
  // The destination may be a child element, with spaces round its text, or an attribute. The last
  // link reuses src1 with an unknown destination and must not undo the 77 that the first one set.
  const auto els = testing::elements(
      "<Hyperlink Source='src1'><Properties><Destination type='object'> HyperlinkTextDestination/d1 </Destination>"
      "</Properties></Hyperlink><Hyperlink Source='src2' Destination='HyperlinkTextDestination/d1'/>"
      "<Hyperlink Source='src3' Destination='HyperlinkTextDestination/d1'/>"
      "<Hyperlink Source='src1' Destination='HyperlinkTextDestination/none'/><Spread><Page/></Spread>");
  im.run(els);
  // Placed references are taken out of the importer's list, so what remains there has reached no
  // story.
  EXPECT_TRUE(im.index_refs.empty());
  const Story& got = im.stories.at(StoryId{2});
  ASSERT_EQ(got.index_refs.size(), 2u);
  EXPECT_EQ(got.index_refs[0]->topics, (std::vector<std::string>{"A"}));  // package order at the start
  EXPECT_EQ(got.index_refs[1]->topics, (std::vector<std::string>{"B"}));
  // The bytes are U+E00D twice, one marker for each index reference. The literal is split before
  // Body because B is a hexadecimal digit and would otherwise be read as part of the last escape.
  EXPECT_TRUE(got.text.starts_with("\xEE\x80\x8D\xEE\x80\x8D" "Body")) << got.text;
  // Story 1 comes first but is empty, so the references go to the first story that holds text.
  EXPECT_EQ(im.stories.at(StoryId{1}).index_refs.size(), 0u);
  EXPECT_EQ(got.xrefs[0]->target, 0u);
  EXPECT_EQ(got.xrefs[1]->target, 77u);
  EXPECT_EQ(text.xrefs[1]->target, 0u);  // a shared reference is copied before it changes

  // With no story holding text, the references reach no story.
  Importer none = importer();
  none.index_refs = {a};
  none.run({});
  EXPECT_EQ(none.index_refs.size(), 1u);
}

// Frames a to e: a, b, c of story 1, d of story 2, e of story 1 (its own link broken).
std::vector<ItemId> thread_of(std::vector<TextFrameLink> links, StoryId story = StoryId{1}) {
  // Calls link_threads directly on frames made by hand, which gives control over the links and the
  // order they are listed in. Item 4 is the one frame of story 2.
  Importer im = importer();
  Spread s;
  for (std::uint64_t i = 1; i <= 5; ++i) s.items.push_back(frame(ItemId{i}, i == 4 ? StoryId{2} : StoryId{1}));
  im.spreads.push_back(std::move(s));
  im.item_ids = {{"a", ItemId{1}}, {"b", ItemId{2}}, {"c", ItemId{3}}, {"d", ItemId{4}}, {"e", ItemId{5}}};
  im.stories.emplace(StoryId{1}, Story(StoryId{1}));
  im.stories.emplace(StoryId{2}, Story(StoryId{2}));
  im.text_frames = std::move(links);
  im.link_threads();
  // Linking uses up the list, so no link is left to be threaded a second time.
  EXPECT_TRUE(im.text_frames.empty());
  return im.stories.at(story).frames;
}

// Cases differ in the frame, the name of the next one and the listing order; the other fields stay
// fixed.
TextFrameLink link(std::uint64_t id, std::string next) { return {ItemId{id}, "", "n", std::move(next)}; }

// A chain starts at a frame no other link names: listed c, a, b, the links still give a, b, c.
// When two frames name each other there is no such start, so the first listed begins and the walk
// ends before it would repeat. A next frame that is unknown or belongs to another story cuts the
// chain, and the pieces follow in listed order. Frames without a link entry are not threaded.
TEST(IdmlRun, ThreadsFramesByTheirLinks) {
  const ItemId a{1}, b{2}, c{3}, d{4}, e{5};
  const struct {
    const char* name;
    std::vector<TextFrameLink> links;
    std::vector<ItemId> want;
  } cases[] = {
      {"listed C, A, B", {link(3, "n"), link(1, "b"), link(2, "c")}, {a, b, c}},
      {"two naming each other", {link(2, "a"), link(1, "b")}, {b, a}},
      {"n and another story's frame do not link", {link(1, "n"), link(2, "d"), link(5, "zz")}, {a, b, e}},
      {"a frame no spread holds is left out", {link(9, "a"), link(1, "n")}, {a}},
  };
  for (const auto& t : cases) EXPECT_EQ(thread_of(t.links), t.want) << t.name;
  // Seen from story 2, the link from d to a adds nothing, since a belongs to story 1.
  EXPECT_EQ(thread_of({link(4, "a"), link(1, "n")}, StoryId{2}), (std::vector<ItemId>{d}));
}

// The title is the Name with .indd cut from its end as often as it occurs, so .indd.indd leaves
// nothing and becomes Untitled. In a.indd.txt the ending is another one and the name stays.
TEST(IdmlRun, FinishesTheDocument) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::string title;
  } cases[] = {
      {"a word", {{"Name", "Brochure.indd"}}, "Brochure"},
      {"twice", {{"Name", ".indd.indd"}}, "Untitled"},
      {"no name", {{"DOMVersion", "18.0"}}, "Untitled"},
      {"kept", {{"Name", "a.indd.txt"}}, "a.indd.txt"},
  };
  for (const auto& c : cases) {
    Importer im = run("<Spread><Page/></Spread><Story/>");
    // Read before finish, which moves the importer's contents away. The document has to carry on
    // from the same counter, or new objects could repeat an id.
    const std::uint64_t last = im.next_id;
    auto doc = std::move(im).finish(c.attrs);
    ASSERT_TRUE(doc) << c.name;
    EXPECT_EQ(doc->title, c.title) << c.name;
    EXPECT_EQ(doc->next_id, last) << c.name;
    EXPECT_EQ(doc->created, 1000) << c.name;
    EXPECT_EQ(doc->modified, 0) << c.name;
    EXPECT_EQ(doc->spreads.size(), 1u) << c.name;
    EXPECT_EQ(doc->stories.size(), 1u) << c.name;
    EXPECT_FALSE(doc->text_variables.empty()) << c.name;
    EXPECT_TRUE(doc->check()) << c.name;
  }
  // Three ways to end up without a page outside a parent spread: no element at all, a parent
  // spread alone, and a spread holding no page. They share one error text.
  for (const char* body : {"", "<MasterSpread><Page/></MasterSpread>", "<Spread/>"}) {
    auto doc = run(body).finish({});
    ASSERT_FALSE(doc) << body;
    EXPECT_EQ(doc.error().display(), "invalid IDML document: document has no spreads") << body;
  }
  // A spread without pages beside one with pages is left out.
  auto doc = run("<Spread/><Spread><Page/></Spread>").finish({});
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->spreads.size(), 1u);
}

}  // namespace
}  // namespace qv::idml
