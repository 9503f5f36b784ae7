// The page image and the render worker: when the texture stays, is patched, is rendered at once or by
// the worker (behind a gated renderer, so that a test decides when a render ends), what the frame
// draws meanwhile, and that a patched texture is the very image a whole render gives.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/json.hpp"
#include "base/tests/tool_util.hpp"
#include "compose/cache.hpp"
#include "doc/story/story.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/canvas/frame.hpp"
#include "ui/canvas/page_image.hpp"
#include "ui/canvas/render_worker.hpp"
#include "ui/canvas/text_selection.hpp"
#include "ui/canvas/view.hpp"
#include "ui/testing/harness.hpp"

namespace qv::ui::canvas {
namespace {

using render_worker::Job;
using render_worker::Worker;

// A renderer that holds each render until the test opens the gate, then gives grey or, when `real`,
// the job's image.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int started = 0;
  std::vector<std::uint64_t> rendered;
  std::vector<std::uint64_t> pixels;  // each job's, as it started
  bool fail = false;
  bool real = false;
  Renderer renderer;  // the worker thread's, for real renders

  render_worker::RenderFn fn() {
    return [this](const Job& job) {
      std::unique_lock lock(m);
      ++started;
      pixels.push_back(std::uint64_t(job.width) * job.height);
      cv.notify_all();
      cv.wait(lock, [&] { return open; });
      if (fail) throw std::runtime_error("no render");
      rendered.push_back(job.seq);
      if (real) return render_worker::render(renderer, job);
      Rendered r;
      r.width = job.width;
      r.height = job.height;
      r.pixels.assign(std::size_t(r.width) * r.height * 4, 200);
      return r;
    };
  }
  void wait_started(int n) {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return started >= n; });
  }
  void release() {
    std::lock_guard lock(m);
    open = true;
    cv.notify_all();
  }
  int count() {
    std::lock_guard lock(m);
    return started;
  }
  // Holds the renders that start from now on.
  void close() {
    std::lock_guard lock(m);
    open = false;
  }
};

Job job(std::uint64_t seq) {
  Job j;
  j.seq = seq;
  j.width = 4;
  j.height = 2;
  return j;
}

// How many 10 ms waits a test gives the worker: half a minute, for a loaded machine or a sanitizer.
constexpr int kWaits = 3000;

// Waits for the worker's next image.
std::optional<render_worker::Done> next_done(Worker& w) {
  for (int i = 0; i < kWaits; ++i) {
    if (auto d = w.try_receive()) return d;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

// Proof Colors shows the page through the proof setup chosen in View › Proof Setup, not the default one.
// A region of a texture is replaced only when it lies wholly within the texture, an image of its
// size given (the graphics layer and a page patch uploaded in bands both ask region_fits).
TEST(TextureRegions, OnlyARegionWhollyWithinTheTextureIsReplaced) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  const struct {
    const char* what;
    std::uint32_t x, y, width, height;
    bool fits;
  } cases[] = {
      {"the whole texture", 0, 0, 8, 4, true},
      {"the last pixel", 7, 3, 1, 1, true},
      {"one past the right edge", 7, 0, 2, 1, false},
      {"one past the bottom edge", 0, 3, 1, 2, false},
      {"an x past the texture", 9, 0, 1, 1, false},
      {"an x that wraps past the end of 32 bits", kMax, 0, 2, 1, false},
      {"a height that wraps past the end of 32 bits", 0, 1, 1, kMax, false},
      {"no width", 0, 0, 0, 1, false},
  };
  const Color32 paint = Color32::from_rgb(1, 2, 3);
  for (const auto& c : cases) {
    const TextureInfo texture{8, 4, {}};
    EXPECT_EQ(region_fits(texture, c.x, c.y, c.width, c.height), c.fits) << c.what;
    if (std::uint64_t{c.width} * c.height > 64) continue;
    MemoryTextures textures;
    const TextureId id = textures.create(ColorImage{8, 4, std::vector<Color32>(32)}, {});
    textures.update_region(id, c.x, c.y, ColorImage{c.width, c.height, std::vector<Color32>(c.width * c.height, paint)});
    const std::vector<Color32>& pixels = textures.image(id)->pixels;
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), paint), c.fits ? std::ptrdiff_t(c.width * c.height) : 0) << c.what;
  }
  // An image whose pixels are not its size is refused where its rectangle would fit.
  EXPECT_FALSE(region_fits(TextureInfo{8, 4, {}}, 0, 0, ColorImage{2, 2, std::vector<Color32>(3)}));
}

// The memory textures keep what the graphics layer would show: a region's rows land at its place and
// nowhere else, and a whole update of the same or of another size replaces every pixel.
TEST(TextureRegions, PixelsLandWhereTheRegionAndTheUpdateSay) {
  const auto image = [](std::uint32_t w, std::uint32_t h, std::uint8_t base) {
    ColorImage img{w, h, {}};
    for (std::uint32_t i = 0; i < w * h; ++i) img.pixels.push_back(Color32::from_rgb(base, std::uint8_t(i), 7));
    return img;
  };
  MemoryTextures textures;
  const ColorImage start = image(8, 4, 1);
  const TextureId id = textures.create(start, {});
  const ColorImage region = image(3, 2, 2);
  textures.update_region(id, 4, 1, region);
  std::vector<Color32> want = start.pixels;
  for (std::uint32_t y = 0; y < 2; ++y) {
    for (std::uint32_t x = 0; x < 3; ++x) want[(1 + y) * 8 + 4 + x] = region.pixels[y * 3 + x];
  }
  EXPECT_EQ(textures.image(id)->pixels, want);
  for (const ColorImage& next : {image(8, 4, 3), image(5, 2, 4), image(9, 9, 5)}) {
    textures.update(id, next);
    EXPECT_EQ(textures.image(id)->width, next.width);
    EXPECT_EQ(textures.image(id)->height, next.height);
    EXPECT_EQ(textures.image(id)->pixels, next.pixels) << next.width << " x " << next.height;
  }
  // Given its own pixels, the texture stays as it is.
  textures.update(id, *textures.image(id));
  EXPECT_EQ(textures.image(id)->pixels, image(9, 9, 5).pixels);
  const TextureId reserved = textures.reserve(2, 3, {});
  EXPECT_EQ(textures.image(reserved)->pixels, std::vector<Color32>(6));
}

// A band or a whole image written over storage of every size holds the bytes given and zeros past
// them, nothing of what the storage held before: the storage is reused and the pixels past it appended.
TEST(TextureRegions, PixelsWrittenHoldTheBytesAndZerosPastThem) {
  struct Case {
    const char* what;
    std::size_t held;   // pixels the storage holds before
    std::size_t bytes;  // bytes given
    std::size_t count;  // pixels wanted
  };
  const Case cases[] = {
      {"fresh storage, every byte given", 0, 40, 10},
      {"fresh storage, a short buffer ending inside a pixel", 0, 23, 10},
      {"fresh storage, no bytes", 0, 0, 6},
      {"the same size again", 10, 40, 10},
      {"smaller storage grown", 4, 40, 10},
      {"smaller storage grown from a buffer shorter than it", 6, 18, 10},
      {"smaller storage grown from a buffer ending past it inside a pixel", 4, 31, 10},
      {"larger storage shrunk", 16, 40, 10},
      {"larger storage shrunk, a short buffer", 16, 9, 10},
      {"more bytes than pixels", 3, 64, 10},
      {"no pixels", 5, 12, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes(c.bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7 + 1);
    std::vector<Color32> to(c.held, Color32{0xAB, 0xAB, 0xAB, 0xAB});
    write_pixels(to, bytes.data(), bytes.size(), c.count);
    std::vector<std::uint8_t> want(c.count * 4, 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), want.size()), want.begin());
    ASSERT_EQ(to.size(), c.count) << c.what;
    std::vector<std::uint8_t> got(c.count * 4);
    if (!got.empty()) std::memcpy(got.data(), to.data(), got.size());
    EXPECT_EQ(got, want) << c.what;
  }
}

TEST(DisplayViews, ProofThroughTheChosenSetup) {
  Session session;
  DesignApp app{session, {}};
  const auto proofed = [&] {
    Rendered image;
    image.width = 2;
    image.height = 1;
    image.pixels = {255, 0, 0, 255, 0, 160, 40, 255};
    DisplayViews::of(app).apply(image);
    return image.pixels;
  };
  const std::vector<std::uint8_t> plain = proofed();
  app.ui_state.proof_colors = true;
  const std::vector<std::uint8_t> working = proofed();
  app.ui_state.proof_setup.target = cms::ProofTarget::protanopia();
  EXPECT_EQ(DisplayViews::of(app).setup.target, cms::ProofTarget::protanopia());
  const std::vector<std::uint8_t> protanopia = proofed();
  EXPECT_EQ(plain, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 160, 40, 255}));
  EXPECT_NE(protanopia, working) << "red and green seen as a protanope sees them";
  EXPECT_NE(protanopia, plain);
}

TEST(RenderWorker, WaitingJobsByBacklog) {
  // Three jobs while the first renders: the canvas's worker renders only the third, the thumbnails'
  // all three in turn. What was to follow each job is done for every one, those replaced before the
  // newer one.
  struct Case {
    render_worker::Backlog backlog;
    std::vector<std::uint64_t> rendered;
  };
  for (const Case& c : {Case{render_worker::Backlog::newest, {1, 4}}, Case{render_worker::Backlog::every, {1, 2, 3, 4}}}) {
    const std::string name = c.backlog == render_worker::Backlog::newest ? "newest" : "every";
    Gate gate;
    std::optional<Worker> w = Worker::spawn(RepaintHandle(), gate.fn(), c.backlog);
    ASSERT_TRUE(w);
    std::mutex m;
    std::vector<std::uint64_t> followed;
    const auto followed_by = [&](std::uint64_t seq) {
      Job j = job(seq);
      j.after = [&m, &followed, seq] {
        std::lock_guard lock(m);
        followed.push_back(seq);
      };
      return j;
    };
    w->submit(followed_by(1));
    gate.wait_started(1);
    w->submit(followed_by(2));
    w->submit(followed_by(3));
    w->submit(followed_by(4));
    gate.release();
    std::vector<std::uint64_t> answered;
    for (std::size_t i = 0; i < c.rendered.size(); ++i) {
      const auto done = next_done(*w);
      ASSERT_TRUE(done) << name;
      answered.push_back(done->seq);
      EXPECT_EQ(done->image.width, 4u) << name;
      EXPECT_GE(done->ms, 0.0) << name;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(w->try_receive()) << name;
    w.reset();
    EXPECT_EQ(answered, c.rendered) << name;
    EXPECT_EQ(gate.rendered, c.rendered) << name;
    EXPECT_EQ(followed, (std::vector<std::uint64_t>{1, 2, 3, 4})) << name;
  }
}

// Work posted to the worker is done at once when no job waits, and else before the job handed over
// after it, on the worker's thread (the rest of a story set after an image drew it in part).
TEST(RenderWorker, WorkPostedIsDoneWhenIdleAndBeforeTheNextJob) {
  Gate gate;
  std::optional<Worker> w = Worker::spawn(RepaintHandle(), gate.fn());
  ASSERT_TRUE(w);
  std::mutex m;
  std::vector<std::string> order;
  const auto note = [&](std::string what) {
    std::lock_guard lock(m);
    order.push_back(std::move(what));
  };
  const auto noted = [&] {
    std::lock_guard lock(m);
    return order.size();
  };
  const std::thread::id here = std::this_thread::get_id();
  std::atomic<bool> on_worker = true;
  w->post([&] {
    if (std::this_thread::get_id() == here) on_worker = false;
    note("idle");
  });
  for (int i = 0; i < kWaits && noted() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  w->submit(job(1));
  gate.wait_started(1);
  w->post([&] { note("posted"); });
  Job second = job(2);
  second.finish = [&](Rendered&) { note("job 2"); };
  w->submit(std::move(second));
  gate.release();
  ASSERT_TRUE(next_done(*w));
  ASSERT_TRUE(next_done(*w));
  w.reset();
  EXPECT_TRUE(on_worker);
  EXPECT_EQ(order, (std::vector<std::string>{"idle", "posted", "job 2"}));
}

// A job's ten rows in bands of three (the last of one row), each rendered by whichever thread takes
// it, the handing thread from the top and the job's thread from the bottom: the handing thread
// collects them from the top as they are rendered, each once and in order, however the two threads
// shared them. Each pixel's bytes here are its row's number.
TEST(RenderWorker, BandsAreCollectedInOrderWhoeverRendersThem) {
  using render_worker::Bands;
  const auto rows_of = [](const Bands::Band& b) {
    Rendered r;
    r.width = 2;
    r.height = b.rows;
    for (std::uint32_t y = 0; y < b.rows; ++y) r.pixels.insert(r.pixels.end(), 8, static_cast<std::uint8_t>(b.from + y));
    return r;
  };
  std::vector<std::uint8_t> collected;
  const auto collect = [&](Bands& bands) {
    std::vector<std::size_t> got;
    for (auto& [band, drawn] : bands.collect()) {
      got.push_back(band.index);
      collected.insert(collected.end(), drawn.pixels.begin(), drawn.pixels.end());
    }
    return got;
  };
  Bands bands(2, 10, 3);
  ASSERT_EQ(bands.count(), 4u);
  // The handing thread renders the first band; the job's thread is on the last when the handing
  // thread renders the second, collected at once; the third, which the job's thread comes to next,
  // waits to be collected with the last.
  const std::optional<Bands::Band> first = bands.take();
  ASSERT_TRUE(first);
  bands.put(*first, rows_of(*first));
  EXPECT_EQ(collect(bands), (std::vector<std::size_t>{0}));
  EXPECT_EQ(bands.collected_rows(), 3u);
  std::mutex m;
  std::condition_variable cv;
  bool last_taken = false, second_in = false;
  std::vector<std::size_t> by_worker;  // read after the join
  std::thread worker([&] {
    bands.render_rest([&](const Bands::Band& b) {
      by_worker.push_back(b.index);
      if (b.index == 3) {
        std::unique_lock lock(m);
        last_taken = true;
        cv.notify_all();
        cv.wait(lock, [&] { return second_in; });
      }
      return rows_of(b);
    });
  });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return last_taken; });
  }
  const std::optional<Bands::Band> second = bands.take();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->index, 1u);
  bands.put(*second, rows_of(*second));
  EXPECT_EQ(collect(bands), (std::vector<std::size_t>{1}));
  EXPECT_EQ(bands.collected_rows(), 6u);
  EXPECT_FALSE(bands.all_collected());
  {
    std::lock_guard lock(m);
    second_in = true;
  }
  cv.notify_all();
  worker.join();
  EXPECT_EQ(by_worker, (std::vector<std::size_t>{3, 2}));
  EXPECT_TRUE(bands.all_taken());
  EXPECT_FALSE(bands.take());
  EXPECT_FALSE(bands.take_last());
  EXPECT_TRUE(bands.wait_rendered(std::chrono::steady_clock::now()));
  EXPECT_EQ(collect(bands), (std::vector<std::size_t>{2, 3}));
  EXPECT_TRUE(bands.all_collected());
  EXPECT_EQ(bands.collected_rows(), 10u);
  std::vector<std::uint8_t> rows;
  for (std::uint8_t y = 0; y < 10; ++y) rows.insert(rows.end(), 8, y);
  EXPECT_EQ(collected, rows);
}

