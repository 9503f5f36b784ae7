// Fonts in the writer: glyph runs drawn with TrueType, CFF (CID-keyed and not) and variable faces,
// read back by poppler (pdffonts, pdftotext) and qpdf; equal input gives equal bytes; programs the
// writer refuses.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/tests/tool_util.hpp"
#include "base/utf8.hpp"
#include "fonts/face.hpp"
#include "pdf/document.hpp"
#include "pdf/surface.hpp"
#include "pdf_test_util.hpp"

namespace qv::pdf {
namespace {

namespace font_test {

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const std::string kInter = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";
const std::string kSourceSansVariable = std::string(QV_NPM_FONTS_DIR) + "/source-sans/VF/SourceSans3VF-Upright.ttf";

fonts::FaceRef face_of(const std::string& path, std::uint32_t index = 0) {
  auto bytes = fonts::FontBytes::from_vector(test::read_file(path));
  auto face = fonts::FontFace::load_named(bytes, index, "Test", "Regular", {});
  EXPECT_TRUE(face) << path;
  return face ? *face : nullptr;
}

FontProgram program_of(const fonts::FaceRef& face) {
  FontProgram p;
  p.bytes = face->bytes();
  p.owner = face;
  p.index = face->index();
  for (const auto& c : face->coords()) p.coords.push_back({c.tag, c.value});
  return p;
}

// One glyph per character through the character map, advances from the face: each line of `lines`
// drawn at its own baseline.
std::vector<std::uint8_t> text_file(const fonts::FaceRef& face, const std::vector<std::string>& lines,
                                    bool compress = true) {
  Settings settings;
  settings.compress = compress;
  Document doc(settings);
  const auto font = doc.add_font(program_of(face));
  EXPECT_TRUE(font) << (font ? "" : font.error().message);
  {
    Page page = doc.start_page({400, 300});
    Surface& s = page.surface();
    float y = 40;
    for (const std::string& line : lines) {
      std::vector<Glyph> glyphs;
      for (std::size_t pos = 0; pos < line.size();) {
        const std::size_t start = pos;
        const char32_t c = utf8::next_code_point(line, pos);
        const std::uint32_t g = face->glyph_for(c);
        glyphs.push_back({g, float(face->advance(g) / face->units_per_em()), start, pos});
      }
      s.push_transform(Transform::translate(20, y));
      if (font) s.draw_glyphs(*font, 18, glyphs, line, Color{Gray{0}}, nullptr);
      s.pop();
      y += 30;
    }
  }
  auto bytes = std::move(doc).finish();
  EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message);
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

std::string tool(const std::string& command, const std::vector<std::uint8_t>& file, const std::string& name) {
  const auto path = test::temp_dir() / (name + ".pdf");
  test::write_file(path, file);
  return test::run(command + " " + path.string() + (command.starts_with("pdftotext") ? " -" : ""));
}

// fontTools (Debian's, beside any other Python on the path) reads the embedded program: every code
// of /W addresses, through the program's charset for a CID-keyed CFF, the glyph of the same id in the
// original face; each width is its hmtx advance; and outside a pinned variable face each of those
// glyphs has the original's outline bounds. Prints "ok" or what differs.
constexpr const char* kFontToolsCheck = R"(
import json, sys
from fontTools.ttLib import TTFont
from fontTools.pens.boundsPen import BoundsPen
sub = TTFont(sys.argv[1])
orig = TTFont(sys.argv[2], fontNumber=int(sys.argv[3]))
widths = json.loads(sys.argv[4])
pinned = sys.argv[5] == "1"
upem = sub["head"].unitsPerEm
sub_order, orig_order = sub.getGlyphOrder(), orig.getGlyphOrder()
cid_to_gid = {}
if "CFF " in sub:
    top = sub["CFF "].cff.topDictIndex[0]
    if hasattr(top, "ROS"):
        for gid, name in enumerate(sub_order):
            cid_to_gid[int(name[3:]) if name.startswith("cid") else 0] = gid
problems = []
sub_set, orig_set = sub.getGlyphSet(), orig.getGlyphSet()
for code, width in widths:
    gid = cid_to_gid.get(code, code)
    advance = sub["hmtx"][sub_order[gid]][0]
    if abs(width * upem / 1000 - advance) > 0.5:
        problems.append("code %d: width %s, hmtx %d" % (code, width, advance))
    if not pinned:
        a, b = BoundsPen(sub_set), BoundsPen(orig_set)
        sub_set[sub_order[gid]].draw(a)
        orig_set[orig_order[gid]].draw(b)
        if a.bounds != b.bounds:
            problems.append("glyph %d: bounds %s, original %s" % (gid, a.bounds, b.bounds))
print("; ".join(problems) if problems else "ok")
)";

// The embedded program of the file's first font and its /W as [code, width] pairs.
std::pair<std::vector<std::uint8_t>, std::string> embedded_program(const std::vector<std::uint8_t>& file) {
  auto q = readback::open_qpdf(file);
  QPDFObjectHandle fonts =
      QPDFPageDocumentHelper(*q).getAllPages().at(0).getObjectHandle().getKey("/Resources").getKey("/Font");
  QPDFObjectHandle type0 = fonts.getKey(fonts.getKeys().begin()->c_str());
  QPDFObjectHandle cid = type0.getKey("/DescendantFonts").getArrayItem(0);
  QPDFObjectHandle desc = cid.getKey("/FontDescriptor");
  QPDFObjectHandle program = desc.hasKey("/FontFile2") ? desc.getKey("/FontFile2") : desc.getKey("/FontFile3");
  auto data = program.getStreamData(qpdf_dl_all);
  std::vector<std::uint8_t> bytes(data->getBuffer(), data->getBuffer() + data->getSize());
  std::string pairs = "[";
  QPDFObjectHandle w = cid.getKey("/W");
  // Codes are CIDs; a TrueType font's map gives their glyph ids.
  std::vector<long long> gid_of;
  if (QPDFObjectHandle map = cid.getKey("/CIDToGIDMap"); map.isStream()) {
    const auto map_data = map.getStreamData(qpdf_dl_all);
    for (std::size_t k = 0; k + 1 < map_data->getSize(); k += 2) {
      gid_of.push_back(map_data->getBuffer()[k] << 8 | map_data->getBuffer()[k + 1]);
    }
  }
  auto pair = [&](long long code, double width) {
    if (pairs.size() > 1) pairs += ",";
    if (code >= 0 && std::size_t(code) < gid_of.size()) code = gid_of[std::size_t(code)];
    pairs += "[" + std::to_string(code) + "," + std::to_string(width) + "]";
  };
  // Entries are "first [w ...]" or "first last w".
  for (int i = 0; i + 1 < w.getArrayNItems();) {
    const long long first = w.getArrayItem(i).getIntValue();
    QPDFObjectHandle next = w.getArrayItem(i + 1);
    if (next.isArray()) {
      for (int k = 0; k < next.getArrayNItems(); ++k) pair(first + k, next.getArrayItem(k).getNumericValue());
      i += 2;
    } else {
      for (long long c = first; c <= next.getIntValue(); ++c) pair(c, w.getArrayItem(i + 2).getNumericValue());
      i += 3;
    }
  }
  return {bytes, pairs + "]"};
}

// How often `needle` stands in `text`.
std::size_t count_in(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

}  // namespace font_test

using namespace font_test;

TEST(WriterFonts, EmbeddedSubsetsReadBack) {
  struct Case {
    std::string name;
    std::string path;
    std::uint32_t index;
    std::vector<fonts::VariationCoord> coords;
    std::string type;  // as pdffonts names it
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"dejavu", kDejaVuSans, 0, {}, "CID TrueType", {"Hello, world", "Grüße ½ — €"}},
      {"cjk", kNotoCjk, 0, {}, "CID Type 0C (OT)", {"日本語のテキスト", "Kana かな", "一二三四五六七八九十"}},
      {"inter", kInter, 0, {}, "CID Type 0C (OT)", {"Inter text 123"}},
      {"variable", kSourceSansVariable, 0, {{*fonts::tag_from_text("wght"), 650}}, "CID TrueType", {"Pinned weight"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fonts::FaceRef face = face_of(c.path, c.index);
    ASSERT_TRUE(face);
    if (!c.coords.empty()) face = face->with_variations(c.coords, "Pinned");
    const auto file = text_file(face, c.lines);
    EXPECT_NE(tool("qpdf --check", file, c.name).find("No syntax or stream encoding errors found"), std::string::npos);
    const std::string fonts = tool("pdffonts", file, c.name);
    EXPECT_NE(fonts.find(c.type), std::string::npos) << fonts;
    // Codes of the font's own, but for a font with more glyphs than those number.
    const bool many = c.name == "cjk";
    EXPECT_NE(fonts.find(many ? "Identity-H       yes yes yes" : "Custom           yes yes yes"), std::string::npos)
        << fonts;
    EXPECT_EQ(fonts.find("Type 3"), std::string::npos) << fonts;
    if (!c.coords.empty()) {
      EXPECT_NE(fonts.find("+SourceSans3VF-wght650 "), std::string::npos) << fonts;
    }
    std::string want;
    for (const std::string& line : c.lines) want += line + "\n";
    std::string got = tool("pdftotext -layout", file, c.name);
    // Trailing spaces and the form feed after the page are the tool's own.
    std::string cleaned;
    for (std::size_t pos = 0; pos < got.size();) {
      std::size_t end = got.find('\n', pos);
      if (end == std::string::npos) end = got.size();
      std::string line = got.substr(pos, end - pos);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\f')) line.pop_back();
      while (!line.empty() && line.front() == ' ') line.erase(0, 1);
      if (!line.empty()) cleaned += line + "\n";
      pos = end + 1;
    }
    EXPECT_EQ(cleaned, want);
    // fontTools reads the subset: glyph ids kept, widths equal to hmtx.
    const auto [program, widths] = embedded_program(file);
    const auto program_path = test::temp_dir() / (c.name + ".font");
    test::write_file(program_path, program);
    const auto script = test::temp_dir() / "check_font.py";
    test::write_file(script, std::string(kFontToolsCheck));
    EXPECT_EQ(test::run("/usr/bin/python3 " + script.string() + " " + program_path.string() + " " + c.path + " " +
                        std::to_string(c.index) + " '" + widths + "' " + (c.coords.empty() ? "0" : "1")),
              "ok\n");
    // The same input writes the same bytes.
    EXPECT_EQ(text_file(face, c.lines), file);
  }
}

TEST(WriterFonts, HostileRuns) {
  // 100,000 clusters of two glyphs in one run, each cluster standing for a two-character text (as a
  // paragraph of ligatures and marks gives), glyph ids past the face's end, and advances that are not
  // numbers: one text operation per cluster at most, and a file qpdf and poppler read.
  const fonts::FaceRef face = face_of(kDejaVuSans);
  ASSERT_TRUE(face);
  std::string text;
  std::vector<Glyph> glyphs;
  const std::uint32_t f = face->glyph_for(U'f'), i = face->glyph_for(U'i');
  for (std::size_t k = 0; k < 100000; ++k) {
    const std::size_t at = text.size();
    text += k % 2 ? "fi" : "ff";
    glyphs.push_back({f, 0.3f, at, at + 2});
    glyphs.push_back({k % 1000 == 7 ? 1u << 20 : i, k % 777 == 5 ? NAN : 0.25f, at, at + 2});
  }
  Document doc;
  const auto font = doc.add_font(program_of(face));
  ASSERT_TRUE(font);
  {
    Page page = doc.start_page({400, 300});
    page.surface().draw_glyphs(*font, 1, glyphs, text, Color{Gray{0}}, nullptr);
  }
  auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes);
  EXPECT_NE(tool("qpdf --check", *bytes, "clusters").find("No syntax or stream encoding errors found"),
            std::string::npos);

  Document other;
  {
    Page page = other.start_page({100, 100});
    page.surface().draw_glyphs(EmbeddedFont{3, 1000}, 10, glyphs, text, Color{Gray{0}}, nullptr);
  }
  EXPECT_FALSE(std::move(other).finish());
}

TEST(WriterFonts, RaisedGlyphsDrawAsOnTheirOwnBaselines) {
  // A glyph raised or lowered within its run (Glyph::rise) is drawn where a run of its own on its
  // baseline draws it, and the letters after it, and the next run, stand on theirs again: the same
  // pixels as runs apart. The letters after the raised glyph were drawn before, so that they are
  // written the quick way a book's letters are; so are those of the run after the lowered one.
  const fonts::FaceRef face = face_of(kDejaVuSans);
  ASSERT_TRUE(face);
  const std::string text = "abcdef";
  const auto em = [&](char c) { return float(face->advance(face->glyph_for(char32_t(c))) / face->units_per_em()); };
  const auto glyph = [&](std::size_t at, float rise = 0) {
    Glyph g{face->glyph_for(char32_t(text[at])), em(text[at]), at, at + 1};
    g.rise = rise;
    return g;
  };
  constexpr float kSize = 30;
  const auto render = [&](bool apart, const std::string& name) {
    Document doc;
    const auto font = doc.add_font(program_of(face));
    {
      Page page = doc.start_page({200, 150});
      Surface& s = page.surface();
      const auto run = [&](double x, double y, std::vector<Glyph> glyphs) {
        s.draw_glyphs_at(TextPlacement{1, 0, 0, 1, x, y}, *font, kSize, glyphs, text, Color{Gray{0}}, nullptr);
      };
      const double b = 10 + em('a') * kSize, c = b + em('b') * kSize;
      run(10, 20, {glyph(2), glyph(3)});
      if (apart) {
        run(10, 50, {glyph(0)});
        run(b, 44, {glyph(1)});
        run(c, 50, {glyph(2), glyph(3)});
        run(10, 90, {glyph(4)});
        run(10 + em('e') * kSize, 93, {glyph(5)});
      } else {
        run(10, 50, {glyph(0), glyph(1, 6), glyph(2), glyph(3)});
        run(10, 90, {glyph(4), glyph(5, -3)});
      }
      run(10, 130, {glyph(2), glyph(3)});
    }
    const auto bytes = std::move(doc).finish();
    EXPECT_TRUE(bytes);
    const auto path = test::temp_dir() / (name + ".pdf");
    test::write_file(path, bytes ? *bytes : std::vector<std::uint8_t>{});
    test::run("pdftoppm -r 144 -gray -singlefile " + path.string() + " " + (test::temp_dir() / name).string());
    return test::read_file(test::temp_dir() / (name + ".pgm"));
  };
  const std::vector<std::uint8_t> apart = render(true, "apart");
  const std::vector<std::uint8_t> raised = render(false, "raised");
  ASSERT_FALSE(apart.empty());
  ASSERT_EQ(apart.size(), raised.size());
  std::size_t differ = 0;
  for (std::size_t k = 0; k < apart.size(); ++k) differ += std::abs(int(apart[k]) - int(raised[k])) > 48;
  EXPECT_EQ(differ, 0u);
}

TEST(WriterFonts, GroupsHoldTheirText) {
  // Text drawn inside an opacity group: the group's box holds the whole of its glyphs, accents above
  // the em and descenders below it included, so poppler draws as much ink with the group as without.
  const fonts::FaceRef face = face_of(kDejaVuSans);
  ASSERT_TRUE(face);
  const std::string text = "\xC3\x85j\xC3\x85j";  // ÅjÅj
  auto file = [&](bool grouped) {
    Document doc;
    const auto font = doc.add_font(program_of(face));
    {
      Page page = doc.start_page({200, 120});
      Surface& s = page.surface();
      if (grouped) s.push_opacity(0.5f);
      s.push_transform(Transform::translate(10, 70));
      std::vector<Glyph> glyphs;
      for (std::size_t k = 0; k < 4; ++k) {
        const std::uint32_t g = face->glyph_for(k % 2 ? U'j' : U'\u00C5');
        glyphs.push_back({g, float(face->advance(g) / face->units_per_em()), k % 2 ? 2 * k : 2 * k, 2 * k + 2});
      }
      s.draw_glyphs(*font, 60, glyphs, text, Color{Gray{0}}, nullptr);
      s.pop();
      if (grouped) s.pop();
    }
    return *std::move(doc).finish();
  };
  auto inked_rows = [&](const std::vector<std::uint8_t>& pdf, const std::string& name) {
    const auto path = test::temp_dir() / (name + ".pdf");
    test::write_file(path, pdf);
    test::run("pdftoppm -r 72 -gray -singlefile " + path.string() + " " + (test::temp_dir() / name).string());
    const std::vector<std::uint8_t> img = test::read_file(test::temp_dir() / (name + ".pgm"));
    const std::string header = "P5\n200 120\n255\n";
    int rows = 0;
    for (int y = 0; y < 120 && img.size() >= header.size() + 200 * 120; ++y) {
      bool ink = false;
      for (int x = 0; x < 200; ++x) ink = ink || img[header.size() + std::size_t(y * 200 + x)] < 250;
      rows += ink ? 1 : 0;
    }
    return rows;
  };
  const int plain = inked_rows(file(false), "plain_text");
  EXPECT_GT(plain, 60);
  EXPECT_EQ(inked_rows(file(true), "grouped_text"), plain);
}

TEST(WriterFonts, RunsShareOneTextObject) {
  // Lines of runs drawn one after another: one text object, each line moved to from the last (TD,
  // then T* for the same leading), runs along a line by Td, no transform per run. The first line has
  // 212 glyphs: codes of one byte in the order they are drawn for the first 191, the four that a
  // literal string escapes (its delimiters, its escape and a carriage return) last of them, then
  // codes of two bytes; all of them extract. Advances a hair off the font's widths are written as no number at all, spaces
  // widened by a third of 10/1000 em as word spacing, and the words start where the layout put them
  // (and extract as words: the space glyph has CID 32 too). A path after the runs closes the object.
  const fonts::FaceRef face = face_of(kDejaVuSans);
  ASSERT_TRUE(face);
  std::string many;
  for (char32_t c = 0x21; c <= 0x117; ++c) {
    if (c < 0x7F || (c > 0xA0 && c != 0xAD)) utf8::append(many, c);
  }
  struct Run {
    std::string text;
    double x, y;
    double widen;  // added to each space's advance, in ems
  };
  const double x0 = 20.1234567;
  const std::vector<Run> runs = {
      {many + " (escaped)", x0, 40, 0},
      {"second line", x0, 53.6, 0},
      {"and more", x0 + 120.25, 53.6, 0},
      {"third line widened by thirds", x0, 67.2, 10.0 / 3 / 1000},
  };
  const float size = 18;
  std::vector<double> last_word_x;  // where the layout put each run's last word
  Settings settings;
  settings.compress = false;
  Document doc(settings);
  const auto font = doc.add_font(program_of(face));
  ASSERT_TRUE(font);
  {
    Page page = doc.start_page({3000, 300});
    Surface& s = page.surface();
    for (const Run& run : runs) {
      std::vector<Glyph> glyphs;
      double pen = run.x, last = run.x;
      for (std::size_t pos = 0; pos < run.text.size();) {
        const std::size_t start = pos;
        const char32_t c = utf8::next_code_point(run.text, pos);
        const std::uint32_t g = face->glyph_for(c);
        // A few parts in ten million of an em off, as single-precision layout leaves them.
        double advance = face->advance(g) / face->units_per_em() + 3e-7;
        if (c == U' ') advance += run.widen;
        glyphs.push_back({g, float(advance), start, pos});
        pen += double(float(advance)) * size;
        if (c == U' ') last = pen;
      }
      last_word_x.push_back(last);
      s.draw_glyphs_at(TextPlacement{1, 0, 0, 1, run.x, run.y}, *font, size, glyphs, run.text, Color{Gray{0}},
                       nullptr);
    }
    const auto box = Path::from_rect({10, 200, 50, 220});
    ASSERT_TRUE(box);
    s.fill_path(*box, Fill{Color{Gray{0}}});
    s.draw_glyphs_at(TextPlacement{1, 0, 0, 1, 20, 250}, *font, size,
                     std::vector<Glyph>{{face->glyph_for(U'Z'), 0.5f, 0, 1}}, "Z", Color{Gray{0}}, nullptr);
  }
  auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes) << bytes.error().message;
  const std::string file = readback::as_text(*bytes);
  const std::size_t from = file.find("BT\n"), to = file.find("ET\n");
  ASSERT_NE(from, std::string::npos);
  const std::string object = file.substr(from, to - from);
  EXPECT_EQ(count_in(file, "BT\n"), 2u);
  EXPECT_EQ(count_in(object, "TJ\n"), 4u) << object;
  EXPECT_EQ(count_in(object, " Tf\n"), 1u) << object;
  EXPECT_NE(object.find("1 0 0 -1 20.123 40 Tm\n"), std::string::npos) << object;
  EXPECT_NE(object.find("0 -13.6 TD\n"), std::string::npos) << object;
  EXPECT_NE(object.find("120.25 0 Td\n"), std::string::npos) << object;
  EXPECT_NE(object.find("-120.25 -13.6 TD\n"), std::string::npos) << object;
  EXPECT_EQ(object.find(" cm\n"), std::string::npos) << object;
  using namespace std::string_view_literals;
  for (const std::string_view escaped : {"\\("sv, "\\)"sv, "\\\\"sv, "\\r"sv, "\xC0\x00\xC0\x01"sv}) {
    EXPECT_NE(object.find(escaped), std::string::npos) << escaped;
  }
  EXPECT_EQ(count_in(object, "[("), 4u) << object;  // literal strings, not hex
  // The first 187 glyphs' codes go as they are, the next four escaped: the codes before the first
  // escape, past the numbers between strings (no bare parenthesis is a code before it).
  std::size_t codes = 0;
  bool in_string = true;
  for (std::size_t i = object.find("[(") + 2; i < object.size() && object[i] != '\\'; ++i) {
    if (in_string && object[i] == ')') in_string = false;
    else if (!in_string && object[i] == '(') in_string = true;
    else codes += in_string ? 1 : 0;
  }
  EXPECT_EQ(codes, 187u);
  // No numbers in the arrays after the first line (whose 212 hairs add up to one): the widened
  // spaces take 0.06 pt of word spacing (and the hair), set once.
  EXPECT_EQ(count_in(object, " Tw\n"), 2u) << object;
  EXPECT_NE(object.find("-120.25 -13.6 TD\n0.06001 Tw\n"), std::string::npos) << object;
  const std::string before = object.substr(object.find("0 -13.6 TD\n"));
  for (const char* number : {")-", ")0", ")1", ")2", ")3", ")4", ")5", ")6", ")7", ")8", ")9"}) {
    EXPECT_EQ(count_in(before, number), 0u) << before;
  }
  EXPECT_NE(tool("qpdf --check", *bytes, "one_object").find("No syntax or stream encoding errors found"),
            std::string::npos);
  EXPECT_EQ(tool("pdftotext", *bytes, "one_object"), many + " (escaped)\nsecond line and more\n"
                                                     "third line widened by thirds\n\nZ\n\n\f");
  // Each run's last word starts where the layout put it, to a thousandth of a point.
  const std::string boxes = tool("pdftotext -bbox", *bytes, "one_object");
  const char* last_words[] = {">(escaped)<", ">line<", ">more<", ">thirds<"};
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const std::size_t word = k == 1 ? boxes.find(last_words[k]) : boxes.rfind(last_words[k]);
    ASSERT_NE(word, std::string::npos) << boxes;
    const std::size_t xmin = boxes.rfind("xMin=\"", word);
    EXPECT_NEAR(std::stod(boxes.substr(xmin + 6)), last_word_x[k], 0.001) << last_words[k];
  }
}

