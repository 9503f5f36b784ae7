#include "ui/canvas/render_worker.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>

#include "base/latency.hpp"
#include "base/log.hpp"
#include "base/parallel.hpp"
#include "compose/cache.hpp"
#include "ui/app.hpp"

namespace qv::ui::render_worker {

struct Worker::Shared {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable arrived;  // an image is done, or the thread has ended
  std::deque<Job> waiting;  // one job at most with Backlog::newest
  // What followed the jobs a newer one replaced (Job::after), run before the next job.
  std::vector<std::function<void()>> afters;
  Backlog backlog = Backlog::newest;
  std::deque<Done> done;
  // Pixels given back since the thread last took a job, for its own renderer (none with a RenderFn).
  std::vector<Rendered> given_back;
  bool reuses = false;
  bool closed = false;  // the Worker is going: take no job, send no image
  bool ended = false;   // the thread has left its loop
};

namespace {

constexpr std::string_view kThreadName = "quorvel-render";

void run(const std::shared_ptr<Worker::Shared>& shared, const RepaintHandle& repaint, const RenderFn& render_fn) {
  log::set_thread_name(kThreadName);
  pthread_setname_np(pthread_self(), std::string(kThreadName).c_str());
  yield_to_interface(kRenderNiceness);
  std::optional<Renderer> own;  // made on the first job, kept with its caches from job to job
  for (;;) {
    Job job;
    bool has_job = false;
    std::vector<Rendered> given_back;
    std::vector<std::function<void()>> afters;
    {
      std::unique_lock lock(shared->mutex);
      shared->wake.wait(lock, [&] { return shared->closed || !shared->waiting.empty() || !shared->afters.empty(); });
      if (shared->closed) break;
      afters.swap(shared->afters);
      if (!shared->waiting.empty()) {
        job = std::move(shared->waiting.front());
        shared->waiting.pop_front();
        given_back.swap(shared->given_back);
        has_job = true;
      }
    }
    for (const std::function<void()>& after : afters) after();
    if (!has_job) continue;  // work posted alone (Worker::post)
    Done done;
    done.seq = job.seq;
    const double start = now_ms();
    try {
      if (render_fn) {
        done.image = render_fn(job);
      } else {
        if (!own) {
          own.emplace();
          own->threads = worker_render_threads(parallel::usable_cores(), own->threads);
        }
        for (Rendered& image : given_back) own->give_back(std::move(image));
        given_back.clear();
        done.image = render(*own, job);
      }
      if (job.finish) job.finish(done.image);
    } catch (const std::bad_alloc&) {
      // Running out of memory ends the program, as it does everywhere else: it is not a reason to
      // go on rendering on the interface thread.
      throw;
    } catch (const std::exception& e) {
      // The renderer's state is not to be trusted after this: the thread ends, and the canvas
      // renders on the interface thread from here on.
      log::error("quorvel", std::string("the render worker stopped: ") + e.what());
      break;
    } catch (...) {
      log::error("quorvel", "the render worker stopped");
      break;
    }
    done.ms = now_ms() - start;
    {
      std::lock_guard lock(shared->mutex);
      if (shared->closed) break;
      shared->done.push_back(std::move(done));
    }
    shared->arrived.notify_all();
    repaint.request_repaint();
    if (job.after) job.after();
    // The job (its document snapshot and cache handle) goes here, before the next wait.
  }
  {
    std::lock_guard lock(shared->mutex);
    shared->ended = true;
    shared->waiting.clear();
  }
  shared->arrived.notify_all();
}

}  // namespace

void yield_to_interface(int steps) {
  // Linux keeps a priority per thread (the process's own is its first thread's); a new thread starts
  // at its creator's. Counted from there, so that a program started under nice keeps its order.
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, tid);
  if (errno != 0 || setpriority(PRIO_PROCESS, tid, std::min(now + steps, 19)) != 0) {
    log::warn("quorvel", "a background thread keeps its priority");
  }
  // The short turns the interface thread asks for are for its frames, not for work that may wait.
  latency::take_default_turns();
}

std::uint16_t worker_render_threads(std::size_t usable, std::uint16_t most) {
  if (usable <= 2) return 0;
  return static_cast<std::uint16_t>(std::min<std::size_t>(most, usable - 2));
}

Rendered render(Renderer& renderer, const Job& job) {
  if (!job.document) return {};
  if (job.bands) {
    job.bands->render_rest([&](const Bands::Band& band) { return render(renderer, Bands::band_job(job, band)); });
    Rendered none;
    none.width = job.width;
    return none;
  }
  // The composition in part is the job's alone: the renderer's next job draws from the cache.
  struct InPartForJob {
    Renderer& renderer;
    ~InPartForJob() { renderer.in_part.reset(); }
  } const in_part{renderer};
  renderer.in_part = job.in_part;
  if (job.page) {
    std::optional<Rendered> page =
        job.cache ? renderer.render_page(*job.document, *job.cache, job.page->page, false, job.page->scale, job.options)
                  : renderer.render_page(*job.document, job.page->page, false, job.page->scale, job.options);
    return page ? std::move(*page) : Rendered{};
  }
  if (job.cache) {
    return renderer.render(*job.document, *job.cache, job.spreads, job.width, job.height, job.transform, job.options);
  }
  return renderer.render(*job.document, job.spreads, job.width, job.height, job.transform, job.options);
}

