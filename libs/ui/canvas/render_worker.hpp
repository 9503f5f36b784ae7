#pragma once
// The render worker: a background thread ("quorvel-render") that renders page images while the frame
// goes on, one per canvas pane and one for the Pages panel's thumbnails. The canvas's worker keeps one
// waiting job only (a newer job replaces the waiting one, so a quick run of scrolls costs one render,
// not many); the thumbnails' worker takes every job in turn. Either renders with a renderer of its
// own, queues the image and asks the interface for a frame.
//
// Threads: the waiting jobs and the result queue are the only state the two threads share, under one
// mutex; the thread sleeps on a condition variable until a job or the end comes. A job carries its
// own shared handles to the document snapshot (immutable) and the composition cache (internally
// locked), so the worker never reads the session. Nothing here blocks the interface thread except
// dropping the worker, which waits for the render in flight to end (the thread must be gone before
// the fonts and caches it reads are torn down at exit), and receive_until, which waits for an image
// as long as its caller allows.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "geom/affine.hpp"
#include "kit/context.hpp"
#include "render/renderer.hpp"

namespace qv {
struct Document;
}
namespace qv::compose::cache {
class Cache;
}

namespace qv::ui::render_worker {

class Bands;

// One whole page drawn on its own (a thumbnail), in place of a job's spreads.
struct PageRender {
  std::uint64_t page = 0;  // the document page index
  double scale = 1;        // pixels per point
};

// One image to render.
struct Job {
  std::vector<Placed> spreads;  // the spreads to draw and where each sits on the canvas
  std::optional<PageRender> page;  // set: this page alone, at its own size (an empty image if refused)
  RenderOptions options;
  Affine transform;  // canvas points to image pixels
  std::uint32_t width = 1, height = 1;
  std::shared_ptr<const Document> document;
  std::shared_ptr<compose::cache::Cache> cache;  // none: stories are composed for the render alone
  std::uint64_t seq = 0;  // the canvas's number for the job, given back with its image
  // What the image goes through after the render, on the worker too (the soft proof); none: nothing.
  std::function<void(Rendered&)> finish;
  // The story drawn from a composition in part in its first frames (Renderer::in_part); none: every
  // story from the cache.
  std::optional<Renderer::InPart> in_part;
  // What the worker does once the image is handed back and the interface asked for a frame (setting
  // the rest of a story whose patch was drawn from its composition in part); none: nothing. A job
  // that a newer one replaced before it began still has this done, before the newer one.
  std::function<void()> after;
  // The job's rows in bands that the thread handing it over renders too (Bands); none: the worker
  // renders the job whole.
  std::shared_ptr<Bands> bands;
};

// A job's rows cut into bands that the thread which handed it over renders too while it waits for
// them: the frames waiting for the rows of a large patch, which a loaded machine may leave the worker,
// at its lower priority, little time for. Each band is rendered by whichever thread takes it first:
// the handing thread from the top, down from the rows it drew itself above them, the job's thread
// from the bottom up. The handing thread collects them as they are rendered, in order from the top.
// The worker's job renders the bands nobody took and gives an image of no rows: its end says that
// every band is rendered. Each band is drawn as a job of its rows alone: bands side by side give the
// bytes of the rows drawn at once. A line of text crossing the seam of two bands is drawn by both,
// its mask (most of what a band costs) drawn again unless one renderer drew both and kept it: taken
// from the two ends, the bands of one thread meet the other's at one seam, the handing thread's follow
// the rows it drew itself with the masks its renderer kept of them, and they show as soon as each is
// rendered, where a first band the worker had taken from the top held them back until it was done.
class Bands {
 public:
  struct Band {
    std::size_t index = 0;
    std::uint32_t from = 0, rows = 0;  // the job's rows [from, from + rows)
  };
  // `height` rows `width` pixels wide, in bands of `band_rows` (the last may have fewer).
  Bands(std::uint32_t width, std::uint32_t height, std::uint32_t band_rows);
  std::size_t count() const { return count_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint32_t band_rows() const { return band_rows_; }
  // The next band nobody took, from the top (the handing thread's) or from the bottom (the job's
  // thread's); none once all are taken.
  std::optional<Band> take();
  std::optional<Band> take_last();
  // A band's pixels, as rendered (the job's `finish` not applied).
  void put(const Band& band, Rendered image);
  // Waits until every band is rendered or `deadline` has passed; true when all are.
  bool wait_rendered(std::chrono::steady_clock::time_point deadline);
  // The handing thread: the bands rendered since it last collected, from there down to the first not
  // rendered yet, in order.
  std::vector<std::pair<Band, Rendered>> collect();
  // The rows collected so far, from the top; whether every band was taken, or collected.
  std::uint32_t collected_rows() const;
  bool all_taken() const;
  bool all_collected() const;
  // The job's thread: renders the bands nobody took with `render_band`, from the bottom up.
  void render_rest(const std::function<Rendered(const Band&)>& render_band);
  // A job of `band`'s rows of `job`, rendered whole and handed back to no one (no bands, nothing
  // after it, nothing to finish its image).
  static Job band_job(const Job& job, const Band& band);

 private:
  Band at(std::size_t index) const;
  std::uint32_t width_, height_, band_rows_;
  std::size_t count_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;  // the first band nobody took
  std::size_t end_ = 0;   // past the last band nobody took
  std::size_t rendered_count_ = 0;
  std::size_t collected_ = 0;  // the first band not collected
  std::vector<Rendered> images_;
  std::vector<bool> rendered_;
};

// One finished image.
struct Done {
  Rendered image;
  std::uint64_t seq = 0;
  double ms = 0;  // wall-clock duration of the render
};

// How the thread renders a job; by default with a renderer of its own, kept from job to job.
using RenderFn = std::function<Rendered(const Job&)>;

// How many steps of niceness a thread that works beside the interface takes below the thread that
// starts it. On two cores the interface's thread and the graphics driver's rasterising threads
// (llvmpipe's) shared them evenly with such work, so every frame drawn while it ran took two or three
// times as long to reach the screen; at a lower priority the work takes what the frames leave.
// Niceness weighs a thread against every other in its scheduling group, which with Linux's
// autogroup is the whole session (the desktop's programs launched together): ten steps leave a
// thread a tenth of a core beside each busy one. Documents opened and exported in the background
// take those ten: the frames while the sample magazine was built answered in 10-13 ms (median of 5,
// two cores) where four or no steps gave 19-22 ms. The page images and thumbnails, which a person
// looks at as soon as they come, take four: under two busy programs of the same session the
// magazine's page image came 0.6-1.5 s after it opened at ten steps, 0.2-0.3 s at four, with the
// frames after it as before.
inline constexpr int kJobNiceness = 10;
inline constexpr int kRenderNiceness = 4;

// Lowers the calling thread's priority by `steps` of niceness (at most to the lowest).
void yield_to_interface(int steps);

// The helper threads the worker's renders use with `usable` cores: none with two or fewer, so that a
// render leaves a core to the interface and the rasteriser, else up to `most` leaving two.
std::uint16_t worker_render_threads(std::size_t usable, std::uint16_t most);

// Renders a job the way the worker does (the canvas's own renders on the interface thread too).
Rendered render(Renderer& renderer, const Job& job);

// What a job handed over while others wait does to them.
enum class Backlog {
  newest,  // it replaces the waiting job: only the newest view is worth rendering
  every,   // it waits its turn behind them: each job is a picture of its own
};

class Worker {
 public:
  // Starts the thread; none when it cannot be started. `repaint` asks the interface for a frame
  // after each image.
  static std::optional<Worker> spawn(RepaintHandle repaint, RenderFn render = {}, Backlog backlog = Backlog::newest);

