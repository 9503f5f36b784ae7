// The interface object's work each frame before the window is drawn.
#include <chrono>
#include <thread>
#include <algorithm>
#include <cmath>
#include <system_error>

#include "base/log.hpp"
#include "base/utf8.hpp"
#include "base/zip.hpp"
#include "color/cms.hpp"
#include "engine/session.hpp"
#include "kit/i18n.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/canvas/frame.hpp"
#include "ui/menus/routing.hpp"
#include "ui/menus/shortcuts.hpp"

namespace qv::ui {

namespace {
constexpr std::string_view kPasteGaveUp =
    i18n::mark("Paste given up; the program that owns the clipboard did not answer");
}  // namespace

bool DesignApp::idle(Context& ctx) {
  if (!startup.zip_prepared) {
    // The first file opened waited for the archive library in its frame, 3 to 5 ms of loading it
    // and the crypto library it brings, once per process: it is opened now, beside the frames. The
    // thread is left to end by itself; a read that comes first waits for the same opening.
    startup.zip_prepared = true;
    try {
      std::thread([] { (void)zip::prepare_reading(); }).detach();
    } catch (const std::system_error&) {
      // No thread to spare: the first read opens it, as before.
    }
  }
  return canvas::prepare_ahead(*this, ctx);
}

void DesignApp::logic(Context& frame) {
  frame_state.logic_start_ms = now_ms();
  if (frame_state.ctx == nullptr) frame_state.ctx = &frame;
  if (frame_state.slow_frames.count > 0) {
    --frame_state.slow_frames.count;
    std::this_thread::sleep_for(std::chrono::milliseconds(frame_state.slow_frames.ms));
  }

  // Colour management: the colour settings ui.json held take effect on the first frame. Settings that
  // name a profile this run does not know leave colour management's own in force.
  if (!startup.cms_applied) {
    startup.cms_applied = true;
    if (ui_state.color_settings) {
      if (auto installed = cms::set_active(*ui_state.color_settings); !installed) {
        log::warn("quorvel::ui", "The saved colour settings were not applied: " + installed.error().text);
      }
    }
  }

  const float zoom = std::clamp(std::isfinite(ui_state.ui_scale) ? ui_state.ui_scale : 1.0f, 0.5f, 3.0f);
  if (std::fabs(frame.zoom_factor() - zoom) > 0.001f) frame.set_zoom_factor(zoom);

  take_chosen_language(frame);
  if (!startup.fonts_installed) {
    if (hooks.install_fonts) hooks.install_fonts(frame, ui_state.language);
    startup.fonts_language = ui_state.language;
    startup.fonts_installed = true;
    startup.theme_dirty = true;
  } else {
    if (ui_state.language != startup.fonts_language) {
      if (hooks.install_fonts) hooks.install_fonts(frame, ui_state.language);
      startup.fonts_language = ui_state.language;
    }
    startup.ui_ready = true;
  }

  if (startup.theme_dirty) {
    theme::apply(frame, Tokens::for_brightness(ui_state.brightness));
    startup.theme_dirty = false;
  }

  const double now = frame.input().time();

  // A preference that is not a number saves at the shortest interval rather than never.
  const double minutes = session().prefs.recovery_minutes;
  const double interval = std::isnan(minutes) ? 5.0 : std::max(minutes * 60.0, 5.0);
  if (session().recovery_dir) {
    if (now - frame_state.last_autosave > interval) {
      frame_state.last_autosave = now;
      if (has_unsaved()) {
        if (auto r = session().execute("file.recovery.save", json::Object()); !r) {
          ui_state.status = "Couldn't write recovery data: " + r.error().message();
        }
      }
    }
  }

  // The window went on rather than wait for a clipboard owner that keeps silent: the person is told.
  if (frame.input().paste_gave_up()) {
    ui_state.status = std::string(kPasteGaveUp);
  } else if (ui_state.status == kPasteGaveUp) {
    // A paste that came through since says no more that one was given up.
    const auto& events = frame.input().events();
    if (std::any_of(events.begin(), events.end(), [](const Event& e) { return std::holds_alternative<event::Paste>(e); }))
      ui_state.status.clear();
  }

  const double dt = now - frame_state.last_frame_time;
  if (dt > 0) frame_state.fps = frame_state.fps * 0.9 + std::min(1.0 / dt, 240.0) * 0.1;
  frame_state.last_frame_time = now;
  ++frame_state.frames;

  drain_control(frame);

  if (startup.ui_ready) {
    check_pending_pdf_import();
    land_picked_files();
  }

  if (synthetic_input_pending()) frame.request_repaint();

  take_screenshots(frame);

  // Shortcuts wait for the interface to be ready (its fonts installed on an earlier frame), as drawing does.
  if (startup.ui_ready) menus::shortcuts(*this, frame);

  for (const DroppedFile* file : frame.input().dropped_files()) {
    const std::string path = file->path;  // the bytes as the system gave them
    if (!path.empty()) (void)open_dropped(path);
  }

  exports.poll(*this);
  // The wake of a job that ends brings its frame; this one is a guard against a lost wake.
  if (exports.running()) frame.request_repaint_after(0.5);

  run_quit_flow(frame);

  // A window left alone draws no frames, and the timer above is only looked at in one: while anything
  // is unsaved, the frame when the next save falls due is asked for now (after this frame's commands,
  // which may have made the first change).
  if (session().recovery_dir && std::isfinite(interval) && has_unsaved()) {
    frame.request_repaint_after(std::max(frame_state.last_autosave + interval - now, 0.0) + 0.05);
  }
}

void DesignApp::refuse_close(Context& frame) {
  frame.send_viewport_cmd(viewport_cmd::CancelClose{});
  frame.send_viewport_cmd(viewport_cmd::Visible{true});
  frame.send_viewport_cmd(viewport_cmd::Minimized{false});
  frame.send_viewport_cmd(viewport_cmd::Focus{});
  if (!quit_flow.quit) {
    QuitState q;
    if (const DocState* d = session().active_doc()) q.return_to = d->uid;
    quit_flow.quit = std::move(q);
  }
}

void DesignApp::run_quit_flow(Context& frame) {
  if (quit_flow.quit_requested) {
    quit_flow.quit_requested = false;
    frame.send_viewport_cmd(viewport_cmd::Close{});
  }
  // Every close waits for the exports running (they finish their files), showing them meanwhile;
  // then the close is asked again and goes on as it would have, questions and all.
  if (frame.input().close_requested() && exports.running()) {
    frame.send_viewport_cmd(viewport_cmd::CancelClose{});
    exports.close_when_done = true;
    return;
  }
  if (exports.close_when_done && !exports.running()) {
    exports.close_when_done = false;
    frame.send_viewport_cmd(viewport_cmd::Close{});
    return;
  }
  if (frame.input().close_requested()) {
    if (quit_flow.quit_without_asking) {
      quit_flow.quit.reset();
      return;
    }
    if (!quit_flow.quit) {
      if (!has_unsaved()) return;
      refuse_close(frame);
    } else if (quit_flow.quit->asking || ui_state.dialog || next_unapproved_document()) {
      refuse_close(frame);
    } else {
      if (auto r = finish_confirmed_quit(); r) return;
      else ui_state.status = r.error();
      cancel_quit();
      frame.send_viewport_cmd(viewport_cmd::CancelClose{});
      return;
    }
  }
  if (!quit_flow.quit) return;
  if (quit_flow.quit->asking) {
    const Dialog* d = ui_state.dialog ? &*ui_state.dialog : nullptr;
    const json::Value* uid = d ? d->field("uid") : nullptr;
    const bool same = d != nullptr && d->id == "closeDocument" && d->b("quitting") && uid != nullptr &&
                      uid->as_u64() == quit_flow.quit->asking_uid;
    if (!same) cancel_quit();
    return;
  }
  if (ui_state.dialog) {
    cancel_quit();
    return;
  }
  if (auto next = next_unapproved_document()) {
    json::Object args;
    args.insert_or_assign("index", static_cast<std::uint64_t>(next->index));
    if (auto r = run("file.activate", std::move(args)); !r) {
      cancel_quit();
      return;
    }
    menus::close_document(*this, next->index);
    if (ui_state.dialog) ui_state.dialog->set("quitting", true);
    if (quit_flow.quit) {
      quit_flow.quit->asking = true;
      quit_flow.quit->asking_uid = next->uid;
    }
    return;
  }
  frame.send_viewport_cmd(viewport_cmd::Close{});
}

}  // namespace qv::ui
