// Placed SVG drawings: the font set text is set in, the raster size rule, what a hostile drawing can
// reach, and librsvg's own rsvg-convert as the reference for real icons.
#include "base/tests/read_stream.hpp"
#include "images/svg.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.hpp"
#include "base/leaks.hpp"
#include "base/tests/tool_util.hpp"
#include "images/detail/svg_bands.hpp"
#include "images/png_write.hpp"
#include "images/tests/corpus.hpp"

namespace qv::images {
namespace {

using test::span_of;

// Parses the bytes anew on each call. An empty result can mean bytes that are not a drawing or a
// size that is refused, and a test cannot tell the two apart from here.
std::optional<PremultipliedRaster> render(std::string_view svg, std::uint32_t size) {
  return render_svg(span_of(svg), size);
}

// One line of text, 36 px high, on a 300 × 60 drawing.
std::string text_svg(std::string_view text, std::string_view text_attrs = "", std::string_view svg_attrs = "",
                     std::string_view style = "") {
  // The pieces go in unescaped, so callers pass valid XML. A font family that carries its own
  // single quotes needs double quotes round the attribute value.
  return "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='60' " + std::string(svg_attrs) + ">" +
         std::string(style) + "<text x='4' y='44' font-size='36' " + std::string(text_attrs) + ">" +
         std::string(text) + "</text></svg>";
}

// Reads the alpha byte of each pixel and no colour, so black text counts as ink and a fully
// transparent raster does not.
bool has_ink(const PremultipliedRaster& r) {
  for (std::size_t i = 3; i < r.pixels.size(); i += 4) {
    if (r.pixels[i] != 0) return true;
  }
  return false;
}

// Straight RGBA as a PNG file, for the command-line tools.
void write_png(const PremultipliedRaster& r, const std::filesystem::path& path) {
  // The raster is const and the division below works in place, hence the copy.
  std::vector<std::uint8_t> straight(r.pixels.begin(), r.pixels.end());
  for (std::size_t i = 0; i + 4 <= straight.size(); i += 4) {
    const unsigned a = straight[i + 3];
    // Alpha 0 would divide by zero and has no colour to recover; at 255 the premultiplied and
    // straight values are the same.
    if (a == 0 || a == 255) continue;
    // Adding half of the alpha rounds to the nearest value: a stored 64 under alpha 128 gives (64
    // × 255 + 64) / 128 = 128. The cap keeps a colour larger than its alpha from wrapping in the
    // cast to a byte.
    for (int c = 0; c < 3; ++c) straight[i + c] = static_cast<std::uint8_t>(std::min(255u, (straight[i + c] * 255u + a / 2) / a));
  }
  auto png = encode_png(straight, r.width, r.height);
  // A failed assertion returns from this helper alone, which is why it must return void; the
  // calling test is marked failed but runs on.
  ASSERT_TRUE(png.has_value());
  qv::test::write_file(path, *png);
}

// ImageMagick's count of pixels that differ by more than 1 % (compare -metric AE -fuzz 1%); -1 when
// compare gave no number.
long differing_pixels(const std::filesystem::path& a, const std::filesystem::path& b) {
  // The null: output asks for the count without a difference picture being written.
  const std::string out = qv::test::run("compare -metric AE -fuzz 1% '" + a.string() + "' '" + b.string() + "' null:");
  long n = -1;
  const char* end = out.data() + out.size();
  const auto [at, fault] = std::from_chars(out.data(), end, n);
  // The number must stand at the very start of the output; text after the digits is ignored, so
  // "12 (0.1)" gives 12. The -1 also fails the callers' comparison with 0, so a tool that did not
  // run cannot pass for a match.
  return fault == std::errc() && at != out.data() ? n : -1;
}

// The names are fixed, so a second use of the same name overwrites the earlier file.
std::filesystem::path scratch(std::string_view name) { return qv::test::temp_dir() / name; }

TEST(SvgOptionsTest, HoldTheCompiledInFacesInTableOrder) {
  const SvgOptions& o = svg_options();
  EXPECT_TRUE(o.installed);
  // The vectors are compared element by element, so adding, removing or moving a face means the
  // same change here.
  const std::vector<SvgFace> want = {
      {"Source Sans 3", "Regular"},  {"Source Sans 3", "Semibold"},   {"Source Sans 3", "Bold"},
      {"Source Sans 3", "Italic"},   {"Source Serif 4", "Regular"},   {"Source Serif 4", "Italic"},
      {"Source Serif 4", "Semibold"}, {"Source Serif 4", "Bold"},     {"Source Serif 4", "Bold Italic"},
      {"Inter", "Regular"},          {"Inter", "Medium"},             {"Inter", "SemiBold"},
      {"JetBrains Mono", "Regular"}, {"Shippori Mincho", "Regular"},  {"BIZ UDMincho", "Regular"},
      {"BIZ UDPGothic", "Regular"},  {"BIZ UDPGothic", "Bold"},
  };
  EXPECT_EQ(o.faces, want);
  // The next suite relies on these four names: it expects text in a generic or unknown family to
  // match the pixels of the face given here.
  EXPECT_EQ(o.serif, "Source Serif 4");
  EXPECT_EQ(o.sans_serif, "Source Sans 3");
  EXPECT_EQ(o.monospace, "JetBrains Mono");
  EXPECT_EQ(o.default_family, "Source Sans 3");
}

TEST(SvgFontsTest, GenericAndMissingFamiliesRenderInTheirFaces) {
  const std::string words = "Quorvel Hag 0Oil";
  const auto named = [&](std::string_view family) {
    // A family name with a number in it must be quoted in CSS.
    return render(text_svg(words, "font-family=\"'" + std::string(family) + "'\""), 300);
  };
  // These three rasters are the references for the table below. They must differ from each other
  // in the right places, or a match with one of them would not show which face was used.
  const auto serif = named("Source Serif 4"), sans = named("Source Sans 3"), mono = named("JetBrains Mono");
  ASSERT_TRUE(serif && sans && mono);
  ASSERT_TRUE(has_ink(*serif));
  EXPECT_FALSE(serif->pixels == sans->pixels);
  EXPECT_FALSE(mono->pixels == sans->pixels);

  struct Case {
    const char* name;
    std::string svg;
    // Points into the optionals above, which outlive the table.
    const PremultipliedRaster* want;
  };
  const Case cases[] = {
      {"serif", text_svg(words, "font-family='serif'"), &*serif},
      {"monospace", text_svg(words, "font-family='monospace'"), &*mono},
      {"sans-serif", text_svg(words, "font-family='sans-serif'"), &*sans},
      {"no family", text_svg(words), &*sans},
      {"a family nobody has", text_svg(words, "font-family='Nobody Has This Family'"), &*sans},
      {"the family in other letter case", text_svg(words, "font-family=\"'source serif 4'\""), &*serif},
      {"a family on the root element", text_svg(words, "", "font-family='serif'"), &*serif},
      {"a family in the root's style", text_svg(words, "", "style='font-family: serif'"), &*serif},
      {"a family in the drawing's style sheet", text_svg(words, "", "", "<style>text { font-family: serif }</style>"),
       &*serif},
  };
  for (const Case& c : cases) {
    // Drawn at the size of the references, since rasters of different sizes could not have equal
    // pixels. At 300 the drawing, 300 wide, is neither enlarged nor reduced.
    const auto got = render(c.svg, 300);
    ASSERT_TRUE(got) << c.name;
    EXPECT_TRUE(got->pixels == c.want->pixels) << c.name;
  }
}

TEST(SvgFontsTest, SystemFamilyRendersAsRsvgConvertDrawsIt) {
  // DejaVu Sans (fonts-dejavu-core) is not compiled in: fontconfig finds it in the system's folders.
  const std::string svg = text_svg("Quorvel Hag 0Oil", "font-family='DejaVu Sans'");
  const auto ours = render(svg, 300);
  const auto sans = render(text_svg("Quorvel Hag 0Oil"), 300);
  ASSERT_TRUE(ours && sans);
  // A family that was not found would fall back to the default sans face and give equal pixels, so
  // this shows that the system's face was really used.
  EXPECT_FALSE(ours->pixels == sans->pixels);
  const auto again = render(svg, 300);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->pixels == ours->pixels) << "a second parse draws the same";

