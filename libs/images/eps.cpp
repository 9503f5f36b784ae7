#include "images/eps.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "base/bytes.hpp"
#include "base/utf8.hpp"
#include "images/detail/input.hpp"
#include "images/detail/limits.hpp"
#include "images/kinds.hpp"
#include "images/png_write.hpp"

namespace qv::images::eps {
namespace {

using detail::as_text;

constexpr std::string_view DOS_MAGIC = "\xc5\xd0\xd3\xc6";
constexpr std::size_t HEADER_LINE = 64;  // how much of the file may name EPSF
constexpr std::size_t COMMENTS = 65536;  // how much PostScript text is searched for the box

// The PostScript text: the section a DOS EPS header points at (empty when it runs past the file or
// the header is cut short), else the whole file.
std::string_view postscript(std::span<const std::uint8_t> bytes) {
  std::string_view text = as_text(bytes);
  if (!text.starts_with(DOS_MAGIC)) return text;
  ByteReader r(bytes);
  r.seek(4);
  auto offset = r.u32le();
  auto length = r.u32le();
  if (!offset || !length || !range_fits(bytes.size(), *offset, *length)) return {};
  return text.substr(*offset, *length);
}

// A decimal number as the whole token: digits with an optional sign, point and exponent.
std::optional<double> number(std::string_view token) {
  if (token.size() > 1 && token[0] == '+' && token[1] != '-' && token[1] != '+') token.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (ec != std::errc{} || end != token.data() + token.size()) return std::nullopt;
  return value;
}

// The box a line's remainder holds: exactly four numbers among its white-space separated words.
std::optional<BoundingBox> box_of(std::string_view rest) {
  std::array<double, 4> v{};
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < rest.size()) {
    std::size_t start = pos;
    std::size_t end = pos;
    // Bytes that are not well-formed UTF-8 read as U+FFFD and stay inside the word, which then is
    // not a number.
    while (end < rest.size()) {
      std::size_t next = end;
      if (utf8::is_white_space(utf8::next_code_point(rest, next))) break;
      end = next;
    }
    if (end > start) {
      if (auto n = number(rest.substr(start, end - start))) {
        if (count == v.size()) return std::nullopt;
        v[count++] = *n;
      }
    }
    pos = end;
    if (pos < rest.size()) utf8::next_code_point(rest, pos);  // the white space itself
  }
  if (count != 4) return std::nullopt;
  // Infinite corners would make every size and scale computed from the box meaningless.
  for (double d : v) {
    if (!std::isfinite(d)) return std::nullopt;
  }
  if (!(v[0] < v[2]) || !(v[1] < v[3])) return std::nullopt;
  return BoundingBox{v[0], v[1], v[2], v[3]};
}

// The lines of a text, ended by CR LF, LF or a lone CR; after the last line ending comes one more
// (possibly empty) line.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  std::optional<std::string_view> next() {
    if (done_) return std::nullopt;
    const std::size_t end = text_.find_first_of("\r\n", pos_);
    if (end == std::string_view::npos) {
      done_ = true;
      return text_.substr(pos_);
    }
    const std::string_view line = text_.substr(pos_, end - pos_);
    pos_ = end + (text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n' ? 2 : 1);
    return line;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  bool done_ = false;
};

std::optional<BoundingBox> find_box(std::string_view text, std::string_view key) {
  Lines lines(text);
  while (const std::optional<std::string_view> line = lines.next()) {
    if (line->starts_with(key)) {
      if (auto box = box_of(line->substr(key.size()))) return box;
    }
  }
  return std::nullopt;
}

// The rasteriser's limits: they bound its work by the canvas, not by the file.
constexpr std::size_t kMaxTokens = 2'000'000;
constexpr std::uint64_t kMaxFills = 200'000;
constexpr std::uint64_t kMaxAreaCanvases = 64;
constexpr double kMaxCanvasSide = 4000;
constexpr double kMaxPixelsPerPoint = 8;
constexpr double kPlaceholderPixelsPerPoint = 2;

// The tokens of a PostScript text: comments dropped line by line, braces standing alone, the rest
// split at white space. Nothing past kMaxTokens, or when there are none.
std::optional<std::vector<std::string_view>> tokenize(std::string_view text) {
  std::vector<std::string_view> out;
  Lines lines(text);
  while (const std::optional<std::string_view> whole = lines.next()) {
    std::string_view line = *whole;
    if (const std::size_t comment = line.find('%'); comment != std::string_view::npos) line = line.substr(0, comment);
    std::size_t pos = 0;
    std::size_t start = 0;
    auto flush = [&](std::size_t end) {
      if (end > start) out.push_back(line.substr(start, end - start));
      return out.size() <= kMaxTokens;
    };
    while (pos < line.size()) {
      const std::size_t at = pos;
      const char32_t c = utf8::next_code_point(line, pos);
      if (utf8::is_white_space(c)) {
        if (!flush(at)) return std::nullopt;
        start = pos;
      } else if (c == '{' || c == '}') {
        if (!flush(at)) return std::nullopt;
        start = at;
        if (!flush(pos)) return std::nullopt;
        start = pos;
      }
    }
    if (!flush(line.size())) return std::nullopt;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::uint8_t colour_byte(double unit) {
  return static_cast<std::uint8_t>(std::clamp(std::round(std::clamp(unit, 0.0, 1.0) * 255.0), 0.0, 255.0));
}

// v rounded half away from zero and held within lo..hi; NaN gives lo.
double held(double v, double lo, double hi) {
  v = std::round(v);
  if (!(v > lo)) return lo;
  return std::min(v, hi);
}

class RectanglePainter {
 public:
  RectanglePainter(const BoundingBox& box, const Canvas& canvas, RgbaRaster& raster)
      : box_(box), canvas_(canvas), raster_(raster) {}

  // Runs every token; false on the first fault.
  bool run(const std::vector<std::string_view>& tokens) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const std::string_view token = tokens[i];
      if (const std::optional<double> n = number(token)) {
        if (!std::isfinite(*n)) return false;
        stack_.push_back(*n);
        continue;
      }
      if (token.starts_with('/')) {
        // `/name { operator } def`, with at most one word (such as "bind") after the brace.
        std::size_t collected = 0;
        while (collected < 5 && i + 1 + collected < tokens.size() && tokens[i + 1 + collected] != "def") ++collected;
        const bool ends_in_def = i + 1 + collected < tokens.size() && tokens[i + 1 + collected] == "def";
        if (!ends_in_def || (collected != 3 && collected != 4) || tokens[i + 1] != "{" || tokens[i + 3] != "}") {
          return false;
        }
        definitions_[token.substr(1)] = tokens[i + 2];
        i += collected + 1;
        continue;
      }
      std::string_view op = token;
      if (const auto it = definitions_.find(op); it != definitions_.end()) op = it->second;
      if (!apply(op)) return false;
    }
    return fills_ > 0;
  }

 private:
  bool take(std::size_t n, std::array<double, 4>& out) {
    if (stack_.size() < n) return false;
    std::copy(stack_.end() - static_cast<std::ptrdiff_t>(n), stack_.end(), out.begin());
    stack_.resize(stack_.size() - n);
    return true;
  }

  bool apply(std::string_view op) {
    std::array<double, 4> v{};
    if (op == "setgray") {
      if (!take(1, v)) return false;
      colour_ = {colour_byte(v[0]), colour_byte(v[0]), colour_byte(v[0])};
    } else if (op == "setrgbcolor") {
      if (!take(3, v)) return false;
      colour_ = {colour_byte(v[0]), colour_byte(v[1]), colour_byte(v[2])};
    } else if (op == "setcmykcolor") {
      if (!take(4, v)) return false;
      for (double& d : v) d = std::clamp(d, 0.0, 1.0);
      colour_ = {colour_byte((1 - v[0]) * (1 - v[3])), colour_byte((1 - v[1]) * (1 - v[3])),
                 colour_byte((1 - v[2]) * (1 - v[3]))};
    } else if (op == "rectfill") {
      if (!take(4, v)) return false;
      return fill(v[0], v[1], v[2], v[3]);
    } else {
      static constexpr std::array<std::string_view, 10> kInert{"pop",  "end",     "bind",    "save",     "gsave",
                                                               "begin", "newpath", "restore", "grestore", "showpage"};
      return std::find(kInert.begin(), kInert.end(), op) != kInert.end();
    }
    return true;
  }

  bool fill(double x, double y, double w, double h) {
    if (++fills_ > kMaxFills) return false;
    const double s = canvas_.scale;
    double left = (x - box_.x0) * s, right = (x + w - box_.x0) * s;
    double top = (box_.y1 - (y + h)) * s, bottom = (box_.y1 - y) * s;  // rows run down from the box's top
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    const double cw = canvas_.width, ch = canvas_.height;
    const auto x0 = static_cast<std::uint64_t>(held(left, 0, cw));
    const auto x1 = static_cast<std::uint64_t>(std::max(held(right, 0, cw), static_cast<double>(x0)));
    const auto y0 = static_cast<std::uint64_t>(held(top, 0, ch));
    const auto y1 = static_cast<std::uint64_t>(std::max(held(bottom, 0, ch), static_cast<double>(y0)));
    // At most 200,000 fills of one canvas each: the sum stays far from overflowing.
    area_ += (x1 - x0) * (y1 - y0);
    if (area_ > kMaxAreaCanvases * canvas_.width * canvas_.height) return false;
    if (x1 == x0 || y1 == y0) return true;
    const std::size_t stride = std::size_t{canvas_.width} * 4;
    std::uint8_t* first = raster_.pixels.data() + y0 * stride + x0 * 4;
    const std::array<std::uint8_t, 4> px{colour_[0], colour_[1], colour_[2], 255};
    for (std::uint64_t k = 0; k < x1 - x0; ++k) std::memcpy(first + k * 4, px.data(), 4);
    for (std::uint64_t row = y0 + 1; row < y1; ++row) {
      std::memcpy(raster_.pixels.data() + row * stride + x0 * 4, first, (x1 - x0) * 4);
    }
    return true;
  }

  const BoundingBox& box_;
  const Canvas& canvas_;
  RgbaRaster& raster_;
  std::vector<double> stack_;
  std::unordered_map<std::string_view, std::string_view> definitions_;
  std::array<std::uint8_t, 3> colour_{0, 0, 0};
  std::uint64_t fills_ = 0;
  std::uint64_t area_ = 0;
};

// Pixels for a side in points at `per_point`, held within lo..hi.
std::uint32_t side_pixels(double points, double per_point, double lo, double hi) {
  return static_cast<std::uint32_t>(held(points * per_point, lo, hi));
}

// Light grey with a one-pixel mid-grey frame and both diagonals, at 2 pixels per point.
std::optional<RgbaRaster> placeholder(double width, double height) {
  const std::uint32_t w = side_pixels(width, kPlaceholderPixelsPerPoint, 2, kMaxCanvasSide);
  const std::uint32_t h = side_pixels(height, kPlaceholderPixelsPerPoint, 2, kMaxCanvasSide);
  std::optional<RgbaRaster> raster = detail::new_raster(w, h);
  if (!raster) return std::nullopt;
  std::uint8_t* p = raster->pixels.data();
  auto paint = [&](std::uint32_t x, std::uint32_t y, std::uint8_t v) {
    std::uint8_t* at = p + (std::size_t{y} * w + x) * 4;
    at[0] = at[1] = at[2] = v;
    at[3] = 255;
  };
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      paint(x, y, (x == 0 || y == 0 || x == w - 1 || y == h - 1) ? 150 : 228);
    }
  }
  const std::uint32_t n = std::max(w, h);
  for (std::uint32_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / n;
    const auto x = std::min(static_cast<std::uint32_t>(t * w), w - 1);
    const auto y = std::min(static_cast<std::uint32_t>(t * h), h - 1);
    paint(x, y, 150);
    paint(x, h - 1 - y, 150);
  }
  return raster;
}

