/*
 * Checks the record of which texels of an image are opaque, kept as one run per row and updated
 * from the texels of each write. A table of small images written as text pins down the exact box a
 * query finds, including how runs are cut, joined and chosen between. A second test makes random
 * writes into both the record and a plain copy of the image, then holds each box found against
 * that copy.
 */
#include "kit/detail/opaque_rows.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace qv::ui::detail {
namespace {

constexpr Color32 kPaper{255, 255, 255, 255};
constexpr Color32 kEdge{128, 128, 128, 128};  // a soft edge's texel, half covered
constexpr Color32 kClear{0, 0, 0, 0};

// An image's rows written as text: '#' opaque, '+' half covered, '.' clear.
std::vector<Color32> pixels_of(const std::vector<std::string>& rows) {
  // The rows are laid end to end with no padding.
  std::vector<Color32> out;
  for (const std::string& row : rows) {
    for (const char c : row) out.push_back(c == '#' ? kPaper : c == '+' ? kEdge : kClear);
  }
  return out;
}

using Box = std::optional<std::array<std::uint32_t, 4>>;

// A patch with its top left texel at (x, y). The rows must be of one length and at least one must
// be given, since the width passed on is that of the first.
struct Write {
  std::uint32_t x, y;
  std::vector<std::string> rows;
};

// Each case: the image's height, the writes in order, a query and the box it finds.
struct Case {
  const char* what;
  std::uint32_t height;
  std::vector<Write> writes;
  // Left, top, right, bottom, the last two exclusive: {3, 2, 5, 3} is columns 3 and 4 of row 2.
  std::array<std::uint32_t, 4> query;
  Box box;
};

TEST(OpaqueRows, FindsTheOpaqueBoxTheWritesLeave) {
  // Rows without a run are trimmed at the top and bottom of a query but not between others: the
  // paper in its soft edge has runs only in rows 2 and 3, columns 2 to 5, and gives {2, 2, 6, 4},
  // while a clear row between two opaque ones gives no box. In the cut by "#.#" at column 2, texel
  // 3 turns clear, leaving 0 to 2 and 4 to 7, and the longer right part is kept.
  const std::vector<Case> cases = {
      {"nothing written", 4, {}, {0, 0, 8, 4}, std::nullopt},
      {"paper within its soft edge", 5,
       {{0, 0, {"........", ".++++++.", ".+####+.", ".+####+.", ".++++++."}}},
       {0, 0, 8, 5}, std::array<std::uint32_t, 4>{2, 2, 6, 4}},
      {"a query inside the paper", 5,
       {{0, 0, {"........", ".++++++.", ".+####+.", ".+####+.", ".++++++."}}},
       {3, 2, 5, 3}, std::array<std::uint32_t, 4>{3, 2, 5, 3}},
      {"a clear texel splits a row: the longer run kept", 1,
       {{0, 0, {"##.#####"}}},
       {0, 0, 8, 1}, std::array<std::uint32_t, 4>{3, 0, 8, 1}},
      {"a patch of paper inside the paper keeps the run", 1,
       {{0, 0, {"########"}}, {2, 0, {"###"}}},
       {0, 0, 8, 1}, std::array<std::uint32_t, 4>{0, 0, 8, 1}},
      {"a patch with ink of some clear texels cuts the run there", 1,
       {{0, 0, {"########"}}, {2, 0, {"#.#"}}},
       {0, 0, 8, 1}, std::array<std::uint32_t, 4>{4, 0, 8, 1}},
      {"a patch of paper meeting the run on its left joins it", 1,
       {{0, 0, {"###....."}}, {3, 0, {"###"}}},
       {0, 0, 8, 1}, std::array<std::uint32_t, 4>{0, 0, 6, 1}},
      {"a patch of paper meeting the run on its right joins it", 1,
       {{0, 0, {".....###"}}, {2, 0, {"###"}}},
       {0, 0, 8, 1}, std::array<std::uint32_t, 4>{2, 0, 8, 1}},
      {"of two runs as long, the first kept", 1,
       {{0, 0, {"##....##"}}},
       {0, 0, 8, 1}, std::array<std::uint32_t, 4>{0, 0, 2, 1}},
      {"a patch apart from the run does not join it", 1,
       {{0, 0, {"###....."}}, {4, 0, {"##"}}},
       {0, 0, 8, 1}, std::array<std::uint32_t, 4>{0, 0, 3, 1}},
      {"a clear patch over a row's run leaves the other row", 2,
       {{0, 0, {"####", "####"}}, {0, 1, {"...."}}},
       {0, 0, 4, 2}, std::array<std::uint32_t, 4>{0, 0, 4, 1}},
      {"rows whose runs do not meet have no box", 2,
       {{0, 0, {"##..", "..##"}}},
       {0, 0, 4, 2}, std::nullopt},
      {"a row with no run between others has no box", 3,
       {{0, 0, {"####", "....", "####"}}},
       {0, 0, 4, 3}, std::nullopt},
      {"sixty texels of paper and one edge texel, read four at a time", 1,
       {{0, 0, {"+" + std::string(60, '#') + "+++"}}},
       {0, 0, 64, 1}, std::array<std::uint32_t, 4>{1, 0, 61, 1}},
      {"a query past the image's rows finds nothing", 2,
       {{0, 0, {"####", "####"}}},
       {0, 0, 4, 3}, std::nullopt},
  };
  for (const Case& c : cases) {
    OpaqueRows rows;
    rows.reset(c.height);
    for (const Write& w : c.writes) {
      const std::vector<Color32> p = pixels_of(w.rows);
      rows.note(w.x, w.y, static_cast<std::uint32_t>(w.rows[0].size()), static_cast<std::uint32_t>(w.rows.size()), p.data());
    }
    EXPECT_EQ(rows.box_within(c.query[0], c.query[1], c.query[2], c.query[3]), c.box) << c.what;
  }
}

// Random writes into an image kept beside it: every box found holds opaque texels alone, and a row
// written opaque whole is known so.
TEST(OpaqueRows, EveryBoxFoundIsOpaqueAfterRandomWrites) {
  constexpr std::uint32_t kWidth = 37, kHeight = 11;
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    // Starts clear to match a record just reset, which knows of no opaque texel.
    std::vector<Color32> image(kWidth * kHeight, kClear);
    OpaqueRows rows;
    rows.reset(kHeight);
    for (int step = 0; step < 30; ++step) {
      const std::uint32_t x = rng() % kWidth, y = rng() % kHeight;
      // The size is drawn from what is left beyond the corner, so a patch is never empty and never
      // leaves the image: x = 30 allows widths 1 to 7.
      const std::uint32_t w = 1 + rng() % (kWidth - x), h = 1 + rng() % (kHeight - y);
      const int kind = static_cast<int>(rng() % 3);  // paper, paper with specks, clear
      std::vector<Color32> patch(w * h, kind == 2 ? kClear : kPaper);
      if (kind == 1) {
        // The same texel may be drawn more than once, so a patch gets one to three specks.
        for (int k = 0; k < 3; ++k) patch[rng() % patch.size()] = kEdge;
      }
      rows.note(x, y, w, h, patch.data());
      for (std::uint32_t r = 0; r < h; ++r) {
        // The copy takes the same patch at the same place as the record, so the two describe one
        // image when the queries below compare them.
        for (std::uint32_t i = 0; i < w; ++i) image[(y + r) * kWidth + x + i] = patch[r * w + i];
      }
      for (int q = 0; q < 5; ++q) {
        const std::uint32_t qx = rng() % kWidth, qy = rng() % kHeight;
        const std::uint32_t qx1 = qx + 1 + rng() % (kWidth - qx), qy1 = qy + 1 + rng() % (kHeight - qy);
        const Box box = rows.box_within(qx, qy, qx1, qy1);
        // Finding no box is accepted, even where opaque texels exist: a row keeps a single run, so
        // the record may know less than the image holds. What it must not do is claim a texel that
        // isn't opaque.
        if (!box) continue;
        const auto [bx0, by0, bx1, by1] = *box;
        // A box found must hold at least one texel and lie within the query.
        ASSERT_TRUE(qx <= bx0 && bx0 < bx1 && bx1 <= qx1 && qy <= by0 && by0 < by1 && by1 <= qy1) << "seed " << seed;
        for (std::uint32_t yy = by0; yy < by1; ++yy) {
          for (std::uint32_t xx = bx0; xx < bx1; ++xx) {
            ASSERT_EQ(image[yy * kWidth + xx].a, 255) << "seed " << seed << " step " << step << " at " << xx << "," << yy;
          }
        }
      }
      // Only a patch starting at column 0 can be this wide. It covers its rows whole, so whatever
      // runs they had before, each must now be known from edge to edge.
      if (kind == 0 && w == kWidth) {
        for (std::uint32_t r = 0; r < h; ++r) {
          EXPECT_EQ(rows.run(y + r), (std::pair<std::uint32_t, std::uint32_t>{0, kWidth})) << "seed " << seed;
        }
      }
    }
  }
}

}  // namespace
}  // namespace qv::ui::detail
