// The modal dialog: one at a time, drawn over the window, titled by its "title" field or its id. The
// alert, the close-document question, the PDF page question and the frame size of a tool's click
// have their bodies here; every other dialog shows its title with OK and Cancel until its own module
// draws it. Enter confirms and Escape
// cancels. A confirm whose commands fail keeps the dialog open with the error.
#include <imgui.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/i18n.hpp"

namespace qv::ui {

namespace {

std::string text_field(const Dialog& d, std::string_view key) {
  const json::Value* v = d.field(key);
  auto t = v ? v->as_string() : std::nullopt;
  return t ? std::string(*t) : std::string();
}

// A field as a number: a number, or text that reads as one; `fallback` otherwise.
double number_field(const Dialog& d, std::string_view key, double fallback) {
  const json::Value* v = d.field(key);
  if (v == nullptr) return fallback;
  if (auto n = v->as_f64()) return *n;
  if (auto t = v->as_string()) {
    const std::string text(*t);
    char* end = nullptr;
    const double n = std::strtod(text.c_str(), &end);
    if (end != text.c_str()) return n;
  }
  return fallback;
}

// The frame size a tool's click asks for: "frame.create" at x, y with that width and height (72
// each when missing), in the spread, shape and content the tool gave.
std::expected<json::Value, std::string> create_sized_frame(DesignApp& app, const Dialog& d) {
  const double x = number_field(d, "x", 0), y = number_field(d, "y", 0);
  const double w = number_field(d, "width", 72), h = number_field(d, "height", 72);
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0)) {
    return std::unexpected(std::string(i18n::tr(app.ui_state.language, "Give a position and a size above 0.")));
  }
  json::Object args;
  for (const char* key : {"spread", "shape", "content"}) {
    if (const json::Value* v = d.field(key)) args.insert_or_assign(key, *v);
  }
  args.insert_or_assign("rect", json::Value(json::Array{x, y, x + w, y + h}));
  return app.run("frame.create", std::move(args));
}

constexpr const char* kCrops[] = {"crop", "trim", "bleed", "art", "media"};
constexpr const char* kCropLabels[] = {"Crop", "Trim", "Bleed", "Art", "Media"};

bool button(Context& ctx, const std::string& label) {
  const bool clicked = ImGui::Button(label.c_str());
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ctx.record_widget({Id::from_name(label), WidgetRole::Button, label, {{a.x, a.y}, {b.x, b.y}},
                     {true, ImGui::IsItemHovered(), ImGui::IsItemActive(), false, false}});
  return clicked;
}

}  // namespace

