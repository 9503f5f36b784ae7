#pragma once
// The page image of one pane: the document's pages rasterised into one texture covering the visible
// canvas and a margin, drawn under every decoration. Each frame the page-image step decides whether
// the texture can stay, be patched where an edit damaged it, be rendered again at once on the
// interface thread, or be rendered again by the render worker while the old one is shown stretched
// into place.
//
// After a zoom or scroll past the margin a job goes to the worker; its image reaches the texture in
// bands over a few frames, so that no frame hands the graphics layer all of it. After an edit whose
// damaged rectangles cover at most half the texture, they are rendered again: in the same frame while text
// is being edited outside a gesture and the patch is small (typing: the caret stays with its text),
// else (a drag's steps, an undo of a move, a nudge, a paragraph break or a join that moves every
// later line) by the worker, the canvas keeping the texture as it was, under the outlines, handles
// and caret that already show the change, until the patch comes; an edit that comes while one is
// rendered waits for it and is patched from what it left, so that a drag or typing faster than the
// renders costs one render at a time, not one an edit. A large patch of text is rendered in two bands
// at once, its top rows (where the edit begins) in the frame and the rows below them on screen by the
// worker, in bands of which the frame renders those the worker has not come to once its own are in,
// as far as its rendering budget goes, waiting for the rest until a deadline (the next frames render
// more of them), and its rows below the canvas by the worker after them: every key shows in its own
// frame, all of it unless the worker's rows come late, and no frame waits past the deadline. When they cover more, a large patch of text goes in bands
// as well; else what of them is on screen is rendered in the same frame and
// the whole texture goes to the worker; until its image comes, the texture holds only while the
// canvas stays on the part rendered fresh (leaving it renders whole at once). Without a worker every
// edit is rendered in the same frame, and in a turned view a damage over half the texture renders it
// whole. Patches pass through the soft proof and the separations view as a whole
// image does, so proofed areas never show unproofed colours.
//
// A texture holds while its document (uid, snapshot, revision), preview flag, pixel density, zoom
// and canvas layout (every slot's place, the parent mode) are the ones wanted and it covers the
// canvas. The layout is part of it because an edit that moves spreads (a page size, an inserted
// or moved page, a spread turned) must render whole: a patch would land beside spreads at their old
// places. With a worker that render is the worker's, as is that of an edit whose damage cannot be
// bounded (page numbers a moved page changes), the texture shown as it was until its image comes;
// without one, or while text is typed, it is rendered in the frame.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/release.hpp"
#include "color/proof.hpp"
#include "doc/shared.hpp"
#include "geom/point.hpp"
#include "kit/painter.hpp"
#include "kit/textures.hpp"
#include "render/renderer.hpp"
#include "tools/canvas_layout.hpp"
#include "ui/canvas/render_worker.hpp"
#include "ui/state.hpp"

namespace qv {
struct Document;
struct DocState;
struct WriteInPlaceViews;
}  // namespace qv

namespace qv::ui {
class DesignApp;
struct View;
}  // namespace qv::ui

