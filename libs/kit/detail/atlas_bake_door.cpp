// The plugin's whole source (atlas_bake_door.hpp says why it is one): it sees its own copy of Dear
// ImGui and of its FreeType builder, linked from Debian's static library with every symbol hidden, so
// nothing it calls reaches the window's toolkit.
#include "kit/detail/atlas_bake_door.hpp"

#include <imgui_freetype.h>

#include <new>
#include <utility>

extern "C" __attribute__((visibility("default"))) bool qv_bake_atlas_part(const qv::ui::detail::AtlasPart& part,
                                                                          qv::ui::detail::AtlasSnapshot& out) {
  try {
    std::optional<qv::ui::detail::AtlasSnapshot> baked =
        qv::ui::detail::bake_part(part, ImGuiFreeType::GetBuilderForFreeType());
    if (!baked) return false;
    out = std::move(*baked);
    return true;
  } catch (const std::bad_alloc&) {
    // Running out of memory ends the program, as it does everywhere else: it is no bake that failed.
    throw;
  } catch (...) {  // the caller bakes on the window's thread as without the plugin
    return false;
  }
}