// The TIFF preview a DOS EPS header points at (offset and length at 20 and 24), when it lies within
// the file and its header reads.
std::optional<std::span<const std::uint8_t>> tiff_preview(std::span<const std::uint8_t> bytes) {
  if (!detail::as_text(bytes).starts_with(DOS_MAGIC) || bytes.size() < 28) return std::nullopt;
  ByteReader r(bytes);
  r.seek(20);
  const std::uint32_t offset = *r.u32le();
  const std::uint32_t length = *r.u32le();
  if (offset == 0 || length == 0 || !range_fits(bytes.size(), offset, length)) return std::nullopt;
  const std::span<const std::uint8_t> preview = bytes.subspan(offset, length);
  if (!pixel_size(preview)) return std::nullopt;
  return preview;
}

}  // namespace

bool is_eps(std::span<const std::uint8_t> bytes) {
  std::string_view text = as_text(bytes);
  if (text.starts_with(DOS_MAGIC)) return true;
  return text.size() >= 10 && text.starts_with("%!PS-Adobe") &&
         text.substr(0, HEADER_LINE).find("EPSF") != std::string_view::npos;
}

std::optional<BoundingBox> bounding_box(std::span<const std::uint8_t> bytes) {
  std::string_view text = postscript(bytes).substr(0, COMMENTS);
  if (auto box = find_box(text, "%%HiResBoundingBox:")) return box;
  return find_box(text, "%%BoundingBox:");
}


