// The one file that sees libjpeg(-turbo). libjpeg reports fatal errors through error_exit, which here
// longjmps back to the stage that called it: each call into the library happens in a run_* function
// (or one it calls) whose frame owns no C++ object, so the longjmp skips no destructor.
#include <csetjmp>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "images/detail/codecs.hpp"
#include "images/detail/limits.hpp"

namespace qv::images::detail {
namespace {

// A progressive file may hold any number of scans, each redrawing the whole picture; real encoders
// write around ten. This bounds the work a small file can cause.
constexpr long MAX_SCANS = 1000;

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

struct JpegJob {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  jpeg_progress_mgr progress{};
  bool created = false;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  bool cmyk = false;
  bool inverted = false;
  std::uint8_t* out = nullptr;  // image_width x image_height x 4 bytes
};

[[noreturn]] void on_error(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
// Warnings (a premature end of data, stray bytes between markers) are not failures: libjpeg fills
// what is missing and goes on, as viewers do. Nothing is printed.
void on_message(j_common_ptr) {}

void on_progress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > MAX_SCANS) {
    on_error(cinfo);
  }
}

bool run_header(JpegJob* job) {
  job->cinfo.err = jpeg_std_error(&job->err.pub);
  job->err.pub.error_exit = on_error;
  job->err.pub.output_message = on_message;
  if (setjmp(job->err.jump)) return false;
  jpeg_create_decompress(&job->cinfo);
  job->created = true;
  jpeg_mem_src(&job->cinfo, job->data, job->size);
  if (jpeg_read_header(&job->cinfo, TRUE) != JPEG_HEADER_OK) return false;
  return true;
}

void read_rows(JpegJob* job) {
  j_decompress_ptr cinfo = &job->cinfo;
  std::size_t stride = std::size_t{cinfo->output_width} * 4;
  JSAMPROW rows[16];
  while (cinfo->output_scanline < cinfo->output_height) {
    JDIMENSION n = 0;
    while (n < 16 && cinfo->output_scanline + n < cinfo->output_height) {
      rows[n] = job->out + (cinfo->output_scanline + n) * stride;
      ++n;
    }
    if (jpeg_read_scanlines(cinfo, rows, n) == 0) ERREXIT(cinfo, JERR_INPUT_EOF);
  }
}

bool run_pixels(JpegJob* job) {
  if (setjmp(job->err.jump)) return false;
  jpeg_start_decompress(&job->cinfo);
  const jpeg_decompress_struct& c = job->cinfo;
  if (c.output_components != 4 || c.output_width != c.image_width ||
      c.output_height != c.image_height) {
    return false;
  }
  read_rows(job);
  return true;
}

struct JpegGuard {
  JpegJob* job;
  ~JpegGuard() {
    if (job->created) jpeg_destroy_decompress(&job->cinfo);
  }
};

// CMYK as libjpeg delivers it to RGB in place. Files with Adobe's APP14 marker store the inks
// inverted (255 = no ink); others store them as they are.
void cmyk_to_rgba(std::uint8_t* px, std::size_t pixels, bool inverted) {
  for (std::size_t i = 0; i < pixels; ++i, px += 4) {
    unsigned c = px[0], m = px[1], y = px[2], k = px[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    px[0] = mul255(c, k);
    px[1] = mul255(m, k);
    px[2] = mul255(y, k);
    px[3] = 255;
  }
}

}  // namespace

std::optional<PixelSize> jpeg_size(Bytes bytes) {
  JpegJob job;
  job.data = bytes.data();
  job.size = bytes.size();
  JpegGuard guard{&job};
  if (!run_header(&job)) return std::nullopt;
  return PixelSize{job.cinfo.image_width, job.cinfo.image_height};
}

std::optional<RgbaRaster> jpeg_decode(Bytes bytes) {
  JpegJob job;
  job.data = bytes.data();
  job.size = bytes.size();
  JpegGuard guard{&job};
  if (!run_header(&job)) return std::nullopt;
  jpeg_decompress_struct& cinfo = job.cinfo;
  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
      cinfo.out_color_space = JCS_EXT_RGBA;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      cinfo.out_color_space = JCS_CMYK;
      job.cmyk = true;
      job.inverted = cinfo.saw_Adobe_marker != 0;
      break;
    default:
      return std::nullopt;
  }
  // No scaling: the output is the header's size, so the check below bounds the output buffer, and
  // the rest of the budget bounds libjpeg's own (the coefficients of a progressive file).
  auto raster = new_raster(cinfo.image_width, cinfo.image_height);
  if (!raster) return std::nullopt;
  cinfo.mem->max_memory_to_use = static_cast<long>(MAX_ALLOC - raster->pixels.size());
  job.progress.progress_monitor = on_progress;
  cinfo.progress = &job.progress;
  job.out = raster->pixels.data();
  if (!run_pixels(&job)) return std::nullopt;
  if (job.cmyk) cmyk_to_rgba(job.out, raster->pixels.size() / 4, job.inverted);
  return raster;
}

}  // namespace qv::images::detail
