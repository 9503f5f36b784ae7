#pragma once
// The engine session: the one object through which the interface, tools, scripts and the control
// channel reach the open documents. It owns them with their selections and undo histories, runs
// every named command (execute) inside the edit transaction (edit), and keeps what lives between
// commands: the command log, the Transform Again record, the current tool, the find-next state and
// the requests left for the interface.
//
// A session belongs to the interface thread and takes no lock. Documents are immutable behind shared
// pointers: every change installs a new pointer and raises the document's revision, so readers on
// other threads keep the snapshot they hold.
//
// The current tool is asked with a fresh context each time, and the actions it answers run as
// commands. A gesture (begin_interaction, preview, commit_interaction, cancel_interaction) makes
// many live previews one undo step, or puts the document back as it began. The preferences the
// session holds, their JSON form and the text of prefs.json are prefs.hpp's.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/release.hpp"
#include "doc/attrs/char.hpp"
#include "doc/document.hpp"
#include "doc/error.hpp"
#include "doc/items/hit_index.hpp"
#include "doc/ids.hpp"
#include "doc/selection.hpp"
#include "doc/story/tracked.hpp"
#include "engine/book/record.hpp"
#include "engine/library/record.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"
#include "engine/file/prepared.hpp"
#include "engine/find/context.hpp"
#include "engine/prefs.hpp"
#include "engine/text_fit.hpp"
#include "fonts/fontdb.hpp"
#include "tools/context.hpp"
#include "tools/tool.hpp"

namespace qv::compose::cache {
class Cache;
}

namespace qv::cmd::interchange {
class IdmlBackend;
}

namespace qv::script {
struct Step;
struct Outcome;
struct Budget;
}  // namespace qv::script

namespace qv {

using DocPtr = std::shared_ptr<const Document>;

// What the views keeping a document say of a keystroke's write in place (Session::write_in_place_views):
// the references to the document they keep, and whether one reads the state the last write's note
// names through it.
struct WriteInPlaceViews {
  long documents = 0;
  bool reads_note = false;
  friend bool operator==(const WriteInPlaceViews&, const WriteInPlaceViews&) = default;
};

struct HistoryDelta;  // engine/history.cpp

// One undo or redo step: the document and selection to go back to.
//
// The top entry of each list holds its document whole. An entry below it may instead hold `delta`,
// what its document differs in from the document of the entry above it, with `document` null: the
// entry becomes whole again when it comes to the top (engine/history.hpp). So an undo step of a
// keystroke in a long story keeps the few bytes the keystroke changed, not a copy of the story.
//
// The one exception is the top entry of the undo list around a keystroke that writes its story's
// text in place (Session::text_in_place): the keystroke's own step, and until that is pushed the step
// below it. It holds `delta` against `base`, a document it holds whole (the one the keystroke
// installed, or is about to write); it becomes whole again from that when it is undone, and the next
// step pushed above it takes `base`'s place as the entry above it.
struct HistoryEntry {
  std::string label;  // the command's label, shown in the history
  DocPtr document;    // null while the entry is held as a delta
  Selection selection;
  std::shared_ptr<const HistoryDelta> delta;
  DocPtr base;  // see above; null for every other entry
  // Whether holding the entry as a delta was decided (it may still be whole: nothing to gain).
  bool settled = false;

