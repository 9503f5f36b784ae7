// The text of frames in exported files: runs and their fonts, the text a reader extracts (ligatures,
// clusters, generated digits, replacement), outlines for glyph 0, fill and stroke, skew, underline
// and strikethrough rules, table strokes and notes; a composed story through the whole export read
// back by pdffonts and pdftotext.
#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "base/tests/std_regex.hpp"
#include "base/utf8.hpp"
#include "compose/cache.hpp"
#include "compose/composed.hpp"
#include "doc/story/story.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/tests/bundled_face.hpp"
#include "pdf/document.hpp"
#include "pdf/exporter.hpp"
#include "pdf/surface.hpp"
#include "pdf/tests/export_util.hpp"

namespace qv::pdf {
namespace {

namespace export_text_test {

using compose::ComposedStory;
using compose::FrameText;
using compose::Line;
using compose::PlacedGlyph;
using compose::RunStyle;

using fonts::testing::sans;

RunStyle style(std::string fill, std::string stroke = "[None]", double weight = 1) {
  RunStyle s;
  s.fill = std::move(fill);
  s.stroke = std::move(stroke);
  s.stroke_weight = weight;
  return s;
}

// Glyphs of `text` (one per character through the character map) from x, each standing for its own
// bytes of the story, which starts at `byte`.
std::vector<PlacedGlyph> glyphs_of(std::string_view text, double x = 10, double size = 12, std::uint32_t st = 0,
                                   std::uint64_t byte = 0) {
  std::vector<PlacedGlyph> out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = utf8::next_code_point(text, pos);
    PlacedGlyph g;
    g.face = sans();
    g.gid = sans()->glyph_for(c);
    g.sx = g.sy = size / sans()->units_per_em();
    g.x = x;
    g.advance = sans()->advance(g.gid) * g.sx;
    g.offset = byte + start;  // story_of's lines start at byte 0
    g.len = pos - start;
    g.style = st;
    x += g.advance;
    out.push_back(g);
  }
  return out;
}

ComposedStory story_of(std::vector<std::vector<PlacedGlyph>> lines, std::vector<RunStyle> styles = {style("[Black]")}) {
  ComposedStory s;
  s.story = StoryId{1};
  s.run_styles = std::move(styles);
  FrameText f;
  f.frame = ItemId{10};
  double baseline = 30;
  for (auto& glyphs : lines) {
    Line l;
    l.glyphs = std::move(glyphs);
    l.baseline = baseline;
    baseline += 20;
    f.lines.push_back(std::move(l));
  }
  s.frames.push_back(std::move(f));
  return s;
}

struct Drawn {
  std::vector<std::uint8_t> file;
  std::string content;  // the page's content stream
  std::vector<std::string> warnings;
};

// The frame drawn alone on a page by an exporter writing into its own file.
Drawn draw(const ComposedStory& story, std::string_view text) {
  const qv::Document doc = export_test::doc_with({1}, 300, 200);
  compose::cache::Cache cache;
  Settings settings;
  settings.compress = false;
  pdf::Document writer(settings);
  Exporter exporter(doc, cache, export_test::plain_options(), PdfVersion::Pdf17);
  exporter.writer = &writer;
  {
    Page page = writer.start_page({300, 200});
    exporter.frame_text(page.surface(), story, story.frames.front(), text);
  }
  auto bytes = std::move(writer).finish();
  EXPECT_TRUE(bytes);
  Drawn out;
  if (!bytes) return out;
  out.file = std::move(*bytes);
  out.warnings = exporter.warnings;
  const std::string all = readback::as_text(out.file);
  const std::size_t contents = all.rfind("/Contents");
  if (contents != std::string::npos) {
    const std::uint32_t num = static_cast<std::uint32_t>(std::stoul(all.substr(contents + 9)));
    const std::string obj = readback::object_text(all, num);
    const std::size_t s = obj.find("stream\n");
    const std::size_t e = obj.rfind("\nendstream");
    if (s != std::string::npos && e != std::string::npos) out.content = obj.substr(s + 7, e - s - 7);
  }
  EXPECT_EQ(export_test::qpdf_problems(out.file), "");
  return out;
}

std::string extracted(const std::vector<std::uint8_t>& file) {
  static int n = 0;
  const auto path = test::temp_dir() / ("text_" + std::to_string(++n) + ".pdf");
  test::write_file(path, file);
  std::string out = test::run("pdftotext " + path.string() + " -");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\f')) out.pop_back();
  return out;
}

}  // namespace export_text_test

using namespace export_text_test;
using export_test::count_of;

TEST(ExportText, RunsAndExtraction) {
  ASSERT_NE(sans(), nullptr);
  ASSERT_NE(sans()->glyph_for(U'A'), 0u);

  // A word in another colour splits its line into three runs.
  {
    const std::string text = "one two three";
    auto g = glyphs_of(text);
    for (std::size_t i = 4; i < 7; ++i) g[i].style = 1;
    const Drawn d = draw(story_of({g}, {style("[Black]"), style("R")}), text);
    EXPECT_EQ(count_of(d.content, "TJ\n"), 3u);
    // One text object: the colour changes inside it and each run is moved to along the line.
    EXPECT_EQ(count_of(d.content, "BT\n"), 1u) << d.content;
    EXPECT_EQ(count_of(d.content, " Td\n"), 2u) << d.content;
    EXPECT_EQ(count_of(d.content, " cm\n"), 1u) << d.content;  // the page's own
    EXPECT_EQ(extracted(d.file), text);
  }
  // A kerned line in one style stays one run whose advances give the composed positions.
  {
    const std::string text = "AVATAR WAVE";
    auto g = glyphs_of(text);
    double shift = 0;
    for (std::size_t i = 0; i < g.size(); ++i) {
      g[i].x += shift;
      shift -= 0.37 * double(i % 3);
    }
    const Drawn d = draw(story_of({g}), text);
    EXPECT_EQ(count_of(d.content, "BT\n"), 1u);
    EXPECT_EQ(extracted(d.file), text);
    // The word boxes poppler finds start where composition put the words.
    const auto path = test::temp_dir() / "kerned.pdf";
    test::write_file(path, d.file);
    const std::string bbox = test::run("pdftotext -bbox " + path.string() + " -");
    const std::size_t wave = bbox.find(">WAVE<");
    ASSERT_NE(wave, std::string::npos) << bbox;
    const std::size_t xmin = bbox.rfind("xMin=\"", wave);
    EXPECT_NEAR(std::stod(bbox.substr(xmin + 6)), g[7].x, 0.01);
  }
  // A ligature glyph standing for "fi", a cluster's second glyph, a generated glyph standing for a
  // page-number marker, and a glyph without text or character.
  {
    const std::string text = "fin e\xCC\x81t page \xEE\x80\x98!";
    std::vector<PlacedGlyph> g = glyphs_of("fin e\xCC\x81t page 12!");
    // "fi": one glyph (the f glyph standing in) over two bytes.
    g[0].len = 2;
    const double i_width = g[1].advance;
    g.erase(g.begin() + 1);
    for (std::size_t i = 1; i < g.size(); ++i) g[i].x -= i_width;
    // é as e (standing for e and the combining mark) and a second glyph of the same cluster.
    g[3].len = 3;
    g[4].len = 0;
    g[4].offset = g[3].offset;
    // The digits are generated for the marker: their story range is the marker.
    for (std::size_t i = 12; i < 14; ++i) {
      g[i].offset = 14;
      g[i].len = i == 12 ? 3 : 0;
    }
    g[14].offset = 17;
    const Drawn d = draw(story_of({g}), text);
    EXPECT_EQ(extracted(d.file), "fin e\xCC\x81t page 12!");
  }
  // Glyphs whose story bytes do not run on from the glyph before: a character drawn with no glyph
  // (the hyphen, one byte, and the soft hyphen, two) and a word's glyphs in the reverse of its text.
  {
    const std::string text = "ab-cd ef\xC2\xADgh xyz";
    std::vector<PlacedGlyph> g = glyphs_of(text);
    for (const std::size_t gone : {std::size_t{8}, std::size_t{2}}) {
      for (std::size_t i = gone + 1; i < g.size(); ++i) g[i].x -= g[gone].advance;
      g.erase(g.begin() + static_cast<std::ptrdiff_t>(gone));
    }
    std::swap(g[g.size() - 3].offset, g[g.size() - 1].offset);
    std::swap(g[g.size() - 3].gid, g[g.size() - 1].gid);
    const Drawn d = draw(story_of({g}), text);
    EXPECT_EQ(count_of(d.content, "TJ\n"), 1u) << "one run";
    EXPECT_EQ(extracted(d.file), "abcd efgh zyx");
  }
}

TEST(ExportText, OutlinesFillStrokeAndSkew) {
  ASSERT_NE(sans(), nullptr);
  const std::string text = "Hello";
  // Glyph 0 is drawn with its font, which draws its own missing-glyph shape, and keeps the character
  // it stands for (it was drawn as an outline, its text lost to search and copy).
  {
    auto g = glyphs_of(text);
    g[1].gid = 0;
    const Drawn d = draw(story_of({g}), text);
    EXPECT_EQ(count_of(d.content, "BT\n"), 1u);  // H, the missing glyph and llo in one text object
    EXPECT_EQ(d.content.find("\nf\n"), std::string::npos);
    EXPECT_EQ(extracted(d.file), "Hello");
  }
  struct Case {
    const char* name;
    RunStyle run;
    const char* mode;  // the rendering mode written (empty: the page's own, 0); null: nothing drawn
  };
  const Case cases[] = {
      {"filled", style("[Black]"), ""},
      {"stroked", style("[None]", "[Black]", 1), "1 Tr"},
      {"both", style("R", "[Black]", 0.5), "2 Tr"},
      {"zero stroke weight", style("[None]", "[Black]", 0), nullptr},
      {"neither", style("[None]"), nullptr},
  };
  for (const Case& c : cases) {
    const Drawn d = draw(story_of({glyphs_of(text)}, {c.run}), text);
    if (c.mode == nullptr) {
      EXPECT_EQ(count_of(d.content, "BT\n"), 0u) << c.name;
    } else if (*c.mode == 0) {
      EXPECT_EQ(count_of(d.content, " Tr\n"), 0u) << c.name << "\n" << d.content;
      EXPECT_EQ(count_of(d.content, "BT\n"), 1u) << c.name;
    } else {
      EXPECT_NE(d.content.find(c.mode), std::string::npos) << c.name << "\n" << d.content;
    }
  }
  // Skew 12° slants the glyph tops to the right: the run matrix's third entry is -tan(12°) in this
  // y-down space, and the text matrix, upright in it, takes it negated.
  RunStyle skewed = style("[Black]");
  skewed.skew = 12;
  const Drawn d = draw(story_of({glyphs_of(text)}, {skewed}), text);
  EXPECT_NE(d.content.find("1 0 0.21255656 -1 10 30 Tm"), std::string::npos) << d.content;
}

TEST(ExportText, VerticalFrames) {
  ASSERT_NE(sans(), nullptr);
  // In a vertical frame a glyph set sideways is drawn alone under its quarter turn; the upright ones
  // around it form runs as usual.
  auto g = glyphs_of("abcde");
  g[2].shaper_flag = true;
  ComposedStory story = story_of({g});
  story.frames.front().vertical = true;
  const Drawn d = draw(story, "abcde");
  EXPECT_EQ(count_of(d.content, "BT\n"), 3u) << d.content;  // ab, c turned, de
  EXPECT_NE(d.content.find(" -1 1 "), std::string::npos) << d.content;
  std::string letters = extracted(d.file);
  std::erase_if(letters, [](char c) { return c == ' ' || c == '\n'; });
  std::sort(letters.begin(), letters.end());  // poppler orders the turned glyph by its own place
  EXPECT_EQ(letters, "abcde");
}

TEST(ExportText, FontsThatCannotBeEmbedded) {
  // A face without a program is drawn as outlines, with one warning per face.
  const fonts::FaceRef empty = fonts::FontFace::empty("Nowhere", "Bold");
  auto g = glyphs_of("ab");
  for (PlacedGlyph& p : g) {
    p.face = empty;
    p.gid = 3;
  }
  auto g2 = g;
  const Drawn d = draw(story_of({g, g2}), "ab");
  EXPECT_EQ(d.warnings, std::vector<std::string>{"font `Nowhere Bold` could not be embedded; its text was drawn as outlines"});
  EXPECT_EQ(count_of(d.content, "BT\n"), 0u);
}

// DejaVu Sans with its OS/2 embedding bits (fsType) set to `fs_type`.
std::vector<std::uint8_t> dejavu_with_fs_type(std::uint16_t fs_type) {
  std::vector<std::uint8_t> bytes = test::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  const std::size_t tables = bytes.size() > 12 ? std::size_t(bytes[4]) << 8 | bytes[5] : 0;
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t rec = 12 + 16 * i;
    if (std::string(bytes.begin() + long(rec), bytes.begin() + long(rec) + 4) != "OS/2") continue;
    const std::size_t at = std::size_t(bytes[rec + 8]) << 24 | std::size_t(bytes[rec + 9]) << 16 |
                           std::size_t(bytes[rec + 10]) << 8 | bytes[rec + 11];
    bytes[at + 8] = static_cast<std::uint8_t>(fs_type >> 8);
    bytes[at + 9] = static_cast<std::uint8_t>(fs_type);
  }
  return bytes;
}

