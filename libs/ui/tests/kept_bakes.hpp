// The interface font bakes of the font tests, kept as the program keeps its own between runs: a case
// that starts the interface in a language at a window scale takes the atlas an earlier case baked from
// the same fonts instead of baking it again (about a second each under the sanitizers), whichever of
// the binary's test processes baked it (ctest runs its suites and slow cases in processes of their
// own, and several bake the same language at the same scale). The file is named after what a language
// changes in the fonts (the faces of each family, in order: the Chinese and Japanese faces change
// places) and the scale; a file holding another bake is baked over and never drawn from, since a kept
// atlas carries the key of everything its bake read. What the key does not see is the code that bakes,
// so the bakes sit in a folder named after that code (beside the binary): the libraries the build
// names in QV_BAKING_CODE (the toolkit's, which bakes and keeps the atlas, the base library it bakes
// with and Dear ImGui's archive), each by its size, time and inode, or the test binary itself where
// they are not named or not found. A library built again bakes afresh, and the first run after it
// removes the bakes of the builds before; a change to the interface or to text setting, which
// relinks the binary but bakes nothing differently, keeps them.
// Processes writing one bake at once leave one whole file (the program's cache writes beside and
// renames into place).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "kit/context.hpp"
#include "kit/theme.hpp"

namespace qv::ui::test {

// The size, time and inode of FILE, or nothing when it cannot be read.
inline std::string build_of(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  return std::to_string(st.st_size) + "-" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec) + "-" + std::to_string(st.st_ino);
}

// The builds of the code that bakes (see above): of each library QV_BAKING_CODE names (their paths
// apart by '|'), or of the running binary when one of them is not found or none is named.
inline std::string baking_build(const std::filesystem::path& binary) {
  std::string all;
#ifdef QV_BAKING_CODE
  const std::string_view named = QV_BAKING_CODE;
  for (std::size_t at = 0; at <= named.size();) {
    const std::size_t end = std::min(named.find('|', at), named.size());
    if (end > at) {
      const std::string one = build_of(std::filesystem::path(named.substr(at, end - at)));
      if (one.empty()) return build_of(binary);
      all += one + "|";
    }
    at = end + 1;
  }
#endif
  if (all.empty()) return build_of(binary);
  return std::to_string(std::hash<std::string>{}(all));
}

// The folder of the bakes of the code that bakes (see above), beside the running test binary, made if
// need be, the bakes of other builds removed; a folder of this process's own, removed at its end, when
// the binary is not found.
inline std::filesystem::path bakes_folder() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path binary = fs::read_symlink("/proc/self/exe", ec);
  const std::string build = ec ? std::string() : baking_build(binary);
  if (build.empty()) {
    static const struct Own {
      fs::path path = fs::temp_directory_path() / ("quorvel-test-bakes-" + std::to_string(::getpid()));
      ~Own() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
      }
    } own;
    return own.path;
  }
  const fs::path all = binary.parent_path() / (binary.filename().string() + "-bakes");
  const fs::path folder = all / build;
  if (!fs::is_directory(folder, ec)) {
    for (fs::directory_iterator it(all, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code ignored;
      if (it->path().filename() != build) fs::remove_all(it->path(), ignored);
    }
    fs::create_directories(folder, ec);
  }
  return folder;
}

// The file in the test binary's folder of bakes for the fonts of LANGUAGE at PIXELS_PER_POINT: given to
// fonts as the file to keep their atlas in, they take it from there when an earlier case baked it.
inline std::filesystem::path kept_bake_file(std::string_view language, float pixels_per_point) {
  static const std::filesystem::path folder = bakes_folder();
  std::string faces;
  for (const auto& [family, keys] : theme::font_definitions(language).families) {
    faces += family.display_name();
    faces += ':';
    for (const std::string& key : keys) faces += key + ',';
    faces += ';';
  }
  return folder / (std::to_string(std::hash<std::string>{}(faces)) + "@" + std::to_string(pixels_per_point) + ".atlas");
}

// Sets CTX, whose fonts were installed for LANGUAGE, to keep its bake at PIXELS_PER_POINT in the test
// binary's folder of bakes, and to take it from there when an earlier case made it.
inline void keep_bakes(Context& ctx, std::string_view language, float pixels_per_point) {
  ctx.fonts().keep_atlas_in(kept_bake_file(language, pixels_per_point));
}

}  // namespace qv::ui::test
