// The one file of the page measures that sees libqpdf. Everything qpdf throws (damaged objects,
// a bad xref it cannot rebuild, a wrong password) becomes "nothing" here.
//
// Findings about the library that shaped this file:
// - QPDF::getAllPages walks the page tree by recursion, one native frame per level, so a file of a
//   few megabytes holding a page tree a hundred thousand levels deep exhausts the stack. The tree is
//   walked here instead, with an explicit stack and a visited set (so a loop or a shared kid is seen
//   once), which also carries the inherited attributes down.
// - Without a leading "%PDF-" qpdf still reconstructs any text that looks like objects; bytes with no
//   PDF header in their first 1024 bytes are refused before qpdf sees them.
// - Warnings are printed to standard error unless suppressed.
#include "render/pdf_pages.hpp"

// Without this the headers warn that the old PointerHolder type is still in use.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
#undef POINTERHOLDER_TRANSITION

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "images/kinds.hpp"

namespace qv {
namespace {

struct PdfRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
};

constexpr PdfRect kLetter{0, 0, 612, 792};
constexpr PdfPageSize kA4{595.2756, 841.8898};
constexpr double kEmptySide = 1.0 / 4096;
// Where a PDF header may start: readers accept junk before it within the first kilobyte.
constexpr std::size_t kHeaderWindow = 1024;

bool has_pdf_header(std::span<const std::uint8_t> bytes) {
  const std::size_t n = std::min(bytes.size(), kHeaderWindow);
  const char* p = reinterpret_cast<const char*>(bytes.data());
  for (std::size_t i = 0; i + 5 <= n; ++i) {
    if (std::memcmp(p + i, "%PDF-", 5) == 0) return true;
  }
  return false;
}

// A rectangle from an array of four finite numbers, normalised; nothing for anything else.
std::optional<PdfRect> rect_of(QPDFObjectHandle h) {
  if (!h.isArray() || h.getArrayNItems() != 4) return std::nullopt;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    QPDFObjectHandle e = h.getArrayItem(i);
    if (!e.isNumber()) return std::nullopt;
    v[i] = e.getNumericValue();
    if (!std::isfinite(v[i])) return std::nullopt;
  }
  return PdfRect{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
}

// The intersection; when the two are apart, a rectangle of width or height 0 at the nearer edge.
PdfRect intersect(const PdfRect& a, const PdfRect& b) {
  PdfRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  r.x1 = std::max(r.x1, r.x0);
  r.y1 = std::max(r.y1, r.y0);
  return r;
}

// One page as this file measures it.
struct PageGeometry {
  PdfRect media;
  PdfRect visible;
  double unit = 1;
  int rotate = 0;
  QPDFObjectHandle dict;
};

// The attributes a page takes from its ancestors when it lacks them.
struct Inherited {
  QPDFObjectHandle media;
  QPDFObjectHandle crop;
  QPDFObjectHandle rotate;
};

QPDFObjectHandle own_or(QPDFObjectHandle dict, const char* key, QPDFObjectHandle inherited) {
  if (dict.hasKey(key)) return dict.getKey(key);
  return inherited;
}

PageGeometry geometry_of(QPDFObjectHandle page, const Inherited& from) {
  PageGeometry g;
  g.dict = page;
  QPDFObjectHandle media = own_or(page, "/MediaBox", from.media);
  g.media = (media.isInitialized() ? rect_of(media) : std::nullopt).value_or(kLetter);
  QPDFObjectHandle crop = own_or(page, "/CropBox", from.crop);
  const PdfRect crop_rect = (crop.isInitialized() ? rect_of(crop) : std::nullopt).value_or(g.media);
  g.visible = intersect(crop_rect, g.media);
  QPDFObjectHandle unit = page.getKey("/UserUnit");
  if (unit.isNumber()) {
    const double u = unit.getNumericValue();
    if (std::isfinite(u) && u > 0) g.unit = u;
  }
  QPDFObjectHandle rotate = own_or(page, "/Rotate", from.rotate);
  if (rotate.isInitialized() && rotate.isInteger()) {
    const long long r = rotate.getIntValue() % 360;
    const int norm = static_cast<int>(r < 0 ? r + 360 : r);
    if (norm % 90 == 0) g.rotate = norm;
  }
  return g;
}

// Walks the page tree in document order and stops at page `stop` (when given), handing out its
// geometry; gives the number of pages seen. Each tree node is visited once whatever refers to it
// again, so the work is bounded by the objects in the file.
struct Walk {
  std::uint64_t count = 0;
  std::optional<PageGeometry> found;
};

Walk walk_pages(QPDF& pdf, std::optional<std::uint64_t> stop) {
  Walk out;
  QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
  if (!root.isDictionary()) return out;
  struct Frame {
    QPDFObjectHandle node;
    Inherited inherited;
  };
  std::vector<Frame> stack{{root, {}}};
  std::set<QPDFObjGen> seen;
  while (!stack.empty()) {
    Frame f = std::move(stack.back());
    stack.pop_back();
    if (!f.node.isDictionary()) continue;
    const QPDFObjGen og = f.node.getObjGen();
    if (og.isIndirect() && !seen.insert(og).second) continue;
    QPDFObjectHandle kids = f.node.getKey("/Kids");
    QPDFObjectHandle type = f.node.getKey("/Type");
    const bool is_page = type.isName() && type.getName() == "/Page";
    if (!is_page && kids.isArray()) {
      Inherited next{own_or(f.node, "/MediaBox", f.inherited.media), own_or(f.node, "/CropBox", f.inherited.crop),
                     own_or(f.node, "/Rotate", f.inherited.rotate)};
      const int n = kids.getArrayNItems();
      for (int i = n - 1; i >= 0; --i) stack.push_back({kids.getArrayItem(i), next});
      continue;
    }
    if (stop && out.count == *stop) {
      out.found = geometry_of(f.node, f.inherited);
      ++out.count;
      return out;
    }
    ++out.count;
  }
  return out;
}

// Runs `body` on the opened file; nothing when the bytes are no PDF, cannot be opened, or anything
// in them throws.
template <typename F>
auto with_pdf(std::span<const std::uint8_t> bytes, F&& body) -> decltype(body(std::declval<QPDF&>())) {
  if (!has_pdf_header(bytes)) return std::nullopt;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("placed file", reinterpret_cast<const char*>(bytes.data()), bytes.size(), "");
    return body(pdf);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<PageGeometry> page_geometry(std::span<const std::uint8_t> bytes, std::uint64_t index) {
  return with_pdf(bytes, [&](QPDF& pdf) -> std::optional<PageGeometry> { return walk_pages(pdf, index).found; });
}

// The displayed size before rotation.
std::optional<PdfPageSize> displayed(const PageGeometry& g) {
  const double w0 = g.visible.width(), h0 = g.visible.height();
  PdfPageSize s = (std::abs(w0) <= kEmptySide || std::abs(h0) <= kEmptySide)
                      ? kA4
                      : PdfPageSize{std::max(w0, 1.0), std::max(h0, 1.0)};
  s.width *= g.unit;
  s.height *= g.unit;
  if (!std::isfinite(s.width) || !std::isfinite(s.height)) return std::nullopt;
  return s;
}

// Half away from zero, at least 1, at most the largest u32; nothing for a value that is no number.
std::optional<std::uint32_t> whole_side(double v) {
  if (std::isnan(v)) return std::nullopt;
  const double r = std::round(v);
  if (!(r >= 1)) return 1;
  if (r >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(r);
}

}  // namespace

std::optional<std::uint64_t> pdf_page_count(std::span<const std::uint8_t> bytes) {
  return with_pdf(bytes, [](QPDF& pdf) -> std::optional<std::uint64_t> { return walk_pages(pdf, std::nullopt).count; });
}

std::optional<PdfPageSize> pdf_page_size(std::span<const std::uint8_t> bytes, std::uint64_t index) {
  const std::optional<PageGeometry> g = page_geometry(bytes, index);
  if (!g) return std::nullopt;
  std::optional<PdfPageSize> s = displayed(*g);
  if (s && (g->rotate == 90 || g->rotate == 270)) std::swap(s->width, s->height);
  return s;
}

std::optional<PdfPageBox> pdf_page_box(std::span<const std::uint8_t> bytes, std::uint64_t index,
                                       std::string_view box) {
  return with_pdf(bytes, [&](QPDF& pdf) -> std::optional<PdfPageBox> {
    std::optional<PageGeometry> g = walk_pages(pdf, index).found;
    if (!g) return std::nullopt;
    PdfRect b = g->visible;
    const char* key = box == "trim" ? "/TrimBox" : box == "bleed" ? "/BleedBox" : box == "art" ? "/ArtBox" : nullptr;
    if (box == "media") {
      b = g->media;
    } else if (key) {
      if (const std::optional<PdfRect> own = rect_of(g->dict.getKey(key))) b = intersect(*own, g->media);
    }
    const double u = g->unit;
    const PdfPageBox out{(b.x0 - g->visible.x0) * u, (g->visible.y1 - b.y1) * u, b.width() * u, b.height() * u};
    if (!std::isfinite(out.x) || !std::isfinite(out.y) || !std::isfinite(out.width) || !std::isfinite(out.height)) {
      return std::nullopt;
    }
    return out;
  });
}

std::optional<ImagePixels> image_size(std::span<const std::uint8_t> bytes) {
  std::optional<double> w, h;
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "%PDF", 4) == 0) {
    const std::optional<PdfPageSize> s = pdf_page_size(bytes, 0);
    if (!s) return std::nullopt;
    w = s->width;
    h = s->height;
  } else if (images::is_svg(bytes)) {
    const std::optional<images::NaturalSize> s = images::natural_size(bytes);
    if (!s) return std::nullopt;
    w = s->width;
    h = s->height;
  } else {
    const std::optional<images::PixelSize> p = images::pixel_size(bytes);
    // A header that claims no pixels is no picture to place.
    if (!p || p->width == 0 || p->height == 0) return std::nullopt;
    return ImagePixels{p->width, p->height};
  }
  const std::optional<std::uint32_t> pw = whole_side(*w), ph = whole_side(*h);
  if (!pw || !ph) return std::nullopt;
  return ImagePixels{*pw, *ph};
}

}  // namespace qv