// The page images and thumbnails render a few steps of niceness below the thread that starts their
// worker, counted from its own (a program started under nice keeps its order), not at a fixed value.
TEST(RenderWorker, RendersFewStepsBelowItsStarter) {
  const auto niceness = [] {
    errno = 0;
    const int n = getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    return errno == 0 ? n : -100;
  };
  const int starter = niceness();
  std::optional<int> worker;
  {
    std::optional<Worker> w = Worker::spawn(RepaintHandle(), [&](const Job& j) {
      worker = niceness();
      Rendered r;
      r.width = j.width;
      r.height = j.height;
      r.pixels.assign(std::size_t(r.width) * r.height * 4, 0);
      return r;
    });
    ASSERT_TRUE(w);
    w->submit(job(1));
    ASSERT_TRUE(next_done(*w));
  }
  ASSERT_NE(starter, -100);
  EXPECT_EQ(worker, std::min(starter + render_worker::kRenderNiceness, 19));
}

// Running out of memory in a render is not a failed render to carry on from: it ends the program.
TEST(RenderWorkerDeathTest, RunningOutOfMemoryEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::optional<Worker> w =
            Worker::spawn(RepaintHandle(), [](const Job&) -> Rendered { throw std::bad_alloc(); });
        w->submit(job(1));
        for (int i = 0; i < kWaits; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      },
      "");
}

TEST(RenderWorker, EndedThreadsAndDroppingMidRender) {
  // A render that fails ends the thread; a job submitted after is dropped without a word.
  Gate failing;
  failing.fail = true;
  failing.release();
  std::optional<Worker> w = Worker::spawn(RepaintHandle(), failing.fn());
  ASSERT_TRUE(w);
  w->submit(job(1));
  for (int i = 0; i < kWaits && !w->ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(w->ended());
  w->submit(job(2));
  EXPECT_FALSE(w->try_receive());
  w.reset();

  // Dropped while a render runs: the render ends first (the drop waits for it), its image goes
  // nowhere, and the thread is gone when the drop returns.
  Gate gate;
  w = Worker::spawn(RepaintHandle(), gate.fn());
  w->submit(job(7));
  gate.wait_started(1);
  w->submit(job(8));  // waiting: dropped with the worker
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gate.release();
  });
  w.reset();
  opener.join();
  EXPECT_EQ(gate.rendered, std::vector<std::uint64_t>{7});
}

// ---- The page image of a pane ----

json::Value params(std::string_view text) { return *json::parse(text); }

// A canvas of 400 × 300 page area (below the rulers) over three Letter spreads, the first holding a
// rectangle and a text frame.
struct ImageFixture {
  Session session;
  DesignApp app{session, Services{}};
  testing::Harness h{{640, 480}};
  Rect region{{0, 0}, {415, 315}};
  Gate gate;
  bool sync = false;
  std::uint64_t rect_id = 0, frame_id = 0, story_id = 0, far_id = 0;
  std::vector<RecordingPainter::Op> ops;

  explicit ImageFixture(bool sync_render = false, bool gated = true) : sync(sync_render) {
    app.hooks.getenv = sync_render ? +[](const char* name) -> const char* {
      return std::string_view(name) == "QUORVEL_SYNC_RENDER" ? "1" : nullptr;
    }
    : +[](const char*) -> const char* { return nullptr; };
    if (gated) app.panes.canvas.page().worker_render = gate.fn();
    run("file.new", R"({"width": 612, "height": 792, "pages": 3, "facingPages": false})");
    rect_id = *run("frame.create", R"({"rect": [72, 72, 200, 160], "content": "unassigned"})").find("id")->as_u64();
    run("object.fill", R"({"swatch": "[Black]"})");
    const json::Value made = run("frame.create", R"({"rect": [72, 300, 500, 700], "content": "text", "text": "Page images are patched where an edit damaged them, and rendered whole otherwise."})");
    frame_id = *made.find("id")->as_u64();
    story_id = *made.find("story")->as_u64();
    far_id = *run("frame.create", R"({"spread": 2, "rect": [100, 100, 300, 300], "content": "unassigned"})").find("id")->as_u64();
    run("selection.set", R"({"ids": []})");
  }
  // The worker ends before the gate it may be rendering through goes.
  ~ImageFixture() {
    gate.release();
    app.panes.canvas.page().worker.reset();
  }

  json::Value run(std::string_view name, std::string_view text) {
    auto r = app.run(name, params(text));
    EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error());
    return r ? *r : json::Value();
  }
  void frame() {
    RecordingPainter p;
    h.frame([&](Context& ctx, Rect) { show_with(app, ctx, region, p); });
    ops = p.ops();
  }
  PageTexture& t() { return app.panes.canvas.page(); }
  // Frames until the texture shows the document's revision with no patch pending.
  void settle() {
    for (int i = 0; i < kWaits && (t().pending_patch || t().current->revision != session.active_doc()->revision); ++i) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(t().pending_patch);
  }
  View& view() { return *app.view_mut(); }
  // The text frame at 70 % in the canvas's top-left corner, its text as eleven paragraphs, the caret
  // after the first one's second character.
  void eleven_paragraphs_at_70() {
    set_zoom(app, 0.7);
    view().origin = {-244, 290};
    app.panes.canvas.stale = true;
    const std::string story = std::to_string(story_id);
    const auto caret = [&](int at) {
      run("text.select", R"({"story": )" + story + R"(, "anchor": )" + std::to_string(at) + R"(, "focus": )" +
                             std::to_string(at) + "}");
    };
    caret(0);
    run("text.insert", R"({"text": "One.\nTwo.\nThree.\nFour.\nFive.\nSix.\nSeven.\nEight.\nNine.\nTen.\n"})");
    caret(2);
  }
  // The eleven paragraphs at 70 % drawn and settled, the worker rendering for real and given the patches
  // of over 25,000 pixels (a typed character's has about 10,000, a break's in the first line about
  // 50,000).
  void eleven_paragraphs_patched_by_the_worker() {
    gate.real = true;
    gate.release();
    frame();
    eleven_paragraphs_at_70();
    frame();
    settle();
    t().worker_patch_pixels = 25'000;
  }
  // A text frame of 256 × 24 points with its top-left corner at `x`, `y` on the spread `spread`: its id.
  std::uint64_t small_text_frame(int spread, int x, int y) {
    const std::string rect = "[" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(x + 256) + ", " +
                             std::to_string(y + 24) + "]";
    return *run("frame.create", R"({"spread": )" + std::to_string(spread) + R"(, "rect": )" + rect + R"(, "content": "text"})")
                .find("id")
                ->as_u64();
  }
  // `frames` threaded in order, a story of 220 sentences typed into the first, the caret at its 30th
  // character.
  void thread_and_fill(const std::vector<std::uint64_t>& frames) {
    for (std::size_t i = 1; i < frames.size(); ++i)
      run("text.thread", R"({"from": )" + std::to_string(frames[i - 1]) + R"(, "to": )" + std::to_string(frames[i]) + "}");
    run("selection.set", R"({"ids": []})");
    run("text.placeCaret", R"({"frame": )" + std::to_string(frames[0]) + R"(, "point": [50, 40]})");
    const StoryId story = session.active_doc()->selection.text->story;
    std::string text;
    for (int p = 0; p < 220; ++p) text += "Words set in small frames, one after another, flowing on. ";
    run("text.insert", R"({"text": ")" + text + R"("})");
    run("text.select", R"({"story": )" + std::to_string(story.value) + R"(, "anchor": 30, "focus": 30})");
  }
  std::vector<const RecordingPainter::Quad*> quads() const {
    std::vector<const RecordingPainter::Quad*> out;
    for (const auto& op : ops) {
      if (const auto* q = std::get_if<RecordingPainter::Quad>(&op)) out.push_back(q);
    }
    return out;
  }
  // The screen point where a texture quad puts its texture's top-left corner (uv 0, 0), from its
  // corners and texture coordinates: the quad may cover a part of its texture only.
  static Pos2 texture_corner(const RecordingPainter::Quad& q) {
    const float sx = (q.corners[2].x - q.corners[0].x) / (q.uv[2].x - q.uv[0].x);
    const float sy = (q.corners[2].y - q.corners[0].y) / (q.uv[2].y - q.uv[0].y);
    return {q.corners[0].x - q.uv[0].x * sx, q.corners[0].y - q.uv[0].y * sy};
  }
  // Pans the view by screen points (the document moves the other way).
  void pan(double dx, double dy) {
    view().origin.first += dx / view().zoom;
    view().origin.second += dy / view().zoom;
  }
  // Frames until the worker's image is shown.
  bool until_received(std::uint64_t n) {
    for (int i = 0; i < kWaits && t().counts.received < n; ++i) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return t().counts.received >= n;
  }
  // The texture's pixels against a whole render of what it shows now: the pixels that differ (inside
  // `within` when given). With `apart`, the render composes in a cache of its own, leaving the
  // session's as the canvas left it.
  std::size_t differing(std::optional<PageTexture::Fresh> within = std::nullopt, bool apart = false) {
    const auto& textures = dynamic_cast<const MemoryTextures&>(h.ctx().textures());
    const ColorImage* img = textures.image(t().texture);
    const DocState& s = *session.active_doc();
    const tools::CanvasLayout layout = tools::CanvasLayout::make(*s.document, s.show_parents);
    std::optional<Job> j = render_texture(app, layout.slots, *t().current);
    if (apart) j->cache = std::make_shared<compose::cache::Cache>();
    Renderer fresh;
    Rendered whole = render_worker::render(fresh, *j);
    DisplayViews::of(app).apply(whole);
    EXPECT_EQ(img->width, whole.width);
    EXPECT_EQ(img->height, whole.height);
    // Row by row: a row's pixels inside `within` compared as one run of bytes, and walked pixel by
    // pixel only when they differ (nearly every row is equal, and the image is a million pixels).
    const std::size_t width = img->width, pixels = std::min(img->pixels.size(), whole.pixels.size() / 4);
    const auto* texture = reinterpret_cast<const std::uint8_t*>(img->pixels.data());
    std::size_t n = 0;
    for (std::size_t y = 0; width > 0 && y * width < pixels; ++y) {
      if (within && (y < within->y0 || y >= within->y1)) continue;
      const std::size_t row = y * width, end = std::min(width, pixels - row);
      const std::size_t x0 = within ? std::min<std::size_t>(within->x0, end) : 0;
      const std::size_t x1 = within ? std::min<std::size_t>(within->x1, end) : end;
      if (x0 >= x1) continue;
      const std::size_t at = (row + x0) * 4;
      if (std::memcmp(texture + at, whole.pixels.data() + at, (x1 - x0) * 4) == 0) continue;
      for (std::size_t x = x0; x < x1; ++x) {
        n += std::memcmp(texture + (row + x) * 4, whole.pixels.data() + (row + x) * 4, 4) != 0;
      }
    }
    return n;
  }
};

// The page image lets a keystroke write in place over the state it shows, and over a later state
// that shares nothing with it. While it still shows a state an earlier write wrote over (keys typed
// faster than the frames show them), it reads that state through the write's note: a write of the
// same story keeps the note (carried on when the text shown shares the text written), one of another
// story would replace it. A state shown sharing the text written is never written over without a
// note for it, nor while a job reads it.
TEST(PageImage, AWriteInPlaceLeavesTheNoteOfTheStateShown) {
  using Kept = WriteInPlaceViews;
  const auto doc_with = [](std::string_view text) {
    Document d;
    d.stories.insert_or_assign(StoryId{1}, share(Story::with_text(StoryId{1}, std::string(text), ParaFormat{})));
    return std::make_shared<const Document>(std::move(d));
  };
  const DocPtr shown = doc_with("written over once"), later = doc_with("a copy made after it");
  // A later state whose story shares the text shown (written over once, a second key to come).
  const DocPtr sharing = std::make_shared<const Document>(*shown);
  const auto note = [](const DocPtr& of, std::uint64_t story) {
    return std::optional(DocState::WrittenOver{of, StoryId{story}, 0, 1, "W"});
  };
  struct Case {
    const char* what;
    DocPtr now;
    std::optional<DocState::WrittenOver> note;
    bool job = false;
    std::optional<Kept> holds;
  };
  const Case cases[] = {
      {"the state shown itself", shown, std::nullopt, false, Kept{1, false}},
      {"a later state, no note pending", later, std::nullopt, false, Kept{0, false}},
      {"the shown state's note, kept", later, note(shown, 1), false, Kept{0, true}},
      {"the shown state's note, another story written", later, note(shown, 2), false, std::nullopt},
      {"a note for a state not shown", later, note(later, 1), false, Kept{0, false}},
      {"a shared text and no note", sharing, std::nullopt, false, std::nullopt},
      {"a shared text, a note for another story", sharing, note(shown, 2), false, std::nullopt},
      {"a shared text, the note carried on", sharing, note(shown, 1), false, Kept{0, true}},
      {"a job reading the state shown", sharing, note(shown, 1), true, std::nullopt},
  };
  for (const Case& c : cases) {
    DocState state(Document{}, std::nullopt);
    PageTexture t;
    t.shown = shown;
    state.document = c.now;
    state.written_over = c.note;
    if (c.job) {
      t.pending_patch.emplace();
      t.pending_patch->snapshot = shown;
    }
    EXPECT_EQ(canvas::write_in_place_holds(t, state, StoryId{1}), c.holds) << c.what;
  }
  DocState state(Document{}, std::nullopt);
  PageTexture t;
  state.document = shown;
  state.written_over = DocState::WrittenOver{std::weak_ptr<const Document>{}, StoryId{1}, 0, 1, "W"};
  EXPECT_EQ(canvas::write_in_place_holds(t, state, StoryId{1}), (Kept{0, false})) << "nothing shown";
}

