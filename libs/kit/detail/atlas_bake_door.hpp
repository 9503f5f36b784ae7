#pragma once
// The plugin that bakes a group of the interface's fonts apart from the window's toolkit
// (atlas_bake_door.cpp, built as libqv_atlas_bake_door.so, opened the first time a worker bakes an
// atlas no file was kept for). The toolkit keeps its current context in one global and counts every
// allocation in it without a lock, and its FreeType builder allocates through that count: a bake on
// a worker while the window draws would race the window's frames on it. The plugin links a copy of
// the toolkit of its own, every symbol of it hidden, whose context is never set, so its bakes count
// nowhere and share nothing with the window's (its FreeType library is made per bake, as the builder
// does). What passes is plain memory: the part's configurations, borrowing the faces' bytes, in; the
// baked atlas as the cache keeps it, out.
#include "kit/detail/atlas_part.hpp"

// The part baked (bake_part with the plugin's own FreeType builder) into `out`; false when the bake
// fails, the atlas is not one the cache keeps, or memory runs out. Nothing is thrown out of it.
extern "C" bool qv_bake_atlas_part(const qv::ui::detail::AtlasPart& part, qv::ui::detail::AtlasSnapshot& out);
