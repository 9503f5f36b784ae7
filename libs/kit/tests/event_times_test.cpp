// The X server's event times on the program's clock: the least lag seen sets the offset, times never
// run backwards nor past the moment the event is taken in, and the server's milliseconds may wrap.
// Keys read on a second connection go among the window system's events by the server's times.
// A key whose state shows a button held waits for the press that accounts for it.
#include "kit/detail/event_times.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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

TEST(MergeByServerTime, KeysGoBeforeTheFirstButtonEventSentAfterThem) {
  using Keys = std::vector<std::pair<std::uint32_t, std::vector<std::string>>>;
  const struct Case {
    const char* name;
    std::vector<std::string> events;
    std::vector<detail::StampedIndex> stamped;
    Keys keys;
    std::vector<std::string> want;
  } cases[] = {
      {"a key typed before a click", {"move", "press", "release"}, {{1, 100}, {2, 150}}, {{90, {"a"}}},
       {"move", "a", "press", "release"}},
      {"a key typed after a click", {"move", "press", "release"}, {{1, 100}, {2, 150}}, {{200, {"a"}}},
       {"move", "press", "release", "a"}},
      {"a key between press and release, its events together", {"press", "release"}, {{0, 100}, {1, 150}},
       {{120, {"key", "text"}}}, {"press", "key", "text", "release"}},
      {"a key at the same moment as a press follows it", {"press"}, {{0, 100}}, {{100, {"a"}}}, {"press", "a"}},
      {"events without times keep their place", {"move", "scroll"}, {}, {{5, {"a"}}, {6, {"b"}}},
       {"move", "scroll", "a", "b"}},
      {"across the wrap of the server's clock", {"press"}, {{0, 0x10u}}, {{0xFFFF'FFF0u, {"a"}}}, {"a", "press"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::merge_by_server_time(c.events, c.stamped, Keys(c.keys)), c.want) << c.name;
  }
}

TEST(PressesSeen, AKeyShowingAButtonHeldWaitsForThePressHandedOver) {
  constexpr std::uint32_t kLeft = 1u << 8, kRight = 1u << 10;
  struct Click {
    int button;
    bool pressed;
    std::optional<std::uint32_t> ms;
  };
  const struct Case {
    const char* name;
    std::vector<Click> before;  // handed over before the key was taken
    std::vector<Click> after;   // handed over since
    std::uint32_t state, key_ms;
    bool want;
  } cases[] = {
      {"no button held", {}, {}, 0x1, 500, true},
      {"typed while the button is down", {{1, true, 100}}, {}, kLeft, 500, true},
      {"typed between a press and its release taken in together", {{1, true, 100}, {1, false, 600}}, {}, kLeft,
       500, true},
      // The window manager holds the press: the window has only the click before.
      {"the press not handed over yet", {{1, true, 100}, {1, false, 150}}, {}, kLeft, 500, false},
      {"nothing handed over yet", {}, {}, kLeft, 500, false},
      // Handed on later, its release held with it, both before the key on the server's clock.
      {"the press handed over since", {{1, true, 100}, {1, false, 150}}, {{1, true, 480}, {1, false, 490}}, kLeft,
       500, true},
      {"a press of another button does not count", {}, {{3, true, 480}}, kLeft, 500, false},
      {"each button shown held is accounted for", {{1, true, 100}}, {}, kLeft | kRight, 500, false},
      {"times not noted are taken to fit", {{1, true, std::nullopt}, {1, false, std::nullopt}}, {}, kLeft, 500,
       true},
      {"across the wrap of the server's clock", {{1, true, 0xFFFF'FFF0u}}, {}, kLeft, 0x10u, true},
  };
  for (const Case& c : cases) {
    detail::PressesSeen seen;
    const auto hand_over = [&](const std::vector<Click>& clicks) {
      for (const Click& k : clicks) {
        if (k.pressed) {
          seen.pressed(k.button, k.ms);
        } else {
          seen.released(k.button, k.ms);
        }
      }
    };
    hand_over(c.before);
    const detail::PressesSeen::Mark mark = seen.mark();
    hand_over(c.after);
    EXPECT_EQ(seen.accounts_for(c.state, c.key_ms, mark), c.want) << c.name;
  }
}

}  // namespace
}  // namespace qv::ui