std::optional<RgbaRaster> render_rectangles(std::string_view text, const BoundingBox& box, const Canvas& canvas) {
  if (!(canvas.scale > 0) || !std::isfinite(canvas.scale)) return std::nullopt;
  const std::optional<std::vector<std::string_view>> tokens = tokenize(text);
  if (!tokens) return std::nullopt;
  std::optional<RgbaRaster> raster = detail::new_raster(canvas.width, canvas.height);
  if (!raster) return std::nullopt;
  RectanglePainter painter(box, canvas, *raster);
  if (!painter.run(*tokens)) return std::nullopt;
  return raster;
}

namespace {

// A preview before it is encoded: the DOS TIFF preview as it lies in the file, or pixels made here
// (`painted` when they are the PostScript's rectangles rather than the placeholder).
struct Preview {
  std::span<const std::uint8_t> tiff;
  std::optional<RgbaRaster> pixels;
  bool painted = false;
  double width = 0;
  double height = 0;
};

std::optional<Preview> preview(std::span<const std::uint8_t> bytes) {
  const std::optional<BoundingBox> box = bounding_box(bytes);
  if (!box) return std::nullopt;
  Preview out;
  out.width = box->x1 - box->x0;
  out.height = box->y1 - box->y0;
  if (const auto tiff = tiff_preview(bytes)) {
    out.tiff = *tiff;
    return out;
  }
  const std::string_view text = postscript(bytes);
  // A box of finite corners can still be too wide for a double; it gets the placeholder's largest size.
  if (utf8::valid(text) && out.width > 0 && out.height > 0 && std::isfinite(out.width) && std::isfinite(out.height)) {
    Canvas canvas;
    canvas.scale = std::min(kMaxCanvasSide / std::max(out.width, out.height), kMaxPixelsPerPoint);
    canvas.width = side_pixels(out.width, canvas.scale, 1, 4294967295.0);
    canvas.height = side_pixels(out.height, canvas.scale, 1, 4294967295.0);
    out.pixels = render_rectangles(text, *box, canvas);
    out.painted = out.pixels.has_value();
  }
  if (!out.pixels) out.pixels = placeholder(out.width, out.height);
  if (!out.pixels) return std::nullopt;
  return out;
}

std::optional<std::vector<std::uint8_t>> png_of(const RgbaRaster& raster) {
  auto png = encode_png(raster.pixels, raster.width, raster.height);
  if (!png) return std::nullopt;
  return std::move(*png);
}

}  // namespace

std::optional<Proxy> eps_proxy(std::span<const std::uint8_t> bytes) {
  std::optional<Preview> p = preview(bytes);
  if (!p) return std::nullopt;
  if (!p->pixels) return Proxy{{p->tiff.begin(), p->tiff.end()}, p->width, p->height};
  std::optional<std::vector<std::uint8_t>> png = png_of(*p->pixels);
  if (!png && p->painted) {
    // Rectangles that cannot be encoded still leave the placeholder to try.
    if (const std::optional<RgbaRaster> box = placeholder(p->width, p->height)) png = png_of(*box);
  }
  if (!png) return std::nullopt;
  return Proxy{std::move(*png), p->width, p->height};
}

std::optional<RgbaRaster> preview_rgba(std::span<const std::uint8_t> bytes) {
  std::optional<Preview> p = preview(bytes);
  if (!p) return std::nullopt;
  if (p->pixels) return std::move(p->pixels);
  // A TIFF preview's header reads as a raster, never as an EPS again; checked all the same, since
  // decoding it comes back here for an EPS.
  if (is_eps(p->tiff)) return std::nullopt;
  return decode_rgba(p->tiff);
}

}  // namespace qv::images::eps
