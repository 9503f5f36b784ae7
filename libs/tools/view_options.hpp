#pragma once
// The view settings the interface and the tools share: guides, snapping and the units labels are
// written in. The interface state holds one (ui/state.hpp keeps it in ui.json, each member under its
// own key) and the menus, panels and preferences change it there; the session hands a copy to the
// tools on every call, with the zoom of the pane the call comes from.
#include "geom/units.hpp"

namespace qv::tools {

struct ViewOptions {
  // Screen pixels per point of the pane a call comes from: set on the copy handed to the session for
  // each call. The interface state's own stays at its default and is never stored.
  double zoom = 1.0;
  double snap_zone = 4.0;  // snapping distance in screen pixels
  bool snap_to_guides = true;
  bool snap_to_document_grid = false;
  bool show_guides = true;
  // Ruler guides stay where they are: the canvas neither picks nor drags them.
  bool guides_locked = false;
  bool smart_guides = true;
  bool align_edges = true;
  bool align_centers = true;
  bool smart_dimensions = true;
  bool smart_spacing = true;
  Unit units = Unit{};  // for labels
};

}  // namespace qv::tools
