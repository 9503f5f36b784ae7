/*
 * Checks the generated CMYK output profile, the profile encoder and the sRGB profile bytes, from
 * raw offsets up to conversions run by other programs. Header, tags and grid values are read back
 * and compared with the press model from generic(): device to Lab has to match to_lab_rel, and Lab
 * to device has to match gamut_map followed by separate. Tests that need transicc or Ghostscript
 * write the profile to a temporary file, run the tool through a shell and skip when it is absent.
 * generic_cmyk_icc() hands out one shared vector by reference, so the bytes are copied before
 * being altered.
 */
#include "base/tests/read_stream.hpp"
#include "color/output_profile.hpp"

#include <lcms2.h>
#include <lcms2_plugin.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "color/cms.hpp"
#include "color/lab.hpp"

namespace qv::cms::icc_out {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads big-endian, as ICC stores its numbers. The casts precede the shifts because a byte
// promotes to int, where a shift by 24 could reach the sign bit. There is no bounds check: at + 3
// must lie inside b.
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
std::uint16_t u16_at(const Bytes& b, std::size_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }

// An engine profile that closes itself.
struct Opened {
  // Null when Little CMS refuses the bytes, so tests assert on it before use.
  cmsHPROFILE p;
  explicit Opened(const Bytes& bytes) : p(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()))) {}
  ~Opened() {
    if (p) cmsCloseProfile(p);
  }
  // A copy would close the same handle twice.
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;
};

// The first call, without a buffer, asks for the size and the second fills the buffer. An absent
// tag gives size 0 and an empty result. The bytes begin with the type signature, so offsets count
// from there.
Bytes raw_tag(cmsHPROFILE p, cmsTagSignature sig) {
  const cmsUInt32Number n = cmsReadRawTag(p, sig, nullptr, 0);
  Bytes out(n);
  if (n) cmsReadRawTag(p, sig, out.data(), n);
  return out;
}

// The grid values of a raw lut16Type tag with two-entry input tables.
std::vector<std::uint16_t> clut_of(const Bytes& tag) {
  // Bytes 8, 9 and 10 hold inputs, outputs and grid points. There are grid^inputs nodes with one
  // value per output, so 4, 3 and 9 give 6561 * 3 = 19683 values.
  const std::size_t inputs = tag[8], outputs = tag[9], grid = tag[10];
  std::size_t n = outputs;
  for (std::size_t i = 0; i < inputs; ++i) n *= grid;
  std::vector<std::uint16_t> v;
  // The grid follows the 52-byte header and the input tables, whose entry count is at byte 48:
  // four inputs of two entries put it at 52 + 16 = 68.
  const std::size_t start = 52 + 2 * inputs * u16_at(tag, 48);
  for (std::size_t i = 0; i < n; ++i) v.push_back(u16_at(tag, start + 2 * i));
  return v;
}

// L* is coded with scale 652.8 and offset 0, so 100 becomes 65280; a* and b* use 256 and 128, so 0
// becomes 32768. Clamping precedes the cast, since converting an out-of-range double to an integer
// is undefined.
std::uint16_t lab_code(double v, double scale, double offset) {
  return std::uint16_t(std::clamp(std::round((v + offset) * scale), 0.0, 65535.0));
}

