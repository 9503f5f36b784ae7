#pragma once
// How the PDF tests set poppler's drawing of an exported page beside the program's own: both at
// 144 dpi taken down to a quarter, where the half-pixel moves of poppler's snapping of hairlines and
// glyph baselines to whole pixels average out, and counted pixel by pixel with ImageMagick.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "file_fixture.hpp"
#include "render/renderer.hpp"

namespace qv::pdftest {

// A band of rows of a quarter-size picture `width` wide: `height` rows from row `top`.
struct Band {
  int width = 0;
  int top = 0;
  int height = 0;
};

// ImageMagick's geometry arguments taking a quarter-size picture down to `band`, when one is given.
inline std::string band_arguments(const std::optional<Band>& band) {
  if (!band) return "";
  return " -crop " + std::to_string(band->width) + "x" + std::to_string(band->height) + "+0+" + std::to_string(band->top) +
         " +repage";
}

// The program's print view of page `page` at 144 dpi, as a quarter-size PNG at `path` (cut to `band`
// when given). The full size goes through an uncompressed PAM beside it, holding the samples
// Rendered::to_png would write (straight alpha): deflating and inflating it cost more than the scaling.
inline std::string our_quarter(Renderer& renderer, const Document& doc, compose::cache::Cache& cache,
                               std::uint64_t page, const std::filesystem::path& path,
                               const std::optional<Band>& band = std::nullopt) {
  const std::optional<Rendered> ours = renderer.render_page(doc, cache, page, false, 2, RenderOptions{.print_only = true});
  const std::filesystem::path pam = path.string() + ".pam";
  if (ours) {
    const std::string header = "P7\nWIDTH " + std::to_string(ours->width) + "\nHEIGHT " + std::to_string(ours->height) +
                               "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), ours->pixels.begin(), ours->pixels.end());
    for (std::size_t i = header.size(); i + 3 < bytes.size(); i += 4) {
      const unsigned a = bytes[i + 3];
      if (a == 0 || a == 255) continue;
      for (std::size_t c = 0; c < 3; ++c) bytes[i + c] = static_cast<std::uint8_t>(std::min((bytes[i + c] * 255u + a / 2) / a, 255u));
    }
    filetest::put(pam, bytes);
  }
  filetest::shell("convert '" + pam.string() + "' -scale 25%" + band_arguments(band) + " '" + path.string() + "'");
  std::error_code ignored;
  std::filesystem::remove(pam, ignored);
  return path.string();
}

// poppler's page `page` (from 0) of `pdf` at 144 dpi, as a quarter-size PNG at `stem`.png (cut to
// `band` when given). The full size goes through an uncompressed PPM (`stem`.ppm, the same samples as
// pdftoppm's PNG): deflating and inflating a 144 dpi page cost most of the comparison's time.
inline std::string poppler_quarter(const std::filesystem::path& pdf, std::uint64_t page,
                                   const std::filesystem::path& stem,
                                   const std::optional<Band>& band = std::nullopt) {
  const std::string n = std::to_string(page + 1);
  filetest::shell("pdftoppm -r 144 -singlefile -f " + n + " -l " + n + " '" + pdf.string() + "' '" +
                  stem.string() + "'");
  const std::string ppm = stem.string() + ".ppm";
  const std::string png = stem.string() + ".png";
  filetest::shell("convert '" + ppm + "' -scale 25%" + band_arguments(band) + " '" + png + "'");
  return png;
}

// How many pixels of two PNGs differ by more than 10 %.
inline long differing_pixels(const std::string& a, const std::string& b) {
  const std::string out = filetest::shell("compare -metric AE -fuzz 10% '" + a + "' '" + b + "' null:");
  return std::strtol(out.c_str(), nullptr, 10);
}

}  // namespace qv::pdftest
