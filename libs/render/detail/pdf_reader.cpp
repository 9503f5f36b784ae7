// The one file that sees libqpdf: the page tree and the page geometry of a PDF in memory. Everything
// qpdf throws (damaged objects, an xref it cannot rebuild, a wrong password) becomes "nothing" here.
//
// Findings about the library that shaped this file:
// - Its headers do not compile as C++20 or later under clang (JSON.hh destroys a vector of a type
//   still incomplete there), so this file is compiled as C++17 and its header keeps to C++17.
// - QPDF::getAllPages walks the page tree by recursion, one native frame per level, so a file of a
//   few megabytes holding a very deep page tree exhausts the stack. The tree is walked here instead,
//   with an explicit stack and a visited set (so a loop or a shared kid is seen once), which also
//   carries the inherited attributes down.
// - Warnings are printed to standard error unless suppressed.
#include "render/detail/pdf_reader.hpp"

// Without this the headers warn that the old PointerHolder type is still in use.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
#undef POINTERHOLDER_TRANSITION

#include <algorithm>
#include <cmath>
#include <new>
#include <set>
#include <utility>
#include <vector>

namespace qv::detail {
namespace {

constexpr PdfBox kLetter{0, 0, 612, 792};

// A rectangle from an array of four finite numbers, normalised; nothing for anything else.
std::optional<PdfBox> rect_of(QPDFObjectHandle h) {
  if (!h.isArray() || h.getArrayNItems() != 4) return std::nullopt;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    QPDFObjectHandle e = h.getArrayItem(i);
    if (!e.isNumber()) return std::nullopt;
    v[i] = e.getNumericValue();
    if (!std::isfinite(v[i])) return std::nullopt;
  }
  return PdfBox{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
}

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

PdfPageRecord geometry_of(QPDFObjectHandle page, const Inherited& from) {
  PdfPageRecord g;
  QPDFObjectHandle media = own_or(page, "/MediaBox", from.media);
  g.media = (media.isInitialized() ? rect_of(media) : std::nullopt).value_or(kLetter);
  QPDFObjectHandle crop = own_or(page, "/CropBox", from.crop);
  const PdfBox crop_rect = (crop.isInitialized() ? rect_of(crop) : std::nullopt).value_or(g.media);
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
  const char* keys[3] = {"/TrimBox", "/BleedBox", "/ArtBox"};
  for (int i = 0; i < 3; ++i) {
    if (const std::optional<PdfBox> own = rect_of(page.getKey(keys[i]))) g.boxes[i] = intersect(*own, g.media);
  }
  return g;
}

// Walks the page tree in document order and stops at page `stop` (when given), handing out its
// geometry; gives the number of pages seen. Each tree node is visited once whatever refers to it
// again, so the work is bounded by the objects in the file.
struct Walk {
  std::uint64_t count = 0;
  std::optional<PdfPageRecord> found;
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
// in them throws (short of running out of memory).
template <typename F>
auto with_pdf(const std::uint8_t* data, std::size_t size, F&& body) -> decltype(body(std::declval<QPDF&>())) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("placed file", reinterpret_cast<const char*>(data), size, "");
    return body(pdf);
  } catch (const std::bad_alloc&) {
    // Running out of memory ends the program, as it does everywhere else; it is no damaged file.
    throw;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::uint64_t> pdf_read_count(const std::uint8_t* data, std::size_t size) {
  return with_pdf(data, size, [](QPDF& pdf) -> std::optional<std::uint64_t> { return walk_pages(pdf, std::nullopt).count; });
}

std::optional<PdfPageRecord> pdf_read_page(const std::uint8_t* data, std::size_t size, std::uint64_t index) {
  return with_pdf(data, size, [&](QPDF& pdf) -> std::optional<PdfPageRecord> { return walk_pages(pdf, index).found; });
}

}  // namespace qv::detail
