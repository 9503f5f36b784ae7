// The one file of this module that sees fontconfig: the font configuration that librsvg sets SVG text
// with. librsvg takes no font callbacks and no faces from memory; it asks Pango, which asks
// fontconfig's current configuration. So the compiled-in faces go into a configuration of our own,
// made current before the first parse.
//
// Findings about the libraries (Debian 12: fontconfig 2.14, Pango 1.50, librsvg 2.54):
// - Pango makes its HarfBuzz faces from the file a pattern names (FC_FILE), so a face given only as
//   an FT_Face pattern would be found but not shaped. The faces are therefore copied once into
//   anonymous memory files (memfd) whose /proc/self/fd paths stay valid for the process's life.
// - fontconfig rescans every 30 s by default and, when the system's fonts changed, replaces the
//   current configuration with a fresh default one; rescanning is switched off for ours.
// - Rules apply in the order they are loaded: ours come before the system's, so the generic families
//   reach our faces before the system's preference lists, and our default family joins the end of
//   every request before the system's rule that adds sans-serif to a family nobody classified. The
//   system's metric aliases (Arial to Liberation Sans and so on) still apply to the families they
//   name, which keeps placed PDFs with fonts they do not embed drawn as before.
// - fontconfig keeps the values inside its patterns as encoded offsets, not plain pointers, so the
//   leak checker of sanitizer builds cannot follow the configuration's fonts from the current
//   configuration and takes them for leaks; it is told to ignore what building the set allocates.
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <unordered_set>

#include "base/leaks.hpp"
#include "fonts/bundled.hpp"
#include "images/detail/svg_fonts.hpp"

namespace qv::images::detail {
namespace {

constexpr const char* kRules = R"(<?xml version="1.0"?>
<fontconfig>
  <alias binding="strong"><family>serif</family><prefer><family>Source Serif 4</family></prefer></alias>
  <alias binding="strong"><family>sans-serif</family><prefer><family>Source Sans 3</family></prefer></alias>
  <alias binding="strong"><family>sans</family><prefer><family>Source Sans 3</family></prefer></alias>
  <alias binding="strong"><family>monospace</family><prefer><family>JetBrains Mono</family></prefer></alias>
  <alias binding="strong"><family>mono</family><prefer><family>JetBrains Mono</family></prefer></alias>
  <match target="pattern">
    <edit name="family" mode="append_last" binding="weak"><string>Source Sans 3</string></edit>
  </match>
</fontconfig>
)";

// The face's file copied into an anonymous memory file; its path, or nothing. The descriptor is never
// closed: fontconfig and Pango open the path whenever they need the face.
std::optional<std::string> memory_file(std::span<const std::uint8_t> bytes) {
  const int fd = ::memfd_create("quorvel-svg-font", MFD_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return std::nullopt;
    }
    done += static_cast<std::size_t>(n);
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

struct Face {
  std::string_view family;
  std::string_view style;
  std::span<const std::uint8_t> bytes;
};

std::vector<Face> compiled_in_faces() {
  std::vector<Face> out;
  for (const fonts::BundledFace& f : fonts::bundled_faces()) out.push_back({f.family, f.style, f.bytes});
  for (const fonts::QeltFont& f : fonts::japanese_document_fonts()) out.push_back({f.family, f.style, f.bytes});
  return out;
}

}  // namespace

SvgOptions install_svg_fonts() {
  const base::LibraryLeaksIgnored ignored;
  SvgOptions options;
  FcConfig* config = FcConfigCreate();
  if (!config) return options;
  bool ok = FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kRules), FcTrue) == FcTrue;
  // The system's configuration: its font and cache folders (the folders the font database scans, with
  // the caches fontconfig already keeps for them), its metric aliases and its rendering defaults. A
  // system without one still gets our faces.
  if (FcChar8* file = FcConfigFilename(nullptr)) {
    FcConfigParseAndLoad(config, file, FcFalse);
    FcStrFree(file);
  }
  FcConfigSetRescanInterval(config, 0);
  ok = ok && FcConfigBuildFonts(config) == FcTrue;
  if (!ok) {
    FcConfigDestroy(config);
    return options;
  }
  std::unordered_set<const std::uint8_t*> added;  // one file may hold several of the faces
  for (const Face& face : compiled_in_faces()) {
    if (face.bytes.empty()) continue;
    if (added.contains(face.bytes.data())) {
      options.faces.push_back({std::string(face.family), std::string(face.style)});
      continue;
    }
    const std::optional<std::string> path = memory_file(face.bytes);
    if (!path || !FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path->c_str()))) continue;
    added.insert(face.bytes.data());
    options.faces.push_back({std::string(face.family), std::string(face.style)});
  }
  options.installed = FcConfigSetCurrent(config) == FcTrue;
  // The current configuration holds its own reference.
  FcConfigDestroy(config);
  return options;
}

}  // namespace qv::images::detail
