#pragma once
// Regular expressions over UTF-8 text, for GREP styles and for find and change: Perl-compatible
// syntax with Unicode character properties (\w, \d, \b and the POSIX classes are Unicode-aware), a line
// feed as the only newline, and every match bounded by limits, since patterns come from documents
// and a catastrophic pattern must not hang whoever runs it.
//
// A compiled Pattern is immutable and may be matched from several threads at once.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::regex {

// Bounds of one match attempt. `match` counts the matcher's steps (backtracks included), `depth` the
// nesting of its backtracking and `heap_kib` the memory its backtracking frames may take.
struct Limits {
  std::uint32_t match = 10'000'000;
  std::uint32_t depth = 100'000;
  std::uint32_t heap_kib = 64 * 1024;

  // Limits for a subject of `length` bytes: the step limit grows with the subject, so that a longer
  // text may take proportionally more work, but never past a fixed ceiling.
  static Limits for_subject(std::size_t length);
};

// One match: byte ranges into the subject. groups[0] is the whole match; a group that took no part
// has start == end == npos.
struct Match {
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  std::vector<std::pair<std::size_t, std::size_t>> groups;
  std::size_t start() const { return groups[0].first; }
  std::size_t end() const { return groups[0].second; }
};

// How an iteration over the matches of a subject ended.
enum class Ended : std::uint8_t {
  done,     // every match was visited (or the visitor asked to stop)
  limit,    // a match attempt hit one of the limits: the matches visited before it stand
  bad_text  // the subject is not well-formed UTF-8: nothing was matched
};

// Options of a whole pattern, as a search sets them rather than the pattern's own text.
struct Options {
  bool caseless = false;   // letters match in either case (Unicode case folding)
  bool multiline = false;  // "^" and "$" match next to every line feed, not only at the subject's ends
};

class Pattern {
 public:
  // Compiles `pattern`; the message says why when it does not compile (a pattern that is not
  // well-formed UTF-8 never does).
  static std::expected<Pattern, std::string> compile(std::string_view pattern, Options options = {});

  // The number of capture groups.
  std::uint32_t groups() const;
  // The number of the capture group called `name`, or none when the pattern names no group so.
  std::optional<std::uint32_t> group_number(std::string_view name) const;

  // Visits the matches of `subject` from left to right: each search starts where the previous match
  // ended, and after an empty match one character further on, so the walk always ends. `visit`
  // returns false to stop. The subject is checked as UTF-8 once, before the first search.
  Ended each_match(std::string_view subject, const Limits& limits,
                   const std::function<bool(const Match&)>& visit) const;

  // The first match at or after byte `from` (a character boundary), or none; `ended` tells why when
  // there is none.
  std::optional<Match> find(std::string_view subject, std::size_t from, const Limits& limits,
                            Ended* ended = nullptr) const;

 private:
  struct Code;
  std::shared_ptr<const Code> code_;
};

// The replacement text for `match` of `subject`: "$0" to "$9" and "${n}" stand for the groups (a
// group that did not take part, or does not exist, gives nothing) and "$$" for a dollar sign; any
// other "$" stands for itself.
std::string expand(std::string_view replacement, const Match& match, std::string_view subject);

}  // namespace qv::regex