  const auto in = scratch("dejavu.svg"), mine = scratch("dejavu_ours.png"), ref = scratch("dejavu_ref.png");
  qv::test::write_file(in, svg);
  write_png(*ours, mine);
  // The tool reads the same SVG text from a file and draws it 300 wide, which is the size of our
  // raster.
  qv::test::run("rsvg-convert -w 300 '" + in.string() + "' -o '" + ref.string() + "'");
  // Both pictures are straight RGBA by now, and ours went through a rounded division; the 1 %
  // tolerance in the comparison absorbs small differences of that kind.
  EXPECT_EQ(differing_pixels(mine, ref), 0);
}

// The ids of this process's threads.
std::set<std::string> thread_ids() {
  std::set<std::string> ids;
  std::error_code ec;
  // Linux keeps one folder per thread here, named by the thread's id. With the error code passed,
  // a folder that cannot be opened gives an empty set instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    ids.insert(entry.path().filename().string());
  }
  return ids;
}

// Pango matches and sorts each new font pattern on threads of its own that nobody waits for, so the
// threads of a drawing's last text ran on into the process's exit (most often not yet started, or
// ending), where the leak checker, stopping every thread, crashed on one halfway through ending.
// Where the checker runs, the exit waits for them: a handler registered before the first drawing
// runs after the one opening librsvg registers, and finds no thread the drawings started. In a child
// process of its own, so that librsvg is opened there after that handler.
TEST(SvgFontsTest, ExitWaitsForPangoThreadsWhereLeaksAreChecked) {
  if (!base::kLeakChecked) GTEST_SKIP() << "the exit waits only where the leak checker runs";
  // In this style the child runs the test binary afresh up to this statement instead of carrying
  // on from a fork, so nothing that earlier tests loaded is present in it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static std::set<std::string> before;
        before = thread_ids();
        std::atexit([] {
          // The set is static because atexit takes a plain function, which cannot capture. _Exit
          // ends the process at once without running further handlers, and its code 3 tells a
          // leftover thread from a drawing that failed.
          if (thread_ids() != before) std::_Exit(3);
        });
        // Each family and each script is a pattern of its own, with its two threads.
        int drawn = 0;
        for (const char* family : {"serif", "monospace", "'Source Serif 4'", "'DejaVu Sans'", "'No Such Family'"}) {
          // The texts are Latin, kanji and the unassigned U+0378 twice, so each family is asked
          // for glyphs it may have to seek in other faces.
          for (const char* text : {"Quorvel", "\xe6\x97\xa5\xe6\x9c\xac", "\xcd\xb8\xcd\xb8"}) {
            const auto got = render(text_svg(text, "font-family=\"" + std::string(family) + "\""), 300);
            // Adds 1 for each raster that exists and has ink. Five families with three texts make
            // the 15 expected below; any other sum exits with 2.
            drawn += got && has_ink(*got);
          }
        }
        std::exit(drawn == 15 ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SvgFontsTest, JapaneseInALatinFamilyFallsBackToAFaceThatHasIt) {
  const auto kanji = render(text_svg("\xe6\x97\xa5\xe6\x9c\xac", "font-family=\"'Source Serif 4'\""), 300);
  // U+0378 is unassigned: no face has it, and what is drawn is the missing-glyph box.
  const auto missing = render(text_svg("\xcd\xb8\xcd\xb8", "font-family=\"'Source Serif 4'\""), 300);
  ASSERT_TRUE(kanji && missing);
  EXPECT_TRUE(has_ink(*kanji));
  // Ink alone would prove little, because the missing-glyph box has ink too. Both texts are two
  // characters long in the same family, so equal pixels would mean that the kanji were drawn as
  // boxes.
  EXPECT_FALSE(kanji->pixels == missing->pixels);
}

TEST(SvgRenderTest, LongerSideSpansTheRequestedSize) {
  struct Case {
    const char* name;
    const char* svg;
    std::uint32_t size;
    bool drawn;
    std::uint32_t width, height;
  };
  // One factor scales both sides: 600 × 300 at 3000 is enlarged 5 times, to 3000 × 1500, and a 40
  // × 10 viewBox at 100 gives 100 × 25. The 1 × 10,000 drawing would be 0.3 pixels wide and is
  // held at 1. At 20,000 the square would have 400 million pixels; the 1 × 100 drawing at 40,000
  // would be 400 × 40,000, only 16 million, so there it is the length of the side that counts.
  const Case cases[] = {
      {"600 × 300 at 3000", "<svg xmlns='http://www.w3.org/2000/svg' width='600' height='300'/>", 3000, true, 3000, 1500},
      {"1 × 10,000 keeps one pixel", "<svg xmlns='http://www.w3.org/2000/svg' width='1' height='10000'/>", 3000, true, 1,
       3000},
      {"viewBox only", "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 40 10'/>", 100, true, 100, 25},
      {"size 0 gives one pixel", "<svg xmlns='http://www.w3.org/2000/svg' width='5' height='5'/>", 0, true, 1, 1},
      {"past the pixel limit", "<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'/>", 20000, false, 0, 0},
      {"past the rasteriser's side", "<svg xmlns='http://www.w3.org/2000/svg' width='1' height='100'/>", 40000, false, 0,
       0},
      {"not SVG", "<svg", 100, false, 0, 0},
      {"no size", "<svg xmlns='http://www.w3.org/2000/svg' width='0' height='10'/>", 100, false, 0, 0},
  };
  for (const Case& c : cases) {
    const auto r = render(c.svg, c.size);
    ASSERT_EQ(r.has_value(), c.drawn) << c.name;
    // Reads as "if it was drawn, it must also parse". For the refused cases either answer is
    // accepted, since a drawing can parse well and be refused only for its raster size.
    EXPECT_EQ(svg_tree(span_of(c.svg)).has_value() || !c.drawn, true) << c.name;
    if (!r) continue;
    EXPECT_EQ(r->width, c.width) << c.name;
    EXPECT_EQ(r->height, c.height) << c.name;
    // Four bytes a pixel with no padding at the end of a row.
    EXPECT_EQ(r->pixels.size(), std::size_t{c.width} * c.height * 4) << c.name;
  }
  EXPECT_FALSE(svg_tree(span_of("not markup")));
}

TEST(SvgRenderTest, PixelsArePremultipliedRgba) {
  // A drawing 2 wide at size 2 maps one unit to one pixel, so each rectangle fills its pixel
  // exactly and no edge is blended.
  const auto r = render("<svg xmlns='http://www.w3.org/2000/svg' width='2' height='1'>"
                        "<rect width='1' height='1' fill='#ff8000'/>"
                        "<rect x='1' width='1' height='1' fill='#0000ff' fill-opacity='0.5'/></svg>",
                        2);
  ASSERT_TRUE(r);
  const std::vector<std::uint8_t> got(r->pixels.begin(), r->pixels.end());
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got[0], 255);
  EXPECT_EQ(got[1], 128);
  EXPECT_EQ(got[2], 0);
  EXPECT_EQ(got[3], 255);
  EXPECT_EQ(got[4], 0);
  EXPECT_EQ(got[5], 0);
  // Half-opaque blue is stored as 255 × 0.5 = 127.5, which may round either way. Straight RGBA
  // would hold 255 here, so this value tells the two forms apart.
  EXPECT_NEAR(got[6], 128, 1);
  EXPECT_NEAR(got[7], 128, 1);
}

