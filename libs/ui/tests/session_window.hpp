#pragma once
// The whole interface over a real session in the harness, drawn a few frames before the test looks:
// for the tests of what the window shows and how its controls answer.
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/design_host.hpp"

namespace qv::ui::testing {

struct SessionWindow {
  Session session;
  DesignApp app{session, Services{}};
  Harness h;
  DesignHost host{app};
  // Without the start screen where a test looks for widgets its community card also has.
  explicit SessionWindow(Vec2 size = {1440.0f, 900.0f}, bool start_screen = true) : h(size) {
    if (!start_screen) app.widgets.start_screen = {};
    frames(3);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) h.frame(host);
  }
};

}  // namespace qv::ui::testing