  HistoryEntry() = default;
  HistoryEntry(std::string step_label, DocPtr step_document, Selection step_selection)
      : label(std::move(step_label)), document(std::move(step_document)), selection(std::move(step_selection)) {}
};

struct History {
  std::deque<HistoryEntry> undo;  // oldest first
  std::deque<HistoryEntry> redo;
  std::size_t limit = 1000;
  // While a script runs on the document (`scripting`): the steps from before it, which the limit does
  // not drop. The script's steps keep one entry between them above those, the state before the first
  // of them, which is the state the script's own undo step goes back to: each later step's entry is
  // let go as it comes, so a script of many steps holds the document it ends with and not one state
  // per step. So an undo inside the script takes back all its steps so far. Taking that entry off
  // after the run gives back the history as it was, however full it was. The kept steps are never
  // turned into deltas meanwhile, so that the newest of them can be the top again then.
  std::size_t kept = 0;
  bool scripting = false;
  // The ticket of the last state this history handed to the releaser thread, 0 for none: the
  // session waits for it before it ends. Whoever drops a document's state takes it over.
  base::ReleaseTicket handed = 0;
};

// A tool or dialog gesture in progress: each preview starts again from `document` and `selection`.
struct Interaction {
  Selection selection;  // at the start
  std::string label;    // the undo label of the whole gesture
  std::optional<std::pair<std::string, json::Value>> last_preview;
  DocPtr document;  // at the start
};

struct DocState;

// The next value of the process-wide document counter, which numbers open documents (DocState::uid)
// from 1; a value is never given out twice.
std::uint64_t next_document_uid();

// One open document.
struct DocState {
  DocPtr document;  // the current state; never null, never changed in place
  DocPtr saved;     // as last opened or saved; the document is dirty while the two differ
  std::optional<std::filesystem::path> path;
  Selection selection;
  std::optional<Interaction> interaction;
  History history;
  std::uint64_t revision = 1;  // raised on every change of `document`
  // Raised on every change of `selection`: by the edit transaction when its selection differs, and by
  // the commands that write the selection directly (caret placement and text selection).
  std::uint64_t selection_revision = 0;
  std::uint64_t uid = 0;       // unique in the process, never reused
  std::optional<LayerId> active_layer;
  // While a data-merge preview is shown: on, with the document as it was before the preview.
  bool merge_preview = false;
  DocPtr merge_kept;
  // The record the preview shows, counted from 1, as "data.preview" last showed it; none while no
  // preview is shown. The Data Merge panel's navigation reads it.
  std::optional<std::uint32_t> preview_record;
  std::vector<std::pair<std::filesystem::path, std::uint64_t>> recovery_saves;
  std::shared_ptr<const fonts::FontScope> font_scope;
  bool show_parents = false;  // show parent spreads on the canvas
  // The canvas layout of `document` with `show_parents`, made once per snapshot.
  mutable tools::CanvasLayoutMemo layout_memo;
  // The spreads of the last state in which the walk for live captions found none: live captions sit
  // on the spreads' items, so a spread the document still holds as this very object has gained none,
  // and a command that changes one spread of a long document walks that spread's items alone. Held
  // as the document holds them, so that a state sharing the list is known without a walk.
  SharedVector<Shared<Spread>> without_live_captions;
  // The last keystroke that wrote a story's text in place (Session::text_in_place), while the
  // document from before it shows the text as written: `document` names that document (held weakly,
  // so that a later one made at its address is never taken for it), whose story `story` read
  // `removed` where its text now holds `added` bytes at `at`. A view that keeps that document reads
  // the text from before through it. Replaced by the next write, dropped when the bytes are given back.
  struct WrittenOver {
    std::weak_ptr<const Document> document;
    StoryId story;
    std::size_t at = 0;
    std::size_t added = 0;
    std::string removed;
  };
  std::optional<WrittenOver> written_over;

  DocState(Document document, std::optional<std::filesystem::path> path);

  std::shared_ptr<const tools::CanvasLayout> canvas_layout() const { return layout_memo.of(document, show_parents); }

