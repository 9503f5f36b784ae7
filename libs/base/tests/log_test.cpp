/*
 * Checks the logging library at three depths: how filter text is parsed and matched, how one
 * record becomes one line of text, and how a logged record travels from the calling thread to the
 * sink. The first two work on values alone, with a table of rows where there are many cases. The
 * last goes through the filter and sink that all threads share, so it saves both, installs its own
 * and puts the old ones back.
 */
#include "base/log.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::log {
namespace {

using namespace std::chrono;

TEST(LogFilter, TargetsAndLevelsPassAsTheTextSays) {
  struct Case {
    const char* text;
    const char* target;
    Level level;
    bool passes;
  };
  // The last three rows share one text. DEBUG becomes the default level and x is turned off, while
  // "=info" has no name and "y=loud" no known level, so both are dropped. Target y therefore falls
  // back to the default, Debug, which rejects Trace.
  const Case cases[] = {
      // The default: warnings everywhere, information for every target starting with "quorvel".
      {"warn,quorvel*=info", "quorvel_render", Level::Info, true},
      {"warn,quorvel*=info", "quorvel_render", Level::Debug, false},
      {"warn,quorvel*=info", "quorvelx", Level::Info, true},
      {"warn,quorvel*=info", "hyper", Level::Info, false},
      {"warn,quorvel*=info", "hyper", Level::Warn, true},
      // A directive turns a target and its submodules off, and nothing else.
      {"info,quorvel::gpu=off", "quorvel::gpu", Level::Error, false},
      {"info,quorvel::gpu=off", "quorvel::gpu::metal", Level::Error, false},
      {"info,quorvel::gpu=off", "quorvel::gpux", Level::Info, true},
      {"info,quorvel::gpu=off", "quorvel", Level::Info, true},
      // A bare name lets every level of that target through; the default stays Error.
      {"quorvel", "quorvel", Level::Trace, true},
      {"quorvel", "quorvel::ui", Level::Trace, true},
      {"quorvel", "quorvelx", Level::Warn, false},
      {"quorvel", "quorvelx", Level::Error, true},
      // The longest matching name decides; of equally long ones the later.
      {"quorvel*=error,quorvel_render=trace", "quorvel_render", Level::Trace, true},
      {"a=trace,a=warn", "a", Level::Info, false},
      {"a=warn,a=trace", "a", Level::Info, true},
      // Spaces, empty pieces, letter case; unusable pieces are ignored.
      {"  , DEBUG , x = Off ,=info, y=loud", "z", Level::Debug, true},
      {"  , DEBUG , x = Off ,=info, y=loud", "x", Level::Error, false},
      {"  , DEBUG , x = Off ,=info, y=loud", "y", Level::Trace, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Filter::parse(c.text).enabled(c.target, c.level), c.passes) << c.text << " / " << c.target;
  }
}

// Null, blank and undecodable values must give the whole default filter. The byte 0xFF occurs in
// no UTF-8 text; merely ignoring that piece would leave Error as the default level, which is not
// the standard filter.
TEST(LogFilter, EnvironmentValueFallsBackToTheDefault) {
  const Filter standard = Filter::parse(Filter::kDefaultText);
  EXPECT_EQ(Filter::from_env_value(nullptr), standard);
  EXPECT_EQ(Filter::from_env_value(" \t"), standard);
  EXPECT_EQ(Filter::from_env_value("debug\xFF"), standard);
  EXPECT_EQ(Filter::from_env_value("debug").default_level, LevelFilter::Debug);
  // The maximum is taken over the default and the directives: "warn,quorvel*=info" gives Info, and
  // a single trace directive outweighs a default of off.
  EXPECT_EQ(standard.max_level(), LevelFilter::Info);
  EXPECT_EQ(Filter::parse("off,a=trace").max_level(), LevelFilter::Trace);
}

TEST(LogLine, FormatsTimeLevelThreadTargetAndMessage) {
  // The extra 999 microseconds show that the time is cut to milliseconds: 9.012999 s must print as
  // 09.012, not 09.013.
  const auto t =
      system_clock::time_point{} + sys_days{2024y / 3 / 5}.time_since_epoch() + 7h + 8min + 9s + 12ms + 999us;
  struct Case {
    Level level;
    const char* target;
    std::string_view message;
    const char* thread;
    const char* line;
  };
  // Level names are padded to five characters, so INFO and WARN are followed by two spaces and the
  // thread names line up.
  const Case cases[] = {
      {Level::Info, "quorvel_render", "hello\n", "main",
       "2024-03-05T07:08:09.012Z INFO  [main] quorvel_render: hello\n"},
      {Level::Warn, "x", "", "w", "2024-03-05T07:08:09.012Z WARN  [w] x: \n"},
      {Level::Debug, "x", "a", "t", "2024-03-05T07:08:09.012Z DEBUG [t] x: a\n"},
      {Level::Trace, "x", "a", "t", "2024-03-05T07:08:09.012Z TRACE [t] x: a\n"},
      // One trailing line feed goes; any other line feed or carriage return is escaped, so a message
      // can never start a line of its own.
      {Level::Error, "x", "two\n\n", "?", "2024-03-05T07:08:09.012Z ERROR [?] x: two\\n\n"},
      {Level::Info, "x", "a\n2024-03-05T07:08:09.012Z ERROR [main] quorvel: forged", "main",
       "2024-03-05T07:08:09.012Z INFO  [main] x: a\\n2024-03-05T07:08:09.012Z ERROR [main] quorvel: "
       "forged\n"},
      {Level::Info, "x", "a\rb\r\n", "main", "2024-03-05T07:08:09.012Z INFO  [main] x: a\\rb\\r\n"},
      {Level::Info, "x", "\r\n\r\n", "main", "2024-03-05T07:08:09.012Z INFO  [main] x: \\r\\n\\r\n"},
      {Level::Info, "x", "a written \\n stays", "main",
       "2024-03-05T07:08:09.012Z INFO  [main] x: a written \\n stays\n"},
  };
  for (const Case& c : cases) {
    const std::string line = format_line({c.level, c.target, c.message, t}, c.thread);
    EXPECT_EQ(line, c.line) << c.message;
  }
  // Times before 1970 are clamped to the epoch instead of printing a date in 1969.
  EXPECT_EQ(format_timestamp(system_clock::time_point{} - 5s), "1970-01-01T00:00:00.000Z");
}

// Keeps what the logger hands over, as "target|line", so that a test can compare whole lists. The
// logger may call it from several threads, hence the lock.
class Collect final : public Sink {
 public:
  void write(const Record& record, std::string_view line) override {
    std::lock_guard lock(mutex);
    // The timestamp takes 24 characters and the space after it one, so the text from offset 25
    // begins with the level and no longer depends on the clock. Both views are copied into an
    // owned string.
    lines.emplace_back(std::string(record.target) + "|" + std::string(line.substr(25)));
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

TEST(Logger, PassingRecordsReachTheSinkWithTheirThreadName) {
  const Filter before = filter();
  auto sink = std::make_shared<Collect>();
  // The sink that was replaced comes back from the call and is kept for the restore; the local
  // pointer keeps the new one alive for reading afterwards.
  auto previous = set_sink(sink);
  set_filter(Filter::parse("warn,quorvel_render=debug"));
  EXPECT_TRUE(enabled(Level::Debug, "quorvel_render"));
  EXPECT_FALSE(enabled(Level::Info, "other"));
  info("quorvel_render", "kept");
  trace("quorvel_render", "dropped");
  info("other", "dropped");
  // Joining each thread before the next starts fixes the order of the lines. A thread that never
  // set a name is shown as "?".
  std::thread([] { warn("other", "unnamed"); }).join();
  std::thread([] {
    set_thread_name("quorvel-render");
    error("other", "named");
  }).join();
  // The checks above are all EXPECT, which carry on after a failure, so the shared sink and filter
  // are restored even then.
  set_sink(previous);
  set_filter(before);
  const std::vector<std::string> expected = {
      "quorvel_render|INFO  [main] quorvel_render: kept\n",
      "other|WARN  [?] other: unnamed\n",
      "other|ERROR [quorvel-render] other: named\n",
  };
  EXPECT_EQ(sink->lines, expected);
}

}  // namespace
}  // namespace qv::log