TEST(ExportText, RestrictedLicencesAndNonFinitePositions) {
  // A face whose OS/2 embedding bits say "restricted licence", or "bitmap embedding only", is drawn as
  // outlines, with the warning.
  for (const std::uint16_t fs_type : {0x0002, 0x0200}) {
    const auto faces = fonts::load_faces_from_bytes(dejavu_with_fs_type(fs_type));
    ASSERT_TRUE(faces);
    ASSERT_TRUE(faces->front()->restricted_licence());
    auto g = glyphs_of("ab");
    for (PlacedGlyph& p : g) {
      p.face = faces->front();
      p.gid = p.face->glyph_for(U'a');
    }
    const Drawn restricted = draw(story_of({g}), "ab");
    EXPECT_EQ(restricted.warnings,
              std::vector<std::string>{"font `" + faces->front()->family() + " " + faces->front()->style() +
                                       "` could not be embedded; its text was drawn as outlines"})
        << fs_type;
    EXPECT_EQ(count_of(restricted.content, "BT\n"), 0u) << fs_type;
  }

  // Positions, scales and advances that are not numbers draw what they can and keep the file whole.
  auto odd = glyphs_of("Hello world");
  odd[1].x = NAN;
  odd[2].advance = INFINITY;
  odd[4].sx = odd[4].sy = INFINITY;
  odd[6].y = -INFINITY;
  odd[8].sx = NAN;
  const Drawn d = draw(story_of({odd}), "Hello world");
  EXPECT_FALSE(d.file.empty());
}

