#pragma once
// The dock's sources that call Dear ImGui (imgui_internal.h: items, button behaviour, focus, popups)
// include this, and only they: the public headers never name a toolkit type. Colours cross into the
// toolkit here, premultiplied to straight alpha, in one place.
#include <imgui.h>
#include <imgui_internal.h>

#include "dock/geometry.hpp"

namespace qv::docking::detail {

inline ImVec2 im(Vec2 v) { return ImVec2(v.x, v.y); }
inline Vec2 from_im(ImVec2 v) { return {v.x, v.y}; }
inline ImRect im(const Rect& r) { return ImRect(im(r.min), im(r.max)); }
inline Rect from_im(const ImRect& r) { return {from_im(r.Min), from_im(r.Max)}; }

// A premultiplied colour as the toolkit draws it: straight alpha, packed.
inline ImU32 straight(Color c) {
  if (c.a == 0) return 0;
  const auto div = [&](std::uint8_t v) {
    const int s = (v * 255 + c.a / 2) / c.a;
    return static_cast<ImU32>(s > 255 ? 255 : s);
  };
  return IM_COL32(div(c.r), div(c.g), div(c.b), c.a);
}
inline ImVec4 straight4(Color c) { return ImGui::ColorConvertU32ToFloat4(straight(c)); }

inline ImFont* font_of(const void* handle) {
  return handle != nullptr ? static_cast<ImFont*>(const_cast<void*>(handle)) : ImGui::GetFont();
}

}  // namespace qv::docking::detail