namespace qv::ui::canvas {

// The pixels above which a patch of text being edited goes to the worker (PageTexture): about 8 ms of
// rendering dense text on the interface thread (0.1 to 0.17 microseconds a pixel, the damage
// included), what a typing frame has left of 16 ms. A typed character's patch at a page's width on
// screen (its lines, or the rest of its paragraph) has some 20,000 to 30,000 pixels; a paragraph
// break's, which moves every later line in view, ten times that.
inline constexpr std::uint64_t kWorkerPatchPixels = 64'000;

// A larger patch of text being edited is rendered in two bands at once: half its rows on screen in the
// frame, at most this many pixels of them (as many as a patch rendered in the frame whole), and the
// rows below them down to the canvas's edge by the worker, which the frame waits for until
// kPatchDeadlineMs after the frame began (its logic step, then its interface pass with the key's
// command); the rows below the canvas come after. A paragraph that gains or loses a line moves every
// later line in view: at a page's width in a window of 1440 × 900 some 165,000 pixels on screen, about
// 20 ms of rendering on one core (its glyphs outlined anew), 3 ms more for the rest of a 300-page story
// set again. The deadline leaves the frame half of its 16 ms for the rest of its drawing and for the scheduler: on
// two cores shared with two busy programs the interface thread, woken at its deadline, ran again up
// to 8 ms after it.
inline constexpr std::uint64_t kFramePatchPixels = kWorkerPatchPixels;
inline constexpr double kPatchDeadlineMs = 8;

// What a frame renders itself of such a patch's rows, in milliseconds at what its patches cost
// lately: its own top rows take at most half of it, the worker's bands it renders (share_bands) the
// rest, and so do the frames after it while bands are left. Waiting for the worker's rows costs the
// frame's thread nothing; rendering them does. On two cores shared with two busy programs the
// interface thread has about two thirds of one, and after 2 to 3 ms of work it lost the core for 8 to
// 9 ms: a band of 1.7 ms took 10 ms, a top of 64,000 pixels (about 6 ms) 12 to 16 ms, and the frame
// was past its deadline before it could look at the time again.
inline constexpr double kFrameRenderMs = 4;
// What a pixel of such a patch is taken to cost, in nanoseconds, until the page image has measured a
// patch of its own: dense text at the dearer end of what it costs on one core.
inline constexpr double kUnmeasuredNsPerPixel = 170;

// How late the frame's thread may come back from waiting for the worker's rows of such a patch past
// its deadline, in milliseconds, and still end its frame within 16 ms: the deadline leaves 8, of which
// the rest of the interface pass takes some 2 on a busy machine. On two cores shared with two busy
// programs a wait that timed out came back 6 to 8 ms late, whatever its length, and the key's frame
// ended at 15 to 17 ms: a frame that lately came back later than this does not wait, taking the rows
// that are in and leaving the rest to the next frames. What a wait came back late by is forgotten by
// halves every kWakeLateHalfLifeMs.
inline constexpr double kWakeLateAllowanceMs = 6;
inline constexpr double kWakeLateHalfLifeMs = 1000;

// The worker's rows of such a patch go in bands of about this many pixels (render_worker::Bands): once
// the frame's own rows are in, it renders those of the worker's bands the worker has not come to, as
// many as its deadline and its rendering budget leave time for at what its patches cost lately, and
// waits only for the rest; the frames after it, asked for while bands are left, render more of them
// the same way. Some half a millisecond of dense text on one core.
inline constexpr std::uint64_t kSharedBandPixels = 16'384;

// The bytes of a whole image from the worker that one frame hands to the graphics layer; the rest
// waits for the next frames (PageTexture::arriving). llvmpipe took 1.1 to 14.6 ms on two cores for
// the 7 MB of a texture over the canvas at 1440 × 900, as much as a frame has, and more where its
// storage was new; 2 MiB is a quarter of that.
inline constexpr std::uint64_t kUploadBandBytes = 2 << 20;

// The memory one step of prepare_first_image brings in: some 0.3 ms of page faults on one core, so
// that input arriving meanwhile waits no longer than that.
inline constexpr std::uint64_t kAheadStepBytes = 1 << 20;

// What a texture shows, or a job renders.
struct TextureParams {
  Point origin;       // canvas point at the image's top-left
  double zoom = 1;    // the view's zoom it was rendered at
  Vec2 size;          // screen points: the image's pixels divided by the pixel density
  std::uint32_t width = 1, height = 1;  // pixels
  float ppp = 1;      // pixels per screen point
  std::uint64_t uid = 0;
  const Document* snapshot = nullptr;  // identity only: the shared record it was rendered from
  std::uint64_t revision = 0;
  bool preview = false;
  bool parent_mode = false;
  std::uint64_t layout = 0;  // canvas_layout_hash
};

// How many of each thing the page image did (tests and the control channel read them).
struct TextureCounts {
  std::uint64_t full = 0;       // whole renders on the interface thread
  std::uint64_t full_in_part = 0;  // of them, first images drawing a story from its composition set in part
  std::uint64_t patches = 0;    // damage patches rendered
  std::uint64_t screen_patches = 0;  // of them, patches of the part on screen, the rest left to the worker
  std::uint64_t worker_patches = 0;  // of them, patches rendered by the worker
  std::uint64_t first_rows = 0;  // large patches of text whose first rows were drawn at once, the rest left to the worker
  std::uint64_t awaited = 0;     // of them, those whose rows on screen all came within the frame
  std::uint64_t in_part = 0;     // of them, those drawn from the story's composition set in part
  std::uint64_t patches_in_part = 0;  // small patches of text drawn in their frame from the composition set in part
  std::uint64_t adopted = 0;    // edits taken without rendering (nothing visible changed)
  std::uint64_t submitted = 0;  // whole textures handed to the worker
  std::uint64_t received = 0;   // worker images shown
};

// A pane's page image: the texture, the renderers, the worker and the bookkeeping of the jobs.
struct PageTexture {
  TextureId texture;
  std::optional<TextureParams> current;
  // The document the texture shows. This and the jobs' snapshots may be the last holders of an old
  // state of a long document: letting go of one frees it on the releaser thread.
  base::Releasing<Document> shown;
  struct Pending {
    std::uint64_t id = 0;
    TextureParams params;
    base::Releasing<Document> snapshot;
  };
  std::optional<Pending> pending;
  // A damage patch on the worker: when its pixels come they go into the texture at
  // (x0, y0), and the texture shows `snapshot` (the document of `params`) from then on. The texture's
  // region stays as it was while one is out; whatever renders the texture otherwise drops it.
  // After an edit that damaged most of the texture, only its part on screen was rendered at once and
  // the rest waits for the worker: the texture's pixels (x0, y0, x1, y1) that show `shown`. Absent
  // when all of them do.
  struct Fresh {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  struct PendingPatch {
    std::uint64_t id = 0;
    TextureParams params;
    base::Releasing<Document> snapshot;
    std::uint32_t x0 = 0, y0 = 0;
    // For a large patch of text being edited: its rows drawn already, the top ones in the frame that
    // gave the rows below them to the worker (texture pixels x0, y0, x1, y1); they show `snapshot`.
    std::optional<Fresh> drawn;
    // The patch's rows below the canvas, which the worker renders once these have come (so that the
    // frame waits only for rows on screen); none when the patch ends on screen. While they are out,
    // every pixel on screen already shows `snapshot` (`off_screen`).
    std::optional<render_worker::Job> rest;
    bool off_screen = false;
    // For the rows of a large patch of text below the frame's own, in bands (render_worker::Bands):
    // each frame takes into the texture those rendered since, by the worker or by a frame, and renders
    // those nobody took as far as its deadline leaves time for at `ns_per_pixel` (the cost the patch
    // was split by; 0: none, the worker renders them). Their row 0 is the texture's pixel row `y`.
    struct Shared {
      std::shared_ptr<render_worker::Bands> bands;
      render_worker::Job job;  // a job of all the rows the bands cut
      std::function<void(Rendered&)> finish;  // what each band's image goes through (the soft proof)
      double ns_per_pixel = 0;
      std::uint32_t y = 0;
    };
    std::optional<Shared> shared;
    // The composition in part its story typed in is drawn from (shown_part once the rows are in).
    std::optional<Renderer::InPart> in_part;
  };
  std::optional<PendingPatch> pending_patch;
  // A large patch of text is drawn from the story's composition set only as far as the screen shows it
  // (Cache::get_through), its frames past that from the whole one: the story typed in is set whole
  // after the patch's rows, on the worker, for the damage of the next edit, which compares the
  // document shown with the next through the whole composition of each. Until it is in the cache
  // (`step` kMade), no keystroke writes that document's text in place (write_in_place_holds), and the
  // next patch sets the story whole itself before its damage reads it: it takes the worker's
  // composition over (kTaken) when that has not begun, and sets it beside the worker's when it is under
  // way (kSetting), which on a loaded machine may take the worker many frames.
  struct WholeOwed {
    static constexpr int kWaiting = 0, kSetting = 1, kMade = 2, kTaken = 3;
    // The patch's snapshot, held weakly: another document made at a freed one's address is never
    // taken for it, and the owed composition never keeps a long document's old state alive.
    std::weak_ptr<const Document> document;
    StoryId story;
    std::shared_ptr<std::atomic<int>> step;
    // The patch's last rows are in, from the worker or drawn by the frame: the worker sets the story
    // whole once it has come to the job (or to a newer one that replaced it), so the composition is
    // certain to come while the worker lives (a patch dropped for a newer job before its rows came
    // never has this set).
    bool handed_back = false;
    bool made() const { return step->load(std::memory_order_acquire) == kMade; }
    // Whether the composition is owed for `doc` (never for none).
    bool of(const std::shared_ptr<const Document>& doc) const { return doc && document.lock() == doc; }
  };
  std::optional<WholeOwed> whole_owed;
  // The composition set in part that the document shown (`shown`, held weakly here, so that another
  // document made at a freed one's address is never taken for it) had the story typed in drawn from:
  // the next patch's damage compares the text shown through it when the story's whole composition of
  // that document is not set, which no frame sets then.
  struct ShownPart {
    std::weak_ptr<const Document> document;
    Renderer::InPart part;
  };
  std::optional<ShownPart> shown_part;
  // How the worker sets a story whole after a patch drawn in part, when set (tests hold it back: the
  // function given may be run, or not); none: it is run at once.
  std::function<void(const std::function<void()>&)> compose_whole;
  std::optional<Fresh> fresh;
  // The texels of `texture` that may not be zero (transparent black), x0, y0, x1, y1: drawn over the
  // canvas such a texel changes no pixel, so the image is drawn over this box alone (the canvas around
  // the spreads is most of a fitted view's image). Whole images are scanned for it, and a whole image
  // replacing one of the same size is written over the box of its ink and this alone, the texels
  // outside being zero in both; a patch widens it by its rectangle. Absent when not known: the whole
  // image is drawn, and written. `back_ink` is `back`'s.
  std::optional<Fresh> ink;
  std::optional<Fresh> back_ink;
  // The worker's image of the pending job, handed to the graphics layer in bands of rows, at most
  // `upload_band_bytes` a frame, into `back`, a second texture that is not drawn meanwhile: the
  // texture shows the old image until every band is in, then the two change places (`back` keeps
  // the old one's storage for the next image). Dropped with the job it answers.
  struct Arriving {
    std::uint64_t seq = 0;
    Rendered image;
    std::uint32_t rows = 0;  // handed over, from the top
    double ms = 0;           // how long the worker took
  };
  std::optional<Arriving> arriving;
  TextureId back;
  // The rows handed over in a frame, kept so that each band reuses the storage of the one before
  // rather than allocating a band's pixels (up to upload_band_bytes) a frame; a damage patch passes
  // through it too, band after band in the one frame, and a whole render's image all at once.
  ColorImage band;
  std::uint64_t upload_band_bytes = kUploadBandBytes;  // tests lower it for their small images
  std::uint64_t jobs = 0;  // the job counter: every render and patch counts
  // Whole renders on the interface thread, and damage patches. Each image's pixels go back to the
  // renderer (or the worker) that drew them once they are in the texture or no longer wanted, so that
  // the next render draws into memory the process has already rather than faulting in a fresh buffer.
  Renderer main;
  Renderer patch;
  std::optional<render_worker::Worker> worker;
  bool worker_tried = false;
  // How the worker renders, when set before it starts (tests gate it); none: a renderer of its own.
  render_worker::RenderFn worker_render;
  // A patch of text being edited that has more pixels than this goes to the worker, a smaller one is
  // rendered in the same frame (tests lower it for their small pages).
  std::uint64_t worker_patch_pixels = kWorkerPatchPixels;
  // How long after the page-image step began a frame that split a large patch of text waits for the
  // worker's rows (tests change it).
  double patch_deadline_ms = kPatchDeadlineMs;
  // What a patch rendered on the interface thread has lately cost, in nanoseconds a pixel (the later
  // weighing most), so that a frame splitting a large patch of text takes no more rows than it can
  // render before its deadline when the cores are busy; 0 until one is measured.
  double patch_ns_per_pixel = 0;
  // How late past its deadline the last wait for the worker's rows that timed out came back, in
  // milliseconds, and when (now_ms): a frame waits for them only while that, forgotten by halves
  // since, is within kWakeLateAllowanceMs.
  double wake_late_ms = 0;
  double wake_late_at = 0;
  // The document (its DocState::uid) that a job opened in the background, or a file opened in hand:
  // its first image comes from the worker too, as an export's work does, since rendering it at once
  // would hold the frame as long as building it would have. Until it comes the canvas shows its pages
  // blank; cleared then.
  std::optional<std::uint64_t> first_on_worker;
  // The document state a command left that was no keystroke although text was being edited (a file
  // placed at the caret): its edit is rendered as an edit made with no text being edited is, on the
  // worker while the texture shows the document as it was, rather than whole in the frame as a
  // keystroke's rare whole render is. A Place of 20,000 characters at the caret took a 22-55 ms frame.
  std::weak_ptr<const Document> not_typed;
  // Whether `not_typed` is the state an undo of such an edit went back to: its redo is the edit again,
  // while a further undo takes back what came before it (typing, perhaps).
  bool not_typed_undone = false;
  // The document (DocState::uid) of the image the pane showed last, kept while its parameters are
  // cleared (a view option changed): its next whole render is no first image of it.
  std::optional<std::uint64_t> last_uid;
  // The layout of the last frame and its canvas_layout_hash: a layout never changes while it lives,
  // so its slots are hashed again only for another layout (or the other parent mode). Held, so that
  // another layout made at a freed one's address is never taken for it.
  struct KeptLayoutHash {
    std::shared_ptr<const tools::CanvasLayout> layout;
    bool parent_mode = false;
    std::uint64_t hash = 0;
  };
  KeptLayoutHash layout_hash;
  TextureCounts counts;
  // What the pane's first image is made in, made while no document is shown (prepare_first_image) a
  // step at a time, for an image of width × height: the rows of `texture` written so far, which
  // bring its storage into memory, the main renderer's pixels grown towards the image's size, and
  // whether the renderer has drawn (small, its threads started; at that size). `given`: the bytes of the largest buffer given to
  // the renderer so far, which it keeps. Dropped once the pane shows an image.
  struct Ahead {
    std::uint32_t width = 0, height = 0;
    std::uint32_t rows = 0;
    ColorImage zeros;  // the rows written into the texture, a step's worth
    std::vector<std::uint8_t> pixels;
    bool threads_started = false;
    bool drawn = false;
    std::size_t given = 0;
  };
  std::optional<Ahead> ahead;
};

// Sets `to` to `count` pixels: the bytes [from, from + have) and zeros past them (a short buffer's
// last pixel given in part keeps the bytes it has), reusing the storage `to` holds. The texture's
// bands and whole images pass through it.
void write_pixels(std::vector<Color32>& to, const std::uint8_t* from, std::size_t have, std::size_t count);

// A hash of where the layout puts every slot, and of the parent mode.
std::uint64_t canvas_layout_hash(const tools::CanvasLayout& layout, bool parent_mode);

// The margin the texture keeps beyond the canvas on each axis, in screen points, for a canvas side of
// `size` points at `ppp` pixels per point with textures of at most `max_side` pixels: a quarter of the
// side, no more than leaves the texture within the limit, in whole pixels.
float texture_margin(float size, float ppp, std::uint32_t max_side);

// The region a texture should cover now: the canvas rectangle (unturned) and the margin, in whole
// pixels of the screen, with the document's identity and `layout_hash`, the canvas_layout_hash of
// the layout shown.
TextureParams wanted(const DesignApp& app, const DocState& state, const View& view, std::uint64_t layout_hash,
                     Rect canvas_rect, float ppp, std::uint32_t max_side);

// The pixels of the texture wanted for a canvas rectangle: its side and the margin on each axis, in
// whole pixels of the screen (wanted's width and height).
std::pair<std::uint32_t, std::uint32_t> texture_size(Rect canvas_rect, float ppp, std::uint32_t max_side);

// One step of making ahead what the pane's first image takes the first time it is made at the size
// of `canvas_rect` (the canvas of a document still to come): the image's buffer, the texture's
// storage at that size and the main renderer's pixels, each brought into memory kAheadStepBytes at a
// time, then one render at that size, which starts the rasteriser's threads. On llvmpipe those were
// most of the first document's first frame from the start screen: a fresh 7 MB texture, and 7 MB
// buffers twice, each faulted in page by page. True while a step is left; nothing once the pane
// shows an image.
bool prepare_first_image(DesignApp& app, Context& ctx, Rect canvas_rect);

// The options the canvas renders with: paper, greeking below 3 device pixels, the separation plate,
// print-only and no indicators in preview, rich black, overprint preview, the blend-space preview
// unless colours are proofed after the render, and the display quality.
RenderOptions render_options(const DesignApp& app, bool preview, float ppp);

// The job for the wanted region (one Placed per layout slot); none without an active document.
std::optional<render_worker::Job> render_texture(const DesignApp& app, std::span<const tools::SpreadSlot> slots,
                                                 const TextureParams& region);

// The soft proof (proofColors on) and the ink-limit view (an ink limit without a plate): what every
// image, whole or patch, goes through before it reaches the texture. A value, so that the worker can
// apply it without reading the interface's state.
struct DisplayViews {
  bool proof = false;
  cms::ProofSetup setup;
  std::optional<float> ink_limit;  // 3.0 for 300 %; only without a plate