// A face whose licence forbids subsetting (fsType bit 8) is embedded whole: the font file as it is,
// under its own name without a subset tag; an installable face is subset.
TEST(ExportText, AFaceThatMayNotBeSubsetIsEmbeddedWhole) {
  for (const std::uint16_t fs_type : {0x0000, 0x0100}) {
    const std::vector<std::uint8_t> bytes = dejavu_with_fs_type(fs_type);
    const auto faces = fonts::load_faces_from_bytes(bytes);
    ASSERT_TRUE(faces);
    EXPECT_EQ(faces->front()->no_subsetting(), fs_type == 0x0100);
    auto g = glyphs_of("ab");
    for (PlacedGlyph& p : g) {
      p.face = faces->front();
      p.gid = p.face->glyph_for(U'a');
    }
    const Drawn d = draw(story_of({g}), "ab");
    EXPECT_TRUE(d.warnings.empty()) << fs_type;
    const std::string file(d.file.begin(), d.file.end());
    const bool tagged = qv::test::regex_search(file, qv::test::Regex("/FontName/[A-Z]{6}\\+DejaVuSans"));
    EXPECT_EQ(tagged, fs_type == 0) << fs_type;
    EXPECT_EQ(file.find("/Length1 " + std::to_string(bytes.size())) != std::string::npos, fs_type == 0x0100)
        << fs_type;
    // Poppler reads it: embedded, a subset only when installable ("emb sub uni").
    const auto path = test::temp_dir() / ("whole-" + std::to_string(fs_type) + ".pdf");
    test::write_file(path, d.file);
    const std::string fonts = test::run("pdffonts " + path.string());
    EXPECT_NE(fonts.find(fs_type == 0 ? "yes yes yes" : "yes no  yes"), std::string::npos) << fonts;
  }
}

