#pragma once
// What a tool sees during one call: a snapshot of the active document and its selection, the canvas
// layout, the view's zoom and the interface's snapping and unit settings. Built anew by the session
// for every call; tools only read it.
#include <memory>
#include <optional>

#include "doc/ids.hpp"
#include "doc/selection.hpp"
#include "geom/units.hpp"
#include "tools/canvas_layout.hpp"

namespace qv {
struct Document;
}

namespace qv::compose::cache {
class Cache;
}

namespace qv::tools {

// The interface's view settings, passed through the session unchanged.
struct ViewOptions {
  double zoom = 1.0;       // screen pixels per point
  double snap_zone = 4.0;  // snapping distance in screen pixels
  bool snap_to_guides = true;
  bool snap_to_document_grid = false;
  bool show_guides = true;
  bool smart_guides = true;
  bool align_edges = true;
  bool align_centers = true;
  bool smart_dimensions = true;
  bool smart_spacing = true;
  Unit units = Unit{};  // for labels
};

struct ToolContext {
  double zoom = 1.0;  // never below 1e-6
  std::optional<LayerId> layer;
  std::shared_ptr<const Document> doc;
  Selection selection;
  CanvasLayout layout;
  ViewOptions view;
  std::shared_ptr<compose::cache::Cache> cache;  // the session's composition cache
};

}  // namespace qv::tools