TEST(WriterFonts, AGlyphDrawnBeforeAsOneLetterIsDrawnAsItsRunAsksLater) {
  // A glyph drawn once as a plain letter (its first text one ASCII character, its code one byte) is
  // drawn again in a run that asks for more: another text, a scale of its own, a cluster of two
  // glyphs, two characters. Each later run is drawn as that run asks, a span or a scale where it
  // needs one, and extracts as its text.
  const fonts::FaceRef face = face_of(kDejaVuSans);
  ASSERT_TRUE(face);
  const std::uint32_t a = face->glyph_for(U'a'), b = face->glyph_for(U'b');
  const float em_a = float(face->advance(a) / face->units_per_em());
  const float em_b = float(face->advance(b) / face->units_per_em());
  struct Case {
    const char* name;
    std::string text;
    std::vector<Glyph> glyphs;
    std::size_t spans;   // /ActualText spans in the later run
    std::size_t scales;  // scales put back after a glyph (100 Tz)
  };
  const std::vector<Case> cases = {
      {"the same letter", "a", {{a, em_a, 0, 1}}, 0, 0},
      {"another letter", "b", {{a, em_a, 0, 1}}, 1, 0},
      {"a scale of its own", "a", {{a, em_a, 0, 1, 0.5f}}, 0, 1},
      {"a cluster of two glyphs", "a", {{a, em_a, 0, 1}, {b, em_b, 0, 1}}, 1, 0},
      {"two letters", "ab", {{a, em_a, 0, 2}}, 1, 0},
      {"after a letter of its own", "ba", {{b, em_b, 0, 1}, {a, em_a, 1, 2}}, 0, 0},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.compress = false;
    Document doc(settings);
    const auto font = doc.add_font(program_of(face));
    ASSERT_TRUE(font);
    {
      Page page = doc.start_page({300, 200});
      Surface& s = page.surface();
      s.draw_glyphs_at(TextPlacement{1, 0, 0, 1, 20, 40}, *font, 18,
                       std::vector<Glyph>{{a, em_a, 0, 1}, {a, em_a, 1, 2}}, "aa", Color{Gray{0}}, nullptr);
      s.draw_glyphs_at(TextPlacement{1, 0, 0, 1, 20, 120}, *font, 18, c.glyphs, c.text, Color{Gray{0}}, nullptr);
    }
    auto bytes = std::move(doc).finish();
    ASSERT_TRUE(bytes) << c.name << ": " << bytes.error().message;
    const std::string file = readback::as_text(*bytes);
    const std::size_t first_run = file.find("TJ\n");
    ASSERT_NE(first_run, std::string::npos) << c.name;
    const std::string later = file.substr(first_run + 3, file.find("ET\n") - first_run - 3);
    EXPECT_EQ(count_in(later, "/ActualText"), c.spans) << c.name << "\n" << later;
    EXPECT_EQ(count_in(later, "100 Tz"), c.scales) << c.name << "\n" << later;
    std::string words = tool("pdftotext", *bytes, "plain_letter");
    std::erase_if(words, [](char ch) { return ch == '\n' || ch == ' ' || ch == '\f'; });
    EXPECT_EQ(words, "aa" + c.text) << c.name;
  }
}