TEST(ExportText, Rules) {
  ASSERT_NE(sans(), nullptr);
  RunStyle under = style("[Black]");
  under.underline = true;
  under.underline_color = "[Black]";
  under.underline_offset = 2;
  under.underline_weight = 1;
  RunStyle red = under;
  red.underline_color = "R";
  // "ab cd": the space carries the rule, so both words merge into one rectangle; "ef" in red starts
  // another.
  auto g = glyphs_of("ab cdef");
  g[5].style = g[6].style = 1;
  const ComposedStory story = story_of({g}, {under, red});
  const auto rules = text::text_rules(story, story.frames.front(), true);
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].color, "[Black]");
  EXPECT_DOUBLE_EQ(rules[0].rect.x0, g[0].x);
  EXPECT_DOUBLE_EQ(rules[0].rect.x1, g[4].x + g[4].advance);
  EXPECT_DOUBLE_EQ(rules[0].rect.y0, 30 + 2 - 0.5);
  EXPECT_EQ(rules[1].color, "R");
  EXPECT_TRUE(text::text_rules(story, story.frames.front(), false).empty());
}

TEST(ExportText, TablesAndNotes) {
  ASSERT_NE(sans(), nullptr);
  ComposedStory story = story_of({glyphs_of("Body")});
  RunStyle struck = style("[Black]");
  struck.strike = true;
  struck.strike_color = "B";
  struck.strike_weight = 1;
  struck.strike_offset = -3;
  story.run_styles.push_back(struck);
  story.frames.front().lines.edit().front().glyphs.edit()[0].style = 1;

  compose::table::TableFrag frag;
  compose::table::StrokeSeg dashed;
  dashed.kind = StrokeType(StrokeType::Dashed{{3}});
  dashed.color = "[Black]";
  dashed.weight = 1;
  dashed.x1 = 50;
  frag.strokes.push_back(dashed);
  compose::table::StrokeSeg dotted = dashed;
  dotted.kind = StrokeType::of(StrokeType::Kind::dotted);
  frag.strokes.push_back(dotted);
  story.frames.front().tables.push_back(frag);

  compose::PlacedNote note;
  note.composed = std::make_shared<const ComposedStory>(story_of({glyphs_of("Note", 0, 8)}));
  note.source = std::make_shared<const std::string>("Note");
  note.origin = {5, 150};
  story.frames.front().notes.push_back(note);

  const Drawn d = draw(story, "Body");
  EXPECT_NE(d.content.find("[3 3]0 d"), std::string::npos) << d.content;
  EXPECT_NE(d.content.find("[0 2]0 d"), std::string::npos);
  // The strikethrough (blue) comes after the body's glyphs and before the note's.
  const std::size_t blue = d.content.find("0 0 1 rg");
  ASSERT_NE(blue, std::string::npos);
  EXPECT_LT(d.content.find("BT"), blue);
  EXPECT_GT(d.content.rfind("BT"), blue);
  EXPECT_EQ(extracted(d.file), "Body\n\nNote");
}

TEST(ExportText, PageInformationMark) {
  qv::Document doc = export_test::doc_with({1}, 300, 200);
  PdfOptions o = export_test::plain_options();
  o.marks.page_info = true;
  o.title = "Brochure";
  const export_test::Exported out = export_test::run_export(doc, o);
  ASSERT_FALSE(out.report.bytes.empty()) << out.text;
  EXPECT_EQ(extracted(out.report.bytes), "Brochure Page 1 2026-03-05 14:07 UTC");
}

