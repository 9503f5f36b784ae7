#include "fonts/shape.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <hb.h>

#include "bundled_face.hpp"
#include "font_fixtures.hpp"
#include "fonts/detail/face_impl.hpp"
#include "fonts/detail/kept_words.hpp"
#include "fonts/detail/pair_kerning.hpp"
#include "fonts/fontdb.hpp"

namespace qv::fonts {
namespace {

using namespace qv::fonts::testing;

constexpr ScriptTag tag(const char (&t)[5]) {
  return (ScriptTag(std::uint8_t(t[0])) << 24) | (ScriptTag(std::uint8_t(t[1])) << 16) |
         (ScriptTag(std::uint8_t(t[2])) << 8) | ScriptTag(std::uint8_t(t[3]));
}

FaceRef noto(const std::string& file) {
  auto faces = load_faces(FontBytes::from_vector(read_file(kNoto + file)), {SourceKind::Added, {}});
  EXPECT_TRUE(faces.has_value()) << file;
  return faces ? faces->front() : FontFace::empty("none", "Regular");
}

std::vector<std::size_t> clusters_of(const std::vector<ShapedGlyph>& glyphs) {
  std::vector<std::size_t> out;
  for (const ShapedGlyph& g : glyphs) out.push_back(g.cluster);
  return out;
}

TEST(DirectionRuns, SplitByScriptAndLevel) {
  struct Case {
    const char* name;
    std::string text;
    Direction base;
    std::vector<DirectionRun> want;
  };
  const Case cases[] = {
      {"empty", "", Direction::Auto, {}},
      {"latin", "Hello, world.", Direction::Auto, {{0, 13, tag("Latn"), 0}}},
      {"only common", "12 + 3", Direction::Auto, {{0, 6, tag("Zyyy"), 0}}},
      // The space after the Arabic word stays in its run; the paragraph is right to left (first strong
      // character), so the Latin word is embedded at level 2.
      {"arabic then latin", "سلام abc", Direction::Auto, {{0, 9, tag("Arab"), 1}, {9, 12, tag("Latn"), 2}}},
      // Left to right, the space between the words falls to the paragraph's level: one script, two
      // levels.
      {"forced left to right", "سلام abc", Direction::LeftToRight,
       {{0, 8, tag("Arab"), 1}, {8, 9, tag("Arab"), 0}, {9, 12, tag("Latn"), 0}}},
      // Leading common characters take the first real script.
      {"leading digits", "42 kanji 漢字", Direction::Auto, {{0, 9, tag("Latn"), 0}, {9, 15, tag("Hani"), 0}}},
      // A closing bracket takes the script of its opening one, not of the text inside.
      {"brackets", "a(κ)b", Direction::Auto,
       {{0, 2, tag("Latn"), 0}, {2, 4, tag("Grek"), 0}, {4, 6, tag("Latn"), 0}}},
      // A bracket opened before the text's first script takes that script, and its closing one takes
      // it back after a run of another script.
      {"bracket before the first script", "(κ a) b", Direction::Auto,
       {{0, 4, tag("Grek"), 0}, {4, 5, tag("Latn"), 0}, {5, 7, tag("Grek"), 0}, {7, 8, tag("Latn"), 0}}},
      {"only common before a letter", "«12» a", Direction::LeftToRight, {{0, 8, tag("Latn"), 0}}},
      // The prolonged sound mark and the ideographic comma are common to several scripts: they stay
      // in the katakana run.
      {"kana", "カー、漢字", Direction::Auto, {{0, 9, tag("Kana"), 0}, {9, 15, tag("Hani"), 0}}},
      // Combining marks stay with their base.
      {"marks", "e\u0301\u05D0", Direction::LeftToRight, {{0, 3, tag("Latn"), 0}, {3, 5, tag("Hebr"), 1}}},
      // Left-to-right paragraphs without a right-to-left letter that still leave level 0: Arabic digits
      // (numbers of their own, embedded at 2), a right-to-left isolate, a right-to-left mark.
      {"arabic digits", "x \u0661\u0662", Direction::LeftToRight, {{0, 2, tag("Latn"), 0}, {2, 6, tag("Arab"), 2}}},
      {"isolate", "a\u2067b\u2069c", Direction::LeftToRight,
       {{0, 4, tag("Latn"), 0}, {4, 5, tag("Latn"), 2}, {5, 9, tag("Latn"), 0}}},
      {"mark", "a\u200Fb", Direction::Auto, {{0, 1, tag("Latn"), 0}, {1, 4, tag("Latn"), 1}, {4, 5, tag("Latn"), 0}}},
      // A byte that is not UTF-8 is one unknown character, in the run around it.
      {"bad byte", "ab\xFF" "c", Direction::Auto, {{0, 4, tag("Latn"), 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(direction_runs(c.text, c.base), c.want) << c.name;
}

TEST(Shape, MixedDirectionsComeOutInLogicalOrder) {
  const FaceRef arabic = noto("NotoSansArabic-Regular.ttf");
  // Seen, lam-alef (one glyph for two letters), meem, space, then the Latin run (no Latin glyphs in
  // this face, so glyph 0).
  const std::vector<ShapedGlyph> glyphs = shape_with_context(*arabic, "سلام abc", {}, {});
  EXPECT_EQ(clusters_of(glyphs), (std::vector<std::size_t>{0, 2, 6, 8, 9, 10, 11}));
  for (std::size_t i = 0; i < glyphs.size(); ++i) EXPECT_EQ(glyphs[i].rtl, i < 4) << i;
  EXPECT_EQ(glyphs[4].glyph_id, 0u);
  EXPECT_GT(glyphs[0].x_advance, 0);

  // Marks sit in their base's cluster after it: a right-to-left run is reversed as a whole, so its
  // clusters never decrease and its glyphs keep the order display reverses back.
  const std::vector<ShapedGlyph> marked = shape_with_context(*arabic, "بِسْمِ", {}, {});
  const std::vector<std::size_t> cl = clusters_of(marked);
  EXPECT_TRUE(std::is_sorted(cl.begin(), cl.end()));
  EXPECT_EQ(cl.front(), 0u);
  EXPECT_EQ(marked.size(), 6u);
  EXPECT_EQ(marked[1].x_advance, 0);  // the kasra, after the beh
}

TEST(Shape, AgreesWithHbShape) {
  // Made with HarfBuzz 6.0's hb-shape (Debian's libharfbuzz-bin) on the fonts of fonts-noto-core:
  //   hb-shape --font-funcs=ot --utf8-clusters --show-flags --safe-to-insert-tatweel --bot --eot
  //            --no-glyph-names --output-format=json --language=L --script=S --direction=D FONT TEXT
  // with (en, Latn, ltr), (ar, Arab, rtl) and (th, Thai, ltr); the right-to-left output reversed into
  // logical order. Fields: glyph, cluster, x advance, x offset, y offset, hb-shape's flags (1 unsafe
  // to break, 4 safe to insert a tatweel).
  struct G {
    std::uint32_t glyph;
    std::size_t cluster;
    std::int32_t ax, dx, dy;
    int flags;
  };
  struct Case {
    const char* font;
    const char* language;
    std::string text;
    std::vector<G> want;
  };
  const Case cases[] = {
      {"NotoSans-Regular.ttf", "en", "office affine fjord AVATAR",
       {{82, 0, 605, 0, 0, 0},  {1969, 1, 946, 0, 0, 0}, {70, 4, 480, 0, 0, 0},  {72, 5, 564, 0, 0, 0},
        {3, 6, 260, 0, 0, 0},   {68, 7, 561, 0, 0, 0},   {1969, 8, 946, 0, 0, 0}, {81, 11, 618, 0, 0, 0},
        {72, 12, 564, 0, 0, 0}, {3, 13, 260, 0, 0, 0},   {73, 14, 344, 0, 0, 0},  {77, 15, 258, 0, 0, 0},
        {82, 16, 605, 0, 0, 0}, {85, 17, 393, 0, 0, 0},  {71, 18, 615, 0, 0, 1},  {3, 19, 260, 0, 0, 0},
        {36, 20, 599, 0, 0, 0}, {57, 21, 560, 0, 0, 1},  {36, 22, 569, 0, 0, 1},  {55, 23, 486, 0, 0, 1},
        {36, 24, 639, 0, 0, 1}, {53, 25, 622, 0, 0, 0}}},
      {"NotoSansArabic-Regular.ttf", "ar", "بسم الله الرحمن الرحيم",
       {{102, 0, 269, 0, 0, 0},  {1079, 2, 850, 0, 0, 5}, {770, 4, 562, 0, 0, 5},  {3, 6, 260, 0, 0, 0},
        {46, 7, 238, 0, 0, 0},   {667, 9, 260, 0, 0, 0},  {670, 11, 300, 0, 0, 5}, {480, 13, 486, 0, 0, 5},
        {3, 15, 260, 0, 0, 0},   {46, 16, 238, 0, 0, 0},  {667, 18, 260, 0, 0, 0}, {979, 20, 396, 0, 0, 5},
        {417, 22, 549, 0, 0, 1}, {773, 24, 578, 0, 0, 5}, {832, 26, 730, 0, 0, 5}, {3, 28, 260, 0, 0, 0},
        {46, 29, 238, 0, 0, 0},  {667, 31, 260, 0, 0, 0}, {979, 33, 396, 0, 0, 5}, {417, 35, 549, 0, 0, 1},
        {1492, 37, 373, 0, 0, 5}, {770, 39, 562, 0, 0, 5}}},
      {"NotoSansThai-Regular.ttf", "th", "ที่นี่ภาษาไทย",
       {{117, 0, 609, 0, 0, 0}, {94, 0, 0, -3, 0, 0},  {44, 0, 0, -3, 0, 0},  {71, 9, 613, 0, 0, 0},
        {94, 9, 0, 0, 0, 0},    {44, 9, 0, 0, 0, 0},   {79, 18, 603, 0, 0, 0}, {86, 21, 406, 0, 0, 0},
        {107, 24, 640, 0, 0, 0}, {86, 27, 406, 0, 0, 0}, {88, 30, 304, 0, 0, 0}, {117, 33, 609, 0, 0, 0},
        {136, 36, 594, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    const FaceRef face = noto(c.font);
    ShapeContext ctx;
    ctx.language = c.language;
    const std::vector<ShapedGlyph> got = shape_with_context(*face, c.text, {}, ctx);
    ASSERT_EQ(got.size(), c.want.size()) << c.font;
    for (std::size_t i = 0; i < got.size(); ++i) {
      const G& w = c.want[i];
      const ShapedGlyph& g = got[i];
      EXPECT_EQ(g.glyph_id, w.glyph) << c.font << " #" << i;
      EXPECT_EQ(g.cluster, w.cluster) << c.font << " #" << i;
      EXPECT_EQ(g.x_advance, w.ax) << c.font << " #" << i;
      EXPECT_EQ(g.x_offset, w.dx) << c.font << " #" << i;
      EXPECT_EQ(g.y_offset, w.dy) << c.font << " #" << i;
      EXPECT_EQ(g.unsafe_to_break, (w.flags & 1) != 0) << c.font << " #" << i;
      EXPECT_EQ(g.safe_to_insert_tatweel, (w.flags & 4) != 0) << c.font << " #" << i;
    }
  }
}

TEST(Shape, ContextShapesTheEdges) {
  const FaceRef arabic = noto("NotoSansArabic-Regular.ttf");
  // A lone lam is isolated; with a seen before it (outside the text) it takes its final form, as it
  // does inside "سل".
  const std::uint32_t alone = shape_with_context(*arabic, "ل", {}, {}).at(0).glyph_id;
  ShapeContext after_seen;
  after_seen.pre = "س";
  const std::uint32_t joined = shape_with_context(*arabic, "ل", {}, after_seen).at(0).glyph_id;
  EXPECT_NE(joined, alone);
  EXPECT_EQ(joined, shape_with_context(*arabic, "سل", {}, {}).at(1).glyph_id);
  EXPECT_EQ(shape_with_context(*arabic, "ل", {}, after_seen).at(0).cluster, 0u);

  // The language picks the locale's forms: the simplified-Chinese face of Noto Sans CJK draws 骨 in
  // its Japanese form for "ja".
  const FaceRef cjk = FontDb::global().scoped(0).face("Noto Sans CJK SC", "Regular");
  ShapeContext ja, zh;
  ja.language = "JA";
  zh.language = "zh_CN";
  EXPECT_EQ(shape_with_context(*cjk, "骨", {}, ja).at(0).glyph_id, 45132u);  // hb-shape --language=ja
  EXPECT_EQ(shape_with_context(*cjk, "骨", {}, zh).at(0).glyph_id, 45133u);  // hb-shape --language=zh-cn
}

TEST(Shape, LanguageAsTheEngineTakesIt) {
  EXPECT_EQ(shaping_language("en_US"), "en-us");
  EXPECT_EQ(shaping_language("zh_Hant_TW"), "zh-hant-tw");
  EXPECT_EQ(shaping_language("ÉN"), "Én");  // only ASCII letters are lower-cased
  EXPECT_EQ(shaping_language(""), "");
}

TEST(Shape, FeaturesApplyToTheirRange) {
  const FaceRef sans = noto("NotoSans-Regular.ttf");
  const auto glyphs = [&](std::vector<OtFeature> features) {
    std::vector<std::uint32_t> out;
    for (const ShapedGlyph& g : shape_with_context(*sans, "fi fi", features, {})) out.push_back(g.glyph_id);
    return out;
  };
  const std::uint32_t f = sans->glyph_for('f'), i = sans->glyph_for('i'), sp = sans->glyph_for(' ');
  const std::vector<std::uint32_t> ligated = glyphs({});
  ASSERT_EQ(ligated.size(), 3u);
  EXPECT_NE(ligated[0], f);
  EXPECT_EQ(glyphs({{0x6C696761, 0}}), (std::vector<std::uint32_t>{f, i, sp, f, i}));  // liga off
  // Off for the second word only.
  EXPECT_EQ(glyphs({{0x6C696761, 0, 3, 5}}), (std::vector<std::uint32_t>{ligated[0], sp, f, i}));
}

TEST(Shape, UnreadableFaceUsesTheCharacterMap) {
  // A face without font data stands for one HarfBuzz cannot open: glyph 0 and half an em for every
  // character, clusters at each character's first byte.
  const FaceRef empty = FontFace::empty("Nowhere", "Regular");
  const std::vector<ShapedGlyph> glyphs = shape_with_context(*empty, "aé漢", {}, {});
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_EQ(clusters_of(glyphs), (std::vector<std::size_t>{0, 1, 3}));
  for (const ShapedGlyph& g : glyphs) {
    EXPECT_EQ(g.glyph_id, 0u);
    EXPECT_EQ(g.x_advance, 500);
    EXPECT_EQ(g.x_offset, 0);
    EXPECT_EQ(g.y_offset, 0);
  }
  // Right to left stays in logical order too.
  EXPECT_EQ(clusters_of(shape_with_context(*empty, "سل", {}, {})), (std::vector<std::size_t>{0, 2}));
}

TEST(Shape, StepVersionGivesTheSameGlyphs) {
  const FaceRef serif = FontDb::global().scoped(0).face("Source Serif 4", "Regular");
  const std::string text = "Office \xFF(draft)";  // a stray byte is shaped as U+FFFD
  std::vector<ShapedGlyph> stepped;
  shape_with_context(*serif, text, [&](const ShapedGlyph& g) { stepped.push_back(g); });
  EXPECT_EQ(stepped, shape_with_context(*serif, text, {}, {}));
  const std::vector<std::size_t> cl = clusters_of(stepped);
  EXPECT_TRUE(std::is_sorted(cl.begin(), cl.end()));
  EXPECT_EQ(cl.back(), text.size() - 1);
}

TEST(Shape, OneRunOfALongerText) {
  const FaceRef arabic = noto("NotoSansArabic-Regular.ttf");
  // The lam of "سل" shaped alone as a run of the whole text sees the seen before it.
  std::vector<ShapedGlyph> out;
  shape_run(*arabic, "سل", {2, 4, tag("Arab"), true, false, "ar"}, {}, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].cluster, 2u);
  EXPECT_EQ(out[0].glyph_id, shape_with_context(*arabic, "سل", {}, {}).at(1).glyph_id);
  // A range past the text is cut to it.
  out.clear();
  shape_run(*arabic, "سل", {2, 99, tag("Arab"), true, false, ""}, {}, out);
  EXPECT_EQ(out.size(), 1u);
}

// Long runs of characters the engine's lookups skip (marks, soft hyphens and other default
// ignorables) are shaped in parts of 32: the glyphs come back in logical order, one per character,
// and a base with its first 32 marks is set as it is alone.
TEST(Shape, LongRunsOfSkippedCharactersShapeInParts) {
  const FaceRef serif = FontDb::global().scoped(0).face("Source Serif 4", "Regular");
  const FaceRef arabic = noto("NotoSansArabic-Regular.ttf");
  const auto repeat = [](std::string_view unit, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
  };
  struct Case {
    FaceRef face;
    std::string base;
    std::string_view unit;  // the skipped character, two bytes long
  };
  const Case cases[] = {
      {serif, "a", "\u0301"},        // combining acute
      {serif, "a", "\u00AD"},        // soft hyphen
      {arabic, "\u0628", "\u064E"},  // beh with fathas, right to left
  };
  for (const Case& c : cases) {
    const std::string text = c.base + repeat(c.unit, 200);
    const std::vector<ShapedGlyph> all = shape_with_context(*c.face, text, {}, {});
    ASSERT_EQ(all.size(), 201u) << text.substr(0, 4);
    // Clusters count in bytes of the whole text: the last part's marks sit in its last 32 characters.
    const std::vector<std::size_t> clusters = clusters_of(all);
    EXPECT_TRUE(std::is_sorted(clusters.begin(), clusters.end())) << text.substr(0, 4);
    EXPECT_GE(clusters.back(), text.size() - 2 * 32) << text.substr(0, 4);
    const std::vector<ShapedGlyph> first = shape_with_context(*c.face, c.base + repeat(c.unit, 32), {}, {});
    EXPECT_EQ(std::vector<ShapedGlyph>(all.begin(), all.begin() + 33), first) << text.substr(0, 4);
  }
}

TEST(Shape, RepeatedItemsShapeAsTheyDidFirst) {
  // Each thread keeps the glyphs of the items it shaped lately. The same text under another face,
  // feature, language, direction or context, or at another offset, must still get its own glyphs: each
  // request is shaped on a fresh thread (nothing kept), then all of them one after another on one,
  // and on another under recordings that are then kept.
  const FaceRef serif = FontDb::global().scoped(0).face("Source Serif 4", "Regular");
  const FaceRef sans = FontDb::global().scoped(0).face("Source Sans 3", "Regular");
  const FaceRef arabic = noto("NotoSansArabic-Regular.ttf");
  const OtFeature no_liga[] = {{0x6C696761, 0}};  // "liga" off
  struct Request {
    const char* name;
    const FontFace* face;
    std::string text;
    RunRequest run;
    std::span<const OtFeature> features;
  };
  const std::string office = "office fit";
  const Request requests[] = {
      {"plain", serif.get(), office, {0, 10, tag("Latn"), false, false, "en"}, {}},
      {"no ligatures", serif.get(), office, {0, 10, tag("Latn"), false, false, "en"}, no_liga},
      {"other face", sans.get(), office, {0, 10, tag("Latn"), false, false, "en"}, {}},
      {"other language", serif.get(), office, {0, 10, tag("Latn"), false, false, "tr"}, {}},
      {"right to left", serif.get(), office, {0, 10, tag("Latn"), true, false, "en"}, {}},
      {"later in a text", serif.get(), "ab " + office, {3, 13, tag("Latn"), false, false, "en"}, {}},
      {"lam alone", arabic.get(), "\u0644", {0, 2, tag("Arab"), true, false, "ar"}, {}},
      {"lam after seen", arabic.get(), "\u0633\u0644", {2, 4, tag("Arab"), true, false, "ar"}, {}},
      {"lam before seen", arabic.get(), "\u0644\u0633", {0, 2, tag("Arab"), true, false, "ar"}, {}},
      {"lam after alef", arabic.get(), "\u0627\u0644", {2, 4, tag("Arab"), true, false, "ar"}, {}},
  };
  const auto shaped = [](const Request& r) {
    std::vector<ShapedGlyph> out;
    shape_run(*r.face, r.text, r.run, r.features, out);
    return out;
  };
  std::vector<std::vector<ShapedGlyph>> fresh, again;
  for (const Request& r : requests) std::thread([&] { fresh.push_back(shaped(r)); }).join();
  std::thread([&] {
    for (int round = 0; round < 2; ++round)
      for (const Request& r : requests) again.push_back(shaped(r));
  }).join();
  // Shaped under a recording, on a thread of its own, each request gives the same glyphs; once the
  // records are kept in that thread's memo, shaping there gives them again.
  std::vector<std::vector<ShapedGlyph>> recorded, kept;
  std::vector<std::size_t> record_sizes, sizes_after_keeping;
  std::thread([&] {
    std::vector<ShapedRecord> records(std::size(requests));
    for (std::size_t i = 0; i < records.size(); ++i) {
      const ShapeRecording recording(records[i]);
      recorded.push_back(shaped(requests[i]));
    }
    for (const ShapedRecord& r : records) record_sizes.push_back(r.size());
    keep_shaped(records);
    for (const ShapedRecord& r : records) sizes_after_keeping.push_back(r.size());
    for (const Request& r : requests) kept.push_back(shaped(r));
  }).join();
  ASSERT_EQ(again.size(), 2 * fresh.size());
  for (std::size_t i = 0; i < again.size(); ++i)
    EXPECT_EQ(again[i], fresh[i % fresh.size()]) << requests[i % fresh.size()].name << " round " << i / fresh.size();
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    EXPECT_EQ(recorded[i], fresh[i]) << requests[i].name << " recorded";
    EXPECT_EQ(kept[i], fresh[i]) << requests[i].name << " kept";
    EXPECT_EQ(record_sizes[i], 1u) << requests[i].name;
    EXPECT_EQ(sizes_after_keeping[i], 0u) << requests[i].name;
  }
  // Unkept, under a recording too, each gives the same glyphs and leaves nothing in the record.
  std::vector<std::vector<ShapedGlyph>> unkept;
  std::vector<std::size_t> unkept_sizes;
  std::thread([&] {
    std::vector<ShapedRecord> records(std::size(requests));
    for (std::size_t i = 0; i < records.size(); ++i) {
      const ShapeRecording recording(records[i]);
      const UnkeptShaping no_memo;
      unkept.push_back(shaped(requests[i]));
    }
    for (const ShapedRecord& r : records) unkept_sizes.push_back(r.size());
  }).join();
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    EXPECT_EQ(unkept[i], fresh[i]) << requests[i].name << " unkept";
    EXPECT_EQ(unkept_sizes[i], 0u) << requests[i].name << " unkept";
  }
  // The requests do differ where a key that left something out would mix them up.
  EXPECT_NE(fresh[0], fresh[1]);  // "fi" is one glyph only with ligatures
  EXPECT_NE(fresh[0], fresh[2]);
  EXPECT_NE(fresh[0], fresh[3]);  // Turkish keeps f and a dotted i apart
  EXPECT_NE(fresh[0], fresh[4]);  // right to left, "ffi" is set as "ff" and "i"
  EXPECT_EQ(fresh[5].front().cluster, 3u);
  EXPECT_NE(fresh[6], fresh[7]);
  EXPECT_NE(fresh[6], fresh[8]);
  EXPECT_NE(fresh[7], fresh[9]);  // alef does not join the letter after it
}

TEST(Shape, RangedFeaturesAreKeptApartByWhereTheItemStarts) {
  // The same "fi" with the same bytes around it, twice in one text; ligatures are off over the first
  // only, as the feature's range is in offsets of the whole text.
  const FaceRef sans = noto("NotoSans-Regular.ttf");
  const std::string pad(40, 'a');
  const std::string text = pad + "fi" + pad + pad + "fi" + pad;
  const OtFeature first_off[] = {{0x6C696761, 0, 0, 60}};  // "liga" off over [0, 60)
  const RunRequest first{40, 42, tag("Latn"), false, false, "en"};
  const RunRequest second{122, 124, tag("Latn"), false, false, "en"};
  const auto shaped = [&](const RunRequest& run) {
    std::vector<ShapedGlyph> out;
    shape_run(*sans, text, run, first_off, out);
    return out;
  };
  std::vector<ShapedGlyph> alone, after_first;
  std::thread([&] { alone = shaped(second); }).join();
  std::thread([&] {
    EXPECT_EQ(shaped(first).size(), 2u);  // f and i apart
    after_first = shaped(second);
  }).join();
  EXPECT_EQ(alone.size(), 1u);  // the ligature
  EXPECT_EQ(after_first, alone);
}


FaceRef face_file(const std::string& path) {
  auto faces = load_faces(FontBytes::from_vector(read_file(path)), {SourceKind::Added, {}});
  EXPECT_TRUE(faces.has_value()) << path;
  return faces ? faces->front() : FontFace::empty("none", "Regular");
}

// Debian's GPL-3 text as paragraphs (lines joined by single spaces), cut to `count`.
std::vector<std::string> gpl_paragraphs(std::size_t count) {
  std::ifstream in("/usr/share/common-licenses/GPL-3");
  std::stringstream all;
  all << in.rdbuf();
  std::vector<std::string> out;
  std::string para;
  std::istringstream lines(all.str());
  for (std::string line; std::getline(lines, line) && out.size() < count;) {
    const auto from = line.find_first_not_of(" \t"), to = line.find_last_not_of(" \t\r");
    if (from == std::string::npos) {
      if (!para.empty()) out.push_back(std::move(para));
      para.clear();
      continue;
    }
    if (!para.empty()) para += ' ';
    para += line.substr(from, to - from + 1);
  }
  if (!para.empty() && out.size() < count) out.push_back(para);
  return out;
}

// Word by word (from the cache of shaped words, on several threads) a run gets exactly the glyphs of
// shaping it whole, in faces that kern letters against the space (Source Serif 4), that do not, and
// in faces that have the space in a ligature lookup, which must shape whole.
TEST(ShapeWordByWord, GivesTheGlyphsOfTheWholeRun) {
  const FaceRef serif = FontDb::global().scoped(0).face("Source Serif 4", "Regular");
  ASSERT_EQ(serif->family(), "Source Serif 4");
  struct FaceCase {
    const char* name;
    FaceRef face;
    bool word_by_word;
  };
  const FaceCase faces[] = {
      {"Source Serif 4 (kerns against the space)", serif, true},
      {"Source Sans 3", sans(), true},
      {"DejaVu Serif", face_file(kDejaVu + "DejaVuSerif.ttf"), true},
      {"Noto Serif", noto("NotoSerif-Regular.ttf"), true},
      {"EB Garamond", face_file("/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Regular.otf"), true},
      // The space is among the glyphs of a "liga" lookup.
      {"DejaVu Sans", face_file(kDejaVu + "DejaVuSans.ttf"), false},
      {"Liberation Serif", face_file("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"), false},
  };
  std::vector<std::string> texts = gpl_paragraphs(40);
  ASSERT_GT(texts.size(), 30u) << "Debian's GPL-3 text is missing";
  texts.insert(texts.end(), {
      "Type AVAST To. Wa Ye, Tj \u201cquoted\u201d \u2014 dash\u2026 office affine ffl T",
      " leading and trailing spaces ",
      "T",
      "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u03ba\u03b5\u03af\u03bc\u03b5\u03bd\u03bf, "
      "\u041a\u0438\u0440\u0438\u043b\u043b\u0438\u0446\u0430 \u0422\u0435\u043a\u0441\u0442",
      "na\u00efve caf\u00e9 1\u20442 a  b",           // a fraction slash and two spaces: shaped whole
      "cafe\u0301 de\u0301ja\u0300 vu",              // combining marks: shaped whole
      "Zeile\u00a0mit\u2009Raum V\u00a0T 12:30 (T) [V]",  // spaces other than U+0020 stay inside words
  });
  const OtFeature no_liga[] = {{0x6C696761, 0}};
  const OtFeature no_kern[] = {{0x6B65726E, 0}};
  const OtFeature small_caps[] = {{0x736D6370, 1}};
  const std::span<const OtFeature> feature_sets[] = {{}, no_liga, no_kern, small_caps};
  ShapeContext english;
  english.language = "en_US";

  for (const FaceCase& f : faces) {
    EXPECT_EQ(shapes_word_by_word(*f.face), f.word_by_word) << f.name;
    // Each text whole, then as a run may be shaped on three threads at once: as it stands (words
    // new, so shaped whole but noted), after another word (new items for the memo: words met before
    // are shaped one by one and kept) and after a third (every word from the cache).
    const char* const before[] = {"", "Tea ", "Tee "};
    std::vector<std::vector<ShapedGlyph>> whole, apart[3];
    {
      const WholeRunShaping reference;
      for (const auto features : feature_sets)
        for (const std::string& t : texts)
          for (const char* b : before) whole.push_back(shape_with_context(*f.face, b + t, features, english));
    }
    std::vector<std::thread> threads;
    for (auto& out : apart) {
      threads.emplace_back([&] {
        for (const auto features : feature_sets)
          for (const std::string& t : texts)
            for (const char* b : before) out.push_back(shape_with_context(*f.face, b + t, features, english));
      });
    }
    for (std::thread& t : threads) t.join();
    for (const auto& out : apart) {
      ASSERT_EQ(out.size(), whole.size()) << f.name;
      for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(out[i], whole[i]) << f.name << ": text " << i / 3 % texts.size() << ", features "
                                    << i / 3 / texts.size() << " after \"" << before[i % 3] << "\"";
      }
    }
  }
}


// A run of new words is shaped whole and its words are cut from it for the cache: each word kept so
// is what the word shaped alone gives in every part a run reads of it inside a run (its glyphs, with
// kerning against the spaces on either side and ligatures, its leading space's glyph and place, its
// trailing space's unsafe-to-break flag). A word later at an end of a run, where the run also reads
// its leading space's flag or its trailing space whole, is shaped alone, as is every word of text
// the cache does not serve: marks, right to left, CJK.
TEST(ShapeWordByWord, AWordCutFromARunIsTheWordShapedAlone) {
  const ScopedFonts bundled = FontDb::global().scoped(0);
  struct FaceCase {
    const char* name;
    FaceRef face;
  };
  const FaceCase faces[] = {
      {"Source Serif 4 (kerns against the space)", bundled.face("Source Serif 4", "Regular")},
      {"Source Sans 3", sans()},
      {"DejaVu Serif", face_file(kDejaVu + "DejaVuSerif.ttf")},
      {"EB Garamond (contextual kerning)", face_file("/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Regular.otf")},
  };
  // A language no other test shapes in, so that no word here is kept before this test shapes it.
  ShapeContext british;
  british.language = "en_GB";
  const std::string language = shaping_language("en_GB");
  constexpr ScriptTag latin = tag("Latn");
  // Words kerned against the spaces on either side ("T", "V", "Y", "."), ligatures and Latin-1 letters.
  const std::string text = "Tavern AVOW. Yacht office baffle V. To fjord Wyvern LT-AV Tj\u00f6rn 12:30 \u201cYes\u201d.";
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t stop = std::min(text.find(' ', at), text.size());
    words.push_back(std::string_view(text).substr(at, stop - at));
    at = stop + 1;
  }
  const auto run_word = [&](std::size_t i) {
    return detail::RunWord{words[i], i > 0, i + 1 < words.size()};
  };
  const OtFeature no_liga[] = {{0x6C696761, 0}};
  const OtFeature small_caps[] = {{0x736D6370, 1}};
  const std::span<const OtFeature> feature_sets[] = {{}, no_liga, small_caps};

  for (const FaceCase& f : faces) {
    ASSERT_TRUE(shapes_word_by_word(*f.face)) << f.name;
    for (std::size_t set = 0; set < std::size(feature_sets); ++set) {
      const auto features = feature_sets[set];
      const std::string name = std::string(f.name) + ", features " + std::to_string(set);
      for (std::size_t i = 0; i < words.size(); ++i)
        ASSERT_FALSE(detail::kept_word(*f.face, latin, language, features, run_word(i))) << name << ": " << words[i];
      std::vector<ShapedGlyph> whole;
      {
        const WholeRunShaping reference;
        whole = shape_with_context(*f.face, text, features, british);
      }
      EXPECT_EQ(shape_with_context(*f.face, text, features, british), whole) << name;
      for (std::size_t i = 0; i < words.size(); ++i) {
        const detail::RunWord w = run_word(i);
        const std::optional<std::vector<ShapedGlyph>> kept = detail::kept_word(*f.face, latin, language, features, w);
        ASSERT_TRUE(kept) << name << ": " << w.word;
        const std::vector<ShapedGlyph> alone = detail::word_shaped_alone(*f.face, latin, language, features, w);
        ASSERT_EQ(kept->size(), alone.size()) << name << ": " << w.word;
        for (std::size_t k = 0; k < alone.size(); ++k) {
          ShapedGlyph expected = alone[k];
          // What a run inside does not read: the leading space's flag comes from the word before, the
          // trailing space's place from the word after.
          if (w.lead && k == 0) expected.unsafe_to_break = (*kept)[k].unsafe_to_break;
          if (w.trail && k + 1 == alone.size()) {
            expected.x_advance = (*kept)[k].x_advance;
            expected.y_advance = (*kept)[k].y_advance;
            expected.x_offset = (*kept)[k].x_offset;
            expected.y_offset = (*kept)[k].y_offset;
          }
          EXPECT_EQ((*kept)[k], expected) << name << ": " << w.word << ", glyph " << k;
        }
      }
      // The words at the ends of runs led and ended by spaces, beside words kept inside: the first is
      // led in the text by a word ending in a letter kerned against the space, the last followed by a
      // word starting with one; each run as shaping it whole gives it.
      for (const std::string& run : {std::string(" Yacht office baffle V. "), std::string(" To fjord Wyvern LT-AV "),
                                     std::string(" AVOW. Yacht office Tavern ")}) {
        std::vector<ShapedGlyph> expected;
        {
          const WholeRunShaping reference;
          expected = shape_with_context(*f.face, run, features, british);
        }
        EXPECT_EQ(shape_with_context(*f.face, run, features, british), expected) << name << ": \"" << run << "\"";
      }
    }
  }

  // Text the cache does not serve is shaped whole, and none of its words is cut from it.
  struct Unserved {
    const char* name;
    FaceRef face;
    ScriptTag script;
    std::string text;
  };
  const Unserved unserved[] = {
      {"combining marks", bundled.face("Source Serif 4", "Regular"), latin, "cafe\u0301 de\u0301ja\u0300 vu a\u0301b"},
      {"right to left", face_file(kDejaVu + "DejaVuSans.ttf"), tag("Hebr"),
       "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd \u05d8\u05d5\u05d1"},
      {"CJK", face_file(kNotoCjkRegular), tag("Hani"), "\u6f22\u5b57 \u4e2d\u6587 \u6587\u5b57"},
  };
  for (const Unserved& u : unserved) {
    const std::vector<ShapedGlyph> shaped = shape_with_context(*u.face, u.text, {}, british);
    std::vector<ShapedGlyph> whole;
    {
      const WholeRunShaping reference;
      whole = shape_with_context(*u.face, u.text, {}, british);
    }
    EXPECT_EQ(shaped, whole) << u.name;
    std::vector<std::string_view> parts;
    for (std::size_t at = 0; at < u.text.size();) {
      const std::size_t stop = std::min(u.text.find(' ', at), u.text.size());
      parts.push_back(std::string_view(u.text).substr(at, stop - at));
      at = stop + 1;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const detail::RunWord w{parts[i], i > 0, i + 1 < parts.size()};
      EXPECT_FALSE(detail::kept_word(*u.face, u.script, language, {}, w)) << u.name << ": " << parts[i];
    }
  }
}

// A run of more words than a thread's front of kept words holds in a generation (and than the shards
// hold), on a thread of its own: its words are read where they are kept, and the front's generations
// turn over as they are found and kept after. Each shaping gives the glyphs of shaping the run whole:
// new (noted), then with every word met (shaped one by one and kept), then twice from the front and
// the shards.
TEST(ShapeWordByWord, ARunLongerThanTheFrontKeepsItsWords) {
  const FaceRef serif = FontDb::global().scoped(0).face("Source Serif 4", "Regular");
  ASSERT_EQ(serif->family(), "Source Serif 4");
  std::string text;
  std::uint32_t seed = 12345;
  for (int w = 0; w < 24000; ++w) {
    if (w > 0) text.push_back(' ');
    seed = seed * 1664525u + 1013904223u;
    const int len = 6 + int(seed >> 29);
    for (int c = 0; c < len; ++c) {
      seed = seed * 1664525u + 1013904223u;
      text.push_back(char('a' + (seed >> 24) % 26));
    }
  }
  ShapeContext english;
  english.language = "en_US";
  std::vector<ShapedGlyph> whole;
  {
    const WholeRunShaping reference;
    whole = shape_with_context(*serif, text, {}, english);
  }
  std::vector<std::vector<ShapedGlyph>> passes(4);
  std::thread([&] {
    for (auto& out : passes) out = shape_with_context(*serif, text, {}, english);
  }).join();
  for (std::size_t i = 0; i < passes.size(); ++i) EXPECT_TRUE(passes[i] == whole) << "pass " << i;
}


// Pairs kerned apart from HarfBuzz give the glyphs of HarfBuzz kerning them (advances and the
// unsafe-to-break flags), in faces with class-based and listed pairs, with features that change the
// glyphs, and in faces whose kerning cannot be taken out; and every shaping, whole or word by word,
// gives the glyphs of HarfBuzz's own.
TEST(ShapeKerning, PairsKernedApartAreHarfBuzzs) {
  struct FaceCase {
    const char* name;
    FaceRef face;
    bool apart;  // the plan's kerning is taken out
    bool most;   // for nearly every Latin text (EB Garamond starts contextual kerning at many letters)
  };
  const ScopedFonts bundled = FontDb::global().scoped(0);
  const FaceCase faces[] = {
      {"Source Serif 4", bundled.face("Source Serif 4", "Regular"), true, true},
      {"Source Serif 4 Italic", bundled.face("Source Serif 4", "Italic"), true, true},
      {"Source Sans 3", sans(), true, true},
      {"DejaVu Serif", face_file(kDejaVu + "DejaVuSerif.ttf"), true, true},
      {"DejaVu Sans", face_file(kDejaVu + "DejaVuSans.ttf"), true, true},
      {"Liberation Serif", face_file("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"), true, true},
      {"Noto Serif", noto("NotoSerif-Regular.ttf"), true, true},
      {"EB Garamond", face_file("/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Regular.otf"), true, false},
  };
  std::vector<std::string> latin = gpl_paragraphs(40);
  ASSERT_GT(latin.size(), 30u) << "Debian's GPL-3 text is missing";
  latin.insert(latin.end(), {
      "Type AVAST To. Wa Ye, Tj \u201cquoted\u201d \u2014 dash\u2026 office affine ffl T",
      " leading  and trailing spaces ", "T", "V", "na\u00efve caf\u00e9 1\u20442 F.A.Q. L'Y 7/8 LT-AV",
      "Zeile\u00a0mit\u2009Raum V\u00a0T 12:30 (T) [V] \u00c6sop \u0152uvre \u00c5ngstr\u00f6m",
  });
  std::vector<std::string> all = latin;
  all.insert(all.end(), {
      "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u03ba\u03b5\u03af\u03bc\u03b5\u03bd\u03bf, "
      "\u041a\u0438\u0440\u0438\u043b\u043b\u0438\u0446\u0430 AV \u0422\u0435\u043a\u0441\u0442",
      "cafe\u0301 de\u0301ja\u0300 vu AV Te",  // combining marks: kerned by HarfBuzz
      "soft\u00adhyphen AV\u200bTo",           // default ignorables: kerned by HarfBuzz
  });
  const OtFeature no_liga[] = {{0x6C696761, 0}};
  const OtFeature no_kern[] = {{0x6B65726E, 0}};
  const OtFeature small_caps[] = {{0x736D6370, 1}};
  const OtFeature old_style[] = {{0x6F6E756D, 1}, {0x6C696761, 0}};
  const std::span<const OtFeature> feature_sets[] = {{}, no_liga, no_kern, small_caps, old_style};
  ShapeContext english;
  english.language = "en_US";
  const hb_language_t en = hb_language_from_string("en-us", -1);
  constexpr hb_tag_t kern = HB_TAG('k', 'e', 'r', 'n');

  for (const FaceCase& f : faces) {
    ASSERT_EQ(std::string(f.face->family()).empty(), false) << f.name;
    const std::shared_ptr<const detail::PairKerning> kerning =
        detail::PairKerning::of(detail::FaceAccess::hb(*f.face).horizontal, HB_SCRIPT_LATIN, en, {});
    EXPECT_EQ(kerning != nullptr, f.apart) << f.name;
    // The kerning alone, on the glyphs of HarfBuzz with "kern" off.
    if (kerning) {
      const OtFeature off[] = {{kern, 0}};
      std::size_t taken = 0, moved = 0;
      for (const std::string& t : latin) {
        const WholeRunShaping reference;
        const std::vector<ShapedGlyph> with = shape_with_context(*f.face, t, {}, english);
        std::vector<ShapedGlyph> without = shape_with_context(*f.face, t, off, english);
        if (!kerning->takes(without)) continue;
        ++taken;
        moved += without != with;
        kerning->apply(without);
        EXPECT_EQ(without, with) << f.name << ": " << t;
      }
      EXPECT_GT(taken, f.most ? latin.size() - 3 : 0) << f.name;
      EXPECT_GT(moved, 0u) << f.name;
    }
    // Every way a run may be shaped, against HarfBuzz's own kerning: each text new, then again (from
    // the memo, or word by word).
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto features : feature_sets) {
        for (const std::string& t : all) {
          std::vector<ShapedGlyph> expected;
          {
            const WholeRunShaping reference;
            expected = shape_with_context(*f.face, t, features, english);
          }
          EXPECT_EQ(shape_with_context(*f.face, t, features, english), expected) << f.name << ", pass " << pass << ": " << t;
        }
      }
    }
  }
}

}  // namespace
}  // namespace qv::fonts