// The profile bytes in a file of their own, removed afterwards.
struct TempProfile {
  std::filesystem::path path;
  // Together with the process id this keeps file names apart, both within one run and between
  // parallel runs.
  inline static int serial = 0;
  TempProfile() {
    path = std::filesystem::temp_directory_path() /
           ("qv-generic-cmyk-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".icc");
    const Bytes& b = generic_cmyk_icc();
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a tool opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  ~TempProfile() { std::filesystem::remove(path); }
};

// Standard output of a shell command fed `input`, or nothing when it failed.
std::optional<std::string> run(const std::string& command, const std::string& input) {
  // popen gives a one-way pipe here, so the input travels through a file. Its name depends on the
  // process id alone, so calls within one process must not overlap.
  const auto in = std::filesystem::temp_directory_path() / ("qv-in-" + std::to_string(::getpid()) + ".txt");
  std::ofstream(in) << input;
  FILE* pipe = ::popen((command + " < '" + in.string() + "' 2>/dev/null").c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // pclose waits for the command to end. Until then the command may still be reading the input
  // file, so the removal comes after.
  const int status = ::pclose(pipe);
  std::filesystem::remove(in);
  // Output of a failed command is dropped, which keeps an empty but successful run distinct from a
  // failure.
  if (status != 0) return std::nullopt;
  return out;
}

bool have_tool(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

TEST(OutputProfile, MadeOnceWhoeverAsksFirst) {
  std::vector<const Bytes*> seen(4);
  std::vector<std::thread> threads;
  // Each thread stores an address in its own slot, so equality below means one shared object and
  // not merely equal copies.
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &generic_cmyk_icc(); });
  for (auto& t : threads) t.join();
  for (const Bytes* b : seen) EXPECT_EQ(b, seen[0]);
  ASSERT_FALSE(seen[0]->empty());
  const Bytes copy = generic_cmyk_icc();
  EXPECT_EQ(copy, *seen[0]);  // creation date included
}

TEST(OutputProfile, HeaderAndTagsAsLittleCmsReadsThem) {
  const Bytes& bytes = generic_cmyk_icc();
  Opened profile(bytes);
  ASSERT_NE(profile.p, nullptr);
  // Version 4.4: the major number fills the top byte, the minor the next four bits.
  EXPECT_EQ(cmsGetEncodedICCversion(profile.p), 0x04400000u);
  EXPECT_DOUBLE_EQ(cmsGetProfileVersion(profile.p), 4.4);
  EXPECT_EQ(cmsGetDeviceClass(profile.p), cmsSigOutputClass);
  EXPECT_EQ(cmsGetColorSpace(profile.p), cmsSigCmykData);
  EXPECT_EQ(cmsGetPCS(profile.p), cmsSigLabData);
  EXPECT_EQ(cmsGetHeaderRenderingIntent(profile.p), cmsUInt32Number(INTENT_RELATIVE_COLORIMETRIC));
  EXPECT_EQ(u32_at(bytes, 0), bytes.size());
  EXPECT_EQ(bytes.size() % 4, 0u);
  // Signed 16.16 fixed point: 0xF6D6 / 65536 is 0.9642, 0x10000 is 1 and 0xD32D / 65536 is 0.8249.
  EXPECT_EQ(u32_at(bytes, 68), 0x0000F6D6u);  // PCS illuminant D50 as the ICC encodes it
  EXPECT_EQ(u32_at(bytes, 72), 0x00010000u);
  EXPECT_EQ(u32_at(bytes, 76), 0x0000D32Du);

  // Created now, in UTC.
  struct tm created {};
  ASSERT_TRUE(cmsGetHeaderCreationDateTime(profile.p, &created));
  // timegm reads the fields as UTC; mktime would shift them by the local time zone.
  const std::time_t made = timegm(&created);
  // The hour leaves room for bytes made earlier in the run, while a stamp in local time two hours
  // from UTC would still fail.
  EXPECT_LE(std::abs(std::difftime(std::time(nullptr), made)), 3600.0);

  // Exactly these tags; the six tables are lut16Type.
  const cmsTagSignature tags[] = {cmsSigProfileDescriptionTag, cmsSigCopyrightTag, cmsSigMediaWhitePointTag,
                                  cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag,
                                  cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag};
  // The count, together with the presence checks below, leaves no room for an extra tag.
  EXPECT_EQ(cmsGetTagCount(profile.p), cmsInt32Number(std::size(tags)));
  for (cmsTagSignature t : tags) EXPECT_TRUE(cmsIsTag(profile.p, t)) << std::hex << t;
  EXPECT_FALSE(cmsIsTag(profile.p, cmsSigGamutTag));
  for (cmsTagSignature t : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag}) {
    const Bytes raw = raw_tag(profile.p, t);
    ASSERT_GE(raw.size(), 52u);
    EXPECT_EQ(u32_at(raw, 0), signature("mft2"));
    EXPECT_EQ((std::array<int, 3>{raw[8], raw[9], raw[10]}), (std::array<int, 3>{4, 3, 9}));
    // Header, four input tables of two 16-bit entries, 9^4 nodes of three values and three output
    // tables: 52 + 16 + 39366 + 12 = 39446 bytes.
    EXPECT_EQ(raw.size(), 52u + 4 * 2 * 2 + 6561 * 3 * 2 + 3 * 2 * 2);
  }
  for (cmsTagSignature t : {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag}) {
    const Bytes raw = raw_tag(profile.p, t);
    ASSERT_GE(raw.size(), 52u);
    EXPECT_EQ(u32_at(raw, 0), signature("mft2"));
    EXPECT_EQ((std::array<int, 3>{raw[8], raw[9], raw[10]}), (std::array<int, 3>{3, 4, 17}));
    // Here 17^3 nodes hold four values each: 52 + 12 + 39304 + 16 = 39384 bytes.
    EXPECT_EQ(raw.size(), 52u + 3 * 2 * 2 + 4913 * 4 * 2 + 4 * 2 * 2);
  }

  char text[256];
  cmsGetProfileInfoASCII(profile.p, cmsInfoDescription, "en", "US", text, sizeof text);
  EXPECT_STREQ(text, "Vantrel Design Generic CMYK (SWOP-like)");
  cmsGetProfileInfoASCII(profile.p, cmsInfoCopyright, "en", "US", text, sizeof text);
  EXPECT_STREQ(text, "No copyright; made by Vantrel Design from its parametric press model. Use freely.");
  // The pointer belongs to the profile and must not be freed here.
  const auto* white = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile.p, cmsSigMediaWhitePointTag));
  ASSERT_NE(white, nullptr);
  EXPECT_NEAR(white->X, 0.9642, 1e-4);
  EXPECT_NEAR(white->Y, 1.0, 1e-4);
  EXPECT_NEAR(white->Z, 0.8249, 1e-4);

  // The profile ID is the MD5 of the profile with flags, intent and ID read as zeros.
  Bytes hashed = bytes;
  // Flags are at 44, the intent at 64 and the ID at 84. They are cleared in a copy, as the shared
  // vector still has to supply the stored ID for the comparison.
  std::fill_n(hashed.begin() + 44, 4, 0);
  std::fill_n(hashed.begin() + 64, 4, 0);
  std::fill_n(hashed.begin() + 84, 16, 0);
  cmsHANDLE md5 = cmsMD5alloc(nullptr);
  ASSERT_NE(md5, nullptr);
  cmsMD5add(md5, hashed.data(), cmsUInt32Number(hashed.size()));
  cmsProfileID id;
  // Finishing also frees the MD5 handle.
  cmsMD5finish(&id, md5);
  EXPECT_TRUE(std::equal(std::begin(id.ID8), std::end(id.ID8), bytes.begin() + 84));

  // The system's own reader takes it as the CMYK profile it names.
  auto parsed = IccProfile::from_bytes(std::nullopt, bytes);
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(parsed->name(), "Vantrel Design Generic CMYK (SWOP-like)");
  EXPECT_EQ(parsed->kind(), ProfileKind::Cmyk);
  EXPECT_TRUE(parsed->usable());
}

