// Commands run away from the session's thread: the exports, made ready on the session's thread from
// the active document as it is, run on a worker, and finished on the session's thread with the
// bookkeeping execute would have done.
#include <algorithm>
#include <new>

#include "base/log.hpp"
#include "engine/detail/counts.hpp"
#include "engine/guard.hpp"
#include "engine/params.hpp"
#include "engine/recovery/store.hpp"
#include "engine/session.hpp"

namespace qv {
namespace {

// Each reads the active document (and for text its selection), the composition cache and, for IDML,
// the backend, and hands back bytes or writes the file it is given; none opens a document, leaves
// requests for the interface or reads the session's other state. The saves change only their own
// copy of the document's record, which finish_save carries over.
// The book's export reads the open book and its chapters' own files, never an open document. The
// package writes a folder of its own from the document, its links and its fonts. The sample is built
// from nothing, and a document file read (its fonts loaded into the process's font database, which
// is locked), in the detached session, whose document finish_open moves over.
constexpr std::string_view kDetachable[] = {"file.exportPdf",  "file.exportEpub", "file.exportFixedEpub",
                                           "file.exportHtml", "file.exportText", "file.exportIdml",
                                           "file.print",      "file.save",       "file.saveAs",
                                           "book.exportPdf",  "file.package",    "file.newSample",
                                           "file.open"};

// The detachable commands that read no open document.
bool reads_no_document(std::string_view name) {
  return name.starts_with("book.") || name == "file.newSample" || name == "file.open";
}

}  // namespace

DetachedCommand::DetachedCommand() = default;
DetachedCommand::DetachedCommand(DetachedCommand&&) noexcept = default;
DetachedCommand& DetachedCommand::operator=(DetachedCommand&&) noexcept = default;
DetachedCommand::~DetachedCommand() = default;

std::function<void()> DetachedCommand::stopper() const {
  return [stop = stop_] {
    if (stop) stop->store(true, std::memory_order_relaxed);
  };
}

EngineResult<json::Value> DetachedCommand::run() {
  if (ran_ || !own_) return std::unexpected(EngineError::unavailable(name_, "the command has already run"));
  ran_ = true;
  const CommandSpec* spec = find_command(own_->registry(), name_);
  if (!spec || !spec->run) return std::unexpected(EngineError::unknown_command(name_));
  try {
    return spec->run(*own_, params_);
  } catch (const std::bad_alloc&) {
    // Running out of memory ends the program, as it does on the session's thread.
    throw;
  } catch (...) {
    // Nothing to put back: the snapshot was only read. The recovery save waits for finish, on the
    // session's thread.
    faulted_ = true;
    const std::string message = guard::panic_message(std::current_exception());
    log::error(guard::kTarget, "command `" + name_ + "` panicked: " + message);
    return std::unexpected(EngineError::internal(name_, message));
  }
}

bool Session::detachable(std::string_view name) {
  return std::find(std::begin(kDetachable), std::end(kDetachable), name) != std::end(kDetachable);
}

EngineResult<DetachedCommand> Session::detach(std::string_view name, json::Value params) {
  const CommandSpec* spec = find_command(registry(), name);
  if (!spec) return std::unexpected(EngineError::unknown_command(std::string(name)));
  if (!detachable(name)) {
    return std::unexpected(EngineError::unavailable(std::string(name), "it cannot run away from the interface"));
  }
  if (EngineResult<void> available = check_available(*spec, name, params); !available) {
    return std::unexpected(std::move(available.error()));
  }
  if (const std::optional<std::string_view> key = cmd::nul_path_key(params)) {
    return std::unexpected(EngineError::bad_params(std::string(name), "`" + std::string(*key) + "` holds a NUL byte"));
  }
  const bool of_book = name.starts_with("book.");
  const bool without_document = reads_no_document(name);
  DocState* d = without_document ? nullptr : active_doc();
  if (!d && !without_document) return std::unexpected(EngineError::no_document());
  // As execute does for every recorded command: the export sees the document, not a merged record.
  if (d && ends_merge_preview(*spec, name)) end_merge_preview(*d);
  drop_stale_find();

  DetachedCommand out;
  out.name_ = std::string(name);
  out.params_ = std::move(params);
  out.uid_ = d ? d->uid : 0;
  out.stop_ = std::make_shared<std::atomic<bool>>(false);
  out.own_.reset(new Session(registry_, own_registry_));
  Session& own = *out.own_;
  own.prefs = prefs;
  own.cache = cache;
  own.idml = idml;
  own.stop = out.stop_;
  if (of_book) {
    // The book's record only: its chapters are read from their files.
    own.book = book;
    return out;
  }
  if (without_document) return out;
  // The state without its history, which no export reads and which may hold a thousand steps.
  History history = std::move(d->history);
  d->history = History{};
  own.docs.push_back(*d);
  d->history = std::move(history);
  own.docs.back().interaction.reset();
  // The copy answers for no recovery entry: those belong to the open document, on this thread.
  own.docs.back().recovery_saves.clear();
  own.active = 0;
  out.from_ = d->document;
  return out;
}

void Session::finish(const DetachedCommand& command, bool succeeded) {
  if (command.faulted_ && recovery_dir) {
    if (const auto saved = recovery::save(*this, *recovery_dir); !saved) {
      log::error(guard::kTarget,
                 "crash recovery save after `" + command.name_ + "` failed: " + saved.error().message());
    }
  }
  if (!succeeded) return;
  const CommandSpec* spec = find_command(registry(), command.name_);
  if (spec && spec->recorded) command_log.push(command.name_, command.params_);
}

std::optional<std::size_t> Session::finish_open(DetachedCommand& command, bool succeeded) {
  finish(command, succeeded);
  if (!succeeded || !command.own_) return std::nullopt;
  std::optional<std::size_t> index;
  for (DocState& opened : command.own_->docs) index = add_document(std::move(opened));
  command.own_->docs.clear();
  command.own_->active.reset();
  return index;
}

void Session::finish_save(const DetachedCommand& command, bool succeeded) {
  finish(command, succeeded);
  if (!succeeded || !command.own_ || command.own_->docs.empty()) return;
  const auto open = std::find_if(docs.begin(), docs.end(), [&](const DocState& d) { return d.uid == command.uid_; });
  if (open == docs.end()) return;  // closed meanwhile: the file is written, nothing is left to mark
  const DocState& written = command.own_->docs.front();
  open->path = written.path;
  if (open->document != command.from_) {
    // Edited while the file was written: what the file holds is the snapshot the save started from,
    // so the document keeps its changes since then and the recovery entry that holds them.
    open->saved = command.from_;
    return;
  }
  if (written.document != command.from_) {
    // The save rewrote the data-merge sources' relative paths: that copy is what the file holds.
    open->document = written.document;
    open->revision = detail::saturating_inc(open->revision);
  }
  open->saved = open->document;
  recovery::discard_document(*this, static_cast<std::size_t>(open - docs.begin()), recovery_dir);
}

}  // namespace qv
