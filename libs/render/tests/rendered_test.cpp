/*
 * Checks PNG encoding of rendered images from the outside: the bytes from to_png go to a temporary
 * file, which ImageMagick decodes or pngcheck validates. Images that cannot be encoded must
 * instead give an empty vector and one log line each, which a capturing sink collects for
 * comparison.
 */
#include "render/rendered.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "base/log.hpp"
#include "render/raster.hpp"
#include "scene_util.hpp"
#include "base/tests/tool_util.hpp"

namespace qv {
namespace {

// Decodes an 8-bit RGBA PNG back through ImageMagick's text form, one "x,y: (r,g,b,a)" line a pixel.
std::string pixels_as_text(const std::filesystem::path& png) {
  // The first sed drops the header line of the txt output; the second cuts each line at its first
  // double space, leaving only the coordinates and the tuple.
  return test::run("/usr/bin/convert " + png.string() + " -depth 8 txt:- | sed -n '2,$p' | sed 's/  .*//'");
}

class Captured final : public log::Sink {
 public:
  void write(const log::Record& r, std::string_view) override {
    std::lock_guard lock(mutex);
    lines.push_back(std::string(r.target) + ": " + std::string(r.message));
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

TEST(ToPng, WritesStraightAlpha) {
  // Pixels are premultiplied, so encoding divides by alpha: 128 * 255 / 128 gives 255. In the last
  // pixel 2 * 255 / 1 = 510 is clamped to 255, and zero alpha stays all zero.
  const Rendered img{{128, 0, 0, 128, 0, 0, 0, 0, 10, 20, 30, 255, 1, 2, 3, 1}, 2, 2};
  const std::vector<std::uint8_t> png = img.to_png();
  ASSERT_FALSE(png.empty());
  const auto file = test::temp_dir() / "straight.png";
  test::write_file(file, png);
  EXPECT_EQ(pixels_as_text(file),
            "0,0: (255,0,0,128)\n1,0: (0,0,0,0)\n0,1: (10,20,30,255)\n1,1: (255,255,255,1)\n");
}

TEST(ToPng, PngcheckAcceptsWhatItWrites) {
  raster::Context cx(300, 200, 0);
  cx.set_paint(raster::LinearGradient{{0, 0}, {300, 0}, {{0, {1, 0, 0, 0}}, {1, {0, 0, 1, 1}}}});
  cx.fill_path(test::circle_path(150, 100, 90));
  struct Case {
    const char* name;
    Rendered img;
  };
  // The short buffer holds 4 bytes where 7 x 3 pixels need 84, and must still encode to a valid
  // file.
  const Case cases[] = {
      {"scene", cx.render()},
      {"one pixel", Rendered{{0, 0, 0, 0}, 1, 1}},
      {"short buffer", Rendered{{1, 2, 3, 4}, 7, 3}},
      {"tall", Rendered{std::vector<std::uint8_t>(4 * 2000, 200), 1, 2000}},
  };
  for (const Case& c : cases) {
    const auto png = c.img.to_png();
    ASSERT_FALSE(png.empty()) << c.name;
    const auto file = test::temp_dir() / "check.png";
    test::write_file(file, png);
    // Echoing the exit status puts it in the captured text, so message and status are both
    // checked.
    const std::string out = test::run("pngcheck -v " + file.string() + "; echo status $?");
    EXPECT_NE(out.find("No errors detected"), std::string::npos) << c.name << "\n" << out;
    EXPECT_NE(out.find("status 0"), std::string::npos) << c.name << "\n" << out;
  }
}

TEST(ToPng, FailuresGiveNoBytesAndLogTheReason) {
  auto sink = std::make_shared<Captured>();
  auto previous = log::set_sink(sink);
  struct Case {
    Rendered img;
    const char* logged;
  };
  // For the last case, width * height * 4 exceeds 64 bits; its message differs from the IHDR one.
  const Case cases[] = {
      {Rendered{{}, 0, 5}, "quorvel_render: PNG encode: Invalid IHDR data"},
      {Rendered{{}, 2'000'000, 1}, "quorvel_render: PNG encode: Invalid IHDR data"},
      {Rendered{{}, 4'294'967'295u, 4'294'967'295u}, "quorvel_render: 4294967295\u00d74294967295 image is too large"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.img.to_png().empty()) << c.logged;
  }
  // Restored before the ASSERT below, which returns from the test on failure and would otherwise
  // leave the capturing sink installed.
  log::set_sink(previous);
  // Guards the indexing in the loop that follows.
  ASSERT_EQ(sink->lines.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(sink->lines[i], cases[i].logged);
}

}  // namespace
}  // namespace qv