TEST(OutputProfile, DeviceToPcsTableSamplesThePressModel) {
  Opened profile(generic_cmyk_icc());
  ASSERT_NE(profile.p, nullptr);
  const auto v = clut_of(raw_tag(profile.p, cmsSigAToB0Tag));
  ASSERT_EQ(v.size(), 6561u * 3);
  // No ink is exactly the paper, which maps to L* 100, a* 0, b* 0.
  EXPECT_EQ((std::array<std::uint16_t, 3>{v[0], v[1], v[2]}), (std::array<std::uint16_t, 3>{65280, 32768, 32768}));
  // K varies fastest, then Y, M and C.
  const GenericCmyk& m = *generic();
  struct Node {
    // Counts C * 729 + M * 81 + Y * 9 + K, with inks in eighths: 3 * 729 + 5 * 81 + 2 * 9 + 7 =
    // 2617 stands for C 3/8, M 5/8, Y 2/8 and K 7/8. Each node has three values, so its first lies
    // at 3 * index.
    std::size_t index;
    Cmyk4 ink;
  };
  const Node nodes[] = {{1, {0, 0, 0, 0.125f}},   {9, {0, 0, 0.125f, 0}},  {81, {0, 0.125f, 0, 0}},
                        {729, {0.125f, 0, 0, 0}}, {8, {0, 0, 0, 1}},       {6560, {1, 1, 1, 1}},
                        {3 * 729 + 5 * 81 + 2 * 9 + 7, {0.375f, 0.625f, 0.25f, 0.875f}}};
  for (const Node& n : nodes) {
    const Lab want = m.to_lab_rel(n.ink[0], n.ink[1], n.ink[2], n.ink[3]);
    EXPECT_EQ(v[3 * n.index], lab_code(want.l, 652.8, 0)) << n.index;
    EXPECT_EQ(v[3 * n.index + 1], lab_code(want.a, 256, 128)) << n.index;
    EXPECT_EQ(v[3 * n.index + 2], lab_code(want.b, 256, 128)) << n.index;
  }
}

