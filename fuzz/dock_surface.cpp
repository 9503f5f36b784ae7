// The whole dock surface on a toolkit context without graphics, with a layout, a style, panel limits
// and a few frames of pointer, keys and focus all made from the input: any number from the host or a
// stored layout. A layout that fails validation, or a style out of range, must come back as an error
// with nothing else; otherwise every action must have finite numbers, and those the host applies
// (as it does each frame) must leave a valid layout.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "dock/surface.hpp"
#include "dock/tests/dock_toolkit.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/input.hpp"

namespace {

namespace dk = qv::docking;
namespace dm = qv::docking::model;
using DockSurfaceKey = std::string;

float dock_surface_number(qv::fuzz::Input& in) { return in.f32(); }

// Draws from p0 to p23 only, so the same panel easily turns up in several places. The digits after
// the p are the index into the 24 limits and permissions.
DockSurfaceKey dock_surface_key(qv::fuzz::Input& in) { return "p" + std::to_string(in.byte() % 24); }

// Splits stop at depth 6, where kind 0 falls through to a tab group; that bounds the tree at 64
// leaves however long the input is.
dm::Node<DockSurfaceKey> dock_surface_node(qv::fuzz::Input& in, int depth) {
  const std::uint8_t kind = in.byte() % 3;
  if (kind == 0 && depth < 6) {
    const dm::SplitSize size{static_cast<dm::SplitSize::Kind>(in.byte() % 3), dock_surface_number(in)};
    // Read in its own statement, so that its bytes come before the second child's whatever order
    // the compiler evaluates the call's arguments in.
    auto first = dock_surface_node(in, depth + 1);
    return dm::Node<DockSurfaceKey>::split(in.flag() ? dm::SplitAxis::Horizontal : dm::SplitAxis::Vertical, size,
                                           std::move(first), dock_surface_node(in, depth + 1));
  }
  const std::size_t n = in.byte() % 5;
  if (kind == 1) {
    std::vector<dm::StackEntry<DockSurfaceKey>> entries;
    for (std::size_t i = 0; i < n; ++i) {
      entries.push_back({dock_surface_key(in), in.flag(), in.flag() ? std::optional<float>(dock_surface_number(in)) : std::nullopt});
    }
    return dm::Node<DockSurfaceKey>::stack(std::move(entries));
  }
  std::vector<DockSurfaceKey> panels;
  for (std::size_t i = 0; i < n; ++i) panels.push_back(dock_surface_key(in));
  return dm::Node<DockSurfaceKey>::tabs(std::move(panels), in.byte() % 6);
}

// Looks into four kinds of action; anything else counts as finite. A new action that carries
// floats needs its own branch here, or bad numbers in it would pass unnoticed.
bool dock_surface_finite(const dm::Action<DockSurfaceKey>& a) {
  const auto rect = [](const dm::Rect& r) { return std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]) && std::isfinite(r[3]); };
  if (const auto* f = std::get_if<dm::Action<DockSurfaceKey>::Float>(&a.value)) return rect(f->rect);
  if (const auto* m = std::get_if<dm::Action<DockSurfaceKey>::MoveFloating>(&a.value)) return rect(m->rect);
  if (const auto* s = std::get_if<dm::Action<DockSurfaceKey>::ResizeSplit>(&a.value)) return std::isfinite(s->size.value);
  if (const auto* r = std::get_if<dm::Action<DockSurfaceKey>::ResizeStack>(&a.value)) {
    return !r->height || std::isfinite(*r->height);
  }
  return true;
}

void dock_surface_check(bool ok) {
  if (!ok) std::abort();
}

// Draws nothing in the panels and hands back the header width as read from the input, so the
// surface must cope with whatever number a host returns.
class DockSurfaceBodies : public dk::DockContent<DockSurfaceKey> {
 public:
  void body(dk::Ui&, const DockSurfaceKey&) override {}
  float group_header_width(std::span<const DockSurfaceKey>, const DockSurfaceKey&, bool) override { return header; }
  float header = 0.0f;
};

}  // namespace

