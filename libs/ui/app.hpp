#pragma once
// The interface object: the root of the interface. It owns the engine session and everything the
// interface keeps between frames (the interface state, the platform services, a view per document
// and pane, the two panes' canvas states, the clipboard marker, the quit in progress), runs every named
// command (the interface's own first, the rest on the engine), and drives each frame: the frame logic
// (zoom, fonts, theme, recovery autosave, picked and dropped files, the quit flow) and the drawing of
// the window.
//
// Nothing else holds the session: every read and every command runs on the main thread, inside the
// frame hooks or the handlers they call. The list of picked files (filled by picker threads) and the
// clipboard guard flag are the only state shared with other threads.
//
// The control channel plugs into the frame at four places, all in control_steps.cpp: the raw-input hook
// (queued synthetic input), drain_control (requests, answered in the frame that gets them),
// synthetic_input_pending and take_screenshots.
//
// The application's interface on the toolkit of `libs/kit`: the drawing of the tools' overlays, the tool
// bar (the catalogue's groups in one or two columns, flyouts, the column toggle, double-clicks opening the
// tools' dialogs), the Contextual Task Bar (its placement beside the selection or at its pin, the grip,
// the text and object controls, the "more" menu), a headless test harness
//
// The window shows the active document's spreads on the canvas, in one pane or two, fitted to the first
// spread when first shown: the rendered page image (one texture per pane over the visible canvas and a
// margin, patched where an edit damaged it (by a background thread, unless text is being edited and the
// patch is small), rendered again by a background thread after zooms and scrolls, or always on the
// interface thread with `QUORVEL_SYNC_RENDER` set), the frame edges, the selection (outlines in the
// layer's colour, the selection box with its eight handles and the live-corner mark, the content box of a
// placed graphic selected directly and its grabber, text frames' ports with their thread and overset marks
// and the thread lines between them, path anchors and direction handles while a path tool is active), the
// text selection (inverse video in ordinary text, rasterised once per change, translucent slices bent
// along a text path and inside table cells and footnotes, selected cells, the frames of the story
// outlined, the blinking caret, upright inside footnotes too) and the tools' overlays and cursors; the
// page decorations (bleed boxes, the parent page overlay, baseline grids, margins, columns and ruler
// guides, liquid ones dashed); the rulers in each ruler's unit, counted from the spread nearest the view's
// middle (numbers left of and above the zero with a minus sign), with the pointer marked in them and a
// unit menu on a right click; the edges of parent-page items, tagged frames, hidden characters and the
// flattener preview's highlight.
//
// Everything under the selection is drawn once per change and kept by the window as a picture of the same
// pixels, copied on the frames in between; fills of the window's clear colour over pixels nothing has
// drawn on yet are left out or cut to what lies under them, and a frame whose drawing is the same as the
// picture on the screen (with the same window size and textures, and nothing exposed since) is not drawn
// again (`QUORVEL_CANVAS_CACHE=off` draws all of it in full every frame).
//
// A frame is shown once the next frame's interface pass has run (or before the window waits for input), so
// a software rasteriser draws it while that pass runs.
//
// What exists are the libraries beneath them: geometry and units, colour and colour management, the PDF
// writer (vector drawing, text, images with their ICC profiles, pages of other PDFs as forms, tagging,
// links and the outline) and PDF export (see below), fonts, the shared JSON, binary-reading and logging
// toolkits, the first parts of the document model (page items and their appearance, pages and spreads, the
// selection, assets, text attributes, styles and their resolution, numbering, language tags, stories and
// their text edits, the document root with item lookup, hit testing, insertion and removal, threads,
// parent spreads, repagination, page insertion, deletion and moving, asset adoption and clean-up,
// arrowheads, new documents and the consistency check; documents are saved to and opened from files by the
// file commands), story composition with its shared cache, carets and hit testing, image sniffing and
// decoding, the page renderer with PNG output and the display-colour views, the engine session with
// command execution and undo, and the atomic file writer that saves and exports will use.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "geom/point.hpp"
#include "kit/context.hpp"
#include "ui/choose.hpp"
#include "ui/control/request.hpp"
#include "ui/export_jobs.hpp"
#include "ui/services.hpp"
#include "ui/state.hpp"

