// The in-app path picker: the one-line path field that stands in for the platform's file chooser
// where there is none (or it is switched off), for opening, placing, saving, exporting and every
// other action that asks for a file (choose.hpp). A save it asks for answers the unsaved-changes
// question that asked for the save.
#include "ui/choose.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>

#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "textimport/import.hpp"
#include "kit/i18n.hpp"
#include "kit/rtl.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/detail/widget_kit.hpp"
#include "ui/app.hpp"
#include "ui/chrome/messages.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/state.hpp"

namespace qv::ui {

namespace {

std::string replace_question(std::string_view language, const std::filesystem::path& path) {
  std::string out(i18n::tr(language, "\u201c{name}\u201d already exists. Replace it?"));
  if (const std::size_t at = out.find("{name}"); at != std::string::npos) {
    out.replace(at, 6, utf8::lossy(path.filename().native()));
  }
  return out;
}

// Whether a write to `path` has to be confirmed first: something is there, and it was not shown yet.
bool must_confirm_replace(DesignApp& app, const std::filesystem::path& path) {
  std::error_code ec;
  if (app.file_picking.path_picker_replace || !std::filesystem::exists(path, ec)) return false;
  app.file_picking.path_picker_replace = true;
  app.file_picking.path_picker_error = replace_question(app.ui_state.language, path);
  app.file_picking.path_picker_refocus = true;
  return true;
}

// The path the field's text names, whole: one typed relative to the program's working folder is
// taken from there, so that a document opened or saved by it keeps the whole path, and the recent
// files, the folder remembered and the next save name the same file whatever folder the program is
// started from later. The field itself goes on showing what was typed.
std::string whole_path(const std::string& text) {
  const std::filesystem::path typed(text);
  if (!typed.is_relative()) return text;
  std::error_code ec;
  const std::filesystem::path whole = std::filesystem::absolute(typed, ec);
  return ec ? text : whole.lexically_normal().string();
}

void remember_folder(DesignApp& app, const std::filesystem::path& path) {
  if (path.has_parent_path()) app.file_picking.path_picker_folder = path.parent_path();
}

// The folder of a path whose action succeeded is remembered; one whose action went on on a worker
// ({"running": true}) is remembered when the job ends well (picked_path_ended), since a write into a
// folder that cannot be written, or a file that is no document, fails only there.
void remember_folder_of(DesignApp& app, const std::filesystem::path& path, const json::Value& answer) {
  const json::Value* running = answer.find("running");
  if (running != nullptr && running->as_bool() == std::optional<bool>(true)) {
    app.file_picking.path_picker_running = path;
  } else {
    remember_folder(app, path);
  }
}

std::optional<std::uint64_t> active_uid(const DesignApp& app) {
  if (const DocState* d = app.session().active_doc()) return d->uid;
  return std::nullopt;
}

}  // namespace

void ask_in_window(DesignApp& app, ImportRequest request, std::string text) {
  app.file_picking.path_picker = std::move(request);
  app.file_picking.path_picker_text = std::move(text);
  app.file_picking.path_picker_error.clear();
  app.file_picking.path_picker_action.reset();
  app.file_picking.path_picker_replace = false;
  app.file_picking.path_picker_refocus = true;
  app.file_picking.path_picker_had_keys = false;
}

std::filesystem::path proposed_folder(const DesignApp& app) {
  if (const DocState* d = app.session().active_doc(); d != nullptr && d->path && d->path->has_parent_path()) {
    return d->path->parent_path();
  }
  if (!app.file_picking.path_picker_folder.empty()) return app.file_picking.path_picker_folder;
  std::error_code ec;
  std::filesystem::path here = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path() : here;
}

std::optional<std::filesystem::path> choose_open(DesignApp& app, std::string_view kind, PathAction then) {
  if (app.services.pick_file) return app.services.pick_file(kind, app.ui_state.language);
  const std::filesystem::path folder = proposed_folder(app);
  ask_in_window(app, ImportRequest{active_uid(app), std::string(kind)}, folder.empty() ? std::string() : (folder / "").string());
  app.file_picking.path_picker_action = std::move(then);
  return std::nullopt;
}

std::optional<std::filesystem::path> choose_save(DesignApp& app, std::string_view name, PathAction then) {
  if (app.services.save_file) return app.services.save_file(name);
  const std::filesystem::path folder = proposed_folder(app);
  ask_in_window(app, ImportRequest{active_uid(app), "destination"},
                folder.empty() ? std::string(name) : (folder / std::string(name)).string());
  then.save = true;
  app.file_picking.path_picker_action = std::move(then);
  return std::nullopt;
}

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
  if (must_confirm_replace(*this, std::filesystem::path(file_picking.path_picker_text))) return;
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
    args.insert_or_assign("path", whole_path(file_picking.path_picker_text));
    r = run("file.saveAs", std::move(args));
  }
  if (!r) {
    file_picking.path_picker_error = r.error();  // names the path
    file_picking.path_picker_refocus = true;
    file_picking.path_picker_replace = false;
    if (Dialog* q = question_about(uid)) q->set("status", r.error());
    return;
  }
  remember_folder(*this, std::filesystem::path(whole_path(file_picking.path_picker_text)));
  file_picking.path_picker.reset();
  file_picking.path_picker_error.clear();
  file_picking.path_picker_replace = false;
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
  file_picking.path_picker_action.reset();
  file_picking.path_picker_replace = false;
  if (!save) return;
  if (Dialog* q = question_about(uid)) {
    const bool quitting = q->b("quitting");
    ui_state.dialog.reset();
    if (quitting) cancel_quit();
  }
}