  bool dirty() const { return document != saved; }
  // The document files are written from: during a data-merge preview the unfilled template kept for
  // it, never the copy showing a record; otherwise the current document. Recovery entries and the
  // saves and exports that run without ending the preview (they are not recorded) read this.
  const Document& unfilled() const { return merge_kept ? *merge_kept : *document; }
  void raise_selection_revision();
  // Puts `next` in place of the selection, raising selection_revision when it differs, and raises
  // `revision`: the way a command that writes the selection directly tells views about it.
  void set_selection(Selection next);
  // Turns a text selection into the selection of the frame showing the text, in place of the cell
  // selection: the frame recorded with the text while the story's thread still holds it, else the
  // thread's first frame; a story without frames leaves nothing selected. Nothing happens without a
  // text selection; gives whether there was one. The caller raises the selection revision.
  bool select_text_frame();
  // The file name of `path` when it has an ordinary one (invalid UTF-8 replaced), else the
  // document's own title.
  std::string title() const;
};

// A character format waiting at a bare caret for the text typed next: set by character formatting at
// a caret, applied and discarded by typing, dropped when the caret is placed elsewhere. It belongs to
// one open document (`doc_uid`) and the text selection it was made at.
struct TypingFormat {
  TextSel sel;
  attrs::CharAttrs attrs;
  std::vector<std::string> cleared;  // attribute names the typed text clears, each once
  std::uint64_t doc_uid = 0;

  friend bool operator==(const TypingFormat&, const TypingFormat&) = default;
};

// What a text copy or cut keeps: the copied range as a story of its own, with its formats and the
// objects whose markers it holds, and its plain text (markers left out), which the copy command also
// returned, so a paste can tell a copy made here from the same text coming back from outside.
struct TextClip {
  std::shared_ptr<const Story> story;
  std::string text;
  // The assets the story's objects place (anchored pictures, picture cells), as the copied document
  // held them, so that a paste into any document brings them along.
  AssetMap assets;
};

// (name, params) of a logged command.
struct LoggedCommand {
  std::string name;
  json::Value params;
};

// The commands that ran, newest last. Only the newest entry is ever read back, yet entries may hold
// whole files as Base64, so the log keeps the newest kMaxEntries entries and at most kMaxBytes of
// parameters (the newest entry always stays).
class CommandLog {
 public:
  static constexpr std::size_t kMaxEntries = 10'000;
  static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

  CommandLog() = default;
  // A log with other caps (tests).
  CommandLog(std::size_t max_entries, std::size_t max_bytes) : max_entries_(max_entries), max_bytes_(max_bytes) {}

  void push(std::string name, json::Value params);
  void pop_back();
  const LoggedCommand* last() const { return entries_.empty() ? nullptr : &entries_.back().command; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const LoggedCommand& operator[](std::size_t i) const { return entries_[i].command; }
  // The weight of the parameters held: their strings and keys in bytes, 8 bytes per other value.
  std::size_t bytes() const { return bytes_; }
  // How many entries were ever appended; a caller compares two readings to learn how many of the
  // newest entries it added, whatever the caps dropped meanwhile.
  std::uint64_t pushed() const { return pushed_; }

 private:
  struct Entry {
    LoggedCommand command;
    std::size_t bytes = 0;
  };
  std::deque<Entry> entries_;
  std::size_t max_entries_ = kMaxEntries;
  std::size_t max_bytes_ = kMaxBytes;
  std::size_t bytes_ = 0;
  std::uint64_t pushed_ = 0;
};

// The transforms Transform Again replays, and the objects they were applied to. Undo and redo end the
// record: they can give its ids to other objects (undo gives the id counter back).
struct TransformAgain {
  std::vector<std::pair<std::string, json::Value>> steps;  // params without "ids" and "id"
  std::vector<ItemId> ids;
  bool in_interaction = false;  // the last step was made during an interaction
};

// The graphic loaded into the place cursor: an asset of the open document `doc_uid`, with its natural
// size in points. It belongs to the session and is never saved. The asset as it was loaded is kept
// beside its id: an undo takes the asset out and gives the id counter back, so the next file placed
// gets the same id, and a drop places only the same file under it.
struct LoadedGraphic {
  std::uint64_t doc_uid = 0;
  AssetId asset;
  double width = 0;
  double height = 0;
  Shared<Asset> loaded;
};

class DetachedCommand;

class Session {
 public:
  // The commands nest at most this deep (a handler running commands, which run commands ...).
  static constexpr std::size_t kMaxNesting = 32;

