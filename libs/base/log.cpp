/*
 * Turns a log call into one text line and passes it to the current sink, or drops it on the way. A
 * call is first held against an atomic level, then against a filter, and what passes is stamped,
 * formatted and written on the calling thread. The filter is parsed from text and replaced whole,
 * never edited in place, so a reader that has copied its shared pointer can go on without the
 * lock. Filter, sink and the atomic level live in one shared state, and the two setters that touch
 * the filter or swap the sink change it under the same mutex.
 */
#include "base/log.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "base/utf8.hpp"

namespace qv::log {
namespace {

// Folds just A to Z, so the result does not depend on the locale and bytes outside ASCII must
// match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool directive_matches(std::string_view name, std::string_view target) {
  if (!name.empty() && name.back() == '*') return target.starts_with(name.substr(0, name.size() - 1));
  if (target == name) return true;
  // The "::" keeps a name from matching a longer word: "net" matches "net::tcp" but not "network".
  return target.size() > name.size() + 1 && target.starts_with(name) &&
         target.substr(name.size(), 2) == "::";
}

// Standard error, one write per line so lines of different threads never interleave; nothing is to be
// done about a broken standard error.
class StderrSink final : public Sink {
 public:
  void write(const Record&, std::string_view line) override { write_all(STDERR_FILENO, line); }
};

// The process logger: filter and sink under `mutex`, the filter's most verbose level in `max_level`.
struct State {
  std::mutex mutex;
  std::shared_ptr<const Filter> filter = std::make_shared<const Filter>(Filter::parse(Filter::kDefaultText));
  std::shared_ptr<Sink> sink;
  // Must agree with the filter parsed above: "warn,quorvel*=info" has Info as its most verbose
  // level. A lower value here would drop records the filter lets through.
  std::atomic<std::uint8_t> max_level{static_cast<std::uint8_t>(LevelFilter::Info)};
};

State& state() {
  static State* s = new State();  // never destroyed: threads may log during static destruction
  return *s;
}

std::shared_ptr<Sink> stderr_sink() {
  static const std::shared_ptr<Sink> sink = std::make_shared<StderrSink>();
  return sink;
}

thread_local std::string t_thread_name;

}  // namespace

bool write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    // errno means something only after a negative result, so the sign is tested first.
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 ends the loop too, as retrying it could spin forever.
    if (n <= 0) return false;
    // A write may take only part of the bytes; the next round goes on from the first one not
    // taken.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "TRACE";
}

std::optional<LevelFilter> parse_level_filter(std::string_view text) {
  static constexpr std::pair<std::string_view, LevelFilter> kNames[] = {
      {"off", LevelFilter::Off},     {"error", LevelFilter::Error}, {"warn", LevelFilter::Warn},
      {"info", LevelFilter::Info},   {"debug", LevelFilter::Debug}, {"trace", LevelFilter::Trace},
  };
  for (const auto& [name, level] : kNames) {
    if (ascii_iequals(text, name)) return level;
  }
  return std::nullopt;
}

Filter Filter::parse(std::string_view text) {
  Filter f;
  std::size_t pos = 0;
  // The last piece sets pos to size + 1, which ends the loop. A text ending in a comma gives one
  // more round at pos == size, where substr is still valid and yields an empty piece.
  while (pos <= text.size()) {
    std::size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view piece = utf8::trim_white_space(text.substr(pos, comma - pos));
    pos = comma + 1;
    if (piece.empty()) continue;
    if (const std::size_t eq = piece.find('='); eq != std::string_view::npos) {
      const std::string_view name = utf8::trim_white_space(piece.substr(0, eq));
      const auto level = parse_level_filter(utf8::trim_white_space(piece.substr(eq + 1)));
      if (!name.empty() && level) f.directives.push_back({std::string(name), *level});
    } else if (const auto level = parse_level_filter(piece)) {
      f.default_level = *level;
    } else {
      f.directives.push_back({std::string(piece), LevelFilter::Trace});
    }
  }
  return f;
}

// A value with text but no usable piece, such as "x=loud", does not fall back to the default text:
// it gives a filter without directives at level Error.
Filter Filter::from_env_value(const char* value) {
  if (value != nullptr) {
    const std::string_view text(value);
    if (utf8::valid(text) && !utf8::trim_white_space(text).empty()) return parse(text);
  }
  return parse(kDefaultText);
}

bool Filter::enabled(std::string_view target, Level level) const {
  const Directive* best = nullptr;
  for (const Directive& d : directives) {
    // The "*" counts in the length, so for target "quorvel" the name "quorvel*" (8) wins over
    // "quorvel" (7). The >= lets the later of two equal lengths win.
    if (directive_matches(d.name, target) && (best == nullptr || d.name.size() >= best->name.size())) {
      best = &d;
    }
  }
  const LevelFilter limit = best ? best->level : default_level;
  // Larger numbers are more verbose: Warn (2) passes a limit of Info (3), and Off (0) stops even
  // Error (1).
  return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(limit);
}

