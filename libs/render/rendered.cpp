// PNG encoding with libpng, which reports failures by longjmp: the frame that calls setjmp (encode)
// owns no C++ object, and the callbacks that run inside libpng let no exception out.
#include "render/rendered.hpp"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "base/log.hpp"

namespace qv {
namespace {

constexpr std::string_view kTarget = "quorvel_render";

// Plain data shared with the libpng callbacks.
struct PngJob {
  const std::uint8_t* pixels;
  std::size_t size;
  std::uint32_t width;
  std::uint32_t height;
  std::uint8_t* row;                 // width × 4 bytes of scratch
  std::vector<std::uint8_t>* out;    // owned by the caller of encode()
  char error[256];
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
  if (!append(*job->out, data, len)) png_error(png, "out of memory");
}

void on_flush(png_structp) {}

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::strncpy(job->error, message ? message : "unknown error", sizeof job->error - 1);
  job->error[sizeof job->error - 1] = '\0';
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Row y with straight alpha; bytes past the end of the buffer read as zeros.
void straight_row(const PngJob& job, std::uint32_t y) {
  const std::size_t row_bytes = static_cast<std::size_t>(job.width) * 4;
  const std::size_t offset = static_cast<std::size_t>(y) * row_bytes;
  const std::size_t have = offset < job.size ? std::min(row_bytes, job.size - offset) : 0;
  if (have > 0) std::memcpy(job.row, job.pixels + offset, have);
  if (have < row_bytes) std::memset(job.row + have, 0, row_bytes - have);
  for (std::size_t i = 0; i < row_bytes; i += 4) {
    const unsigned a = job.row[i + 3];
    if (a == 0 || a == 255) continue;
    for (std::size_t c = 0; c < 3; ++c) {
      const unsigned v = (job.row[i + c] * 255u + a / 2) / a;
      job.row[i + c] = static_cast<std::uint8_t>(v < 255u ? v : 255u);
    }
  }
}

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
  // zlib level 3 with libpng's adaptive row filters: twice as fast as the default level 6 on page
  // images (an A4 page at 300 dpi in about a second) for files about a fifth larger.
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < job->height; ++y) {
    straight_row(*job, y);
    png_write_row(png, job->row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> Rendered::to_png() const {
  std::size_t row_bytes = 0, total = 0;
  if (__builtin_mul_overflow(static_cast<std::size_t>(width), std::size_t{4}, &row_bytes) ||
      __builtin_mul_overflow(row_bytes, static_cast<std::size_t>(height), &total)) {
    log::error(kTarget, std::to_string(width) + "\u00d7" + std::to_string(height) + " image is too large");
    return {};
  }
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> row;
  try {
    row.resize(std::max<std::size_t>(row_bytes, 4));
    out.reserve(total / 8 + 1024);
  } catch (const std::bad_alloc&) {
    log::error(kTarget, "PNG encode: out of memory");
    return {};
  }
  PngJob job{pixels.data(), pixels.size(), width, height, row.data(), &out, {}};
  if (!encode(&job)) {
    log::error(kTarget, std::string("PNG encode: ") + job.error);
    return {};
  }
  return out;
}

}  // namespace qv