QV_FUZZ_TARGET(dock_surface) {
  qv::fuzz::Input in(data);
  dm::Layout<DockSurfaceKey> layout;
  if (in.flag()) layout.root = dock_surface_node(in, 0);
  for (std::size_t w = in.byte() % 4; w > 0; --w) {
    dm::Floating<DockSurfaceKey> f;
    for (std::size_t i = 1 + in.byte() % 3; i > 0; --i) f.panels.push_back(dock_surface_key(in));
    f.active = in.byte() % 3;
    f.rect = {dock_surface_number(in), dock_surface_number(in), dock_surface_number(in), dock_surface_number(in)};
    layout.floating.push_back(std::move(f));
  }
  dk::DockStyle style;
  if (in.flag()) {
    style.header_height = dock_surface_number(in);
    style.splitter_width = dock_surface_number(in);
    style.min_panel_size = dock_surface_number(in);
    style.border.width = dock_surface_number(in);
  }
  std::vector<dk::SizeLimits> limits(24);
  for (dk::SizeLimits& l : limits) {
    if (in.flag()) l = {dock_surface_number(in), dock_surface_number(in), dock_surface_number(in), dock_surface_number(in)};
  }
  std::vector<dm::Permissions> perms(24);
  for (dm::Permissions& p : perms) p = {in.flag(), in.flag(), in.flag(), in.flag()};
  DockSurfaceBodies content;
  content.header = in.flag() ? dock_surface_number(in) : 0.0f;
  // Skips the p and reads the number: p17 gives 17. The modulo keeps the index within the 24
  // entries for any other key.
  const auto index = [](const DockSurfaceKey& k) { return static_cast<std::size_t>(std::atoi(k.c_str() + 1)) % 24; };
  const auto permission = [&](const DockSurfaceKey& k) { return perms[index(k)]; };
  const auto limit = [&](const DockSurfaceKey& k) { return limits[index(k)]; };

  dk::toolkit_test::TestToolkit tk({640, 480});
  tk.record = false;
  // Taken once, yet it holds for all frames: an invalid layout must give an error, which skips the
  // actions, and a valid one is validated again after each applied action.
  const bool valid = layout.validate().has_value();
  for (int frame = 0; frame < 12 && !in.empty(); ++frame) {
    const std::uint8_t step = in.byte();
    // x runs from -30 to 669 and y from -30 to 509, so the pointer can also leave the 640 by 480
    // surface on each side.
    tk.move_to({static_cast<float>(in.u16() % 700) - 30.0f, static_cast<float>(in.u16() % 540) - 30.0f});
    // The bits combine: a step of 19 is 16 + 2 + 1, a press and a release before the same frame
    // plus a focus request.
    if (step & 1) tk.press();
    if (step & 2) tk.release();
    if (step & 4) tk.key(static_cast<dk::Key>(in.byte() % 7));
    tk.focused = (step & 8) == 0;
    dk::DockArea<DockSurfaceKey> area;
    area.id = 0xD0C6;
    if (step & 16) area.focus = dock_surface_key(in);
    if (step & 32) area.blocked.push_back({{dock_surface_number(in), dock_surface_number(in)}, {dock_surface_number(in), dock_surface_number(in)}});
    dk::DockOutput<DockSurfaceKey> out;
    tk.frame([&](dk::Ui& ui) { out = area.show_customized(ui, layout, style, [](const DockSurfaceKey& k) { return k; }, permission, limit, content); });
    // One direction only: a valid layout may still give an error, for example for a style out of
    // range.
    if (!valid) dock_surface_check(out.error.has_value());
    if (out.error) {
      dock_surface_check(out.actions.empty() && !out.focused && !out.dragging_window && !out.window_dropped);
      continue;
    }
    for (const auto& a : out.actions) {
      dock_surface_check(dock_surface_finite(a));
      // Applied in order, so a later action meets the layout the earlier ones left, and the next
      // frame shows the result. A refused action is simply passed over.
      if (layout.apply_with_permissions(a, permission)) dock_surface_check(layout.validate().has_value());
    }
  }
}
