// The interface font bakes of a test process, kept as the program keeps its own between runs: a case
// that starts the interface in a language at a window scale takes the atlas an earlier case baked from
// the same fonts instead of baking it again (about a second each under the sanitizers). The file is
// named after what a language changes in the fonts (the faces of each family, in order: the Chinese
// and Japanese faces change places) and the scale; a file holding another bake is baked over and
// never drawn from, since a kept atlas carries the key of everything its bake read.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "kit/context.hpp"
#include "kit/theme.hpp"

namespace qv::ui::test {

// Sets CTX, whose fonts were installed for LANGUAGE, to keep its bake at PIXELS_PER_POINT in this
// process's folder of bakes, and to take it from there when an earlier case made it.
inline void keep_bakes(Context& ctx, std::string_view language, float pixels_per_point) {
  // Removed when the process ends; the pid keeps parallel test processes apart.
  static const struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quorvel-test-bakes-" + std::to_string(::getpid()));
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } folder;
  std::string faces;
  for (const auto& [family, keys] : theme::font_definitions(language).families) {
    faces += family.display_name();
    faces += ':';
    for (const std::string& key : keys) faces += key + ',';
    faces += ';';
  }
  ctx.fonts().keep_atlas_in(folder.path / (std::to_string(std::hash<std::string>{}(faces)) + "@" +
                                           std::to_string(pixels_per_point) + ".atlas"));
}

}  // namespace qv::ui::test