// The tatweels composition stretches over a justified Arabic line's kashidas stand for no text of the
// story: extracted, the words are the story's ("هذا", never "هـذا").
TEST(ExportText, KashidasAreNotExtractedAsText) {
  qv::Document doc = export_test::doc_with({1}, 300, 200);
  const std::string text = "\xD8\xB3\xD9\x85\xD9\x83 \xD9\x83\xD8\xAA\xD8\xA8 \xD8\xA8\xD9\x84\xD8\xA7";
  ParaFormat format;
  attrs::ParaAttrFields& para = format.para.edit();
  para.direction = attrs::TextDirection::rightToLeft;
  para.align = attrs::Align::fullyJustified;
  para.kashidas = true;
  const auto made = doc.add_text_frame(SpreadRef::doc(0), {10, 10, 290, 190}, export_test::kLayer, text, format);
  ASSERT_TRUE(made);
  doc.story_mut(made->second)->chars[0].over.edit().font_family = "Noto Sans Arabic";
  const export_test::Exported out = export_test::run_export(doc, export_test::plain_options());
  ASSERT_FALSE(out.report.bytes.empty()) << out.text;
  // The tatweels are drawn, each under its own horizontal scale within the /ActualText span of the
  // letter it lengthens.
  const std::size_t scaled = out.text.find(" Tz\n");
  ASSERT_NE(scaled, std::string::npos) << out.text;
  EXPECT_GT(out.text.find("EMC", scaled), out.text.find("100 Tz", scaled)) << out.text;
  EXPECT_LT(out.text.rfind("/Span<</ActualText<FEFF06", scaled), scaled) << out.text;
  // Extracted, the letters are the story's, in its order: no tatweel among them (pdftotext sets each
  // word apart with direction marks, and may break a word where a long kashida opens a gap). The last
  // word's lam-alef ligature comes out as alef-lam, kashidas or not: only the first two are compared.
  std::string letters;
  const std::string got = extracted(out.report.bytes);
  for (std::size_t at = 0; at < got.size();) {
    const std::size_t from = at;
    const char32_t c = utf8::next_code_point(got, at);
    if (c == U' ' || c == U'\n' || (c >= 0x202A && c <= 0x202E)) continue;
    letters.append(got, from, at - from);
  }
  EXPECT_EQ(got.find("\xD9\x80"), std::string::npos) << got;  // U+0640
  std::string want = text.substr(0, text.rfind(' '));
  std::erase(want, ' ');
  EXPECT_EQ(letters.substr(0, want.size()), want) << got;
}

// Words of a justified Arabic paragraph stretched by kashidas are extracted whole: a reader's search
// finds each of them.
TEST(ExportText, WordsStretchedByKashidasAreExtractedWhole) {
  qv::Document doc = export_test::doc_with({1}, 300, 300);
  const std::string word = "\xD9\x87\xD8\xB0\xD8\xA7";  // هذا
  std::string text;
  for (int i = 0; i < 12; ++i) text += (i ? " " : "") + word + " \xD9\x86\xD8\xB5";  // هذا نص
  ParaFormat format;
  attrs::ParaAttrFields& para = format.para.edit();
  para.direction = attrs::TextDirection::rightToLeft;
  para.align = attrs::Align::fullyJustified;
  para.kashidas = true;
  const auto made = doc.add_text_frame(SpreadRef::doc(0), {10, 10, 290, 290}, export_test::kLayer, text, format);
  ASSERT_TRUE(made);
  doc.story_mut(made->second)->chars[0].over.edit().font_family = "Noto Sans Arabic";
  doc.story_mut(made->second)->chars[0].over.edit().size = 20;
  const export_test::Exported out = export_test::run_export(doc, export_test::plain_options());
  ASSERT_FALSE(out.report.bytes.empty()) << out.text;
  const std::string got = extracted(out.report.bytes);
  std::size_t whole = 0;
  for (std::size_t at = got.find(word); at != std::string::npos; at = got.find(word, at + word.size())) ++whole;
  EXPECT_EQ(whole, 12u) << got;
}

// A cluster whose mark the font moves off the base's baseline (a fathatan over an alef, an accent
// over a Latin letter with no precomposed form) is extracted once, in the order typed: every glyph of
// a cluster names the cluster's bytes, and the mark, drawn as a run apart, gave them a second time.
// With a font the system lacks, each glyph is the missing-glyph box and a run of its own.
TEST(ExportText, MarksMovedOffTheBaselineAreExtractedOnce) {
  const std::string arabic =
      "\u064A\u0635\u0641 \u0627\u0644\u0645\u0635\u0645\u0645 \u0635\u0641\u062D\u0629 "
      "\u0627\u0644\u0627\u062E\u062A\u0628\u0627\u0631 \u0628\u0627\u0644\u0644\u063A\u0629 "
      "\u0627\u0644\u0639\u0631\u0628\u064A\u0629\u060C \u0648\u0641\u064A\u0647\u0627 \u0663 "
      "\u0623\u0631\u0642\u0627\u0645 \u0648 2027 \u0631\u0642\u0645\u0627\u064B "
      "\u0644\u0627\u062A\u064A\u0646\u064A\u0627\u064B.";
  // pdftotext gives the characters of a right-to-left cluster in reverse: the fathatan before its
  // alef, and, where the font draws them as one ligature, alef before lam.
  const auto reversed = [](std::string text, bool lam_alef) {
    const auto swap = [&](const std::string& from, const std::string& to) {
      for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
      }
    };
    swap("\u0627\u064B", "\u064B\u0627");
    if (lam_alef) swap("\u0644\u0627", "\u0627\u0644");
    return text;
  };
  struct Case {
    const char* font;
    std::string text;
    bool rtl;
    std::string want;  // as pdftotext orders it
  };
  const Case cases[] = {
      {"Noto Sans Arabic", arabic, true, reversed(arabic, true)},
      {"No Such Naskh", arabic, true, reversed(arabic, false)},
      {"Source Sans 3", "q\u0301uo x\u0302 m\u0304e\u0323", false, "q\u0301uo x\u0302 m\u0304e\u0323"},
  };
  // Spaces and line ends aside, and the direction marks pdftotext sets around the runs of a
  // right-to-left line (it moves a space or comma past them).
  const auto letters = [](const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t from = at;
      const char32_t c = utf8::next_code_point(text, at);
      if (c == U' ' || c == U'\n' || (c >= 0x202A && c <= 0x202E)) continue;
      out.append(text, from, at - from);
    }
    return out;
  };
  for (const Case& c : cases) {
    qv::Document doc = export_test::doc_with({1}, 600, 200);
    ParaFormat format;
    if (c.rtl) format.para.edit().direction = attrs::TextDirection::rightToLeft;
    const auto made = doc.add_text_frame(SpreadRef::doc(0), {10, 10, 590, 190}, export_test::kLayer, c.text, format);
    ASSERT_TRUE(made);
    doc.story_mut(made->second)->chars[0].over.edit().font_family = c.font;
    const export_test::Exported out = export_test::run_export(doc, export_test::plain_options());
    ASSERT_FALSE(out.report.bytes.empty()) << c.font << ": " << out.text;
    const std::string got = extracted(out.report.bytes);
    EXPECT_EQ(letters(got), letters(c.want)) << c.font << ": " << got;
    if (!c.rtl) {
      EXPECT_EQ(got, c.text) << c.font;
    }
  }
}