namespace qv {
class Session;
struct DocState;
}  // namespace qv

namespace qv::ui::control {
struct PendingRender;
struct PendingOpen;
}  // namespace qv::ui::control

namespace qv::ui {

// A file delivered by an asynchronous pick or a drop.
using ImportedFile = PickedFile;

// One document's view in one pane.
struct View {
  double zoom = 0.5;
  std::pair<double, double> origin{-100.0, -100.0};
  bool fitted = false;
  std::uint8_t rotation = 0;

  json::Value to_json() const;
  friend bool operator==(const View&, const View&) = default;
};

// The quit in progress.
struct QuitState {
  std::optional<std::uint64_t> return_to;  // the document active when the quit began
  bool asking = false;                     // a close-document question of the quit is open
  std::uint64_t asking_uid = 0;
  std::map<std::uint64_t, std::uint64_t> approved;  // document uid -> revision when answered
};

// The Hand tool's power zoom while the button is held: the whole spread shown, with the zoom and the
// canvas point the view returns to when it ends.
struct PowerZoom {
  bool active = false;
  double zoom = 1.0;
  Point back;
};

namespace canvas {
struct PageTexture;
}

// A pane's canvas state; the canvas fills it in. Panes move it whole, never rebuild it. Dropping it
// ends its render worker (the render in flight finishes first).
struct CanvasCache {
  std::uint64_t serial = 0;  // which state this is (tests tell the panes apart by it)
  // The page image is rendered again whole on the next frame: set by the commands that change how the
  // document is drawn without changing it.
  bool stale = false;
  static CanvasCache make();

  // The page image with its texture, renderers and worker (made on first use).
  canvas::PageTexture& page();
  const canvas::PageTexture* page_if_made() const { return page_.get(); }

  CanvasCache();
  CanvasCache(CanvasCache&&) noexcept;
  CanvasCache& operator=(CanvasCache&&) noexcept;
  ~CanvasCache();

