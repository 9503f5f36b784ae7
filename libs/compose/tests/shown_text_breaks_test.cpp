// The texts markers show (cross-references, text variables) set into lines as the same text typed
// is set, while the caret and hits still take each marker as one character.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "compose/cache.hpp"
#include "compose/caret.hpp"
#include "compose/compose.hpp"
#include "compose/highlight.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "doc/document.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "fonts/fontdb.hpp"

namespace qv::compose {
namespace {

using test::add_story;
using test::frame_item;
using test::spread_of;

const std::string kXref = "\uE00C";
const std::string kVariable = "\uE100";  // text variable 0

// A paragraph of one story in a frame `width` wide; `text` holds markers: each U+E00C a
// cross-reference whose format shows the next of `shown` as it stands, each U+E100 text variable 0,
// which shows `variable`.
struct Setting {
  std::string text;
  std::vector<std::string> shown;
  std::string variable;
  double width = 200;
  attrs::Align align = attrs::Align::left;
  bool rtl = false;
  // Two frames on two pages, the first two lines deep: the paragraph goes on with the rest on the
  // second page, shaped again there for its page number.
  bool two_pages = false;
  double first_frame_height = 40;  // with two_pages
  attrs::Composer composer = attrs::Composer::paragraph;
  // With two_pages: each page begins a section whose page names begin with its prefix, so that a
  // page-name marker (U+E000) shows another text on each page.
  std::vector<std::string> page_prefixes;
  // Text variable 0 shows the last page of its page's section (with page_prefixes, that page's own
  // name) rather than `variable`.
  bool variable_last_page = false;
  bool hyphenate = false;  // the paragraph's words (typed and shown alike) may be hyphenated
};

Document document_of(const Setting& s) {
  Document doc;
  doc.settings.glyph_fallback = true;
  std::vector<Item> items{frame_item(20, 2, {400, 50, 550, 150})};
  if (s.two_pages) {
    items.push_back(frame_item(10, 1, {50, 50, 50 + s.width, 50 + s.first_frame_height}));
    items.push_back(frame_item(11, 1, {650, 50, 650 + s.width, 750}));
  } else {
    items.push_back(frame_item(10, 1, {50, 50, 50 + s.width, 750}));
  }
  doc.spreads.push_back(share(spread_of(2, std::move(items))));
  Story target = test::story_of(2, "target", {20});
  const std::uint64_t anchor = target.insert_anchor(0, "here");
  add_story(doc, std::move(target));
  for (std::size_t i = 0; i < s.page_prefixes.size(); ++i) {
    Section section;
    section.start = i;
    section.prefix = s.page_prefixes[i];
    section.include_prefix = true;
    doc.sections.push_back(section);
  }
  if (s.variable_last_page)
    doc.text_variables = {TextVariable{"last", VarKind::LastPageNumber{true}, "", ""}};
  else if (!s.variable.empty())
    doc.text_variables = {TextVariable{"long", VarKind::Custom{s.variable}, "", ""}};
  ParaFormat format;
  format.para.edit().align = s.align;
  format.para.edit().composer = s.composer;
  format.para.edit().hyphenate = s.hyphenate;
  if (s.rtl) format.para.edit().direction = attrs::TextDirection::rightToLeft;
  std::string plain;  // the text with its cross-reference markers taken out
  std::vector<std::size_t> at;
  for (std::size_t p = 0; p < s.text.size();) {
    if (s.text.compare(p, kXref.size(), kXref) == 0) {
      at.push_back(plain.size());
      p += kXref.size();
    } else {
      plain += s.text[p++];
    }
  }
  Story story = Story::with_text(StoryId{1}, plain, format);
  story.frames = {ItemId{10}};
  if (s.two_pages) story.frames.edit().push_back(ItemId{11});
  for (std::size_t k = at.size(); k-- > 0;) {
    const std::string name = "shown " + std::to_string(k);
    doc.xref_formats.push_back({name, s.shown.at(k)});
    story.insert_xref(at[k], CrossRef{anchor, name});
  }
  add_story(doc, std::move(story));
  return doc;
}

ComposedStory set(const Setting& s) {
  const Document doc = document_of(s);
  return compose_with_db(doc, *doc.story(StoryId{1}), frame_specs(doc, StoryId{1}), {}, fonts::FontDb::global());
}

Setting refers(std::string text, std::vector<std::string> shown) {
  Setting s;
  s.text = std::move(text);
  s.shown = std::move(shown);
  return s;
}
Setting shows_variable(std::string text, std::string value) {
  Setting s;
  s.text = std::move(text);
  s.variable = std::move(value);
  return s;
}
Setting justified(Setting s) {
  s.align = attrs::Align::leftJustified;
  return s;
}
Setting over_two_pages(Setting s) {
  s.two_pages = true;
  return s;
}
Setting right_to_left(Setting s) {
  s.rtl = true;
  s.align = attrs::Align::right;
  return s;
}
// Narrow and hyphenated (or, with `on` false, narrow and not).
Setting hyphenated(Setting s, bool on = true) {
  s.width = 90;
  s.hyphenate = on;
  return s;
}

const std::string kPageName = "\uE000";

// The same paragraph with every marker's text typed in its place. With page_prefixes, only the first
// marker showing a page's value (page name or text variable) is typed, as the first page's name,
// which it shows as it begins there; the others stay markers.
Setting typed(const Setting& s) {
  Setting t = s;
  t.text.clear();
  std::size_t k = 0;
  bool page_typed = s.page_prefixes.empty();
  for (std::size_t p = 0; p < s.text.size();) {
    const bool page_name = s.text.compare(p, kPageName.size(), kPageName) == 0;
    const bool variable = s.text.compare(p, kVariable.size(), kVariable) == 0;
    if (s.text.compare(p, kXref.size(), kXref) == 0) {
      t.text += s.shown.at(k++);
      p += kXref.size();
    } else if (!page_typed && (page_name || variable)) {
      t.text += document_of(s).page_name(0);
      page_typed = true;
      p += page_name ? kPageName.size() : kVariable.size();
    } else if (variable && s.page_prefixes.empty()) {
      t.text += s.variable;
      p += kVariable.size();
    } else {
      t.text += s.text[p++];
    }
  }
  t.shown.clear();
  t.variable.clear();
  return t;
}

const std::string kLong =
    "the whole long paragraph that the reference shows, with words enough to fill several lines of the "
    "narrow frame it is set in";
const std::string kAfter = " and then the words that follow it, which run on as ever.";
// Long words a narrow measure breaks.
const std::string kHyphenated = "the extraordinary characteristics of internationalization, understandably";
// Page names long enough to be broken into lines.
const std::vector<std::string> kPrefixes = {"the first part of the book, " + kLong + ", page ",
                                            "the second part, named otherwise, page "};

// A two-page setting whose first page shows a page name (and text variable 0) other than the second's.
Setting in_two_sections(Setting s, const std::vector<std::string>& prefixes = kPrefixes) {
  s.two_pages = true;
  s.page_prefixes = prefixes;
  return s;
}
Setting shows_last_page(std::string text) {
  Setting s;
  s.text = std::move(text);
  s.variable_last_page = true;
  return in_two_sections(s);
}

TEST(ShownTextBreaks, BreakAsTheSameTextTyped) {
  struct Case {
    const char* name;
    Setting setting;
    bool hyphen_inside = false;  // a line ends with a hyphen inside a shown text
  };
  const Case cases[] = {
      {"reference longer than a line", refers("See " + kXref + kAfter, {kLong})},
      {"reference at a line's end", refers("Some words to fill the line: " + kXref + kAfter, {"on page twelve of the book"})},
      {"two references in one paragraph",
       refers("First " + kXref + " and second " + kXref + kAfter, {kLong, "a second text shown for its marker"})},
      {"reference without a break, cut where it meets the edge",
       refers("See " + kXref + kAfter, {"https://example.org/a/path/without/any/break/in/it/longer/than/a/line"})},
      {"justified lines", justified(refers("See " + kXref + kAfter, {kLong}))},
      {"right-to-left paragraph", right_to_left(refers("See " + kXref + kAfter, {kLong}))},
      {"text variable with a long value", shows_variable("See " + kVariable + kAfter, kLong)},
      {"reference going on on the next page", over_two_pages(refers("See " + kXref + " on page \uE000" + kAfter, {kLong}))},
      // A text that shows its page's value, broken by the page's end, goes on on the next page with
      // the rest of the value it began with, while the others there show that page's.
      {"page name going on on the next page", in_two_sections(refers("See " + kPageName + " on page \uE000" + kAfter, {}))},
      // (With no other page value after it, the rest is not shaped again for the next page.)
      {"page name alone going on on the next page", in_two_sections(refers("See " + kPageName + kAfter, {}))},
      {"page-dependent variable going on on the next page", shows_last_page("See " + kVariable + " on page \uE000" + kAfter)},
      // Hyphenated as the same words typed, at the same places; the text around a marker is read with
      // its text, so a word it begins or ends is the word typed.
      {"reference hyphenated", hyphenated(refers("See " + kXref + kAfter, {kHyphenated})), true},
      {"reference inside a word hyphenated", hyphenated(refers("See extra" + kXref + "nalities" + kAfter, {"ordinary ratio"})), true},
      {"justified reference hyphenated", justified(hyphenated(refers("See " + kXref + kAfter, {kHyphenated}))), true},
      {"text variable hyphenated", hyphenated(shows_variable("See " + kVariable + kAfter, kHyphenated)), true},
      {"page name hyphenated", hyphenated(in_two_sections(refers("See " + kPageName + kAfter, {}), {"the first part, " + kHyphenated + ", page ", "the second part, page "})), true},
      {"reference not hyphenated with hyphenation off", hyphenated(refers("See " + kXref + kAfter, {kHyphenated}), false)},
  };
  for (const Case& c : cases) {
    const ComposedStory marked = set(c.setting);
    const ComposedStory plain = set(typed(c.setting));
    const std::size_t frames = c.setting.two_pages ? 2 : 1;
    ASSERT_EQ(marked.frames.size(), frames) << c.name;
    ASSERT_EQ(plain.frames.size(), frames) << c.name;
    const auto lines_of = [](const ComposedStory& s) {
      std::vector<const Line*> out;
      for (const FrameText& f : s.frames)
        for (const Line& l : f.lines) out.push_back(&l);
      return out;
    };
    const std::vector<const Line*> got = lines_of(marked);
    const std::vector<const Line*> want = lines_of(plain);
    ASSERT_GE(want.size(), 3u) << c.name;
    ASSERT_EQ(got.size(), want.size()) << c.name;
    // Lines that end with a hyphen inside a marker's text: the glyph before it stands for the marker
    // (every marker here is U+E000 to U+EFFF: its first byte is 0xEE).
    const std::string text = document_of(c.setting).story(StoryId{1})->text;
    std::size_t hyphens_inside = 0;
    for (const Line* l : got) {
      if (!l->hyphenated || l->glyphs.size() < 2) continue;
      const std::uint64_t at = l->byte_of(l->glyphs[l->glyphs.size() - 2]);
      if (at < text.size() && text[at] == '\xEE') ++hyphens_inside;
    }
    if (c.hyphen_inside) {
      EXPECT_GT(hyphens_inside, 0u) << c.name;
    }
    if (!c.setting.hyphenate) {
      EXPECT_EQ(hyphens_inside, 0u) << c.name;
    }
    if (c.setting.two_pages) {
      ASSERT_EQ(plain.frames[0].lines.size(), 2u) << c.name;
      ASSERT_EQ(marked.frames[0].lines.size(), 2u) << c.name;
      // The second page goes on inside the reference's text.
      EXPECT_LT(marked.frames[1].lines[0].start, marked.frames[0].lines[1].end) << c.name;
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
      const Line& g = *got[i];
      const Line& w = *want[i];
      ASSERT_EQ(g.glyphs.size(), w.glyphs.size()) << c.name << ", line " << i;
      for (std::size_t k = 0; k < g.glyphs.size(); ++k) {
        EXPECT_EQ(g.glyphs[k].gid, w.glyphs[k].gid) << c.name << ", line " << i << ", glyph " << k;
        EXPECT_NEAR(g.glyphs[k].x, w.glyphs[k].x, 1e-6) << c.name << ", line " << i << ", glyph " << k;
      }
      EXPECT_NEAR(g.end_x, w.end_x, 1e-6) << c.name << ", line " << i;
      EXPECT_EQ(g.hyphenated, w.hyphenated) << c.name << ", line " << i;
      EXPECT_NEAR(g.word_space, w.word_space, 1e-9) << c.name << ", line " << i;
      EXPECT_EQ(g.baseline, w.baseline) << c.name << ", line " << i;
      // Within the measure (but for the space a left-to-right line may end with).
      for (std::size_t k = 0; k < g.glyphs.size(); ++k) {
        const PlacedGlyph& p = g.glyphs[k];
        EXPECT_GE(p.x, g.left - 0.01) << c.name << ", line " << i;
        if (!c.setting.rtl && k + 1 < g.glyphs.size()) {
          EXPECT_LE(p.x + p.advance, g.right + 0.01) << c.name << ", line " << i;
        }
      }
    }
  }
}

void reference_stays_one_character(const ComposedStory& s, bool hyphenated_inside);

// The reference of the first case above, over three lines, and a reference hyphenated inside its
// text: the caret before it stands where its text begins, the caret after it where its text ends, a
// hit on any of its glyphs gives one of its two edges (the end on the lines after its first, a
// character hit its start), and a selection of it shows on every line its text takes.
TEST(ShownTextBreaks, ReferenceStaysOneCharacter) {
  for (const Setting& setting : {refers("See " + kXref + kAfter, {kLong}), hyphenated(refers("See " + kXref + kAfter, {kHyphenated}))}) {
    SCOPED_TRACE(setting.shown.front());
    reference_stays_one_character(set(setting), setting.hyphenate);
  }
}

void reference_stays_one_character(const ComposedStory& s, bool hyphenated_inside) {
  ASSERT_EQ(s.frames.size(), 1u);
  const FrameText& frame = s.frames[0];
  constexpr std::uint64_t m = 4, after = m + 3;
  std::vector<const Line*> holding;
  for (const Line& line : frame.lines)
    for (const PlacedGlyph& g : line.glyphs)
      if (line.byte_of(g) == m) {
        holding.push_back(&line);
        break;
      }
  ASSERT_GE(holding.size(), 3u);
  const auto first_of = [&](const Line& line, std::uint64_t byte) -> std::optional<PlacedGlyph> {
    for (const PlacedGlyph& g : line.glyphs)
      if (line.byte_of(g) == byte) return g;
    return std::nullopt;
  };
  const std::optional<CaretPos> before = caret(s, m);
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(before->y, holding.front()->baseline);
  EXPECT_EQ(before->x, first_of(*holding.front(), m)->x);
  const std::optional<CaretPos> past = caret(s, after);
  ASSERT_TRUE(past.has_value());
  EXPECT_EQ(past->y, holding.back()->baseline);
  const std::optional<PlacedGlyph> next = first_of(*holding.back(), after);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(past->x, next->x);
  std::size_t hyphens = 0;  // lines ending with a hyphen inside the reference
  for (const Line* line : holding) {
    for (const PlacedGlyph& g : line->glyphs) {
      if (line->byte_of(g) != m) continue;
      const Point at{g.x + g.advance / 2, line->baseline - 1};
      const std::optional<std::uint64_t> h = hit(s, 0, at);
      ASSERT_TRUE(h.has_value());
      // On the lines after its first one the hit never gives the offset before it, whose caret stands
      // on the first.
      if (line == holding.front()) {
        EXPECT_TRUE(*h == m || *h == after) << *h << " at " << at.x << ", " << at.y;
      } else {
        EXPECT_EQ(*h, after) << at.x << ", " << at.y;
      }
      EXPECT_EQ(hit_char(s, 0, at), std::optional<std::uint64_t>(m)) << at.x << ", " << at.y;
    }
    // The hyphen of a line hyphenated inside the text is the reference's too.
    if (line->hyphenated && line != holding.back()) {
      hyphens += 1;
      const PlacedGlyph& h = line->glyphs.back();
      const Point at{h.x + h.advance / 2, line->baseline - 1};
      const std::optional<std::uint64_t> got = hit(s, 0, at);
      ASSERT_TRUE(got.has_value());
      EXPECT_TRUE(*got == m || *got == after) << *got << " at " << at.x << ", " << at.y;
      EXPECT_EQ(hit_char(s, 0, at), std::optional<std::uint64_t>(m)) << at.x << ", " << at.y;
    }
    EXPECT_FALSE(highlight_quads(*line, std::max(line->start, m), std::min(line->end, after), line != holding.back()).empty());
  }
  std::size_t lines_shown = 0;
  for (const Line& line : frame.lines) lines_shown += line.start < after && line.end > m;
  EXPECT_EQ(lines_shown, holding.size());
  EXPECT_EQ(hyphens > 0, hyphenated_inside) << hyphens;
}

// Keystrokes before a reference whose text runs on into the next page, in a paragraph shown again
// there for its page number, each composed from the composition before it as a whole composition sets
// it: the next page's first line starts inside the reference both before and after a keystroke, with
// another part of it each time, and is not taken over from the composition before. So too before a
// page name and a text variable that show another value on the next page, broken by the first's end.
TEST(ShownTextBreaks, KeystrokesBeforeAReferenceBrokenAcrossPagesGiveTheWholeComposition) {
  const std::string before = "Some words set before the reference, on the first line and the next: ";
  Setting reference = refers(before + kXref + " on page \uE000" + kAfter, {kLong + " " + kLong});
  reference.two_pages = true;
  Setting page_name = in_two_sections(refers(before + kPageName + " on page \uE000" + kAfter, {}));
  Setting variable = shows_last_page(before + kVariable + " on page \uE000" + kAfter);
  Setting page_name_alone = in_two_sections(refers(before + kPageName + kAfter, {}));
  for (Setting* s : {&reference, &page_name, &variable, &page_name_alone}) {
    s->first_frame_height = 60;
    s->composer = attrs::Composer::singleLine;
  }
  const auto lines_as_text = [](const ComposedStory& c) {
    std::string out;
    for (std::size_t f = 0; f < c.frames.size(); ++f)
      for (const Line& l : c.frames[f].lines) {
        out += std::to_string(f) + ": " + std::to_string(l.start) + "-" + std::to_string(l.end) + " [";
        for (const PlacedGlyph& g : l.glyphs) out += std::to_string(g.gid) + " ";
        out += "]\n";
      }
    return out;
  };
  for (const auto& [name, s] : {std::pair{"reference", reference}, {"page name", page_name}, {"variable", variable},
                                {"page name alone", page_name_alone}}) {
    Document doc = document_of(s);
    cache::Cache cache(fonts::FontDb::global(), cache::document_indexes());
    ASSERT_NE(cache.get(doc, StoryId{1}), nullptr) << name;
    for (const std::size_t at : {5u, 11u, 17u, 3u, 25u, 9u}) {
      Story& story = *doc.story_mut(StoryId{1});
      story.insert(at, "mm");
      const ComposedRef again = cache.get(doc, StoryId{1});
      ASSERT_NE(again, nullptr) << name;
      ASSERT_EQ(again->frames.size(), 2u) << name;
      const LineList& first = again->frames[0].lines;
      ASSERT_FALSE(first.empty()) << name;
      EXPECT_LT(again->frames[1].lines[0].start, first[first.size() - 1].end) << name << ", typed at " << at;
      cache::Cache fresh(fonts::FontDb::global(), cache::document_indexes());
      EXPECT_EQ(lines_as_text(*again), lines_as_text(*fresh.get(doc, StoryId{1}))) << name << ", typed at " << at;
    }
  }
}

// A story over three small frames on three pages whose second paragraph holds a reference showing
// the text of a paragraph, with the page number after it: the first paragraph of story 2 or, with
// `same_story`, the story's own first paragraph. The reference's text runs over several lines and on
// into the next frame. With `hyphenate`, the paragraphs are hyphenated and the reference's text holds
// long words.
Document referring_story(bool same_story, attrs::Composer composer, attrs::Align align, bool hyphenate = false) {
  Document doc;
  doc.settings.glyph_fallback = true;
  doc.xref_formats = qv::xref::default_formats();
  doc.spreads.push_back(share(spread_of(3, {frame_item(20, 2, {1250, 50, 1400, 400}), frame_item(10, 1, {50, 50, 200, 110}),
                                            frame_item(11, 1, {650, 50, 800, 130}), frame_item(12, 1, {1050, 500, 1200, 750})})));
  ParaFormat format;
  format.para.edit().hyphenate = hyphenate;
  format.para.edit().composer = composer;
  format.para.edit().align = align;
  Story target = Story::with_text(StoryId{2},
                                  hyphenate ? "The target paragraph of extraordinary characteristics, internationalization "
                                              "and understandably long words that the reference shows in full here"
                                            : "The target paragraph of words that the reference shows in full here",
                                  format);
  target.frames = {ItemId{20}};
  const std::string head = !same_story ? ""
                           : hyphenate ? "Target words of extraordinary characteristics, internationalization here\n"
                                       : "Target words in the first paragraph of the story here\n";
  const std::string before = head + "Words set before the reference on the first lines: ";
  Story story = Story::with_text(StoryId{1},
                                 before + " on page \uE000 and the words after it, which go on for a while.\nA second "
                                          "paragraph of words.\nA third one, with more words that fill a line or two.",
                                 format);
  story.frames = {ItemId{10}, ItemId{11}, ItemId{12}};
  Story& anchored = same_story ? story : target;
  const std::uint64_t anchor = anchored.insert_anchor(0, "A");
  story.insert_xref(before.size() + (same_story ? 3 : 0), CrossRef{anchor, "Paragraph Text"});
  add_story(doc, std::move(target));
  add_story(doc, std::move(story));
  return doc;
}

// Every line's frame, range, baseline and glyphs with their places, as text to compare.
std::string placed_lines(const ComposedStory& c) {
  std::string out;
  for (std::size_t f = 0; f < c.frames.size(); ++f)
    for (const Line& l : c.frames[f].lines) {
      out += std::to_string(f) + ": " + std::to_string(l.start) + "-" + std::to_string(l.end) + " at " +
             std::to_string(l.baseline) + " [";
      for (const PlacedGlyph& g : l.glyphs) out += std::to_string(g.gid) + "@" + std::to_string(g.x) + " ";
      out += "]\n";
    }
  return out;
}

// Whether placed_lines would write the same text for both, told without writing it: the same lines in
// the same frames, each of the same range, baseline and glyphs with their places, every number
// alike to the bit (a value's text is made from its bits alone). When this does not hold, the texts
// themselves are what is compared, so that the check and its message stay those of placed_lines.
bool placed_lines_alike(const ComposedStory& a, const ComposedStory& b) {
  const auto same = [](double x, double y) {
    return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
  };
  if (a.frames.size() != b.frames.size()) return false;
  for (std::size_t f = 0; f < a.frames.size(); ++f) {
    const auto& la = a.frames[f].lines;
    const auto& lb = b.frames[f].lines;
    if (la.size() != lb.size()) return false;
    for (std::size_t i = 0; i < la.size(); ++i) {
      const Line& x = la[i];
      const Line& y = lb[i];
      if (x.start != y.start || x.end != y.end || !same(x.baseline, y.baseline) ||
          x.glyphs.size() != y.glyphs.size())
        return false;
      for (std::size_t g = 0; g < x.glyphs.size(); ++g) {
        const PlacedGlyph gx = x.glyphs[g];
        const PlacedGlyph gy = y.glyphs[g];
        if (gx.gid != gy.gid || !same(gx.x, gy.x)) return false;
      }
    }
  }
  return true;
}

// Seeded keystrokes and deletions anywhere in the referring story and in the paragraph its reference
// shows (in the same story or another), so that the reference's text grows and shrinks and breaks
// elsewhere over its lines and frames: after each, the composition the cache makes from the one
// before is the one a whole composition makes, for each composer, ragged and justified, hyphenated
// (a line then ends with a hyphen inside the reference's text) and not.
TEST(ShownTextBreaks, EditsOfAReferencesTextGiveTheWholeComposition) {
  for (int variant = 0; variant < 16; ++variant) {
    const bool same_story = variant & 1;
    const attrs::Composer composer = variant & 2 ? attrs::Composer::singleLine : attrs::Composer::paragraph;
    const attrs::Align align = variant & 4 ? attrs::Align::leftJustified : attrs::Align::left;
    const bool hyphenate = variant & 8;
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
      std::mt19937 rng(seed * 31 + static_cast<std::uint32_t>(variant));
      Document doc = referring_story(same_story, composer, align, hyphenate);
      cache::Cache cache(fonts::FontDb::global(), cache::document_indexes());
      const ComposedRef first = cache.get(doc, StoryId{1});
      ASSERT_NE(first, nullptr);
      if (hyphenate) {
        // Hyphenated inside the reference: the glyph before the line's hyphen stands for its marker.
        const std::string_view t = doc.story(StoryId{1})->text;
        std::size_t inside_hyphens = 0;
        for (const FrameText& f : first->frames)
          for (const Line& l : f.lines)
            if (l.hyphenated && l.glyphs.size() >= 2) {
              const std::uint64_t at = l.byte_of(l.glyphs[l.glyphs.size() - 2]);
              inside_hyphens += at < t.size() && t.compare(at, kXref.size(), kXref) == 0 ? 1 : 0;
            }
        ASSERT_GE(inside_hyphens, 1u) << variant;
      }
      // The reference's text goes on from line to line, and shown from the other story, from the first
      // frame into the second.
      std::size_t inside = 0, frame_inside = 0;
      std::uint64_t reached = 0;
      for (std::size_t f = 0; f < first->frames.size(); ++f)
        for (std::size_t i = 0; i < first->frames[f].lines.size(); ++i) {
          const Line& l = first->frames[f].lines[i];
          inside += l.start < reached ? 1 : 0;
          frame_inside += l.start < reached && i == 0 ? 1 : 0;
          reached = l.end;
        }
      ASSERT_GE(inside, 1u) << variant;
      if (!same_story) {
        ASSERT_EQ(frame_inside, 1u) << variant;
      }
      for (int step = 0; step < 30; ++step) {
        const StoryId which{rng() % 2 ? 1u : 2u};
        Story& s = *doc.story_mut(which);
        const std::string_view t = s.text;
        std::size_t pos = rng() % (t.size() + 1);
        while (pos < t.size() && (static_cast<unsigned char>(t[pos]) & 0xC0) == 0x80) ++pos;
        std::string what;
        if (rng() % 3 == 0 && pos < t.size()) {
          // Up to six letters of the paragraph, never a marker's bytes.
          const std::size_t most = 1 + rng() % 6;
          std::size_t end = pos;
          while (end < t.size() && end - pos < most && static_cast<unsigned char>(t[end]) < 0x80 && t[end] != '\n') ++end;
          if (end == pos) continue;
          s.delete_(pos, end);
          what = "deleted " + std::to_string(pos) + "-" + std::to_string(end);
        } else {
          static const char* const kTyped[] = {"m", "mm ", " word", "longer words ", "x"};
          const char* typed = kTyped[rng() % 5];
          s.insert(pos, typed);
          what = "typed '" + std::string(typed) + "' at " + std::to_string(pos);
        }
        const ComposedRef again = cache.get(doc, StoryId{1});
        ASSERT_NE(again, nullptr);
        cache::Cache fresh(fonts::FontDb::global(), cache::document_indexes());
        const ComposedRef whole = fresh.get(doc, StoryId{1});
        ASSERT_NE(whole, nullptr);
        if (placed_lines_alike(*again, *whole)) continue;
        ASSERT_EQ(placed_lines(*again), placed_lines(*whole))
            << "variant " << variant << ", seed " << seed << ", step " << step << ", story " << which.value
            << ": " << what;
      }
    }
  }
}

}  // namespace
}  // namespace qv::compose
