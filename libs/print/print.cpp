#include "print/print.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "base/log.hpp"
#include "base/utf8.hpp"

namespace qv::print {
namespace {

constexpr std::string_view kLogTarget = "quorvel::print";
constexpr std::string_view kNotAvailable = "the print spooler is not available: ";
constexpr std::string_view kNotSent = "the print job could not be sent to the spooler";

std::string_view trim(std::string_view s) { return utf8::trim_white_space(s); }

// The first word of `text`: its White_Space code points at the start skipped, up to the next one.
std::string_view first_word(std::string_view text) {
  text = trim(text);
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (utf8::is_white_space(utf8::next_code_point(text, at))) break;
    end = at;
  }
  return text.substr(0, end);
}

// Calls `line` with each line of `text`: split at line feeds, a carriage return before the feed
// dropped, a last line without a feed counted, none after a closing feed.
template <typename F>
void for_each_line(std::string_view text, F&& line) {
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    std::string_view l = text.substr(0, feed);
    if (feed != std::string_view::npos && l.ends_with('\r')) l.remove_suffix(1);
    line(l);
    if (feed == std::string_view::npos) break;
    text.remove_prefix(feed + 1);
  }
}

// The listing's printer lines: "printer " (lower case, one space) and the first word after it.
void parse_lpstat(std::string_view listing, std::optional<std::string_view> default_name, std::vector<Printer>& out) {
  for_each_line(listing, [&](std::string_view line) {
    if (!line.starts_with("printer ")) return;
    const std::string_view name = first_word(line.substr(8));
    if (name.empty()) return;
    out.push_back(Printer{std::string(name), default_name && *default_name == name});
  });
}

// The destinations text: one name to a line; names the list holds already are left out.
void parse_lpstat_e(std::string_view destinations, std::optional<std::string_view> default_name,
                    std::vector<Printer>& out) {
  // A set, not a scan of the list: a spooler with thousands of queues stays linear.
  std::unordered_set<std::string> seen;
  for (const Printer& p : out) seen.insert(p.name);
  for_each_line(destinations, [&](std::string_view line) {
    const std::string_view name = trim(line);
    if (name.empty() || !seen.insert(std::string(name)).second) return;
    out.push_back(Printer{std::string(name), default_name && *default_name == name});
  });
}

bool option_byte(unsigned char c) { return c >= 0x21 && c <= 0x7E && c != '"' && c != '/' && c != ':' && c != '='; }

bool option_text(std::string_view s) {
  return !s.empty() && s.size() <= kMaxOptionBytes && std::all_of(s.begin(), s.end(), [](char c) {
           return option_byte(static_cast<unsigned char>(c));
         });
}

bool accepted_option(const std::pair<std::string, std::string>& option) {
  // The job's own settings and the printer's paper: an extra option must not undo what the job asks.
  static constexpr std::string_view kReserved[] = {"Duplex",        "Collate",       "PageSize",
                                                   "PageRegion",    "ImageableArea", "PaperDimension"};
  return option_text(option.first) && option_text(option.second) &&
         std::find(std::begin(kReserved), std::end(kReserved), option.first) == std::end(kReserved);
}

// A spooler tool's run to its end under the deadline; none when it could not be started, waited for,
// or had to be killed.
std::optional<process::Finished> run_tool(const process::Command& command, std::chrono::milliseconds deadline) {
  auto child = process::spawn(command, process::Stdio{process::Input::null, true, process::Errors::capture, true});
  if (!child) return std::nullopt;
  process::Limits limits;
  limits.keep = kOutputKept;
  limits.deadline = deadline;
  auto done = process::wait(*child, limits);
  if (!done) return std::nullopt;
  if (done->timed_out) {
    log::warn(kLogTarget, "lpstat gave no answer within " + std::to_string(deadline.count() / 1000) + " s");
    return std::nullopt;
  }
  return std::move(*done);
}

