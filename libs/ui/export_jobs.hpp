#pragma once
// Exports running on worker threads while the window keeps drawing. A job's work runs on a thread of
// its own against what it was given (a detached engine command holding its document snapshot, the
// destination, a copy of the file writer) and answers what to apply on the interface thread; the frame
// applies each finished job's answer once (poll).
//
// A job writes its file only after `begin_write` says yes. Cancelling refuses that from then on, so a
// cancelled job writes nothing and the destination keeps what it held; a write already under way is
// finished (and waited for). The writer replaces files atomically, so the final name never holds half
// a file. A later export to the same destination supersedes an earlier one: the earlier is cancelled,
// or when it is already writing the later one writes after it, so the file holds the export started
// last. A job with no destination (a document read or the sample built) writes no file and so
// supersedes nothing: two files opened together both open.
//
// Threads: each job's flags and answer sit under the job's own mutex, taken briefly and never two at
// once. The list of jobs belongs to the interface thread.
//
// Exports a person starts (menus, shortcuts, the palette, the Export PDF dialog's OK) run on worker
// threads against the document as it was when they started, while the window keeps drawing and a line over
// the canvas names the files being written; edits, a closed document or another active one meanwhile
// change nothing of what is written, a failure shows as the status message and in an alert (the Export PDF
// dialog comes back with it instead), a later export to the same file supersedes an earlier one still
// running, and closing the window waits for the exports running; those the control channel asks for run
// where they are asked and answer with the file written (`ui.inspect` lists the exports running).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/context.hpp"

namespace qv::ui {

class DesignApp;

// What a job's work asks before it writes.
class ExportGate {
 public:
  struct State;
  explicit ExportGate(State& state) : state_(state) {}
  // Whether the work may write: false once the job is cancelled; true makes every later cancel wait
  // for the job instead.
  bool begin_write();

 private:
  State& state_;
};

// Run on the interface thread with the application, once, when the job ended without being cancelled.
using ExportApply = std::move_only_function<void(DesignApp&)>;
// The heavy part, on the job's thread.
using ExportWork = std::move_only_function<ExportApply(ExportGate&)>;

class ExportJobs {
 public:
  ExportJobs();
  // Cancels every job and waits for its thread (cancel_all).
  ~ExportJobs();
  ExportJobs(const ExportJobs&) = delete;
  ExportJobs& operator=(const ExportJobs&) = delete;

  // Whether the interface's exports run here; off, they run on the interface thread as they are asked
  // (the shell turns it on; tests that want the answer in hand leave it off). Requests of the control
  // channel always run there, so their replies carry the answer.
  bool background = false;
  // A close of the window came while jobs ran: it was refused, and is asked again when they are done.
  bool close_when_done = false;

  // Starts `work` on a thread of its own, writing to `destination` (empty for a job that writes no
  // file); `label` (the file's name) is shown
  // while it runs, and `wake` asks for a frame when it ends. `stop`, when given, is called once the
  // job is cancelled before it writes: it asks the work itself to end early (a book's export stops
  // between chapters), where otherwise it would run to its end and only its write be refused.
  //
  // `line` is the English line that names the job ("Exporting {}…", the label in place of "{}"),
  // translated when it is shown: a job that is no export (the sample being built) says what it does.
  void start(std::string label, std::filesystem::path destination, ExportWork work, RepaintHandle wake,
             std::function<void()> stop = {}, std::string_view line = kExportingLine);
  static constexpr std::string_view kExportingLine = "Exporting {}…";
  // The same for a save of a document to its file, which shows no line while it runs.
  void start_save(std::filesystem::path destination, ExportWork work, RepaintHandle wake);
  // Waits for every save running and applies what has ended: a step that reads or writes a document's
  // file, or reads whether it is saved, goes after the saves asked for before it, never beside them.
  void finish_saves(DesignApp& app);
  // Applies the answers of the jobs that have ended, in the order they were started, each once, and
  // forgets those jobs. An answer may start another job.
  void poll(DesignApp& app);
  // Whether a job has not been applied yet.
  bool running() const { return !jobs_.empty(); }
  // The labels of the exports not applied yet, oldest first (saves are not listed).
  std::vector<std::string> labels() const;
  // The English line of the oldest of them (start's `line`); the exporting line when there is none.
  std::string_view first_line() const;
  // Cancels the jobs that have not begun writing, waits for every thread, and forgets every job
  // without applying its answer.
  void cancel_all();
  // The line's Cancel: cancels the exports (not the saves) that have not begun writing, asking each
  // that can to stop, and waits for none; poll forgets them as they end, applying nothing of theirs.
  void cancel_exports();

 private:
  struct Job;
  void begin(std::string label, std::filesystem::path destination, ExportWork work, RepaintHandle wake, bool save,
             std::function<void()> stop, std::string_view line);
  std::vector<std::unique_ptr<Job>> jobs_;
};

// While one lives, the interface's saves and exports run on its own thread as they are asked: for a
// step that reads what a save did right after asking for it (the close and quit questions).
class JobsInHand {
 public:
  explicit JobsInHand(ExportJobs& jobs) : jobs_(jobs), was_(jobs.background) { jobs.background = false; }
  ~JobsInHand() { jobs_.background = was_; }
  JobsInHand(const JobsInHand&) = delete;
  JobsInHand& operator=(const JobsInHand&) = delete;

 private:
  ExportJobs& jobs_;
  bool was_;
};

// The line that says exports are running, over the bottom left of `area` (the central area):
// "Exporting {name}…" (or the oldest job's own line), with the count of the others when there are
// more, and a Cancel button at its end (ExportJobs::cancel_exports).
void show_exports(DesignApp& app, Context& ctx, Rect area);

}  // namespace qv::ui
