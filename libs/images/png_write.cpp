// PNG encoding with libpng, which reports failures by longjmp: the frame that calls setjmp (encode)
// owns no C++ object, and the callbacks that run inside libpng let no exception out. Memory the
// output could not get is noted in the job and thrown as std::bad_alloc once libpng has returned.
#include "images/png_write.hpp"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>

namespace qv::images {
// The helpers sit in a namespace of their own: the decoders' sources share unity batches with this one.
namespace png_writer {
namespace {

// Plain data shared with the libpng callbacks.
struct PngJob {
  const PngRowSource* rows;
  std::uint32_t width;
  std::uint32_t height;
  std::uint8_t* row;               // width × 4 bytes of scratch
  std::vector<std::uint8_t>* out;  // owned by the caller of encode()
  char error[256];
  bool no_memory = false;  // the output could not grow
};

bool append(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t len) noexcept {
  try {
    out.insert(out.end(), data, data + len);
    return true;
  } catch (...) {
    return false;
  }
}

void on_write(png_structp png, png_bytep data, png_size_t len) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (!append(*job->out, data, len)) {
    job->no_memory = true;
    png_error(png, "out of memory");
  }
}

void on_flush(png_structp) {}

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::strncpy(job->error, message ? message : "unknown error", sizeof job->error - 1);
  job->error[sizeof job->error - 1] = '\0';
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

bool encode(PngJob* job) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, on_error, on_warning);
  if (png == nullptr) {
    std::strcpy(job->error, "cannot create the PNG writer");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::strcpy(job->error, "cannot create the PNG header");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, job, on_write, on_flush);
  png_set_IHDR(png, info, job->width, job->height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // zlib level 3: twice as fast as the default level 6 on page images for files about a fifth
  // larger. Every row takes the Up filter: libpng's adaptive choice tries all five filters on every
  // row, which took two thirds of the time of encoding rendered pages and flattened regions, for
  // files under 5 % smaller (a 100-page book of A4 pages 4.2 → 1.5 s, 2,000 flattened regions
  // 27 → 6 s).
  png_set_compression_level(png, 3);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < job->height; ++y) {
    (*job->rows)(y, job->row);
    png_write_row(png, job->row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace
}  // namespace png_writer

std::expected<std::vector<std::uint8_t>, std::string> encode_png(std::uint32_t width, std::uint32_t height,
                                                                const PngRowSource& rows) {
  std::size_t row_bytes = 0, total = 0;
  if (__builtin_mul_overflow(static_cast<std::size_t>(width), std::size_t{4}, &row_bytes) ||
      __builtin_mul_overflow(row_bytes, static_cast<std::size_t>(height), &total))
    return std::unexpected("image too large");
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> row(std::max<std::size_t>(row_bytes, 4));
  out.reserve(total / 8 + 1024);
  using namespace png_writer;
  PngJob job{&rows, width, height, row.data(), &out, {}};
  if (!encode(&job)) {
    if (job.no_memory) throw std::bad_alloc();
    return std::unexpected(std::string(job.error));
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_png(std::span<const std::uint8_t> rgba,
                                                                std::uint32_t width, std::uint32_t height) {
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  return encode_png(width, height, [&](std::uint32_t y, std::uint8_t* row) {
    const std::size_t offset = static_cast<std::size_t>(y) * row_bytes;
    const std::size_t have = offset < rgba.size() ? std::min(row_bytes, rgba.size() - offset) : 0;
    if (have > 0) std::memcpy(row, rgba.data() + offset, have);
    if (have < row_bytes) std::memset(row + have, 0, row_bytes - have);
  });
}

}  // namespace qv::images