// Seeded closed paths, filled and stroked, crossing every band edge; `extra` inside the root.
std::string scattered_paths(int count, std::string_view extra = "") {
  // The fixed seed gives the same drawing on every run, so a failure can be repeated.
  std::mt19937 rng(135);
  std::uniform_real_distribution<double> pos(0, 400), step(-40, 40);
  std::uniform_int_distribution<int> colour(0, 255);
  std::ostringstream out;
  out << "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='300'>" << extra;
  for (int i = 0; i < count; ++i) {
    // The factor 0.75 brings 0 to 400 down to 0 to 300, the height of the drawing.
    double x = pos(rng), y = pos(rng) * 0.75;
    out << "<path fill='rgb(" << colour(rng) << ',' << colour(rng) << ',' << colour(rng)
        << ")' fill-opacity='0.7' stroke='#333' stroke-width='0.7' d='M" << x << ' ' << y;
    // Each point moves on from the last by up to 40 units either way, so a path may leave the
    // drawing. The operands of << are evaluated left to right, which keeps the random numbers in
    // the written order.
    for (int k = 0; k < 6; ++k) out << 'L' << (x += step(rng)) << ' ' << (y += step(rng));
    out << "Z'/>";
  }
  out << "</svg>";
  return out.str();
}

TEST(SvgBandsTest, BandsDrawThePixelsOfTheWholeDrawing) {
  const std::string defs =
      "<defs><clipPath id='c'><circle cx='200' cy='150' r='120'/></clipPath>"
      "<mask id='m'><rect width='400' height='300' fill='white'/><circle cx='100' cy='150' r='60' fill='#555'/></mask>"
      "<marker id='a' markerWidth='6' markerHeight='6' refX='3' refY='3'><path d='M0 0L6 3L0 6z'/></marker></defs>";
  const struct {
    const char* name;
    std::string svg;
  } cases[] = {
      {"filled and stroked paths", scattered_paths(400)},
      {"dashes, clip, mask, group opacity and markers",
       scattered_paths(60, defs + "<g clip-path='url(#c)' opacity='0.6' mask='url(#m)'><path d='M0 0L400 300L0 300Z' "
                                  "fill='#808' stroke='#000' stroke-dasharray='3 1.3' marker-mid='url(#a)' "
                                  "marker-end='url(#a)'/></g>")},
      {"rotated text across the bands",
       scattered_paths(30, "<text x='20' y='20' font-size='29' transform='rotate(70 20 20)'>Bands agree: Hag ffi "
                           "Wq</text><text x='30' y='200' font-size='41' font-family='serif'>Quorvel</text>")},
  };
  for (const auto& c : cases) {
    // The drawing must be of a kind for which the predicate allows banding, otherwise the
    // comparisons below would say nothing about what it promises.
    ASSERT_TRUE(detail::svg_bands_agree(span_of(c.svg))) << c.name;
    const auto tree = svg_tree(span_of(c.svg));
    ASSERT_TRUE(tree) << c.name;
    // One band is the whole drawing in a single pass, and serves as the reference. Ink is required
    // so that blank rasters cannot agree with each other.
    const auto whole = detail::render_svg_in_bands(*tree, 1200, 1);
    ASSERT_TRUE(whole && has_ink(*whole)) << c.name;
    // The raster is 900 rows high: 2 and 3 bands divide it evenly, at 450 and 300 rows, while 7
    // does not, so bands of unequal height are tried too.
    for (std::uint32_t bands : {2u, 3u, 7u}) {
      const auto banded = detail::render_svg_in_bands(*tree, 1200, bands);
      ASSERT_TRUE(banded) << c.name;
      EXPECT_TRUE(banded->pixels == whole->pixels) << c.name << " in " << bands << " bands";
    }
    // render_svg bands the 1200 × 900 raster itself.
    const auto chosen = render_svg(*tree, 1200);
    ASSERT_TRUE(chosen) << c.name;
    EXPECT_TRUE(chosen->pixels == whole->pixels) << c.name;
  }
}

