#include "base/tests/read_stream.hpp"
#include "fonts/face.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "fonts/fontdb.hpp"
#include "font_fixtures.hpp"

namespace qv::fonts {
namespace {

using namespace qv::fonts::testing;

std::vector<FaceRef> load(const std::string& path, const LoadLimits& limits = {}) {
  auto faces = load_faces(FontBytes::from_vector(read_file(path)), {SourceKind::Installed, path}, limits);
  EXPECT_TRUE(faces.has_value()) << path << ": " << (faces ? "" : faces.error().message);
  return faces ? *faces : std::vector<FaceRef>{};
}

// fontconfig's map from the OpenType weight to its own scale (fcweight.c), linear between the points.
double fc_weight(double ot) {
  static constexpr std::array<std::pair<double, double>, 13> kMap{{{0, 0},
                                                                   {100, 0},
                                                                   {200, 40},
                                                                   {300, 50},
                                                                   {350, 55},
                                                                   {380, 75},
                                                                   {400, 80},
                                                                   {500, 100},
                                                                   {600, 180},
                                                                   {700, 200},
                                                                   {800, 205},
                                                                   {900, 210},
                                                                   {1000, 215}}};
  for (std::size_t i = 1; i < kMap.size(); ++i) {
    if (ot <= kMap[i].first) {
      const auto [x0, y0] = kMap[i - 1];
      const auto [x1, y1] = kMap[i];
      return y0 + (y1 - y0) * (ot - x0) / (x1 - x0);
    }
  }
  return 215;
}

TEST(FontFace, NamesWeightsAndFaceIndexesAgreeWithFontconfig) {
  // Recorded on Debian 12 (fontconfig 2.14.1) with
  //   fc-scan --format '{"%{file}", %{index}, "%{family[0]}", "%{style[0]}", %{weight}, %{slant}},\n' FILE
  // for the fonts of fonts-dejavu-core 2.37-6 and fonts-noto-cjk 1:20220127+repack1-1 (fc-query gives
  // the same). Weight is fontconfig's scale (80 regular, 200 bold); slant 0 is upright.
  struct Case {
    std::string file;
    std::uint32_t index;
    const char* family;
    const char* style;
    int fc_weight;
    int fc_slant;
  };
  const Case cases[] = {
      {kDejaVu + "DejaVuSans.ttf", 0, "DejaVu Sans", "Book", 80, 0},
      {kDejaVu + "DejaVuSans-Bold.ttf", 0, "DejaVu Sans", "Bold", 200, 0},
      {kDejaVu + "DejaVuSansMono.ttf", 0, "DejaVu Sans Mono", "Book", 80, 0},
      {kDejaVu + "DejaVuSansMono-Bold.ttf", 0, "DejaVu Sans Mono", "Bold", 200, 0},
      {kDejaVu + "DejaVuSerif.ttf", 0, "DejaVu Serif", "Book", 80, 0},
      {kDejaVu + "DejaVuSerif-Bold.ttf", 0, "DejaVu Serif", "Bold", 200, 0},
      {kNotoCjkRegular, 0, "Noto Sans CJK JP", "Regular", 80, 0},
      {kNotoCjkRegular, 1, "Noto Sans CJK KR", "Regular", 80, 0},
      {kNotoCjkRegular, 2, "Noto Sans CJK SC", "Regular", 80, 0},
      {kNotoCjkRegular, 3, "Noto Sans CJK TC", "Regular", 80, 0},
      {kNotoCjkRegular, 4, "Noto Sans CJK HK", "Regular", 80, 0},
      {kNotoCjkRegular, 5, "Noto Sans Mono CJK JP", "Regular", 80, 0},
      {kNotoCjkRegular, 6, "Noto Sans Mono CJK KR", "Regular", 80, 0},
      {kNotoCjkRegular, 7, "Noto Sans Mono CJK SC", "Regular", 80, 0},
      {kNotoCjkRegular, 8, "Noto Sans Mono CJK TC", "Regular", 80, 0},
      {kNotoCjkRegular, 9, "Noto Sans Mono CJK HK", "Regular", 80, 0},
      {kNotoCjkBold, 0, "Noto Sans CJK JP", "Bold", 200, 0},
      {kNotoCjkBold, 2, "Noto Sans CJK SC", "Bold", 200, 0},
      {kNotoCjkBold, 9, "Noto Sans Mono CJK HK", "Bold", 200, 0},
  };
  std::string loaded_path;
  std::vector<FaceRef> faces;
  for (const Case& c : cases) {
    if (c.file != loaded_path) {
      faces = load(c.file);
      loaded_path = c.file;
      // One face per file entry, in the file's order: a collection gives all ten.
      EXPECT_EQ(faces.size(), c.file.ends_with(".ttc") ? 10u : 1u) << c.file;
    }
    ASSERT_LT(c.index, faces.size()) << c.file;
    const FaceRef& f = faces[c.index];
    const std::string what = c.file + " #" + std::to_string(c.index);
    EXPECT_EQ(f->index(), c.index) << what;
    EXPECT_EQ(f->family(), c.family) << what;
    EXPECT_EQ(f->style(), c.style) << what;
    EXPECT_EQ(fc_weight(f->traits().weight), c.fc_weight) << what;
    EXPECT_EQ(f->traits().italic, c.fc_slant != 0) << what;
    EXPECT_EQ(f->source().kind, SourceKind::Installed) << what;
    EXPECT_EQ(f->source().path, c.file) << what;
  }
}

TEST(FontFace, FacesOfOneFileShareItsBytes) {
  const std::vector<FaceRef> faces = load(kNotoCjkRegular);
  ASSERT_EQ(faces.size(), 10u);
  for (const FaceRef& f : faces) EXPECT_EQ(f->bytes().data(), faces[0]->bytes().data());
  // Ids are unique.
  std::vector<std::uint32_t> ids;
  for (const FaceRef& f : faces) ids.push_back(f->id());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST(FontFace, Metrics) {
  // DejaVu Sans: 2048 units per em, hhea ascent 1901 and descent -483; its OS/2 table (version 1)
  // has no cap or x height, so they come from the outlines of H and x; it has no baseline table.
  const FaceRef f = load(kDejaVu + "DejaVuSans.ttf").at(0);
  EXPECT_EQ(f->units_per_em(), 2048);
  EXPECT_EQ(f->ascent(), 1901);
  EXPECT_EQ(f->descent(), 483);
  EXPECT_EQ(f->cap_height(), 1493);
  EXPECT_EQ(f->x_height(), 1120);
  EXPECT_DOUBLE_EQ(f->em_box().top, 0.88 * 2048);
  EXPECT_DOUBLE_EQ(f->em_box().bottom, -0.12 * 2048);

  // Noto Sans CJK's baseline table puts the ideographic em box from -120 to 880.
  const FaceRef cjk = load(kNotoCjkRegular).at(2);
  EXPECT_EQ(cjk->units_per_em(), 1000);
  EXPECT_EQ(cjk->em_box().top, 880);
  EXPECT_EQ(cjk->em_box().bottom, -120);
}

TEST(FontFace, CharacterMapAndAdvances) {
  const FaceRef f = load(kDejaVu + "DejaVuSans.ttf").at(0);
  const std::uint32_t h = f->glyph_for(U'H');
  EXPECT_NE(h, 0u);
  EXPECT_EQ(f->advance(h), 1540);
  EXPECT_EQ(f->glyph_for(U'\U0010FFFF'), 0u);
  EXPECT_EQ(f->glyph_for(char32_t(0x110000)), 0u);
  EXPECT_EQ(f->advance(f->glyph_count()), 1024);  // past the glyphs: half an em

  const auto chars = f->chars();
  ASSERT_FALSE(chars.empty());
  EXPECT_TRUE(std::is_sorted(chars.begin(), chars.end()));
  EXPECT_EQ(std::adjacent_find(chars.begin(), chars.end(), [](auto& a, auto& b) { return a.first == b.first; }),
            chars.end());
  for (const auto& [c, g] : chars) {
    if (f->glyph_for(c) != g) {
      ADD_FAILURE() << "U+" << std::hex << std::uint32_t(c);
      break;
    }
  }
  EXPECT_NE(std::find(chars.begin(), chars.end(), std::pair<char32_t, std::uint32_t>(U'H', h)), chars.end());
}

TEST(FontFace, Outlines) {
  const FaceRef f = load(kDejaVu + "DejaVuSans.ttf").at(0);
  // A capital letter stands on the baseline and rises above it: with y down, every point is at or
  // below 0, and the top is the cap height.
  const BezPath h = f->outline(f->glyph_for(U'H'));
  ASSERT_FALSE(h.empty());
  const Rect box = h.bounding_box();
  EXPECT_LE(box.y1, 0);
  EXPECT_EQ(box.y0, -1493);
  EXPECT_EQ(h.elements.back().kind, PathElKind::ClosePath);
  // A descender goes below the baseline (positive y).
  EXPECT_GT(f->outline(f->glyph_for(U'g')).bounding_box().y1, 0);
  // A space has no contours; a glyph past the face's glyphs has none either.
  EXPECT_TRUE(f->outline(f->glyph_for(U' ')).empty());
  EXPECT_TRUE(f->outline(f->glyph_count()).empty());
  // DejaVu draws its own .notdef, so there is no stand-in box.
  EXPECT_FALSE(f->outline(0).empty());
  EXPECT_FALSE(f->missing_box());

  // A CFF face (Noto Sans CJK) gives cubic outlines.
  const FaceRef cjk = load(kNotoCjkRegular).at(2);
  const BezPath kanji = cjk->outline(cjk->glyph_for(U'\u6F22'));
  EXPECT_TRUE(std::any_of(kanji.elements.begin(), kanji.elements.end(),
                          [](const PathEl& e) { return e.kind == PathElKind::CubicTo; }));
}

TEST(FontFace, MissingBoxWhenNotdefHasNoOutline) {
  // DejaVu Sans with an empty .notdef: the second location entry made equal to the first.
  std::vector<std::uint8_t> bytes = read_file(kDejaVu + "DejaVuSans.ttf");
  const auto head = find_table(bytes, "head");
  const auto loca = find_table(bytes, "loca");
  ASSERT_TRUE(head && loca);
  const bool long_offsets = bytes[head->offset + 51] == 1;
  if (long_offsets) put_u32(bytes, loca->offset + 4, get_u32(bytes, loca->offset));
  else put_u16(bytes, loca->offset + 2, std::uint16_t((bytes[loca->offset] << 8) | bytes[loca->offset + 1]));
  const auto faces = load_faces_from_bytes(bytes);
  ASSERT_TRUE(faces.has_value());
  const FaceRef f = faces->at(0);
  ASSERT_TRUE(f->outline(0).empty());

  const double a = f->advance(0);
  const auto box = f->missing_box();
  ASSERT_TRUE(box);
  const Rect r = box->bounding_box();
  EXPECT_DOUBLE_EQ(r.x0, 0.1 * a);
  EXPECT_DOUBLE_EQ(r.x1, 0.9 * a);
  EXPECT_DOUBLE_EQ(r.y0, -f->cap_height());
  EXPECT_DOUBLE_EQ(r.y1, 0);
  // The database hands out the box for glyph 0.
  FontDb db(FontDb::Options{.compiled_in = false});
  EXPECT_EQ(*db.outline(*f, 0), *box);

  // A face without font data: half an em across, 0.7 em high.
  const FaceRef empty = FontFace::empty("X", "Regular");
  const Rect e = db.outline(*empty, 0)->bounding_box();
  EXPECT_DOUBLE_EQ(e.x0, 50);
  EXPECT_DOUBLE_EQ(e.x1, 450);
  EXPECT_DOUBLE_EQ(e.y0, -700);
  EXPECT_TRUE(db.outline(*empty, 5)->empty());
}

TEST(FontFace, RestrictedLicenceReadsTheEmbeddingBits) {
  // DejaVu Sans with its OS/2 table edited: fsType is the 16-bit field at offset 8.
  struct Case {
    const char* name;
    std::uint16_t fs_type;
    std::size_t length;  // 0: the table as it is (86 bytes)
    bool drop;           // rename the table so the face has none
    bool restricted;
    bool no_subsetting = false;
  };
  const Case cases[] = {
      {"restricted", 2, 0, false, true},
      {"installable", 0, 0, false, false},
      {"preview and print", 4, 0, false, false},
      {"editable", 8, 0, false, false},
      {"restricted and editable", 0x000A, 0, false, false},
      {"restricted, no subsetting", 0x0102, 0, false, true, true},
      // Bitmap embedding only: the outlines this program embeds are not allowed.
      {"bitmap only", 0x0200, 0, false, true},
      {"editable, bitmap only", 0x0208, 0, false, true},
      // No subsetting: the whole face may be embedded.
      {"installable, no subsetting", 0x0100, 0, false, false, true},
      {"editable, no subsetting", 0x0108, 0, false, false, true},
      {"77-byte table", 2, 77, false, false},
      {"78-byte table", 2, 78, false, true},
      {"no table", 2, 0, true, false},
      {"no table, bitmap only", 0x0300, 0, true, false},
  };
  const std::vector<std::uint8_t> original = read_file(kDejaVu + "DejaVuSans.ttf");
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = original;
    const auto os2 = find_table(bytes, "OS/2");
    ASSERT_TRUE(os2);
    put_u16(bytes, os2->offset + 8, c.fs_type);
    if (c.length) put_u32(bytes, os2->record + 12, std::uint32_t(c.length));
    if (c.drop) std::memcpy(&bytes[os2->record], "XS/2", 4);
    const auto faces = load_faces_from_bytes(bytes);
    ASSERT_TRUE(faces.has_value()) << c.name;
    EXPECT_EQ(faces->at(0)->restricted_licence(), c.restricted) << c.name;
    EXPECT_EQ(faces->at(0)->no_subsetting(), c.no_subsetting) << c.name;
  }
}

TEST(FontFace, BadBytesGiveOneMessage) {
  const std::vector<std::uint8_t> dejavu = read_file(kDejaVu + "DejaVuSans.ttf");
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  std::vector<std::uint8_t> no_names = dejavu;
  std::memcpy(&no_names[find_table(no_names, "name")->record], "xxxx", 4);
  const Case cases[] = {
      {"empty", {}, "the file is empty"},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a font file, or a damaged one"},
      {"cut after the header", {dejavu.begin(), dejavu.begin() + 200}, "not a font file, or a damaged one"},
      {"no name table", no_names, "the font has no family name"},
  };
  for (const Case& c : cases) {
    const auto faces = load_faces_from_bytes(c.bytes);
    ASSERT_FALSE(faces.has_value()) << c.name;
    EXPECT_EQ(faces.error().message, c.message) << c.name;
  }
  const auto capped = load_faces(FontBytes::from_vector(read_file(kNotoCjkRegular)), {}, LoadLimits{.max_faces = 5});
  ASSERT_FALSE(capped.has_value());
  EXPECT_EQ(capped.error().message, "the file holds more than 5 faces");
}

TEST(FontFace, VariableFaceGivesItsNamedInstances) {
  const std::vector<FaceRef> faces = load(kSourceSansVariable);
  struct Want {
    const char* style;
    float weight;
  };
  // The default location (weight 200) is the ExtraLight instance, so it is not listed twice.
  const Want want[] = {{"ExtraLight", 200}, {"Light", 300}, {"Semibold", 600}, {"Regular", 400},
                       {"Medium", 500},     {"Bold", 700},  {"Black", 900}};
  std::vector<std::string> styles;
  for (const FaceRef& f : faces) styles.push_back(f->style());
  ASSERT_EQ(faces.size(), std::size(want)) << ::testing::PrintToString(styles);
  for (const Want& w : want) {
    const auto it = std::find_if(faces.begin(), faces.end(), [&](const FaceRef& f) { return f->style() == w.style; });
    ASSERT_NE(it, faces.end()) << w.style;
    EXPECT_EQ((*it)->traits().weight, w.weight) << w.style;
    EXPECT_EQ((*it)->coords(), (std::vector<VariationCoord>{{0x77676874, w.weight}})) << w.style;
  }
  const auto axes = faces[0]->axes();
  ASSERT_EQ(axes.size(), 1u);
  EXPECT_EQ(axes[0].tag, "wght");
  EXPECT_EQ(axes[0].name, "Weight");
  EXPECT_EQ(axes[0].min, 200);
  EXPECT_EQ(axes[0].def, 200);
  EXPECT_EQ(axes[0].max, 900);
}

TEST(FontFace, VariationLocationChangesAdvancesAndOutlines) {
  const std::vector<FaceRef> faces = load(kSourceSansVariable);
  const auto regular = *std::find_if(faces.begin(), faces.end(), [](const FaceRef& f) { return f->style() == "Regular"; });
  const auto black = *std::find_if(faces.begin(), faces.end(), [](const FaceRef& f) { return f->style() == "Black"; });
  const std::uint32_t h = regular->glyph_for(U'H');

  const FaceRef mid = regular->with_variations({{0x77676874, 650}}, "Regular {wght:650}");
  EXPECT_NE(mid->id(), regular->id());
  EXPECT_EQ(mid->coords(), (std::vector<VariationCoord>{{0x77676874, 650}}));
  EXPECT_EQ(mid->traits().weight, 650);
  EXPECT_EQ(mid->style(), "Regular {wght:650}");
  EXPECT_GT(mid->advance(h), regular->advance(h));
  EXPECT_LT(mid->advance(h), black->advance(h));
  EXPECT_NE(mid->outline(h), regular->outline(h));
  // The hyphen's advance, which the face keeps at hand rather than asking FreeType, follows the
  // location too; the space keeps its glyph.
  const std::uint32_t hyphen = regular->glyph_for(U'-');
  ASSERT_NE(hyphen, 0u);
  EXPECT_EQ(mid->glyph_for(U'-'), hyphen);
  EXPECT_EQ(mid->glyph_for(U' '), regular->glyph_for(U' '));
  EXPECT_GT(mid->advance(hyphen), regular->advance(hyphen));
  EXPECT_LT(mid->advance(hyphen), black->advance(hyphen));

  // Out of range clamps to the axis; the same location, or an axis the face lacks, changes nothing.
  EXPECT_EQ(regular->resolve_variations({{0x77676874, 5000}}), (std::vector<VariationCoord>{{0x77676874, 900}}));
  EXPECT_EQ(regular->with_variations({{0x77676874, 400}}, "x"), regular);
  EXPECT_EQ(regular->with_variations({{0x77647468, 50}}, "x"), regular);
}

TEST(FontFace, ThreadsShareOneFace) {
  const FaceRef f = load(kDejaVu + "DejaVuSans.ttf").at(0);
  FontDb db(FontDb::Options{.outline_cache_limit = 64, .compiled_in = false});
  const std::u32string text = U"The quick brown fox jumps over the lazy dog 0123456789";
  std::vector<double> expected;
  for (const char32_t c : text) expected.push_back(f->advance(f->glyph_for(c)) + double(f->outline(f->glyph_for(c)).size()));

  constexpr int kThreads = 4;
  std::vector<std::vector<double>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        got[t].clear();
        for (const char32_t c : text) {
          const std::uint32_t g = f->glyph_for(c);
          got[t].push_back(f->advance(g) + double(db.outline(*f, g)->size()));
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[t], expected) << "thread " << t;
}

// A damaged variable font whose weight axis states its ends the wrong way round (made from Inter's
// variable font with fonttools): the axis reaches panels and sliders with its ends in order. FreeType
// (2.12) already narrows such an axis to its default at both ends; the face's own ordering keeps the
// rule whatever the library does.
TEST(FontFace, AxisEndsStatedTheWrongWayRoundAreOrdered) {
  const std::filesystem::path out = std::filesystem::temp_directory_path() / ("qv_swapped_" + std::to_string(::getpid()) + ".ttf");
  const std::string script =
      "from fontTools.ttLib import TTFont\n"
      "f = TTFont('/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf')\n"
      "a = f['fvar'].axes[0]\n"
      "a.minValue, a.maxValue = a.maxValue, a.minValue\n"
      "f.save('" + out.string() + "')\n";
  const std::string cmd = "/usr/bin/python3 -c \"" + script + "\"";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(out, std::ios::binary);
  const std::vector<std::uint8_t> bytes = ::qv::test::read_stream_bytes(in);
  std::filesystem::remove(out);
  const auto faces = load_faces_from_bytes(bytes);
  ASSERT_TRUE(faces.has_value()) << faces.error().message;
  ASSERT_FALSE(faces->empty());
  const std::vector<VariationAxis> axes = faces->front()->axes();
  ASSERT_FALSE(axes.empty());
  EXPECT_EQ(axes[0].tag, "wght");
  EXPECT_LE(axes[0].min, axes[0].def);
  EXPECT_LE(axes[0].def, axes[0].max);
}

}  // namespace
}  // namespace qv::fonts

