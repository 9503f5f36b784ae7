// The interface font bakes of the font tests, kept as the program keeps its own between runs: a case
// that starts the interface in a language at a window scale takes the atlas an earlier case baked from
// the same fonts instead of baking it again (about a second each under the sanitizers), whichever of
// the binary's test processes baked it (ctest runs its suites and slow cases in processes of their
// own, and several bake the same language at the same scale). The file is named after what a language
// changes in the fonts (the faces of each family, in order: the Chinese and Japanese faces change
// places) and the scale; a file holding another bake is baked over and never drawn from, since a kept
// atlas carries the key of everything its bake read. What the key does not see is the code that bakes,
// so the bakes sit in a folder of the test binary's own (beside it, named after its size, time and
// inode): a binary built again bakes afresh, and its first run removes the bakes of the builds before.
// Processes writing one bake at once leave one whole file (the program's cache writes beside and
// renames into place).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "kit/context.hpp"
#include "kit/theme.hpp"

namespace qv::ui::test {

// The folder of the running test binary's bakes (see above), made if need be, the bakes of other
// builds of it removed; a folder of this process's own, removed at its end, when the binary is not
// found.
inline std::filesystem::path bakes_folder() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path binary = fs::read_symlink("/proc/self/exe", ec);
  struct stat st {};
  if (ec || ::stat(binary.c_str(), &st) != 0) {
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
  const std::string build = std::to_string(st.st_size) + "-" + std::to_string(st.st_mtim.tv_sec) + "." +
                            std::to_string(st.st_mtim.tv_nsec) + "-" + std::to_string(st.st_ino);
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
