// The in-app path picker: the one-line path field that stands in for the platform's file chooser
// where there is none (or it is switched off), for opening, placing and saving. A save it asks for
// answers the unsaved-changes question that asked for the save.
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>

#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "kit/i18n.hpp"
#include "kit/imgui.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/state.hpp"

namespace qv::ui {

// ---- The in-app path picker's part in the close question ----

bool DesignApp::kind_is_save_question() {
  return file_picking.path_picker && file_picking.path_picker->kind == "save" &&
         file_picking.path_picker->document && question_about(*file_picking.path_picker->document) != nullptr;
}

bool DesignApp::saving_through_picker(std::uint64_t uid) const {
  return file_picking.path_picker && file_picking.path_picker->kind == "save" &&
         file_picking.path_picker->document == uid;
}

Dialog* DesignApp::question_about(std::uint64_t uid) {
  if (!ui_state.dialog || ui_state.dialog->id != "closeDocument") return nullptr;
  const json::Value* field = ui_state.dialog->field("uid");
  return field != nullptr && field->as_u64() == uid ? &*ui_state.dialog : nullptr;
}

// The picked path of a save: the document saved there, then the question that asked for the save
// answered (the document approved for the quit, or closed). A failure stays on show in the picker and
// in the question, both open for another path or another answer.
void DesignApp::save_picked_path() {
  const std::uint64_t uid = file_picking.path_picker->document.value_or(0);
  const std::optional<std::size_t> index = index_of_uid(uid);
  if (!index) {
    file_picking.path_picker.reset();
    file_picking.path_picker_error.clear();
    return;
  }
  json::Object activate;
  activate.insert_or_assign("index", static_cast<std::uint64_t>(*index));
  std::expected<json::Value, std::string> r = run("file.activate", std::move(activate));
  if (r) {
    json::Object args;
    args.insert_or_assign("path", file_picking.path_picker_text);
    r = run("file.saveAs", std::move(args));
  }
  if (!r) {
    file_picking.path_picker_error = r.error();  // names the path
    file_picking.path_picker_refocus = true;
    if (Dialog* q = question_about(uid)) q->set("status", r.error());
    return;
  }
  file_picking.path_picker.reset();
  file_picking.path_picker_error.clear();
  Dialog* q = question_about(uid);
  if (q == nullptr) return;
  if (q->b("quitting")) {
    const auto at = index_of_uid(uid);
    if (quit_flow.quit && quit_flow.quit->asking && quit_flow.quit->asking_uid == uid && at) {
      quit_flow.quit->approved[uid] = session().docs[*at].revision;
      quit_flow.quit->asking = false;
    }
  } else if (const auto at = index_of_uid(uid)) {
    json::Object args;
    args.insert_or_assign("index", static_cast<std::uint64_t>(*at));
    if (auto closed = run("file.close", std::move(args)); !closed) {
      q->set("status", closed.error());
      return;
    }
  }
  ui_state.dialog.reset();
}

// A cancelled save answers the question that asked for it as a cancelled save dialog does: the
// question closes, and a quit ends.
void DesignApp::cancel_path_picker() {
  const bool save = file_picking.path_picker && file_picking.path_picker->kind == "save";
  const std::uint64_t uid = save ? file_picking.path_picker->document.value_or(0) : 0;
  file_picking.path_picker.reset();
  file_picking.path_picker_error.clear();
  if (!save) return;
  if (Dialog* q = question_about(uid)) {
    const bool quitting = q->b("quitting");
    ui_state.dialog.reset();
    if (quitting) cancel_quit();
  }
}

void DesignApp::deliver_picked_path() {
  if (!file_picking.path_picker) return;
  const std::filesystem::path path(file_picking.path_picker_text);
  if (file_picking.path_picker_text.empty()) return;
  if (file_picking.path_picker->kind == "save") {
    save_picked_path();
    return;
  }
  if (!services.read || !services.picked_files) {
    file_picking.path_picker.reset();
    return;
  }
  auto bytes = services.read(path);
  if (!bytes) {
    file_picking.path_picker_error = utf8::lossy(file_picking.path_picker_text) + ": " + bytes.error();
    file_picking.path_picker_refocus = true;
    return;
  }
  PickedFile file{file_picking.path_picker->document, file_picking.path_picker->kind,
                  path.filename().string(), std::move(*bytes)};
  {
    std::lock_guard lock(services.picked_files->mutex);
    services.picked_files->files.push_back(std::move(file));
  }
  file_picking.path_picker.reset();
  file_picking.path_picker_error.clear();
}

void DesignApp::draw_path_picker(Context& frame) {
  if (!file_picking.path_picker) return;
  const std::string& lang = ui_state.language;
  const auto tr = [&](std::string_view text) { return std::string(i18n::tr(lang, text)); };
  bool confirm = frame.input().key_pressed(Key::Enter);
  bool cancel = frame.input().key_pressed(Key::Escape);
  const Rect screen = frame.screen_rect();
  // Below a question that waits for the save, which stays readable with its error text.
  const bool question = kind_is_save_question();
  ImGui::SetNextWindowPos(ImVec2(screen.center().x, question ? screen.center().y + 70.0f : screen.center().y * 0.8f),
                          ImGuiCond_Always, ImVec2(0.5f, question ? 0.0f : 0.5f));
  const std::string_view kind = file_picking.path_picker->kind;
  const std::string title =
      tr(kind == "place" ? "Place" : kind == "save" ? "Save As" : "Open") + "###quorvel-path-picker";
  ImGui::Begin(title.c_str(), nullptr,
               ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
  // After a path that failed the field takes the keyboard again, its text selected for the next try.
  if (ImGui::IsWindowAppearing() || file_picking.path_picker_refocus) {
    frame.request_repaint();
    ImGui::SetKeyboardFocusHere();
    file_picking.path_picker_refocus = false;
  }
  char buffer[4096] = {};
  std::strncpy(buffer, file_picking.path_picker_text.c_str(), sizeof buffer - 1);
  ImGui::SetNextItemWidth(480);
  if (ImGui::InputText("##path", buffer, sizeof buffer)) file_picking.path_picker_text = buffer;
  if (!file_picking.path_picker_error.empty()) ImGui::TextUnformatted(file_picking.path_picker_error.c_str());
  if (dialogs::button(frame, tr("OK"))) confirm = true;
  ImGui::SameLine();
  if (dialogs::button(frame, tr("Cancel"))) cancel = true;
  ImGui::End();
  if (cancel) {
    cancel_path_picker();
  } else if (confirm) {
    deliver_picked_path();
  }
}

}  // namespace qv::ui