TEST(SvgBandsTest, GradientsPatternsImagesAndFiltersAreDrawnWhole) {
  // The one case that must be accepted; without it, a predicate that refused everything would
  // pass.
  const std::string paths = scattered_paths(3);
  const struct {
    const char* name;
    std::string svg;
    bool agree;
  } cases[] = {
      {"plain paths", paths, true},
      {"a linear gradient", "<svg><linearGradient id='g'/></svg>", false},
      {"a radial gradient", "<svg><radialGradient id='g'/></svg>", false},
      {"a pattern", "<svg><pattern id='p'/></svg>", false},
      {"an image", "<svg><image href='data:,'/></svg>", false},
      {"a filter element", "<svg><filter id='f'/></svg>", false},
      {"a CSS filter function", "<svg><rect style='FILTER: blur(2px)'/></svg>", false},
      {"a character reference", "<svg><rect style='&#102;ilter: blur(2px)'/></svg>", false},
  };
  // Only the predicate is asked and nothing is drawn, so the fragments need no namespace or size.
  // CSS property names ignore letter case, hence FILTER, and a character reference can spell a
  // property name without its letters standing in the bytes.
  for (const auto& c : cases) EXPECT_EQ(detail::svg_bands_agree(span_of(c.svg)), c.agree) << c.name;
}