// The action that asked goes on with the path. The field closes first, so that an action asking
// again (or opening a dialog) finds it closed; a failure opens it again as it was, with the error.
void DesignApp::run_picked_action() {
  const std::filesystem::path path(file_picking.path_picker_text);
  if (file_picking.path_picker_action->save && must_confirm_replace(*this, path)) return;
  PathAction action = std::move(*file_picking.path_picker_action);
  ImportRequest request = std::move(*file_picking.path_picker);
  std::string text = std::move(file_picking.path_picker_text);
  file_picking.path_picker.reset();
  file_picking.path_picker_action.reset();
  file_picking.path_picker_error.clear();
  file_picking.path_picker_replace = false;
  json::Object args;
  if (const json::Object* given = action.params.if_object()) args = *given;
  args.insert_or_assign(action.key, json::Value(whole_path(text)));
  std::expected<json::Value, std::string> r = run(action.command, json::Value(std::move(args)));
  if (r) {
    remember_folder_of(*this, std::filesystem::path(whole_path(text)), *r);
    return;
  }
  if (file_picking.path_picker) return;  // the action asked again itself
  file_picking.path_picker = std::move(request);
  file_picking.path_picker_text = std::move(text);
  file_picking.path_picker_error = r.error();
  file_picking.path_picker_action = std::move(action);
  file_picking.path_picker_refocus = true;
}

void DesignApp::picked_path_ended(const std::filesystem::path& path, bool ok) {
  if (!file_picking.path_picker_running || *file_picking.path_picker_running != path) return;
  if (ok) remember_folder(*this, path);
  file_picking.path_picker_running.reset();
}