TEST(WriterFonts, FontsOfManyGlyphs) {
  // 16,400 distinct glyphs in one run of a CFF font with more glyphs than codes of its own would
  // number: drawn with their CIDs, each read back with its text by poppler, and by qpdf; a run placed
  // where no number says draws nothing.
  const fonts::FaceRef face = face_of(kNotoCjk);
  ASSERT_TRUE(face);
  constexpr std::uint32_t kGlyphs = 16400;
  ASSERT_GT(face->glyph_count(), kGlyphs);
  std::string text;
  std::vector<Glyph> glyphs;
  for (std::uint32_t g = 1; g <= kGlyphs; ++g) {
    glyphs.push_back({g, 0.5f, text.size(), text.size() + 1});
    text += 'x';
  }
  Document doc;
  const auto font = doc.add_font(program_of(face));
  ASSERT_TRUE(font);
  {
    Page page = doc.start_page({5000, 100});
    page.surface().draw_glyphs_at(TextPlacement{1, 0, 0, 1, 10, 50}, *font, 0.5f, glyphs, text, Color{Gray{0}}, nullptr);
    page.surface().draw_glyphs_at(TextPlacement{1, 0, 0, 1, NAN, 80}, *font, 10, glyphs, text, Color{Gray{0}}, nullptr);
  }
  auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes) << bytes.error().message;
  EXPECT_NE(tool("qpdf --check", *bytes, "every_length").find("No syntax or stream encoding errors found"),
            std::string::npos);
  // Glyphs of many widths at one advance: poppler finds gaps and lines between them, not other text.
  std::string extracted = tool("pdftotext", *bytes, "every_length");
  std::erase_if(extracted, [](char ch) { return ch == ' ' || ch == '\n' || ch == '\f'; });
  EXPECT_EQ(extracted, text);
}

