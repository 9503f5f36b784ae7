// Running out of memory while reading or writing a picture is no damaged file: the decoders and
// encoders let std::bad_alloc through (the program's answer to it is the same everywhere), and never
// give "does not decode" for a file that decodes. The allocations are refused one at a time through
// this test binary's own operator new (refused_allocations.hpp): the n-th of a call's allocations
// fails, for every n.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/tests/refused_allocations.hpp"
#include "base/tests/tool_util.hpp"
#include "images/jpeg.hpp"
#include "images/png_write.hpp"
#include "images/psd.hpp"
#include "images/raster.hpp"
#include "corpus.hpp"

namespace {
// While armed, the allocation that takes `left` to zero fails; the others (on any thread) are had.
std::atomic<bool> armed{false};
std::atomic<long> left{0};
}  // namespace

bool refuse_allocation(std::size_t) noexcept { return armed.load(std::memory_order_relaxed) && left.fetch_sub(1) == 0; }

namespace qv::images {
namespace {

// What a call gives: its bytes, or nothing.
using Outcome = std::optional<std::vector<std::uint8_t>>;

Outcome bytes_of(const std::optional<RgbaRaster>& r) {
  if (!r) return std::nullopt;
  return std::vector<std::uint8_t>(r->pixels.data(), r->pixels.data() + r->pixels.size());
}

// Runs `call` with its n-th allocation refused, n = 0, 1, ... until a run makes fewer than n + 1
// allocations. Every run must throw std::bad_alloc or give what the call gives with all its memory.
void memory_test_each_refusal(const std::string& name, const std::function<Outcome()>& call) {
  const Outcome whole = call();
  ASSERT_TRUE(whole) << name << ": decodes with all its memory";
  for (long n = 0;; ++n) {
    ASSERT_LT(n, 1'000'000) << name;
    bool threw = false;
    Outcome got;
    left.store(n);
    armed.store(true);
    try {
      got = call();
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    armed.store(false);
    const bool reached = left.load() < 0;
    if (threw) continue;
    ASSERT_TRUE(got) << name << ": allocation " << n << " refused gave \"does not decode\"";
    ASSERT_TRUE(*got == *whole) << name << ": allocation " << n << " refused gave other bytes";
    if (!reached) break;
  }
}

TEST(ImagesMemory, RefusedAllocationsAreNoDamagedFile) {
  for (const char* file : {"gif_anim.gif", "gif_interlaced.gif", "png_rgba16.png", "png_rgb8.png",
                           "png_interlaced.png", "png_palette_trns.png", "tiff_rgba_lzw.tif", "tiff_gray16.tif",
                           "tiff_rgba_tiled.tif", "jpeg_baseline.jpg", "webp_lossy.webp", "bmp_24bit.bmp"}) {
    const std::vector<std::uint8_t> bytes = test::load(file);
    memory_test_each_refusal(file, [&] { return bytes_of(decode_rgba(bytes)); });
  }
  for (const char* file : {"tiff_cmyk8.tif", "tiff_cmyka_lzw.tif"}) {
    const std::vector<std::uint8_t> bytes = test::load(file);
    memory_test_each_refusal(file, [&]() -> Outcome {
      const std::optional<CmykRaster> r = decode_cmyk_tiff(bytes);
      if (!r) return std::nullopt;
      std::vector<std::uint8_t> out = r->cmyk;
      if (r->alpha) out.insert(out.end(), r->alpha->begin(), r->alpha->end());
      return out;
    });
  }
  const std::vector<std::uint8_t> psd = test::load("psd_rgb.psd");
  memory_test_each_refusal("psd_rgb.psd", [&] { return bytes_of(psd::decode(psd)); });
}

TEST(ImagesMemory, RefusedAllocationsFailNoEncoding) {
  // 700 rows: three strips, encoded on the helper threads.
  const std::string path = (qv::test::temp_dir() / "memory_strips.png").string();
  ASSERT_EQ(qv::test::run("convert -seed 7 -size 64x700 plasma: -depth 8 PNG24:" + path), "");
  const std::vector<std::uint8_t> strips = qv::test::read_file(path);
  const std::vector<std::uint8_t> small = test::load("png_rgb8.png");
  for (const auto* png : {&strips, &small}) {
    memory_test_each_refusal(png == &strips ? "png_as_jpeg, strips" : "png_as_jpeg, one strip", [&]() -> Outcome {
      std::optional<ReencodedJpeg> jpeg = png_as_jpeg(*png, 90);
      if (!jpeg) return std::nullopt;
      return std::move(jpeg->bytes);
    });
  }
  const std::optional<RgbaRaster> picture = decode_rgba(small);
  ASSERT_TRUE(picture);
  const std::vector<std::uint8_t> rgba(picture->pixels.data(), picture->pixels.data() + picture->pixels.size());
  memory_test_each_refusal("encode_png", [&]() -> Outcome {
    auto png = encode_png(rgba, picture->width, picture->height);
    if (!png) return std::nullopt;
    return std::move(*png);
  });
}

}  // namespace
}  // namespace qv::images
