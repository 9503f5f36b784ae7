// The dock surface's geometry with any numbers: split rectangles and their resizing, tab fitting and
// squeezing, drop zones, zone halves, the float clamp and the drop under the pointer. Each must give
// none or values inside what it was given (parts inside the split rectangle, tab widths finite and
// within the room, clamped windows inside the viewport, previews inside their target).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dock/geometry.hpp"
#include "dock/tabs.hpp"
#include "dock/targets.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/input.hpp"

namespace {

namespace dk = qv::docking;

float dock_geometry_number(qv::fuzz::Input& in) { return in.f32(); }

// Reads the minimum corner, then a width and a height added to it. Nothing is clamped: x 10 with
// width -4 gives a max of 6, below the min.
dk::Rect dock_geometry_rect(qv::fuzz::Input& in) {
  const float x = dock_geometry_number(in), y = dock_geometry_number(in);
  return {{x, y}, {x + dock_geometry_number(in), y + dock_geometry_number(in)}};
}

// Shared edges count as inside, so a part equal to the whole passes. A NaN fails the comparisons,
// and an inverted whole rejects any ordered part: none can start at 10 or later and end by 0.
bool dock_geometry_inside(const dk::Rect& part, const dk::Rect& whole) {
  return part.is_finite() && part.min.x >= whole.min.x && part.max.x <= whole.max.x && part.min.y >= whole.min.y &&
         part.max.y <= whole.max.y && part.min.x <= part.max.x && part.min.y <= part.max.y;
}

void dock_geometry_check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

QV_FUZZ_TARGET(dock_geometry) {
  qv::fuzz::Input in(data);
  while (!in.empty()) {
    switch (in.byte() % 5) {
      case 0: {
        const dk::Rect r = dock_geometry_rect(in);
        const auto axis = in.flag() ? dk::model::SplitAxis::Horizontal : dk::model::SplitAxis::Vertical;
        const dk::model::SplitSize size{static_cast<dk::model::SplitSize::Kind>(in.byte() % 3), dock_geometry_number(in)};
        const auto l = dk::split_rect(r, axis, size, dock_geometry_number(in), dock_geometry_number(in));
        if (!l) break;
        for (const dk::Rect& part : {l->first, l->splitter, l->second}) dock_geometry_check(dock_geometry_inside(part, r));
        dock_geometry_check(l->first_extent >= 0 && l->first_extent <= l->available);
        // The resize asks for the kind the split already has, so the answer must keep it. For the
        // other kinds finite is enough, but a ratio must also land in 0 to 1.
        if (auto s = l->resized(size.kind, size.value, dock_geometry_number(in), dock_geometry_number(in))) {
          dock_geometry_check(std::isfinite(s->value) && s->kind == size.kind);
          if (s->kind == dk::model::SplitSize::Kind::Ratio) dock_geometry_check(s->value >= 0 && s->value <= 1);
        }
        break;
      }
      case 1: {
        std::vector<float> widths(in.byte() % 24);
        for (float& w : widths) w = dock_geometry_number(in);
        // Up to 255 against at most 23 tabs, so the active index can lie past the end or point
        // into an empty list.
        const std::size_t active = in.byte();
        const float available = dock_geometry_number(in);
        const auto fit = dk::tabs::fit(widths, active, available, dock_geometry_number(in), dock_geometry_number(in));
        dock_geometry_check(fit.visible.size() + fit.overflow.size() == widths.size());
        // Restates the room the tabs may fill: a negative width counts as 0, a large one stops at
        // kMaxExtent, and NaN or infinity gives 0 rather than the maximum.
        const double room = std::isfinite(available) ? std::fmin(std::fmax(available, 0.0f), dk::kMaxExtent) : 0.0;
        double sum = 0;
        std::size_t last = 0;
        for (std::size_t k = 0; k < fit.visible.size(); ++k) {
          const auto [i, w] = fit.visible[k];
          // Strictly rising indices prove that no tab shows twice and that the order is kept: 0,
          // 2, 5 passes, 0, 2, 2 aborts. `last` means nothing before the first tab, hence the k ==
          // 0 case.
          dock_geometry_check(i < widths.size() && (k == 0 || i > last));
          dock_geometry_check(std::isfinite(w) && w >= 0 && w <= dk::kMaxExtent);
          last = i;
          sum += w;
        }
        // Slack for widths rounded to float: a room of 1000 allows a sum of up to 1000.002, and a
        // room of 0 still allows 0.001.
        dock_geometry_check(sum <= room * (1 + 1e-6) + 1e-3);
        dock_geometry_check(std::isfinite(fit.overflow_width) && fit.overflow_width <= room);
        break;
      }
      case 2: {
        const dk::Rect r = dock_geometry_rect(in);
        const dk::Pos2 p{dock_geometry_number(in), dock_geometry_number(in)};
        // Checked one way only: a zone requires the pointer inside r, but a pointer inside r may
        // still get no zone.
        if (dk::drop_zone(r, dock_geometry_number(in), p)) dock_geometry_check(r.contains(p));
        if (auto half = dk::zone_rect(r, static_cast<dk::model::Zone>(in.byte() % 5))) {
          dock_geometry_check(dock_geometry_inside(*half, r));
        }
        break;
      }
      case 3: {
        const dk::Rect r = dock_geometry_rect(in);
        const dk::Rect viewport = dock_geometry_rect(in);
        const dk::Rect c = dk::clamp_float(r, viewport);
        // At least 1 wide and high where the coordinates can hold it (far from the origin a float's
        // step is larger than 1).
        if (dk::usable(viewport)) dock_geometry_check(dock_geometry_inside(c, viewport));
        break;
      }
      case 4: {
        std::vector<dk::DropTarget<std::string>> targets(in.byte() % 6);
        for (std::size_t k = 0; k < targets.size(); ++k) {
          auto& t = targets[k];
          // Anchors, tabs and the dragged panel share four names, so clashes are common, such as a
          // panel dropped on its own group or a tab listed twice.
          t.anchor = std::string(1, char('a' + in.byte() % 4));
          for (int j = in.byte() % 4; j > 0; --j) t.tabs.emplace_back(std::string(1, char('a' + in.byte() % 4)), dock_geometry_rect(in));
          t.rect = dock_geometry_rect(in);
          if (in.flag()) t.header = dock_geometry_rect(in);
          t.allow_split = in.flag();
          t.allow_tab = in.flag();
        }
        const std::string dragged(1, char('a' + in.byte() % 4));
        const dk::Pos2 p{dock_geometry_number(in), dock_geometry_number(in)};
        if (auto drop = dk::resolve_drop<std::string>(targets, dragged, p)) {
          dock_geometry_check(drop->preview.is_finite());
          bool inside_some = false;
          // Any usable target may hold the preview, not just the one the drop names. With no
          // targets the flag stays false, so a drop from an empty list aborts.
          for (const auto& t : targets) inside_some = inside_some || (dk::usable(t.rect) && dock_geometry_inside(drop->preview, t.rect));
          dock_geometry_check(inside_some);
        }
        break;
      }
    }
  }
}
