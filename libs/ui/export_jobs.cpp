#include "ui/export_jobs.hpp"

#include <mutex>
#include <thread>
#include <utility>

#include "ui/app.hpp"
#include "ui/i18n.hpp"
#include "ui/painter.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"

namespace qv::ui {

struct ExportGate::State {
  std::mutex mutex;
  bool cancelled = false;
  bool writing = false;
  bool done = false;
  ExportApply apply;  // set when done, unless cancelled
};

bool ExportGate::begin_write() {
  const std::lock_guard lock(state_.mutex);
  if (state_.cancelled) return false;
  state_.writing = true;
  return true;
}

struct ExportJobs::Job {
  std::string label;
  ExportGate::State state;
  std::thread thread;

  // Refused once the write has begun: that job ends normally.
  void cancel() {
    const std::lock_guard lock(state.mutex);
    if (!state.writing) state.cancelled = true;
  }
};

ExportJobs::ExportJobs() = default;

ExportJobs::~ExportJobs() { cancel_all(); }

void ExportJobs::start(std::string label, ExportWork work, RepaintHandle wake) {
  auto job = std::make_unique<Job>();
  job->label = std::move(label);
  // The thread reaches its job through a plain pointer: a job is only forgotten once its thread is joined.
  job->thread = std::thread([job_ptr = job.get(), work = std::move(work), wake]() mutable {
    ExportGate gate(job_ptr->state);
    ExportApply apply = work(gate);
    {
      const std::lock_guard lock(job_ptr->state.mutex);
      if (!job_ptr->state.cancelled) job_ptr->state.apply = std::move(apply);
      job_ptr->state.done = true;
    }
    wake.request_repaint();
  });
  jobs_.push_back(std::move(job));
}

void ExportJobs::poll(DesignApp& app) {
  // Taken out first: an answer may start a job of its own, which goes to the list as it stands.
  std::vector<ExportApply> ready;
  std::erase_if(jobs_, [&](const std::unique_ptr<Job>& job) {
    {
      const std::lock_guard lock(job->state.mutex);
      if (!job->state.done) return false;
      if (job->state.apply) ready.push_back(std::move(job->state.apply));
    }
    job->thread.join();  // it has nothing left to do but return
    return true;
  });
  for (ExportApply& apply : ready) apply(app);
}

std::vector<std::string> ExportJobs::labels() const {
  std::vector<std::string> out;
  out.reserve(jobs_.size());
  for (const std::unique_ptr<Job>& job : jobs_) out.push_back(job->label);
  return out;
}

void ExportJobs::cancel_all() {
  for (const std::unique_ptr<Job>& job : jobs_) job->cancel();
  for (const std::unique_ptr<Job>& job : jobs_) {
    if (job->thread.joinable()) job->thread.join();
  }
  jobs_.clear();
}

void show_exports(DesignApp& app, Context& ctx, Rect area) {
  if (!app.exports.running()) return;
  const std::vector<std::string> labels = app.exports.labels();
  const std::string_view language = app.ui_state.language;
  std::string line(i18n::tr(language, "Exporting {}…"));
  if (const std::size_t at = line.find("{}"); at != std::string::npos) line.replace(at, 2, labels.front());
  if (labels.size() > 1) {
    std::string more(i18n::tr(language, "and {} more"));
    if (const std::size_t at = more.find("{}"); at != std::string::npos) {
      more.replace(at, 2, std::to_string(labels.size() - 1));
    }
    line += " " + more;
  }
  const Tokens tokens = Tokens::get_or_dark(ctx);
  const GalleyPtr text = rtl::plain(ctx, line, FontId{12.0f, FontFamily::proportional()}, tokens.overlay_text);
  constexpr float kPad = 6.0f, kInset = 8.0f;
  const Vec2 size = text->size();
  const Rect box = Rect::from_min_size({area.min.x + kInset, area.max.y - kInset - size.y - 2 * kPad},
                                       {size.x + 2 * kPad, size.y + 2 * kPad});
  DrawListPainter painter = ctx.painter(Layer::Foreground);
  painter.rect_filled(box, Rounding::same(3.0f), tokens.overlay);
  painter.galley({box.min.x + kPad, box.min.y + kPad}, text, tokens.overlay_text);
  // The line goes when the last job is applied; the job's own wake brings that frame.
}

}  // namespace qv::ui
