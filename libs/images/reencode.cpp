// Opaque PNG pictures re-encoded as JPEG without holding them whole. Decoding a 24-megapixel PNG
// into RGBA, packing it to RGB and encoding it took two and a half times cjpeg's time on the same
// pixels, an eighth of it the kernel clearing the two whole-picture buffers. Here this thread
// decodes the rows into strips of whole MCU rows while others encode the strips as they arrive,
// a few strips' memory in all, so the time is about the decoding's alone.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "base/parallel.hpp"
#include "images/detail/codecs.hpp"
#include "images/jpeg.hpp"

namespace qv::images {
namespace {

// With 4:2:0 chroma an MCU covers 16 x 16 pixels. A strip is at most 16 MCU rows, and as many as
// keep its MCUs within one restart interval (16 bits), so each strip is one interval.
constexpr std::uint32_t kMcuSide = 16;
constexpr std::uint32_t kStripMcuRows = 16;
constexpr std::uint32_t kMaxSide = 65500;  // libjpeg's largest picture side
constexpr unsigned kMaxInterval = 65535;
constexpr unsigned kMostEncoders = 3;

// The strips between the decoding thread and the encoders, and the buffers they lend each other.
struct StripWork {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::pair<std::size_t, std::size_t>> ready;  // (strip, buffer), guarded by mutex
  std::vector<std::size_t> idle;                          // free buffers, guarded by mutex
  bool read_all = false;                                  // no more strips will come
  bool failed = false;                                    // a strip could not be encoded
  std::exception_ptr no_memory;  // an encoder's std::bad_alloc, thrown again on the decoding thread
};

}  // namespace

std::optional<ReencodedJpeg> png_as_jpeg(std::span<const std::uint8_t> png, int quality) {
  PixelSize size;
  auto rows = detail::png_rows(png, &size);
  if (!rows || size.width > kMaxSide || size.height > kMaxSide) return std::nullopt;
  const std::uint32_t width = size.width, height = size.height;
  const std::uint32_t mcus_per_row = (width + kMcuSide - 1) / kMcuSide;
  const std::uint32_t strip_mcu_rows = std::clamp<std::uint32_t>(kMaxInterval / mcus_per_row, 1, kStripMcuRows);
  const std::uint32_t strip_rows = strip_mcu_rows * kMcuSide;
  const std::size_t strips = (height + strip_rows - 1) / strip_rows;
  const std::size_t stride = std::size_t{width} * 3;
  const auto rows_of = [&](std::size_t strip) {
    return std::min<std::uint32_t>(strip_rows, height - static_cast<std::uint32_t>(strip) * strip_rows);
  };
  if (strips == 1) {
    // One strip is the whole picture: encoded as encode_jpeg_rgb encodes it, optimised tables too.
    std::vector<std::uint8_t> rgb(stride * height);
    if (detail::png_read_rows(*rows, rgb.data(), height) != detail::RowsRead::Read) return std::nullopt;
    auto jpeg = detail::jpeg_encode_strip(rgb.data(), width, height, quality, 0);
    if (!jpeg) return std::nullopt;
    return ReencodedJpeg{std::move(*jpeg), width, height};
  }
  const unsigned interval = mcus_per_row * strip_mcu_rows;
  std::vector<std::optional<std::vector<std::uint8_t>>> encoded(strips);
  StripWork work;
  const auto encoders = static_cast<unsigned>(std::min<std::size_t>(kMostEncoders, parallel::usable_cores() - 1));
  std::vector<std::vector<std::uint8_t>> buffers(encoders + 2);
  for (std::size_t b = 0; b < buffers.size(); ++b) {
    buffers[b].resize(stride * strip_rows);
    work.idle.push_back(b);
  }
  const auto encode = [&](std::size_t strip, std::size_t buffer) {
    std::optional<std::vector<std::uint8_t>> jpeg;
    std::exception_ptr no_memory;
    try {
      jpeg = detail::jpeg_encode_strip(buffers[buffer].data(), width, rows_of(strip), quality, interval);
    } catch (const std::bad_alloc&) {
      no_memory = std::current_exception();
    }
    const std::lock_guard lock(work.mutex);
    if (!jpeg) work.failed = true;
    if (no_memory && !work.no_memory) work.no_memory = no_memory;
    encoded[strip] = std::move(jpeg);
    work.idle.push_back(buffer);
  };
  const auto run = [&] {
    for (;;) {
      std::unique_lock lock(work.mutex);
      work.changed.wait(lock, [&] { return !work.ready.empty() || work.read_all || work.failed; });
      if (work.ready.empty() || work.failed) return;
      const auto [strip, buffer] = work.ready.front();
      work.ready.pop_front();
      lock.unlock();
      encode(strip, buffer);
      work.changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(encoders);
  // However this thread leaves the block below (std::bad_alloc from the queue too), the encoders
  // are told to stop and are joined first: a std::thread destroyed while its thread runs ends the
  // program.
  struct Joiner {
    StripWork& work;
    std::vector<std::thread>& threads;
    bool failed = true;  // until every strip has been read
    ~Joiner() {
      {
        const std::lock_guard lock(work.mutex);
        work.read_all = true;
        work.failed = work.failed || failed;
      }
      work.changed.notify_all();
      for (std::thread& t : threads) t.join();
    }
  };
  {
    Joiner joiner{work, threads};
    for (unsigned t = 0; t < encoders; ++t) {
      try {
        threads.emplace_back(run);
      } catch (const std::system_error&) {
        break;
      }
    }
    bool whole = true;
    for (std::size_t strip = 0; strip < strips && whole; ++strip) {
      std::size_t buffer = 0;
      {
        std::unique_lock lock(work.mutex);
        work.changed.wait(lock, [&] { return !work.idle.empty() || work.failed; });
        if (work.failed) break;
        buffer = work.idle.back();
        work.idle.pop_back();
      }
      whole = detail::png_read_rows(*rows, buffers[buffer].data(), rows_of(strip)) == detail::RowsRead::Read;
      if (!whole) break;
      if (threads.empty()) {
        encode(strip, buffer);  // no thread could be had: each strip is encoded as it is read
        continue;
      }
      {
        const std::lock_guard lock(work.mutex);
        work.ready.emplace_back(strip, buffer);
      }
      work.changed.notify_one();
    }
    joiner.failed = !whole;
  }
  if (work.no_memory) std::rethrow_exception(work.no_memory);
  if (work.failed) return std::nullopt;
  std::vector<std::vector<std::uint8_t>> files;
  files.reserve(strips);
  for (auto& e : encoded) files.push_back(std::move(*e));
  auto jpeg = detail::jpeg_join_strips(files, height);
  if (!jpeg) return std::nullopt;
  return ReencodedJpeg{std::move(*jpeg), width, height};
}

}  // namespace qv::images
