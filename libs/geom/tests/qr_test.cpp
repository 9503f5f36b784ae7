#include "geom/qr.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv {
namespace {

// The module grid read back from a QR path drawn in the square (0, 0)–(side, side): the module size
// comes from the first run (the top row of the top-left finder pattern, seven modules wide), and
// every run must be a one-module-high rectangle of four corner anchors on the module grid.
struct Grid {
  int n = 0;
  std::vector<std::vector<bool>> dark;
};

Grid read_grid(const PathData& path, double side) {
  Grid g;
  const SubPath& first = path.subpaths.at(0);
  const double m = (first.anchors.at(1).p.x - first.anchors.at(0).p.x) / 7;
  g.n = int(std::lround(side / m)) - 4;
  EXPECT_NEAR((g.n + 4) * m, side, 1e-9);
  g.dark.assign(std::size_t(g.n), std::vector<bool>(std::size_t(g.n), false));
  int last_row = -1, last_end = -1;
  for (const SubPath& sp : path.subpaths) {
    EXPECT_TRUE(sp.closed);
    EXPECT_EQ(sp.anchors.size(), 4u);
    if (sp.anchors.size() != 4) continue;
    for (const Anchor& a : sp.anchors) EXPECT_EQ(a, Anchor::corner(a.p));
    const Point tl = sp.anchors[0].p, tr = sp.anchors[1].p, br = sp.anchors[2].p, bl = sp.anchors[3].p;
    EXPECT_EQ(tl.y, tr.y);
    EXPECT_EQ(br.y, bl.y);
    EXPECT_EQ(tl.x, bl.x);
    EXPECT_EQ(tr.x, br.x);
    const int row = int(std::lround(tl.y / m)) - 2, i = int(std::lround(tl.x / m)) - 2, j = int(std::lround(tr.x / m)) - 2;
    EXPECT_NEAR(bl.y - tl.y, m, 1e-9) << "one module high";
    EXPECT_LT(i, j);
    // Row by row, left to right, and maximal: a run never starts where the previous one ended.
    EXPECT_TRUE(row > last_row || (row == last_row && i > last_end)) << "run order at row " << row;
    last_row = row;
    last_end = j;
    for (int x = i; x < j; ++x) g.dark.at(std::size_t(row)).at(std::size_t(x)) = true;
  }
  return g;
}

// The 7 × 7 finder pattern at (x0, y0) with its light separator where it lies inside the symbol.
bool finder_at(const Grid& g, int x0, int y0) {
  for (int y = -1; y <= 7; ++y) {
    for (int x = -1; x <= 7; ++x) {
      const int gx = x0 + x, gy = y0 + y;
      if (gx < 0 || gy < 0 || gx >= g.n || gy >= g.n) continue;
      const int ring = std::max(std::abs(2 * x - 6), std::abs(2 * y - 6)) / 2;  // 0 centre .. 3 edge, 4 separator
      const bool want = ring != 2 && ring != 4;
      if (g.dark[std::size_t(gy)][std::size_t(gx)] != want) return false;
    }
  }
  return true;
}

TEST(QrPath, Symbols) {
  struct Case {
    const char* name;
    std::string text;
    int modules;  // 4 × version + 17
  };
  const Case cases[] = {
      {"three letters: version 1", "abc", 21},
      {"UTF-8, 15 bytes: version 2", "Gr\xC3\xBC\xC3\x9F" "e, \xE6\x97\xA5\xE6\x9C\xAC", 25},
      {"a URL", "https://example.com/vantrel?id=42", 29},
      {"2331 bytes fill version 40 at level M", std::string(2331, 'a'), 177},
      {"5596 digits fill version 40 numerically", std::string(5596, '7'), 177},
  };
  for (const Case& k : cases) {
    const auto path = qr::qr_path(k.text, {0, 0, 300, 300});
    ASSERT_TRUE(path) << k.name;
    const Grid g = read_grid(*path, 300);
    EXPECT_EQ(g.n, k.modules) << k.name;
    if (g.n != k.modules) continue;
    EXPECT_TRUE(finder_at(g, 0, 0)) << k.name;
    EXPECT_TRUE(finder_at(g, g.n - 7, 0)) << k.name;
    EXPECT_TRUE(finder_at(g, 0, g.n - 7)) << k.name;
    EXPECT_FALSE(finder_at(g, g.n - 7, g.n - 7)) << k.name;
    for (int x = 8; x < g.n - 8; ++x) EXPECT_EQ(g.dark[6][std::size_t(x)], x % 2 == 0) << k.name << " timing " << x;
  }
}

TEST(QrPath, Placement) {
  // Version 1 in 100 × 100: module 4, the finder's top row one run from (8, 8) to (36, 12).
  const auto small = qr::qr_path("abc", {0, 0, 100, 100});
  ASSERT_TRUE(small);
  const SubPath& top = small->subpaths.at(0);
  EXPECT_EQ(top.anchors.at(0).p, (Point{8, 8}));
  EXPECT_EQ(top.anchors.at(1).p, (Point{36, 8}));
  EXPECT_EQ(top.anchors.at(2).p, (Point{36, 12}));
  EXPECT_EQ(top.anchors.at(3).p, (Point{8, 12}));

  // A 200 × 100 rectangle: a 100 × 100 symbol centred horizontally, quiet zone from x = 50.
  const auto wide = qr::qr_path("abc", {0, 0, 200, 100});
  ASSERT_TRUE(wide);
  const auto b = wide->bounds();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->x0, 58);
  EXPECT_EQ(b->x1, 142);
  EXPECT_EQ(b->y0, 8);
  EXPECT_EQ(b->y1, 92);
}

