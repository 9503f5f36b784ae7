#pragma once
// The process-wide logger every module writes to: records with a level and a target (the part of the
// system speaking, such as "quorvel_render"), a filter on both, the one-line text form of a record,
// and the sink the lines go to. Until the application attaches its own sink (which adds the log file),
// passing lines go to standard error.
//
// Process-wide state: the filter and the sink, behind one mutex that is never held while a sink
// writes; the filter's most verbose level is mirrored in an atomic, so a record that cannot pass costs
// one load.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::log {

// From most to least severe.
enum class Level : std::uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };
// A level filter lets through the records at least as severe as its level; Off lets none through.
enum class LevelFilter : std::uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);
// "off", "error", "warn", "info", "debug", "trace", ASCII case ignored.
std::optional<LevelFilter> parse_level_filter(std::string_view text);

// Which records pass: a default level and directives naming targets.
struct Filter {
  struct Directive {
    std::string name;  // a target, or a prefix ending in "*"
    LevelFilter level = LevelFilter::Trace;
    friend bool operator==(const Directive&, const Directive&) = default;
  };

  static constexpr std::string_view kDefaultText = "warn,quorvel*=info";

  LevelFilter default_level = LevelFilter::Error;
  std::vector<Directive> directives;

  // Comma-separated pieces, each trimmed, empty ones skipped: "name=level" adds a directive (ignored
  // when the name is empty or the level unknown); a bare level name sets the default level; any other
  // bare piece lets every level of that target through.
  static Filter parse(std::string_view text);
  // The filter of an environment variable's value: its text when it is set (non-null), valid UTF-8 and
  // not only white space, otherwise kDefaultText.
  static Filter from_env_value(const char* value);

  // A directive matches a target equal to its name, a target starting with its name and "::", or,
  // for a name ending in "*", a target starting with the name without the "*". The longest matching
  // name decides (the later of equally long ones); with none, the default level.
  bool enabled(std::string_view target, Level level) const;
  // The most verbose level any record could pass at.
  LevelFilter max_level() const;

  friend bool operator==(const Filter&, const Filter&) = default;
};

struct Record {
  Level level = Level::Info;
  std::string_view target;
  std::string_view message;
  std::chrono::system_clock::time_point time;
};

// "2024-03-05T07:08:09.012Z": UTC, milliseconds truncated; a time before 1970 shows the first moment
// of 1970.
std::string format_timestamp(std::chrono::system_clock::time_point time);
// The line of a record, ending in one line feed: timestamp, level padded to five characters, the
// thread in square brackets, the target, ": " and the message without one trailing line feed, its
// other line feeds and carriage returns written as \n and \r so that one record is always one line.
std::string format_line(const Record& record, std::string_view thread);

// Names the calling thread in log lines (the name is copied). Unnamed threads show as "main" on the
// process's main thread and "?" elsewhere.
void set_thread_name(std::string_view name);
std::string thread_name();

// Writes all of `bytes` to a file descriptor, retrying writes a signal interrupted; false when a write
// fails or writes nothing. What the sinks write lines with: one line, one loop.
bool write_all(int fd, std::string_view bytes);

// Receives every record that passed the filter, with its formatted line. Called from any thread,
// without the logger's lock held; a sink guards its own state.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(const Record& record, std::string_view line) = 0;
};

// Replaces the process filter.
void set_filter(Filter filter);
Filter filter();
// Replaces the sink and returns the previous one; null goes back to standard error.
std::shared_ptr<Sink> set_sink(std::shared_ptr<Sink> sink);
// Sets the sink only when none is set (the application installs its logger once); false, changing
// nothing, when another sink is already there.
bool install_sink(std::shared_ptr<Sink> sink);

bool enabled(Level level, std::string_view target);
// Filters, formats and hands the record to the sink, stamped with the current time.
void write(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view target, std::string_view message) { write(Level::Error, target, message); }
inline void warn(std::string_view target, std::string_view message) { write(Level::Warn, target, message); }
inline void info(std::string_view target, std::string_view message) { write(Level::Info, target, message); }
inline void debug(std::string_view target, std::string_view message) { write(Level::Debug, target, message); }
inline void trace(std::string_view target, std::string_view message) { write(Level::Trace, target, message); }

}  // namespace qv::log