void DesignApp::deliver_picked_path() {
  if (!file_picking.path_picker) return;
  const std::filesystem::path path(file_picking.path_picker_text);
  if (file_picking.path_picker_text.empty()) return;
  if (file_picking.path_picker_action) {
    run_picked_action();
    return;
  }
  if (file_picking.path_picker->kind == "save") {
    save_picked_path();
    return;
  }
  // A document chosen to open is opened from its path, as one the platform's chooser gives is. Handed
  // on as a picked file's bytes it came in without its file: Save asked again where to write it, Revert
  // had nothing to go back to, the fonts and packaged links beside it were not looked for, and a long
  // book was read and set in the frame rather than read in the background.
  if (file_picking.path_picker->kind == "open" && opens_as_document(file_picking.path_picker_text)) {
    std::error_code ec;
    (void)std::filesystem::status(path, ec);
    if (ec) {
      file_picking.path_picker_error = utf8::lossy(file_picking.path_picker_text) + ": " + ec.message();
      file_picking.path_picker_refocus = true;
      return;
    }
    const std::string whole = whole_path(file_picking.path_picker_text);
    json::Object args;
    args.insert_or_assign("path", json::Value(whole));
    file_picking.path_picker.reset();
    file_picking.path_picker_error.clear();
    if (const auto opened = open_file("file.open", json::Value(std::move(args)))) {
      remember_folder_of(*this, std::filesystem::path(whole), *opened);
    }
    return;
  }
  // A text file to place is placed from its path, parsed on a worker (place_in_background), where its
  // bytes read here and handed on were parsed in the frame that landed them.
  if (file_picking.path_picker->kind == "place" && exports.background &&
      textimport::is_text_file(file_picking.path_picker_text)) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
      file_picking.path_picker_error =
          utf8::lossy(file_picking.path_picker_text) + ": " + (ec ? ec.message() : std::string("not a file"));
      file_picking.path_picker_refocus = true;
      return;
    }
    const std::string whole = whole_path(file_picking.path_picker_text);
    const std::optional<std::uint64_t> target = file_picking.path_picker->document;
    file_picking.path_picker.reset();
    file_picking.path_picker_error.clear();
    if (!activate_import_target(target)) return;
    json::Object args;
    args.insert_or_assign("path", json::Value(whole));
    if (const auto placed = open_file("file.place", json::Value(std::move(args)))) {
      remember_folder_of(*this, std::filesystem::path(whole), *placed);
    }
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
  // Its folder is remembered once the file has landed well (land_picked_files): a place can still
  // fail on what the file holds.
  const std::filesystem::path whole(whole_path(file_picking.path_picker_text));
  file_picking.path_picker_running = whole;
  PickedFile file{file_picking.path_picker->document, file_picking.path_picker->kind, path.filename().string(),
                  std::move(*bytes), whole};
  {
    std::lock_guard lock(services.picked_files->mutex);
    services.picked_files->files.push_back(std::move(file));
  }
  file_picking.path_picker.reset();
  file_picking.path_picker_error.clear();
}