// The composition a patch owes is owed for the document it drew, not for whatever document comes to
// stand at that document's address once it is freed: a keystroke into a new document made there was
// refused its write in place, as though the old one's story were still to be set whole.
TEST(PageImage, AnOwedCompositionIsNotTakenForADocumentMadeWhereAFreedOneWas) {
  const auto with_story = [] {
    Document d;
    d.stories.insert_or_assign(StoryId{1}, share(Story::with_text(StoryId{1}, "typed", ParaFormat{})));
    return d;
  };
  // Both documents in the same storage, the first ended before the second is made: the address is
  // reused whatever the allocator (or the sanitizer's quarantine) would do.
  alignas(Document) std::byte storage[sizeof(Document)];
  const auto in_storage = [&] {
    return std::shared_ptr<const Document>(new (storage) Document(with_story()), [](const Document* d) { d->~Document(); });
  };
  PageTexture t;
  DocPtr first = in_storage();
  t.whole_owed = PageTexture::WholeOwed{first, StoryId{1}, std::make_shared<std::atomic<int>>(PageTexture::WholeOwed::kWaiting)};
  DocState state(Document{}, std::nullopt);
  state.document = first;
  EXPECT_FALSE(canvas::write_in_place_holds(t, state, StoryId{1})) << "owed for the document itself";
  state.document.reset();
  first.reset();
  const DocPtr second = in_storage();
  ASSERT_EQ(static_cast<const void*>(second.get()), static_cast<const void*>(storage));
  state.document = second;
  EXPECT_EQ(canvas::write_in_place_holds(t, state, StoryId{1}), (WriteInPlaceViews{0, false}));
  EXPECT_FALSE(t.whole_owed->of(second));
  state.document.reset();
}

TEST(PageImage, ScrollsWithinAndPastTheMargin) {
  ImageFixture f;
  f.frame();
  ASSERT_TRUE(f.t().texture);
  EXPECT_EQ(f.t().counts.full, 1u);  // the first texture at once, worker or not
  ASSERT_TRUE(f.t().current);
  const TextureParams first = *f.t().current;
  // The texture reaches a quarter of the canvas beyond each edge, in whole pixels.
  EXPECT_EQ(first.width, 600u);
  EXPECT_EQ(first.height, 450u);
  ASSERT_EQ(f.quads().size(), 1u);
  const Xf xf = Xf::of(f.view(), *f.app.panes.canvas_rect);
  const auto near = [](Pos2 a, Pos2 b) { return std::abs(a.x - b.x) < 1e-3f && std::abs(a.y - b.y) < 1e-3f; };
  EXPECT_TRUE(near(ImageFixture::texture_corner(*f.quads()[0]), xf.to_screen(first.origin)));
  EXPECT_TRUE(near(ImageFixture::texture_corner(*f.quads()[0]), Pos2{15 - 100, 15 - 75}));

  // Inside the margin: nothing to do.
  f.pan(60, -40);
  f.frame();
  EXPECT_EQ(f.t().counts.submitted, 0u);
  // Exactly the margin (the current texture has half a point of tolerance): still covered.
  f.pan(40, -35);
  f.frame();
  EXPECT_EQ(f.t().counts.submitted, 0u);
  EXPECT_EQ(f.t().counts.full, 1u);

  // Past it: one job for the worker, the old texture shown moved meanwhile.
  f.pan(30, 0);
  f.frame();
  EXPECT_EQ(f.t().counts.submitted, 1u);
  ASSERT_TRUE(f.t().pending);
  EXPECT_EQ(f.t().current->origin, first.origin);
  const Xf moved = Xf::of(f.view(), *f.app.panes.canvas_rect);
  EXPECT_TRUE(near(ImageFixture::texture_corner(*f.quads()[0]), moved.to_screen(first.origin)));
  // The job waited for covers the canvas: no second one.
  f.frame();
  EXPECT_EQ(f.t().counts.submitted, 1u);
  // A pending job has no tolerance: a quarter point past what it covers asks again.
  f.pan(100 + 0.25, 0);
  f.frame();
  EXPECT_EQ(f.t().counts.submitted, 2u);

  f.gate.release();
  ASSERT_TRUE(f.until_received(1));
  EXPECT_FALSE(f.t().pending);
  EXPECT_NE(f.t().current->origin, first.origin);
  EXPECT_EQ(f.gate.rendered.back(), f.t().jobs);  // the newest job's image
}

// At one texel a pixel the page image is drawn over the box of its texels that are not clear, the
// same texel on each pixel as the whole quad gives: every texel outside it is zero, each of its edges
// has one that is not, and a patch keeps the box holding what it wrote.
TEST(PageImage, DrawnOverItsTexelsThatAreNotClear) {
  ImageFixture f(true);
  f.frame();
  ASSERT_TRUE(f.t().current && f.t().ink);
  const auto& textures = dynamic_cast<const MemoryTextures&>(f.h.ctx().textures());
  // Scanned whole, the box is tight; widened by a patch's rectangle, it holds what is inked.
  const auto check = [&](const char* when, bool tight) {
    SCOPED_TRACE(when);
    const ColorImage* img = textures.image(f.t().texture);
    ASSERT_TRUE(img);
    const PageTexture::Fresh ink = *f.t().ink;
    ASSERT_LT(ink.x0, ink.x1);
    ASSERT_LT(ink.y0, ink.y1);
    ASSERT_LT(ink.x1 - ink.x0, img->width);  // the canvas around the spreads is left out
    bool top = false, bottom = false, left = false, right = false;
    for (std::uint32_t y = 0; y < img->height; ++y) {
      for (std::uint32_t x = 0; x < img->width; ++x) {
        const Color32 c = img->pixels[std::size_t(y) * img->width + x];
        const bool inked = (c.r | c.g | c.b | c.a) != 0;
        if (!inked) continue;
        ASSERT_TRUE(x >= ink.x0 && x < ink.x1 && y >= ink.y0 && y < ink.y1) << x << ", " << y;
        top |= y == ink.y0;
        bottom |= y + 1 == ink.y1;
        left |= x == ink.x0;
        right |= x + 1 == ink.x1;
      }
    }
    if (tight) {
      EXPECT_TRUE(top && bottom && left && right);
    }
    ASSERT_EQ(f.quads().size(), 1u);
    const RecordingPainter::Quad& q = *f.quads()[0];
    const Xf xf = Xf::of(f.view(), *f.app.panes.canvas_rect);
    const Pos2 corner = xf.to_screen(f.t().current->origin);
    EXPECT_EQ(q.corners[0], (Pos2{corner.x + ink.x0, corner.y + ink.y0}));
    EXPECT_EQ(q.corners[2], (Pos2{corner.x + ink.x1, corner.y + ink.y1}));
    EXPECT_FLOAT_EQ(q.uv[0].x * img->width, ink.x0);
    EXPECT_FLOAT_EQ(q.uv[2].y * img->height, ink.y1);
  };
  check("whole", true);
  // A frame moved onto the pasteboard past the pages: its patch widens the box.
  const PageTexture::Fresh before = *f.t().ink;
  f.run("transform.move", R"({"ids": [)" + std::to_string(f.rect_id) + R"(], "dx": -150, "dy": 0})");
  f.frame();
  EXPECT_GE(f.t().counts.patches, 1u);
  EXPECT_LT(f.t().ink->x0, before.x0);
  check("patched", false);
}

// The worker's image reaches the texture in bands of rows, a few a frame, into a second texture:
// until the last band is in, the frame draws the old texture where it was; then the new one, the
// very image the worker rendered; a job asked for meanwhile drops the bands of the one before.
TEST(PageImage, TheWorkersImageArrivesInBands) {
  ImageFixture f(false, false);
  f.t().upload_band_bytes = 600 * 4 * 100;  // 100 of the 450 rows a frame
  f.frame();
  const TextureId first = f.t().texture;
  const TextureParams before = *f.t().current;
  f.pan(0, 500);
  f.frame();
  ASSERT_TRUE(f.t().pending);
  for (int i = 0; i < kWaits && !f.t().arriving; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    f.frame();
  }
  ASSERT_TRUE(f.t().arriving) << "the worker's image never came";
  // Every band is handed over from the one buffer, not from pixels allocated for it.
  const Color32* const band_pixels = f.t().band.pixels.data();
  for (int band = 1; band < 5; ++band) {
    EXPECT_EQ(f.t().arriving->rows, 100u * band);
    EXPECT_EQ(f.t().band.pixels.data(), band_pixels) << "band " << band;
    EXPECT_EQ(f.t().counts.received, 0u);
    EXPECT_EQ(f.t().current->origin, before.origin) << "band " << band;
    ASSERT_EQ(f.quads().size(), 1u);
    EXPECT_EQ(f.quads()[0]->texture, first) << "band " << band << ": a texture drawn before all of it came";
    f.frame();
  }
  EXPECT_FALSE(f.t().arriving);
  EXPECT_FALSE(f.t().pending);
  EXPECT_EQ(f.t().counts.received, 1u);
  EXPECT_NE(f.t().current->origin, before.origin);
  ASSERT_EQ(f.quads().size(), 1u);
  EXPECT_EQ(f.quads()[0]->texture, f.t().texture);
  EXPECT_EQ(f.t().back, first);  // kept for the next image
  EXPECT_EQ(f.differing(), 0u) << "the bands do not make up the image";

  // Another job while bands come: they go, and the newer image comes whole in its own bands.
  f.pan(0, 500);
  f.frame();
  for (int i = 0; i < kWaits && !f.t().arriving; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    f.frame();
  }
  ASSERT_TRUE(f.t().arriving);
  f.pan(0, 500);
  f.frame();  // asks for the newer image
  const std::uint64_t dropped = f.t().arriving->seq;
  ASSERT_TRUE(f.t().pending);
  EXPECT_NE(f.t().pending->id, dropped);
  f.frame();
  EXPECT_TRUE(!f.t().arriving || f.t().arriving->seq != dropped);
  ASSERT_TRUE(f.until_received(2));
  EXPECT_EQ(f.t().counts.received, 2u);
  EXPECT_EQ(f.differing(), 0u);
}

// The worker draws into the pixels given back to it, whatever they held, as into fresh ones: a buffer
// large enough is drawn into (its storage is the next image's), a smaller one is not, and the pixels
// are those of a renderer that was given none, in the round after as well.
TEST(RenderWorker, DrawsIntoThePixelsGivenBackAsIntoFreshOnes) {
  ImageFixture f(true);
  f.frame();
  const DocState& s = *f.session.active_doc();
  const tools::CanvasLayout layout = tools::CanvasLayout::make(*s.document, s.show_parents);
  const std::optional<Job> j = render_texture(f.app, layout.slots, *f.t().current);
  ASSERT_TRUE(j);
  Renderer fresh;
  const Rendered want = render_worker::render(fresh, *j);
  const std::size_t bytes = want.pixels.size();
  ASSERT_GT(bytes, 0u);
  struct Case {
    std::size_t given;  // bytes of the buffer given back, each 0xA5
    bool drawn_into;
  };
  for (const Case& c : {Case{0, false}, Case{16, false}, Case{bytes, true}, Case{bytes * 2, true}}) {
    std::optional<Worker> w = Worker::spawn(RepaintHandle());
    ASSERT_TRUE(w);
    Rendered old;
    old.pixels.assign(c.given, 0xA5);
    const std::uint8_t* given = old.pixels.data();
    w->give_back(std::move(old));
    EXPECT_TRUE(old.pixels.empty());
    for (int round = 0; round < 2; ++round) {
      Job next = *j;
      next.seq = std::uint64_t(round) + 1;
      w->submit(std::move(next));
      std::optional<render_worker::Done> d = next_done(*w);
      ASSERT_TRUE(d) << c.given;
      EXPECT_EQ(d->image.width, want.width);
      EXPECT_EQ(d->image.height, want.height);
      EXPECT_TRUE(d->image.pixels == want.pixels) << c.given << " round " << round;
      if (round == 0) {
        EXPECT_EQ(d->image.pixels.data() == given, c.drawn_into) << c.given;
      } else {
        EXPECT_EQ(d->image.pixels.data(), given) << c.given << ": the first image's storage";
      }
      // Given back dirty: the next round draws into what this one drew.
      std::fill(d->image.pixels.begin(), d->image.pixels.end(), std::uint8_t{0x5A});
      given = d->image.pixels.data();
      w->give_back(std::move(d->image));
    }
  }
}