  // A session over the program's registry.
  Session();
  // A session over another list of commands (tests); the list must outlive the session.
  explicit Session(std::span<const CommandSpec> registry);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();

  // ---- Open documents ----

  // Ends the active document's data-merge preview, drops the find state, appends the document and
  // makes it active; gives its index.
  std::size_t add_document(DocState doc);
  // Makes document `index` active; nothing for an index out of range or already active.
  void set_active(std::size_t index);
  // Closes document `index` (its recovery entries go first, also for an index out of range). The
  // active index then becomes the smaller of `index` and the new last index, whichever document was
  // active before; none when no document is left.
  void close_document(std::size_t index);
  DocState* active_doc();
  const DocState* active_doc() const;
  // The active document for changing, or NoDocument.
  EngineResult<DocState*> doc_mut();
  // The page index of the active document a reference names: "+n" is always the n-th page ("++n"
  // too); otherwise a section page name (ASCII case ignored, unless absolute page numbers are on),
  // then the n-th page. None for anything else.
  std::optional<std::size_t> resolve_page(std::string_view text) const;
  // Switches a document's data-merge preview off, putting back the document it kept.
  static void end_merge_preview(DocState& doc);
  // Whether running the command ends a data-merge preview first: every recorded or undoable command
  // but "data.preview" itself and "file.recovery.save", which the interface runs on its timer and
  // which saves the unfilled template anyway (a preview ending by itself half a minute later would
  // look like a fault to the person studying it).
  static bool ends_merge_preview(const CommandSpec& spec, std::string_view name);

  // ---- Commands ----

  // Runs a command by name: availability, the handler, then the shared bookkeeping (Transform Again,
  // Smart Text Reflow, live captions, the undo step, the command log). A fault inside is caught, the
  // active document put back as it was, and Internal returned.
  EngineResult<json::Value> execute(std::string_view name, json::Value params);

  // The edit transaction, the one way a handler changes a document: `change(Document&, Selection&)`
  // works on copies of the active document and selection and returns std::expected<T, E> (E an
  // EngineError or a DocError). On success the copies are installed into the document they came
  // from (also when the change opened other documents or made another active), the revision raised
  // and the find state dropped; on failure, or when the change closed that document (NoDocument),
  // nothing is installed.
  template <typename F>
  auto edit(F&& change);

  // ---- Commands run away from the session's thread ----
  // The interface's exports read one document and change nothing of the session but its command log,
  // yet their work grows with the document: they may run on a worker thread against the active
  // document as it is when they start (DetachedCommand).

  // Whether `name` may run detached: "file.exportPdf", "file.exportEpub", "file.exportFixedEpub",
  // "file.exportHtml", "file.exportText", "file.exportIdml", "file.print" (the PDF made and handed to
  // the spooler), the saves "file.save" and "file.saveAs", whose handler marks only the detached
  // copy saved (finish_save carries it over), "file.package", which writes its folder, and
  // "book.exportPdf", which reads the open book and its chapters' files and needs no open document,
  // and "file.newSample" and "file.open", which build their document from nothing or from its file
  // (finish_open opens it here).
  static bool detachable(std::string_view name);
  // What execute does before the handler (the lookup, the availability check, the end of a data-merge
  // preview), then the run made ready against the active document as it is now. A name that may not
  // run detached is refused as unavailable.
  EngineResult<DetachedCommand> detach(std::string_view name, json::Value params);
  // What execute does after the handler, for a detached run that has ended: a recorded command that
  // `succeeded` is logged; a fault brings the crash-recovery save.
  void finish(const DetachedCommand& command, bool succeeded);
  // finish, for a detached run that opened documents ("file.newSample", "file.open"): a run that `succeeded` has
  // its documents moved into this session, as add_document adds them; gives the index of the last,
  // which is active, or none.
  std::optional<std::size_t> finish_open(DetachedCommand& command, bool succeeded);
  // finish, for a detached save: a save that `succeeded` gives the open document (when it is still
  // open) the path written, and marks saved the snapshot the file holds. When the document was not
  // edited meanwhile it has no changes since the save and loses its recovery entry, as a save here
  // does; when it was, it keeps its changes, and its recovery entry.
  void finish_save(const DetachedCommand& command, bool succeeded);

