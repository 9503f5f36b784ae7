#pragma once
// How the PDF tests set poppler's drawing of an exported page beside the program's own: both at
// 144 dpi taken down to a quarter, where the half-pixel moves of poppler's snapping of hairlines and
// glyph baselines to whole pixels average out, and counted pixel by pixel with ImageMagick.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "file_fixture.hpp"
#include "render/renderer.hpp"

namespace qv::pdftest {

// The program's print view of page `page` at 144 dpi, as a quarter-size PNG at `path`.
inline std::string our_quarter(Renderer& renderer, const Document& doc, compose::cache::Cache& cache,
                               std::uint64_t page, const std::filesystem::path& path) {
  const std::optional<Rendered> ours = renderer.render_page(doc, cache, page, false, 2, RenderOptions{.print_only = true});
  if (ours) filetest::put(path, ours->to_png());
  filetest::shell("convert '" + path.string() + "' -scale 25% '" + path.string() + "'");
  return path.string();
}

// poppler's page `page` (from 0) of `pdf` at 144 dpi, as a quarter-size PNG at `stem`.png. The full
// size goes through an uncompressed PPM (`stem`.ppm, the same samples as pdftoppm's PNG): deflating and
// inflating a 144 dpi page cost most of the comparison's time.
inline std::string poppler_quarter(const std::filesystem::path& pdf, std::uint64_t page,
                                   const std::filesystem::path& stem) {
  const std::string n = std::to_string(page + 1);
  filetest::shell("pdftoppm -r 144 -singlefile -f " + n + " -l " + n + " '" + pdf.string() + "' '" +
                  stem.string() + "'");
  const std::string ppm = stem.string() + ".ppm";
  const std::string png = stem.string() + ".png";
  filetest::shell("convert '" + ppm + "' -scale 25% '" + png + "'");
  return png;
}

// How many pixels of two PNGs differ by more than 10 %.
inline long differing_pixels(const std::string& a, const std::string& b) {
  const std::string out = filetest::shell("compare -metric AE -fuzz 10% '" + a + "' '" + b + "' null:");
  return std::strtol(out.c_str(), nullptr, 10);
}

}  // namespace qv::pdftest
