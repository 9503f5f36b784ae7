// The one file that sees libjpeg(-turbo). libjpeg reports fatal errors through error_exit, which here
// longjmps back to the stage that called it: each call into the library happens in a run_* function
// (or one it calls) whose frame owns no C++ object, so the longjmp skips no destructor.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "images/detail/codecs.hpp"
#include "images/detail/limits.hpp"
#include "images/jpeg.hpp"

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

// Reads every scan at an eighth of the size (Huffman decoding, the DC terms only), so a damaged file
// shows itself by an error or a warning without the cost of a full decode.
bool run_jpeg_check(JpegJob* job) {
  if (setjmp(job->err.jump)) return false;
  jpeg_decompress_struct& c = job->cinfo;
  c.scale_num = 1;
  c.scale_denom = 8;
  c.dct_method = JDCT_IFAST;
  c.do_fancy_upsampling = FALSE;
  c.mem->max_memory_to_use = static_cast<long>(MAX_ALLOC);
  job->progress.progress_monitor = on_progress;
  c.progress = &job->progress;
  jpeg_start_decompress(&c);
  JSAMPARRAY row = (*c.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE,
                                          c.output_width * static_cast<JDIMENSION>(c.output_components), 1);
  while (c.output_scanline < c.output_height) {
    if (jpeg_read_scanlines(&c, row, 1) == 0) return false;
  }
  jpeg_finish_decompress(&c);
  return c.err->num_warnings == 0;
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

namespace {

// Encoding: the same longjmp rule as decoding, each library call in a run_* frame without C++ objects.
struct JpegEncodeJob {
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  bool created = false;
  const std::uint8_t* rgb = nullptr;
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  // MCUs per restart interval; 0: none, and Huffman tables optimised for the picture.
  unsigned restart_interval = 0;
};

bool run_jpeg_encode(JpegEncodeJob* job, std::uint32_t width, std::uint32_t height, int quality) {
  job->cinfo.err = jpeg_std_error(&job->err.pub);
  job->err.pub.error_exit = on_error;
  job->err.pub.output_message = on_message;
  if (setjmp(job->err.jump)) return false;
  jpeg_create_compress(&job->cinfo);
  job->created = true;
  jpeg_mem_dest(&job->cinfo, &job->out, &job->out_size);
  job->cinfo.image_width = width;
  job->cinfo.image_height = height;
  job->cinfo.input_components = 3;
  job->cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&job->cinfo);
  jpeg_set_quality(&job->cinfo, quality, TRUE);
  job->cinfo.optimize_coding = job->restart_interval == 0 ? TRUE : FALSE;
  job->cinfo.restart_interval = job->restart_interval;
  jpeg_start_compress(&job->cinfo, TRUE);
  const std::size_t stride = std::size_t{width} * 3;
  JSAMPROW rows[16];
  while (job->cinfo.next_scanline < job->cinfo.image_height) {
    JDIMENSION n = 0;
    while (n < 16 && job->cinfo.next_scanline + n < height) {
      rows[n] = const_cast<std::uint8_t*>(job->rgb + (job->cinfo.next_scanline + n) * stride);
      ++n;
    }
    jpeg_write_scanlines(&job->cinfo, rows, n);
  }
  jpeg_finish_compress(&job->cinfo);
  return true;
}

struct JpegEncodeGuard {
  JpegEncodeJob* job;
  ~JpegEncodeGuard() {
    if (job->created) jpeg_destroy_compress(&job->cinfo);
    std::free(job->out);
  }
};

// Where the parts of a strip file lie: its frame's height field, the end of its header (after the
// scan's header) and the end of its entropy-coded data (before the EOI marker).
struct JpegStripParts {
  std::size_t height_at = 0;
  std::size_t header_end = 0;
  std::size_t data_end = 0;
  bool restarts = false;
};

std::optional<JpegStripParts> jpeg_strip_parts(std::span<const std::uint8_t> b) {
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
  JpegStripParts parts;
  std::size_t pos = 2;
  for (;;) {
    if (b.size() - pos < 4 || b[pos] != 0xFF) return std::nullopt;
    const std::uint8_t marker = b[pos + 1];
    const std::size_t length = std::size_t{b[pos + 2]} << 8 | b[pos + 3];
    if (length < 2 || b.size() - pos - 2 < length) return std::nullopt;
    if (marker == 0xC0) {
      if (length < 8) return std::nullopt;
      parts.height_at = pos + 5;
    } else if (marker == 0xDD) {
      parts.restarts = true;
    } else if (marker == 0xDA) {
      parts.header_end = pos + 2 + length;
      break;
    }
    pos += 2 + length;
  }
  const std::size_t n = b.size();
  if (parts.height_at == 0 || n - parts.header_end < 2 || b[n - 2] != 0xFF || b[n - 1] != 0xD9) return std::nullopt;
  parts.data_end = n - 2;
  return parts;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> jpeg_encode_strip(const std::uint8_t* rgb, std::uint32_t width,
                                                           std::uint32_t rows, int quality, unsigned restart_interval) {
  if (width == 0 || rows == 0 || width > JPEG_MAX_DIMENSION || rows > JPEG_MAX_DIMENSION || restart_interval > 65535) {
    return std::nullopt;
  }
  JpegEncodeJob job;
  job.rgb = rgb;
  job.restart_interval = restart_interval;
  JpegEncodeGuard guard{&job};
  if (!run_jpeg_encode(&job, width, rows, std::clamp(quality, 1, 100))) return std::nullopt;
  return std::vector<std::uint8_t>(job.out, job.out + job.out_size);
}

std::optional<std::vector<std::uint8_t>> jpeg_join_strips(std::span<const std::vector<std::uint8_t>> strips,
                                                          std::uint32_t height) {
  if (strips.empty() || height == 0 || height > JPEG_MAX_DIMENSION) return std::nullopt;
  std::vector<JpegStripParts> parts;
  parts.reserve(strips.size());
  std::size_t total = 2;
  for (const std::vector<std::uint8_t>& strip : strips) {
    const std::optional<JpegStripParts> p = jpeg_strip_parts(strip);
    if (!p || (strips.size() > 1 && !p->restarts)) return std::nullopt;
    // Every strip must share the first one's tables, sampling, width and interval.
    const JpegStripParts& first = parts.empty() ? *p : parts.front();
    const std::vector<std::uint8_t>& head = strips.front();
    if (p->header_end != first.header_end || p->height_at != first.height_at ||
        !std::equal(strip.begin(), strip.begin() + static_cast<std::ptrdiff_t>(p->height_at), head.begin()) ||
        !std::equal(strip.begin() + static_cast<std::ptrdiff_t>(p->height_at + 2),
                    strip.begin() + static_cast<std::ptrdiff_t>(p->header_end),
                    head.begin() + static_cast<std::ptrdiff_t>(p->height_at + 2))) {
      return std::nullopt;
    }
    total += (parts.empty() ? p->header_end : 2) + (p->data_end - p->header_end);
    parts.push_back(*p);
  }
  std::vector<std::uint8_t> out;
  out.reserve(total);
  const std::vector<std::uint8_t>& head = strips.front();
  out.insert(out.end(), head.begin(), head.begin() + static_cast<std::ptrdiff_t>(parts[0].header_end));
  out[parts[0].height_at] = static_cast<std::uint8_t>(height >> 8);
  out[parts[0].height_at + 1] = static_cast<std::uint8_t>(height & 0xFF);
  for (std::size_t k = 0; k < strips.size(); ++k) {
    if (k > 0) {
      out.push_back(0xFF);
      out.push_back(static_cast<std::uint8_t>(0xD0 + ((k - 1) & 7)));
    }
    out.insert(out.end(), strips[k].begin() + static_cast<std::ptrdiff_t>(parts[k].header_end),
               strips[k].begin() + static_cast<std::ptrdiff_t>(parts[k].data_end));
  }
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

}  // namespace qv::images::detail

namespace qv::images {

std::optional<JpegHeader> jpeg_header(std::span<const std::uint8_t> bytes) {
  detail::JpegJob job;
  job.data = bytes.data();
  job.size = bytes.size();
  detail::JpegGuard guard{&job};
  if (!detail::run_header(&job)) return std::nullopt;
  const jpeg_decompress_struct& c = job.cinfo;
  JpegHeader h;
  h.width = c.image_width;
  h.height = c.image_height;
  h.components = c.num_components;
  h.precision = c.data_precision;
  h.coding = c.arith_code ? JpegCoding::Arithmetic : c.progressive_mode ? JpegCoding::Progressive : JpegCoding::Sequential;
  h.adobe = c.saw_Adobe_marker != 0;
  return h;
}

bool jpeg_intact(std::span<const std::uint8_t> bytes) {
  detail::JpegJob job;
  job.data = bytes.data();
  job.size = bytes.size();
  detail::JpegGuard guard{&job};
  return detail::run_header(&job) && detail::run_jpeg_check(&job);
}

std::optional<std::vector<std::uint8_t>> encode_jpeg_rgb(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                        std::uint32_t height, int quality) {
  if (width == 0 || height == 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) return std::nullopt;
  if (rgb.size() != std::size_t{width} * height * 3) return std::nullopt;
  detail::JpegEncodeJob job;
  job.rgb = rgb.data();
  detail::JpegEncodeGuard guard{&job};
  if (!detail::run_jpeg_encode(&job, width, height, std::clamp(quality, 1, 100))) return std::nullopt;
  return std::vector<std::uint8_t>(job.out, job.out + job.out_size);
}

}  // namespace qv::images