TEST(SvgHostileTest, ReferencesOutsideTheBytesLoadNothingAndTheRestDraws) {
  const std::string picture = test::data_path("png_rgba8.png");
  // The red square fills the left half and the pictures below are placed at x = 20, in the empty
  // right half, where one that was loaded would change the pixels.
  const auto wrap = [](std::string_view extra) {
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='40' "
           "height='20'><rect width='20' height='20' fill='red'/>" +
           std::string(extra) + "</svg>";
  };
  const auto plain = render(wrap(""), 40);
  ASSERT_TRUE(plain && has_ink(*plain));
  const std::string image = "<image x='20' width='20' height='20' ";
  const struct {
    const char* name;
    std::string extra;
  } cases[] = {
      {"xlink:href to /etc/passwd", image + "xlink:href='/etc/passwd'/>"},
      {"file URL of /etc/passwd", image + "href='file:///etc/passwd'/>"},
      {"a picture on disk by its path", image + "href='" + picture + "'/>"},
      {"a picture on disk by its file URL", image + "href='file://" + picture + "'/>"},
      {"a picture beside the file", image + "href='png_rgba8.png'/>"},
      {"an http URL", image + "href='http://127.0.0.1:9/x.png'/>"},
      {"a use of another file", "<use href='" + test::data_path("sample.svg") + "#a'/>"},
      {"a style sheet of another file", "<style>@import url('" + test::data_path("style.css") + "');</style>"},
  };
  for (const auto& c : cases) {
    const auto got = render(wrap(c.extra), 40);
    ASSERT_TRUE(got) << c.name;
    EXPECT_TRUE(got->pixels == plain->pixels) << c.name;
  }
  // data: URLs are inside the bytes and still draw.
  const std::string data = base64::encode(test::load("png_rgba8.png"));
  // The counterpart to the table: the same element in the same place does change the pixels when
  // its picture is inside the bytes, so the equal pixels above are not due to a badly placed
  // image.
  const auto inline_picture = render(wrap(image + "href='data:image/png;base64," + data + "'/>"), 40);
  ASSERT_TRUE(inline_picture);
  EXPECT_FALSE(inline_picture->pixels == plain->pixels);
}

