#pragma once
// What the tests that read exported PDFs back share: a scratch folder of their own, the export of a
// session's document, the pages of its images, text with its white space squeezed, and Debian's DejaVu Sans as a document's
// own font (the engine's test binary has no compiled-in faces, whose text would not be exported).
#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.hpp"
#include "doc/story/story.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"
#include "file_fixture.hpp"
#include "fonts/fontdb.hpp"

namespace qv::pdftest {

// The folder `name` inside the process's scratch folder, made on first use.
inline std::filesystem::path temp_dir(const std::string& name) {
  const std::filesystem::path d = filetest::scratch() / name;
  std::filesystem::create_directories(d);
  return d;
}

// The exported PDF of the session's document, written to `file`.
inline std::filesystem::path exported(Session& s, const std::filesystem::path& file) {
  const EngineResult<json::Value> r = s.execute("file.exportPdf", test::js("{}"));
  EXPECT_TRUE(r && r->find("base64")) << (r ? "no base64" : r.error().message());
  if (r && r->find("base64")) filetest::put(file, base64::decode_lenient(*r->find("base64")->as_string()));
  return file;
}

// What `pdfimages -list` says of the PDF at `path`: whether it ran and succeeded, its listing, and the
// page of each image in the listing's order (past its two lines of header, a row per image, an
// image's soft mask a row of its own of another type).
struct ImagePages {
  bool listed = false;
  std::string list;
  std::vector<std::string> pages;
};
inline ImagePages image_pages(const std::filesystem::path& path) {
  ImagePages out;
  FILE* pipe = ::popen(("pdfimages -list '" + path.string() + "'").c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buf;
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0;) out.list.append(buf.data(), n);
  out.listed = ::pclose(pipe) == 0;
  std::istringstream rows(out.list);
  for (std::string row; std::getline(rows, row);) {
    std::istringstream words(row);
    std::string page, number, type;
    if (words >> page >> number >> type && type == "image") out.pages.push_back(page);
  }
  return out;
}

// The text of each of the first `pages` pages of `pdf` as `pdftotext [-layout] -f N -l N` gives it, its
// form feed ending it, from one run for them all (each run reads the document and its fonts again). A
// page the run does not reach is empty.
inline std::vector<std::string> page_texts(const std::filesystem::path& pdf, std::size_t pages, bool layout) {
  const std::string all = filetest::shell(std::string("pdftotext") + (layout ? " -layout" : "") + " -f 1 -l " +
                                          std::to_string(pages) + " '" + pdf.string() + "' -");
  std::vector<std::string> out;
  for (std::size_t from = 0; out.size() < pages;) {
    const std::size_t feed = all.find('\f', from);
    if (feed == std::string::npos) break;
    out.push_back(all.substr(from, feed + 1 - from));
    from = feed + 1;
  }
  out.resize(pages);
  return out;
}

// Runs of white space made one space.
inline std::string squeezed(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out.push_back(space ? ' ' : c);
  }
  return out;
}

// The font scope of DejaVu Sans loaded as a document's own font, held open for the rest of the
// process (a test holding it itself would close it for the tests after); none when it is missing.
inline std::optional<std::uint32_t> dejavu_scope() {
  static const std::optional<std::uint32_t> scope = []() -> std::optional<std::uint32_t> {
    const std::filesystem::path dir = temp_dir("dejavu_fonts");
    std::error_code ec;
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir / "DejaVuSans.ttf",
                               std::filesystem::copy_options::overwrite_existing, ec);
    const fonts::DocumentFonts loaded = fonts::FontDb::global().load_document_fonts(dir.string());
    if (loaded.faces == 0) return std::nullopt;
    static const fonts::FontScope held(loaded.scope);
    return loaded.scope;
  }();
  return scope;
}

// A paragraph format in DejaVu Sans Book at `size` points.
inline ParaFormat in_dejavu(double size = 11) {
  ParaFormat f;
  f.chars.edit().size = size;
  f.chars.edit().font_family = std::string("DejaVu Sans");
  f.chars.edit().font_style = std::string("Book");
  return f;
}

}  // namespace qv::pdftest
