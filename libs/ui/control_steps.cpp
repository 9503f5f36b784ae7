// The control channel's steps in the frame. Without a control channel there is nothing to inject,
// drain or capture; the channel's module gives these their bodies.
#include "ui/app.hpp"

namespace qv::ui {

void DesignApp::raw_input_hook(Context& ctx, RawInput& input) {
  (void)ctx;
  (void)input;
}

void DesignApp::drain_control(Context& ctx) { (void)ctx; }

bool DesignApp::synthetic_input_pending() const { return !control_input.empty(); }

void DesignApp::take_screenshots(Context& ctx) { (void)ctx; }

}  // namespace qv::ui