 private:
  std::unique_ptr<canvas::PageTexture> page_;
};

// Wall-clock milliseconds since 1970; 0 for a clock set before.
double now_ms();
// Milliseconds of the steady clock, for waits and deadlines: it never goes back when the system clock
// is set.
double steady_ms();

// A rectangle as the layout debugging lines write it: "[[x0 y0] - [x1 y1]]", each coordinate rounded
// to a 32nd of a point and written in its shortest form.
std::string rect_text(Rect r);

// The second view's key of a document: its uid with the highest bit flipped.
constexpr std::uint64_t second_pane_key(std::uint64_t uid) { return uid ^ (std::uint64_t{1} << 63); }

// A path opens as a document (".quorvel", ".idml" in any letter case); everything else is placed.
bool opens_as_document(std::string_view path);

class DesignApp;

// What draws each part of the window. Each strip drawer claims its strip from the free area it is
// given. The members that are not set draw nothing (the parts come with their own modules); tests set
// them to see the order. The application object starts with the canvas's own (canvas::install).
struct Widgets {
  using Strip = std::function<void(DesignApp&, Rect& free)>;
  using Area = std::function<void(DesignApp&, Rect area)>;
  using Whole = std::function<void(DesignApp&, Context&)>;
  Strip app_bar, control_bar, status_bar, tool_bar, dock, doc_tabs;
  Area start_screen, canvas;
  Whole dock_flyout, floating_panels, story_editor, about, palette;
  // Ends panel drags when the panels hide.
  Whole cancel_panel_drags;
  // The Contextual Task Bar of the pane being drawn, beside the selection's screen rectangle over the
  // canvas area; the canvas calls it after its content.
  std::function<void(DesignApp&, Context&, Rect selection, Rect canvas)> task_bar;
  // The spread (its JSON reference) and point under the centre of the current view; none before the
  // canvas has an area.
  std::function<std::optional<std::pair<json::Value, std::pair<double, double>>>(DesignApp&)> view_centre;
  // Carries out a view request of the engine on the current view.
  std::function<void(DesignApp&, const json::Value&)> apply_view_request;
  // Fits the current pane's view of the active document, when the canvas has not fitted it yet, to
  // the canvas rectangle of the frame before (or the one the start screen left for it), ahead of the
  // bars and tabs that show its zoom.
  std::function<void(DesignApp&)> fit_ahead;
};

// The canvas panes: a view per document and pane, the canvas state of the pane drawn and of the other
// one, and the windows beside them.
struct Panes {
  std::map<std::uint64_t, View> views;
  CanvasCache canvas;
  std::optional<std::pair<CanvasCache, std::optional<Rect>>> spare_canvas;
  std::optional<Rect> canvas_rect;
  // The area the canvas of a document shown next frame takes, rulers included, set by the start screen
  // of the frame before (its area less the rows a document brings: the control bar, the tabs); none
  // once used.
  std::optional<Rect> start_canvas_region;
  // A view fitted ahead of this frame's canvas (Widgets::fit_ahead): the pane, the document, the
  // rectangle it was fitted to and the view it left. The pane's canvas fits it again when its
  // rectangle in this frame is another and the view is still as fitted; cleared by that canvas.
  struct FittedAhead {
    int pane = 0;
    std::uint64_t uid = 0;
    Rect rect;
    View view;
  };
  std::optional<FittedAhead> fitted_ahead;
  // The selection's screen rectangle of the pane drawn last (the caret's frame, or the selected items'
  // box), where the task bar goes; none without a selection.
  std::optional<Rect> selection_rect;
  PowerZoom power_zoom;
  int current_pane = 0;
  int active_pane = 0;
  bool split_view = false;
  bool second_window = false;
  // The story the Story Editor shows while it is open.
  std::optional<std::uint64_t> story_editor;
};

// Files being chosen. The in-app file picker, for platforms without a file dialog: open while a request
// waits for a path; the chosen file is read and delivered through `picked_files`. For the kind "save"
// the request's document is saved to the path instead; a close-document question about it waits behind
// the picker, and goes on when the save succeeds (a failure shows in both and both stay).
struct FilePicking {
  std::optional<ImportRequest> path_picker;
  std::string path_picker_text;
  std::string path_picker_error;
  bool path_picker_refocus = false;  // the field takes the keyboard in the next frame
  bool path_picker_select_all = false;  // its text is selected as it takes the keyboard
  // The field had the keyboard: a click outside it (on the dimmed window behind) that took it away
  // gives it back, caret and text as they were.
  bool path_picker_had_keys = false;
  // The field took this frame's Enter or Escape: a dialog behind it, drawn after it in the same frame,
  // must not take the key as its own OK or Cancel once the field has closed.
  bool path_picker_took_keys = false;
  // What the field goes on with once a path is confirmed (choose.hpp), for every asking action but
  // opening, placing and saving the document, which have their own steps.
  std::optional<PathAction> path_picker_action;
  bool path_picker_replace = false;          // the existing file at the path was shown; OK now replaces it
  std::filesystem::path path_picker_folder;  // the folder of the last path confirmed in the field
  // The path confirmed last in the field whose action went on on a worker (an export, a package, a
  // document read in the background) or whose file was read to land on a later frame (a place, a
  // document's or swatches' bytes): its folder becomes path_picker_folder once that job or landing
  // has ended well, never when it failed (DesignApp::picked_path_ended).
  std::optional<std::filesystem::path> path_picker_running;
  // A PDF picked for placing, waiting for the Place PDF dialog's page and crop.
  std::optional<ImportedFile> pending_pdf_import;
  // Held by the text file being parsed for its place on a worker (DesignApp::place_in_background)
  // until the place runs or is dropped: while it lives, another such place is refused.
  std::weak_ptr<const void> placing;
  // The place of a parsed file is running: run gives its "file.place" to the engine.
  bool placing_parsed = false;
};

// The control channel as the frame sees it.
struct ControlLink {
  // A screenshot asked for by a control request: captured no earlier than `not_before` (steady_ms)
  // and the third frame, answered when its image arrives or at `deadline`.
  struct ScreenshotEntry {
    std::uint64_t id = 0;
    double not_before = 0;
    int frames = 0;
  };
  struct ScreenshotReply {
    std::uint64_t id = 0;
    std::optional<std::string> path;
    control::ReplySender reply;
    double deadline = 0;
  };

