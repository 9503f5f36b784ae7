#include "ui/export_jobs.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "kit/detail/context_impl.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/painter.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/canvas/render_worker.hpp"

namespace qv::ui {

struct ExportGate::State {
  std::mutex mutex;
  std::condition_variable ended;  // signalled when `done` is set
  bool cancelled = false;
  bool writing = false;
  bool done = false;
  ExportApply apply;  // set when done, unless cancelled
  // What the work threw (std::bad_alloc: the handler and the writer turn every other failure into
  // an answer), thrown again on the interface thread as it would have been there, not ending the
  // process from the worker.
  std::exception_ptr thrown;
  // Earlier jobs to the same destination that were already writing when this one started: this one
  // writes after them, so the file ends up holding the export started last. Set before the thread
  // starts, read only by it.
  std::vector<std::shared_ptr<State>> before;
};

bool ExportGate::begin_write() {
  for (const std::shared_ptr<State>& earlier : state_.before) {
    std::unique_lock lock(earlier->mutex);
    earlier->ended.wait(lock, [&] { return earlier->done; });
  }
  const std::lock_guard lock(state_.mutex);
  if (state_.cancelled) return false;
  state_.writing = true;
  return true;
}

struct ExportJobs::Job {
  std::string label;
  std::string_view line = ExportJobs::kExportingLine;  // English, a literal
  std::filesystem::path destination;
  bool save = false;
  std::shared_ptr<ExportGate::State> state = std::make_shared<ExportGate::State>();
  std::thread thread;
  std::function<void()> stop;  // asks the work to end early, once cancelled

  // Refused once the write has begun: that job ends normally. Gives whether the job is cancelled.
  bool cancel() {
    bool cancelled = false;
    {
      const std::lock_guard lock(state->mutex);
      if (!state->writing) state->cancelled = true;
      cancelled = state->cancelled;
      if (cancelled) state->apply = {};  // ended before the cancel but not applied yet
    }
    if (cancelled && stop) stop();
    return cancelled;
  }
};

ExportJobs::ExportJobs() = default;

ExportJobs::~ExportJobs() { cancel_all(); }

void ExportJobs::start(std::string label, std::filesystem::path destination, ExportWork work, RepaintHandle wake,
                       std::function<void()> stop, std::string_view line) {
  begin(std::move(label), std::move(destination), std::move(work), std::move(wake), false, std::move(stop), line);
}

void ExportJobs::start_save(std::filesystem::path destination, ExportWork work, RepaintHandle wake) {
  begin("", std::move(destination), std::move(work), std::move(wake), true, {}, kExportingLine);
}

void ExportJobs::finish_saves(DesignApp& app) {
  bool any = false;
  for (const std::unique_ptr<Job>& job : jobs_) {
    if (!job->save) continue;
    any = true;
    std::unique_lock lock(job->state->mutex);
    job->state->ended.wait(lock, [&] { return job->state->done; });
  }
  if (any) poll(app);
}

void ExportJobs::begin(std::string label, std::filesystem::path destination, ExportWork work, RepaintHandle wake,
                       bool save, std::function<void()> stop, std::string_view line) {
  auto job = std::make_unique<Job>();
  job->label = std::move(label);
  job->line = line;
  job->destination = std::move(destination);
  job->save = save;
  job->stop = std::move(stop);
  // A later export to the same file supersedes an earlier one: one that has not begun writing is
  // cancelled, one that has is waited for before this one writes. Jobs that write no file (an open,
  // the sample) share no destination, however many run.
  for (const std::unique_ptr<Job>& earlier : jobs_) {
    if (job->destination.empty() || earlier->destination != job->destination) continue;
    if (!earlier->cancel()) job->state->before.push_back(earlier->state);
  }
  job->thread = std::thread([state = job->state, work = std::move(work), wake]() mutable {
    render_worker::yield_to_interface(render_worker::kJobNiceness);
    ExportGate gate(*state);
    ExportApply apply;
    std::exception_ptr thrown;
    try {
      apply = work(gate);
    } catch (...) {
      thrown = std::current_exception();
    }
    {
      const std::lock_guard lock(state->mutex);
      if (!state->cancelled) state->apply = std::move(apply);
      state->thrown = std::move(thrown);
      state->done = true;
    }
    state->ended.notify_all();
    wake.request_repaint();
  });
  jobs_.push_back(std::move(job));
}

void ExportJobs::poll(DesignApp& app) {
  // Taken out first: an answer may start a job of its own, which goes to the list as it stands.
  std::vector<ExportApply> ready;
  std::exception_ptr thrown;
  std::erase_if(jobs_, [&](const std::unique_ptr<Job>& job) {
    {
      const std::lock_guard lock(job->state->mutex);
      if (!job->state->done) return false;
      if (job->state->apply) ready.push_back(std::move(job->state->apply));
      if (job->state->thrown && !thrown) thrown = job->state->thrown;
    }
    job->thread.join();  // it has nothing left to do but return
    return true;
  });
  for (ExportApply& apply : ready) apply(app);
  if (thrown) std::rethrow_exception(thrown);
}

std::vector<std::string> ExportJobs::labels() const {
  std::vector<std::string> out;
  out.reserve(jobs_.size());
  for (const std::unique_ptr<Job>& job : jobs_) {
    if (!job->save) out.push_back(job->label);
  }
  return out;
}

std::string_view ExportJobs::first_line() const {
  for (const std::unique_ptr<Job>& job : jobs_) {
    if (!job->save) return job->line;
  }
  return kExportingLine;
}

void ExportJobs::cancel_all() {
  for (const std::unique_ptr<Job>& job : jobs_) (void)job->cancel();
  for (const std::unique_ptr<Job>& job : jobs_) {
    if (job->thread.joinable()) job->thread.join();
  }
  jobs_.clear();
}

void ExportJobs::cancel_exports() {
  for (const std::unique_ptr<Job>& job : jobs_) {
    if (!job->save) (void)job->cancel();
  }
}

void show_exports(DesignApp& app, Context& ctx, Rect area) {
  if (!app.exports.running()) return;
  const std::vector<std::string> labels = app.exports.labels();
  if (labels.empty()) return;
  const std::string_view language = app.ui_state.language;
  std::string line(i18n::tr(language, app.exports.first_line()));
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

  // Cancel, just right of the line, in a small window of its own over the canvas.
  ImGui::SetNextWindowPos(ImVec2(box.max.x + kPad, box.min.y));
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                      ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoBackground;
  if (ImGui::Begin("##export_line_cancel", nullptr, kFlags)) {
    const std::string cancel(i18n::tr(language, "Cancel"));
    if (ImGui::SmallButton(rtl::display_order(cancel).c_str())) app.exports.cancel_exports();
    if (ctx.widget_recording()) {
      ctx.record_widget({Id{ImGui::GetItemID()}, WidgetRole::Button, cancel,
                         {detail::from_im(ImGui::GetItemRectMin()), detail::from_im(ImGui::GetItemRectMax())},
                         WidgetState{true, ImGui::IsItemHovered(), ImGui::IsItemActive(), false, false}});
    }
  }
  ImGui::End();
  // The line goes when the last job is applied; the job's own wake brings that frame.
}

}  // namespace qv::ui
