/*
 * Exercises the colour-management state from outside: parsing and text forms, installing settings,
 * registering ICC profiles, converting colours, and swapping settings while other threads read
 * them. The active settings, the registered profiles and the proof cache are shared by the whole
 * process, so tests that touch them use the CmsSettings fixture, which resets the settings around
 * each test. The fixture does not unregister profiles, which is why profile lists are checked by
 * their first entries or filtered by name. Many error checks compare message text, so rewording a
 * message breaks tests here.
 */
#include "color/cms.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include "color/detail/cms_state.hpp"
#include "icc_fixtures.hpp"

namespace qv::cms {
namespace {

using test::Bytes;
using test::kGsIccDir;
using test::kIccDir;
using test::color_settings;
using test::expect_near3;
using test::read_file;

// Every test starts and ends with the default settings active.
class CmsSettings : public ::testing::Test {
 protected:
  // ASSERT rather than EXPECT: a test that started from other settings would report misleading
  // failures further down.
  void SetUp() override { ASSERT_TRUE(set_active(ColorSettings{}).has_value()); }
  void TearDown() override { ASSERT_TRUE(set_active(ColorSettings{}).has_value()); }
};

// Both overloads flatten a result into one string, so a single EXPECT_EQ checks that the call
// failed and why. An unexpected success yields "ok" or "registered ..." and shows up readably in
// the mismatch.
std::string error_message(const std::expected<void, CmsError>& r) { return r ? "ok" : r.error().message(); }
std::string error_message(const std::expected<ProfileInfo, CmsError>& r) {
  return r ? "registered " + r->name : r.error().message();
}

TEST(CmsTypes, IntentParsingAndErrorMessages) {
  struct Case {
    std::string text;
    std::optional<Intent::Value> intent;
  };
  // Case is ignored, and space, hyphen and underscore all separate words, but a tab does not. The
  // short form "relative" is accepted while "rel" is refused, so parsing is not a prefix match.
  const Case cases[] = {
      {"Relative Colorimetric", Intent::RelativeColorimetric},
      {"relative-colorimetric", Intent::RelativeColorimetric},
      {"RELATIVE_COLORIMETRIC", Intent::RelativeColorimetric},
      {"relative", Intent::RelativeColorimetric},
      {"Absolute", Intent::AbsoluteColorimetric},
      {"perceptual", Intent::Perceptual},
      {"Saturation", Intent::Saturation},
      {"rel", std::nullopt},
      {"", std::nullopt},
      {"relative\tcolorimetric", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = Intent::parse(c.text);
    // Must stop the test on a mismatch, because the comparison below dereferences the expected
    // intent whenever parsing succeeded.
    ASSERT_EQ(got.has_value(), c.intent.has_value()) << "'" << c.text << "'";
    if (got) {
      EXPECT_EQ(got->value, *c.intent) << "'" << c.text << "'";
    }
  }
  // Values 0 to 3 are cast straight to the enum; both the JSON name and the text form have to lead
  // back to the same intent.
  for (int i = 0; i < 4; ++i) {
    const Intent intent(static_cast<Intent::Value>(i));
    EXPECT_EQ(Intent::from_json_name(intent.json_name()), intent);
    EXPECT_EQ(Intent::parse(intent.text_form()), intent);
  }
  EXPECT_EQ(CmsError::unknown_profile("Foo").message(), "unknown colour profile: Foo");
  EXPECT_EQ(CmsError::invalid_profile("x").message(), "invalid ICC profile: x");
  EXPECT_EQ(CmsError::unsupported("y").message(), "unsupported: y");
  EXPECT_EQ(CmsError::read("p: z").message(), "cannot read profile: p: z");
  EXPECT_EQ(ProfileKind(ProfileKind::Cmyk).text_form(), "Cmyk");
  EXPECT_EQ(ProfileKind::from_json_name("gray"), ProfileKind(ProfileKind::Gray));
}

TEST(CmsSettingsText, NamesTheRecordAndEscapes) {
  EXPECT_EQ(ColorSettings{}.text_form(),
            "ColorSettings { rgb: \"sRGB IEC61966-2.1\", cmyk: \"Vantrel Design Generic CMYK (SWOP-like)\", "
            "intent: RelativeColorimetric, bpc: true }");
  // The quote, the backslash and the newline inside the name must each come out as a two-character
  // escape, so the text stays on one line and the closing quote is unambiguous.
  EXPECT_EQ(color_settings("a\"b\\c\n", "d", Intent::Perceptual, false).text_form(),
            "ColorSettings { rgb: \"a\\\"b\\\\c\\n\", cmyk: \"d\", intent: Perceptual, bpc: false }");
}

TEST_F(CmsSettings, DefaultStateAndBuiltInProfiles) {
  const ColorSettings s = active_settings();
  EXPECT_EQ(s.rgb, "sRGB IEC61966-2.1");
  EXPECT_EQ(s.cmyk, "Vantrel Design Generic CMYK (SWOP-like)");
  EXPECT_EQ(s.intent, Intent::RelativeColorimetric);
  EXPECT_TRUE(s.bpc);
  const auto cms = active();
  // A null RGB profile is how the state says that working RGB is sRGB itself; rgb_is_srgb() below
  // agrees with it.
  EXPECT_EQ(cms->rgb_profile(), nullptr);
  const auto* gen = std::get_if<CmykSpace::Generic>(&cms->cmyk_space().value);
  // The pointer is dereferenced on the next line, so a state holding another kind of CMYK space
  // has to end the test here.
  ASSERT_NE(gen, nullptr);
  EXPECT_EQ(gen->model, generic());
  EXPECT_EQ(generic()->params().name, "Vantrel Design Generic CMYK (SWOP-like)");
  EXPECT_TRUE(rgb_is_srgb());
  EXPECT_FALSE(cmyk_is_device());

  const auto list = profiles();
  // Only a lower bound: profiles registered by tests that ran earlier in the same process may
  // follow the built-in ones. The bound also keeps the indexing below within the list.
  ASSERT_GE(list.size(), 6u);
  const ProfileInfo builtins[] = {
      {"sRGB IEC61966-2.1", ProfileKind::Rgb, true},
      {"Adobe RGB (1998) compatible", ProfileKind::Rgb, true},
      {"Display P3", ProfileKind::Rgb, true},
      {"ProPhoto RGB", ProfileKind::Rgb, true},
      {"Vantrel Design Generic CMYK (SWOP-like)", ProfileKind::Cmyk, true},
      {"Device CMYK (uncalibrated)", ProfileKind::Cmyk, true},
  };
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(list[i], builtins[i]) << i;
  // Whatever comes after the first six entries must be a user profile, so built-in profiles never
  // appear behind registered ones.
  for (std::size_t i = 6; i < list.size(); ++i) EXPECT_FALSE(list[i].builtin) << list[i].name;
}

TEST_F(CmsSettings, SetActiveFailuresChangeNothing) {
  // Starts from settings that differ from the defaults in every field; a failed call that fell
  // back to the defaults would otherwise go unnoticed.
  ASSERT_TRUE(set_active(color_settings("Display P3", "Device CMYK (uncalibrated)", Intent::Perceptual, false)));
  const auto before = active();
  EXPECT_EQ(error_message(set_active(color_settings("Foo", "Device CMYK (uncalibrated)"))), "unknown colour profile: Foo");
  EXPECT_EQ(error_message(set_active(color_settings("sRGB IEC61966-2.1", "Bar"))), "unknown colour profile: Bar");
  // A built-in CMYK name in the RGB slot is reported as unknown, not as the wrong kind. A
  // registered profile of the wrong kind gets the "unsupported" message instead, as
  // UserProfilesAndTheirKinds checks.
  EXPECT_EQ(error_message(set_active(color_settings("Device CMYK (uncalibrated)", "Device CMYK (uncalibrated)"))),
            "unknown colour profile: Device CMYK (uncalibrated)");
  // Compares the held state itself, so a refused call must leave the very same state installed.
  // The two flags are checked separately because they are read without going through that state.
  EXPECT_EQ(active(), before);
  EXPECT_FALSE(rgb_is_srgb());
  EXPECT_TRUE(cmyk_is_device());
}

TEST_F(CmsSettings, FlagsFollowTheInstalledSettings) {
  // sRGB with device CMYK is the pair for which both flags are true. The following steps change
  // one setting at a time, to show that the flags move independently.
  ASSERT_TRUE(set_active(color_settings("sRGB IEC61966-2.1", "Device CMYK (uncalibrated)")));
  EXPECT_TRUE(rgb_is_srgb());
  EXPECT_TRUE(cmyk_is_device());
  ASSERT_TRUE(set_active(color_settings("Display P3", "Device CMYK (uncalibrated)")));
  EXPECT_FALSE(rgb_is_srgb());
  ASSERT_NE(active()->rgb_profile(), nullptr);
  EXPECT_EQ(active()->rgb_profile()->name(), "Display P3");
  // Each built-in RGB profile is made once and shared.
  const auto first = active()->rgb_profile();
  // Only the CMYK space changes here, yet the whole state is replaced; the RGB profile pointer has
  // to stay the same across the two states.
  ASSERT_TRUE(set_active(color_settings("Display P3", "Vantrel Design Generic CMYK (SWOP-like)")));
  EXPECT_EQ(active()->rgb_profile(), first);
  EXPECT_FALSE(cmyk_is_device());
}

TEST_F(CmsSettings, UserProfilesAndTheirKinds) {
  ASSERT_TRUE(register_icc(read_file(kGsIccDir + "ps_cmyk.icc"), "Press A"));
  ASSERT_TRUE(register_icc(read_file(kIccDir + "compatibleWithAdobeRGB1998.icc"), "Studio"));
  // Both names are registered, so the lookup succeeds and the refusal comes from the profile's
  // kind: a CMYK profile in the RGB slot, then an RGB profile in the CMYK slot.
  EXPECT_EQ(error_message(set_active(color_settings("Press A", "Device CMYK (uncalibrated)"))),
            "unsupported: Press A is not an RGB profile");
  EXPECT_EQ(error_message(set_active(color_settings("sRGB IEC61966-2.1", "Studio"))),
            "unsupported: Studio is not a CMYK profile");
  ASSERT_TRUE(set_active(color_settings("Studio", "Press A")));
  EXPECT_EQ(active()->rgb_profile(), user_profile("Studio"));
  EXPECT_FALSE(rgb_is_srgb());
  // User profile names are case-sensitive: "Studio" is registered, "studio" finds nothing.
  EXPECT_EQ(user_profile("studio"), nullptr);
  EXPECT_EQ(cmyk_space("studio").error().message(), "unknown colour profile: studio");
  // Built-in names are resolved by cmyk_space() as well, without any registration.
  EXPECT_TRUE(cmyk_space("Device CMYK (uncalibrated)")->is_device());
}

TEST_F(CmsSettings, RegistrationRefusals) {
  const Bytes cmyk = read_file(kGsIccDir + "ps_cmyk.icc");
  // Rewrites the profile's own description to a built-in name. With no explicit name given,
  // registration takes the name from that description, so the clash check must cover embedded
  // names too.
  const Bytes p3_named = test::with_tag_data(cmyk, "desc", test::mluc_tag({{"en", "US", u"Display P3"}}));
  EXPECT_EQ(error_message(register_icc(p3_named, std::nullopt)),
            "unsupported: Display P3 clashes with a built-in profile name");
  EXPECT_EQ(error_message(register_icc(cmyk, "Device CMYK (uncalibrated)")),
            "unsupported: Device CMYK (uncalibrated) clashes with a built-in profile name");
  // The clash check is case-sensitive: "display p3" differs from the built-in "Display P3" and is
  // accepted.
  EXPECT_EQ(error_message(register_icc(cmyk, "display p3")), "registered display p3");
  EXPECT_EQ(error_message(register_icc(read_file(kIccDir + "Gray.icc"), std::nullopt)),
            "unsupported: grayscale profiles can't be working spaces yet");
  EXPECT_EQ(error_message(register_icc(read_file(kGsIccDir + "lab.icc"), std::nullopt)),
            "unsupported: profile colour space Lab is not RGB, CMYK or Gray");
  Bytes broken = cmyk;
  // Bytes 4 to 7 of a tag's directory entry hold the offset of its data. Following it and
  // overwriting the type signature there leaves the profile's structure intact but makes its A2B0
  // transform unusable, so the failure comes from building the transform and not from parsing.
  test::put_u32(broken, test::get_u32(broken, test::tag_entry(broken, "A2B0") + 4), test::sig("junk"));
  EXPECT_EQ(error_message(register_icc(broken, "Broken")), "unsupported: Broken: no usable transform to/from sRGB");
  // A refused registration must not leave the name behind.
  EXPECT_EQ(user_profile("Broken"), nullptr);
  // rfind with position 0 is a starts-with test; the detail after the prefix is left open.
  EXPECT_EQ(error_message(register_icc(Bytes{1, 2, 3}, "Tiny")).rfind("invalid ICC profile: ", 0), 0u);
}

TEST_F(CmsSettings, ReRegisteringANameReplacesItAndMovesItLast) {
  // The first "Dup" is a CMYK profile and its replacement an RGB one, so the check on the kind
  // below proves that the content was replaced and not just the list position.
  ASSERT_TRUE(register_icc(read_file(kGsIccDir + "ps_cmyk.icc"), "Dup"));
  ASSERT_TRUE(register_icc(read_file(kGsIccDir + "default_cmyk.icc"), "Other"));
  const auto replaced = register_icc(read_file(kIccDir + "sRGB.icc"), "Dup");
  ASSERT_TRUE(replaced);
  EXPECT_EQ(*replaced, (ProfileInfo{"Dup", ProfileKind::Rgb, false}));
  const auto list = profiles();
  std::vector<std::string> user;
  // Keeps only the two names of this test, since profiles registered by other tests may be in the
  // list as well.
  for (const auto& p : list) {
    if (p.name == "Dup" || p.name == "Other") user.push_back(p.name);
  }
  EXPECT_EQ(user, (std::vector<std::string>{"Other", "Dup"}));
  EXPECT_EQ(user_profile("Dup")->kind(), ProfileKind::Rgb);
}

TEST_F(CmsSettings, RegistrationEmptiesTheProofCache) {
  auto& cache = detail::proof_cache();
  {
    // The inner scope releases the mutex before register_icc() runs, because that call has to
    // empty the same cache. The entry is a dummy with null pointers; only its presence matters.
    std::lock_guard lock(cache.mutex);
    cache.entries.push_back({"some key", nullptr, nullptr});
  }
  ASSERT_TRUE(register_icc(read_file(kGsIccDir + "ps_cmyk.icc"), "Cache test"));
  // Held until the end of the test, so the entries are read under the lock that guards them.
  std::lock_guard lock(cache.mutex);
  EXPECT_TRUE(cache.entries.empty());
}

TEST_F(CmsSettings, ActiveStateKeepsTheProfileItWasBuiltWith) {
  ASSERT_TRUE(register_icc(read_file(kIccDir + "compatibleWithAdobeRGB1998.icc"), "Kept"));
  ASSERT_TRUE(set_active(color_settings("Kept", "Device CMYK (uncalibrated)")));
  const auto old_profile = active()->rgb_profile();
  // Registers different content under a name that is in use. The installed state keeps the profile
  // object it was built with, so colours do not change until settings are installed again.
  ASSERT_TRUE(register_icc(read_file(kIccDir + "sRGB.icc"), "Kept"));
  EXPECT_EQ(active()->rgb_profile(), old_profile);
  // These settings are equal to the active ones. Installing them must still look the name up
  // afresh, or the new profile would never take effect.
  ASSERT_TRUE(set_active(color_settings("Kept", "Device CMYK (uncalibrated)")));
  EXPECT_NE(active()->rgb_profile(), old_profile);
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/qv-color-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  // Removes the directory with everything the test put in it, also when an ASSERT leaves the test
  // early.
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST_F(CmsSettings, LoadingProfileFiles) {
  const auto loaded = load_icc_file(kGsIccDir + "default_cmyk.icc");
  ASSERT_TRUE(loaded) << loaded.error().message();
  // No name is passed to load_icc_file(), so the one expected here comes from the profile itself.
  EXPECT_EQ(*loaded, (ProfileInfo{"Artifex CMYK SWOP Profile", ProfileKind::Cmyk, false}));

  TempDir dir;
  const auto missing = (dir.path() / "missing.icc").string();
  EXPECT_EQ(error_message(load_icc_file(missing)), "cannot read profile: " + missing + ": No such file or directory");
  EXPECT_EQ(error_message(load_icc_file(dir.path())), "cannot read profile: " + dir.path().string() + ": Is a directory");
  // A FIFO with no writer and a character device are refused at once, never read.
  const auto fifo = (dir.path() / "pipe.icc").string();
  // Opening a FIFO for reading normally blocks until a writer appears, so a loader without the
  // file-type check would hang here instead of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(error_message(load_icc_file(fifo)), "cannot read profile: " + fifo + ": not a regular file");
  EXPECT_EQ(error_message(load_icc_file("/dev/zero")), "cannot read profile: /dev/zero: not a regular file");
  // A huge file is refused by its size without being read.
  const auto big = (dir.path() / "big.icc").string();
  const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // 1 << 40 is 1099511627776, the size quoted in the expected message; the limit of 10485760 bytes
  // is 10 * 1024 * 1024.
  ASSERT_EQ(::ftruncate(fd, off_t(1) << 40), 0);  // sparse: a terabyte that takes no room
  ::close(fd);
  EXPECT_EQ(error_message(load_icc_file(big)),
            "invalid ICC profile: profile of 1099511627776 bytes is too large (profiles must be smaller than "
            "10485760 bytes)");
}

TEST_F(CmsSettings, ConversionEdgeCases) {
  // A separate default state, so these results do not depend on which settings are installed.
  const Cms cms = Cms::make_default();
  const CmykSpace device{CmykSpace::Device{}};
  // Gray is stored as ink, so display is 1 - k, clamped here: 1 - 1.2 becomes 0 and 1 + 0.5
  // becomes 1. RGB input passes through unclamped when the working space is sRGB.
  EXPECT_EQ(cms.display_rgb(Color::gray(1.2f)), (Rgb3{0, 0, 0}));
  EXPECT_EQ(cms.display_rgb(Color::gray(-0.5f)), (Rgb3{1, 1, 1}));
  EXPECT_EQ(cms.display_rgb(Color::rgb(1.5f, -0.5f, 0.25f)), (Rgb3{1.5f, -0.5f, 0.25f}));
  EXPECT_EQ(cms.cmyk_to_srgb_in(device, {0, 0, 0, 0}, false), (Rgb3{1, 1, 1}));
  // Full cyan removes red; half black leaves 0.5 in green and blue.
  EXPECT_EQ(cms.cmyk_to_srgb_in(device, {1, 0, 0, 0.5f}, true), (Rgb3{0, 0.5f, 0.5f}));
  // Inks are clamped before conversion: cyan 2 counts as 1 and magenta -1 as 0, giving (0, 1, 1).
  EXPECT_EQ(cms.cmyk_to_srgb_in(device, {2, -1, 0, 0}, false), (Rgb3{0, 1, 1}));
  // Neutral black goes to the K plate alone rather than to all four inks; pure red becomes full
  // magenta and yellow with no black.
  EXPECT_EQ(cms.srgb_to_cmyk_in(device, {0, 0, 0}, Intent::Perceptual, true), (Cmyk4{0, 0, 0, 1}));
  EXPECT_EQ(cms.srgb_to_cmyk_in(device, {1, 1, 1}, Intent::Perceptual, true), (Cmyk4{0, 0, 0, 0}));
  EXPECT_EQ(cms.srgb_to_cmyk_in(device, {1, 0, 0}, Intent::Perceptual, true), (Cmyk4{0, 1, 1, 0}));
  // Gray becomes K with the other inks at 0, and the value is kept even above 1, as the 1.7 case
  // shows.
  EXPECT_EQ(cms.convert(Color::gray(0.3f), Color::Model::Cmyk, Intent::Perceptual), Color::cmyk(0, 0, 0, 0.3f));
  EXPECT_EQ(cms.convert(Color::gray(1.7f), Color::Model::Cmyk, Intent::Perceptual), Color::cmyk(0, 0, 0, 1.7f));
  // Converting to the model a colour already has returns it as it is, including the out-of-range
  // 2.
  EXPECT_EQ(cms.convert(Color::rgb(0.1f, 2, 0.3f), Color::Model::Rgb, Intent::Perceptual), Color::rgb(0.1f, 2, 0.3f));
  EXPECT_EQ(cms.convert(Color::rgb(1, 1, 1), Color::Model::Gray, Intent::Perceptual), Color::gray(0));
  EXPECT_EQ(cms.convert(Color::rgb(0, 0, 0), Color::Model::Gray, Intent::Perceptual), Color::gray(1));
  const Color mid = cms.convert(Color::rgb(0.5f, 0.5f, 0.5f), Color::Model::Gray, Intent::Perceptual);
  // A tolerance instead of equality, since a mid-tone need not come back exact as black and white
  // do above.
  EXPECT_NEAR(mid.as_gray()->k, 0.5f, 1e-3);
  // Gray to RGB goes through display sRGB.
  EXPECT_EQ(cms.convert(Color::gray(0.25f), Color::Model::Rgb, Intent::Perceptual), Color::rgb(0.75f, 0.75f, 0.75f));
}

TEST_F(CmsSettings, GenericPressModelConversions) {
  const Cms cms = Cms::make_default();
  const GenericCmyk& m = *generic();
  const CmykSpace& space = cms.cmyk_space();
  // Paper is screen white unless the paper is simulated; then its own colour shows.
  EXPECT_EQ(cms.cmyk_to_srgb_in(space, {0, 0, 0, 0}, false), (Rgb3{1, 1, 1}));
  expect_near3(cms.cmyk_to_srgb_in(space, {0, 0, 0, 0}, true), lab::lab_to_srgb({93, -0.5f, 2.5f}), 1e-4f, "paper");
  // Lab of CMYK under the press model is paper-relative and clamps the inks.
  const Lab l = cms.lab(Color::cmyk(1.5f, 0, 0, 0));
  const Lab c = m.to_lab_rel(1, 0, 0, 0);
  EXPECT_EQ(l, c);
  // Separation and display round-trip an in-gamut colour closely.
  const Rgb3 srgb{0.55f, 0.45f, 0.35f};
  // The chosen colour is muted so that the press can print it; a colour outside the press gamut
  // would not come back within 0.01.
  const Cmyk4 ink = cms.srgb_to_cmyk_in(space, srgb, Intent::RelativeColorimetric, false);
  expect_near3(cms.cmyk_to_srgb_in(space, ink, false), srgb, 0.01f, "round trip");
  // convert() separates with the settings' black-point compensation (on by default).
  const Cmyk4 with_bpc = cms.srgb_to_cmyk_in(space, srgb, Intent::RelativeColorimetric, true);
  EXPECT_EQ(cms.convert(Color::rgb(srgb[0], srgb[1], srgb[2]), Color::Model::Cmyk, Intent::RelativeColorimetric),
            Color::cmyk(with_bpc[0], with_bpc[1], with_bpc[2], with_bpc[3]));
}

// Expected values: transicc 2.14 on ghostscript's default_cmyk.icc and Debian's Adobe-compatible
// profile (see the ICC profile tests for how they were produced).
TEST_F(CmsSettings, IccSpacesInTheActiveSettings) {
  ASSERT_TRUE(register_icc(read_file(kGsIccDir + "default_cmyk.icc"), "SWOP test"));
  ASSERT_TRUE(register_icc(read_file(kIccDir + "compatibleWithAdobeRGB1998.icc"), "Adobe test"));
  ASSERT_TRUE(set_active(color_settings("Adobe test", "SWOP test")));
  expect_near3(Color::cmyk(0.2f, 0.4f, 0.6f, 0.1f).to_rgb(), {0.740180f, 0.576313f, 0.435075f}, 1e-3f, "cmyk");
  // This blue lies outside the sRGB gamut when read in the wider working space, so its red is
  // expected at the lower limit, 0.
  expect_near3(Color::rgb(0.2f, 0.4f, 0.8f).to_rgb(), {0, 0.400628f, 0.816823f}, 1e-3f, "working rgb");
  const auto cms = active();
  const Cmyk4 sep = cms->srgb_to_cmyk_in(cms->cmyk_space(), {0.2f, 0.4f, 0.8f}, Intent::RelativeColorimetric, false);
  const Cmyk4 want{0.852018f, 0.664164f, 0, 0};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(sep[i], want[i], 1e-3) << i;
  // Paper simulation uses the absolute intent.
  expect_near3(cms->cmyk_to_srgb_in(cms->cmyk_space(), {0, 0, 0, 0}, true), {0.880765f, 0.873460f, 0.846246f}, 1e-3f,
               "paper");
  // Working RGB there and back.
  const Color back = cms->convert(Color::cmyk(0, 0, 0, 0), Color::Model::Rgb, Intent::RelativeColorimetric);
  expect_near3(back.to_rgb(), {1, 1, 1}, 2e-3f, "white");
}

TEST_F(CmsSettings, ColorConversionsUnderTheActiveSettings) {
  ASSERT_TRUE(set_active(color_settings("sRGB IEC61966-2.1", "Device CMYK (uncalibrated)")));
  EXPECT_EQ(Color::cmyk(1, 0, 0, 0).to_rgb(), (Rgb3{0, 1, 1}));
  EXPECT_EQ(Color::cmyk(1.5f, 0, 0, 0).to_rgb(), (Rgb3{-0.5f, 1, 1}));  // unclamped on the fast path
  EXPECT_EQ(Color::gray(0.25f).to_rgb(), (Rgb3{0.75f, 0.75f, 0.75f}));
  EXPECT_EQ(Color::gray(1.5f).to_rgb(), (Rgb3{-0.5f, -0.5f, -0.5f}));
  EXPECT_EQ(Color::rgb(0.2f, 1.4f, -1).to_rgb(), (Rgb3{0.2f, 1.4f, -1}));
  // Components are clamped, then scaled to 255 and rounded: 1.2 gives ff, -0.1 gives 00, and 0.5 *
  // 255 = 127.5 gives 128, which is 80 in hex.
  EXPECT_EQ(Color::rgb(1.2f, -0.1f, 0.5f).to_hex(), "#ff0080");
  EXPECT_EQ(Color::rgb(1, 0.5f, 0).to_hex(), "#ff8000");
  EXPECT_EQ(Color::gray(0).to_hex(), "#ffffff");
  EXPECT_EQ(Color::gray(1).to_hex(), "#000000");
  // A NaN component is written as 00 instead of spoiling the whole string.
  EXPECT_EQ(Color::rgb(std::nanf(""), 1, 0).to_hex(), "#00ff00");
  // Hex digits are accepted in either case and written in lower case.
  EXPECT_EQ(Color::from_hex("#1A2b3C")->to_hex(), "#1a2b3c");
  EXPECT_EQ(Color::rgb(1, 0, 0).to_cmyk_managed(Intent::RelativeColorimetric), (Cmyk4{0, 1, 1, 0}));
  // Gray and CMYK input must reach the plates untouched whatever the working spaces are: gray 0.3
  // stays K 0.3 alone, and cyan 1.5 keeps its value. Running this text through a profile would
  // spread black text over four inks.
  for (const char* rgb : {"sRGB IEC61966-2.1", "ProPhoto RGB"}) {
    for (const char* cmyk : {"Device CMYK (uncalibrated)", "Vantrel Design Generic CMYK (SWOP-like)"}) {
      ASSERT_TRUE(set_active(color_settings(rgb, cmyk)));
      EXPECT_EQ(Color::gray(0.3f).to_cmyk_managed(Intent::Perceptual), (Cmyk4{0, 0, 0, 0.3f})) << rgb << cmyk;
      EXPECT_EQ(Color::cmyk(1.5f, 0, 0, 0).to_cmyk_managed(Intent::Perceptual), (Cmyk4{1.5f, 0, 0, 0})) << rgb << cmyk;
      EXPECT_EQ(Color::gray(0.25f).to_rgb(), (Rgb3{0.75f, 0.75f, 0.75f})) << rgb << cmyk;
    }
  }
  // Managed CMYK display goes through the press model.
  ASSERT_TRUE(set_active(ColorSettings{}));
  EXPECT_EQ(Color::cmyk(0, 0, 0, 0).to_rgb(), (Rgb3{1, 1, 1}));
  const Rgb3 cyan = Color::cmyk(1, 0, 0, 0).to_rgb();
  // Loose bounds on purpose: they pin down that cyan looks cyan and red separates into magenta and
  // yellow, without fixing the model's exact numbers.
  EXPECT_LT(cyan[0], 0.2f);
  EXPECT_GT(cyan[2], 0.8f);
  const Cmyk4 red = Color::rgb(1, 0, 0).to_cmyk_managed(Intent::Perceptual);
  EXPECT_GT(red[1], 0.8f);
  EXPECT_GT(red[2], 0.8f);
  EXPECT_LT(red[0], 0.2f);
}

TEST_F(CmsSettings, ColorLerp) {
  struct Case {
    Color a, b;
    float t;
    Color expected;
  };
  // Gray mixed with CMYK counts as K ink, so 0.2 and 0.6 meet at K 0.4. Gray mixed with RGB is
  // turned into RGB first: full ink is black, halfway to white is 0.5. The factor is not clamped:
  // at t = 2 red runs from 1 through 0 to -1.
  const Case cases[] = {
      {Color::gray(0.2f), Color::cmyk(0, 0, 0, 0.6f), 0.5f, Color::cmyk(0, 0, 0, 0.4f)},
      {Color::cmyk(1, 0, 0, 0), Color::gray(1), 0.5f, Color::cmyk(0.5f, 0, 0, 0.5f)},
      {Color::gray(0.25f), Color::gray(0.75f), 0.5f, Color::gray(0.5f)},
      {Color::rgb(1, 0, 0), Color::rgb(0, 0, 1), 0.25f, Color::rgb(0.75f, 0, 0.25f)},
      {Color::rgb(1, 0, 0), Color::rgb(0, 0, 1), 2, Color::rgb(-1, 0, 2)},
      {Color::rgb(1, 1, 1), Color::gray(1), 0.5f, Color::rgb(0.5f, 0.5f, 0.5f)},
  };
  // Components as a flat list, to compare within float rounding.
  auto parts = [](const Color& c) -> std::vector<float> {
    if (const auto* r = c.as_rgb()) return {r->r, r->g, r->b};
    if (const auto* k = c.as_cmyk()) return {k->c, k->m, k->y, k->k};
    return {c.as_gray()->k};
  };
  for (const Case& c : cases) {
    const Color got = Color::lerp(c.a, c.b, c.t);
    // Equal models mean component lists of equal length, which the indexing below relies on.
    ASSERT_EQ(got.model(), c.expected.model()) << c.t;
    const auto g = parts(got), w = parts(c.expected);
    for (std::size_t i = 0; i < g.size(); ++i) EXPECT_NEAR(g[i], w[i], 1e-6) << "t " << c.t << " component " << i;
  }
}

// Readers convert colours and read the settings on several threads while the main thread installs
// new settings; run under the sanitizers, this shows the state is swapped without races.
TEST_F(CmsSettings, ReadersSeeWholeSettingsWhileAnotherThreadInstalls) {
  const std::vector<ColorSettings> choices = {
      color_settings("sRGB IEC61966-2.1", "Device CMYK (uncalibrated)"),
      color_settings("Display P3", "Vantrel Design Generic CMYK (SWOP-like)", Intent::Perceptual, false),
      color_settings("Adobe RGB (1998) compatible", "Device CMYK (uncalibrated)", Intent::Saturation, true),
      ColorSettings{},
  };
  std::atomic<bool> stop{false};
  // Readers count problems here instead of asserting, and the main thread checks the total after
  // joining them.
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop variable changes while the thread
    // runs; the other captures outlive the threads, which are joined before the test ends.
    readers.emplace_back([&, t] {
      int rounds = 0;
      // At least 20 rounds are run even if the installing loop finishes before this thread gets
      // started.
      while (!stop.load() || rounds < 20) {
        ++rounds;
        const ColorSettings s = active_settings();
        // The settings read must equal one of the installed choices; a mixture of two would match
        // none.
        if (std::find(choices.begin(), choices.end(), s) == choices.end()) ++bad;
        const auto cms = active();
        // A held state is consistent with itself whatever is installed meanwhile.
        if ((cms->rgb_profile() == nullptr) != (cms->settings().rgb == "sRGB IEC61966-2.1")) ++bad;
        if (cms->cmyk_space().is_device() != (cms->settings().cmyk == "Device CMYK (uncalibrated)")) ++bad;
        const Rgb3 rgb = Color::rgb(0.2f, 0.4f, 0.6f + 0.01f * float(t)).to_rgb();
        const Rgb3 cmyk = Color::cmyk(0.1f, 0.2f, 0.3f, 0.4f).to_rgb();
        for (float v : {rgb[0], rgb[1], rgb[2], cmyk[0], cmyk[1], cmyk[2]}) {
          // Written as a negated range test so that NaN, which fails every comparison, is counted
          // too.
          if (!(v >= 0.0f && v <= 1.0f)) ++bad;
        }
        (void)Color::rgb(0.9f, 0.1f, 0.1f).to_cmyk_managed(Intent::RelativeColorimetric);
        if (Color::gray(0.5f).to_rgb() != Rgb3{0.5f, 0.5f, 0.5f}) ++bad;
      }
    });
  }
  int refused = 0;
  // Cycles through the four choices, 50 installs of each. Refusals are counted and checked at the
  // end, since a refused install would leave the readers nothing new to see.
  for (int i = 0; i < 200; ++i) refused += set_active(choices[std::size_t(i) % choices.size()]) ? 0 : 1;
  // Has to come before the joins: the readers loop until they see it.
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(bad.load(), 0);
}

// Two threads install different settings at once: whichever lands last, the fast-path flags describe
// the settings left active.
TEST_F(CmsSettings, RacingInstallersLeaveFlagsOfTheActiveSettings) {
  // The two settings give opposite values for both flags, so flags left over from the losing
  // thread are sure to disagree with the active state.
  const ColorSettings device = color_settings("sRGB IEC61966-2.1", "Device CMYK (uncalibrated)");
  const ColorSettings managed = color_settings("Display P3", "Vantrel Design Generic CMYK (SWOP-like)");
  for (int round = 0; round < 20; ++round) {
    std::thread a([&] { (void)set_active(device); });
    std::thread b([&] { (void)set_active(managed); });
    a.join();
    b.join();
    // Read after both joins, when nothing installs any more. Which thread won is not known, so the
    // flags are compared with the state itself and not with fixed values.
    const auto cms = active();
    EXPECT_EQ(rgb_is_srgb(), cms->rgb_profile() == nullptr) << round;
    EXPECT_EQ(cmyk_is_device(), cms->cmyk_space().is_device()) << round;
  }
}

}  // namespace
}  // namespace qv::cms