  // Every command of the registry as the listing shows it, evaluated against this session.
  std::vector<CommandInfo> commands() const;
  std::span<const CommandSpec> registry() const;

  // ---- Tool interactions ----
  // The current tool is asked with a fresh context built from the active document for every call;
  // `view` is the interface's view, passed through (its zoom, when not finite or below 1e-6, is
  // read as 1e-6). Without an active document a tool is not asked.

  // Hands a canvas pointer event, or a key, to the current tool and runs the actions it answers. A
  // key counts as handled (true) when the tool answered it with at least one action, so the canvas
  // leaves unanswered keys to the shortcuts.
  EngineResult<void> pointer(const tools::PointerEvent& event, const tools::ViewOptions& view);
  EngineResult<bool> tool_key(tools::ToolKey key, tools::Mods mods, const tools::ViewOptions& view);
  // What the current tool draws over the canvas, the cursor it shows at a point, and whether typed
  // keys go to text (asked at zoom 1 with the default view).
  std::vector<tools::Overlay> overlays(const tools::ViewOptions& view);
  tools::Cursor cursor(Point at, tools::Mods mods, const tools::ViewOptions& view);
  bool wants_text();
  // Makes the tool for `id` current unless it already is. Leaving text editing (any tool but
  // "type") turns a text selection into the frame showing the text.
  void set_tool(std::string_view id);
  // Runs a tool's actions in order; the first failure stops the list and is returned, the actions
  // before it staying in effect.
  EngineResult<void> run_actions(std::vector<tools::Action> actions);

  // A gesture on the active document: begin notes the document and selection to start from (and
  // forgets a gesture in progress); each preview puts them back and runs a command on them; commit
  // makes the whole gesture one undo step and logs its last preview once; cancel puts the start
  // back. While a gesture is in progress, execute makes no undo step, reflow or caption refresh.
  EngineResult<void> begin_interaction(std::string label);
  EngineResult<void> preview(std::string_view name, json::Value params);
  EngineResult<void> commit_interaction();
  void cancel_interaction();

  // The font database the session's compositions read: the composition cache's, else the
  // process-wide one. Commands that compose or look fonts up outside the cache ask this, so that they
  // see the faces the canvas shows.
  const fonts::FontDb& fonts() const;

  // Runs script steps through execute, each as a whole command of its own (its own reflow, captions
  // and undo step, as if it ran alone), then takes the steps it added off the undo history of the
  // document that was active, so that the command running the script makes the one undo step. When
  // the run changed which document is active, every history stays as the steps left it.
  script::Outcome run_script(std::span<const script::Step> steps);
  // The steps one script run may take, the steps of the scripts it runs included.
  static constexpr std::uint64_t kScriptStepBudget = 1'000'000;
  std::uint64_t script_step_budget = kScriptStepBudget;

  // Whether a plain keystroke ("text.insert" or "text.delete" run on its own, at a caret or over a
  // selection in a long story of the active document) writes the story's text in place when nothing
  // but the session holds the document and its story: the undo step then keeps the bytes the
  // keystroke took out rather than the text from before (HistoryEntry::base). Off, every keystroke
  // copies the text it writes, as any other edit does; the results are the same.
  bool text_in_place = true;
  // Texts shorter than this are copied: their copy costs less than the bookkeeping.
  static constexpr std::size_t kTextInPlaceFrom = 16 * 1024;
  // The references to the active document that views keep beside the session's and still let a
  // keystroke write its text in place, reading the text from before it through DocState::written_over
  // (the canvas's page image, which compares the document it shows with the next): how many, and
  // whether a view shows the state the last write's note names and reads it through that note (a key
  // came before the view caught up with the one before); none when a view keeps a state of the
  // document that no write may reach (a render under way on another thread, or a state older than
  // the current one sharing the text of `story` that no note is kept for), which makes the keystroke
  // copy. A note a view reads is carried on by a write of the same text, spanning both writes, and
  // kept as it is by a write of a text it does not share; the state written over then has no note,
  // so no view may show it.
  // Unset: no view keeps any.
  std::function<std::optional<WriteInPlaceViews>(const DocState& doc, StoryId story)> write_in_place_views;
  // How the plain keystrokes into long stories of the session wrote their text: in place, or copied,
  // with what made the last one copy (the control channel reports them).
  struct TextWrites {
    std::uint64_t in_place = 0;
    std::uint64_t copied = 0;
    std::string copied_because;
  };
  TextWrites text_writes;

