// A picture the process had no memory for is not remembered as one that does not decode: once memory
// is there again, the next draw decodes it. Allocations above a limit are refused on this thread
// through the test binary's own operator new (refused_allocations.hpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "base/tests/refused_allocations.hpp"
#include "render/image_cache.hpp"

namespace {
thread_local std::size_t refuse_above = std::numeric_limits<std::size_t>::max();
}  // namespace

bool refuse_allocation(std::size_t n) noexcept { return n > refuse_above; }

namespace qv {
namespace {

TEST(ImageCacheMemory, APictureWithoutMemoryIsDecodedAgainLater) {
  Rendered r;
  r.width = 1024;
  r.height = 1024;
  r.pixels.assign(std::size_t{r.width} * r.height * 4, 200);
  const images::ByteBuffer png = std::make_shared<const std::vector<std::uint8_t>>(r.to_png());
  const std::uint64_t before = images::cache_stats().decodes;

  refuse_above = std::size_t{1} << 20;  // the 4 MiB of pixels cannot be had
  const images::Pixmap starved = images::decoded(png, 0);
  refuse_above = std::numeric_limits<std::size_t>::max();
  EXPECT_FALSE(starved);
  EXPECT_EQ(images::cache_stats().decodes, before + 1);

  const images::Pixmap later = images::decoded(png, 0);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->width, 1024u);
  EXPECT_EQ(images::cache_stats().decodes, before + 2);
}

}  // namespace
}  // namespace qv
