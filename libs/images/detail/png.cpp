// The one file that sees libpng. libpng reports every error by longjmp: each call into it happens in
// a run_* function (or one it calls) whose frame owns no C++ object, so a longjmp out of libpng skips
// no destructor. The C++ side allocates between the stages and owns the structs through a guard.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "images/detail/codecs.hpp"
#include "images/detail/input.hpp"
#include "images/detail/limits.hpp"
#include "images/detail/png_idat.hpp"

namespace qv::images::detail {
namespace {

struct Job {
  png_structp png = nullptr;
  png_infop info = nullptr;
  MemoryInput* in = nullptr;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bit_depth = 0;
  int color_type = 0;
  int interlace = 0;
  std::uint8_t* out = nullptr;  // width x height x 4 bytes
  std::uint8_t* row = nullptr;  // width x 8 bytes, for 16-bit files; width x 4 for rows with alpha
  bool with_alpha = false;      // rows read by run_rows carry alpha
  bool opaque = true;           // no pixel run_rows read had alpha below 255
};

void read_bytes(png_structp png, png_bytep out, png_size_t n) {
  if (static_cast<MemoryInput*>(png_get_io_ptr(png))->read(out, n) != n) png_error(png, "unexpected end of file");
}

// libpng's own handler would print; ours only unwinds to the stage's setjmp.
[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

// Creates the structs and reads every chunk before the image data.
bool run_header(Job* job) {
  job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (!job->png) return false;
  job->info = png_create_info_struct(job->png);
  if (!job->info) return false;
  if (setjmp(png_jmpbuf(job->png))) return false;
  // No width or height limit of libpng's own: the size check is on the decoded bytes.
  png_set_user_limits(job->png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  // libpng allocates and zero-fills a text chunk (and a few other ancillary ones) at the length the
  // file claims before reading it, whatever limit is set: a 108-byte file claiming a 1 GB text chunk
  // took half a minute. None of them is used here, so they are skipped unread like unknown chunks.
  static constexpr png_byte kSkipped[] = "tEXt\0zTXt\0iTXt\0sPLT\0eXIf\0pCAL\0sCAL\0iCCP";
  png_set_keep_unknown_chunks(job->png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 8);
  png_set_read_fn(job->png, job->in, read_bytes);
  png_read_info(job->png, job->info);
  png_get_IHDR(job->png, job->info, &job->width, &job->height, &job->bit_depth, &job->color_type,
               &job->interlace, nullptr, nullptr);
  return true;
}

// Every layout becomes RGBA: palettes and low-depth grey expand, transparency chunks become alpha,
// grey is copied to R, G and B, and opaque layouts get an opaque alpha. No gamma or colour
// correction: the values stay the file's. 16-bit files stay 16-bit here; they are rounded to 8 bits
// below, as every other 16-bit source is.
void set_transforms(Job* job) {
  png_structp png = job->png;
  bool has_trns = png_get_valid(png, job->info, PNG_INFO_tRNS) != 0;
  if (job->color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (job->color_type == PNG_COLOR_TYPE_GRAY && job->bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (has_trns) png_set_tRNS_to_alpha(png);
  if ((job->color_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if ((job->color_type & PNG_COLOR_MASK_ALPHA) == 0 && !has_trns) {
    png_set_filler(png, 0xffff, PNG_FILLER_AFTER);
  }
  // 8-bit interlaced files are assembled by libpng in the output; 16-bit ones pass by pass below.
  if (job->bit_depth != 16) png_set_interlace_handling(png);
  png_read_update_info(png, job->info);
}

void read_rows(Job* job) {
  std::size_t stride = std::size_t{job->width} * 4;
  if (job->bit_depth != 16) {
    int passes = job->interlace == PNG_INTERLACE_ADAM7 ? PNG_INTERLACE_ADAM7_PASSES : 1;
    for (int pass = 0; pass < passes; ++pass) {
      for (png_uint_32 y = 0; y < job->height; ++y) png_read_row(job->png, job->out + y * stride, nullptr);
    }
    return;
  }
  // Without libpng's interlace handling each pass arrives as its own reduced picture (libpng skips
  // empty passes), whose pixels are put in place here.
  const bool adam7 = job->interlace == PNG_INTERLACE_ADAM7;
  for (int pass = 0; pass < (adam7 ? PNG_INTERLACE_ADAM7_PASSES : 1); ++pass) {
    png_uint_32 rows = adam7 ? PNG_PASS_ROWS(job->height, pass) : job->height;
    png_uint_32 cols = adam7 ? PNG_PASS_COLS(job->width, pass) : job->width;
    if (rows == 0 || cols == 0) continue;
    for (png_uint_32 r = 0; r < rows; ++r) {
      png_read_row(job->png, job->row, nullptr);
      png_uint_32 y = adam7 ? PNG_ROW_FROM_PASS_ROW(r, pass) : r;
      std::uint8_t* dst_row = job->out + y * stride;
      for (png_uint_32 i = 0; i < cols; ++i) {
        png_uint_32 x = adam7 ? PNG_COL_FROM_PASS_COL(i, pass) : i;
        const std::uint8_t* src = job->row + std::size_t{i} * 8;
        std::uint8_t* dst = dst_row + std::size_t{x} * 4;
        for (int c = 0; c < 4; ++c) dst[c] = to8(static_cast<std::uint16_t>(src[2 * c] << 8 | src[2 * c + 1]));
      }
    }
  }
}

bool run_pixels(Job* job) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  set_transforms(job);
  std::size_t bytes_per_pixel = job->bit_depth == 16 ? 8 : 4;
  if (png_get_rowbytes(job->png, job->info) != std::size_t{job->width} * bytes_per_pixel) return false;
  read_rows(job);
  return true;
}

// Row by row as 8-bit RGB, for pictures re-encoded without being held whole: the layouts
// set_transforms takes, without the filler, so each row comes out as RGB, or as RGBA where the file
// has alpha (checked and dropped by the caller). 16-bit and interlaced files are left to png_decode.
bool run_rows_start(Job* job) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  png_structp png = job->png;
  const bool has_trns = png_get_valid(png, job->info, PNG_INFO_tRNS) != 0;
  if (job->color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (job->color_type == PNG_COLOR_TYPE_GRAY && job->bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (has_trns) png_set_tRNS_to_alpha(png);
  if ((job->color_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  png_read_update_info(png, job->info);
  job->with_alpha = (job->color_type & PNG_COLOR_MASK_ALPHA) != 0 || has_trns;
  return png_get_rowbytes(png, job->info) == std::size_t{job->width} * (job->with_alpha ? 4 : 3);
}

// `count` rows into `rgb`, through job->row where the rows carry alpha; false on a damaged file.
// Sets job->opaque to false, and stops, at the first pixel whose alpha is not 255.
bool run_rows(Job* job, std::uint8_t* rgb, std::uint32_t count) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  const std::size_t stride = std::size_t{job->width} * 3;
  for (std::uint32_t r = 0; r < count; ++r) {
    std::uint8_t* out = rgb + r * stride;
    if (!job->with_alpha) {
      png_read_row(job->png, out, nullptr);
      continue;
    }
    png_read_row(job->png, job->row, nullptr);
    const std::uint8_t* in = job->row;
    unsigned all = 255;
    for (png_uint_32 x = 0; x < job->width; ++x, in += 4, out += 3) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      all &= in[3];
    }
    if (all != 255) {
      job->opaque = false;
      return true;
    }
  }
  return true;
}

struct Guard {
  Job* job;
  ~Guard() {
    if (job->png) png_destroy_read_struct(&job->png, job->info ? &job->info : nullptr, nullptr);
  }
};

}  // namespace

std::optional<PixelSize> png_size(Bytes bytes) {
  MemoryInput in(bytes);
  Job job;
  job.in = &in;
  Guard guard{&job};
  if (!run_header(&job)) return std::nullopt;
  return PixelSize{job.width, job.height};
}

std::optional<RgbaRaster> png_decode(Bytes bytes) {
  MemoryInput in(bytes);
  Job job;
  job.in = &in;
  Guard guard{&job};
  if (!run_header(&job)) return std::nullopt;
  auto raster = new_raster(job.width, job.height);
  if (!raster) return std::nullopt;
  std::vector<std::uint8_t> row;
  if (job.bit_depth == 16) {
    row.resize(std::size_t{job.width} * 8);
    job.row = row.data();
  }
  job.out = raster->pixels.data();
  if (!run_pixels(&job)) return std::nullopt;
  return raster;
}

struct PngRows {
  MemoryInput in;
  Job job;
  std::vector<std::uint8_t> row;
  IdatRows own;  // the image data read without libpng, for the layouts idat_rows takes
  explicit PngRows(Bytes bytes) : in(bytes) { job.in = &in; }
  ~PngRows() {
    if (job.png) png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr);
  }
  PngRows(const PngRows&) = delete;
  PngRows& operator=(const PngRows&) = delete;
};

void PngRowsDelete::operator()(PngRows* rows) const { delete rows; }

std::unique_ptr<PngRows, PngRowsDelete> png_rows(Bytes bytes, PixelSize* size) {
  std::unique_ptr<PngRows, PngRowsDelete> rows(new PngRows(bytes));
  Job& job = rows->job;
  if (!run_header(&job)) return nullptr;
  // The limits of a whole decode, so that the same files are refused whichever road they take.
  if (job.bit_depth == 16 || job.interlace != PNG_INTERLACE_NONE || job.width == 0 || job.height == 0 ||
      !bytes_within(job.width, job.height, 4, MAX_ALLOC)) {
    return nullptr;
  }
  // libpng has read every chunk before the image data, and the first data chunk's length and type,
  // the 8 bytes before the input's position. 8-bit RGB without a transparent colour, and 8-bit RGBA,
  // go on without libpng; the other layouts stay with it.
  const bool rgb = job.color_type == PNG_COLOR_TYPE_RGB || job.color_type == PNG_COLOR_TYPE_RGB_ALPHA;
  if (job.bit_depth == 8 && rgb && png_get_valid(job.png, job.info, PNG_INFO_tRNS) == 0 && rows->in.pos >= 8 &&
      std::memcmp(bytes.data() + rows->in.pos - 4, "IDAT", 4) == 0) {
    rows->own = idat_rows(bytes, rows->in.pos - 8, job.width, job.height,
                          job.color_type == PNG_COLOR_TYPE_RGB ? 3 : 4);
    if (rows->own) {
      *size = PixelSize{job.width, job.height};
      return rows;
    }
  }
  if (!run_rows_start(&job)) return nullptr;
  if (job.with_alpha) {
    rows->row.resize(std::size_t{job.width} * 4);
    job.row = rows->row.data();
  }
  *size = PixelSize{job.width, job.height};
  return rows;
}

RowsRead png_read_rows(PngRows& rows, std::uint8_t* rgb, std::uint32_t count) {
  if (rows.own) return idat_read_rows(*rows.own, rgb, count);
  if (!run_rows(&rows.job, rgb, count)) return RowsRead::Failed;
  return rows.job.opaque ? RowsRead::Read : RowsRead::NotOpaque;
}

}  // namespace qv::images::detail