// Pages drawn ahead on another thread and taken in their turn make the file that drawing every page
// in order makes. A page made before its font changed (a glyph first drawn on a page between) is
// taken when it drew only glyphs the font had, and refused when it drew a new one; a page whose
// drawing needed an object of the file (an opacity) and one made for another place are refused.
// Refused pages are drawn in their turn.
TEST(WriterFonts, PagesDrawnAheadAreTakenOnlyWhereTheFileIsTheSame) {
  const fonts::FaceRef face = face_of(kDejaVuSans);
  ASSERT_NE(face, nullptr);
  const std::vector<std::string> texts = {"a b c", "a b d", "x (y) z", "a b c", "a b d", "c b a", "w", "z q"};
  const std::size_t translucent = 4;
  auto draw = [&](Surface& s, const EmbeddedFont& font, std::size_t page) {
    const std::string& text = texts[page];
    std::vector<Glyph> glyphs;
    for (std::size_t pos = 0; pos < text.size();) {
      const std::size_t start = pos;
      const std::uint32_t g = face->glyph_for(utf8::next_code_point(text, pos));
      glyphs.push_back({g, float(face->advance(g) / face->units_per_em()) + 0.1f, start, pos});
    }
    if (page == translucent) s.push_opacity(0.5f);
    s.push_transform(Transform::translate(20, 40));
    s.draw_glyphs(font, 18, glyphs, text, Color{Gray{0}}, nullptr);
    s.pop();
    if (page == translucent) s.pop();
  };
  const PageSize size{200, 100};

  Document in_order;
  const auto font = in_order.add_font(program_of(face));
  ASSERT_TRUE(font);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    Page page = in_order.start_page(size);
    draw(page.surface(), *font, i);
  }
  const auto want = std::move(in_order).finish();
  ASSERT_TRUE(want) << want.error().message;

  Document doc;
  const auto same = doc.add_font(program_of(face));
  ASSERT_TRUE(same);
  auto ahead_of = [&](std::size_t index, std::size_t drawn) {
    PageAhead ahead(doc, size, static_cast<std::uint32_t>(index));
    std::thread helper([&] {
      draw(ahead.surface(), *same, drawn);
      ahead.finish();
    });
    helper.join();
    return ahead;
  };
  std::vector<bool> taken;
  // A page drawn here or, given one, taken from the page drawn ahead.
  auto page_at = [&](std::size_t index, PageAhead* ahead) {
    Page page = doc.start_page(size);
    const bool took = ahead != nullptr && page.take(*ahead);
    if (!took) draw(page.surface(), *same, index);
    page.finish();
    if (ahead != nullptr) taken.push_back(took);
  };
  page_at(0, nullptr);
  PageAhead first = ahead_of(1, 1);  // its "d" is new: the font's state it leaves is taken too
  page_at(1, &first);
  PageAhead known = ahead_of(3, 3);  // made before page 2 draws "x", "(", "y", ")" and "z"
  page_at(2, nullptr);
  page_at(3, &known);  // "a b c" draws as it would now
  PageAhead translucent_page = ahead_of(4, 4);
  EXPECT_TRUE(translucent_page.spoiled());
  page_at(4, &translucent_page);
  PageAhead elsewhere = ahead_of(4, 5);  // made for page 4's place
  EXPECT_FALSE(elsewhere.spoiled());
  page_at(5, &elsewhere);
  PageAhead stale = ahead_of(7, 7);  // its "q" is new, and page 6 draws "w" first
  page_at(6, nullptr);
  page_at(7, &stale);
  EXPECT_EQ(taken, (std::vector<bool>{true, true, false, false, false}));
  const auto got = std::move(doc).finish();
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_TRUE(*got == *want);
  EXPECT_EQ(tool("pdftotext", *got, "ahead"),
            "a b c\n\n\fa b d\n\n\fx (y) z\n\n\fa b c\n\n\fa b d\n\n\fc b a\n\n\fw\n\n\fz q\n\n\f");
}

