// The X server's event times on the program's clock: the least lag seen sets the offset, times never
// run backwards nor past the moment the event is taken in, and the server's milliseconds may wrap.
#include "kit/detail/event_times.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qv::ui {
namespace {

TEST(ServerClock, EventsKeepTheirServerSpacingAcrossSlowPumps) {
  struct Step {
    std::uint32_t server_ms;
    double now;   // when the pump hands it over
    double want;  // on the program's clock
  };
  const struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      // Clicks taken in by frames 400 ms apart keep the server's spacing, but for what the least wait
      // seen so far leaves open: 250 ms apart on the server, 200 ms on the program's clock here.
      {"slow pumps", {{10'000, 5.0, 5.0}, {10'050, 5.0, 5.0}, {10'250, 5.4, 5.2}, {10'300, 5.4, 5.25}}},
      // A later event that waited less moves the guess earlier; the times given out never go back.
      {"a shorter wait", {{5'000, 9.0, 9.0}, {5'100, 9.0, 9.0}, {6'000, 9.5, 9.5}, {6'100, 9.9, 9.6}}},
      // Never past the moment it is taken in.
      {"no time ahead", {{500, 1.0, 1.0}, {900, 1.2, 1.2}}},
      // The 32-bit milliseconds wrap round.
      {"a wrap", {{0xFFFF'FF00u, 7.0, 7.0}, {0x0000'0064u, 7.4, 7.356}}},
  };
  for (const Case& c : cases) {
    detail::ServerClock clock;
    for (const Step& s : c.steps) EXPECT_NEAR(clock.local(s.server_ms, s.now), s.want, 1e-9) << c.name << " " << s.server_ms;
  }
}

}  // namespace
}  // namespace qv::ui
