#include "images/eps.hpp"

#include <gtest/gtest.h>

#include <string>

#include "corpus.hpp"

namespace qv::images::eps {
namespace {

using namespace std::string_literals;
using test::span_of;

TEST(IsEps, HeaderLineOrDosMagic) {
  const struct {
    const char* what;
    std::string bytes;
    bool eps;
  } cases[] = {
      {"EPSF header", "%!PS-Adobe-3.0 EPSF-3.0\n", true},
      {"DOS magic alone", "\xc5\xd0\xd3\xc6"s, true},
      {"three bytes of DOS magic", "\xc5\xd0\xd3"s, false},
      {"PostScript without EPSF", "%!PS-Adobe-3.0\n%%Pages: 1\n", false},
      {"EPSF past byte 64", "%!PS-Adobe-3.0" + std::string(60, ' ') + "EPSF-3.0\n", false},
      {"EPSF ending at byte 64", "%!PS-Adobe-3.0" + std::string(46, ' ') + "EPSF", true},
      {"nine bytes", "%!PS-Adob", false},
      {"indented header", " %!PS-Adobe-3.0 EPSF-3.0\n", false},
      {"PDF", "%PDF-1.4 EPSF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_eps(span_of(c.bytes)), c.eps) << c.what;
}

// A DOS EPS file: the 30-byte header pointing at the PostScript section that follows it, with the
// offset and length as given.
std::string dos_eps(const std::string& postscript, std::uint32_t offset, std::uint32_t length) {
  std::string h = "\xc5\xd0\xd3\xc6"s;
  for (std::uint32_t v : {offset, length, 0u, 0u, 0u, 0u}) {
    for (int s = 0; s < 32; s += 8) h += static_cast<char>((v >> s) & 0xff);
  }
  h += "\xff\xff"s;  // checksum
  return h + postscript;
}

TEST(BoundingBox, CommentSearch) {
  const std::string head = "%!PS-Adobe-3.0 EPSF-3.0\n";
  const std::string padding = "%" + std::string(70000, 'x') + "\n";
  const struct {
    const char* what;
    std::string text;
    std::optional<BoundingBox> box;
  } cases[] = {
      {"plain box", head + "%%BoundingBox: 0 0 612 792\n", BoundingBox{0, 0, 612, 792}},
      {"x0 not below x1, then a valid line", head + "%%BoundingBox: 10 10 10 20\n%%BoundingBox: 1 2 3 4\n",
       BoundingBox{1, 2, 3, 4}},
      {"the high-resolution box wins, even later",
       head + "%%BoundingBox: 0 0 612 792\n%%HiResBoundingBox: 0.5 0.25 611.5 791.75\n",
       BoundingBox{0.5, 0.25, 611.5, 791.75}},
      {"invalid high-resolution box", head + "%%HiResBoundingBox: 5 5 1 1\n%%BoundingBox: 0 0 10 10\n",
       BoundingBox{0, 0, 10, 10}},
      {"five numbers", head + "%%BoundingBox: 0 0 612 792 5\n", std::nullopt},
      {"four numbers and a word", head + "%%BoundingBox: 0 0 612 792 points\n", BoundingBox{0, 0, 612, 792}},
      {"deferred to the trailer", head + "%%BoundingBox: (atend)\nshowpage\n%%Trailer\n%%BoundingBox: 1 1 9 9\n",
       BoundingBox{1, 1, 9, 9}},
      {"indented key", head + "  %%BoundingBox: 0 0 612 792\n", std::nullopt},
      {"carriage-return line ends, key not first", "%!PS-Adobe-3.0 EPSF-3.0\r%%BoundingBox: 0 0 612 792\r",
       std::nullopt},
      {"carriage-return line ends, key first: the rest of the file is its remainder",
       "%%BoundingBox: 0 0 612 792\r%%Pages: 1\r", std::nullopt},
      {"carriage-return line ends, box alone", "%%BoundingBox: 0 0 612 792\r\r", BoundingBox{0, 0, 612, 792}},
      {"CRLF line ends", head + "%%BoundingBox: 0 0 612 792\r\n", BoundingBox{0, 0, 612, 792}},
      {"no space after the colon, signs and exponents", head + "%%BoundingBox:-1 +2 3e1 4.5\n",
       BoundingBox{-1, 2, 30, 4.5}},
      {"tabs and no-break spaces", head + "%%BoundingBox:\t0\xc2\xa0" "0 5\t6\n", BoundingBox{0, 0, 5, 6}},
      {"not a number", head + "%%BoundingBox: 0 0 0x10 10\n", std::nullopt},
      {"infinite corner", head + "%%BoundingBox: -inf 0 10 10\n", std::nullopt},
      {"beyond 64 KiB", head + padding + "%%BoundingBox: 0 0 10 10\n", std::nullopt},
      {"no box", head + "%%Title: x\n", std::nullopt},
  };
  for (const auto& c : cases) {
    auto box = bounding_box(span_of(c.text));
    ASSERT_EQ(box.has_value(), c.box.has_value()) << c.what;
    if (box) {
      EXPECT_EQ(*box, *c.box) << c.what;
    }
  }
}

TEST(BoundingBox, DosHeaderSection) {
  const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\n";
  const auto size = static_cast<std::uint32_t>(ps.size());
  EXPECT_EQ(bounding_box(span_of(dos_eps(ps, 30, size))), (BoundingBox{0, 0, 100, 50}));
  // Only the section counts: a box after it is not searched.
  EXPECT_FALSE(bounding_box(span_of(dos_eps(ps, 30, 20))));
  // A section running past the file: no text at all.
  EXPECT_FALSE(bounding_box(span_of(dos_eps(ps, 30, size + 1))));
  EXPECT_FALSE(bounding_box(span_of(dos_eps(ps, 0xffffffff, 2))));
  // A header cut before its length field.
  EXPECT_FALSE(bounding_box(span_of("\xc5\xd0\xd3\xc6\x1e\x00\x00\x00"s)));
}

}  // namespace
}  // namespace qv::images::eps