// Characters a font has no glyph for are drawn as its missing-glyph box and keep their text: search
// and copy find them, and the warning names them.
TEST(ExportText, MissingGlyphsKeepTheirText) {
  qv::Document doc = export_test::doc_with({1}, 300, 200);
  const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D";  // שלום עולם
  const auto made = doc.add_text_frame(SpreadRef::doc(0), {10, 10, 290, 190}, export_test::kLayer, hebrew, ParaFormat{});
  ASSERT_TRUE(made);
  const export_test::Exported out = export_test::run_export(doc, export_test::plain_options());
  ASSERT_FALSE(out.report.bytes.empty()) << out.text;
  std::string got = extracted(out.report.bytes);
  std::erase_if(got, [](char c) { return c == '\n'; });
  // pdftotext gives a right-to-left line in reading order.
  EXPECT_NE(got.find("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"), std::string::npos) << got;
  EXPECT_NE(got.find("\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D"), std::string::npos) << got;
  ASSERT_EQ(out.report.warnings.size(), 1u);
  EXPECT_NE(out.report.warnings.front().find("has no glyph for 5 characters ("), std::string::npos) << out.report.warnings.front();
  EXPECT_NE(out.report.warnings.front().find("\xD7\xA9"), std::string::npos) << out.report.warnings.front();
}