TEST(OutputProfile, PcsToDeviceTableSeparatesEveryNode) {
  Opened profile(generic_cmyk_icc());
  ASSERT_NE(profile.p, nullptr);
  const auto v = clut_of(raw_tag(profile.p, cmsSigBToA0Tag));
  ASSERT_EQ(v.size(), 4913u * 4);
  const GenericCmyk& m = *generic();
  auto ink_code = [](float ink) {
    // 0.5 becomes 32768, as 32767.5 rounds away from zero. Values above 1 go to 65535 and negative
    // ones to 0; fmax turns a NaN into 0 as well.
    return ink > 1 ? std::uint16_t(65535) : std::uint16_t(std::round(std::fmax(ink, 0.0f) * 65535.0));
  };
  // Node (0, 0, 1) of L*, a*, b* is the second: b* varies fastest. Its codes are 0, 0 and 4096 (1/16 of
  // the range, rounded), so its Lab is (0, -128, -112).
  struct Node {
    std::size_t index;
    Lab lab;
  };
  // Step i of an axis has the code round(i * 65535 / 16). L* step 12 is 49151, about 75.3, and a*
  // or b* step 8 is 32768, exactly 0. The last L* step is about 100.4, because 100 itself is coded
  // as 65280.
  const Node nodes[] = {{1, {0, -128, -112}},
                        {17, {0, -112, -128}},
                        {12 * 289 + 8 * 17 + 8, {float(49151 / 652.8), 0, 0}},
                        {16 * 289 + 16 * 17 + 16, {float(65535 / 652.8), float(65535 / 256.0 - 128), float(65535 / 256.0 - 128)}}};
  for (const Node& n : nodes) {
    // The order matters: the colour is mapped into the press gamut first and separated into inks
    // second. The flag true asks for black-point compensation.
    const Cmyk4 ink = m.separate(m.gamut_map(n.lab, Intent::RelativeColorimetric, true));
    for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(v[4 * n.index + c], ink_code(ink[c])) << n.index << " ink " << c;
  }
  // The lighter-than-white neutral node prints nothing; no node passes the ink limit.
  const std::size_t white = 16 * 289 + 8 * 17 + 8;
  EXPECT_EQ((std::array<std::uint16_t, 4>{v[4 * white], v[4 * white + 1], v[4 * white + 2], v[4 * white + 3]}),
            (std::array<std::uint16_t, 4>{0, 0, 0, 0}));
  for (std::size_t n = 0; n < 4913; ++n) {
    const double total = double(v[4 * n]) + v[4 * n + 1] + v[4 * n + 2] + v[4 * n + 3];
    // The limit is three full inks, 3 * 65535 in codes. Rounding adds at most half a code per ink,
    // 2 in total, so a slack of 4 covers it.
    ASSERT_LE(total, 3.0 * 65535 + 4) << "node " << n;
  }
}

