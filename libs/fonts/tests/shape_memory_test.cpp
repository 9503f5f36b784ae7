// Shaping while allocations fail: what a failed shaping leaves behind never changes the glyphs the
// next shaping gives. The binary's operator new refuses the allocations refuse_allocation names.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <new>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "base/tests/refused_allocations.hpp"
#include "fonts/shape.hpp"
#include "fonts/tests/bundled_face.hpp"

namespace {

// Allocations to let through before the one refused; below 0, none is refused.
std::atomic<long> g_refuse_after{-1};

}  // namespace

bool refuse_allocation(std::size_t) noexcept {
  if (g_refuse_after.load(std::memory_order_relaxed) < 0) return false;
  return g_refuse_after.fetch_sub(1, std::memory_order_relaxed) == 0;
}

namespace qv::fonts {
namespace {

using testing::sans;

constexpr ScriptTag kLatin = 0x4C61746E;  // "Latn"

// Two runs shaped word by word from the cache of shaped words, kerned and not (the second's
// features, more of them, name it by a longer key): each allocation of the second's shaping refused
// in turn, the first shaped right after the failure gives its own glyphs, and so does the second then.
TEST(ShapeMemory, AShapingThatFailedLeavesTheNextItsOwnWords) {
  ASSERT_NE(sans(), nullptr);
  const std::string_view text = "AVATAR TAVA WAVE";
  const RunRequest run{0, text.size(), kLatin, false, false, "en"};
  const OtFeature unkerned[] = {{0x6B65726E, 0}, {0x6C696761, 0}};  // "kern" and "liga" off
  ASSERT_TRUE(shapes_word_by_word(*sans()));
  ASSERT_TRUE(shapes_word_by_word(*sans(), unkerned));
  const auto shaped = [&](std::span<const OtFeature> features) {
    const UnkeptShaping no_memo;  // every shaping reaches the word cache
    std::vector<ShapedGlyph> out;
    shape_run(*sans(), text, run, features, out);
    return out;
  };
  const std::vector<ShapedGlyph> kerned = shaped({});
  const std::vector<ShapedGlyph> plain = shaped(unkerned);
  ASSERT_NE(kerned, plain);
  // Each try on a thread of its own, whose thread-local state starts empty as the first run's
  // shaping leaves it: the second run's shaping then grows it.
  bool failed = true;
  for (long n = 0; failed && n < 5000; ++n) {
    std::thread([&] {
      EXPECT_EQ(shaped({}), kerned) << n;
      failed = false;
      g_refuse_after.store(n, std::memory_order_relaxed);
      try {
        (void)shaped(unkerned);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
      failed = failed || g_refuse_after.load(std::memory_order_relaxed) < 0;
      g_refuse_after.store(-1, std::memory_order_relaxed);
      EXPECT_EQ(shaped({}), kerned) << "after allocation " << n << " of the other run failed";
      EXPECT_EQ(shaped(unkerned), plain) << "after allocation " << n << " failed";
    }).join();
  }
  EXPECT_FALSE(failed) << "the shaping never got past its allocations";
}

}  // namespace
}  // namespace qv::fonts