// The dialog's confirm step; the dialog closes unless it failed.
void DesignApp::confirm_dialog() {
  if (!ui_state.dialog) return;
  Dialog d = *ui_state.dialog;
  std::expected<json::Value, std::string> result = json::Value();
  if (d.id == "closeDocument") {
    const bool discard = d.is_true("discard");
    const json::Value* uid = d.field("uid");
    if (d.is_true("quitting") && uid != nullptr && uid->as_u64()) {
      result = confirm_quit_document(*uid->as_u64(), discard);
      if (result && saving_through_picker(*uid->as_u64())) return;  // the question waits for the path
    } else if (auto index = uid && uid->as_u64() ? index_of_uid(*uid->as_u64()) : std::nullopt) {
      json::Object args;
      args.insert_or_assign("index", static_cast<std::uint64_t>(*index));
      if (!discard) {
        result = run("file.activate", args);
        if (result) result = run("app.save", json::Object());
        if (result && saving_through_picker(*uid->as_u64())) return;  // the question waits for the path
        index = index_of_uid(*uid->as_u64());
        if (result && index && session().docs[*index].dirty()) index.reset();  // the save was cancelled
        if (index) args.insert_or_assign("index", static_cast<std::uint64_t>(*index));
      }
      if (result && index) result = run("file.close", std::move(args));
    }
  } else if (d.id == "frameSize") {
    result = create_sized_frame(*this, d);
  } else if (d.id == "pdfImport") {
    const json::Value* page_v = d.field("page");
    double page = 1;
    if (page_v != nullptr) {
      if (auto t = page_v->as_string()) {
        page = std::strtod(std::string(*t).c_str(), nullptr);
      } else if (auto n = page_v->as_f64()) {
        page = *n;
      }
    }
    if (!std::isfinite(page) || page < 1) page = 1;
    const auto page_n = static_cast<std::uint64_t>(std::min(std::trunc(page), 1e15));
    const std::string crop = text_field(d, "crop");
    if (d.is_true("async")) {
      result = confirm_pdf_import(page_n, crop);
    } else {
      const json::Value* target = d.field("target");
      if (target != nullptr && target->as_u64()) {
        if (auto a = activate_import_target(*target->as_u64()); !a) result = std::unexpected(a.error());
      } else if (target != nullptr && target->is_number()) {
        if (auto a = activate_import_target(std::nullopt); !a) result = std::unexpected(a.error());
      }
      if (result) {
        json::Object args;
        args.insert_or_assign("path", text_field(d, "path"));
        args.insert_or_assign("pdfPage", page_n);
        args.insert_or_assign("pdfCrop", crop);
        result = open_file("file.place", std::move(args));
      }
    }
  }
  // A confirm may itself open another dialog (an alert after a failed place): that one stays.
  const bool same = ui_state.dialog && ui_state.dialog->id == d.id;
  if (!result) {
    if (same) ui_state.dialog->set("error", result.error());
  } else if (same) {
    ui_state.dialog.reset();
  }
}

