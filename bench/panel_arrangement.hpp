#pragma once
// A full panel arrangement for the benchmarks of the panel docking and the settings files: every one
// of the 37 panels opened, the last ten floated in a cascade, three split groups beside the first.
#include <string_view>

#include "base/json.hpp"
#include "ui/app.hpp"
#include "ui/panel_docking/registry.hpp"

namespace qv::bench {

inline void arrange_all_panels(ui::DesignApp& app) {
  namespace pd = ui::panel_docking;
  const auto args = [](std::string_view text) { return json::parse(text).value_or(json::Value()); };
  for (const pd::PanelRow& row : pd::panels()) {
    json::Object o;
    o.insert_or_assign("panel", json::Value(row.id));
    (void)app.run("window.panel.activate", json::Value(std::move(o)));
  }
  for (std::size_t i = 27; i < pd::kPanelCount; ++i) {
    json::Object o;
    o.insert_or_assign("panel", json::Value(pd::panels()[i].id));
    o.insert_or_assign("x", json::Value(100.0 + 40.0 * static_cast<double>(i - 27)));
    o.insert_or_assign("y", json::Value(80.0 + 30.0 * static_cast<double>(i - 27)));
    (void)app.run("window.panel.float", json::Value(std::move(o)));
  }
  (void)app.run("window.panel.move", args(R"({"panel": "stroke", "anchor": "properties", "zone": "bottom"})"));
  (void)app.run("window.panel.move", args(R"({"panel": "character", "anchor": "stroke", "zone": "right"})"));
  (void)app.run("window.panel.move", args(R"({"panel": "glyphs", "anchor": "properties", "zone": "top"})"));
}

}  // namespace qv::bench