TEST(SvgHostileTest, EntityBombsAndDeepNestingEndWithinTheLibrarysLimits) {
  const auto bomb = render(test::billion_laughs(), 64);
  EXPECT_FALSE(bomb) << "libxml2 refuses the expansion";

  constexpr int kDepth = 1'000'000;
  std::string nested = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>";
  // Each level takes 7 bytes, 3 for the opening tag and 4 for the closing one, about 7 MB in all;
  // the 64 spare bytes hold the rectangle and the end of the root.
  nested.reserve(nested.size() + kDepth * 7 + 64);
  for (int i = 0; i < kDepth; ++i) nested += "<g>";
  nested += "<rect width='10' height='10'/>";
  for (int i = 0; i < kDepth; ++i) nested += "</g>";
  // The result is dropped on purpose: a raster and a refusal are both accepted, and the test fails
  // only if the call does not come back.
  nested += "</svg>";
  (void)render(nested, 64);
}

TEST(SvgRealTest, AdwaitaIconsMatchRsvgConvert) {
  namespace fs = std::filesystem;
  const fs::path root = "/usr/share/icons/Adwaita/scalable";
  std::vector<fs::path> icons;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file() && e.path().extension() == ".svg") icons.push_back(e.path());
  }
  // Directory order is unspecified; sorting makes the sample below the same from run to run.
  std::sort(icons.begin(), icons.end());
  ASSERT_GT(icons.size(), 100u) << "adwaita-icon-theme is installed by scripts/setup";
  int compared = 0;
  for (std::size_t i = 0; i < icons.size(); i += 25) {
    std::ifstream in(icons[i], std::ios::binary);
    const std::vector<std::uint8_t> bytes = ::qv::test::read_stream_bytes(in);
    const auto ours = render_svg(bytes, 64);
    ASSERT_TRUE(ours) << icons[i];
    // Our size is the longer side, while the tool's -w fixes the width. The two agree only if the
    // icon is at least as wide as it is high, and this assertion makes sure of it before the
    // comparison.
    ASSERT_EQ(ours->width, 64u) << icons[i];
    // Both files are overwritten for each icon, so after a run only the last pair is left.
    const auto mine = scratch("icon_ours.png"), ref = scratch("icon_ref.png");
    write_png(*ours, mine);
    qv::test::run("rsvg-convert -w 64 '" + icons[i].string() + "' -o '" + ref.string() + "'");
    EXPECT_EQ(differing_pixels(mine, ref), 0) << icons[i];
    ++compared;
  }
  // With one icon in 25 taken, 21 comparisons need at least 501 icons; the 101 that the check
  // above lets through would give only 5.
  EXPECT_GT(compared, 20);
}

// Its own suite, so its own process: the options are built while both threads first parse.
TEST(SvgOptionsFirstBuildTest, TwoThreadsRenderWhileTheOptionsAreBuilt) {
  const std::string svg = text_svg("Hag \xe6\x97\xa5", "font-family='serif'");
  // Sized before the threads start. Each thread writes its own three elements, so the vector needs
  // no lock, and it is read only after both joins.
  std::vector<std::optional<PremultipliedRaster>> results(6);
  std::thread a([&] {
    for (int i = 0; i < 3; ++i) results[i] = render(svg, 200);
  });
  std::thread b([&] {
    for (int i = 3; i < 6; ++i) results[i] = render(svg, 200);
  });
  a.join();
  b.join();
  for (const auto& r : results) {
    // The loop starts with element 0, so that element is known to hold a raster before anything is
    // compared with it.
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->pixels == results[0]->pixels);
  }
  // Six blank rasters would also be equal to each other.
  EXPECT_TRUE(has_ink(*results[0]));
}

}  // namespace
}  // namespace qv::images
