#include "color/proof.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "color/cms.hpp"
#include "color/detail/cms_state.hpp"
#include "icc_fixtures.hpp"

namespace qv::cms {
namespace {

using test::kGsIccDir;
using test::color_settings;
using test::expect_near3;
using test::read_file;

ProofSetup setup(ProofTarget target, Intent intent = Intent::RelativeColorimetric, bool paper = false) {
  return ProofSetup{std::move(target), intent, paper, std::nullopt};
}

std::size_t cached_tables() {
  auto& cache = detail::proof_cache();
  std::lock_guard lock(cache.mutex);
  return cache.entries.size();
}

// Every test starts with the default settings and an empty proof cache, and leaves the defaults.
class Proofing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(set_active(ColorSettings{}).has_value());
    auto& cache = detail::proof_cache();
    std::lock_guard lock(cache.mutex);
    cache.entries.clear();
  }
  void TearDown() override { ASSERT_TRUE(set_active(ColorSettings{}).has_value()); }
};

TEST(ProofTargets, IdsParseBackAndShortFormsAreAccepted) {
  struct Case {
    std::string_view text;
    std::optional<ProofTarget> target;
  };
  const Case cases[] = {
      {"workingCmyk", ProofTarget::working_cmyk()},
      {"cmyk", ProofTarget::working_cmyk()},
      {"cmyk:Press A", ProofTarget::cmyk("Press A")},
      {"cmyk:", ProofTarget::cmyk("")},
      {"cmyk:cmyk:x", ProofTarget::cmyk("cmyk:x")},
      {"legacyMacRgb", ProofTarget::legacy_mac_rgb()},
      {"macRgb", ProofTarget::legacy_mac_rgb()},
      {"srgb", ProofTarget::srgb()},
      {"sRGB", ProofTarget::srgb()},
      {"monitorRgb", ProofTarget::monitor_rgb()},
      {"monitor", ProofTarget::monitor_rgb()},
      {"protanopia", ProofTarget::protanopia()},
      {"deuteranopia", ProofTarget::deuteranopia()},
      {"Srgb", std::nullopt},
      {"MONITOR", std::nullopt},
      {"cmyk ", std::nullopt},
      {"CMYK:x", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProofTarget::parse(c.text), c.target) << "'" << c.text << "'";
  }
  const ProofTarget all[] = {ProofTarget::working_cmyk(), ProofTarget::cmyk("Press A"),
                             ProofTarget::legacy_mac_rgb(), ProofTarget::srgb(),
                             ProofTarget::monitor_rgb(),   ProofTarget::protanopia(),
                             ProofTarget::deuteranopia()};
  const std::string_view ids[] = {"workingCmyk", "cmyk:Press A", "legacyMacRgb", "srgb",
                                  "monitorRgb",  "protanopia",   "deuteranopia"};
  const std::string_view kinds[] = {"workingCmyk", "cmyk", "legacyMacRgb", "srgb",
                                    "monitorRgb",  "protanopia", "deuteranopia"};
  const std::string_view forms[] = {"WorkingCmyk", "Cmyk(\"Press A\")", "LegacyMacRgb", "Srgb",
                                    "MonitorRgb",  "Protanopia",        "Deuteranopia"};
  for (std::size_t i = 0; i < std::size(all); ++i) {
    EXPECT_EQ(all[i].id(), ids[i]);
    EXPECT_EQ(all[i].json_kind(), kinds[i]);
    EXPECT_EQ(all[i].text_form(), forms[i]);
    EXPECT_EQ(ProofTarget::parse(all[i].id()), all[i]) << ids[i];
  }
  // A name cannot break out of its quotes in a key.
  EXPECT_EQ(ProofTarget::cmyk("a\")|b").text_form(), "Cmyk(\"a\\\")|b\")");
}

// A table whose entry (i, j, k) is (i, 2j, 3k) / 16: trilinear blending reproduces it everywhere.
ProofLut linear_table() {
  ProofLut t;
  for (int i = 0; i < 17; ++i) {
    for (int j = 0; j < 17; ++j) {
      for (int k = 0; k < 17; ++k) t.entries[ProofLut::index(i, j, k)] = {i / 16.0f, 2 * j / 16.0f, 3 * k / 16.0f};
    }
  }
  return t;
}

