/*
 * Checks that embedded_icc returns a profile's exact bytes, or nothing at all when the container
 * is inconsistent. One test has ImageMagick's convert tag real files, and needs that program and
 * the system profile at the path below. The other joins JPEG, PNG, TIFF and WebP bytes in memory,
 * with lengths and sequence numbers that may be false.
 */
#include "base/tests/read_stream.hpp"
#include "images/icc.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "test/source_dir.hpp"
#include "base/tests/tool_util.hpp"

namespace qv::images {
namespace {

using namespace std::string_literals;

std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return ::qv::test::read_stream_bytes(in);
}

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// Files ImageMagick tags with a profile give back that profile's bytes; untagged files none.
TEST(EmbeddedIcc, FilesOfEveryKindGiveTheirProfile) {
  const std::string profile = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
  const std::vector<std::uint8_t> expected = read_bytes(profile);
  // Without the installed profile the comparisons below would have nothing meaningful to match, so
  // the test stops here.
  ASSERT_FALSE(expected.empty());
  const std::string source = std::string(QV_SOURCE_DIR) + "/libs/images/tests/data/png_rgb8.png";
  for (const char* ext : {"png", "jpg", "tif", "webp"}) {
    SCOPED_TRACE(ext);
    const std::string out = (qv::test::temp_dir() / ("tagged."s + ext)).string();
    qv::test::run("convert " + source + " -profile " + profile + " " + out);
    EXPECT_EQ(embedded_icc(read_bytes(out)), expected);
    const std::string plain = (qv::test::temp_dir() / ("plain."s + ext)).string();
    qv::test::run("convert " + source + " -strip " + plain);
    EXPECT_EQ(embedded_icc(read_bytes(plain)), std::nullopt);
  }
}

// Builds one JPEG profile segment. The signature with its zero byte, seq and count take 14 bytes,
// and the length field counts itself but not the marker: for "A" that is 14 + 1 + 2 = 17.
// extra_length makes the segment claim bytes it does not have.
std::string app2(int seq, int count, const std::string& data, int extra_length = 0) {
  const std::string body = "ICC_PROFILE\0"s + char(seq) + char(count) + data;
  const std::size_t n = body.size() + 2 + static_cast<std::size_t>(extra_length);
  return "\xFF\xE2"s + char(n >> 8) + char(n & 0xFF) + body;
}

// Writes claimed as the big-endian length, whatever data really holds. "CRC!" is no real checksum,
// and since the good iCCP case is still read, the checksum plays no part.
std::string png_chunk(const std::string& type, const std::string& data, std::uint32_t claimed) {
  std::string out;
  for (int i = 3; i >= 0; --i) out += char((claimed >> (8 * i)) & 0xFF);
  return out + type + data + "CRC!";
}

std::string deflated(const std::string& data) {
  // compressBound gives the worst-case size, and compress then sets n to the length it used.
  // Without the resize the stream would be followed by stray zero bytes.
  uLongf n = compressBound(data.size());
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()), data.size());
  out.resize(n);
  return out;
}

TEST(EmbeddedIcc, ChainsAndLengthsThatLieGiveNothing) {
  const std::string soi = "\xFF\xD8", eoi = "\xFF\xD9", png = "\x89PNG\r\n\x1a\n";
  // An iCCP chunk holds a name, its terminating zero, a zero for the compression method, then the
  // zlib stream.
  const std::string iccp = "name\0\0"s + deflated("profile");
  // One byte over the limit once inflated, yet small in the file, so only a check on the inflated
  // size can stop it.
  const std::string bomb = "name\0\0"s + deflated(std::string(kMaxIccBytes + 1, 'x'));
  // JPEG parts are joined by sequence number, not file order: B then A gives "AB". A gap, a repeat
  // or differing counts lose the whole profile. In the inline TIFF case the three bytes fit the
  // tag's four-byte value field, so they are stored there instead of an offset.
  const struct {
    const char* what;
    std::string file;
    std::optional<std::string> icc;
  } cases[] = {
      {"JPEG chunks joined in sequence", soi + app2(2, 2, "B") + app2(1, 2, "A") + eoi, "AB"},
      {"JPEG chunk missing", soi + app2(1, 3, "A") + app2(3, 3, "C") + eoi, std::nullopt},
      {"JPEG chunk twice", soi + app2(1, 2, "A") + app2(1, 2, "A") + eoi, std::nullopt},
      {"JPEG counts disagree", soi + app2(1, 2, "A") + app2(2, 3, "B") + eoi, std::nullopt},
      {"JPEG sequence 0", soi + app2(0, 1, "A") + eoi, std::nullopt},
      {"JPEG segment past the file", soi + app2(1, 1, "A", 1000), std::nullopt},
      {"JPEG segment shorter than its header", soi + "\xFF\xE2\x00\x01"s + eoi, std::nullopt},
      {"PNG iCCP", png + png_chunk("iCCP", iccp, static_cast<std::uint32_t>(iccp.size())), "profile"},
      {"PNG iCCP past the file", png + png_chunk("iCCP", iccp, 0xFFFFFFF0u), std::nullopt},
      {"PNG iCCP inflating past the limit", png + png_chunk("iCCP", bomb, static_cast<std::uint32_t>(bomb.size())),
       std::nullopt},
      {"PNG iCCP not zlib", png + png_chunk("iCCP", "name\0\0garbage"s, 13), std::nullopt},
      {"PNG iCCP without a name", png + png_chunk("iCCP", "\0\0"s + deflated("p"), 2 + static_cast<std::uint32_t>(deflated("p").size())), std::nullopt},
      {"TIFF tag past the file", "II*\0\x08\0\0\0\x01\0\x73\x87\x07\0\xFF\xFF\0\0\x10\0\0\0"s, std::nullopt},
      {"TIFF IFD past the file", "II*\0\xFF\xFF\0\0"s, std::nullopt},
      {"TIFF tag inline", "MM\0*\0\0\0\x08\0\x01\x87\x73\0\x07\0\0\0\x03XYZ\0"s, "XYZ"},
      {"WebP chunk past the file", "RIFF\0\0\0\0WEBPICCP\xFF\xFF\0\0abc"s, std::nullopt},
      {"WebP ICCP", "RIFF\0\0\0\0WEBPVP8X\x0A\0\0\0"s + std::string(10, '\0') + "ICCP\x03\0\0\0abc"s, "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::vector<std::uint8_t>> got = embedded_icc(bytes_of(c.file));
    if (c.icc) {
      ASSERT_TRUE(got);
      EXPECT_EQ(std::string(got->begin(), got->end()), *c.icc);
    } else {
      EXPECT_EQ(got, std::nullopt);
    }
  }
}

}  // namespace
}  // namespace qv::images