  std::vector<Event> control_input;
  // The modifiers of the queued press whose release has not been delivered yet: held in every frame
  // until then, so the moves of a drag between them see them, as a hand holding Shift gives.
  std::optional<Modifiers> queued_press_modifiers;
  bool in_control_request = false;
  // The control server's requests; none without a control port.
  std::optional<control::RequestReceiver> control_requests;
  std::uint64_t screenshot_counter = 0;
  std::vector<ScreenshotEntry> screenshot_queue;
  std::vector<ScreenshotReply> screenshot_replies;  // their times on the steady clock (steady_ms)
  // Page renders too large for one frame, running on threads of their own.
  std::vector<std::shared_ptr<control::PendingRender>> pending_renders;
  // Whether the shell answers "ui.reset": it then makes a new interface object with a new session
  // between two frames, as a start makes them (the settings files read again, no document open), and
  // gives it this channel. Tests run several window scenarios in one program so; a harness without
  // the shell refuses the request.
  bool resets = false;
  // The reply the reset asked for owes; the requests after it wait in the channel until it is done.
  std::optional<control::ReplySender> reset_reply;
  // A document file being read for a request (control::DeferredOpen); the requests after it wait in
  // the channel until it is open.
  std::shared_ptr<control::PendingOpen> pending_open;
  // The request that stopped the answers between frames (answer_between_frames): the next frame
  // carries it out first, before those still in the channel.
  std::optional<control::ControlRequest> held_request;
  // A request other than "ui.inspect" ran in the last frame: the next question is answered in a frame.
  bool frame_owed = false;
};

// What the frame logic installs once, or again when what it depends on changes.
struct Startup {
  std::string fonts_language;
  // The language last chosen (app.language: Edit ▸ Interface Language, or the control channel), which
  // takes effect as the next frame begins, its fonts given before the pass: chosen inside a frame, the
  // rest of that frame and the next would draw the new language's texts with the atlas baked for the
  // last one (its glyphs, its faces for the ideographs, its rows), the fonts waiting for a pass that
  // has not locked the atlas.
  std::optional<std::string> language_chosen;
  std::vector<std::string> native_shortcuts;
  bool ui_ready = false;
  bool fonts_installed = false;
  bool theme_dirty = false;
  bool cms_applied = false;
  bool native_menu_installed = false;
  // The archive reading library was asked to open while the window waited for input (idle).
  bool zip_prepared = false;
};

// The frame being run, and the counts and clocks of the frames run.
struct FrameState {
  Context* ctx = nullptr;  // the frame's context, from the first frame on
  // What wakes the window for a frame, for work that ends off the frame thread (none before the
  // first frame).
  RepaintHandle wake() const { return ctx != nullptr ? ctx->repaint_handle() : RepaintHandle(); }
  // Input the native menu bar queued for the next frame.
  std::vector<Event> menu_input;
  // The last frame's time: the whole frame as the window reports it once drawn (DesignApp::frame_ended),
  // its input, its logic step (control requests, files landed, shortcuts), its interface pass and its
  // drawing; where no window reports it (a test driving the passes), its logic step and pass.
  double frame_ms = 0, render_ms = 0, fps = 0;
  // When the running frame's logic step began (now_ms), 0 between frames: the page image's deadlines
  // count from it, the control requests and files landed before the pass included.
  double logic_start_ms = 0;
  // When the interface pass running began (now_ms), 0 between passes: where no logic step ran (a test
  // driving the passes) the deadlines count from it, the key's command and everything drawn before
  // the canvas included.
  double pass_start_ms = 0;
  // The slowest frame (as frame_ms) since a control client last asked to count afresh (ui.inspect
  // with "resetSlowest"): what the frames of an action took, every one of them, where a client
  // asking for frame_ms sees only the frames it happens to ask in.
  double slowest_ms = 0;
  // The frame (`frames` as it drew) that last showed a document's pages blank in place of its first
  // image, still to come from the render worker: a screenshot waits for the image, as one asked for
  // after an open showed the page when the frame drew it itself.
  std::optional<std::uint64_t> blank_pages_frame;
  std::uint64_t patches = 0;  // damage patches rendered into page images
  // The engine's side of the last keystroke typed into text ("text.insert" or "text.delete" run from
  // the interface): the command's wall-clock milliseconds, what a control client times it by.
  double keystroke_ms = 0;
  // Frames run so far, this one included: a control client waits on it for the frames after an input
  // it sent through the window system (the first of them has polled that input).
  std::uint64_t frames = 0;
  // Key presses read after the keyboard map had changed again (RawInput::keys_after_map_change), so
  // far: a control client that types through the X server tells a letter the machine kept the key
  // reader from reading in time from one the program lost.
  std::uint64_t keys_after_map_change = 0;
  double last_frame_time = 0, last_autosave = 0;
  // What the frame logic goes by beyond the window's picture, as of the last frame (state_key).
  std::uint64_t settled_key = 0;
  // The status message as the last frame showed it, and the newest document open when it was first
  // shown (its uid, which grows with every document the process opens; 0 for none): a message about
  // the documents of then, a failure most often, is not left standing over one made or opened later
  // (settle_status). With them, how many messages had been put by then (status_puts).
  struct StatusShown {
    std::string text;
    std::uint64_t newest = 0;
    std::uint64_t puts = 0;
  } status_shown;
  // The messages put into the status line through DesignApp::put_status: one put again over the same
  // text is news all the same, which a comparison of the texts alone would not see.
  std::uint64_t status_puts = 0;
  // The engine command whose failure DesignApp::run last put into the status line, and its message:
  // the same command succeeding next takes the message away if it still stands there, so that a save
  // that went through after one refused does not show the refusal as its outcome.
  struct StatusFailure {
    std::string command;
    std::string message;
  } status_failure;
  // A test hook of the control channel ("ui.slowFrames"): the next `count` frames each take `ms`
  // longer, as frames do on a loaded machine.
  struct SlowFrames {
    std::uint32_t count = 0;
    std::uint32_t ms = 0;
  } slow_frames;
};

// The quit in progress, and how it was asked for.
struct QuitFlow {
  std::optional<QuitState> quit;
  bool quit_requested = false;
  bool quit_without_asking = false;
};

// The clipboard: what the interface copied last, and the guard that drops clipboard writes from the
// frames that carry injected input. The flag is shared with the end-of-pass hook.
struct ClipboardState {
  std::shared_ptr<std::atomic<bool>> clipboard_guard_flag = std::make_shared<std::atomic<bool>>(false);
  bool clipboard_guard_installed = false;
  std::optional<std::string> copied_text;
};

// The functions the shell and the tests plug into the application object.
struct Hooks {
  // The panel docking's commands ("window.panel.move" and the other five), offered before every other
  // interface command: an outcome for its own ids, none for the rest. None: no docking yet.
  std::function<std::optional<std::expected<json::Value, std::string>>(DesignApp&, std::string_view,
                                                                       const json::Value&)>
      panel_docking;
  // Installs the interface fonts for a language (the toolkit uses them from the next frame).
  std::function<void(Context&, std::string_view language)> install_fonts;
  // Whether a language's fonts can be installed now without holding up the frame (false while their
  // atlas is read aside; asked again each frame). None: always.
  std::function<bool(Context&, std::string_view language)> fonts_ready;
  // Reads an environment variable (QUORVEL_DEBUG_LAYOUT, QUORVEL_DEBUG_KEYS); none: the process
  // environment.
  const char* (*getenv)(const char*) = nullptr;
  // Where the layout and key debugging lines go; none: standard error.
  std::function<void(std::string_view line)> debug_out;
};

class DesignApp {
 public:
  // Owns the session.
  DesignApp(std::unique_ptr<Session> session, Services services);
  // Runs on a session its caller owns and keeps alive (tests).
  DesignApp(Session& session, Services services);
  ~DesignApp();
  DesignApp(const DesignApp&) = delete;
  DesignApp& operator=(const DesignApp&) = delete;