TEST(ProofLutApply, NodesEdgesAndInterpolation) {
  const ProofLut t = linear_table();
  EXPECT_EQ(t.apply({1, 1, 1}), t.entries[ProofLut::index(16, 16, 16)]);
  EXPECT_EQ(t.apply({0.5f, 0.5f, 0.5f}), t.entries[ProofLut::index(8, 8, 8)]);
  EXPECT_EQ(t.apply({0, 0, 0}), t.entries[0]);
  EXPECT_EQ(t.apply({-3, 2, 0.25f}), t.apply({0, 1, 0.25f}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(t.apply({nan, inf, -inf}), t.apply({0, 1, 0}));
  expect_near3(t.apply({0.3f, 0.7f, 0.95f}), {0.3f, 1.4f, 2.85f}, 1e-5f, "inside a cell");
  expect_near3(t.apply({1.0f / 32, 0, 0}), {1.0f / 32, 0, 0}, 1e-7f, "half a cell");
}

TEST(ProofLutApply, EntriesOfZeroWeightAreNotRead) {
  // Only the plane red = 1 holds numbers; everything off it would poison a blend that read it.
  ProofLut t;
  t.entries.fill({std::nanf(""), std::nanf(""), std::nanf("")});
  for (int j = 0; j < 17; ++j) {
    for (int k = 0; k < 17; ++k) t.entries[ProofLut::index(16, j, k)] = {1, j / 16.0f, k / 16.0f};
  }
  expect_near3(t.apply({1, 0.3f, 0.8f}), {1, 0.3f, 0.8f}, 1e-6f, "on the red = 1 plane");
}

TEST_F(Proofing, DisplayAndVisionTargets) {
  const auto cms = active();
  // sRGB and monitor proofs are the identity at every node.
  for (const ProofTarget& target : {ProofTarget::srgb(), ProofTarget::monitor_rgb()}) {
    const auto lut = cms->proof_lut(setup(target));
    for (int i = 0; i < 17; ++i) {
      for (int j = 0; j < 17; ++j) {
        for (int k = 0; k < 17; ++k) {
          ASSERT_EQ(lut->entries[ProofLut::index(i, j, k)], (Rgb3{i * 0.0625f, j * 0.0625f, k * 0.0625f}))
              << target.id() << " " << i << "," << j << "," << k;
        }
      }
    }
  }
  // Expected values worked out by hand (Python, 64-bit) from the sRGB curves, the gamma 1.8 rule and
  // the Machado et al. matrices.
  struct Case {
    ProofTarget target;
    Rgb3 in, want;
  };
  const Case cases[] = {
      {ProofTarget::legacy_mac_rgb(), {0.5f, 0.25f, 0.0625f}, {0.572307f, 0.317999f, 0.076875f}},
      {ProofTarget::protanopia(), {1, 0, 0}, {0.426608f, 0.372654f, 0}},
      {ProofTarget::protanopia(), {0.25f, 0.5f, 0.75f}, {0.390042f, 0.512679f, 0.760605f}},
      {ProofTarget::deuteranopia(), {0, 1, 0}, {0.936051f, 0.839248f, 0.229192f}},
      {ProofTarget::srgb(), {1.5f, -0.5f, 0.3f}, {1, 0, 0.3f}},
  };
  for (const Case& c : cases) {
    expect_near3(cms->proof_srgb(c.in, setup(c.target)), c.want, 2e-5f, c.target.id());
  }
  // The table holds the same values at its nodes.
  const auto prot = cms->proof_lut(setup(ProofTarget::protanopia()));
  expect_near3(prot->entries[ProofLut::index(4, 8, 12)], {0.390042f, 0.512679f, 0.760605f}, 2e-5f, "table node");
  // Black stays black exactly; each matrix row sums to 1, so white stays white.
  for (const ProofTarget& target : {ProofTarget::protanopia(), ProofTarget::deuteranopia()}) {
    EXPECT_EQ(cms->proof_srgb({0, 0, 0}, setup(target)), (Rgb3{0, 0, 0})) << target.id();
    expect_near3(cms->proof_srgb({1, 1, 1}, setup(target)), {1, 1, 1}, 1e-6f, target.id());
  }
}

TEST_F(Proofing, PressProofs) {
  const auto cms = active();
  const GenericCmyk& press = *generic();
  // A colour the press prints comes back nearly as it was.
  const Rgb3 printable = cms->cmyk_to_srgb_in(cms->cmyk_space(), {0.3f, 0.2f, 0.4f, 0.1f}, false);
  const Rgb3 proofed = cms->proof_srgb(printable, setup(ProofTarget::working_cmyk()));
  EXPECT_LT(lab::delta_e2000(lab::srgb_to_lab(printable), lab::srgb_to_lab(proofed)), 1.0f);
  // sRGB blue lies far outside a press gamut.
  const Rgb3 blue = cms->proof_srgb({0, 0, 1}, setup(ProofTarget::working_cmyk()));
  EXPECT_GT(lab::delta_e2000(lab::srgb_to_lab({0, 0, 1}), lab::srgb_to_lab(blue)), 10.0f);
  // With paper simulation, white prints as bare paper and shows the paper's own Lab (93, -0.5, 2.5).
  const Rgb3 paper = cms->proof_srgb({1, 1, 1}, setup(ProofTarget::working_cmyk(), Intent::RelativeColorimetric, true));
  EXPECT_EQ(paper, lab::xyz_to_srgb(press.white()));
  const Lab paper_lab = lab::srgb_to_lab(paper);
  EXPECT_NEAR(paper_lab.l, 93, 0.05);
  EXPECT_NEAR(paper_lab.a, -0.5, 0.1);
  EXPECT_NEAR(paper_lab.b, 2.5, 0.1);
  // Without it, paper is screen white.
  EXPECT_EQ(cms->proof_srgb({1, 1, 1}, setup(ProofTarget::working_cmyk())), (Rgb3{1, 1, 1}));

  // Recorded from this implementation when the tables were written (sanitizer build): the proof of
  // sRGB blue, relative and perceptual; the press's own blue, cyan and magenta overprinted, is
  // Lab (24, 22, -46), about sRGB (0.20, 0.18, 0.50). Guards against silent changes of the path
  // through gamut mapping and separation.
  const auto lut_rel = cms->proof_lut(setup(ProofTarget::working_cmyk()));
  const auto lut_per = cms->proof_lut(setup(ProofTarget::working_cmyk(), Intent::Perceptual));
  EXPECT_EQ(lut_rel->entries[ProofLut::index(0, 0, 16)], blue);
  expect_near3(blue, {0.291521f, 0.199643f, 0.555535f}, 1e-4f, "relative blue");
  expect_near3(lut_per->entries[ProofLut::index(0, 0, 16)], {0.305599f, 0.215809f, 0.564029f}, 1e-4f, "perceptual blue");

  // Device CMYK reaches every sRGB colour: its proof is the identity up to rounding.
  ASSERT_TRUE(set_active(color_settings("sRGB IEC61966-2.1", "Device CMYK (uncalibrated)")));
  const auto device = active()->proof_lut(setup(ProofTarget::working_cmyk()));
  for (std::size_t n = 0; n < ProofLut::kEntries; n += 7) {
    const int i = int(n / 289), j = int(n / 17 % 17), k = int(n % 17);
    expect_near3(device->entries[n], {i * 0.0625f, j * 0.0625f, k * 0.0625f}, 1e-6f, "device node");
  }
}

TEST_F(Proofing, NamedCmykTargets) {
  ASSERT_TRUE(register_icc(read_file(kGsIccDir + "ps_cmyk.icc"), "Proof press"));
  const auto cms = active();  // the generic press model is the working space
  // A named space proofs exactly as it would as the working space.
  ASSERT_TRUE(set_active(color_settings("sRGB IEC61966-2.1", "Proof press")));
  const auto as_working = active()->proof_lut(setup(ProofTarget::working_cmyk(), Intent::Perceptual));
  ASSERT_TRUE(set_active(ColorSettings{}));
  const auto named = active()->proof_lut(setup(ProofTarget::cmyk("Proof press"), Intent::Perceptual));
  for (std::size_t n = 0; n < ProofLut::kEntries; n += 5) {
    EXPECT_EQ(named->entries[n], as_working->entries[n]) << n;
  }
  // ... and differs from the press model.
  const auto press = active()->proof_lut(setup(ProofTarget::working_cmyk(), Intent::Perceptual));
  EXPECT_NE(named->entries[ProofLut::index(0, 0, 16)], press->entries[ProofLut::index(0, 0, 16)]);

  // Unknown names and RGB profiles proof to the colour itself, clamped.
  for (const char* name : {"No such press", "sRGB IEC61966-2.1"}) {
    const auto lut = active()->proof_lut(setup(ProofTarget::cmyk(name)));
    for (std::size_t n = 0; n < ProofLut::kEntries; n += 3) {
      const int i = int(n / 289), j = int(n / 17 % 17), k = int(n % 17);
      ASSERT_EQ(lut->entries[n], (Rgb3{i * 0.0625f, j * 0.0625f, k * 0.0625f})) << name << " " << n;
    }
    EXPECT_EQ(active()->proof_srgb({1.5f, -1, 0.5f}, setup(ProofTarget::cmyk(name))), (Rgb3{1, 0, 0.5f}));
  }
}

TEST_F(Proofing, CacheKeepsEightTablesOldestOut) {
  const auto cms = active();
  // Nine setups with different keys, cheap to build.
  std::vector<ProofSetup> setups;
  for (const ProofTarget& t : {ProofTarget::srgb(), ProofTarget::monitor_rgb(), ProofTarget::protanopia()}) {
    for (Intent intent : {Intent::Perceptual, Intent::Saturation, Intent::AbsoluteColorimetric}) {
      setups.push_back(setup(t, intent));
    }
  }
  ASSERT_EQ(setups.size(), 9u);
  std::vector<std::shared_ptr<const ProofLut>> first;
  for (const auto& s : setups) {
    first.push_back(cms->proof_lut(s));
    EXPECT_LE(cached_tables(), 8u);
  }
  EXPECT_EQ(cached_tables(), 8u);
  // Tables 2..9 are kept and given back as they are; separations play no part in the key.
  ProofSetup with_plates = setups[8];
  with_plates.separations = std::vector<std::string>{"Cyan"};
  EXPECT_EQ(cms->proof_lut(with_plates), first[8]);
  EXPECT_EQ(cms->proof_lut(setups[1]), first[1]);
  // The first was dropped by the ninth: asking again builds it anew, which drops the second.
  const auto again = cms->proof_lut(setups[0]);
  EXPECT_NE(again, first[0]);
  EXPECT_EQ(again->entries, first[0]->entries);
  EXPECT_EQ(cached_tables(), 8u);
  EXPECT_NE(cms->proof_lut(setups[1]), first[1]);
  EXPECT_EQ(cached_tables(), 8u);

  // Other settings make another key; a table held by a caller outlives the cache.
  const auto srgb_table = cms->proof_lut(setup(ProofTarget::srgb()));
  ASSERT_TRUE(set_active(color_settings("sRGB IEC61966-2.1", "Vantrel Design Generic CMYK (SWOP-like)",
                                  Intent::Perceptual, true)));
  EXPECT_NE(active()->proof_lut(setup(ProofTarget::srgb())), srgb_table);
  // Registering any profile empties the cache.
  EXPECT_GT(cached_tables(), 0u);
  ASSERT_TRUE(register_icc(read_file(kGsIccDir + "ps_cmyk.icc"), "Unrelated press"));
  EXPECT_EQ(cached_tables(), 0u);
  EXPECT_EQ(srgb_table->entries[ProofLut::index(16, 0, 8)], (Rgb3{1, 0, 0.5f}));
}

// A profile registered again under the active CMYK name: the active state keeps the old profile, but
// once the same settings are installed again the proof must come from the new one, although the key
// text is the same.
TEST_F(Proofing, ReRegisteredProfileNeverServesAStaleTable) {
  ASSERT_TRUE(register_icc(read_file(kGsIccDir + "ps_cmyk.icc"), "Swapped press"));
  ASSERT_TRUE(set_active(color_settings("sRGB IEC61966-2.1", "Swapped press")));
  const auto old_state = active();
  const ProofSetup s = setup(ProofTarget::working_cmyk(), Intent::Perceptual);
  const auto before = old_state->proof_lut(s);

  ASSERT_TRUE(register_icc(read_file(kGsIccDir + "default_cmyk.icc"), "Swapped press"));
  const auto old_again = old_state->proof_lut(s);  // the old state still proofs through its profile
  EXPECT_EQ(old_again->entries, before->entries);
  ASSERT_TRUE(set_active(color_settings("sRGB IEC61966-2.1", "Swapped press")));
  const auto fresh = active()->proof_lut(s);
  EXPECT_NE(fresh->entries, before->entries);
  const std::size_t probe = ProofLut::index(2, 9, 14);
  EXPECT_EQ(fresh->entries[probe], active()->proof_srgb({2 * 0.0625f, 9 * 0.0625f, 14 * 0.0625f}, s));
  EXPECT_EQ(cached_tables(), 1u);  // the stale table made way; a key is never held twice
  // A holder of the old state asking again gets its own proof back, not the new one.
  EXPECT_EQ(old_state->proof_lut(s)->entries, before->entries);
}

TEST_F(Proofing, ConcurrentRequestsForOneSetupBuildItOnce) {
  const auto cms = active();
  const ProofSetup s = setup(ProofTarget::working_cmyk(), Intent::Saturation, true);
  std::vector<std::shared_ptr<const ProofLut>> got(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&, i] { got[i] = cms->proof_lut(s); });
  }
  for (auto& t : threads) t.join();
  for (const auto& lut : got) EXPECT_EQ(lut, got[0]);
  EXPECT_EQ(cached_tables(), 1u);
}

