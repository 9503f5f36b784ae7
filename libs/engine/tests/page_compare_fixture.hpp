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

// Pictures to take down to a quarter, each from `from` to the PNG `to` (cut to `band` when given).
struct Quartering {
  std::filesystem::path from;
  std::filesystem::path to;
  std::optional<Band> band = std::nullopt;
};

// Every picture of `pictures` taken down as `convert from -scale 25% [band] to` takes it, in one
// convert run: each run costs about as much to start as the scaling of a page costs.
inline void quarter_all(const std::vector<Quartering>& pictures) {
  std::string command = "convert";
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const Quartering& p = pictures[i];
    command += " '" + p.from.string() + "' -scale 25%" + band_arguments(p.band);
    command += i + 1 < pictures.size() ? " -write '" + p.to.string() + "' +delete" : " '" + p.to.string() + "'";
  }
  if (!pictures.empty()) filetest::shell(command);
}

// The program's print view of page `page` at 144 dpi as an uncompressed PAM at `pam`, holding the
// samples Rendered::to_png would write (straight alpha): deflating and inflating it cost more than the
// scaling. Nothing is written when the page does not render.
inline void our_page(Renderer& renderer, const Document& doc, compose::cache::Cache& cache, std::uint64_t page,
                     const std::filesystem::path& pam) {
  const std::optional<Rendered> ours = renderer.render_page(doc, cache, page, false, 2, RenderOptions{.print_only = true});
  if (!ours) return;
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

// Page `page`'s quarter-size pictures as PNGs in `dir` (cut to `band` when given): poppler's, from its
// full-size picture `poppler` (see poppler_pages), and the program's print views of `doc` and of
// `bare` (see our_page), all three taken down in one convert run; the full-size pictures are removed.
struct PageQuarters {
  std::string theirs;
  std::string ours;
  std::string bare;
};
inline PageQuarters page_quarters(Renderer& renderer, const Document& doc, const Document& bare,
                                  compose::cache::Cache& cache, std::uint64_t page, const std::filesystem::path& poppler,
                                  const std::filesystem::path& dir, const std::optional<Band>& band = std::nullopt) {
  const std::string n = std::to_string(page + 1);
  const PageQuarters out{(dir / ("poppler-" + n + ".png")).string(), (dir / ("ours-" + n + ".png")).string(),
                         (dir / ("bare-" + n + ".png")).string()};
  const std::filesystem::path ours_pam = out.ours + ".pam", bare_pam = out.bare + ".pam";
  our_page(renderer, doc, cache, page, ours_pam);
  our_page(renderer, bare, cache, page, bare_pam);
  quarter_all({{poppler, out.theirs, band}, {ours_pam, out.ours, band}, {bare_pam, out.bare, band}});
  for (const std::filesystem::path& full : {poppler, ours_pam, bare_pam}) {
    std::error_code ignored;
    std::filesystem::remove(full, ignored);
  }
  return out;
}

// poppler's first `pages` pages of `pdf` at 144 dpi, as uncompressed PPMs in `dir` from one pdftoppm
// run (each run reads the document and its fonts again), the same samples a run for each page gives:
// page p (from 0) at the p-th path, empty where pdftoppm wrote none. pdftoppm numbers its files with
// as many digits as the document's page count takes, so they are found by the numbers they end with.
inline std::vector<std::filesystem::path> poppler_pages(const std::filesystem::path& pdf, std::size_t pages,
                                                        const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  filetest::shell("pdftoppm -r 144 -f 1 -l " + std::to_string(pages) + " '" + pdf.string() + "' '" +
                  (dir / "page").string() + "'");
  std::vector<std::filesystem::path> out(pages);
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (!name.starts_with("page-") || !name.ends_with(".ppm")) continue;
    const std::size_t number = std::strtoul(name.c_str() + 5, nullptr, 10);
    if (number >= 1 && number <= pages) out[number - 1] = e.path();
  }
  return out;
}

// How many pixels of two PNGs differ by more than 10 %.
inline long differing_pixels(const std::string& a, const std::string& b) {
  const std::string out = filetest::shell("compare -metric AE -fuzz 10% '" + a + "' '" + b + "' null:");
  return std::strtol(out.c_str(), nullptr, 10);
}

}  // namespace qv::pdftest