  Session& session() { return *session_; }
  const Session& session() const { return *session_; }

  // ---- Views and panes ----
  const View* view() const;
  View* view_mut();
  void switch_pane(int pane);
  void select_tool(std::string_view tool);

  // ---- Commands ----
  // Runs a named command: the interface's own commands (menus::run_ui) here, every other on the engine,
  // after which the engine's requests for the interface are served and an error becomes the status
  // message, unless a control client asked: the status line shows the person's own actions, and the
  // client has the error in its answer (and the log).
  std::expected<json::Value, std::string> run(std::string_view name, json::Value params);
  void after_engine();
  std::string copied_objects_text() const;

  // ---- Files ----
  std::expected<json::Value, std::string> pick_and_open(std::string_view kind);
  // A job started on a path confirmed in the window's path field (FilePicking::path_picker_running)
  // has ended, `ok` when it did what was asked: only then is its folder the one the field proposes.
  void picked_path_ended(const std::filesystem::path& path, bool ok);
  std::expected<json::Value, std::string> open_file(std::string_view command, json::Value args);
  // The alert of a file command that failed: "Can't Place the File" or "Can't Open the File".
  void open_failed(std::string_view command, std::string_view file, std::string_view message);
  // A document file a person opens (File › Open…, a file dropped on the window, a chapter from the
  // Book panel), as run gives "file.open" while the exports run in the background: read on a worker,
  // as the sample is built, the line over the canvas naming it meanwhile; it opens once read, its
  // first image from the canvas's worker too (PageTexture::first_on_worker), and what the open left
  // out or why it failed is told then as open_file tells it. Its answer now is {"running": true}. On
  // llvmpipe's two cores a book of 156 pages read and its first page set and drawn took 45-60 ms of
  // the frame that opened it.
  std::expected<json::Value, std::string> open_in_background(json::Value args);
  // Whether run gives this "file.place" to place_in_background: a person's place (not the control
  // channel's) of a path text import reads, into an open document, while exports run in the
  // background.
  bool places_in_background(const json::Value& args) const;
  // A text file a person places (File › Place…, the Import Options dialog's OK, a dropped file): read
  // and parsed on a worker while the window keeps drawing, the line over the canvas saying "Placing
  // {name}…", then placed by "file.place" on the interface thread, which takes that parse
  // (engine/file/prepared.hpp) and does the rest as always; its warnings or failure are told then as
  // open_file tells them. A place asked for while another is parsed is refused; one whose document
  // has closed meanwhile is dropped. Its answer now is {"running": true}. A styled Word file of a
  // few hundred pages took the frame that placed it for well over a second.
  std::expected<json::Value, std::string> place_in_background(json::Value args);
  std::expected<json::Value, std::string> open_dropped(std::string_view path);
  // What a file command left out (its result's `warnings`), told when there is any: joined in the
  // status line, and (with `alert`) one a line in an alert under `title` ("Import Warnings", "Export
  // Warnings"): an import or export that succeeded but left something out must not look whole.
  void show_warnings(std::string_view title, std::string_view file, const json::Value& result, bool alert = true);
  // Puts `message` into the status line as a message of this frame, also where the line shows that
  // text already: a failure met again, or the same warnings of a file opened again, stands over the
  // document it came with as a new one does (settle_status). A text assigned to the status instead
  // is told as new only by differing from the one shown.
  void put_status(std::string message);
  std::expected<void, std::string> activate_import_target(std::optional<std::uint64_t> target);
  ImportRequest import_request(std::string_view kind) const;
  std::expected<json::Value, std::string> confirm_pdf_import(std::uint64_t page, std::string_view crop);