  // Replaces the composition answers Smart Text Reflow reads.
  void set_text_fit(std::shared_ptr<TextFit> fit) { text_fit_ = std::move(fit); }
  TextFit& text_fit() { return *text_fit_; }

  // ---- State kept between commands (read and written by the engine's command modules) ----
  // What names a document's objects past one command keeps their identity or is dropped when an undo
  // or redo swaps the document: the find state and the typing format by the document's revision and
  // uid, the place cursor by the asset it loaded, Transform Again by ending its record.

  std::vector<DocState> docs;
  std::optional<std::size_t> active;
  Prefs prefs;
  std::unique_ptr<tools::Tool> tool;
  std::optional<FindContext> find;
  CommandLog command_log;
  TransformAgain transform_again;
  std::vector<tools::UiRequest> ui_requests;
  // Text files parsed ahead of a "file.place" of theirs (the interface parses them on a worker).
  std::shared_ptr<cmd::file::PreparedPlaces> prepared_places = std::make_shared<cmd::file::PreparedPlaces>();
  DocPtr clipboard;  // the object clipboard, a reduced document
  std::optional<TextClip> text_clipboard;  // the text clipboard
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> conveyor;
  std::optional<std::filesystem::path> recovery_dir;
  // The composition cache, shared with the renderer, the tools and the interface.
  std::shared_ptr<compose::cache::Cache> cache;
  // What picking items under the pointer keeps of their outlines between pointer events.
  std::shared_ptr<HitIndex> hits = std::make_shared<HitIndex>();
  bool text_drag = false;  // a text selection drag started by caret placement is in progress
  std::optional<TypingFormat> typing_format;  // the pending typing format, at most one
  // How many documents "file.new" made in this session: numbers the untitled ones, never lowered.
  std::uint32_t new_documents = 0;
  // The IDML reader and writer: the program's own (cmd::interchange::program_backend) from the
  // start, replaceable by tests. Without one the IDML commands, and the IDML routes of opening,
  // reverting and placing, refuse "not available yet".
  std::shared_ptr<const cmd::interchange::IdmlBackend> idml;
  std::optional<LoadedGraphic> place_cursor;   // "place.load" fills it, "place.drop" empties it
  // The open book, at most one; only the book commands read or change it. Every change is saved to
  // its file as it is made, so replacing or dropping it loses nothing.
  std::optional<cmd::book::Book> book;
  // On the session of a detached command (DetachedCommand::stopper): set once its caller no longer
  // wants the answer. A command of many long steps (the book's export, chapter by chapter) asks
  // `stopped` between them and ends there, refused with "stopped".
  std::shared_ptr<const std::atomic<bool>> stop;
  bool stopped() const { return stop && stop->load(std::memory_order_relaxed); }
  // The open object library, at most one; only the library commands read or change it. A library
  // with a file is saved at every change, so replacing or dropping it loses nothing.
  std::optional<cmd::library::Library> library;
  // Raised whenever `library` is made, replaced, changed or dropped, to a value no session gave out
  // before (detail::next_stamp): a view that lists the library asks again only when it
  // differs from the one it listed.
  std::uint64_t library_revision = 0;

 private:
  struct Snapshot;