TEST(WriterFonts, RefusedPrograms) {
  const std::vector<std::uint8_t> dejavu = test::read_file(kDejaVuSans);
  std::vector<std::uint8_t> cut(dejavu.begin(), dejavu.begin() + 2000);
  std::vector<std::uint8_t> junk(5000, 0x41);
  // Inter with its CFF table renamed CFF2: CFF2 outlines are refused before anything reads them.
  std::vector<std::uint8_t> cff2 = test::read_file(kInter);
  const std::size_t tables = std::size_t(cff2[4]) << 8 | cff2[5];
  for (std::size_t i = 0; i < tables; ++i) {
    if (std::string(cff2.begin() + long(12 + 16 * i), cff2.begin() + long(16 + 16 * i)) == "CFF ") cff2[15 + 16 * i] = '2';
  }
  const std::vector<std::uint8_t> none;
  const std::vector<std::uint8_t>* lists[] = {&cut, &junk, &cff2, &none};
  for (const std::vector<std::uint8_t>* list : lists) {
    const std::vector<std::uint8_t>& bytes = *list;
    Document doc;
    FontProgram p;
    p.bytes = bytes;
    const auto refused = doc.add_font(p);
    EXPECT_FALSE(refused);
    if (list == &cff2 && !refused) {
      EXPECT_EQ(refused.error().message, "CFF2 outlines are not embedded");
    }
    EXPECT_TRUE(std::move(doc).finish());  // a refusal is not an error of the file
  }
}

}  // namespace
}  // namespace qv::pdf