Bands::Bands(std::uint32_t width, std::uint32_t height, std::uint32_t band_rows)
    : width_(width), height_(height), band_rows_(std::max<std::uint32_t>(band_rows, 1)),
      count_((std::size_t(height) + band_rows_ - 1) / band_rows_), end_(count_), images_(count_),
      rendered_(count_, false) {}

Bands::Band Bands::at(std::size_t index) const {
  const auto from = static_cast<std::uint32_t>(index * band_rows_);
  return {index, from, std::min(band_rows_, height_ - from)};
}

std::optional<Bands::Band> Bands::take() {
  std::lock_guard lock(mutex_);
  if (next_ >= end_) return std::nullopt;
  return at(next_++);
}

std::optional<Bands::Band> Bands::take_last() {
  std::lock_guard lock(mutex_);
  if (next_ >= end_) return std::nullopt;
  return at(--end_);
}

void Bands::put(const Band& band, Rendered image) {
  {
    std::lock_guard lock(mutex_);
    if (band.index >= count_ || rendered_[band.index]) return;
    images_[band.index] = std::move(image);
    rendered_[band.index] = true;
    ++rendered_count_;
  }
  changed_.notify_all();
}

bool Bands::wait_rendered(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return changed_.wait_until(lock, deadline, [&] { return rendered_count_ == count_; });
}

std::vector<std::pair<Bands::Band, Rendered>> Bands::collect() {
  std::vector<std::pair<Band, Rendered>> out;
  std::lock_guard lock(mutex_);
  for (; collected_ < count_ && rendered_[collected_]; ++collected_) {
    out.emplace_back(at(collected_), std::move(images_[collected_]));
  }
  return out;
}

std::uint32_t Bands::collected_rows() const {
  std::lock_guard lock(mutex_);
  return collected_ < count_ ? at(collected_).from : height_;
}

bool Bands::all_taken() const {
  std::lock_guard lock(mutex_);
  return next_ >= end_;
}

bool Bands::all_collected() const {
  std::lock_guard lock(mutex_);
  return collected_ >= count_;
}

void Bands::render_rest(const std::function<Rendered(const Band&)>& render_band) {
  while (const std::optional<Band> band = take_last()) put(*band, render_band(*band));
}

Job Bands::band_job(const Job& job, const Band& band) {
  Job b;
  b.spreads = job.spreads;
  b.page = job.page;
  b.options = job.options;
  b.transform = Affine::translate(0, -double(band.from)) * job.transform;
  b.width = job.width;
  b.height = band.rows;
  b.document = job.document;
  b.cache = job.cache;
  b.seq = job.seq;
  b.in_part = job.in_part;
  return b;
}

std::optional<Worker> Worker::spawn(RepaintHandle repaint, RenderFn render_fn, Backlog backlog) {
  Worker w;
  w.shared_ = std::make_shared<Shared>();
  w.shared_->backlog = backlog;
  w.shared_->reuses = !render_fn;
  try {
    w.thread_ = std::thread(run, w.shared_, std::move(repaint), std::move(render_fn));
  } catch (const std::system_error& e) {
    log::warn("quorvel", std::string("no render worker: ") + e.what());
    return std::nullopt;
  }
  return w;
}

Worker::Worker(Worker&&) noexcept = default;

Worker& Worker::operator=(Worker&& other) noexcept {
  if (this != &other) {
    stop();
    shared_ = std::move(other.shared_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

Worker::~Worker() { stop(); }

void Worker::stop() {
  if (shared_) {
    std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
    shared_->waiting.clear();
  }
  if (shared_) shared_->wake.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Worker::submit(Job job) {
  if (!shared_) return;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->ended || shared_->closed) return;
    if (shared_->backlog == Backlog::newest) {
      for (Job& replaced : shared_->waiting) {
        if (replaced.after) shared_->afters.push_back(std::move(replaced.after));
      }
      shared_->waiting.clear();
    }
    shared_->waiting.push_back(std::move(job));
  }
  shared_->wake.notify_one();
}

void Worker::post(std::function<void()> work) {
  if (!shared_ || !work) return;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->ended || shared_->closed) return;
    shared_->afters.push_back(std::move(work));
  }
  shared_->wake.notify_one();
}

std::optional<Done> Worker::try_receive() {
  if (!shared_) return std::nullopt;
  std::lock_guard lock(shared_->mutex);
  if (shared_->done.empty()) return std::nullopt;
  Done out = std::move(shared_->done.front());
  shared_->done.pop_front();
  return out;
}

std::optional<Done> Worker::receive_until(std::chrono::steady_clock::time_point deadline) {
  if (!shared_) return std::nullopt;
  std::unique_lock lock(shared_->mutex);
  shared_->arrived.wait_until(lock, deadline, [&] { return !shared_->done.empty() || shared_->ended; });
  if (shared_->done.empty()) return std::nullopt;
  Done out = std::move(shared_->done.front());
  shared_->done.pop_front();
  return out;
}

void Worker::give_back(Rendered&& image) {
  if (!shared_ || image.pixels.capacity() == 0) return;
  Rendered taken = std::move(image);
  image = Rendered{};
  std::lock_guard lock(shared_->mutex);
  if (!shared_->reuses || shared_->ended || shared_->closed) return;
  std::vector<Rendered>& kept = shared_->given_back;
  if (kept.size() >= Renderer::kKeptPixels) kept.erase(kept.begin());
  kept.push_back(std::move(taken));
}

bool Worker::ended() const {
  if (!shared_) return true;
  std::lock_guard lock(shared_->mutex);
  return shared_->ended;
}

}  // namespace qv::ui::render_worker