void DesignApp::draw_path_picker(Context& frame) {
  file_picking.path_picker_took_keys = false;
  if (!file_picking.path_picker) return;
  const std::string& lang = ui_state.language;
  const auto tr = [&](std::string_view text) { return std::string(i18n::tr(lang, text)); };
  bool confirm = frame.input().key_pressed(Key::Enter);
  bool cancel = frame.input().key_pressed(Key::Escape);
  const Rect screen = frame.screen_rect();
  // The question is modal as a dialog is: the window behind it is dimmed and takes no click, drag or
  // key while it is open (a drag on the page moved a frame under it). Behind it, a dialog that asked
  // for the path (the close question's save) dims the window itself.
  const bool popup_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  if (!ui_state.dialog) {
    ui::detail::begin_backdrop(frame, "###path_picker_backdrop");
    if (!popup_open) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImGui::End();
  }
  // Below a question that waits for the save, which stays readable with its error text.
  const bool question = kind_is_save_question();
  ImGui::SetNextWindowPos(ImVec2(screen.center().x, question ? screen.center().y + 70.0f : screen.center().y * 0.8f),
                          ImGuiCond_Always, ImVec2(0.5f, question ? 0.0f : 0.5f));
  const std::string_view kind = file_picking.path_picker->kind;
  const std::string title = file_picking.path_picker_action ? tr(file_picking.path_picker_action->title)
                                                             : tr(kind == "place" ? "Place" : kind == "save" ? "Save As" : "Open");
  constexpr float kFieldWidth = 480.0f;
  ImGui::Begin("###quorvel-path-picker", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
  // Above its backdrop, which a later opening may have made after it.
  if (!ui_state.dialog && !popup_open) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  const bool right_to_left = i18n::right_to_left(lang);
  const float left = ImGui::GetCursorPosX();
  // Titled as every dialog is.
  dialogs::heading(frame, title, kFieldWidth, right_to_left);
  const ImGuiID field_id = ImGui::GetID("##path");
  // After a path that failed the field takes the keyboard again, its text selected for the next try.
  if (ImGui::IsWindowAppearing() || file_picking.path_picker_refocus) {
    frame.request_repaint();
    // A field still active from the asking before would keep showing (and hand back) its own text.
    if (file_picking.path_picker_refocus) ImGui::ClearActiveID();
    ImGui::SetKeyboardFocusHere();
    file_picking.path_picker_refocus = false;
    file_picking.path_picker_select_all = true;
    file_picking.path_picker_had_keys = false;
  } else if (file_picking.path_picker_had_keys && ImGui::GetActiveID() != field_id && !ImGui::IsAnyMouseDown()) {
    // A click outside the field took the keyboard (a press on the backdrop focuses it): the keys go
    // back to the field once the button is up, its caret where it was. A press on OK or Cancel ends
    // the question itself. Asked once per loss, so a field that cannot take it is not asked forever.
    frame.request_repaint();
    ImGui::SetKeyboardFocusHere();
    file_picking.path_picker_had_keys = false;
  }
  char buffer[4096] = {};
  std::strncpy(buffer, file_picking.path_picker_text.c_str(), sizeof buffer - 1);
  ImGui::SetNextItemWidth(kFieldWidth);
  // Dear ImGui selects a focused field's text only the first time it sees the field: one it edited
  // before (this field at an earlier asking, or before a path that failed) gets its old caret back
  // with nothing selected, and typing would go into the middle of the proposed path. The text is
  // asked to be selected until the field has taken the keyboard, which is a frame after the request.
  const ImGuiInputTextFlags select = file_picking.path_picker_select_all ? ImGuiInputTextFlags_AutoSelectAll : 0;
  if (ImGui::InputText("##path", buffer, sizeof buffer, select)) {
    file_picking.path_picker_text = buffer;
    // Another path: the question about the one before no longer stands.
    if (file_picking.path_picker_replace) file_picking.path_picker_error.clear();
    file_picking.path_picker_replace = false;
  }
  if (ImGui::IsItemActive()) {
    file_picking.path_picker_select_all = false;
    file_picking.path_picker_had_keys = true;
  }
  // The error as the status line shows it: in the interface language, without the engine's names.
  const std::string error = file_picking.path_picker_error.empty()
                                ? std::string()
                                : rtl::display_order(chrome::shown_message(lang, file_picking.path_picker_error));
  const float width = std::max(kFieldWidth, ImGui::CalcTextSize(error.c_str()).x);
  if (!error.empty()) {
    if (right_to_left) ImGui::SetCursorPosX(left + width - ImGui::CalcTextSize(error.c_str()).x);
    ImGui::TextUnformatted(error.c_str());
  }
  const std::string ok_text = tr(file_picking.path_picker_replace ? "Replace" : "OK");
  const std::string cancel_text = tr("Cancel");
  if (right_to_left) {
    // Mirrored as a dialog's row is: from the right edge, OK outermost.
    const ImGuiStyle& style = ImGui::GetStyle();
    const auto width_of = [&](const std::string& t) { return ImGui::CalcTextSize(t.c_str()).x + 2 * style.FramePadding.x; };
    ImGui::SetCursorPosX(std::max(left, left + width - width_of(ok_text) - style.ItemSpacing.x - width_of(cancel_text)));
    if (dialogs::button(frame, cancel_text)) cancel = true;
    ImGui::SameLine();
    if (dialogs::button(frame, ok_text)) confirm = true;
  } else {
    if (dialogs::button(frame, ok_text)) confirm = true;
    ImGui::SameLine();
    if (dialogs::button(frame, cancel_text)) cancel = true;
  }
  ImGui::End();
  file_picking.path_picker_took_keys = confirm || cancel;
  if (cancel) {
    cancel_path_picker();
  } else if (confirm) {
    deliver_picked_path();
  }
}

}  // namespace qv::ui