  // ---- Quitting ----
  struct DocumentRef {
    std::size_t index = 0;
    std::uint64_t uid = 0;
  };
  std::optional<DocumentRef> next_unapproved_document() const;
  std::expected<json::Value, std::string> confirm_quit_document(std::uint64_t uid, bool discard);
  void cancel_quit();
  std::expected<void, std::string> finish_confirmed_quit();
  // Whether some open document has unsaved changes.
  bool has_unsaved() const;
  // Whether the in-app picker is open to save document `uid`.
  bool saving_through_picker(std::uint64_t uid) const;

  // ---- Frame ----
  void raw_input_hook(Context& ctx, RawInput& input);
  // The language chosen since the last frame, made the interface's, with its fonts: as the frame
  // begins (raw_input_hook), or in its logic for a host that gives no raw input.
  void take_chosen_language(Context& ctx);
  void logic(Context& ctx);
  void ui(Context& ctx, Rect root);
  // The window's time for the whole frame just ended (App::frame_ended), in milliseconds.
  void frame_ended(double ms);
  // Before the status bar draws: a message shown before the active document was made or opened is
  // cleared (FrameState::status_shown); one that came with it, or over a document open before it (the
  // one a quit asks about), stays.
  void settle_status();
  // Whether QUORVEL_DEBUG_LAYOUT is set (to anything, even empty); the line goes to debug_out, else
  // to standard error, with a line feed.
  bool debug_layout() const;
  void debug_line(std::string_view line);
  // While the window waits for input (App::idle): one step of what is made ahead for the frames to
  // come (the canvas's first image while the start screen shows, the archive reading library, which
  // opens on a thread of its own); true while any is left.
  bool idle(Context& ctx);

