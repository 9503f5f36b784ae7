/*
 * Turns small stories into HTML and compares the markup character for character, after checking
 * the pieces it is built from: escaping, class names and export mappings. The escaping, slug and
 * mapping tests run tables of input and wanted output, while the story tests fill a StoryDoc,
 * change its text, runs, paragraphs or tables, and call html() to render what it holds at that
 * moment. Because whole strings are compared, the order of attributes and CSS properties counts as
 * well as their values. Two tests also pass the result through xmllint to see that it parses as
 * XML.
 */
#include "epub/story_html.hpp"

#include <gtest/gtest.h>

#include <string>

#include "doc/story/markers.hpp"
#include "doc/story/marks.hpp"
#include "doc/tables/table.hpp"
#include "epub/tests/epub_test_util.hpp"

namespace qv::epub {
namespace {

using namespace qv::epub::test;

// An apostrophe is escaped only in attribute mode, and a line separator (U+2028) becomes <br/>
// only when breaks is set and attribute is not, since an attribute value cannot hold an element.
// Literals are split after some hex escapes because C++ would otherwise read a following b, d or e
// as one more hex digit.
TEST(EscapeMarkup, ContentAndAttributeModes) {
  const struct {
    std::string text;
    bool attribute, breaks;
    std::string want;
  } cases[] = {
      {"a<b>&\"c'", false, false, "a&lt;b&gt;&amp;&quot;c'"},
      {"a<b>&\"c'", true, false, "a&lt;b&gt;&amp;&quot;c&apos;"},
      {"soft\xC2\xADhyphen", false, false, "soft&#173;hyphen"},
      {"line\xE2\x80\xA8" "break", false, true, "line<br/>break"},
      {"line\xE2\x80\xA8" "break", false, false, "line\xE2\x80\xA8" "break"},
      {"line\xE2\x80\xA8" "break", true, true, "line\xE2\x80\xA8" "break"},
      {"tab\tlf\ncr\r", false, false, "tab\tlf\ncr\r"},
      {std::string("nul\0bell\x07\x1F" "del\x7F", 14), false, false, "nulbelldel\x7F"},
      {"mark\xEE\x80\x89\xEE\x87\xBF\xEE\x88\x80", false, false, "mark\xEE\x88\x80"},  // U+E009, U+E1FF gone; U+E200 kept
      {"\xEF\xBF\xBE\xEF\xBF\xBFok", false, false, "ok"},                              // U+FFFE, U+FFFF
      {"bad\xFF\xC3", false, false, "bad\xEF\xBF\xBD\xEF\xBF\xBD"},                       // malformed bytes
  };
  // The NUL case is built with an explicit length of 14 bytes; without it the string would end at
  // the NUL and the rest would go untested.
  for (const auto& c : cases) EXPECT_EQ(escape_markup(c.text, c.attribute, c.breaks), c.want) << c.text;
}

// Letters are lowered and other characters become hyphens, which are then trimmed at both ends:
// "[Basic Paragraph]" gives "basic-paragraph". Hyphens already inside a name are not merged, so
// "--a--b--" keeps its double one, yet the two bytes of an accented letter give a single hyphen. A
// leading digit gets the prefix "s-", and a name with nothing left becomes "basic".
TEST(Slug, ClassNamesOfStyleNames) {
  const struct {
    std::string name, want;
  } cases[] = {
      {"Body Text", "body-text"}, {"1st", "s-1st"},     {"!!!", "basic"},       {"", "basic"},
      {"--a--b--", "a--b"},       {"Über", "ber"},      {"a\xC3\xA9" "b", "a-b"}, {"[Basic Paragraph]", "basic-paragraph"},
      {"\xFF" "x", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(slug(c.name), c.want) << c.name;
}

// Styles are numbered in list order. The first three all slug to body-text and get body-text,
// body-text-2 and body-text-3. The fourth slugs to body-text-2, already held by the second, so it
// becomes body-text-2-2. The fifth repeats the second's name, takes the next number, 4, and
// overwrites that entry.
TEST(ClassMaps, TakenSlugsGetNumbers) {
  std::vector<styles::ParagraphStyle> list(5);
  list[0].name = "Body Text";
  list[1].name = "body-text";
  list[2].name = "BODY TEXT";
  list[3].name = "Body Text-2";  // its own slug is taken by then: it moves on
  list[4].name = "body-text";    // a later style of a name replaces the entry
  const ClassMap m = para_classes(list);
  EXPECT_EQ(m.at("Body Text"), "body-text");
  EXPECT_EQ(m.at("BODY TEXT"), "body-text-3");
  EXPECT_EQ(m.at("Body Text-2"), "body-text-2-2");
  EXPECT_EQ(m.at("body-text"), "body-text-4");
}

TEST(ClassMaps, TenThousandCollidingNamesStayLinear) {
  std::vector<styles::CharacterStyle> list(10000);
  // Up to six hyphens before the x and up to four exclamation marks after it make 35 different
  // names, and trimming reduces them all to the slug x. The names repeat through the 10000 styles,
  // so both collisions and replaced entries are exercised.
  for (std::size_t i = 0; i < list.size(); ++i) list[i].name = std::string(i % 7, '-') + "x" + std::string(i, '!').substr(0, i % 5);
  list.push_back({.name = std::string(10000, '-')});
  const ClassMap m = char_classes(list);
  EXPECT_EQ(m.at(std::string(10000, '-')), "basic");
  std::set<std::string> distinct;
  for (const auto& [name, cls] : m) distinct.insert(cls);
  // Equal sizes mean that no two style names share a class.
  EXPECT_EQ(distinct.size(), m.size());
}

// An export tag is looked up by "p:" or "c:" plus the style name and holds an element and a class.
// An element outside the allowed ones falls back to p for paragraphs and span for characters, but
// the tag's class is still used.
TEST(ExportMapping, AllowListsAndClasses) {
  styles::Styles st;
  st.paragraph.push_back({.name = "Heading"});
  st.paragraph.push_back({.name = "Table Row"});
  st.paragraph.push_back({.name = "Plain"});
  st.paragraph.push_back({.name = "Variables"});
  st.export_tags["p:Heading"] = {"h2", "big title"};
  st.export_tags["p:Table Row"] = {"table", ""};
  // The element names are compared with case, so "H2" is refused. The class loses both the
  // private-use marker in front and the control byte in the middle, leaving "cleanme".
  st.export_tags["p:Plain"] = {"H2", "\xEE\x80\x81" "clean\x01me"};
  // Text variable markers (U+E100 to U+E1FF) go, up to the last of them; U+E200 above them stays.
  st.export_tags["p:Variables"] = {"p", "a\xEE\x84\x80" "b\xEE\x87\xBF" "c\xEE\x88\x80" "d"};
  // The empty class sends the lookup to the class map, here the handmade one, which is why
  // "strong-class" is expected and not a slug of the name.
  st.export_tags["c:Strong"] = {"strong", ""};
  st.export_tags["c:Script"] = {"script", "x"};
  const ClassMap pm = para_classes(st.paragraph);
  const ClassMap cm{{"Strong", "strong-class"}};
  const struct {
    std::string name;
    bool character;
    std::string_view element;
    std::string cls;
  } cases[] = {
      {"Heading", false, "h2", "big title"},
      {"Table Row", false, "p", "table-row"},  // not allowed; the empty class falls back to the map
      {"Plain", false, "p", "cleanme"},        // "H2" is not "h2"; markers and controls removed
      {"Variables", false, "p", "abc\xEE\x88\x80" "d"},
      {"Unknown Style", false, "p", "unknown-style"},
      {"Strong", true, "strong", "strong-class"},
      {"Script", true, "span", "x"},
  };
  // The map has to match the kind of style. "Unknown Style" is in neither the tags nor the map and
  // still gets a class, the slug of its name.
  for (const auto& c : cases) {
    const ExportMapping m = export_mapping(st, c.name, c.character, c.character ? cm : pm);
    EXPECT_EQ(m.element, c.element) << c.name;
    EXPECT_EQ(m.class_, c.cls) << c.name;
  }
}

// A one-page document and a story of id 10 that tests edit freely. The story is kept apart from
// the document and enters it only through html().
struct StoryDoc {
  Document doc = doc_with({1});
  Story story = make_story(10, "");

  // Puts the story into the document under its id, replacing the one from an earlier call, then
  // renders it. A test can therefore change the story between two calls and see the change in the
  // second.
  std::string html() {
    doc.stories.insert_or_assign(story.id, share(story));
    return story_html(doc, story.id);
  }
  // Replaces the text and the runs: one run per entry.
  void runs(std::vector<std::pair<std::string, CharFormat>> parts) {
    // Text and runs are rebuilt together so that the run lengths add up to the text length.
    story.text.clear();
    story.chars.clear();
    for (auto& [t, f] : parts) {
      story.text += t;
      // A run's length counts bytes, not characters, so a three-byte marker adds three.
      story.chars.push_back(CharRun{f, t.size()});
    }
    // Newlines separate paragraphs, so there is one more paragraph than newlines: three newlines
    // give four. This resets every paragraph's format, so a test must set direction or a table on
    // a paragraph after calling runs().
    story.paras.assign(1 + std::count(story.text.begin(), story.text.end(), '\n'), ParaFormat{});
  }
};

// Builds a run format from a callable that sets fields on the run's overrides. What the callable
// leaves alone stays unset, which differs from being set to a plain value, as the character style
// tests below rely on.
CharFormat with(auto set) {
  CharFormat f;
  set(f.over.edit());
  return f;
}

TEST(StoryHtml, ParagraphsRunsAndInlineStyles) {
  StoryDoc d;
  d.doc.styles_mut().character.push_back({.name = "Emphasis"});
  // A run is left out when its conditions are all defined and hidden. One visible condition is
  // enough to show it, as in " mixed", and so is a name the document does not define, as in "
  // undefined".
  d.doc.conditions = {{.name = "Hidden", .visible = false}, {.name = "Shown", .visible = true}};
  d.runs({
      {"plain ", CharFormat{}},
      {"bold", with([](auto& f) { f.font_style = "Bold"; })},
      {" semi", with([](auto& f) { f.font_style = "Semibold Italic"; })},
      {" red", with([](auto& f) { f.fill = "Red"; })},
      {" under", with([](auto& f) { f.underline = true; })},
      {" caps", with([](auto& f) { f.capitalization = attrs::Capitalization::allCaps; })},
      {" struck", with([](auto& f) {
         // The fields are set in another order than they are written: the CSS comes out as
         // tracking, capitals, then lines. Tracking is in thousandths of an em, so 25 gives
         // 0.025em, and the two lines share one text-decoration because a second declaration would
         // override the first.
         f.strikethrough = true;
         f.underline = true;
         f.tracking = 25.0;
         f.capitalization = attrs::Capitalization::smallCaps;
       })},
      {" nofill", with([](auto& f) { f.fill = "No Such Swatch"; })},
      {" styled", CharFormat{.style = "Emphasis"}},
      {" deleted", with([](auto& f) { f.change = attrs::ChangeMark::deleted; })},
      {" hidden", with([](auto& f) { f.conditions = std::vector<std::string>{"Hidden"}; })},
      {" mixed", with([](auto& f) { f.conditions = std::vector<std::string>{"Hidden", "Shown"}; })},
      {" undefined", with([](auto& f) { f.conditions = std::vector<std::string>{"Hidden", "Nowhere"}; })},
      {"\n   \n\n<&>\"'", CharFormat{}},
  });
  // Runs that need no style or class are written without a span, including the one whose swatch is
  // not found. Deleted and hidden runs leave nothing. A paragraph that is empty or all spaces
  // starts with a no-break space, which keeps it from collapsing to no height in a browser.
  EXPECT_EQ(d.html(),
            "<p class=\"basic-paragraph\">plain "
            "<span style=\"font-weight: bold;\">bold</span>"
            "<span style=\"font-weight: bold; font-style: italic;\"> semi</span>"
            "<span style=\"color: #ff0000;\"> red</span>"
            "<span style=\"text-decoration: underline;\"> under</span>"
            "<span style=\"text-transform: uppercase;\"> caps</span>"
            "<span style=\"letter-spacing: 0.025em; font-variant: small-caps; "
            "text-decoration: underline line-through;\"> struck</span>"
            " nofill"
            "<span class=\"emphasis\"> styled</span>"
            " mixed undefined</p>\n"
            "<p class=\"basic-paragraph\">&#160;   </p>\n"
            "<p class=\"basic-paragraph\">&#160;</p>\n"
            "<p class=\"basic-paragraph\">&lt;&amp;&gt;&quot;'</p>\n");
}

// A run's own tracking, capitals and lines stand beside its character style's on the same element:
// what the run sets otherwise than the style is written even where it is the plain value, as the
// style's rule would show otherwise, and the line the run leaves unset is the style's. Without a
// character style a plain value writes nothing, as before.
TEST(StoryHtml, RunAttributesStandOverTheirCharacterStyle) {
  struct Case {
    const char* what;
    bool styled;
    // A plain function pointer is enough since the lambdas capture nothing; each generic lambda is
    // converted for this one parameter type.
    void (*set)(attrs::CharAttrFields&);
    const char* style;  // the run's style attribute, empty for none
  };
  // Lengths come out in rem at 12 points each: a size of 18 gives 1.500rem. A shift changes sign,
  // as positive raises the text while CSS top moves it down, so -6 gives 0.500rem. In the hostile
  // font name, quotes and angle brackets become CSS hex escapes, whose closing space ends the
  // digits, and the CSS quotes themselves are escaped for the attribute.
  const Case cases[] = {
      {"tracking taken back", true, [](auto& f) { f.tracking = 0.0; }, "letter-spacing: 0em;"},
      {"tracking of its own", true, [](auto& f) { f.tracking = 10.0; }, "letter-spacing: 0.010em;"},
      {"capitals taken back", true, [](auto& f) { f.capitalization = attrs::Capitalization::normal; },
       "font-variant: normal;"},
      {"upper case for small capitals", true, [](auto& f) { f.capitalization = attrs::Capitalization::allCaps; },
       "text-transform: uppercase; font-variant: normal;"},
      {"struck through and underlined by the style", true, [](auto& f) { f.strikethrough = true; },
       "text-decoration: underline line-through;"},
      {"underline taken back", true, [](auto& f) { f.underline = false; }, "text-decoration: none;"},
      {"underlined as the style is", true, [](auto& f) { f.underline = true; }, "text-decoration: underline;"},
      {"no style, no tracking", false, [](auto& f) { f.tracking = 0.0; }, ""},
      {"no style, no capitals", false, [](auto& f) { f.capitalization = attrs::Capitalization::normal; }, ""},
      {"no style, no underline", false, [](auto& f) { f.underline = false; }, ""},
      {"no style, struck", false, [](auto& f) { f.strikethrough = true; }, "text-decoration: line-through;"},
      {"lowered", false, [](auto& f) { f.baseline_shift = -6.0; }, "position: relative; top: 0.500rem;"},
      {"raised over the style's shift", true, [](auto& f) { f.baseline_shift = 1.2; },
       "position: relative; top: -0.100rem;"},
      {"shift taken back", true, [](auto& f) { f.baseline_shift = 0.0; }, "top: 0;"},
      {"no style, no shift", false, [](auto& f) { f.baseline_shift = 0.0; }, ""},
      {"its own size", false, [](auto& f) { f.size = 18.0; }, "font-size: 1.500rem;"},
      {"its own size in a style", true, [](auto& f) { f.size = 6.0; }, "font-size: 0.500rem;"},
      {"its own font", false, [](auto& f) { f.font_family = "Liberation Mono"; },
       "font-family: &quot;Liberation Mono&quot;, serif;"},
      {"a font name that would end the string", false, [](auto& f) { f.font_family = "a\"</span>"; },
       "font-family: &quot;a\\22 \\3c /span\\3e &quot;, serif;"},
  };
  for (const Case& c : cases) {
    StoryDoc d;
    // The style sets tracking, capitals, underline and shift to values that are not plain, so
    // taking any of them back must be visible in the output. It leaves strikethrough unset, which
    // lets one case combine the run's strike with the style's underline.
    attrs::CharAttrs marked;
    marked.edit().tracking = 50.0;
    marked.edit().capitalization = attrs::Capitalization::smallCaps;
    marked.edit().underline = true;
    marked.edit().baseline_shift = 3.0;
    d.doc.styles_mut().character.push_back({.name = "Marked", .chars = marked});
    CharFormat f = with(c.set);
    if (c.styled) f.style = "Marked";
    d.runs({{"x", f}});
    std::string open = c.styled ? "<span class=\"marked\"" : "<span";
    if (*c.style != '\0') open += std::string(" style=\"") + c.style + "\"";
    // With a character style the span is there for its class even if the run adds nothing. Without
    // one, a span appears only when there is CSS to carry; otherwise the bare text is expected.
    const std::string run = c.styled || *c.style != '\0' ? open + ">x</span>" : "x";
    EXPECT_EQ(d.html(), "<p class=\"basic-paragraph\">" + run + "</p>\n") << c.what;
  }
}

// The markers of objects are written as their objects: a footnote as its reference and its note, a
// table as a table after its paragraph's text; variables as their text.
TEST(StoryHtml, MarkersVariablesBreaksAndDirection) {
  StoryDoc d;
  // A variable marker picks its variable by position: U+E100 is the first, U+E101 the second,
  // whose text is empty. U+E105 points past the two defined here and writes nothing, so only the
  // bars around it remain.
  d.doc.text_variables = {{.name = "Title", .kind = VarKind::Custom{"Var <One>"}},
                          {.name = "Empty", .kind = VarKind::Custom{""}}};
  d.runs({{"a\xE2\x80\xA8" "b\xEE\x80\x8A" "c\xEE\x80\x89\xEE\x80\x80" "d\xEE\x84\x80|\xEE\x84\x81|\xEE\x84\x85!\nrtl",
           CharFormat{}}});
  // Set after runs(), which would have reset it.
  d.story.paras[1].para.edit().direction = attrs::TextDirection::rightToLeft;
  d.story.notes = {share(Footnote{1, Story::with_text(StoryId{}, "The note", ParaFormat{})})};
  Table t = Table::new_(5, 1, 1, 0, 0, 100);
  t.cells[0].text = Story::with_text(StoryId{}, "cell", ParaFormat{});
  // The id 5 ties three things together: the table itself, its entry in the story and the
  // paragraph that holds its marker.
  d.story.tables = {{5, share(std::move(t))}};
  d.story.paras[0].table = 5;
  // The reference and the note link to each other through the ids fn-1 and fnref-1, and the note
  // follows the last paragraph. The table stands after its paragraph, not inside it, as HTML does
  // not allow a table within a p.
  EXPECT_EQ(d.html(), "<p class=\"basic-paragraph\">a<br/>b<sup><a epub:type=\"noteref\" href=\"#fn-1\" "
                      "id=\"fnref-1\">1</a></sup>cdVar &lt;One&gt;||!</p>\n"
                      "<table style=\"border-collapse: collapse;\">\n<tbody>\n<tr><td style=\"border: 1.000pt solid "
                      "#343334; padding: 0.333rem 0.333rem 0.333rem 0.333rem; vertical-align: top;\"><p class=\"basic-paragraph\">cell</p>\n"
                      "</td></tr>\n</tbody>\n</table>\n"
                      "<p class=\"basic-paragraph\" dir=\"rtl\">rtl</p>\n"
                      "<aside epub:type=\"footnote\" id=\"fn-1\">\n<p class=\"basic-paragraph\"><a "
                      "href=\"#fnref-1\">1</a> The note</p>\n</aside>\n");
  // Markers whose objects the story lacks leave nothing.
  d.story.notes.clear();
  // The text keeps its markers while the objects go, so this second render shows that a marker
  // alone writes neither a reference nor an empty table.
  d.story.tables.clear();
  d.story.paras[0].table.reset();
  EXPECT_EQ(d.html(), "<p class=\"basic-paragraph\">a<br/>bcdVar &lt;One&gt;||!</p>\n"
                      "<p class=\"basic-paragraph\" dir=\"rtl\">rtl</p>\n");
  // A story the document lacks.
  EXPECT_EQ(story_html(d.doc, StoryId{4242}), "");
}

// A table of a merged header cell over two columns and a cell two rows high: the header row in
// <thead> with <th>, the spans as colspan and rowspan, every cell's text, and a table paragraph that
// is only its marker writing nothing else.
TEST(StoryHtml, TablesKeepHeaderRowsMergedCellsAndCellText) {
  StoryDoc d;
  d.story = make_story(10, "before\nafter");
  // Two body rows, two columns and one header row make six cells, stored row by row: index 2 is
  // the first cell of the first body row and index 4 the one beneath it.
  Table t = Table::new_(0, 2, 2, 1, 0, 200);
  const char* texts[] = {"Head", "", "Tall & wide", "b1", "", "b2"};
  for (std::size_t i = 0; i < 6; ++i) t.cells[i].text = Story::with_text(StoryId{}, texts[i], ParaFormat{});
  // The header cell covers index 1 and the tall cell covers index 4. Covered cells stay in the
  // list with empty text but must get no th or td of their own, or the row would be too wide.
  t.cells[0].col_span = 2;
  t.cells[2].row_span = 2;
  // Offset 7 is just past "before" and its newline, the start of "after". The returned offset is
  // that of the table marker, whose three bytes are checked next.
  const std::size_t at = d.story.insert_table(7, std::move(t));
  ASSERT_EQ(d.story.text.substr(at, 3), "\xEE\x80\x89");
  // The part of each cell's opening that does not vary, beginning at the style attribute because
  // scope and spans are written ahead of it.
  const std::string cell = " style=\"border: 1.000pt solid #343334; padding: 0.333rem 0.333rem 0.333rem 0.333rem; vertical-align: top;\"><p class=\"basic-paragraph\">";
  EXPECT_EQ(d.html(), "<p class=\"basic-paragraph\">before</p>\n"
                      "<table style=\"border-collapse: collapse;\">\n"
                      "<thead>\n<tr><th scope=\"col\" colspan=\"2\"" + cell + "Head</p>\n</th></tr>\n</thead>\n"
                      "<tbody>\n<tr><td rowspan=\"2\"" + cell + "Tall &amp; wide</p>\n</td><td" + cell + "b1</p>\n</td></tr>\n"
                      "<tr><td" + cell + "b2</p>\n</td></tr>\n</tbody>\n</table>\n"
                      "<p class=\"basic-paragraph\">after</p>\n");
}

// Each cell is drawn as print draws it: its own fill or its row's or column's alternating one, at its
// tint, and on each edge the line that wins the boundary it shares (a stroke the cell set, the
// table's lines between rows, the table's border on the outer edge).
TEST(StoryHtml, TableCellsKeepTheirFillsAndStrokes) {
  const std::string black = "1.000pt solid #343334";
  // Four equal edges are written as one border shorthand; as soon as one differs, all four are
  // written separately.
  const std::string plain = "border: " + black + "; ";
  const struct {
    const char* what;
    void (*set)(Table&);
    std::vector<std::string> styles;  // of the cells in reading order, less the padding
  } cases[] = {
      {"defaults", [](Table&) {}, {plain, plain, plain, plain}},
      {"fill and tint",
       [](Table& t) {
         t.cells[0].fill = "Red";
         t.cells[3].fill = "Red";
         // The tint mixes the colour with white: at 0.3, red stays 255 while green and blue rise
         // to about 0.7 × 255 = 178, hex b2.
         t.cells[3].fill_tint = 0.3f;
       },
       {plain + "background-color: #ff0000; ", plain, plain, plain + "background-color: #ffb2b2; "}},
      {"alternating rows, a cell's own fill over them",
       [](Table& t) {
         // The pattern is one red row, then one row without fill. The second cell lies in the red
         // row but its own paper fill replaces the red, and the second row gets no background at
         // all.
         t.options.alt_rows = AltFills{.first = 1, .first_color = "Red", .first_tint = 1, .next = 1, .next_color = "[None]"};
         t.cells[1].fill = "[Paper]";
       },
       {plain + "background-color: #ff0000; ", plain + "background-color: #ffffff; ", plain, plain}},
      {"a stroke set on a cell wins its boundary on both sides",
       [](Table& t) {
         CellStroke red{.weight = 2, .color = "Red", .tint = 1, .kind = StrokeType::of(StrokeType::Kind::dashed)};
         // Index 2 is the bottom edge. The same line is expected as the top edge of the cell
         // below, since both cells must describe their shared boundary alike.
         t.cells[0].strokes[2] = red;
         t.cells[0].stroke_defined[2] = true;
         t.cells[0].stroke_priorities[2] = 1;
       },
       {"border-top: " + black + "; border-right: " + black + "; border-bottom: 2.000pt dashed #ff0000; border-left: " +
            black + "; ",
        plain,
        "border-top: 2.000pt dashed #ff0000; border-right: " + black + "; border-bottom: " + black + "; border-left: " +
            black + "; ",
        plain}},
      {"no border, lines between rows of the table's own",
       [](Table& t) {
         // Clearing the border removes the outer edges only. The boundary between the two rows
         // takes the red half-point line, and the line between the columns keeps its default
         // black.
         t.options.border = CellStroke::none();
         t.options.row_strokes = AltStrokes{.first = 1, .next = 0, .first_stroke = CellStroke{.weight = 0.5, .color = "Red"}};
       },
       {"border-top: none; border-right: " + black + "; border-bottom: 0.500pt solid #ff0000; border-left: none; ",
        "border-top: none; border-right: none; border-bottom: 0.500pt solid #ff0000; border-left: " + black + "; ",
        "border-top: 0.500pt solid #ff0000; border-right: " + black + "; border-bottom: none; border-left: none; ",
        "border-top: 0.500pt solid #ff0000; border-right: none; border-bottom: none; border-left: " + black + "; "}},
      {"right to left: the first column's outer edge is its right",
       [](Table& t) {
         t.options.direction = attrs::TextDirection::rightToLeft;
         // Index 3 is the edge beside the first column. In a right-to-left table that column
         // stands at the right, so border-right is what disappears from cells 0 and 2.
         t.options.borders[3] = CellStroke::none();
       },
       {"border-top: " + black + "; border-right: none; border-bottom: " + black + "; border-left: " + black + "; ", plain,
        "border-top: " + black + "; border-right: none; border-bottom: " + black + "; border-left: " + black + "; ", plain}},
  };
  for (const auto& c : cases) {
    StoryDoc d;
    d.story = make_story(10, "x");
    Table t = Table::new_(0, 2, 2, 0, 0, 200);
    for (Cell& cell : t.cells) cell.text = Story::with_text(StoryId{}, "c", ParaFormat{});
    // Applied after the cells have their text and before the table is moved into the story, where
    // it could no longer be changed through t.
    c.set(t);
    d.story.insert_table(1, std::move(t));
    const std::string html = d.html();
    std::vector<std::string> styles;
    // The search finds only cells whose first attribute is style. That holds here because no cell
    // is merged; a colspan or rowspan would come first and the cell would be missed.
    for (std::size_t at = html.find("<td style=\""); at != std::string::npos; at = html.find("<td style=\"", at + 1)) {
      // Skips the 11 characters of the search string. The slice then runs up to the padding, so it
      // holds borders and background with their trailing space, as the wanted strings do.
      const std::size_t from = at + 11;
      styles.push_back(html.substr(from, html.find("padding: ", from) - from));
    }
    EXPECT_EQ(styles, c.styles) << c.what << "\n" << html;
  }
}

// A cell filled with a gradient shows, in print, the colour its swatch resolves to (the first stop,
// at the cell's tint); the page shows the same rather than no fill.
TEST(StoryHtml, AGradientCellIsFilledAsPrintDrawsIt) {
  StoryDoc d;
  d.story = make_story(10, "x");
  Gradient fade;
  // Red at the start and blue at the end, so a result taken from the last stop or from a blend
  // would not match.
  fade.stops = {{.offset = 0, .color = Color::rgb(1, 0, 0)}, {.offset = 1, .color = Color::rgb(0, 0, 1)}};
  d.doc.swatches.push_back(Swatch{.name = "Fade", .value = SwatchValue::Gradient{fade}});
  Table t = Table::new_(0, 1, 2, 0, 0, 200);
  for (Cell& cell : t.cells) cell.text = Story::with_text(StoryId{}, "c", ParaFormat{});
  t.cells[0].fill = "Fade";
  t.cells[1].fill = "Fade";
  // The untinted cell must show pure red and this one the paler ffb2b2, proving that the tint is
  // applied to the resolved stop.
  t.cells[1].fill_tint = 0.3f;
  d.story.insert_table(1, std::move(t));
  const std::string html = d.html();
  EXPECT_NE(html.find("background-color: #ff0000; "), std::string::npos) << html;
  EXPECT_NE(html.find("background-color: #ffb2b2; "), std::string::npos) << html;
}

// List labels as the reader sees them in print; hyperlinks over text, closed around a note
// reference inside them and reopened after it; endnotes in one section; text anchors as ids that a
// cross-reference leads to.
TEST(StoryHtml, ListLabelsLinksEndnotesAndAnchors) {
  StoryDoc d;
  d.story = make_story(10, "one\ntwo\n\nplain\nthree\ndot\nlink here\xEE\x80\x8F now");
  // Paragraph 2 is empty and gets no label although it is numbered. The unnumbered paragraph 3
  // ends the list, so "three" starts again at 1.
  for (int p : {0, 1, 2, 4}) d.story.paras[p].para.edit().list_type = attrs::ListType::numbers;
  d.story.paras[5].para.edit().list_type = attrs::ListType::bullets;
  d.story.endnotes = {share(Footnote{1, Story::with_text(StoryId{}, "End", ParaFormat{})})};
  // Done before the link is looked up, so that the offsets below fit the text as it is after the
  // insertion. The anchor's id is given out here and has to be read back for the expected markup.
  d.story.insert_anchor(d.story.text.find("plain"), "here");
  const std::uint64_t anchor = d.story.anchors[0]->id;
  const std::size_t link = d.story.text.find("link");
  // The range of 15 bytes is "link here" (9), the endnote marker (3) and " no" (3). It ends inside
  // the word "now", so the final w must fall outside the link. The reference is itself a link and
  // links cannot nest, hence the split in two.
  d.doc.hyperlinks.push_back(
      {1, "web", StoryTextPlace{StoryId{10}, link, link + 15}, HyperlinkDest(HyperlinkDest::Url{"https://example.org/?a=1&b=2"})});
  // The leading space and mixed case must not hide the script scheme: "one" is written as plain
  // text with no link around it.
  d.doc.hyperlinks.push_back(
      {2, "bad", StoryTextPlace{StoryId{10}, 0, 3}, HyperlinkDest(HyperlinkDest::Url{" JavaScript:alert(1)"})});
  const std::string html = d.html();
  EXPECT_EQ(html, "<p class=\"basic-paragraph\"><span class=\"label\">1.</span> one</p>\n"
                  "<p class=\"basic-paragraph\"><span class=\"label\">2.</span> two</p>\n"
                  "<p class=\"basic-paragraph\">&#160;</p>\n"
                  "<p class=\"basic-paragraph\"><span id=\"a" + std::to_string(anchor) + "\"></span>plain</p>\n"
                  "<p class=\"basic-paragraph\"><span class=\"label\">1.</span> three</p>\n"
                  "<p class=\"basic-paragraph\"><span class=\"label\">\xE2\x80\xA2</span> dot</p>\n"
                  "<p class=\"basic-paragraph\"><a href=\"https://example.org/?a=1&amp;b=2\">link here</a>"
                  "<sup><a epub:type=\"noteref\" href=\"#en-1\" id=\"enref-1\">1</a></sup>"
                  "<a href=\"https://example.org/?a=1&amp;b=2\"> no</a>w</p>\n"
                  "<section id=\"endnotes\" epub:type=\"endnotes\">\n<h2>Endnotes</h2>\n<ol style=\"list-style: none; padding: 0;\">\n<li id=\"en-1\">\n"
                  "<p class=\"basic-paragraph\"><a href=\"#enref-1\">1</a> End</p>\n</li>\n</ol>\n</section>\n");
  // The wrapper supplies the single root element XML requires and declares the epub prefix used by
  // epub:type; without that declaration the prefix would be reported.
  EXPECT_EQ(xmllint("<body xmlns:epub=\"http://www.idpf.org/2007/ops\">" + html + "</body>"), "") << html;
}

// Neighbouring list items share one ul. Any other paragraph closes it, so the last item opens a
// new list after the caption. A figcaption gets a figure around it, and items with an empty export
// class use the slug of their style name.
TEST(StoryHtml, ListItemsAndCaptionsStandWhereHtmlAllowsThem) {
  StoryDoc d;
  styles::Styles& st = d.doc.styles_mut();
  for (const char* n : {"Item", "Caption", "Head"}) st.paragraph.push_back({.name = n});
  st.export_tags["p:Item"] = {"li", ""};
  st.export_tags["p:Caption"] = {"figcaption", "cap"};
  st.export_tags["p:Head"] = {"h1", ""};
  d.story = make_story(10, "one\ntwo\nhead\ncaption\nthree");
  const char* styles_of[] = {"Item", "Item", "Head", "Caption", "Item"};
  for (int i = 0; i < 5; ++i) d.story.paras[i].style = styles_of[i];
  EXPECT_EQ(d.html(), "<ul><li class=\"item\">one</li>\n"
                      "<li class=\"item\">two</li></ul>\n"
                      "<h1 class=\"head\">head</h1>\n"
                      "<figure><figcaption class=\"cap\">caption</figcaption></figure>\n"
                      "<ul><li class=\"item\">three</li></ul>\n");
}

TEST(StoryHtml, HostileTextAndStylesStayWellFormed) {
  StoryDoc d;
  std::string text;
  // The newline is replaced by a letter so that this text stays one paragraph; the story built
  // below then has exactly the two paragraphs that are given styles.
  for (int c = 0; c < 0x20; ++c) text += static_cast<char>(c == '\n' ? 'n' : c);
  text += "\xEF\xBF\xBE\xEE\x80\x80\xEE\x87\xBF\xFF\xC0\x80&<";
  styles::Styles& st = d.doc.styles_mut();
  std::string control_name;
  // Starts at 1, leaving out NUL, but keeps tab, newline and carriage return in the style name.
  for (int c = 1; c < 0x20; ++c) control_name += static_cast<char>(c);
  st.paragraph.push_back({.name = control_name});
  st.paragraph.push_back({.name = std::string(10000, '-')});
  st.character.push_back({.name = control_name});
  // The quote and angle brackets would end the class attribute or open a tag if they were written
  // as they are.
  st.export_tags["p:" + control_name] = {"p", control_name + "\xEE\x80\x80\"<>"};
  st.export_tags["c:" + control_name] = {"b", control_name};
  d.story = make_story(10, text + "\n" + text);
  d.story.paras[0].style = control_name;
  d.story.paras[1].style = std::string(10000, '-');
  // The first run ends among the control bytes, the second two bytes before the end of the text,
  // and the third claims 1000 bytes where two remain, so rendering has to stop at the end of the
  // text and not trust the run length.
  d.story.chars = {CharRun{CharFormat{.style = control_name}, 5}, CharRun{CharFormat{}, d.story.text.size() - 7},
                   CharRun{CharFormat{}, 1000}};
  const std::string html = d.html();
  EXPECT_EQ(xmllint("<body>" + html + "</body>"), "") << html;
  EXPECT_EQ(html.find('\x01'), std::string::npos);
}

}  // namespace
}  // namespace qv::epub