  Worker(Worker&&) noexcept;
  Worker& operator=(Worker&&) noexcept;
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  // Drops the waiting job, lets the render in flight end (its image is thrown away) and joins the
  // thread.
  ~Worker();

  // Hands a job over, replacing the one waiting (Backlog::newest: what was to follow that one is
  // done still) or behind those waiting (Backlog::every); never blocks. A job the thread can no longer
  // take (it has ended) is dropped.
  void submit(Job job);
  // Has `work` done on the thread before its next job, or at once when it waits for none, at the
  // thread's lower priority (work the interface leaves for later, as setting the rest of a story);
  // never blocks. Work the thread can no longer take (it has ended) is dropped.
  void post(std::function<void()> work);
  // The oldest finished image not yet taken, without waiting.
  std::optional<Done> try_receive();
  // The oldest finished image not yet taken, waiting for one until `deadline` at the latest; none
  // when none came by then or the thread has ended.
  std::optional<Done> receive_until(std::chrono::steady_clock::time_point deadline);
  // Whether the thread has ended on its own (a render failed); it then takes no more jobs.
  bool ended() const;
  // Takes back the pixels of an image its caller is done with (shown, or replaced by a newer one): the
  // thread's own renderer draws its next images into them (Renderer::give_back) rather than into fresh
  // memory, whose pages a texture-sized image faulted in and zeroed on every render. Kept only for a
  // worker that renders with its own renderer, and no more of them than that renderer keeps.
  void give_back(Rendered&& image);

  // The state both threads see (the job slot, the finished images, the flags).
  struct Shared;

 private:
  Worker() = default;
  void stop();

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace qv::ui::render_worker
