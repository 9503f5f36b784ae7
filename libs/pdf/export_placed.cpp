// Placed PDF pages and SVG drawings of an export, drawn as vectors: each PDF file opened once per
// export and each of its pages copied into the file once however often it is placed; each SVG
// drawn once per size it is placed at, as a one-page PDF that takes the same road.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "color/output_profile.hpp"
#include "doc/asset.hpp"
#include "images/svg.hpp"
#include "pdf/detail/export_util.hpp"
#include "pdf/detail/pdf_import.hpp"
#include "pdf/document.hpp"
#include "pdf/exporter.hpp"
#include "pdf/placed.hpp"
#include "pdf/surface.hpp"
#include "render/pdf_layers.hpp"
#include "render/pdf_pages.hpp"

namespace qv::pdf {

struct PlacedPdf {
  std::shared_ptr<PlacedPdfFile> file;
  // The file's layers, read when it is first drawn, and the file opened again for each list of
  // hidden layers other placements ask for: a layer's state belongs to its objects, so each list
  // has objects of its own.
  std::optional<std::vector<pdf_layers::Layer>> layers = std::nullopt;
  std::map<std::vector<std::string>, std::shared_ptr<PlacedPdfFile>> hiding = {};
  // PDF/A-2b: the pictures of its pages by page and hidden layers, drawn once (null: not drawable).
  std::map<std::pair<std::uint64_t, std::vector<std::string>>, std::shared_ptr<const EmbeddedImage>> pictures = {};
};

// A drawing as the one-page PDF of its natural size, which every placement scales to its own.
struct SvgTree {
  PlacedPdf pdf;
  bool complete = true;
};

namespace {

// The warning for a placed PDF that gave nothing: the file's fault, unless a part of the program that
// reads PDFs is missing, which is said as it stands (the file is not at fault).
std::string unread_pdf(const std::string& name) {
  if (const std::string* missing = detail::pdf_import_missing()) return name + ": " + *missing;
  if (const std::string* missing = pdf_reading_missing()) return name + ": " + *missing;
  return name + ": can't read the placed PDF";
}

// Pages drawn as pictures for PDF/A are drawn at this resolution.
constexpr double kPagePixelsPerInch = 300;
// Where the header a PDF 1.7 file is rewritten by may start.
constexpr std::size_t kHeaderWindow = 1024;

// A version on the scale the output's is measured on: its minor number for 1.x, 8 for 2.0, 9 past
// it; 0 for a version that cannot be read (embedded as it stands, as readers take it).
int version_scale(std::string_view v) {
  if (v.size() < 3 || v[1] != '.' || v[0] < '0' || v[0] > '9' || v[2] < '0' || v[2] > '9') return 0;
  const int major = v[0] - '0', minor = v[2] - '0';
  if (major < 1) return 0;
  if (major == 1) return minor;
  if (major == 2 && minor == 0) return 8;
  return 9;
}

int output_scale(PdfVersion v) {
  switch (v) {
    case PdfVersion::Pdf14: return 4;
    case PdfVersion::Pdf15: return 5;
    case PdfVersion::Pdf16: return 6;
    case PdfVersion::Pdf17: return 7;
    case PdfVersion::Pdf20: return 8;
  }
  return 7;
}

std::string_view newer_name(int scale) {
  if (scale == 7) return "PDF 1.7";
  if (scale == 8) return "PDF 2.0";
  return "a newer PDF";
}

}  // namespace

std::shared_ptr<PlacedPdf> Exporter::open_placed(const Asset& asset) {
  if (const auto it = pdfs.find(asset.id); it != pdfs.end()) return it->second;
  std::shared_ptr<PlacedPdf>& slot = pdfs[asset.id];
  // Assets of the same bytes (a file placed page by page as several assets) share one opened file,
  // so its objects are copied once; a file refused (unreadable, too new) is warned under each name.
  const std::string key = detail::file_key(*asset.bytes);
  const auto range = pdf_files_.equal_range(key);
  for (auto it = range.first; it != range.second; ++it) {
    if (Asset::same_bytes(it->second->file->shared_bytes(), asset.bytes)) return slot = it->second;
  }
  auto file = PlacedPdfFile::open(asset.bytes);
  if (!file) {
    warn(unread_pdf(asset.name));
    return nullptr;
  }
  const int out = output_scale(version);
  int placed = version_scale((*file)->version());
  if (placed > out && out == 6 && placed == 7) {
    // A PDF 1.7 file is most often a PDF 1.6 file by its content: its header is rewritten in a copy,
    // and the copy embedded when nothing else in it (a catalog /Version) still says 1.7.
    auto copy = std::make_shared<std::vector<std::uint8_t>>(*asset.bytes);
    const std::size_t n = std::min(copy->size(), kHeaderWindow);
    const std::string_view head(reinterpret_cast<const char*>(copy->data()), n);
    if (const std::size_t at = head.find("%PDF-1.7"); at != std::string_view::npos) {
      (*copy)[at + 7] = '6';
      if (auto again = PlacedPdfFile::open(copy); again && version_scale((*again)->version()) < 7) {
        file = std::move(again);
        placed = 6;
        warn(asset.name + ": a PDF 1.7 placed in a PDF 1.6 file, embedded as PDF 1.6");
      }
    }
  }
  if (placed > out) {
    newer_pdfs.push_back(asset.name + " is " + std::string(newer_name(placed)));
    return nullptr;
  }
  slot = std::make_shared<PlacedPdf>(PlacedPdf{std::move(*file)});
  pdf_files_.emplace(key, slot);
  return slot;
}

void Exporter::placed_pdf(Surface& surface, const Asset& asset, float w, float h,
                          const std::vector<std::string>* hidden) {
  if (writer == nullptr) return;
  const std::shared_ptr<PlacedPdf> placed = open_placed(asset);
  if (!placed) return;
  if (pdfa) {
    // PDF/A-2b: the page's CMYK and unembedded fonts would break the file's claim, so it is drawn as
    // pixels, its hidden layers left out.
    warn(asset.name + ": placed PDF drawn as an image for PDF/A");
    const std::span<const std::uint8_t> bytes = placed->file->bytes();
    static const std::vector<std::string> kNone;
    const std::vector<std::string>& off = hidden ? *hidden : kNone;
    auto [at, added] = placed->pictures.try_emplace({asset.page, off});
    if (added) {
      if (const std::optional<PdfPageSize> size = pdf_page_size(bytes, asset.page)) {
        const double longest = std::max(size->width, size->height) / 72 * kPagePixelsPerInch;
        const auto pixels = static_cast<std::uint32_t>(std::clamp(std::ceil(longest), 1.0, 65'535.0));
        if (const auto png = pdf_page_png(bytes, asset.page, pixels, off); png && !png->empty()) {
          at->second = lossless(*writer, *png, options.standard == Standard::None && cmyk_ok);
        }
      }
    }
    const std::shared_ptr<const EmbeddedImage>& image = at->second;
    if (!image) {
      warn(unread_pdf(asset.name));
      return;
    }
    surface.draw_image(*image, w, h);
    return;
  }
  if (!placed->layers) placed->layers = pdf_layers::pdf_layers(placed->file->bytes());
  PlacedPdfFile* file = placed->file.get();
  FormOptions form_options;
  const bool hiding = hidden != nullptr && !hidden->empty() && !placed->layers->empty();
  for (const pdf_layers::Layer& layer : *placed->layers) {
    const bool off = hiding ? std::find(hidden->begin(), hidden->end(), layer.name) != hidden->end() : !layer.visible;
    form_options.layers_off.push_back(off);
  }
  if (hiding) {
    std::shared_ptr<PlacedPdfFile>& again = placed->hiding[*hidden];
    if (!again) {
      if (auto opened = PlacedPdfFile::open(placed->file->shared_bytes())) again = std::move(*opened);
    }
    file = again.get();
  }
  const auto form = file ? writer->add_pdf_page(*file, asset.page, form_options)
                         : std::expected<EmbeddedForm, Error>(std::unexpected(Error{"the file cannot be read"}));
  if (!form) {
    warn(unread_pdf(asset.name));
    return;
  }
  surface.draw_form(*form, w, h);
}

void Exporter::placed_svg(Surface& surface, const Asset& asset, float w, float h) {
  if (writer == nullptr) return;
  auto [it, added] = svgs.try_emplace(asset.id);
  if (added) {
    // Drawn at its own size, as the canvas draws it before scaling it to the frame's graphic: a
    // drawing placed at another aspect is stretched alike in both.
    const std::optional<images::SvgTree> tree =
        asset.bytes ? images::svg_tree(*asset.bytes) : std::optional<images::SvgTree>();
    std::optional<images::SvgPdf> drawn;
    if (tree) drawn = images::svg_pdf(*tree, tree->width(), tree->height());
    if (drawn) {
      auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(drawn->bytes));
      if (auto file = PlacedPdfFile::open(bytes)) {
        it->second = std::make_shared<SvgTree>(SvgTree{PlacedPdf{std::move(*file)}, drawn->complete});
      }
    }
  }
  if (!it->second) {
    warn(asset.name + ": can't read the placed SVG");
    return;
  }
  // SVG colours are sRGB: under PDF/X-4 the drawing's DeviceRGB says so.
  FormOptions form_options;
  if (options.standard == Standard::PdfX4) form_options.default_rgb = cms::icc_out::srgb_icc();
  const auto form = writer->add_pdf_page(*it->second->pdf.file, 0, form_options);
  if (!form) {
    warn(asset.name + ": can't read the placed SVG");
    return;
  }
  if (!it->second->complete) warn(asset.name + ": parts of the placed SVG could not be drawn");
  surface.draw_form(*form, w, h);
}

}  // namespace qv::pdf