// The page image gives the worker's images back once they are in the texture: the next image the
// worker renders comes in the storage of the last, and the texture is still the page a whole render
// draws.
TEST(PageImage, TheWorkersImagesGoBackToIt) {
  ImageFixture f(false, false);
  f.t().upload_band_bytes = 600 * 4 * 100;  // in bands over several frames, so that each is seen arriving
  f.frame();
  const std::uint8_t* storage = nullptr;
  for (std::uint64_t n = 1; n <= 3; ++n) {
    f.pan(0, 500);
    f.frame();
    ASSERT_TRUE(f.t().pending) << n;
    for (int i = 0; i < kWaits && !f.t().arriving; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      f.frame();
    }
    ASSERT_TRUE(f.t().arriving) << n;
    if (storage) {
      EXPECT_EQ(f.t().arriving->image.pixels.data(), storage) << "image " << n << " in fresh memory";
    }
    storage = f.t().arriving->image.pixels.data();
    ASSERT_TRUE(f.until_received(n));
    EXPECT_EQ(f.differing(), 0u) << n;
  }
}

// A document opened in the background gets its first image from the worker, also when another
// document's texture is shown: the frame renders nothing of it at once and draws no other document's
// pixels meanwhile, only its page blank in the paper's white; once the image comes it is shown in
// the page's place, and edits go on as for any document.
TEST(PageImage, ADocumentOpenedInTheBackgroundGetsItsFirstImageFromTheWorker) {
  ImageFixture f;
  f.frame();
  ASSERT_EQ(f.t().counts.full, 1u);
  const std::uint64_t first_uid = f.session.active_doc()->uid;
  f.run("file.new", R"({"width": 612, "height": 792, "pages": 1})");
  const std::uint64_t opened = f.session.active_doc()->uid;
  ASSERT_NE(opened, first_uid);
  f.t().first_on_worker = opened;
  f.frame();
  EXPECT_EQ(f.t().counts.full, 1u) << "the opened document's first image was rendered in the frame";
  EXPECT_EQ(f.t().counts.submitted, 1u);
  EXPECT_TRUE(f.quads().empty()) << "the other document's texture was drawn over the opened one";
  // The page's box on the screen: the document is fitted, its one page filling the spread's box.
  const auto white_pages = [&] {
    std::vector<Rect> found;
    for (const auto& op : f.ops) {
      const auto* r = std::get_if<RecordingPainter::RectOp>(&op);
      if (r && r->fill == Color32::white() && r->rect.width() > 1 && r->rect.height() > 1) found.push_back(r->rect);
    }
    return found;
  };
  const std::vector<Rect> blank = white_pages();
  ASSERT_EQ(blank.size(), 1u) << "the opened document's page was not shown blank";
  EXPECT_EQ(f.app.frame_state.blank_pages_frame, std::optional<std::uint64_t>(f.app.frame_state.frames));
  EXPECT_TRUE(f.app.panes.canvas_rect->intersects(blank[0]));
  EXPECT_NEAR(blank[0].width() / blank[0].height(), 612.0 / 792.0, 0.01);
  f.frame();
  EXPECT_EQ(f.t().counts.submitted, 1u);  // waited for, not asked again
  f.gate.release();
  ASSERT_TRUE(f.until_received(1));
  EXPECT_EQ(f.t().current->uid, opened);
  EXPECT_FALSE(f.t().first_on_worker);
  ASSERT_EQ(f.quads().size(), 1u);
  EXPECT_TRUE(white_pages().empty()) << "the page was shown blank over its image";
  EXPECT_EQ(f.t().counts.full, 1u);
}

// A page gone to far from the texture, whose image the worker renders, shows blank in the paper's white
// under the old texture meanwhile, not as the pasteboard's grey; once its image comes nothing blank is
// drawn. Within the texture's margin nothing blank is drawn either.
TEST(PageImage, APageTheTextureDoesNotHoldShowsBlankUntilItsImageComes) {
  ImageFixture f;
  const auto white_pages = [&] {
    std::vector<std::size_t> found;  // places in the frame's ops
    for (std::size_t i = 0; i < f.ops.size(); ++i) {
      const auto* r = std::get_if<RecordingPainter::RectOp>(&f.ops[i]);
      if (r && r->fill == Color32::white() && r->rect.width() > 1 && r->rect.height() > 1) found.push_back(i);
    }
    return found;
  };
  const auto quad_at = [&] {
    for (std::size_t i = 0; i < f.ops.size(); ++i) {
      if (std::holds_alternative<RecordingPainter::Quad>(f.ops[i])) return i;
    }
    return f.ops.size();
  };
  f.frame();
  ASSERT_EQ(f.t().counts.full, 1u);
  EXPECT_TRUE(white_pages().empty());
  f.pan(60, -40);  // inside the margin
  f.frame();
  EXPECT_EQ(f.t().counts.submitted, 0u);
  EXPECT_TRUE(white_pages().empty()) << "pages drawn blank under a texture that covers the canvas";

  go_to_page(f.app, 2);
  f.frame();
  ASSERT_EQ(f.t().counts.submitted, 1u);
  ASSERT_TRUE(f.t().pending);
  const std::vector<std::size_t> blank = white_pages();
  ASSERT_FALSE(blank.empty()) << "the page gone to showed the pasteboard until its image came";
  const auto* page = std::get_if<RecordingPainter::RectOp>(&f.ops[blank[0]]);
  EXPECT_TRUE(f.app.panes.canvas_rect->intersects(page->rect));
  EXPECT_NEAR(page->rect.width() / page->rect.height(), 612.0 / 792.0, 0.01);
  ASSERT_LT(quad_at(), f.ops.size());
  EXPECT_LT(blank.back(), quad_at()) << "the blank pages were drawn over the texture";
  EXPECT_FALSE(f.app.frame_state.blank_pages_frame) << "a first image's wait, which screenshots wait on";

  f.gate.release();
  ASSERT_TRUE(f.until_received(1));
  f.frame();
  EXPECT_TRUE(white_pages().empty()) << "the page was shown blank over its image";
  EXPECT_EQ(f.quads().size(), 1u);
}

// The first frame of a document shows its own page rendered, also when the texture shows another
// document at another zoom: the frame renders it rather than stretching the other's pixels over it
// while the worker renders.
TEST(PageImage, ADocumentShownFirstAfterAnotherAtAnotherZoomIsRenderedInItsFrame) {
  ImageFixture f;
  f.frame();
  ASSERT_EQ(f.t().counts.full, 1u);
  const double zoom = f.t().current->zoom;
  f.run("file.new", R"({"width": 300, "height": 200, "pages": 1})");
  const std::uint64_t shown = f.session.active_doc()->uid;
  f.frame();
  ASSERT_GT(std::abs(f.t().current->zoom - zoom), 0.01);
  EXPECT_EQ(f.t().counts.full, 2u);
  EXPECT_EQ(f.t().counts.submitted, 0u);
  EXPECT_EQ(f.t().current->uid, shown);
  EXPECT_EQ(f.quads().size(), 1u);
  EXPECT_EQ(f.differing(), 0u);
}

// What the start screen makes ahead is what the first document's first image is made in: the texture
// of the canvas's size, written once already, and the image's buffer, so that the frame makes neither
// and draws the image a whole render draws. Another area (the window resized) has them made again at
// its size; a document or an image shown has nothing made.
TEST(PageImage, TheFirstImageIsMadeInWhatTheStartScreenMadeAhead) {
  ImageFixture f(true);
  f.run("file.close", "{}");
  ASSERT_FALSE(f.session.active_doc());
  const Textures& textures = f.h.ctx().textures();
  const auto prepare = [&](Rect area) {
    f.app.panes.start_canvas_region = area;
    int steps = 0;
    while (prepare_ahead(f.app, f.h.ctx()) && steps < 10'000) ++steps;
    return steps;
  };
  EXPECT_GT(prepare(Rect{{0, 0}, {300, 200}}), 0);
  const std::optional<TextureInfo> small = textures.info(f.t().texture);
  EXPECT_EQ(prepare(Rect{{0, 0}, {300, 200}}), 0) << "made again for the same area";
  EXPECT_GT(prepare(f.region), 0);
  const TextureId made = f.t().texture;
  const std::optional<TextureInfo> ahead = textures.info(made);
  ASSERT_TRUE(small && ahead);
  EXPECT_GT(ahead->width, small->width);
  EXPECT_GT(ahead->height, small->height);
  const Color32* band = f.t().band.pixels.data();

  f.run("file.new", R"({"width": 612, "height": 792, "pages": 1})");
  EXPECT_FALSE(prepare_ahead(f.app, f.h.ctx())) << "with a document shown";
  f.frame();
  EXPECT_EQ(f.t().counts.full, 1u);
  EXPECT_EQ(f.t().texture, made);
  const std::optional<TextureInfo> shown = textures.info(made);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->width, ahead->width);
  EXPECT_EQ(shown->height, ahead->height);
  EXPECT_EQ(f.t().band.pixels.data(), band) << "the image's buffer made again in the frame";
  EXPECT_EQ(f.differing(), 0u);
  f.run("file.close", "{}");
  EXPECT_EQ(prepare(f.region), 0) << "with an image shown already";
}

TEST(PageImage, PreviewEditsAndDamage) {
  ImageFixture f;
  f.frame();
  // Preview renders again at once and shows the image clipped to each spread.
  f.app.ui_state.screen_mode = ScreenMode::preview;
  f.frame();
  EXPECT_EQ(f.t().counts.full, 2u);
  EXPECT_TRUE(f.t().current->preview);
  ASSERT_EQ(f.quads().size(), 3u);
  for (std::size_t i = 0; i < f.ops.size(); ++i) {
    if (std::holds_alternative<RecordingPainter::Quad>(f.ops[i])) {
      ASSERT_GT(i, 0u);
      EXPECT_TRUE(std::holds_alternative<RecordingPainter::Clip>(f.ops[i - 1]));
    }
  }
  f.app.ui_state.screen_mode = ScreenMode::normal;
  f.frame();
  EXPECT_EQ(f.t().counts.full, 3u);

  // An edit off the texture (on the third spread) is taken without rendering.
  f.run("transform.move", R"({"ids": [)" + std::to_string(f.far_id) + R"(], "dx": 10, "dy": 0})");
  f.frame();
  EXPECT_EQ(f.t().counts.adopted, 1u);
  EXPECT_EQ(f.t().counts.full, 3u);
  EXPECT_EQ(f.t().current->revision, f.session.active_doc()->revision);
  // A small edit in view while text is edited is patched at once; the patch is what a whole render
  // gives.
  f.run("text.placeCaret", R"({"frame": )" + std::to_string(f.frame_id) + R"(, "point": [120, 320]})");
  f.run("transform.move", R"({"ids": [)" + std::to_string(f.rect_id) + R"(], "dx": 12, "dy": 8})");
  f.frame();
  EXPECT_EQ(f.t().counts.patches, 1u);
  EXPECT_EQ(f.t().counts.worker_patches, 0u);
  EXPECT_EQ(f.app.frame_state.patches, 1u);
  EXPECT_EQ(f.differing(), 0u);
  // The stale flag (a command changed how the document is drawn) renders whole.
  f.app.panes.canvas.stale = true;
  f.frame();
  EXPECT_EQ(f.t().counts.full, 4u);
  EXPECT_FALSE(f.app.panes.canvas.stale);
  // A spread turned on screen moves the spreads below it: whole, never a patch beside them.
  f.run("layout.rotateSpreadView", R"({"spread": 0, "angle": 90})");
  f.frame();
  EXPECT_EQ(f.t().counts.full, 5u);
  EXPECT_EQ(f.differing(), 0u);
}

// Edits no patch can show while no text is typed: a moved page (its page numbers change, so its damage
// has no bound) and a turned spread (the spreads below it move). With a worker it renders them whole
// while the frame shows the texture as it was; without one the frame does.
TEST(PageImage, EditsNoPatchShowsRenderWholeOnTheWorkerIfThereIsOne) {
  struct Case {
    std::string_view command, params;
  };
  for (const Case& c : {Case{"layout.pages.move", R"({"from": 0, "to": 2})"},
                        Case{"layout.rotateSpreadView", R"({"spread": 0, "angle": 90})"}}) {
    for (const bool sync : {false, true}) {
      const std::string name = std::string(c.command) + (sync ? " without a worker" : " with a worker");
      ImageFixture f(sync);
      f.frame();
      f.gate.real = true;
      f.gate.release();
      const TextureCounts before = f.t().counts;
      f.run(c.command, c.params);
      f.frame();
      if (sync) {
        EXPECT_EQ(f.t().counts.full, before.full + 1) << name;
      } else {
        EXPECT_EQ(f.t().counts.full, before.full) << name;
        EXPECT_EQ(f.t().counts.submitted, before.submitted + 1) << name;
        EXPECT_EQ(f.quads().size(), 1u) << name << ": the texture as it was meanwhile";
        ASSERT_TRUE(f.until_received(before.received + 1)) << name;
      }
      EXPECT_EQ(f.t().counts.patches, before.patches) << name;
      EXPECT_EQ(f.t().current->revision, f.session.active_doc()->revision) << name;
      EXPECT_EQ(f.differing(), 0u) << name;
    }
  }
}

TEST(PageImage, SyncRenderAndPatchesOverHalf) {
  ImageFixture f(true);
  f.frame();
  EXPECT_TRUE(f.t().worker_tried);
  EXPECT_FALSE(f.t().worker);
  // A zoom change renders in the same frame.
  set_zoom(f.app, 1.5);
  f.frame();
  EXPECT_EQ(f.t().counts.full, 2u);
  EXPECT_DOUBLE_EQ(f.t().current->zoom, 1.5);
  // Scrolling too.
  f.pan(0, 400);
  f.frame();
  EXPECT_EQ(f.t().counts.full, 3u);
  EXPECT_EQ(f.t().counts.submitted, 0u);
  // An edit whose damage covers more than half the texture renders whole.
  f.run("transform.resize", R"({"ids": [)" + std::to_string(f.frame_id) + R"(], "from": [72, 300, 500, 700], "to": [0, 0, 612, 792]})");
  f.frame();
  EXPECT_EQ(f.t().counts.full, 4u);
  EXPECT_EQ(f.t().counts.patches, 0u);
  EXPECT_EQ(f.differing(), 0u);
}