TEST(ExportText, ComposedStoryThroughTheExport) {
  qv::Document doc = export_test::doc_with({1}, 300, 200);
  const std::string text = "Stories flow through threaded frames and export as text a reader can copy.";
  ASSERT_TRUE(doc.add_text_frame(SpreadRef::doc(0), {10, 10, 290, 190}, export_test::kLayer, text, ParaFormat{}));
  const export_test::Exported out = export_test::run_export(doc, export_test::plain_options());
  ASSERT_FALSE(out.report.bytes.empty()) << out.text;
  EXPECT_TRUE(out.report.warnings.empty()) << out.report.warnings.front();
  std::string got = extracted(out.report.bytes);
  for (char& c : got) {
    if (c == '\n') c = ' ';
  }
  EXPECT_EQ(got, text);
  const auto path = test::temp_dir() / "story.pdf";
  test::write_file(path, out.report.bytes);
  const std::string fonts = test::run("pdffonts " + path.string());
  EXPECT_NE(fonts.find("CID"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("yes yes yes"), std::string::npos) << fonts;
}

// A word a text variable shows, hyphenated at a line's end as the same word typed is, is extracted
// with its hyphen at that line's end: the same words as the text typed.
TEST(ExportText, AHyphenInsideATextVariablesWordIsExtracted) {
  // The words pdftotext finds, in order: its plain output would join a word hyphenated at a line's end.
  const auto exported_words = [](const std::string& text) {
    qv::Document doc = export_test::doc_with({1}, 300, 200);
    doc.text_variables = {TextVariable{"long", VarKind::Custom{"internationalization"}, "", ""}};
    ParaFormat format;
    format.para.edit().hyphenate = true;
    EXPECT_TRUE(doc.add_text_frame(SpreadRef::doc(0), {10, 10, 50, 190}, export_test::kLayer, text, format));
    const export_test::Exported out = export_test::run_export(doc, export_test::plain_options());
    EXPECT_FALSE(out.report.bytes.empty()) << out.text;
    static int n = 0;
    const auto path = test::temp_dir() / ("hyphen_" + std::to_string(++n) + ".pdf");
    test::write_file(path, out.report.bytes);
    const std::string boxes = test::run("pdftotext -bbox " + path.string() + " -");
    std::vector<std::string> words;
    for (std::size_t at = boxes.find("<word "); at != std::string::npos; at = boxes.find("<word ", at + 1)) {
      const std::size_t from = boxes.find('>', at) + 1;
      words.push_back(boxes.substr(from, boxes.find("</word>", from) - from));
    }
    return words;
  };
  const std::vector<std::string> shown = exported_words("See \uE100 here.");
  EXPECT_EQ(shown, exported_words("See internationalization here."));
  std::string pieces;  // the word's pieces, each but the last ending in a hyphen
  for (std::size_t i = 1; i + 1 < shown.size(); ++i) pieces += shown[i];
  EXPECT_GE(shown.size(), 4u) << pieces;
  EXPECT_EQ(std::count(pieces.begin(), pieces.end(), '-'), static_cast<std::ptrdiff_t>(shown.size()) - 3) << pieces;
  std::erase(pieces, '-');
  EXPECT_EQ(pieces, "internationalization");
}

// A parent page's text is composed for each page that shows it: its page-number marker reads as that
// page's number on single pages and on both pages of a facing spread.
TEST(ExportText, ParentPageNumbersAreThoseOfThePagesShowingThem) {
  qv::Document doc = export_test::doc_with({1, 2, 1}, 300, 200);
  // The current page number's marker.
  export_test::add_parent_text(doc, 300, 200, {10, 10, 290, 190}, "Page \xEE\x80\x80");
  const export_test::Exported out = export_test::run_export(doc, export_test::plain_options());
  ASSERT_FALSE(out.report.bytes.empty()) << out.text;
  std::string got = extracted(out.report.bytes);
  std::erase(got, '\n');
  EXPECT_EQ(got, "Page 1\fPage 2\fPage 3\fPage 4");
}

// Private-use characters U+E000 to U+E1FF stand for story markers: a face's own cmap entries there
// (Inter maps U+E000) never become the text of a glyph that stands for none of the story's.
TEST(ExportText, AFacesPrivateUseEntriesOfTheMarkerRangeAreNotExtracted) {
  const fonts::FaceRef inter = fonts::FontDb::global().scoped(0).face("Inter", "Regular");
  ASSERT_NE(inter, nullptr);
  const std::uint32_t pua = inter->glyph_for(0xE000);
  ASSERT_NE(pua, 0u);
  const std::string text = "ab";
  // The glyph of U+E000 first in the line and between the letters, standing for no text of the story.
  std::vector<PlacedGlyph> line;
  double x = 10;
  const auto add = [&](std::uint32_t gid, std::uint64_t offset, std::uint32_t len) {
    PlacedGlyph g;
    g.face = inter;
    g.gid = gid;
    g.sx = g.sy = 12.0 / inter->units_per_em();
    g.x = x;
    g.advance = inter->advance(gid) * g.sx;
    g.offset = offset;
    g.len = len;
    x += g.advance;
    line.push_back(g);
  };
  add(pua, 0, 0);
  add(inter->glyph_for(U'a'), 0, 1);
  add(pua, 5, 0);
  add(inter->glyph_for(U'b'), 1, 1);
  const Drawn d = draw(story_of({line}), text);
  const std::string got = extracted(d.file);
  for (std::size_t at = 0; at < got.size();) {
    const char32_t c = utf8::next_code_point(got, at);
    EXPECT_FALSE(c >= 0xE000 && c <= 0xE1FF) << got;
  }
}

}  // namespace
}  // namespace qv::pdf