  static DisplayViews of(const DesignApp& app);
  void apply(Rendered& image) const;
};

// Makes a rendered image the texture, whole.
void upload(DesignApp& app, Context& ctx, Rendered rendered);

// The references to `doc`'s document that the page image keeps and that let a keystroke write the
// text of `story` in place (Session::write_in_place_views): the document shown, whose text from before
// the damage reads through the write's note. None while a job on the worker reads the document,
// while the image keeps another state of it whose story shares the text that no note is kept for, or
// while it shows a state an earlier write wrote over whose note a write of another story would
// replace. A state shown that an earlier write of this story wrote over is read through that note
// (reads_note), which the write keeps: it is no reference to the document written.
std::optional<WriteInPlaceViews> write_in_place_holds(const PageTexture& t, const DocState& doc, StoryId story);

// Drops what the page image waits for that only its own step would take in (a render or a patch on
// the worker, an image arriving, rows older than the document): with no document shown that step does
// not run, and the work would count as still to come until a document was (perf.pageWork) though
// none of it would be shown. Results that come after are given back at the next collection.
void drop_waits(PageTexture& t);

// Whether the worker is still to set whole the story a patch drew from its composition in part, the
// patch having come back: until it has, the next keystroke copies the story's text and the next
// patch sets it itself (work still to come for a client that waits on the page image).
bool whole_composition_to_come(const PageTexture& t);

// The page-image step of one pane's frame: collect, test, patch or render, and draw the texture
// through `painter` (clipped to each spread in Preview and Presentation). `layout` is the state's
// (DocState::canvas_layout), never none. True when it drew nothing because the document's first
// image is still to come from the worker (first_on_worker): the caller shows the pages blank.
// `blank_pages` paints the pages blank under a texture that does not cover the canvas as it now
// stands (scrolled or zoomed past what it holds, its replacement still to come).
bool page_image(DesignApp& app, Context& ctx, const DocState& state, const View& view,
                const std::shared_ptr<const tools::CanvasLayout>& layout, Rect canvas_rect, Painter& painter,
                ScreenMode mode, const std::function<void()>& blank_pages);

}  // namespace qv::ui::canvas
