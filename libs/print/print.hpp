#pragma once
// The print spooler client: the program's only contact with the system's spooler. It lists the
// spooler's destinations and submits one ready-made PDF as a job, through the spooler's own tools
// `lp` and `lpstat` run as child processes (found in PATH's absolute folders, started by argument
// vector, never through a shell); it never opens a spooler connection itself. It knows no document
// and keeps no state between calls.
//
// What the tools print is read as UTF-8 with every invalid byte shown as U+FFFD, so nothing they say
// makes a call fail. A tool that hangs (an unreachable remote scheduler) is killed after
// kSpoolerTimeout rather than holding the engine thread.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/process.hpp"

namespace qv::print {

// One spooler destination.
struct Printer {
  std::string name;  // exactly as the spooler prints it
  bool is_default = false;

  friend bool operator==(const Printer&, const Printer&) = default;
};

enum class Sides : std::uint8_t { OneSided, TwoSidedLongEdge, TwoSidedShortEdge };

// What is submitted besides the PDF bytes.
struct Job {
  std::string title;
  std::vector<std::pair<std::string, std::string>> options;  // extra spooler options, filtered by lp_args
  std::optional<std::string> printer;                        // none: the spooler's default destination
  std::uint32_t copies = 1;                                  // clamped to 1..999 by lp_args
  bool collate = false;
  bool fit_to_page = false;
  bool monochrome = false;
  std::optional<Sides> sides;  // none: the printer's own setting
};

// The library's failure: one message, shown as it stands.
struct Error {
  std::string message;
  const std::string& text() const { return message; }
  friend bool operator==(const Error&, const Error&) = default;
};

// How long a tool may go without a sign of life: lpstat must have ended by then, lp must take bytes
// of the job or answer. The calls below take it as their default deadline; a shorter one lets a test
// see a hanging tool killed without waiting the full time.
inline constexpr std::chrono::milliseconds kSpoolerTimeout{10'000};
// What is kept of each output of a tool; the rest is read and dropped.
inline constexpr std::size_t kOutputKept = std::size_t{1} << 20;
inline constexpr std::size_t kMaxOptionBytes = 64;

// The spooler's destinations: `lpstat -p -d`, then `lpstat -e`. Never fails: without lpstat, or when
// the first run fails or hangs past DEADLINE, the list is empty; a failed second run only adds nothing.
std::vector<Printer> printers(std::chrono::milliseconds deadline = kSpoolerTimeout);
// The printers of a listing (what `lpstat -p -d` prints) in listing order, duplicates kept, then the
// names of the destinations text (what `lpstat -e` prints) the list does not hold yet.
std::vector<Printer> printers_parsed(std::string_view listing, std::optional<std::string_view> destinations);
// The name on the listing's first "system default destination:" line, trimmed (possibly empty).
std::optional<std::string_view> default_destination(std::string_view listing);
// `lpstat` with `args` and LC_ALL=C, LANG=C, SOFTWARE=Qelt set over the inherited environment, in
// that order; none when there is no lpstat in PATH.
std::optional<process::Command> lpstat_with(std::span<const std::string> args);
// The arguments of `lp` for a job, in their fixed order. An extra option passes only with a name and
// a value of 1 to 64 bytes from "!" to "~" other than '"', '/', ':' and '=', and a name that is not one
// the job's own settings or the printer's paper set (Duplex, Collate, PageSize, PageRegion,
// ImageableArea, PaperDimension); others are left out without a word.
std::vector<std::string> lp_args(const Job& job);
// The spooler's reply in what lp printed: trimmed, without a closing "(0 file(s))".
std::string job_message(std::string_view output);
// Submits the PDF (borrowed: written to lp's standard input from the thread "print job" while this
// one reads lp's outputs) and returns the spooler's reply, or an Error:
//   "the print spooler is not available: {system text}"  no lp, or it could not be started or waited
//                                                        for; "no answer within 10 s" when killed
//                                                        (the DEADLINE's whole seconds)
//   lp's trimmed standard error, or "the print job was refused"   lp did not exit with status 0
//   "the print job could not be sent to the spooler[: {why}]"     the PDF did not reach lp whole
// The child is reaped and the thread joined before this returns, on every path.
std::expected<std::string, Error> submit_with_progress(std::span<const std::uint8_t> pdf, const Job& job,
                                                       std::chrono::milliseconds deadline = kSpoolerTimeout);

}  // namespace qv::print