// The layout's hash is taken once for each layout the state keeps, and again for every other one: a
// turned spread, the parent spreads shown and hidden, an edit that moves no spread. Each texture holds
// the hash of the layout of its frame and shows what a whole render of it shows.
TEST(PageImage, TheLayoutHashFollowsEachLayoutShown) {
  ImageFixture f(true);
  f.frame();
  const struct {
    std::string_view command;
    std::string params;
  } steps[] = {
      {"layout.rotateSpreadView", R"({"spread": 1, "angle": 90})"},
      {"layout.parents.edit", R"({"on": true})"},
      {"layout.parents.edit", R"({"on": false})"},
      {"layout.rotateSpreadView", R"({"spread": 1, "angle": 0})"},
      {"transform.resize",
       R"({"ids": [)" + std::to_string(f.rect_id) + R"(], "from": [72, 72, 200, 160], "to": [80, 80, 200, 160]})"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.command) + " " + step.params);
    const std::uint64_t before = f.t().current->layout;
    f.run(step.command, step.params);
    f.frame();
    f.frame();  // the same layout again: the hash kept
    const DocState& s = *f.session.active_doc();
    ASSERT_TRUE(f.t().current);
    EXPECT_EQ(f.t().layout_hash.layout, s.canvas_layout());
    EXPECT_EQ(f.t().current->layout, canvas_layout_hash(*s.canvas_layout(), s.show_parents));
    if (step.command != "transform.resize") {
      EXPECT_NE(f.t().current->layout, before);
    }
    EXPECT_EQ(f.differing(), 0u);
  }
}

// With a worker, an edit whose damage covers more than half the texture renders the part on screen in
// the same frame and leaves the whole texture to the worker; until its image comes the canvas may not
// leave that part (it renders whole at once then), and an edit before it sends the job again.
TEST(PageImage, AnEditOverHalfRendersTheScreenAtOnceAndTheRestOnTheWorker) {
  // The view of the sync test above from the first frame: growing the text frame to the page damages
  // most of the texture.
  const auto edit = [](ImageFixture& f) {
    f.frame();
    set_zoom(f.app, 1.5);
    f.pan(0, 400);
    f.app.panes.canvas.stale = true;  // rendered at once, not on the worker
    f.frame();
    ASSERT_EQ(f.t().counts.full, 2u);
    ASSERT_EQ(f.t().counts.submitted, 0u);
    f.run("transform.resize", R"({"ids": [)" + std::to_string(f.frame_id) +
                                  R"(], "from": [72, 300, 500, 700], "to": [0, 0, 612, 792]})");
    f.frame();
    EXPECT_EQ(f.t().counts.full, 2u);
    EXPECT_EQ(f.t().counts.patches, 1u);
    EXPECT_EQ(f.t().counts.screen_patches, 1u);
    EXPECT_EQ(f.t().counts.submitted, 1u);
    ASSERT_TRUE(f.t().fresh);
    const PageTexture::Fresh& screen = *f.t().fresh;
    EXPECT_LT(std::uint64_t(screen.x1 - screen.x0) * (screen.y1 - screen.y0),
              std::uint64_t(f.t().current->width) * f.t().current->height / 2);
    EXPECT_EQ(f.t().current->revision, f.session.active_doc()->revision);
    EXPECT_EQ(f.differing(screen), 0u);  // what shows is the document as it is
  };
  {
    // The worker's image of the whole texture replaces it.
    ImageFixture f(false, false);
    edit(f);
    ASSERT_TRUE(f.until_received(1));
    EXPECT_FALSE(f.t().fresh);
    EXPECT_EQ(f.t().current->revision, f.session.active_doc()->revision);
    EXPECT_EQ(f.differing(), 0u);
    EXPECT_EQ(f.t().counts.full, 2u);
  }
  {
    // Before it comes, an edit sends the job again and scrolling off the part rendered fresh (within
    // the margin) renders whole at once.
    ImageFixture f;
    edit(f);
    const PageTexture::Fresh screen = *f.t().fresh;
    f.run("transform.move", R"({"ids": [)" + std::to_string(f.rect_id) + R"(], "dx": 4, "dy": 3})");
    f.frame();
    EXPECT_EQ(f.t().counts.full, 2u);
    EXPECT_EQ(f.t().counts.submitted, 2u);
    ASSERT_TRUE(f.t().fresh);
    EXPECT_EQ(f.differing(screen), 0u);
    f.pan(0, 20);
    f.frame();
    EXPECT_EQ(f.t().counts.full, 3u);
    EXPECT_FALSE(f.t().fresh);
    EXPECT_FALSE(f.t().pending);
    EXPECT_EQ(f.differing(), 0u);
  }
}