TEST(QrPath, TooLongAndNulBytes) {
  EXPECT_FALSE(qr::qr_path(std::string(2332, 'a'), {0, 0, 100, 100})) << "one byte over version 40's capacity";
  EXPECT_FALSE(qr::qr_path(std::string(5597, '7'), {0, 0, 100, 100}));
  // A NUL byte does not end the text: the whole text is encoded, so it differs from the text cut there.
  const std::string with_nul("ab\0cd", 5);
  const auto whole = qr::qr_path(with_nul, {0, 0, 100, 100});
  const auto cut = qr::qr_path("ab", {0, 0, 100, 100});
  ASSERT_TRUE(whole && cut);
  EXPECT_NE(*whole, *cut);
  EXPECT_TRUE(qr::qr_path(std::string(2331, '\0'), {0, 0, 100, 100})) << "NULs count as bytes";
  EXPECT_FALSE(qr::qr_path(std::string(2332, '\0'), {0, 0, 100, 100}));
}

// A text beyond ASCII reads back as itself in a QR reader (zbar): the symbol says its bytes are UTF-8
// (without the marker zbar took them for Shift JIS). The symbol is drawn as a greyscale PGM, four
// pixels a module, for zbarimg.
TEST(QrPath, TextBeyondAsciiReadsBackAsItself) {
  if (std::system("command -v zbarimg >/dev/null 2>&1") != 0) GTEST_SKIP() << "no zbarimg";
  for (const std::string text : {"Caf\xC3\xA9 cr\xC3\xA8me \xE2\x82\xAC" "5", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E text",
                                 "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "plain ASCII"}) {
    const double side = 400;
    const auto path = qr::qr_path(text, {0, 0, side, side});
    ASSERT_TRUE(path) << text;
    const Grid g = read_grid(*path, side);
    const int scale = 4, quiet = 4, n = (g.n + 2 * quiet) * scale;
    std::string pgm = "P5\n" + std::to_string(n) + " " + std::to_string(n) + "\n255\n";
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const int mx = x / scale - quiet, my = y / scale - quiet;
        const bool dark = mx >= 0 && my >= 0 && mx < g.n && my < g.n && g.dark[std::size_t(my)][std::size_t(mx)];
        pgm.push_back(dark ? '\0' : '\xFF');
      }
    }
    const auto file = std::filesystem::temp_directory_path() / ("qv_qr_" + std::to_string(::getpid()) + ".pgm");
    { std::ofstream(file, std::ios::binary) << pgm; }
    std::string got;
    if (FILE* p = ::popen(("zbarimg --raw -q " + file.string() + " 2>/dev/null").c_str(), "r")) {
      char buf[512];
      while (const std::size_t k = std::fread(buf, 1, sizeof buf, p)) got.append(buf, k);
      ::pclose(p);
    }
    std::filesystem::remove(file);
    EXPECT_EQ(got, text + "\n") << text;
  }
}

// The error-correction level and mask as the symbol itself records them: the 15 format bits beside
// the top-left finder pattern (bits 0-5 down column 8, bit 6 at row 7, bit 7 at (8, 8), bit 8 at
// column 7 of row 8, bits 9-14 leftwards along row 8), masked with 0x5412; the top five give the
// level (M 0, L 1, H 2, Q 3) and the mask. "abc" fits version 1 at level H, so the level is raised
// from M to H, and the standard penalty choice picks mask 1.
TEST(QrPath, FormatBitsRecordLevelAndMask) {
  const auto path = qr::qr_path("abc", {0, 0, 100, 100});
  ASSERT_TRUE(path);
  const Grid g = read_grid(*path, 100);
  ASSERT_EQ(g.n, 21);
  auto dark = [&](int x, int y) { return g.dark[std::size_t(y)][std::size_t(x)] ? 1 : 0; };
  int bits = 0;
  for (int i = 0; i <= 5; ++i) bits |= dark(8, i) << i;
  bits |= dark(8, 7) << 6;
  bits |= dark(8, 8) << 7;
  bits |= dark(7, 8) << 8;
  for (int i = 9; i < 15; ++i) bits |= dark(14 - i, 8) << i;
  const int data = (bits ^ 0x5412) >> 10;
  EXPECT_EQ(data >> 3, 2) << "level H";
  EXPECT_EQ(data & 7, 1) << "mask";
}

}  // namespace
}  // namespace qv