  // ---- The control channel's steps (control_steps.cpp) ----
  void drain_control(Context& ctx);
  // Between two frames (App::between_frames): answers the waiting requests that need no frame, in
  // their order, while nothing else waits on one; false when a frame must carry out the rest.
  bool answer_between_frames(Context& ctx);
  // After a pass, before its picture is drawn (App::picture_superseded): whether a control request
  // waits that the next frame carries out, a question for ui.inspect aside (answered between frames,
  // it changes nothing).
  bool control_request_waiting() const;
  bool synthetic_input_pending() const;
  // Moves the next batch of QUEUE (a pointer event with a move to its point, or one key stroke) into
  // the frame's input.
  void deliver_queued(std::vector<Event>& queue, RawInput& input);
  void take_screenshots(Context& ctx);
  // Registers, once, the end-of-pass hook "control clipboard" that drops clipboard writes from the
  // frames that carry injected input.
  void install_clipboard_guard(Context& ctx);

  using ScreenshotEntry = ControlLink::ScreenshotEntry;
  using ScreenshotReply = ControlLink::ScreenshotReply;

  // ---- State, one struct a concern ----
  // The interface state kept in ui.json.
  UiState ui_state;
  // The platform's services (files, dialogs, links, the clipboard).
  Services services;
  // The exports running on worker threads; the frame applies what they answer.
  ExportJobs exports;
  // What draws each part of the window.
  Widgets widgets;
  // The views and the two panes' canvases.
  Panes panes;
  // The in-app path picker and the PDF import waiting for its page.
  FilePicking file_picking;
  // The control channel's requests, input and screenshots.
  ControlLink control_link;
  // What the frame logic installs once, or again when it changes.
  Startup startup;
  // The frame being run and the counts and clocks of those run.
  FrameState frame_state;
  // The quit in progress.
  QuitFlow quit_flow;
  // The clipboard as the control channel's frames may touch it.
  ClipboardState clipboard_state;
  // The functions the shell and the tests plug in.
  Hooks hooks;

 private:
  std::optional<std::size_t> index_of_uid(std::uint64_t uid) const;
  void write_clipboard(std::string text);
  void land_picked_files();
  void check_pending_pdf_import();
  void run_quit_flow(Context& ctx);
  void refuse_close(Context& ctx);
  void draw_central(Context& ctx, Rect area, bool presentation);
  void draw_second_window(Context& ctx);
  void seed_second_view();
  void draw_path_picker(Context& ctx);
  void deliver_picked_path();
  void run_picked_action();
  void save_picked_path();
  void cancel_path_picker();
  // The open close-document question about document `uid`, if any.
  Dialog* question_about(std::uint64_t uid);
  // Whether the picker saves for an open close-document question.
  bool kind_is_save_question();
  void layout_line(std::string_view label, Rect free);
  std::uint64_t state_key() const;

  std::unique_ptr<Session> owned_;
  Session* session_;
  // Tells the session which references the canvas keeps to a document a keystroke may write in place
  // (Session::write_in_place_views); taken back when the interface goes.
  void keep_write_in_place_views();
};

}  // namespace qv::ui