// The steps of a gesture (a drag's previews) are patched by the worker: the frame keeps the texture
// as it was until the patch comes, a step that comes meanwhile waits for it (one render at a time),
// and the texture ends as the page a whole render draws. So is an edit while no text is edited (an
// undo of the drag); typing is patched at once.
TEST(PageImage, EditsOutsideTextArePatchedByTheWorker) {
  const auto step = [](ImageFixture& f, double dx) {
    const std::string args = R"({"ids": [)" + std::to_string(f.rect_id) + R"(], "dx": )" + std::to_string(dx) + R"(, "dy": 4})";
    ASSERT_TRUE(f.session.preview("transform.move", params(args)));
    f.frame();
  };
  {
    ImageFixture f;
    f.frame();
    ASSERT_TRUE(f.session.begin_interaction("Move"));
    const TextureParams before = *f.t().current;
    step(f, 6);
    ASSERT_TRUE(f.t().pending_patch);
    EXPECT_EQ(f.t().counts.patches, 0u);
    EXPECT_EQ(f.t().current->snapshot, before.snapshot);  // the texture still shows the start
    EXPECT_EQ(f.quads().size(), 1u);                       // and is drawn
    const std::uint64_t first = f.t().pending_patch->id;
    f.gate.wait_started(1);
    step(f, 12);  // waits for the patch out
    EXPECT_EQ(f.t().pending_patch->id, first);
    f.gate.release();
    for (int i = 0; i < kWaits && f.t().counts.worker_patches < 2; ++i) {
      f.frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The first patch's pixels (the gate's grey) went into the texture where it damaged, and the next
    // step's patch followed it.
    EXPECT_EQ(f.t().counts.worker_patches, 2u);
    EXPECT_EQ(f.t().counts.full, 1u);
    EXPECT_FALSE(f.t().pending_patch);
    EXPECT_EQ(f.t().current->revision, f.session.active_doc()->revision);
    const auto& textures = dynamic_cast<const MemoryTextures&>(f.h.ctx().textures());
    const ColorImage* img = textures.image(f.t().texture);
    const std::size_t grey = static_cast<std::size_t>(std::ranges::count_if(img->pixels, [](Color32 c) {
      return c == Color32::from_rgba_premultiplied(200, 200, 200, 200);
    }));
    EXPECT_GT(grey, 0u);
    EXPECT_LT(grey, img->pixels.size() / 2);
  }
  {
    // Rendered for real: a drag of eight steps and its commit end on the page a whole render draws.
    ImageFixture f(false, false);
    f.frame();
    ASSERT_TRUE(f.session.begin_interaction("Move"));
    for (int i = 1; i <= 8; ++i) step(f, 5.0 * i);
    ASSERT_TRUE(f.session.commit_interaction());
    for (int i = 0; i < kWaits && (f.t().pending_patch || f.t().current->revision != f.session.active_doc()->revision); ++i) {
      f.frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(f.t().counts.worker_patches, 0u);
    EXPECT_EQ(f.t().counts.full, 1u);
    EXPECT_EQ(f.differing(), 0u);
    // Undone: by the worker too.
    const TextureCounts was = f.t().counts;
    f.run("edit.undo", "{}");
    f.frame();
    EXPECT_TRUE(f.t().pending_patch);
    for (int i = 0; i < kWaits && f.t().pending_patch; ++i) {
      f.frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(f.t().counts.worker_patches, was.worker_patches + 1);
    EXPECT_EQ(f.differing(), 0u);
    // Typed: in the same frame.
    f.run("text.placeCaret", R"({"frame": )" + std::to_string(f.frame_id) + R"(, "point": [120, 320]})");
    f.run("text.insert", R"({"text": "Typed "})");
    f.frame();
    EXPECT_FALSE(f.t().pending_patch);
    EXPECT_EQ(f.t().counts.patches, was.patches + 2);
    EXPECT_EQ(f.t().counts.worker_patches, was.worker_patches + 1);
    EXPECT_EQ(f.differing(), 0u);
    EXPECT_EQ(f.t().counts.full, 1u);
  }
}

// While text is edited, a small patch (a typed character) is rendered in the same frame and a large
// one (a paragraph break that moves every later line, a join, their undo and redo) in two bands, its
// top rows in the frame and the rows below them by the worker, the rest of the texture showing the
// text as it was until those come. Edits that come meanwhile (typing on after a break) wait for it
// and are patched from what it left, and the texture ends as the page a whole render draws.
TEST(PageImage, LargePatchesOfTextAreRenderedByTheWorker) {
  ImageFixture f;
  f.gate.real = true;
  f.frame();
  f.eleven_paragraphs_at_70();
  f.frame();
  ASSERT_EQ(f.t().counts.full, 2u);
  ASSERT_FALSE(f.t().pending_patch);
  // Here a typed character's patch has about 10,000 pixels, a break's in the first line about 50,000.
  f.t().worker_patch_pixels = 25'000;
  const auto settle = [&] {
    for (int i = 0; i < kWaits && (f.t().pending_patch || f.t().current->revision != f.session.active_doc()->revision);
         ++i) {
      f.frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(f.t().pending_patch);
    EXPECT_EQ(f.t().current->revision, f.session.active_doc()->revision);
  };

  // Typed: at once.
  f.run("text.insert", R"({"text": "x"})");
  f.frame();
  EXPECT_FALSE(f.t().pending_patch);
  EXPECT_EQ(f.t().counts.patches, 1u);
  EXPECT_EQ(f.t().counts.worker_patches, 0u);
  EXPECT_EQ(f.differing(), 0u);

  // A break: on the worker, the texture showing the text before it meanwhile. No cost of a patch in
  // the frame known (the typed character's just measured forgotten): the frame takes half the rows, or
  // as many as half its rendering budget holds at kUnmeasuredNsPerPixel when that is fewer.
  const TextureParams before = *f.t().current;
  f.t().patch_ns_per_pixel = 0;
  f.run("text.insert", R"({"text": "\n"})");
  f.frame();
  ASSERT_TRUE(f.t().pending_patch);
  const std::uint64_t out = f.t().pending_patch->id;
  EXPECT_EQ(f.t().current->snapshot, before.snapshot);
  EXPECT_EQ(f.t().counts.patches, 1u);
  f.gate.wait_started(1);
  // But its top rows, where the break is, were drawn in its frame: they show the text as it is now,
  // and the rest as it was. The worker renders the rows right below them, as many again or one more
  // (the patch ends on screen here), or more when the budget held the frame's rows.
  const std::optional<PageTexture::Fresh> drawn = f.t().pending_patch->drawn;
  ASSERT_TRUE(drawn);
  EXPECT_EQ(f.t().counts.first_rows, 1u);
  EXPECT_FALSE(f.t().pending_patch->rest);
  const std::uint64_t across = drawn->x1 - drawn->x0, drawn_rows = drawn->y1 - drawn->y0;
  EXPECT_EQ(f.t().pending_patch->x0, drawn->x0);
  EXPECT_EQ(f.t().pending_patch->y0, drawn->y1);
  EXPECT_EQ(f.gate.pixels.back() % across, 0u);
  EXPECT_GE(f.gate.pixels.back() / across, drawn_rows);
  const double budget_pixels = 0.5 * kFrameRenderMs * 1e6 / kUnmeasuredNsPerPixel;
  EXPECT_LE(double(across * drawn_rows), budget_pixels);
  if (f.gate.pixels.back() / across > drawn_rows + 1) {
    EXPECT_GT(double(across * (drawn_rows + 1)), budget_pixels);
  }
  EXPECT_GE(drawn_rows, 1u);
  EXPECT_GT(f.gate.pixels.back() + across * drawn_rows, 25'000u);
  EXPECT_EQ(f.differing(drawn), 0u);
  EXPECT_GT(f.differing(), 0u);
  // Typing on, another break, a join, an undo and a redo while it is out: each waits for it.
  const std::vector<std::pair<std::string, std::string>> in_a_row = {
      {"text.insert", R"({"text": "a"})"},      {"text.insert", R"({"text": "bc"})"},
      {"text.insert", R"({"text": "\n"})"},     {"text.delete", R"({"forward": false})"},
      {"edit.undo", "{}"},                      {"edit.redo", "{}"},
      {"text.insert", R"({"text": "d\ne"})"},
  };
  for (const auto& [name, args] : in_a_row) {
    f.run(name, args);
    f.frame();
    ASSERT_TRUE(f.t().pending_patch) << name << " " << args;
    EXPECT_EQ(f.t().pending_patch->id, out) << name << " " << args;
    EXPECT_EQ(f.t().current->snapshot, before.snapshot) << name << " " << args;
  }
  EXPECT_EQ(f.gate.started, 1);
  // It comes; what came after it is patched from there, and the texture is the page as it is now.
  f.gate.release();
  settle();
  EXPECT_GE(f.t().counts.worker_patches, 2u);
  EXPECT_EQ(f.t().counts.full, 2u);
  EXPECT_EQ(f.differing(), 0u);

  // A break, a join, the undo of the join and its redo, each on its own: in two bands, the worker's
  // in or after the frame, each ending on the page a whole render draws.
  const std::vector<std::pair<std::string, std::string>> each = {
      {"text.insert", R"({"text": "\n"})"}, {"text.delete", R"({"forward": false})"},
      {"edit.undo", "{}"},                  {"edit.redo", "{}"},
  };
  for (const auto& [name, args] : each) {
    const std::uint64_t was = f.t().counts.worker_patches, split = f.t().counts.first_rows;
    f.run(name, args);
    f.frame();
    EXPECT_EQ(f.t().counts.first_rows, split + 1) << name << " " << args;
    settle();
    EXPECT_EQ(f.t().counts.worker_patches, was + 1) << name << " " << args;
    EXPECT_EQ(f.differing(), 0u) << name << " " << args;
  }

  // Patches in the frame cost a millisecond a pixel lately: the frame takes no more rows than it
  // renders in three quarters of the time left before its deadline, here one, and the worker the rest.
  f.gate.close();
  f.t().patch_ns_per_pixel = 1e6;
  f.run("text.insert", R"({"text": "\n"})");
  f.frame();
  ASSERT_TRUE(f.t().pending_patch);
  ASSERT_TRUE(f.t().pending_patch->drawn);
  EXPECT_EQ(f.t().pending_patch->drawn->y1 - f.t().pending_patch->drawn->y0, 1u);
  f.gate.release();
  settle();
  EXPECT_EQ(f.differing(), 0u);
  f.t().patch_ns_per_pixel = 0;

  // Over half the texture (the text at 200 %): in two bands too, no part of the texture on screen
  // rendered whole in the frame nor the texture given to the worker whole; the rows below the canvas
  // follow the worker's. Its rows reach the texture in the frame they come, 16 at a time through the
  // one buffer of the bands.
  set_zoom(f.app, 2.0);
  f.view().origin = {-236, 296};
  f.app.panes.canvas.stale = true;
  f.frame();
  ASSERT_EQ(f.t().counts.full, 3u);
  const std::size_t band_pixels = std::size_t(f.t().current->width) * 16;
  f.t().upload_band_bytes = band_pixels * 4;
  const TextureCounts was = f.t().counts;
  f.gate.close();
  const int started = f.gate.count();
  f.run("text.insert", R"({"text": "\n"})");
  f.frame();
  ASSERT_TRUE(f.t().pending_patch);
  f.gate.wait_started(started + 1);
  {
    const PageTexture::PendingPatch& wide = *f.t().pending_patch;
    ASSERT_TRUE(wide.drawn);
    const std::uint64_t wide_across = wide.drawn->x1 - wide.drawn->x0;
    const std::uint64_t below = wide.rest ? std::uint64_t(wide.rest->width) * wide.rest->height : 0;
    EXPECT_GT(wide_across * (wide.drawn->y1 - wide.drawn->y0) + f.gate.pixels.back() + below,
              std::uint64_t(f.t().current->width) * f.t().current->height / 2);
  }
  f.run("text.insert", R"({"text": "z"})");
  f.frame();
  f.gate.release();
  settle();
  EXPECT_EQ(f.t().counts.screen_patches, was.screen_patches);
  EXPECT_EQ(f.t().counts.submitted, was.submitted);
  EXPECT_EQ(f.t().counts.full, was.full);
  EXPECT_FALSE(f.t().fresh);
  EXPECT_EQ(f.differing(), 0u);
  EXPECT_LE(f.t().band.pixels.size(), band_pixels);
}

// A large patch of text whose worker has not come to its rows (held here before it begins, as a
// loaded machine leaves a thread of low priority): once its own rows are in, the frame draws those of
// the worker's bands that fit before its deadline at what its patches cost, here all of them, so that
// the key is drawn whole in its frame, as a whole render draws it; and those its deadline left no
// time for, the next frame draws.
TEST(PageImage, AnAttributeSetOnTheEditedTextAndItsUndoAndRedoAreRenderedByTheWorker) {
  // A size set on most of the text moves every line below it, as a break does; but it is no keystroke,
  // so none of its rows are drawn in its frame, nor in those of its undo and redo: the texture shows
  // the text as it was until the worker's image comes. The undo of typing before it stays in its
  // key's frame.
  ImageFixture f;
  f.eleven_paragraphs_patched_by_the_worker();
  f.run("text.insert", R"({"text": "x"})");
  f.frame();
  ASSERT_FALSE(f.t().pending_patch);
  const std::string story = std::to_string(f.story_id);
  f.run("text.select", R"({"story": )" + story + R"(, "anchor": 0, "focus": 40})");
  f.frame();
  f.settle();
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"type.char", R"({"attrs": {"size": 20}})"}, {"edit.undo", "{}"}, {"edit.redo", "{}"}, {"edit.undo", "{}"}};
  for (const auto& [name, args] : steps) {
    const std::uint64_t split = f.t().counts.first_rows, by_worker = f.t().counts.worker_patches;
    const Document* const shown = f.t().current->snapshot;
    f.run(name, args);
    f.frame();
    EXPECT_TRUE(f.t().pending_patch) << name;
    EXPECT_EQ(f.t().counts.first_rows, split) << name;
    EXPECT_EQ(f.t().current->snapshot, shown) << name;
    f.settle();
    EXPECT_EQ(f.t().counts.worker_patches, by_worker + 1) << name;
    EXPECT_EQ(f.differing(), 0u) << name;
  }
  // The undo of the "x" typed: patched in its frame.
  const std::uint64_t patched = f.t().counts.patches;
  f.run("edit.undo", "{}");
  f.frame();
  EXPECT_FALSE(f.t().pending_patch);
  EXPECT_EQ(f.t().counts.patches, patched + 1);
  EXPECT_EQ(f.differing(), 0u);
}

TEST(PageImage, TheFrameDrawsTheRowsTheWorkerHasNotComeTo) {
  ImageFixture f;
  f.eleven_paragraphs_patched_by_the_worker();
  const TextureCounts was = f.t().counts;
  f.gate.close();
  const int started = f.gate.count();
  // Every band costs next to nothing; should the frame wait for the worker after all, it gives up
  // after a while.
  f.t().patch_ns_per_pixel = 1e-3;
  f.t().patch_deadline_ms = 20'000;
  f.run("text.insert", R"({"text": "\n"})");
  f.frame();
  EXPECT_EQ(f.t().counts.first_rows, was.first_rows + 1);
  EXPECT_EQ(f.t().counts.awaited, was.awaited + 1);
  EXPECT_FALSE(f.t().pending_patch);
  EXPECT_EQ(f.t().current->revision, f.session.active_doc()->revision);
  EXPECT_EQ(f.differing(), 0u);
  // The worker, let go, finds nothing left of the job.
  f.gate.release();
  f.gate.wait_started(started + 1);
  f.settle();
  EXPECT_EQ(f.differing(), 0u);
  // The key's frame past its deadline before any of the worker's bands: the frame after it renders
  // them, the worker still held.
  f.gate.close();
  f.t().patch_deadline_ms = 0;
  // The first key's own rows measured what a patch costs here: bands cost next to nothing again, or
  // on a loaded machine (some 200 ns a pixel under the sanitizers) the frame after the key has time
  // for one band of them only.
  f.t().patch_ns_per_pixel = 1e-3;
  f.run("text.insert", R"({"text": "\n"})");
  f.frame();
  ASSERT_TRUE(f.t().pending_patch);
  ASSERT_TRUE(f.t().pending_patch->drawn);
  EXPECT_EQ(f.differing(f.t().pending_patch->drawn), 0u);
  EXPECT_GT(f.differing(), 0u);
  f.t().patch_deadline_ms = 20'000;
  f.frame();
  EXPECT_FALSE(f.t().pending_patch);
  EXPECT_EQ(f.differing(), 0u);
  f.gate.release();
  f.settle();
  EXPECT_EQ(f.differing(), 0u);
  EXPECT_EQ(f.t().counts.full, was.full);
}

// A large patch of text whose rows cost more than a frame renders itself (kFrameRenderMs at what its
// patches cost lately), the worker held: however long the deadline, the key's frame draws only its top
// rows and the bands that fit in that, as does each frame after it, until the rows on screen are in.
// On a loaded machine a frame drawing all it had time for by its deadline lost the core on the way
// and ended past it.
TEST(PageImage, AFrameDrawsNoMoreOfALargePatchThanItsRenderingBudget) {
  ImageFixture f;
  f.eleven_paragraphs_patched_by_the_worker();
  f.gate.close();
  // Each band costs the whole budget by this: the key's frame renders its top rows (half the budget)
  // and no band, each frame after it one band. The deadline is long enough for them all; the key's
  // frame waits that long for the worker.
  const double ns_per_pixel = kFrameRenderMs * 1e6 / double(kSharedBandPixels);
  f.t().patch_ns_per_pixel = ns_per_pixel;
  f.t().patch_deadline_ms = 300;
  const double most = kFrameRenderMs * 1e6 / ns_per_pixel + double(kSharedBandPixels);  // a band's rounding
  f.run("text.insert", R"({"text": "\n"})");
  f.frame();
  ASSERT_TRUE(f.t().pending_patch);
  ASSERT_TRUE(f.t().pending_patch->drawn);
  PageTexture::Fresh drawn = *f.t().pending_patch->drawn;
  const double across = drawn.x1 - drawn.x0;
  EXPECT_LE(across * (drawn.y1 - drawn.y0), most);
  EXPECT_EQ(f.differing(drawn), 0u);
  int later = 0;
  for (; later < 64 && f.t().pending_patch && !f.t().pending_patch->off_screen; ++later) {
    f.frame();
    if (!f.t().pending_patch || !f.t().pending_patch->drawn) break;
    const PageTexture::Fresh now = *f.t().pending_patch->drawn;
    EXPECT_LE(across * (now.y1 - drawn.y1), most) << "frame " << later;
    EXPECT_EQ(f.differing(now), 0u) << "frame " << later;
    drawn = now;
  }
  EXPECT_GT(later, 1) << "the patch fits in one frame's budget";
  ASSERT_TRUE(!f.t().pending_patch || f.t().pending_patch->off_screen);
  f.gate.release();
  f.settle();
  EXPECT_EQ(f.differing(), 0u);
}

// A key's frame waits for the worker's rows of a large patch until its deadline, unless a wait lately
// came back from its deadline later than the frame can afford: then it takes the rows that are in and
// leaves the rest to the frames after it, until it has forgotten enough of that lateness. Either way
// the texture ends as a whole render draws the page.
TEST(PageImage, AFrameThatLatelyWokeLateDoesNotWaitForTheWorkersRows) {
  ImageFixture f;
  f.eleven_paragraphs_patched_by_the_worker();
  f.t().patch_deadline_ms = 1'000;
  struct Case {
    double late_ms, ago_ms;
    bool waits;
  };
  const Case cases[] = {
      {0, 0, true},
      {2 * kWakeLateAllowanceMs, 0, false},
      {2 * kWakeLateAllowanceMs, 2 * kWakeLateHalfLifeMs, true},  // a quarter of it is left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.late_ms);
    SCOPED_TRACE(c.ago_ms);
    f.gate.close();
    // Each band costs the whole rendering budget: the frame renders its top rows and no band.
    f.t().patch_ns_per_pixel = kFrameRenderMs * 1e6 / double(kSharedBandPixels);
    f.t().wake_late_ms = c.late_ms;
    f.t().wake_late_at = now_ms() - c.ago_ms;
    f.run("text.insert", R"({"text": "\n"})");
    const auto start = std::chrono::steady_clock::now();
    f.frame();
    const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(f.t().pending_patch);
    EXPECT_EQ(took > 500, c.waits) << took << " ms";
    f.gate.release();
    f.settle();
    EXPECT_EQ(f.differing(), 0u);
  }
}

// A key's frame waits for the worker's rows of a large patch until its deadline after the frame
// began: its logic step (control requests, files landed) when one ran, not its interface pass, so
// that a frame whose logic step took the time waits no longer. Where no logic step ran it counts
// from the pass.
TEST(PageImage, TheDeadlineOfALargePatchCountsFromTheFramesLogicStep) {
  ImageFixture f;
  f.eleven_paragraphs_patched_by_the_worker();
  f.t().patch_deadline_ms = 1'000;
  struct Case {
    double logic_ago_ms;  // 0: no logic step ran
    bool waits;
  };
  const Case cases[] = {{2'000, false}, {0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logic_ago_ms);
    f.gate.close();
    // Each band costs the whole rendering budget: the frame renders its top rows and no band.
    f.t().patch_ns_per_pixel = kFrameRenderMs * 1e6 / double(kSharedBandPixels);
    f.t().wake_late_ms = 0;
    f.run("text.insert", R"({"text": "\n"})");
    const double now = now_ms();
    f.app.frame_state.logic_start_ms = c.logic_ago_ms > 0 ? now - c.logic_ago_ms : 0;
    f.app.frame_state.pass_start_ms = now;
    const auto start = std::chrono::steady_clock::now();
    f.frame();
    const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    f.app.frame_state.logic_start_ms = 0;
    f.app.frame_state.pass_start_ms = 0;
    ASSERT_TRUE(f.t().pending_patch);
    EXPECT_EQ(took > 500, c.waits) << took << " ms";
    f.gate.release();
    f.settle();
    EXPECT_EQ(f.differing(), 0u);
  }
}

// Keys that make paragraphs gain and lose lines, so that every later line in view moves: each such
// patch goes in bands, the frame's top rows, the worker's rows below them down to the canvas's
// bottom edge (taken in the key's frame when they come by its deadline, after it when they do not)
// and then the rows below the canvas. After each key the rows drawn show the text as it is, and once
// the worker's rows are in, the texture is the page a whole render draws, byte for byte: a band
// placed a row off, or left out, shows. Seeded.
TEST(PageImage, KeysThatMoveLinesArePatchedInBandsAsAWholeRenderDraws) {
  ImageFixture f;
  f.gate.real = true;
  f.gate.release();
  f.frame();
  // The text frame at 100 % from the canvas's top edge: its lower part lies in the texture's margin
  // below the canvas.
  set_zoom(f.app, 1.0);
  f.view().origin = {-244, 290};
  f.app.panes.canvas.stale = true;
  const std::string story = std::to_string(f.story_id);
  f.run("text.select", R"({"story": )" + story + R"(, "anchor": 0, "focus": 0})");
  std::string text;
  for (int p = 0; p < 12; ++p) text += "Lines of text that wrap in the frame, long enough to fill a few of them with words.\\n";
  f.run("text.insert", R"({"text": ")" + text + R"("})");
  f.run("text.select", R"({"story": )" + story + R"(, "anchor": 60, "focus": 60})");
  f.frame();
  f.settle();
  ASSERT_EQ(f.differing(), 0u);
  const std::uint64_t whole = f.t().counts.full;
  // Here a typed letter's patch has some 12,000 pixels; one whose lines move, over 40,000.
  f.t().worker_patch_pixels = 25'000;
  std::mt19937 random(181);
  int typed = 0, late = 0, below = 0;
  for (int key = 0; key < 48; ++key) {
    // Every third key the worker is held past the frame's deadline; the others' frames wait for it.
    const bool held = key % 3 == 2;
    if (held) f.gate.close();
    f.t().patch_deadline_ms = held ? 0 : 600'000;
    const std::uint32_t pick = random() % 8;
    const std::uint64_t split = f.t().counts.first_rows;
    if (pick <= 1) {
      f.run("text.insert", R"({"text": "\n"})");
    } else if (pick <= 3) {
      f.run("text.delete", R"({"forward": false})");
    } else {
      f.run("text.insert", ++typed % 6 == 0 ? R"({"text": " "})" : R"({"text": "x"})");
    }
    f.frame();
    const bool banded = f.t().counts.first_rows != split;
    if (f.t().pending_patch) {
      ASSERT_TRUE(banded) << key;
      ASSERT_TRUE(f.t().pending_patch->drawn) << key;
      EXPECT_EQ(f.differing(f.t().pending_patch->drawn), 0u) << key;
      (f.t().pending_patch->off_screen ? below : late) += 1;
      EXPECT_EQ(f.t().pending_patch->off_screen, !held) << key;
    } else {
      EXPECT_EQ(f.differing(), 0u) << key;
    }
    f.gate.release();
    f.settle();
    EXPECT_EQ(f.t().current->revision, f.session.active_doc()->revision) << key;
    EXPECT_EQ(f.differing(), 0u) << key;
  }
  EXPECT_GT(f.t().counts.awaited, 1u);
  EXPECT_GT(late, 1);
  EXPECT_GT(below, 1);
  EXPECT_EQ(f.t().counts.full, whole);
}

// A story threaded through two dozen small frames, twelve in two columns on each of the first two
// pages, its caret near its start, the canvas from the first page's top left: its frames' first three
// rows on it, the fourth in the texture's margin below it, the rest off the texture (the second page's
// set past the screen's).
StoryId small_frames_story(ImageFixture& f) {
  std::vector<std::uint64_t> frames;
  for (int page = 0; page < 2; ++page) {
    for (int row = 0; row < 6; ++row) {
      for (int col = 0; col < 2; ++col) {
        const std::string rect = "[" + std::to_string(50 + 260 * col) + ", " + std::to_string(40 + 120 * row) + ", " +
                                 std::to_string(300 + 260 * col) + ", " + std::to_string(150 + 120 * row) + "]";
        frames.push_back(*f.run("frame.create", R"({"spread": )" + std::to_string(page) + R"(, "rect": )" + rect +
                                                    R"(, "content": "text"})")
                              .find("id")
                              ->as_u64());
      }
    }
  }
  for (std::size_t i = 1; i < frames.size(); ++i) {
    f.run("text.thread", R"({"from": )" + std::to_string(frames[i - 1]) + R"(, "to": )" + std::to_string(frames[i]) + "}");
  }
  f.run("selection.set", R"({"ids": []})");
  const json::Value placed =
      f.run("text.placeCaret", R"({"frame": )" + std::to_string(frames[0]) + R"(, "point": [60, 50]})");
  (void)placed;
  const StoryId story = f.session.active_doc()->selection.text->story;
  std::string text;
  // Now and then a word too long for a frame's measure, set past its edge.
  for (int p = 0; p < 150; ++p) {
    text += p % 4 == 3 ? "Wordsthatcannotbebrokenrunpasttheirframesrightedgeandfurtheron. "
                       : "Words set in small frames, one after another, flowing on. ";
  }
  f.run("text.insert", R"({"text": ")" + text + R"("})");
  const std::string story_id = std::to_string(story.value);
  f.run("text.select", R"({"story": )" + story_id + R"(, "anchor": 40, "focus": 40})");
  set_zoom(f.app, 1.0);
  f.view().origin = {-266, 40};
  f.app.panes.canvas.stale = true;
  return story;
}

// Whether a patch's damage can read the story in `doc` through a composition of it: the one set in
// part that the texture drew it from, or one the cache holds (the whole one, or one set in part as
// far as some frame of its thread).
bool composition_readable(ImageFixture& f, const std::shared_ptr<const Document>& doc, StoryId story) {
  const std::optional<PageTexture::ShownPart>& kept = f.t().shown_part;
  if (kept && kept->part.story == story && kept->document.lock() == doc) return true;
  compose::cache::Cache& cache = *f.session.cache;
  if (cache.composed_for(*doc, story)) return true;
  const Story* s = doc->story(story);
  for (std::size_t frame = 0; s && frame < s->frames.size(); ++frame)
    if (cache.held_through(*doc, story, frame)) return true;
  return false;
}

// A long story opened has its first image, when rendered in the frame, drawn from its composition set
// only through the frames the image shows; the worker sets it whole afterwards, and until it has, an
// edit's damage compares the document shown through the composition in part, no frame setting the
// story whole. Each image is the page a whole render draws. With no worker the story is set whole in
// the frame, as before. (A file opened leaves its first image to the worker; one shown first in its
// frame, as a document switched to before its image came is, is rendered so.)
TEST(PageImage, AnOpenedStorysFirstImageIsSetThroughTheFramesItShows) {
  namespace fs = std::filesystem;
  const fs::path dir = test::temp_dir() / "first_image";  // the process's own, removed at its exit
  fs::create_directories(dir);
  const std::string file = (dir / "frames.quorvel").string();
  for (const bool sync : {false, true}) {
    const std::string name = sync ? "without a worker" : "with a worker";
    ImageFixture f(sync);
    f.gate.real = true;
    f.gate.release();
    const StoryId story = small_frames_story(f);
    f.run("file.saveAs", R"({"path": ")" + file + R"("})");
    // Opened and shown from the first page's top left at 100 %, its frames' first three rows on the canvas.
    const auto open = [&] {
      f.run("file.open", R"({"path": ")" + file + R"("})");
      f.t().first_on_worker.reset();
      View& v = f.view();
      v.zoom = 1.0;
      v.origin = {-266, 40};
      v.fitted = true;
      return f.session.active_doc();
    };
    const DocState& opened = *open();
    ASSERT_TRUE(opened.document->story(story)) << name;
    compose::cache::Cache& cache = *f.session.cache;
    ASSERT_FALSE(cache.composed_for(*opened.document, story)) << name;
    bool held = true;
    f.t().compose_whole = [&](const std::function<void()>& set) {
      if (!held) set();
    };
    f.frame();
    EXPECT_EQ(f.t().counts.full_in_part, sync ? 0u : 1u) << name;
    EXPECT_EQ(f.t().current->uid, opened.uid) << name;
    EXPECT_EQ(static_cast<bool>(cache.composed_for(*opened.document, story)), sync) << name;
    EXPECT_EQ(f.differing(std::nullopt, true), 0u) << name;
    if (!sync) {
      ASSERT_TRUE(f.t().whole_owed) << name;
      // After the composition posted, which is held back.
      std::atomic<bool> passed = false;
      f.t().worker->post([&] { passed = true; });
      for (int i = 0; i < kWaits && !passed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_FALSE(f.t().whole_owed->made()) << name;
    }
    // An edit of the text shown: its damage compares the document shown through the composition its
    // image was drawn from, and no frame sets the story whole meanwhile.
    const std::shared_ptr<const Document> shown = f.t().shown.shared();
    EXPECT_TRUE(composition_readable(f, shown, story)) << name;
    f.run("text.select", R"({"story": )" + std::to_string(story.value) + R"(, "anchor": 40, "focus": 40})");
    f.run("text.insert", R"({"text": "a longer line "})");
    f.frame();
    f.settle();
    EXPECT_EQ(static_cast<bool>(cache.composed_for(*shown, story)), sync) << name;
    EXPECT_EQ(f.differing(std::nullopt, true), 0u) << name;
    // The worker sets the rest when it is let.
    held = false;
    const DocState& again = *open();
    f.frame();
    for (int i = 0; i < kWaits && !cache.composed_for(*again.document, story); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(cache.composed_for(*again.document, story)) << name;
    EXPECT_EQ(f.differing(std::nullopt, true), 0u) << name;
  }
}

// A story threaded through two dozen frames, the canvas showing its first six: a large patch of text
// draws its frames from the composition the cache sets only a few frames past the screen (those in
// the texture past it from the whole one), and the worker sets the story whole afterwards for the
// next key's damage. Here that is held back on two keys of three (never made), and on every third
// key the worker's rows too: the next key's damage must still compare the text shown through a
// composition of it (the whole one, or the one in part the patch drew), and after each key the
// texture is the page a whole render draws, byte for byte.
// No keystroke may write the text shown in place while its whole composition is not set. Seeded.
TEST(PageImage, KeysFasterThanTheWholeCompositionArePatchedAsAWholeRenderDraws) {
  ImageFixture f;
  f.gate.real = true;
  f.gate.release();
  f.frame();
  const StoryId story = small_frames_story(f);
  // Read on the worker's thread, which may run a key's composition after the next key began.
  std::atomic<bool> held_whole = false;
  f.t().compose_whole = [&](const std::function<void()>& set) {
    if (!held_whole) set();  // else never made: the next patch sets it itself
  };
  f.frame();
  f.settle();
  ASSERT_EQ(f.differing(), 0u);
  f.t().worker_patch_pixels = 8'000;
  std::mt19937 random(1811);
  int typed = 0, owed = 0;
  const std::uint64_t in_part = f.t().counts.in_part;
  for (int key = 0; key < 48; ++key) {
    const bool held = key % 3 == 2;
    held_whole = key % 3 != 0;
    if (held) f.gate.close();
    f.t().patch_deadline_ms = held ? 0 : 600'000;
    const std::uint32_t pick = random() % 8;
    const std::shared_ptr<const Document> shown = f.t().shown.shared();
    if (pick <= 1) {
      f.run("text.insert", R"({"text": "\n"})");
    } else if (pick <= 3) {
      f.run("text.delete", R"({"forward": false})");
    } else {
      f.run("text.insert", ++typed % 6 == 0 ? R"({"text": " "})" : R"({"text": "x"})");
    }
    const bool shown_held = composition_readable(f, shown, story);
    f.frame();
    // The damage read the text shown through a composition of it, or through its whole one, set by
    // the frame.
    EXPECT_TRUE(shown_held || f.session.cache->composed_for(*shown, story))
        << key << ": " << f.t().counts.full << " whole renders, " << f.t().counts.patches << " patches, "
        << f.t().counts.in_part << " in part, " << f.t().counts.submitted << " handed to the worker";
    if (f.t().pending_patch && f.t().pending_patch->drawn) {
      EXPECT_EQ(f.differing(f.t().pending_patch->drawn, true), 0u) << key;
    } else if (!f.t().pending_patch) {
      EXPECT_EQ(f.differing(std::nullopt, true), 0u) << key;
    }
    f.gate.release();
    f.settle();
    EXPECT_EQ(f.t().current->revision, f.session.active_doc()->revision) << key;
    EXPECT_EQ(f.differing(std::nullopt, true), 0u) << key;
    if (const std::optional<PageTexture::WholeOwed>& w = f.t().whole_owed; w && !w->made()) {
      ++owed;
      EXPECT_FALSE(write_in_place_holds(f.t(), *f.session.active_doc(), story)) << key;
      // Its patch came back, so the composition held back here is still to come: a client waiting
      // for the page's work waits for it.
      if (held_whole != 0) {
        EXPECT_TRUE(whole_composition_to_come(f.t())) << key;
      }
    }
  }
  EXPECT_GT(f.t().counts.in_part - in_part, 8u);
  EXPECT_GT(owed, 4);
}

// The worker's whole composition of the story after a patch drawn in part, under way when the next
// key comes and taking long (held here in its midst, as a loaded machine leaves a thread of low
// priority for many frames): the next key's frame does not wait for it (its damage reads the text
// shown through the composition in part the patch drew), and its patch draws the page a whole render
// draws.
TEST(PageImage, AKeyDoesNotWaitForTheWorkersWholeCompositionUnderWay) {
  ImageFixture f;
  f.gate.real = true;
  f.gate.release();
  f.frame();
  const StoryId story = small_frames_story(f);
  f.t().compose_whole = [](const std::function<void()>&) {};  // the worker's never ends
  f.frame();
  f.settle();
  f.t().worker_patch_pixels = 8'000;
  f.t().patch_deadline_ms = 600'000;
  const auto owed = [&] { return f.t().whole_owed && f.t().whole_owed->handed_back && !f.t().whole_owed->made(); };
  // Which key's patch is drawn in part depends on the frame's pace, which a loaded machine slows.
  for (int key = 0; key < 48 && !owed(); ++key) {
    f.run("text.insert", R"({"text": "\n"})");
    f.frame();
    f.settle();
  }
  ASSERT_TRUE(owed()) << f.t().counts.in_part << " patches drawn in part";
  const std::shared_ptr<std::atomic<int>> step = f.t().whole_owed->step;
  step->store(PageTexture::WholeOwed::kSetting);
  const std::shared_ptr<const Document> shown = f.t().shown.shared();
  ASSERT_FALSE(f.session.cache->composed_for(*shown, story));
  // Should the frame wait after all, the composition is let end after a while, so that the test
  // fails rather than hangs.
  std::mutex m;
  std::condition_variable cv;
  bool done = false, ended_by_test = false;
  std::thread ender([&] {
    std::unique_lock lock(m);
    if (cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) return;
    ended_by_test = true;
    step->store(PageTexture::WholeOwed::kMade);
    step->notify_all();
  });
  f.run("text.insert", R"({"text": "x"})");
  const bool shown_held = composition_readable(f, shown, story);
  f.frame();
  {
    std::lock_guard lock(m);
    done = true;
  }
  cv.notify_all();
  ender.join();
  EXPECT_FALSE(ended_by_test) << "the frame waited for the worker's composition";
  EXPECT_TRUE(shown_held || f.session.cache->composed_for(*shown, story));
  f.settle();
  EXPECT_EQ(f.t().current->revision, f.session.active_doc()->revision);
  EXPECT_EQ(f.differing(std::nullopt, true), 0u);
}

// Keys typed into a long story, their patches drawn in their frame, or in part by the worker when
// large: the frame draws the story from its composition set in part and sets none of it whole,
// whatever the key moves (a paragraph break moves every line after it to the story's end, which a
// whole composition sets again), the next key's damage reading the text shown through that
// composition while the worker has not set the whole one (held here while each key's frame runs);
// after each key the texture is the page a whole render draws, byte for byte. Seeded.
TEST(PageImage, KeysPatchedInTheirFrameSetNoStoryWhole) {
  ImageFixture f;
  f.gate.real = true;
  f.gate.release();
  f.frame();
  const StoryId story = small_frames_story(f);
  f.frame();
  f.settle();
  ASSERT_EQ(f.differing(std::nullopt, true), 0u);
  // The first key after the caret came resumes from the composition in part the cache's thread makes.
  f.session.cache->wait_prepared();
  std::mt19937 random(1812);
  const std::uint64_t in_part = f.t().counts.patches_in_part, large_in_part = f.t().counts.in_part;
  for (int key = 0; key < 36; ++key) {
    const std::uint32_t pick = random() % 8;
    // The worker takes nothing up while the key's frame runs: a whole composition set meanwhile would
    // be the frame's.
    f.gate.close();
    if (pick == 0) {
      f.run("text.insert", R"({"text": "\n"})");
    } else if (pick <= 2) {
      f.run("text.delete", R"({"forward": false})");
    } else {
      f.run("text.insert", pick == 3 ? R"({"text": " "})" : R"({"text": "x"})");
    }
    f.frame();
    EXPECT_FALSE(f.session.cache->composed_for(*f.session.active_doc()->document, story)) << key;
    f.gate.release();
    f.settle();
    EXPECT_EQ(f.t().current->revision, f.session.active_doc()->revision) << key;
    EXPECT_EQ(f.differing(std::nullopt, true), 0u) << key;
  }
  EXPECT_GT(f.t().counts.patches_in_part - in_part, 16u);
  EXPECT_GT(f.t().counts.in_part - large_in_part, 2u);
}

// Zoomed out over a story threaded through small frames on three pages, the canvas showing most of
// the first page and none of the second: the texture's margin below the canvas holds the second page's
// first frames, further on in the thread than a composition set through the canvas's last frame reaches
// (and past the reach of the frames such a composition damages whole), and keys near the top that
// rewrap the paragraph move the text in them. The damage reads the story as far as the box the canvas
// draws text for (a canvas's size past each of its edges, every frame of a spread meeting it), which
// holds the whole texture, so after each key (the worker's rows in) the whole texture is the page a
// whole render draws, byte for byte: a margin left with the text as it was would show once scrolled
// into view. Seeded.
TEST(PageImage, KeysZoomedOutRedrawTheFramesInTheTexturesMargin) {
  ImageFixture f;
  f.gate.real = true;
  f.gate.release();
  f.frame();
  std::vector<std::uint64_t> frames;
  {
    // Two columns of frames one line deep on each page, threaded row by row; their boxes on the canvas.
    const DocState& s = *f.session.active_doc();
    const tools::CanvasLayout layout = tools::CanvasLayout::make(*s.document, s.show_parents);
    std::vector<qv::Rect> boxes;
    for (int page = 0; page < 3; ++page) {
      for (int y = 30; y + 24 < 770; y += 26) {
        for (int col = 0; col < 2; ++col) {
          const int x = 40 + 276 * col;
          frames.push_back(f.small_text_frame(page, x, y));
          const qv::Rect& page_box = layout.slots[page].bounds;
          boxes.push_back({page_box.x0 + x, page_box.y0 + y, page_box.x0 + x + 256, page_box.y0 + y + 24});
        }
      }
    }
    // At 35 % the canvas (400 × 300) from just above the second page's top edge up.
    set_zoom(f.app, 0.35);
    const double zoom = f.view().zoom, width = 400 / zoom, height = 300 / zoom;
    const qv::Rect& first = layout.slots[0].bounds;
    const double second = layout.slots[1].bounds.y0;
    f.view().origin = {(first.x0 + first.x1 - width) / 2, second - 1 - height};
    ASSERT_LT(first.y1, second - 1);
    // The last frame on the canvas and in the texture's margin below it (as wanted for this view).
    const TextureParams want = wanted(f.app, s, f.view(), 0, Rect::from_min_size({0, 0}, {400, 300}), 1.0f, 1u << 14);
    const double bottom = want.origin.y + want.size.y / want.zoom;
    std::size_t on_canvas = 0, on_texture = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].y0 < second) on_canvas = i;
      if (boxes[i].y0 < bottom) on_texture = i;
    }
    using compose::cache::kThroughChunk, compose::cache::kThroughSlack;
    const std::size_t through_canvas = ((on_canvas + 1 + kThroughSlack) / kThroughChunk + 1) * kThroughChunk;
    ASSERT_GE(on_texture, through_canvas + 4) << on_canvas << " on the canvas, " << on_texture << " in the texture";
  }
  f.thread_and_fill(frames);
  f.app.panes.canvas.stale = true;
  f.frame();
  f.settle();
  ASSERT_EQ(f.differing(), 0u);
  f.t().worker_patch_pixels = 8'000;
  std::mt19937 random(2027);
  int typed = 0;
  const std::uint64_t in_part = f.t().counts.in_part;
  // The texture's rows below the canvas, to tell the keys whose text moved there.
  const auto margin = [&] {
    const ColorImage& img = *dynamic_cast<const MemoryTextures&>(f.h.ctx().textures()).image(f.t().texture);
    const TextureParams& cur = *f.t().current;
    const double edge = (f.view().origin.second + 300 / cur.zoom - cur.origin.y) * cur.zoom * cur.ppp;
    const std::size_t row = std::min(static_cast<std::size_t>(edge), std::size_t(img.height));
    return std::vector<Color32>(img.pixels.begin() + static_cast<std::ptrdiff_t>(row * img.width), img.pixels.end());
  };
  int moved = 0;
  // 24 keys at least, and more while too few drew in part or moved the margin: which keys find the
  // story's whole composition made depends on the worker's pace, which a loaded machine slows.
  const auto enough = [&] { return f.t().counts.in_part - in_part > 4u && moved > 5; };
  for (int key = 0; key < 24 || (key < 96 && !enough()); ++key) {
    const std::vector<Color32> before = margin();
    const std::uint32_t pick = random() % 8;
    if (pick <= 1) {
      f.run("text.insert", R"({"text": "\n"})");
    } else if (pick <= 3) {
      f.run("text.delete", R"({"forward": false})");
    } else {
      f.run("text.insert", ++typed % 4 == 0 ? R"({"text": " "})" : R"({"text": "words "})");
    }
    f.frame();
    f.settle();
    EXPECT_EQ(f.t().current->revision, f.session.active_doc()->revision) << key;
    EXPECT_EQ(f.differing(std::nullopt, true), 0u) << key;
    const std::vector<Color32> after = margin();
    moved += before.size() != after.size() ||
             std::memcmp(before.data(), after.data(), before.size() * sizeof(Color32)) != 0;
  }
  // The keys drew the story from its composition in part (it goes on past what the canvas draws text
  // for), and several moved the text in the margin.
  EXPECT_GT(f.t().counts.in_part - in_part, 4u);
  EXPECT_GT(moved, 5);
}

// The texture a larger canvas left stays while it covers the canvas after the canvas shrinks (a panel
// docked beside it): at 35 % over a story threaded through small frames on three pages, the canvas cut
// from 400 × 300 to 100 × 75 points, the texture still holds frames well below the box the canvas now
// draws text for (a canvas's size past each edge), further on in the thread than a composition set
// through that box's last frame reaches. Paragraph breaks near the story's start move the text in all
// of them, and after each key (the worker's rows in) the whole texture is what a whole render draws:
// the damage reads the text as far as the texture holds it (here the whole story, which it holds
// nearly all of). Fails with the box alone (the frames past it keep their old text).
TEST(PageImage, KeysAfterTheCanvasShrankRedrawTheFramesTheTextureStillHolds) {
  ImageFixture f;
  f.gate.real = true;
  f.gate.release();
  f.frame();
  std::vector<std::uint64_t> frames;
  for (int page = 0; page < 3; ++page)
    for (int y = 30; y + 24 < 770; y += 26)
      for (int col = 0; col < 2; ++col) {
        const int x = 40 + 276 * col;
        frames.push_back(f.small_text_frame(page, x, y));
      }
  f.thread_and_fill(frames);
  set_zoom(f.app, 0.35);
  {
    const DocState& s = *f.session.active_doc();
    const tools::CanvasLayout layout = tools::CanvasLayout::make(*s.document, s.show_parents);
    const qv::Rect& first = layout.slots[0].bounds;
    f.view().origin = {first.x0 - 20, first.y0 - 20};
  }
  f.app.panes.canvas.stale = true;
  f.frame();
  f.settle();
  ASSERT_EQ(f.differing(), 0u);
  const TextureParams texture = *f.t().current;
  f.region = Rect{{0, 0}, {115, 90}};
  f.frame();
  f.settle();
  // The texture stayed.
  ASSERT_EQ(f.t().current->width, texture.width);
  f.t().worker_patch_pixels = 8'000;
  for (int key = 0; key < 6; ++key) {
    f.run("text.insert", key % 2 ? R"({"text": "words "})" : R"({"text": "\n"})");
    f.frame();
    f.settle();
    EXPECT_EQ(f.t().current->width, texture.width) << key;
    EXPECT_EQ(f.differing(std::nullopt, true), 0u) << key;
  }
}

TEST(PageImage, PatchesEqualWholeRendersProofedOrNot) {
  ImageFixture f(true);
  f.frame();
  const std::string rect = std::to_string(f.rect_id), frame = std::to_string(f.frame_id),
                    story = std::to_string(f.story_id);
  const std::vector<std::pair<std::string, std::string>> edits = {
      {"transform.move", R"({"ids": [)" + rect + R"(], "dx": 30, "dy": 20})"},
      {"transform.resize", R"({"ids": [)" + rect + R"(], "from": [102, 92, 230, 180], "to": [90, 90, 260, 150]})"},
      {"text.placeCaret", R"({"frame": )" + frame + R"(, "point": [120, 320]})"},
      {"text.insert", R"({"text": "Typed "})"},
      {"text.insert", R"({"text": "x"})"},
      {"text.select", R"({"story": )" + story + R"(, "anchor": 0, "focus": 10})"},
      {"type.char", R"({"attrs": {"size": 20}})"},
      {"transform.move", R"({"ids": [)" + frame + R"(], "dx": -10, "dy": 5})"},
  };
  for (const bool proof : {false, true}) {
    if (proof) {
      f.app.ui_state.proof_colors = true;
      f.app.panes.canvas.stale = true;  // as "view.proofColors" sets it
      f.frame();
    }
    const std::uint64_t before = f.t().counts.patches;
    for (const auto& [name, args] : edits) {
      f.run(name, args);
      f.frame();
      EXPECT_EQ(f.differing(), 0u) << name << " " << args << (proof ? " proofed" : "");
    }
    EXPECT_GE(f.t().counts.patches - before, 5u) << proof;  // the edits were patches, not whole renders
  }
}

TEST(PageImage, ScrollingWhileEditsRenderAndQuittingMidRender) {
  {
    ImageFixture f(false, false);
    f.frame();
    for (int i = 0; i < 1000; ++i) {
      f.h.move_to({200, 150});
      f.h.scroll({0, (i / 40) % 2 ? 37.0f : -37.0f});
      if (i % 100 == 50) {
        f.run("transform.move", R"({"ids": [)" + std::to_string(f.rect_id) + R"(], "dx": 1, "dy": 1})");
      }
      f.frame();
    }
    // Settled, the texture shows the document as it is.
    for (int i = 0; i < kWaits && (f.t().pending || !f.t().current || f.t().current->revision != f.session.active_doc()->revision); ++i) {
      f.frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(f.t().pending);
    EXPECT_GT(f.t().counts.submitted, 0u);
  }
  // The program goes while the worker renders: the render ends before anything it reads goes.
  std::optional<ImageFixture> g(std::in_place, false, false);
  g->frame();
  g->pan(0, 2000);
  g->frame();
  EXPECT_TRUE(g->t().pending);
  g.reset();
}

}  // namespace
}  // namespace qv::ui::canvas