  Session(std::span<const CommandSpec> registry, bool own_registry);

  // execute's steps after the fault snapshot. `params` are execute's own: a recorded command's are
  // moved into the command log as it ends.
  EngineResult<json::Value> run(std::string_view name, json::Value& params);
  // The availability check of `spec`; a list of existing objects named in `params` stands in for a
  // selection.
  EngineResult<void> check_available(const CommandSpec& spec, std::string_view name, const json::Value& params) const;
  EngineResult<json::Value> recover(std::string_view name, const std::optional<Snapshot>& entry,
                                    const std::exception_ptr& fault);
  void drop_stale_find();
  // The open document with this uid, looked for at `hint` first; null when it was closed.
  DocState* doc_with_uid(std::uint64_t uid, std::size_t hint);
  void install_edit(DocState& doc, Document changed, Selection selection);

  // A keystroke that wrote its story's text in place: the document from before it (`before`), whose
  // story `story` shows the text as written until the bytes the write took out are given back.
  struct TextInPlace {
    DocPtr before;
    StoryId story;
    std::size_t at = 0;
    std::size_t added = 0;
    std::string removed;
    bool pushed = false;  // the undo step holds what was taken out: `before` is let go as it is
  };
  // The grant of a write in place for the edit that is about to change the active document `doc`,
  // when the command running is a plain keystroke and only the session holds the document, its
  // story and the story's text: the story whose text may be written. The first edit of the command
  // asks; later ones get none.
  // `reads_note` is set when a view reads the state the last write's note names through it.
  std::optional<StoryId> grant_text_in_place(DocState& doc, detail::TextWriteInPlace& grant, bool& reads_note);
  // Sets the calling thread's grant until it ends (end, or its destruction), and then notes a write
  // made under it.
  class TextInPlaceScope {
   public:
    explicit TextInPlaceScope(Session& session);
    ~TextInPlaceScope() { end(); }
    void end() noexcept;
    TextInPlaceScope(const TextInPlaceScope&) = delete;
    TextInPlaceScope& operator=(const TextInPlaceScope&) = delete;

   private:
    Session& session_;
    DocPtr before_;
    std::optional<StoryId> story_;
    std::uint64_t uid_ = 0;  // of the document written
    // The cache told of the write, and the story of `before_` written.
    std::shared_ptr<compose::cache::Cache> cache_;
    const Story* written_ = nullptr;
    detail::TextWriteInPlace grant_;
    detail::TextWriteInPlace* outer_ = nullptr;
    bool reads_note_ = false;  // a view reads the note of the write before (grant_text_in_place)
    bool ended_ = false;
  };
  // Gives the bytes a write in place took out back to the story of the document from before it,
  // which is whole again then, unless the undo step already holds them; the document that stands for
  // the state from before, null when there was nothing to give back. Never waits for compositions on
  // other threads: while one is under way (it may read the story) the document from before stays as
  // written, for the views that read it through the write's note, and a copy of it with the text as
  // it was takes its place in the session (written_copy_), the copying path a keystroke takes.
  DocPtr give_back_text_in_place();
  // The document from before a write in place left as written, and the copy that took its place in
  // the session, until the outermost command ends: a fault snapshot naming the one is the other.
  std::pair<DocPtr, DocPtr> written_copy_;
  // The undo step going back to `before`: held as what a write in place took out when the keystroke
  // wrote one and the document installed still shares the text written, else whole (the bytes given
  // back first).
  void push_step(DocState& doc, std::string label, DocPtr before, Selection selection);
  void record_transform(std::string_view name, const json::Value& params);
  void reflow_primary_story(DocState& doc);
  void refresh_captions(DocState& doc);
  tools::ToolContext tool_context(const DocState& doc, const tools::ViewOptions& view) const;

