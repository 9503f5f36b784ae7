#pragma once
// The interface over a session as the window adapter runs it, for the harness's frames.
#include "kit/context.hpp"
#include "ui/app.hpp"

namespace qv::ui::testing {

struct DesignHost final : App {
  DesignApp& app;
  explicit DesignHost(DesignApp& a) : app(a) {}
  void raw_input_hook(Context& ctx, RawInput& input) override { app.raw_input_hook(ctx, input); }
  void logic(Context& ctx) override { app.logic(ctx); }
  void ui(Context& ctx, Rect root) override { app.ui(ctx, root); }
  void frame_ended(Context&, double ms) override { app.frame_ended(ms); }
};

}  // namespace qv::ui::testing