TEST(OutputProfile, LittleCmsConvertsThroughBothTables) {
  Opened profile(generic_cmyk_icc());
  ASSERT_NE(profile.p, nullptr);
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  const GenericCmyk& m = *generic();

  // Device to PCS at every grid node gives the press model's Lab back, up to the 16-bit encoding.
  cmsHTRANSFORM to_lab = cmsCreateTransform(profile.p, TYPE_CMYK_DBL, lab, TYPE_Lab_DBL,
                                            INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
  // Without optimisation Little CMS evaluates the profile's own tables and does not resample them
  // into a grid of its own, so the error measured below is that of the tables.
  ASSERT_NE(to_lab, nullptr);
  double worst = 0;
  for (int n = 0; n < 6561; ++n) {
    // Takes the node number apart in base 9, slowest ink first: 2617 gives 3, 5, 2 and 7, then
    // eighths. The integer division has to happen before the cast to float.
    const float ink[4] = {float(n / 729) / 8, float(n / 81 % 9) / 8, float(n / 9 % 9) / 8, float(n % 9) / 8};
    // TYPE_CMYK_DBL counts ink in percent, 0 to 100.
    const double in[4] = {ink[0] * 100.0, ink[1] * 100.0, ink[2] * 100.0, ink[3] * 100.0};
    cmsCIELab out{};
    cmsDoTransform(to_lab, in, &out, 1);
    const Lab want = m.to_lab_rel(ink[0], ink[1], ink[2], ink[3]);
    worst = std::max(worst, double(lab::delta_e2000(want, {float(out.L), float(out.a), float(out.b)})));
  }
  EXPECT_LT(worst, 0.02) << "largest CIEDE2000 over the device grid";
  cmsDeleteTransform(to_lab);

  // PCS to device on colours the press prints: separating through the 17-point table prints close to
  // what the model's own separation (with the table's black-point compensation) prints.
  cmsHTRANSFORM to_cmyk = cmsCreateTransform(lab, TYPE_Lab_DBL, profile.p, TYPE_CMYK_DBL,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
  ASSERT_NE(to_cmyk, nullptr);
  double sum = 0, far = 0;
  int count = 0;
  for (float c : {0.0f, 0.3f, 0.6f, 0.9f}) {
    for (float mm : {0.0f, 0.3f, 0.6f, 0.9f}) {
      for (float y : {0.0f, 0.3f, 0.6f, 0.9f}) {
        for (float k : {0.0f, 0.4f}) {
          // Starting from inks yields a Lab value the press model can print; the loops give 4 * 4
          // * 4 * 2 = 128 of them.
          const Lab printed = m.to_lab_rel(c, mm, y, k);
          const cmsCIELab in{printed.l, printed.a, printed.b};
          double ink[4] = {};
          cmsDoTransform(to_cmyk, &in, ink, 1);
          const Lab back = m.to_lab_rel(float(ink[0] / 100), float(ink[1] / 100), float(ink[2] / 100), float(ink[3] / 100));
          // The reference is the model's own separation and not the Lab asked for, so shifts from
          // black-point compensation or the ink limit do not count as table error.
          const Cmyk4 exact = m.separate(m.gamut_map(printed, Intent::RelativeColorimetric, true));
          const double de = lab::delta_e2000(m.to_lab_rel(exact[0], exact[1], exact[2], exact[3]), back);
          sum += de;
          far = std::max(far, de);
          ++count;
        }
      }
    }
  }
  // A cell of the 17-point grid spans 6.25 L* and 16 a*, b* units and the separation bends inside it
  // (black generation, the ink limit): colours between nodes come out about 0.6 off on average and
  // light saturated ones, near the paper-white node, up to about 2.6.
  EXPECT_LT(sum / count, 1.0) << "mean CIEDE2000 between nodes";
  EXPECT_LT(far, 3.5) << "largest CIEDE2000 between nodes";
  // On a node the table gives the node's inks.
  const auto b2a = clut_of(raw_tag(profile.p, cmsSigBToA1Tag));
  for (std::size_t node : {std::size_t(12 * 289 + 8 * 17 + 8), std::size_t(9 * 289 + 5 * 17 + 11)}) {
    // Rebuilds the three axis codes from the node number: 9 * 289 + 5 * 17 + 11 gives steps 9, 5
    // and 11. Decoding these rounded codes with the table's scales puts the input on the node,
    // where interpolation has nothing to blend.
    const std::uint16_t code[3] = {std::uint16_t(std::round(double(node / 289) * 65535 / 16)),
                                   std::uint16_t(std::round(double(node / 17 % 17) * 65535 / 16)),
                                   std::uint16_t(std::round(double(node % 17) * 65535 / 16))};
    const cmsCIELab in{code[0] / 652.8, code[1] / 256.0 - 128, code[2] / 256.0 - 128};
    double ink[4] = {};
    cmsDoTransform(to_cmyk, &in, ink, 1);
    // A 16-bit code divided by 655.35 is a percentage, the unit of the transform's output.
    for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(ink[c], b2a[4 * node + c] / 655.35, 0.01) << node << " ink " << c;
  }
  // These handles have no owning object and are released by hand, whereas profile closes itself.
  cmsDeleteTransform(to_cmyk);
  cmsCloseProfile(lab);
}

// transicc (liblcms2-utils) reads the profile from its file, as other programs will.
TEST(OutputProfile, TransiccConvertsWithIt) {
  if (!have_tool("transicc")) GTEST_SKIP() << "transicc is not installed (liblcms2-utils)";
  const TempProfile file;
  // The first four consist of eighths and so lie on the 9-point grid; the last does not, hence its
  // wider tolerance below.
  const Cmyk4 inks[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}, {0.5f, 0.25f, 0.125f, 0}, {0.2f, 0.7f, 0.4f, 0.3f}};
  std::string input;
  for (const Cmyk4& i : inks) {
    input += std::to_string(i[0] * 100) + " " + std::to_string(i[1] * 100) + " " + std::to_string(i[2] * 100) + " " +
             std::to_string(i[3] * 100) + "\n";
  }
  // Intent 1 is relative colorimetric, in keeping with to_lab_rel.
  const auto out = run("transicc -n -t 1 -o '*Lab' -i '" + file.path.string() + "'", input);
  ASSERT_TRUE(out) << "transicc failed";
  // Its banner goes first; then one Lab line per input.
  std::vector<Lab> got;
  std::istringstream lines(*out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    Lab l;
    // Lines that do not begin with three numbers, such as the banner, are skipped.
    if (fields >> l.l >> l.a >> l.b) got.push_back(l);
  }
  ASSERT_EQ(got.size(), std::size(inks)) << *out;
  const GenericCmyk& m = *generic();
  for (std::size_t i = 0; i < got.size(); ++i) {
    const Lab want = m.to_lab_rel(inks[i][0], inks[i][1], inks[i][2], inks[i][3]);
    // Grid nodes only up to encoding; the last colour lies between nodes.
    EXPECT_LT(lab::delta_e2000(want, got[i]), i + 1 < got.size() ? 0.02f : 1.0f) << "input " << i;
  }
}

// Ghostscript takes the profile as its output profile and separates an sRGB fill through it.
TEST(OutputProfile, GhostscriptSeparatesWithIt) {
  if (!have_tool("gs")) GTEST_SKIP() << "ghostscript is not installed";
  const TempProfile file;
  const auto page = std::filesystem::temp_directory_path() / ("qv-page-" + std::to_string(::getpid()) + ".pam");
  // The square measures 72 points, one inch, a side. At 10 dots per inch it fills the 10 by 10
  // page, so the first pixel lies inside it.
  const std::string ps = "0.2 0.4 0.6 setrgbcolor 0 0 moveto 72 0 rlineto 0 72 rlineto -72 0 rlineto closepath fill showpage\n";
  const auto out = run("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pamcmyk32 -r10 -g10x10 -sOutputICCProfile='" +
                           file.path.string() + "' -sOutputFile='" + page.string() + "' -",
                       ps);
  ASSERT_TRUE(out) << "ghostscript failed";
  std::ifstream in(page, std::ios::binary);
  const std::string pam = ::qv::test::read_stream(in);
  std::filesystem::remove(page);
  const std::size_t body = pam.find("ENDHDR\n");
  ASSERT_NE(body, std::string::npos);
  // ENDHDR and its newline take 7 bytes, and the first CMYK pixel 4 more.
  ASSERT_GE(pam.size(), body + 7 + 4);
  // The same separation through Little CMS, sRGB to the profile, perceptual (ghostscript's default).
  Opened profile(generic_cmyk_icc());
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM xf = cmsCreateTransform(srgb, TYPE_RGB_DBL, profile.p, TYPE_CMYK_DBL, INTENT_PERCEPTUAL, 0);
  ASSERT_NE(xf, nullptr);
  const double rgb[3] = {0.2, 0.4, 0.6};
  double want[4] = {};
  cmsDoTransform(xf, rgb, want, 1);
  cmsDeleteTransform(xf);
  cmsCloseProfile(srgb);
  for (std::size_t c = 0; c < 4; ++c) {
    // char may be signed; without the cast an ink above 127 would turn negative.
    const double got = static_cast<unsigned char>(pam[body + 7 + c]) / 255.0 * 100.0;
    // Ghostscript's own sRGB profile and 8-bit output leave a few percent.
    EXPECT_NEAR(got, want[c], 4.0) << "ink " << c;
  }
}

TEST(OutputProfileEncoder, TablesAndTextsAsGiven) {
  const Lut16 t = lut(3, 4, 2, std::vector<std::uint16_t>(2 * 2 * 2 * 4, 7));
  // Two entries, 0 and 65535, make an identity curve, with one pair for each channel.
  EXPECT_EQ(t.input_tables, (std::vector<std::uint16_t>{0, 65535, 0, 65535, 0, 65535}));
  EXPECT_EQ(t.output_tables, (std::vector<std::uint16_t>{0, 65535, 0, 65535, 0, 65535, 0, 65535}));
  EXPECT_EQ(t.matrix, (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  const Text x = text("Grüße");
  EXPECT_EQ(x.language, "en");
  EXPECT_EQ(x.country, "US");

  // A non-ASCII description survives the trip through UTF-16.
  Profile p;
  p.tags = {{signature("desc"), text("Grüße \xF0\x9F\x99\x82")}, {signature("wtpt"), kIccD50}};
  auto bytes = encode(p);
  ASSERT_TRUE(bytes) << bytes.error().message();
  Opened opened(*bytes);
  ASSERT_NE(opened.p, nullptr);
  const Bytes raw = raw_tag(opened.p, cmsSigProfileDescriptionTag);
  // The header with its single record takes 16 + 12 = 28 bytes. The text has eight UTF-16 units:
  // five letters, a space and two for the emoji.
  ASSERT_EQ(raw.size(), 28u + 2 * 8);
  EXPECT_EQ(u16_at(raw, 28 + 2 * 2), 0x00FC);  // ü
  // 0x1F642 - 0x10000 is 0xF642. Its upper bits, 0x3D, give D83D and its lower ten, 0x242, give
  // DE42.
  EXPECT_EQ(u16_at(raw, 28 + 2 * 6), 0xD83D);  // U+1F642 as a surrogate pair
  EXPECT_EQ(u16_at(raw, 28 + 2 * 7), 0xDE42);
}

TEST(OutputProfileEncoder, RefusesWhatTheFormatCannotHold) {
  auto with = [](std::vector<Tag> tags) {
    Profile p;
    p.tags = std::move(tags);
    return p;
  };
  // 17^3 * 4 = 19652 values are needed and 100 given. The next two tables hold the right number,
  // 1^3 * 4 and 2^0 * 4, so that the grid size or the channel count is their one fault.
  Lut16 wrong_clut = lut(3, 4, 17, std::vector<std::uint16_t>(100));
  Lut16 one_point = lut(3, 4, 1, std::vector<std::uint16_t>(4));
  Lut16 no_inputs = lut(0, 4, 2, std::vector<std::uint16_t>(4));
  Lut16 short_curve = lut(3, 3, 2, std::vector<std::uint16_t>(24));
  // Five entries remain where three curves of two need six.
  short_curve.input_tables.pop_back();
  Text three_letters = text("x");
  three_letters.language = "eng";
  struct Case {
    const char* what;
    Profile profile;
    std::string message;
  };
  const Case cases[] = {
      {"grid values", with({{signature("A2B0"), wrong_clut}}),
       "invalid ICC profile: lookup table holds 100 grid values, expected 19652"},
      {"one grid point", with({{signature("A2B0"), one_point}}),
       "invalid ICC profile: lookup table grid points must lie in 2..255"},
      {"no inputs", with({{signature("A2B0"), no_inputs}}),
       "invalid ICC profile: lookup table channel counts must lie in 1..15"},
      {"short curve", with({{signature("A2B0"), short_curve}}),
       "invalid ICC profile: lookup table curves do not match their entry counts"},
      {"language", with({{signature("desc"), three_letters}}),
       "invalid ICC profile: text record language and country must be two ASCII letters each"},
      {"twice", with({{signature("wtpt"), kIccD50}, {signature("wtpt"), kIccD50}}),
       "invalid ICC profile: tag wtpt appears twice"},
      // 255^4 x 15 values pass the 2^31 - 1 a profile's 32-bit size can hold (at two bytes each);
      // 255^3 x 15 does not, and is then measured against the values given.
      {"past the size limit", with({{signature("A2B0"), lut(4, 15, 255, {})}}),
       "invalid ICC profile: lookup table is too large for a profile"},
      {"inside the size limit", with({{signature("A2B0"), lut(3, 15, 255, {})}}),
       "invalid ICC profile: lookup table holds 0 grid values, expected 248720625"},
  };
  for (const Case& c : cases) {
    const auto r = encode(c.profile);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().message(), c.message) << c.what;
  }
}

TEST(OutputProfile, SrgbProfileBytes) {
  const std::vector<std::uint8_t>& bytes = srgb_icc();
  ASSERT_GT(bytes.size(), 128u);
  EXPECT_EQ(&bytes, &srgb_icc());
  // The signature is padded to four characters with a space.
  EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 20), "RGB ");  // colour space
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "acsp");
  cmsHPROFILE p = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(cmsGetColorSpace(p), cmsSigRgbData);
  cmsCloseProfile(p);
}

}  // namespace
}  // namespace qv::cms::icc_out