void DesignApp::draw_dialog(Context& frame) {
  if (!ui_state.dialog) return;
  const std::string& lang = ui_state.language;
  const auto tr = [&](std::string_view text) { return std::string(i18n::tr(lang, text)); };
  Dialog& d = *ui_state.dialog;
  // The close question's "title" field is the document's: its window title is fixed.
  std::string title = d.id == "closeDocument" ? std::string("Unsaved Changes") : text_field(d, "title");
  if (title.empty()) title = d.id == "frameSize" ? std::string("Frame Size") : d.id;
  const Rect screen = frame.screen_rect();
  ImGui::SetNextWindowPos(ImVec2(screen.center().x, screen.center().y * 0.8f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(360, 0), ImVec2(640, 800));
  // Behind the in-app path picker (a save the dialog asked for) the dialog takes no keys or clicks.
  const bool behind = path_picker.has_value();
  bool confirm = !behind && frame.input().key_pressed(Key::Enter);
  bool cancel = !behind && frame.input().key_pressed(Key::Escape);
  const std::string label = tr(title) + "###quorvel-dialog";
  ImGui::Begin(label.c_str(), nullptr,
               ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                   (behind ? ImGuiWindowFlags_NoBringToFrontOnFocus : 0));
  // A window that sizes itself to its content takes one more frame to show.
  if (ImGui::IsWindowAppearing()) frame.request_repaint();
  if (behind) ImGui::BeginDisabled();
  ImGui::PushTextWrapPos(600);
  if (d.id == "alert") {
    const std::string file = text_field(d, "file");
    if (!file.empty()) ImGui::TextUnformatted(file.c_str());
    ImGui::TextUnformatted(text_field(d, "message").c_str());
    ImGui::Spacing();
    if (button(frame, tr("OK"))) confirm = true;
  } else if (d.id == "closeDocument") {
    std::string text = tr("\u201c{}\u201d has changes that are not saved. Save them before closing?");
    if (auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, text_field(d, "title"));
    ImGui::TextUnformatted(text.c_str());
    ImGui::Spacing();
    if (button(frame, tr("  Save  "))) confirm = true;
    ImGui::SameLine();
    if (button(frame, tr("Don't Save"))) {
      d.set("discard", true);
      confirm = true;
    }
    ImGui::SameLine();
    if (button(frame, tr("Cancel"))) cancel = true;
  } else if (d.id == "pdfImport") {
    std::string pages = "?";
    if (const json::Value* p = d.field("pages"); p != nullptr && p->as_u64()) pages = std::to_string(*p->as_u64());
    std::string prompt = tr("Page (1\u2013{count}):");
    if (auto at = prompt.find("{count}"); at != std::string::npos) prompt.replace(at, 7, pages);
    ImGui::TextUnformatted(prompt.c_str());
    char buffer[32] = {};
    const std::string page = text_field(d, "page");
    std::strncpy(buffer, page.c_str(), sizeof buffer - 1);
    ImGui::SetNextItemWidth(120);
    if (ImGui::InputText("##page", buffer, sizeof buffer)) d.set("page", std::string(buffer));
    ImGui::TextUnformatted(tr("Crop to:").c_str());
    const std::string crop = text_field(d, "crop");
    for (std::size_t i = 0; i < std::size(kCrops); ++i) {
      if (i) ImGui::SameLine();
      if (ImGui::RadioButton(tr(kCropLabels[i]).c_str(), crop == kCrops[i])) d.set("crop", kCrops[i]);
    }
    ImGui::Spacing();
    if (button(frame, tr("OK"))) confirm = true;
    ImGui::SameLine();
    if (button(frame, tr("Cancel"))) cancel = true;
  } else if (d.id == "frameSize") {
    static constexpr std::pair<const char*, const char*> kFields[] = {
        {"x", "X:"}, {"y", "Y:"}, {"width", "Width:"}, {"height", "Height:"}};
    for (const auto& [key, caption] : kFields) {
      double value = number_field(d, key, std::string_view(key) == "width" || std::string_view(key) == "height" ? 72 : 0);
      ImGui::TextUnformatted(tr(caption).c_str());
      ImGui::SameLine(90);
      ImGui::SetNextItemWidth(120);
      const std::string id = std::string("##") + key;
      if (ImGui::InputDouble(id.c_str(), &value, 0, 0, "%.3f")) d.set(key, value);
    }
    ImGui::Spacing();
    if (button(frame, tr("OK"))) confirm = true;
    ImGui::SameLine();
    if (button(frame, tr("Cancel"))) cancel = true;
  } else {
    if (button(frame, tr("OK"))) confirm = true;
    ImGui::SameLine();
    if (button(frame, tr("Cancel"))) cancel = true;
  }
  if (const std::string error = text_field(d, "error"); !error.empty()) {
    ImGui::Spacing();
    ImGui::TextUnformatted(error.c_str());
  }
  ImGui::PopTextWrapPos();
  if (behind) {
    ImGui::EndDisabled();
    confirm = cancel = false;
  }
  ImGui::End();
  if (cancel) {
    ui_state.dialog.reset();
  } else if (confirm) {
    confirm_dialog();
  }
}

bool DesignApp::kind_is_save_question() {
  return path_picker && path_picker->kind == "save" && path_picker->document &&
         question_about(*path_picker->document) != nullptr;
}

bool DesignApp::saving_through_picker(std::uint64_t uid) const {
  return path_picker && path_picker->kind == "save" && path_picker->document == uid;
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
  const std::uint64_t uid = path_picker->document.value_or(0);
  const std::optional<std::size_t> index = index_of_uid(uid);
  if (!index) {
    path_picker.reset();
    path_picker_error.clear();
    return;
  }
  json::Object activate;
  activate.insert_or_assign("index", static_cast<std::uint64_t>(*index));
  std::expected<json::Value, std::string> r = run("file.activate", std::move(activate));
  if (r) {
    json::Object args;
    args.insert_or_assign("path", path_picker_text);
    r = run("file.saveAs", std::move(args));
  }
  if (!r) {
    path_picker_error = r.error();  // names the path
    path_picker_refocus = true;
    if (Dialog* q = question_about(uid)) q->set("error", r.error());
    return;
  }
  path_picker.reset();
  path_picker_error.clear();
  Dialog* q = question_about(uid);
  if (q == nullptr) return;
  if (q->is_true("quitting")) {
    const auto at = index_of_uid(uid);
    if (quit && quit->asking && quit->asking_uid == uid && at) {
      quit->approved[uid] = session().docs[*at].revision;
      quit->asking = false;
    }
  } else if (const auto at = index_of_uid(uid)) {
    json::Object args;
    args.insert_or_assign("index", static_cast<std::uint64_t>(*at));
    if (auto closed = run("file.close", std::move(args)); !closed) {
      q->set("error", closed.error());
      return;
    }
  }
  ui_state.dialog.reset();
}

// A cancelled save answers the question that asked for it as a cancelled save dialog does: the
// question closes, and a quit ends.
void DesignApp::cancel_path_picker() {
  const bool save = path_picker && path_picker->kind == "save";
  const std::uint64_t uid = save ? path_picker->document.value_or(0) : 0;
  path_picker.reset();
  path_picker_error.clear();
  if (!save) return;
  if (Dialog* q = question_about(uid)) {
    const bool quitting = q->is_true("quitting");
    ui_state.dialog.reset();
    if (quitting) cancel_quit();
  }
}

void DesignApp::deliver_picked_path() {
  if (!path_picker) return;
  const std::filesystem::path path(path_picker_text);
  if (path_picker_text.empty()) return;
  if (path_picker->kind == "save") {
    save_picked_path();
    return;
  }
  if (!services.read || !services.picked_files) {
    path_picker.reset();
    return;
  }
  auto bytes = services.read(path);
  if (!bytes) {
    path_picker_error = utf8::lossy(path_picker_text) + ": " + bytes.error();
    path_picker_refocus = true;
    return;
  }
  PickedFile file{path_picker->document, path_picker->kind, path.filename().string(), std::move(*bytes)};
  {
    std::lock_guard lock(services.picked_files->mutex);
    services.picked_files->files.push_back(std::move(file));
  }
  path_picker.reset();
  path_picker_error.clear();
}

void DesignApp::draw_path_picker(Context& frame) {
  if (!path_picker) return;
  const std::string& lang = ui_state.language;
  const auto tr = [&](std::string_view text) { return std::string(i18n::tr(lang, text)); };
  bool confirm = frame.input().key_pressed(Key::Enter);
  bool cancel = frame.input().key_pressed(Key::Escape);
  const Rect screen = frame.screen_rect();
  // Below a question that waits for the save, which stays readable with its error text.
  const bool question = kind_is_save_question();
  ImGui::SetNextWindowPos(ImVec2(screen.center().x, screen.center().y * 0.8f + (question ? 70.0f : 0.0f)),
                          ImGuiCond_Always, ImVec2(0.5f, question ? 0.0f : 0.5f));
  const std::string_view kind = path_picker->kind;
  const std::string title =
      tr(kind == "place" ? "Place" : kind == "save" ? "Save As" : "Open") + "###quorvel-path-picker";
  ImGui::Begin(title.c_str(), nullptr,
               ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
  // After a path that failed the field takes the keyboard again, its text selected for the next try.
  if (ImGui::IsWindowAppearing() || path_picker_refocus) {
    frame.request_repaint();
    ImGui::SetKeyboardFocusHere();
    path_picker_refocus = false;
  }
  char buffer[4096] = {};
  std::strncpy(buffer, path_picker_text.c_str(), sizeof buffer - 1);
  ImGui::SetNextItemWidth(480);
  if (ImGui::InputText("##path", buffer, sizeof buffer)) path_picker_text = buffer;
  if (!path_picker_error.empty()) ImGui::TextUnformatted(path_picker_error.c_str());
  if (button(frame, tr("OK"))) confirm = true;
  ImGui::SameLine();
  if (button(frame, tr("Cancel"))) cancel = true;
  ImGui::End();
  if (cancel) {
    cancel_path_picker();
  } else if (confirm) {
    deliver_picked_path();
  }
}

}  // namespace qv::ui