// The writer's side of the pipe: every byte of the PDF, then the pipe closed, whatever happens. The
// pipe is non-blocking so that the writer can see `stop` (lp killed at the deadline, while something
// it started may still hold the pipe open).
std::optional<std::string> write_job(int fd, std::span<const std::uint8_t> pdf, const std::atomic<bool>& stop,
                                     std::atomic<std::uint64_t>& written) {
  std::optional<std::string> error;
  std::size_t at = 0;
  while (at < pdf.size()) {
    const std::size_t count = std::min<std::size_t>(pdf.size() - at, SSIZE_MAX);
    const ssize_t n = ::write(fd, pdf.data() + at, count);
    if (n > 0) {
      at += static_cast<std::size_t>(n);
      written.fetch_add(static_cast<std::uint64_t>(n));
      continue;
    }
    if (n == 0) {
      error = "failed to write whole buffer";
      break;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (stop.load()) {
        error = std::strerror(ECANCELED);
        break;
      }
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    error = std::strerror(errno);
    break;
  }
  ::close(fd);
  return error;
}

struct WriterOutcome {
  bool abnormal = false;
  std::optional<std::string> error;
};

// Runs the writer thread beside the reading of lp's outputs, then judges the job. The child is reaped
// and the thread joined on every path.
std::expected<std::string, Error> submit_via(process::Child& child, std::span<const std::uint8_t> pdf,
                                             std::chrono::milliseconds deadline) {
  std::atomic<std::uint64_t> written{0};
  std::atomic<bool> stop{false};
  WriterOutcome outcome;
  const int fd = child.take_input();
  // A bigger pipe means fewer wake-ups of both sides for a large file; a refusal leaves the default.
  if (fd >= 0) ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
  std::thread writer;
  try {
    writer = std::thread([&outcome, &stop, &written, fd, pdf] {
      pthread_setname_np(pthread_self(), "print job");
      log::set_thread_name("print job");
      // A write into a pipe lp has closed must come back as EPIPE, never end the program.
      sigset_t pipe_signal;
      sigemptyset(&pipe_signal);
      sigaddset(&pipe_signal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
      try {
        if (fd < 0) {
          outcome.error = "no pipe to the spooler";
          return;
        }
        outcome.error = write_job(fd, pdf, stop, written);
      } catch (...) {
        outcome.abnormal = true;
      }
    });
  } catch (const std::system_error& e) {
    if (fd >= 0) ::close(fd);
    child.kill_and_reap();
    return std::unexpected(Error{std::string(kNotSent) + ": " + e.code().message()});
  }

  process::Limits limits;
  limits.keep = kOutputKept;
  limits.deadline = deadline;
  limits.restart_on_progress = true;
  limits.progress = &written;
  const auto done = process::wait(child, limits);
  stop.store(true);
  writer.join();

  if (!done) return std::unexpected(Error{std::string(kNotAvailable) + std::strerror(done.error())});
  if (done->timed_out) {
    return std::unexpected(
        Error{std::string(kNotAvailable) + "no answer within " + std::to_string(deadline.count() / 1000) + " s"});
  }
  if (done->exit_code != 0) {
    const std::string said = std::string(trim(utf8::lossy(done->errors)));
    return std::unexpected(Error{said.empty() ? std::string("the print job was refused") : said});
  }
  if (outcome.abnormal) return std::unexpected(Error{std::string(kNotSent)});
  if (outcome.error) return std::unexpected(Error{std::string(kNotSent) + ": " + *outcome.error});
  return job_message(done->output);
}

}  // namespace

std::optional<std::string_view> default_destination(std::string_view listing) {
  std::optional<std::string_view> found;
  for_each_line(listing, [&](std::string_view line) {
    if (!found && line.starts_with("system default destination:")) found = trim(line.substr(27));
  });
  return found;
}

std::vector<Printer> printers_parsed(std::string_view listing, std::optional<std::string_view> destinations) {
  const std::optional<std::string_view> default_name = default_destination(listing);
  std::vector<Printer> out;
  parse_lpstat(listing, default_name, out);
  if (destinations) parse_lpstat_e(*destinations, default_name, out);
  return out;
}

std::optional<process::Command> lpstat_with(std::span<const std::string> args) {
  auto lpstat = process::find_program("lpstat");
  if (!lpstat) return std::nullopt;
  // The C locale: the listing's words are matched as English. SOFTWARE names the client to a
  // scheduler that logs it.
  return process::Command{std::move(*lpstat),
                          std::vector<std::string>(args.begin(), args.end()),
                          {{"LC_ALL", "C"}, {"LANG", "C"}, {"SOFTWARE", "Qelt"}}};
}

std::vector<Printer> printers(std::chrono::milliseconds deadline) {
  const std::string listing_args[] = {"-p", "-d"};
  const auto listing_command = lpstat_with(listing_args);
  if (!listing_command) return {};
  const auto listing = run_tool(*listing_command, deadline);
  if (!listing) return {};
  const std::string destinations_args[] = {"-e"};
  std::optional<process::Finished> destinations;
  if (const auto command = lpstat_with(destinations_args)) destinations = run_tool(*command, deadline);
  const std::string listing_text = utf8::lossy(listing->output);
  std::optional<std::string> destinations_text;
  if (destinations) destinations_text = utf8::lossy(destinations->output);
  return printers_parsed(listing_text, destinations_text ? std::optional<std::string_view>(*destinations_text)
                                                         : std::optional<std::string_view>());
}

std::vector<std::string> lp_args(const Job& job) {
  std::vector<std::string> args;
  if (job.printer) {
    args.emplace_back("-d");
    args.push_back(*job.printer);
  }
  args.emplace_back("-n");
  args.push_back(std::to_string(std::clamp<std::uint32_t>(job.copies, 1, 999)));
  args.emplace_back("-t");
  args.push_back(job.title);
  const auto option = [&](std::string value) {
    args.emplace_back("-o");
    args.push_back(std::move(value));
  };
  option(job.collate ? "collate=true" : "collate=false");
  if (job.sides) {
    switch (*job.sides) {
      case Sides::OneSided: option("sides=one-sided"); break;
      case Sides::TwoSidedLongEdge: option("sides=two-sided-long-edge"); break;
      case Sides::TwoSidedShortEdge: option("sides=two-sided-short-edge"); break;
    }
  }
  if (job.monochrome) option("print-color-mode=monochrome");
  option(job.fit_to_page ? "print-scaling=auto-fit" : "fit-to-page=false");
  for (const auto& extra : job.options) {
    if (accepted_option(extra)) option(extra.first + "=" + extra.second);
  }
  return args;
}

std::string job_message(std::string_view output) {
  const std::string text = utf8::lossy(output);
  std::string_view reply = trim(text);
  if (reply.ends_with("(0 file(s))")) reply = trim(reply.substr(0, reply.size() - 11));
  return std::string(reply);
}

std::expected<std::string, Error> submit_with_progress(std::span<const std::uint8_t> pdf, const Job& job,
                                                       std::chrono::milliseconds deadline) {
  const auto lp = process::find_program("lp");
  if (!lp) return std::unexpected(Error{std::string(kNotAvailable) + std::strerror(ENOENT)});
  process::Command command{*lp, lp_args(job), {}};
  // An argument vector ends each argument at a NUL: a name holding one would reach another queue.
  for (const std::string& a : command.args) {
    if (a.find('\0') != std::string::npos) return std::unexpected(Error{std::string(kNotAvailable) + std::strerror(EINVAL)});
  }
  auto child = process::spawn(command, process::Stdio{process::Input::pipe, true, process::Errors::capture, true});
  if (!child) return std::unexpected(Error{std::string(kNotAvailable) + std::strerror(child.error())});
  return submit_via(*child, pdf, deadline);
}

}  // namespace qv::print
