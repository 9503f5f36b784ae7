/*
 * Exercises ICC profile reading and colour conversion on profiles from disk and on tags assembled
 * byte by byte. Bytes go either through parse, which throws on refusal, or through error_of, which
 * gives text for success and failure alike, so that a refusal can be compared as a string. Damaged
 * inputs start from a good profile with a tag swapped or a few bytes overwritten. Converted
 * colours are held against numbers worked out elsewhere, within small tolerances. The last test
 * shares one profile between threads without a lock.
 */
#include "color/icc_profile.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "icc_fixtures.hpp"

namespace qv::cms {
namespace {

using test::Bytes;
using test::kGsIccDir;
using test::kIccDir;
using test::read_file;

// A refusal becomes an exception carrying the reader's message, which GoogleTest reports as a
// failure of the running test, so callers use the result without checking it.
IccProfile parse(const Bytes& bytes, std::optional<std::string> name = std::nullopt) {
  auto p = IccProfile::from_bytes(std::move(name), bytes);
  if (!p) throw std::runtime_error(p.error().message());
  return std::move(*p);
}

// Success yields text too, for example "accepted as Gray", so one string comparison tells
// acceptance from refusal and shows the reason when a test fails.
std::string error_of(const Bytes& bytes) {
  auto p = IccProfile::from_bytes(std::nullopt, bytes);
  return p ? "accepted as " + p->name() : p.error().message();
}

// Has to return void, because ASSERT_TRUE leaves by a bare return. That ends this helper alone: an
// empty result is reported and not dereferenced, while the calling test goes on.
void expect_rgb_near(const std::optional<Rgb3>& got, Rgb3 want, float tol, const std::string& what) {
  ASSERT_TRUE(got.has_value()) << what;
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR((*got)[i], want[i], tol) << what << " channel " << i;
}

TEST(IccProfile, ReadsDebianProfilesWithKindAndName) {
  struct Case {
    std::string path;
    ProfileKind::Value kind;
    std::string name;
  };
  const Case cases[] = {
      {kIccDir + "sRGB.icc", ProfileKind::Rgb, "sRGB"},
      {kIccDir + "compatibleWithAdobeRGB1998.icc", ProfileKind::Rgb, "Compatible with Adobe RGB (1998)"},
      {kIccDir + "CineonLog_M.icc", ProfileKind::Rgb, "CineonLog M"},  // trailing space trimmed
      {kIccDir + "Gray.icc", ProfileKind::Gray, "Gray"},
      {kGsIccDir + "default_cmyk.icc", ProfileKind::Cmyk, "Artifex CMYK SWOP Profile"},  // 'desc'
      {kGsIccDir + "ps_cmyk.icc", ProfileKind::Cmyk, "Artifex PS CMYK Profile"},         // 'mluc'
      {kGsIccDir + "ps_gray.icc", ProfileKind::Gray, "Artifex PS Gray Profile"},
      {kGsIccDir + "rommrgb.icc", ProfileKind::Rgb, "Artifex Software ROMMRGB ICC"},
  };
  for (const Case& c : cases) {
    const IccProfile p = parse(read_file(c.path));
    EXPECT_EQ(p.kind(), c.kind) << c.path;
    EXPECT_EQ(p.channels(), ProfileKind(c.kind).channels()) << c.path;
    EXPECT_EQ(p.name(), c.name) << c.path;
    EXPECT_TRUE(p.usable()) << c.path;
  }
  // A name passed in wins over the one stored in the profile, which is "sRGB" according to the
  // table above.
  EXPECT_EQ(parse(read_file(kIccDir + "sRGB.icc"), "Given").name(), "Given");
}

TEST(IccProfile, RefusesColourSpacesOtherThanRgbCmykGray) {
  // ICC signatures have four characters, so XYZ is stored with a trailing space that the message
  // drops.
  EXPECT_EQ(error_of(read_file(kGsIccDir + "lab.icc")), "unsupported: profile colour space Lab is not RGB, CMYK or Gray");
  EXPECT_EQ(error_of(read_file(kIccDir + "LCMSXYZI.ICM")), "unsupported: profile colour space XYZ is not RGB, CMYK or Gray");
  EXPECT_EQ(error_of(read_file(kIccDir + "ITULab.icc")), "unsupported: profile colour space Lab is not RGB, CMYK or Gray");
}

TEST(IccProfile, RefusesProfilesOverTheSizeLimits) {
  // The limit is exclusive: 10 * 1024 * 1024 is 10485760, and a profile of just that size is
  // refused.
  EXPECT_EQ(error_of(Bytes(10 * 1024 * 1024, 0)),
            "invalid ICC profile: profile of 10485760 bytes is too large (profiles must be smaller than 10485760 bytes)");
  // One byte under the limit is for the engine to judge, and it finds no profile there.
  const std::string under = error_of(Bytes(10 * 1024 * 1024 - 1, 0));
  // rfind with start 0 can match at the front alone, so this is a starts-with test. The rest of
  // the message is left open, except that it must not speak of size.
  EXPECT_EQ(under.rfind("invalid ICC profile: ", 0), 0u) << under;
  EXPECT_EQ(under.find("too large"), std::string::npos) << under;

  // A tone curve one entry over the limit; one of exactly 40,000 entries is accepted.
  auto curve = [](std::uint32_t n) {
    Bytes b;
    test::append_text(b, "curv");
    test::append_u32(b, 0);
    test::append_u32(b, n);
    // A rising ramp: for n = 40001 the last index, 40000, gives 40000 * 65535 / 40000 = 65535. n
    // has to be at least 2, since n - 1 is the divisor.
    for (std::uint32_t i = 0; i < n; ++i) test::append_u16(b, std::uint16_t(i * 65535ull / (n - 1)));
    return b;
  };
  const Bytes gray = read_file(kIccDir + "Gray.icc");
  EXPECT_EQ(error_of(test::with_tag_data(gray, "kTRC", curve(40001))),
            "invalid ICC profile: tone curve of 40001 entries exceeds the limit of 40000");
  EXPECT_EQ(error_of(test::with_tag_data(gray, "kTRC", curve(40000))), "accepted as Gray");

  // Colour lookup tables: a lut16 header claiming a 255-point 4-D grid, an lutAtoB CLUT of 60^4 x 3,
  // and a float CLUT element of 255^3 x 3. The tables need not even be present.
  const Bytes cmyk = read_file(kGsIccDir + "ps_cmyk.icc");
  Bytes mft2;
  test::append_text(mft2, "mft2");
  test::append_u32(mft2, 0);
  // Four inputs, three outputs, 255 grid points and a padding byte claim 255^4 * 3 = 12684751875
  // entries. That is more than 32 bits can count, so the reader needs a wider type to report it
  // correctly.
  mft2.insert(mft2.end(), {4, 3, 255, 0});
  // Zeros up to byte 52 complete the fixed lut16 header; no curve or grid data follows.
  mft2.resize(52);
  EXPECT_EQ(error_of(test::with_tag_data(cmyk, "A2B0", mft2)),
            "invalid ICC profile: colour lookup table of 12684751875 entries exceeds the limit of 10000000");
  Bytes mab;
  test::append_text(mab, "mAB ");
  test::append_u32(mab, 0);
  mab.insert(mab.end(), {4, 3, 0, 0});
  // Offsets of the B curves, matrix, M curves, CLUT and A curves, where zero means absent. The
  // CLUT starts at 32, behind the first 12 bytes and the 20 of this list.
  for (std::uint32_t off : {0u, 0u, 0u, 32u, 0u}) test::append_u32(mab, off);
  // Sixteen bytes of grid sizes, of which four count for four inputs, then the precision and
  // padding: 60^4 * 3 = 38880000.
  mab.insert(mab.end(), {60, 60, 60, 60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0});
  EXPECT_EQ(error_of(test::with_tag_data(cmyk, "A2B0", mab)),
            "invalid ICC profile: colour lookup table of 38880000 entries exceeds the limit of 10000000");
  Bytes mpet;
  test::append_text(mpet, "mpet");
  test::append_u32(mpet, 0);
  test::append_u16(mpet, 3);
  test::append_u16(mpet, 3);
  test::append_u32(mpet, 1);
  // The fields up to and including this offset and size take 4 + 4 + 2 + 2 + 4 + 8 = 24 bytes, so
  // the element begins right behind them.
  test::append_u32(mpet, 24);  // element offset
  test::append_u32(mpet, 28);  // element size
  test::append_text(mpet, "clut");
  test::append_u32(mpet, 0);
  test::append_u16(mpet, 3);
  test::append_u16(mpet, 3);
  // With these 16 grid sizes the element has 12 + 16 = 28 bytes, and 255^3 * 3 is 49744125. Three
  // inputs do not suit a CMYK profile, yet the size is what gets reported.
  mpet.insert(mpet.end(), {255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(error_of(test::with_tag_data(cmyk, "A2B0", mpet)),
            "invalid ICC profile: colour lookup table of 49744125 entries exceeds the limit of 10000000");
}

TEST(IccProfile, PreScanWorkIsBoundedByTheProfileSize) {
  const Bytes cmyk = read_file(kGsIccDir + "ps_cmyk.icc");
  // Shared blocks are read once: the pre-scan passes the profile on to the engine.
  const std::string shared = error_of(test::with_tag_data(cmyk, "A2B0", test::tangled_mpet(1000, 1000, 1000, false)));
  // Just this one refusal is ruled out; what the engine then makes of the tag is left open.
  EXPECT_EQ(shared.find("too many times"), std::string::npos) << shared;
  // Distinct blocks over the same bytes: refused once the reading passes the budget.
  EXPECT_EQ(error_of(test::with_tag_data(cmyk, "A2B0", test::tangled_mpet(8, 4000, 2000, true))),
            "invalid ICC profile: profile tables refer to the same data too many times");
}

TEST(IccProfile, RefusesDamagedProfilesWithTheEnginesWords) {
  const Bytes good = read_file(kGsIccDir + "default_cmyk.icc");
  Bytes bad_magic = good;
  // Byte 36 begins the "acsp" signature that marks an ICC profile.
  bad_magic[36] = 'x';
  Bytes huge_directory = good;
  // The tag count stands right behind the 128-byte header; this claims 4294967295 tags.
  test::put_u32(huge_directory, 128, 0xFFFFFFFFu);
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"empty", {}},
      {"text", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'I', 'C', 'C'}},
      {"truncated", Bytes(good.begin(), good.begin() + 200)},
      {"header only", Bytes(good.begin(), good.begin() + 128)},
      {"bad magic", bad_magic},
      {"huge tag count", huge_directory},
  };
  for (const auto& [what, bytes] : cases) {
    const std::string message = error_of(bytes);
    EXPECT_EQ(message.rfind("invalid ICC profile: ", 0), 0u) << what << ": " << message;
    EXPECT_GT(message.size(), std::string("invalid ICC profile: ").size()) << what;
  }
  // A table the engine cannot read is found when a transform is built: the profile parses, but no
  // transform to sRGB exists and conversions give nothing.
  Bytes broken = good;
  // A directory entry holds signature, offset and size, so entry + 4 tells where the tag's data
  // lies. Overwriting the first four bytes there spoils the type signature and leaves the
  // directory intact.
  test::put_u32(broken, test::get_u32(broken, test::tag_entry(broken, "A2B1") + 4), test::sig("junk"));
  test::put_u32(broken, test::get_u32(broken, test::tag_entry(broken, "A2B0") + 4), test::sig("junk"));
  const IccProfile p = parse(broken);
  EXPECT_FALSE(p.usable());
  EXPECT_FALSE(p.to_srgb(std::array<float, 4>{0, 0, 0, 0}, Intent::RelativeColorimetric).has_value());
}

TEST(IccProfile, NamesFromTheDescriptionTag) {
  using test::desc_tag;
  using test::mluc_tag;
  const Bytes base = read_file(kGsIccDir + "ps_cmyk.icc");
  struct Case {
    std::string what;
    Bytes tag;
    std::string name;
  };
  // The first two rows fix the order of trimming: NULs at the ends go first, then white space.
  // With the NULs outside, both layers disappear; with the spaces outside, the NUL step finds
  // nothing and the inner NULs survive, leaving 10 characters. The explicit lengths keep the NULs
  // in the std::string. U+3000 counts as white space, and a name left empty falls back to one made
  // from the kind.
  const Case cases[] = {
      {"NULs outside the spaces", desc_tag(std::string("\0 My Press \0", 12)), "My Press"},
      {"NULs inside the spaces", desc_tag(std::string(" \0My Press\0 ", 12)), std::string("\0My Press\0", 10)},
      {"ASCII empty, Unicode given", desc_tag(std::string("\0", 1), u"Uni Name"), "Uni Name"},
      {"English record wins", mluc_tag({{"de", "DE", u"Druck"}, {"en", "US", u"Press"}, {"fr", "FR", u"Presse"}}), "Press"},
      {"else the first record", mluc_tag({{"de", "DE", u"Druck"}, {"fr", "FR", u"Presse"}}), "Druck"},
      {"no records", mluc_tag({}), "Untitled Cmyk profile"},
      {"only white space", mluc_tag({{"en", "US", u" \u3000\t"}}), "Untitled Cmyk profile"},
      {"non-BMP text", mluc_tag({{"en", "US", u"Ink \U0001F5A8"}}), "Ink \U0001F5A8"},
      {"plain text", test::text_tag(std::string("Plain name\0", 11)), "Plain name"},
      {"Latin-1 ASCII", desc_tag("Caf\xe9\0"), "Caf\u00e9"},
      {"UTF-8 ASCII", desc_tag("Caf\xc3\xa9\0"), "Caf\u00e9"},
      // Not UTF-8, so read as Latin-1: names the JSON writer would refuse must not get through.
      {"encoded surrogate", desc_tag("A\xed\xa0\x80\0"), "A\u00ed\u00a0\u0080"},
      {"overlong slash", desc_tag("A\xc0\xaf\0"), "A\u00c0\u00af"},
      {"overlong three bytes", desc_tag("A\xe0\x80\xaf\0"), "A\u00e0\u0080\u00af"},
      {"lead byte F5", desc_tag("A\xf5\x80\x80\x80\0"), "A\u00f5\u0080\u0080\u0080"},
      {"past U+10FFFF", desc_tag("A\xf4\x90\x80\x80\0"), "A\u00f4\u0090\u0080\u0080"},
  };
  // In the malformed rows each byte becomes one character. Decoded leniently, C0 AF would be a
  // slash, ED A0 80 the surrogate U+D800 and F4 90 80 80 the value 0x110000.
  for (const Case& c : cases) {
    EXPECT_EQ(parse(test::with_tag_data(base, "desc", c.tag)).name(), c.name) << c.what;
  }
  // A missing tag leads to the same fallback as an empty one, and a name from the caller replaces
  // it.
  EXPECT_EQ(parse(test::without_tag(base, "desc")).name(), "Untitled Cmyk profile");
  EXPECT_EQ(parse(test::without_tag(read_file(kIccDir + "Gray.icc"), "desc")).name(), "Untitled Gray profile");
  EXPECT_EQ(parse(test::without_tag(base, "desc"), "Named").name(), "Named");
}

// Expected values were produced by Little CMS's own transicc 2.14 on the same Debian profiles,
// unoptimised and unbounded (-c0 -n, intent with -t), inputs 0..255 for RGB and 0..100 for CMYK,
// outputs divided by 255 or 100 and clamped to 0..1 as the conversions clamp, e.g.
//   printf '20 40 60 10\n' | transicc -c0 -n -t1 -i ghostscript/default_cmyk.icc -o '*sRGB'
TEST(IccProfile, TransformsAgreeWithTransicc) {
  // The cases below hold pointers to these profiles, so the profiles have to outlive the loop.
  const IccProfile swop = parse(read_file(kGsIccDir + "default_cmyk.icc"));
  const IccProfile ps = parse(read_file(kGsIccDir + "ps_cmyk.icc"));
  const IccProfile adobe_file = parse(read_file(kIccDir + "compatibleWithAdobeRGB1998.icc"));
  struct ToSrgb {
    const IccProfile* profile;
    // A vector, because the length is under test too: three values for CMYK are read as if the
    // fourth were 0, and a fourth value for RGB is ignored, even one as far out of range as 7.
    std::vector<float> in;
    Intent intent;
    Rgb3 out;
  };
  // Bare paper sets the intents apart: absolute colorimetric keeps its tint, about 0.88, 0.87,
  // 0.85, where a relative one maps it to white.
  const ToSrgb to_cases[] = {
      {&swop, {0.2f, 0.4f, 0.6f, 0.1f}, Intent::RelativeColorimetric, {0.740180f, 0.576313f, 0.435075f}},
      {&swop, {0.5f, 0.5f, 0.5f, 0.5f}, Intent::RelativeColorimetric, {0.358030f, 0.332021f, 0.323444f}},
      {&swop, {1, 0, 0, 0}, Intent::RelativeColorimetric, {0.000000f, 0.690079f, 0.939521f}},
      {&swop, {0.2f, 0.4f, 0.6f, 0.1f}, Intent::AbsoluteColorimetric, {0.646224f, 0.500834f, 0.361870f}},
      {&swop, {0, 0, 0, 0}, Intent::AbsoluteColorimetric, {0.880765f, 0.873460f, 0.846246f}},
      {&swop, {0, 0, 0}, Intent::AbsoluteColorimetric, {0.880765f, 0.873460f, 0.846246f}},  // padded
      {&ps, {0.2f, 0.4f, 0.6f, 0.1f}, Intent::RelativeColorimetric, {0.896058f, 0.735347f, 0.576145f}},
      {&adobe_file, {0.2f, 0.4f, 0.8f}, Intent::RelativeColorimetric, {0.000000f, 0.400628f, 0.816823f}},
      {&adobe_file, {200 / 255.0f, 150 / 255.0f, 100 / 255.0f, 7}, Intent::RelativeColorimetric,
       {0.851891f, 0.593755f, 0.380698f}},  // cut to three values
  };
  for (const ToSrgb& c : to_cases) {
    // 0.001 is about a quarter of an 8-bit step, 1/255 being about 0.0039.
    expect_rgb_near(c.profile->to_srgb(c.in, c.intent), c.out, 1e-3f, c.profile->name());
  }
  struct FromSrgb {
    Rgb3 in;
    Intent intent;
    Cmyk4 out;
  };
  const FromSrgb from_cases[] = {
      {{0.2f, 0.4f, 0.8f}, Intent::RelativeColorimetric, {0.852018f, 0.664164f, 0, 0}},
      {{128 / 255.0f, 128 / 255.0f, 128 / 255.0f}, Intent::RelativeColorimetric, {0.525261f, 0.451942f, 0.452064f, 0.096147f}},
      {{1, 0, 0}, Intent::Perceptual, {0, 1, 1, 0}},
  };
  for (const FromSrgb& c : from_cases) {
    const auto got = swop.from_srgb(c.in, c.intent);
    ASSERT_TRUE(got.has_value());
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR((*got)[i], c.out[i], 1e-3) << c.in[0] << " channel " << i;
  }
  // RGB results fill three channels; the fourth stays 0.
  const auto rgb = adobe_file.from_srgb({0.5f, 0.5f, 0.5f}, Intent::RelativeColorimetric);
  ASSERT_TRUE(rgb.has_value());
  EXPECT_NEAR((*rgb)[0], 0.496103f, 1e-3);  // transicc: 126.5062 of 255
  EXPECT_EQ((*rgb)[3], 0.0f);
}

// The engine's gray is a lightness; ours is ink. transicc gives sRGB 63.75 -> sgray 48.7807 (of 255).
TEST(IccProfile, GrayValuesAreInkCoverage) {
  const IccProfile gray = parse(read_file(kGsIccDir + "sgray.icc"));
  const float none[] = {0.0f};
  const float full[] = {1.0f};
  expect_rgb_near(gray.to_srgb(none, Intent::RelativeColorimetric), {1, 1, 1}, 1e-3f, "no ink");
  expect_rgb_near(gray.to_srgb(full, Intent::RelativeColorimetric), {0, 0, 0}, 1e-3f, "full ink");
  const auto back = gray.from_srgb({0.25f, 0.25f, 0.25f}, Intent::RelativeColorimetric);
  ASSERT_TRUE(back.has_value());
  // The input 0.25 is 63.75 of 255. The engine's lightness, 48.7807 / 255, is about 0.1913, so the
  // ink expected is 1 - 0.1913 = 0.8087.
  EXPECT_NEAR((*back)[0], 1.0f - 48.7807f / 255.0f, 1e-3);
}

TEST(IccProfile, BuiltInRgbSpaces) {
  struct Case {
    std::string name;
    Rgb3 in;
    Rgb3 srgb;
  };
  // Adobe RGB and ProPhoto against transicc on Debian's Adobe-compatible profile and ghostscript's
  // ROMM RGB profile; Display P3 against its primaries and sRGB's worked out by hand (both D65).
  const Case cases[] = {
      {"sRGB IEC61966-2.1", {0.2f, 0.4f, 0.8f}, {0.2f, 0.4f, 0.8f}},
      {"Adobe RGB (1998) compatible", {0.2f, 0.4f, 0.8f}, {0.000000f, 0.400628f, 0.816823f}},
      {"Adobe RGB (1998) compatible", {200 / 255.0f, 150 / 255.0f, 100 / 255.0f}, {0.851891f, 0.593755f, 0.380698f}},
      {"ProPhoto RGB", {0.2f, 0.4f, 0.8f}, {0.000000f, 0.508539f, 0.879509f}},
      {"ProPhoto RGB", {200 / 255.0f, 150 / 255.0f, 100 / 255.0f}, {0.989740f, 0.605849f, 0.424690f}},
      {"Display P3", {0.2f, 0.4f, 0.8f}, {0.104056f, 0.405932f, 0.827825f}},
      {"Display P3", {0.8f, 0.6f, 0.4f}, {0.836748f, 0.589605f, 0.363997f}},
      {"Display P3", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},
  };
  for (const Case& c : cases) {
    const auto p = icc::builtin_rgb(c.name);
    ASSERT_TRUE(p.has_value()) << c.name;
    EXPECT_EQ(p->name(), c.name);
    EXPECT_EQ(p->kind(), ProfileKind::Rgb);
    EXPECT_TRUE(p->usable()) << c.name;
    expect_rgb_near(p->to_srgb(c.in, Intent::RelativeColorimetric), c.srgb, 2e-3f, c.name);
    // Inside sRGB, there and back gives the colour again.
    if (c.srgb[0] > 0.01f) {
      // Rows whose red was clamped to 0 do not get here: Display P3 aside, the {0.2, 0.4, 0.8}
      // rows in the wide spaces lose the part below 0, and the way back could not restore 0.2.
      const auto back = p->from_srgb(c.srgb, Intent::RelativeColorimetric);
      ASSERT_TRUE(back.has_value());
      for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR((*back)[i], c.in[i], 2e-3) << c.name;
    }
  }
  // Names match by exact case, and a CMYK name is not found among the RGB spaces.
  EXPECT_FALSE(icc::builtin_rgb("srgb iec61966-2.1").has_value());
  EXPECT_FALSE(icc::builtin_rgb("Vantrel Design Generic CMYK (SWOP-like)").has_value());
}

TEST(IccProfile, OneProfileServesManyThreads) {
  const IccProfile swop = parse(read_file(kGsIccDir + "default_cmyk.icc"));
  // Every thread asks for every transform at once, the first use included.
  std::vector<std::thread> threads;
  // Sized before the threads start and not resized afterwards, so each thread can write its own
  // slot without a lock.
  std::vector<Rgb3> seen(8);
  for (std::size_t t = 0; t < seen.size(); ++t) {
    // t is captured by value, because the loop goes on changing it while threads already run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        // Starting at t staggers the order: thread 0 takes intents 0, 1, 2, 3 and thread 3 takes
        // 3, 0, 1, 2, so different transforms can be asked for at the same moment.
        const Intent intent(static_cast<Intent::Value>((i + t) % 4));
        (void)swop.from_srgb({0.3f, 0.5f, 0.7f}, intent);
        seen[t] = *swop.to_srgb(std::array<float, 4>{0.2f, 0.4f, 0.6f, 0.1f}, Intent::RelativeColorimetric);
      }
    });
  }
  for (auto& th : threads) th.join();
  // Compared exactly: whichever thread caused the transform to be built, the same inks have to
  // give the same numbers.
  for (const Rgb3& s : seen) EXPECT_EQ(s, seen[0]);
}

}  // namespace
}  // namespace qv::cms