// A table for a named space resolves the name under the proof cache while another thread registers
// profiles (registry first, then the cache): both finish, and every table comes from one profile.
TEST_F(Proofing, NamedProofsAndRegistrationsRunTogether) {
  const auto bytes = read_file(kGsIccDir + "ps_cmyk.icc");
  ASSERT_TRUE(register_icc(bytes, "Busy press"));
  const auto cms = active();
  const ProofSetup s = setup(ProofTarget::cmyk("Busy press"));
  std::thread registering([&] {
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(register_icc(bytes, "Busy press"));
  });
  std::vector<std::shared_ptr<const ProofLut>> tables;
  for (int i = 0; i < 4; ++i) tables.push_back(cms->proof_lut(s));
  registering.join();
  // The same profile bytes each time, so every table agrees with a fresh one.
  const Rgb3 want = cms->proof_srgb({0.25f, 0.5f, 0.75f}, s);
  for (const auto& t : tables) EXPECT_EQ(t->entries[ProofLut::index(4, 8, 12)], want);
}

TEST_F(Proofing, GamutError) {
  const auto generic_state = active();
  // Only RGB colours are measured.
  EXPECT_EQ(generic_state->gamut_error(Color::cmyk(1, 1, 1, 1)), 0.0f);
  EXPECT_EQ(generic_state->gamut_error(Color::gray(0.4f)), 0.0f);
  // The press prints a mid gray and a colour made from its own inks; it cannot print sRGB blue.
  EXPECT_LT(generic_state->gamut_error(Color::rgb(0.5f, 0.5f, 0.5f)), 2.0f);
  const Rgb3 printable = generic_state->cmyk_to_srgb_in(generic_state->cmyk_space(), {0.3f, 0.2f, 0.4f, 0.1f}, false);
  EXPECT_LT(generic_state->gamut_error(Color::rgb(printable[0], printable[1], printable[2])), 2.0f);
  const float blue = generic_state->gamut_error(Color::rgb(0, 0, 1));
  EXPECT_GT(blue, 2.0f);
  EXPECT_EQ(blue, generic()->gamut_error(lab::srgb_to_lab({0, 0, 1})));
  // A NaN colour gives an answer, not a crash.
  (void)generic_state->gamut_error(Color::rgb(std::nanf(""), 0, 1));

  ASSERT_TRUE(set_active(color_settings("sRGB IEC61966-2.1", "Device CMYK (uncalibrated)")));
  EXPECT_EQ(active()->gamut_error(Color::rgb(0, 0, 1)), 0.0f);

  ASSERT_TRUE(register_icc(read_file(kGsIccDir + "ps_cmyk.icc"), "Gamut press"));
  ASSERT_TRUE(set_active(color_settings("sRGB IEC61966-2.1", "Gamut press")));
  const auto icc_state = active();
  EXPECT_GT(icc_state->gamut_error(Color::rgb(0, 0, 1)), 2.0f);
  EXPECT_LT(icc_state->gamut_error(Color::rgb(0.5f, 0.5f, 0.5f)), 2.0f);
  // RGB colours are measured as they are shown: through the working RGB space.
  ASSERT_TRUE(set_active(color_settings("Display P3", "Gamut press")));
  const float in_p3 = active()->gamut_error(Color::rgb(0.6f, 0.3f, 0.2f));
  ASSERT_TRUE(set_active(color_settings("sRGB IEC61966-2.1", "Gamut press")));
  EXPECT_NE(in_p3, active()->gamut_error(Color::rgb(0.6f, 0.3f, 0.2f)));
}

}  // namespace
}  // namespace qv::cms