LevelFilter Filter::max_level() const {
  LevelFilter m = default_level;
  for (const Directive& d : directives) m = std::max(m, d.level);
  return m;
}

std::string format_timestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto ms_total = time < system_clock::time_point{} ? milliseconds(0)
                                                          : duration_cast<milliseconds>(time.time_since_epoch());
  // Splits off whole days for the calendar and leaves the time of day: 90061007 ms is day 1 plus
  // 3661007 ms, shown as 1970-01-02T01:01:01.007Z.
  const auto days = floor<std::chrono::days>(ms_total);
  const year_month_day ymd{sys_days{days}};
  const auto in_day = ms_total - days;
  const auto h = duration_cast<hours>(in_day).count();
  const auto m = duration_cast<minutes>(in_day).count() % 60;
  const auto s = duration_cast<seconds>(in_day).count() % 60;
  const auto ms = in_day.count() % 1000;
  char buf[40];
  const int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                              static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                              static_cast<int>(h), static_cast<int>(m), static_cast<int>(s), static_cast<int>(ms));
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string format_line(const Record& record, std::string_view thread) {
  std::string_view message = record.message;
  if (message.ends_with('\n')) message.remove_suffix(1);
  const std::string_view level = level_name(record.level);
  std::string line = format_timestamp(record.time);
  line.reserve(line.size() + thread.size() + record.target.size() + message.size() + 16);
  line += ' ';
  line += level;
  // Relies on level names of at most five characters, since the unsigned difference would wrap for
  // a longer one. "INFO" gets one space, "ERROR" none.
  line.append(5 - level.size(), ' ');
  line += " [";
  line += thread;
  line += "] ";
  line += record.target;
  line += ": ";
  // A line feed or carriage return inside the message would start what a reader takes for a line of
  // its own, forged by whoever supplied the text: both are written as the two characters \n and \r.
  for (std::size_t start = 0;;) {
    const std::size_t stop = message.find_first_of("\r\n", start);
    if (stop == std::string_view::npos) {
      line.append(message.substr(start));
      break;
    }
    line.append(message.substr(start, stop - start));
    line += message[stop] == '\n' ? "\\n" : "\\r";
    start = stop + 1;
  }
  line += '\n';
  return line;
}

void set_thread_name(std::string_view name) { t_thread_name.assign(name); }

std::string thread_name() {
  if (!t_thread_name.empty()) return t_thread_name;
  // On Linux the main thread's id equals the process id.
  return ::gettid() == ::getpid() ? "main" : "?";
}

void set_filter(Filter f) {
  State& s = state();
  // Taken before f is moved from on the next line.
  const auto max = static_cast<std::uint8_t>(f.max_level());
  auto shared = std::make_shared<const Filter>(std::move(f));
  std::lock_guard lock(s.mutex);
  s.filter = std::move(shared);
  // Stored while the mutex is held, so two concurrent calls cannot leave one's filter beside the
  // other's level.
  s.max_level.store(max, std::memory_order_relaxed);
}

Filter filter() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return *s.filter;
}

std::shared_ptr<Sink> set_sink(std::shared_ptr<Sink> sink) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // The parameter now holds the previous sink, so it is handed to the caller rather than destroyed
  // under the lock. A thread already inside write may still use it after this returns.
  std::swap(s.sink, sink);
  return sink;
}

bool install_sink(std::shared_ptr<Sink> sink) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // Test and assignment share one lock, so of two threads installing at once just one succeeds.
  if (s.sink) return false;
  s.sink = std::move(sink);
  return true;
}

bool enabled(Level level, std::string_view target) {
  State& s = state();
  if (static_cast<std::uint8_t>(level) > s.max_level.load(std::memory_order_relaxed)) return false;
  std::shared_ptr<const Filter> f;
  {
    std::lock_guard lock(s.mutex);
    f = s.filter;
  }
  return f->enabled(target, level);
}

void write(Level level, std::string_view target, std::string_view message) {
  State& s = state();
  if (static_cast<std::uint8_t>(level) > s.max_level.load(std::memory_order_relaxed)) return;
  std::shared_ptr<const Filter> f;
  std::shared_ptr<Sink> sink;
  {
    std::lock_guard lock(s.mutex);
    // The copies keep filter and sink alive if another thread replaces them before this call ends.
    f = s.filter;
    sink = s.sink;
  }
  if (!f->enabled(target, level)) return;
  if (!sink) sink = stderr_sink();
  // The record merely views the caller's target and message, so a sink that keeps them past its
  // write must copy the text.
  const Record record{level, target, message, std::chrono::system_clock::now()};
  sink->write(record, format_line(record, thread_name()));
}

}  // namespace qv::log
