#pragma once
// The gradient swatch and gradient feather tools: a drag sets the direction and extent of the chosen
// items' gradient fill, or of their gradient feather, from the press to the release. The press
// chooses the items (the selection, else the top-level item under the pointer) and opens an
// interaction; each drag far enough from the press previews the vector, and the release commits it,
// or cancels when the drag ends too near the press.
#include <optional>
#include <string_view>
#include <vector>

#include "doc/ids.hpp"
#include "doc/pages/page.hpp"
#include "tools/tool.hpp"

namespace qv::tools {

class GradientTool final : public Tool {
 public:
  explicit GradientTool(bool feather) : feather_(feather) {}

  std::string_view id() const override { return feather_ ? "gradientFeather" : "gradientSwatch"; }
  std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
  std::vector<Action> key(const ToolContext&, ToolKey, Mods) override { return {}; }
  std::vector<Overlay> overlays(const ToolContext& ctx) override;
  Cursor cursor(const ToolContext&, Point, Mods) override { return Cursor::Crosshair; }
  bool busy() const override { return targets_.has_value(); }
  bool wants_text(const ToolContext&) override { return false; }

 private:
  Action preview(const ToolContext& ctx) const;

  bool dragged_ = false;
  Point current_;          // the last drag position, constrained; canvas coordinates
  Point start_;            // the press, canvas coordinates
  SpreadRef spread_;       // the spread at the press
  Point start_in_spread_;  // the press in that spread's coordinates
  std::optional<std::vector<ItemId>> targets_;
  bool feather_;
};

}  // namespace qv::tools