namespace qv::pdf {
namespace {

// In a tagged story's frame the frame's own runs are its paragraphs' content and the note's text
// (with the text of a table in the note) the note's; the rules and table strokes are artifacts.
TEST(ExportText, TaggedFrameNotesAreContentRulesArtifacts) {
  ASSERT_NE(sans(), nullptr);
  using namespace export_text_test;
  ComposedStory story = story_of({glyphs_of("Body")});
  RunStyle under = style("[Black]");
  under.underline = true;
  under.underline_color = "B";
  under.underline_weight = 1;
  story.run_styles.push_back(under);
  for (std::size_t k = 0; k < 4; ++k) story.frames.front().lines.edit().front().glyphs.edit()[k].style = 1;
  compose::table::TableFrag frag;
  compose::table::StrokeSeg seg;
  seg.color = "[Black]";
  seg.weight = 1;
  seg.x1 = 50;
  frag.strokes.push_back(seg);
  story.frames.front().tables.push_back(frag);
  // The note holds a table whose cell has text of its own.
  ComposedStory note_story = story_of({glyphs_of("Note", 0, 8)});
  compose::table::TableFrag note_table;
  compose::table::PlacedCell cell;
  cell.text = std::make_shared<const ComposedStory>(story_of({glyphs_of("Cell", 0, 8)}));
  cell.source = std::make_shared<const std::string>("Cell");
  cell.rect = {0, 0, 40, 20};
  note_table.cells.push_back(cell);
  note_story.frames.front().tables.push_back(note_table);
  compose::PlacedNote note;
  note.composed = std::make_shared<const ComposedStory>(std::move(note_story));
  note.source = std::make_shared<const std::string>("Note");
  note.origin = {5, 150};
  story.frames.front().notes.push_back(note);

  const qv::Document doc = export_test::doc_with({1}, 300, 200);
  compose::cache::Cache cache;
  Settings settings;
  settings.compress = false;
  settings.tagged = true;
  pdf::Document writer(settings);
  PdfOptions options = export_test::plain_options();
  options.tagged = true;
  Exporter exporter(doc, cache, options, PdfVersion::Pdf17);
  exporter.writer = &writer;
  exporter.current_story = StoryId{1};
  {
    Page page = writer.start_page({300, 200});
    exporter.frame_text(page.surface(), story, story.frames.front(), "Body");
  }
  ASSERT_EQ(exporter.para_marks.size(), 1u);
  EXPECT_EQ(exporter.para_marks.begin()->first, std::make_pair(StoryId{1}, std::size_t{0}));
  EXPECT_EQ(exporter.para_marks.begin()->second.size(), 1u);
  EXPECT_EQ(exporter.current_story, StoryId{1});
  ASSERT_EQ(exporter.note_tags.size(), 1u);
  EXPECT_EQ(exporter.note_tags.begin()->second.marks.size(), 2u);  // the note's run and its cell's
  const auto bytes = std::move(writer).finish();
  ASSERT_TRUE(bytes) << bytes.error().message;
  const std::string text = readback::as_text(*bytes);
  EXPECT_EQ(export_test::count_of(text, "/Span<</MCID"), 3u);
  // The table strokes and the underline each in an artifact, drawn before the glyphs: the body's
  // run and then the note's come after the last.
  EXPECT_EQ(export_test::count_of(text, "/Artifact BMC"), 2u) << text;
  EXPECT_EQ(export_test::count_of(text, "TJ\n"), 3u);
  const std::size_t last = text.rfind("/Artifact BMC");
  ASSERT_NE(text.find("/Span<</MCID 0>>BDC"), std::string::npos);
  EXPECT_EQ(export_test::count_of(text.substr(last), "/Span<</MCID"), 3u);
}

// Sheets drawn ahead on helper threads give the file drawing them in turn gives, whatever the number
// of threads: pages whose text brings glyphs not drawn before, a story and a parent page's page
// numbers on every page, a translucent and a spot-coloured rectangle (each needing an object of the
// file, so drawn in turn), CMYK; compressed, and with printer's marks and the page information
// (drawn in turn).
TEST(ExportText, SheetsDrawnAheadGiveTheSameFileWhateverTheThreads) {
  const std::size_t kPages = 14;
  qv::Document doc = export_test::doc_with(std::vector<std::size_t>(kPages, 1), 300, 200);
  export_test::add_parent_text(doc, 300, 200, {10, 170, 290, 190}, "Page \xEE\x80\x80");
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  for (std::size_t i = 0; i < kPages; ++i) {
    // New letters on the first pages, then only letters drawn before.
    const std::string word = letters.substr(0, std::min<std::size_t>(6 + 4 * i, 18));
    const std::string text = "Sheet " + std::to_string(i + 1) + " " + word + " " + std::string(word.rbegin(), word.rend());
    ASSERT_TRUE(doc.add_text_frame(SpreadRef::doc(i), {10, 10, 290, 160}, export_test::kLayer, text, ParaFormat{}));
  }
  Item translucent = export_test::rect_item(9001, {20, 100, 80, 140}, "R");
  translucent.opacity = 0.5f;
  export_test::add_items(doc, {std::move(translucent)}, 8);
  export_test::add_items(doc, {export_test::rect_item(9002, {20, 100, 80, 140}, "Spot")}, 10);
  export_test::add_items(doc, {export_test::rect_item(9003, {20, 100, 80, 140}, "C")}, 11);

  PdfOptions compressed = export_test::plain_options();
  compressed.compress_streams = true;
  PdfOptions marked = compressed;
  marked.marks.crop = true;
  marked.marks.page_info = true;
  const PdfOptions sets[] = {export_test::plain_options(), compressed, marked};
  for (const PdfOptions& set : sets) {
    std::vector<std::uint8_t> one;
    for (const std::size_t threads : {1, 2, 8}) {
      PdfOptions options = set;
      options.threads = threads;
      export_test::Exported out = export_test::run_export(doc, options);
      ASSERT_EQ(out.report.pages, kPages) << out.text;
      // Whether a helper gets a sheet drawn before the export's thread reaches it is up to the
      // scheduler: on busy cores the export's thread can draw every sheet itself. Export again
      // (each run must give the same bytes) until some run took a sheet from a helper.
      for (int again = 0; threads > 1 && !set.marks.page_info && out.report.pages_ahead == 0 && again < 50; ++again) {
        EXPECT_TRUE(out.report.bytes == one) << threads << " threads, marks " << set.marks.crop;
        out = export_test::run_export(doc, options);
        ASSERT_EQ(out.report.pages, kPages) << out.text;
      }
      if (threads == 1) {
        one = out.report.bytes;
        EXPECT_EQ(out.report.pages_ahead, 0u);
        const std::string got = extracted(one);
        EXPECT_NE(got.find("Sheet 14"), std::string::npos) << got;
        EXPECT_NE(got.find("Page 14"), std::string::npos) << got;
        continue;
      }
      EXPECT_TRUE(out.report.bytes == one) << threads << " threads, marks " << set.marks.crop;
      // The page information is shaped on the export's thread only: every sheet is drawn in turn.
      if (set.marks.page_info) {
        EXPECT_EQ(out.report.pages_ahead, 0u);
      } else {
        EXPECT_GT(out.report.pages_ahead, 0u) << threads << " threads";
      }
    }
  }
}

}  // namespace
}  // namespace qv::pdf