  // The hand-over tickets of the histories of documents closed or replaced (History::handed).
  base::ReleaseTicket handed_ = 0;
  std::span<const CommandSpec> registry_;  // empty: the program's registry, built on first use
  bool own_registry_ = false;
  std::shared_ptr<TextFit> text_fit_;
  std::size_t depth_ = 0;           // executes running now
  std::size_t undoable_depth_ = 0;  // undoable executes running now
  script::Budget* script_budget_ = nullptr;  // of the outermost script run, while one runs
  bool keystroke_ = false;  // the outermost command is a plain keystroke, until its first edit asks
  std::optional<TextInPlace> written_in_place_;
  // The stamp of the text the last keystroke wrote in place, as it left it: no copy of it is made
  // ahead of the next keystroke, which will most likely write it in place as well.
  std::optional<std::uint64_t> text_written_in_place_;
};

// A command run away from the session's thread (Session::detach): made on the session's thread, run
// once on any one thread, handed back to Session::finish on the session's thread. It holds a session of
// its own around a copy of the document state it started from, whose document pointer is the snapshot:
// edits meanwhile install new pointers in the open document and leave it alone, and closing that
// document leaves it whole. It shares with the session only what is safe to share between threads:
// the composition cache (locked inside), the IDML backend and the document's font scope (immutable).
class DetachedCommand {
 public:
  DetachedCommand(DetachedCommand&&) noexcept;
  DetachedCommand& operator=(DetachedCommand&&) noexcept;
  ~DetachedCommand();

  const std::string& name() const { return name_; }
  const json::Value& params() const { return params_; }
  // The open document it reads (DocState::uid).
  std::uint64_t document_uid() const { return uid_; }
  // The handler against the snapshot, under the same guard as execute: a fault becomes Internal. A
  // second call refuses.
  EngineResult<json::Value> run();
  // What asks the run to stop, callable from any thread before or while it runs (Session::stop): a
  // command of many steps ends at the next one, the others run to their end.
  std::function<void()> stopper() const;

 private:
  friend class Session;
  DetachedCommand();

  std::string name_;
  json::Value params_;
  std::uint64_t uid_ = 0;
  // The open document's snapshot when the command was made ready.
  std::shared_ptr<const Document> from_;
  bool ran_ = false;
  bool faulted_ = false;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::unique_ptr<Session> own_;
};

// Appends an undo step, empties the redo list and drops the oldest step past the limit (the oldest
// of those not kept, while a script runs: History::kept). While a script runs and its steps already
// hold their entry, the step is let go instead of appended.
//
// An entry above one that holds `base` takes its place: `base` is let go when the entry gives back
// that very document (`gives`, the entry's own document when null) and no script runs; otherwise
// the entry below is made whole from `base` first.
void push_undo(DocState& doc, HistoryEntry entry, const Document* gives = nullptr);

// ---- The edit transaction ----

namespace detail {
inline EngineError to_engine_error(EngineError e) { return e; }
inline EngineError to_engine_error(const DocError& e) { return EngineError::from(e); }
}  // namespace detail

template <typename F>
auto Session::edit(F&& change) {
  using R = std::invoke_result_t<F&, Document&, Selection&>;
  using T = typename R::value_type;
  using Out = EngineResult<T>;
  const DocState* doc = active_doc();
  if (!doc) return Out(std::unexpect, EngineError::no_document());
  const std::size_t index = *active;
  const std::uint64_t uid = doc->uid;
  // Asked before the copy is made, which shares every story of the document.
  TextInPlaceScope in_place(*this);
  Document copy = *doc->document;
  Selection selection = doc->selection;
  R result = std::invoke(change, copy, selection);
  in_place.end();
  if (!result) return Out(std::unexpect, detail::to_engine_error(std::move(result).error()));
  // The change may have opened or closed documents, which moves the list: `doc` may dangle now.
  DocState* target = doc_with_uid(uid, index);
  if (!target) return Out(std::unexpect, EngineError::no_document());
  install_edit(*target, std::move(copy), std::move(selection));
  if constexpr (std::is_void_v<T>) {
    return Out();
  } else {
    return Out(std::move(*result));
  }
}

}  // namespace qv
