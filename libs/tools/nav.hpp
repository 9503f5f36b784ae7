#pragma once
// The hand and zoom tools. Neither touches the document: each answers with view requests that the
// canvas applies after the call. The hand drags the canvas (or, with Alt at the press, runs power
// zoom); the zoom tool zooms by a click (out with Alt) or continuously by a sideways drag.
#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/tool.hpp"

namespace qv::tools {

class HandTool final : public Tool {
 public:
  std::string_view id() const override { return "hand"; }
  std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
  std::vector<Action> key(const ToolContext&, ToolKey, Mods) override { return {}; }
  std::vector<Overlay> overlays(const ToolContext&) override { return {}; }
  Cursor cursor(const ToolContext&, Point, Mods) override { return pressed_ ? Cursor::HandGrab : Cursor::Hand; }
  bool busy() const override { return pressed_; }
  bool wants_text(const ToolContext&) override { return false; }

 private:
  Point press_;
  bool pressed_ = false;
  bool power_zoom_ = false;
};

class ZoomTool final : public Tool {
 public:
  // A scrub multiplies the zoom by e for every this many screen pixels to the right.
  static constexpr double kScrubPixels = 150;
  static constexpr double kMinZoom = 0.05, kMaxZoom = 40;

  std::string_view id() const override { return "zoom"; }
  std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
  std::vector<Action> key(const ToolContext&, ToolKey, Mods) override { return {}; }
  std::vector<Overlay> overlays(const ToolContext&) override { return {}; }
  Cursor cursor(const ToolContext&, Point, Mods mods) override { return mods.alt ? Cursor::ZoomOut : Cursor::ZoomIn; }
  bool busy() const override { return state_ == State::scrubbing; }
  bool wants_text(const ToolContext&) override { return false; }

 private:
  enum class State : std::uint8_t { idle, pressed, scrubbing };

  Point press_;
  double start_zoom_ = 1;
  State state_ = State::idle;
};

}  // namespace qv::tools
