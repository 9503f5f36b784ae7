// The modal dialog's host: one dialog at a time, drawn over the window with its title, its body and
// a row of buttons from the right (OK, Cancel, and for the close question Don't Save). Enter confirms
// and Escape cancels, Escape winning, unless a body took those keys for the frame. The in-app path
// picker, when it asks for a save of the close question, sits above it.
#include "ui/dialogs/dialogs.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/command.hpp"
#include "engine/session.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/command_form.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/dialogs/table.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

// Set by a body that takes Enter and Escape for the frame; the host clears it before each body.
bool g_keys_claimed = false;
// Set by the host, only while it draws the body, when the open dialog's first editable field is
// still to take the keyboard (Dialog::focus_first); the first widget to ask takes it and clears it.
// Main thread only, as every frame is.
bool g_focus_pending = false;

}  // namespace

void set_dialog(CommandContext app, Dialog dialog) {
  if (std::optional<Dialog>& open = app.ui_state.dialog) {
    if (kPreviewed(*open) != nullptr) app.session().cancel_interaction();
    if (open->id == "findChange") app.session().find.reset();
  }
  app.ui_state.dialog = std::move(dialog);
}

std::string title(CommandContext app, const Dialog& d) {
  const std::string& lang = app.ui_state.language;
  const DialogEntry* e = entry(d.id);
  if (e != nullptr && !e->title_field.empty()) return std::string(i18n::tr(lang, d.s(e->title_field)));
  if (e != nullptr && !e->title.empty()) return std::string(i18n::tr(lang, e->title));
  if (const CommandSpec* spec = command_of(app, d.id)) return form_title(lang, spec->label);
  return std::string(i18n::tr(lang, "Dialog"));
}

float preferred_width(std::string_view id) {
  const DialogEntry* e = entry(id);
  return e == nullptr ? 640 : e->width;
}

void claim_keys() { g_keys_claimed = true; }

void take_first_focus() {
  if (!g_focus_pending) return;
  g_focus_pending = false;
  focus_next_afresh();
}

void show(DesignApp& app, Context& ctx) {
  if (!app.ui_state.dialog) return;
  const std::string& lang = app.ui_state.language;
  const auto tr = [&](std::string_view text) { return std::string(i18n::tr(lang, text)); };
  // Drawn and edited in place: no body opens or closes a dialog, and a copy each frame would cost as
  // much as the fields hold (an alert's message lists every warning of an import).
  Dialog& work = *app.ui_state.dialog;
  enum class Outcome { stay, confirm, cancel } outcome = Outcome::stay;

  const Rect screen = ctx.screen_rect();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float available = std::max(1.0f, screen.width() - 2 * style.WindowPadding.x - 16);
  const DialogEntry* const kind = entry(work.id);  // none: no body, OK and Cancel only
  const float w = std::min(preferred_width(work.id), available);
  // Behind the in-app path picker (a save the dialog asked for) the dialog takes no keys or clicks.
  // In the frame in which the field took Enter or Escape and closed, the dialog stays behind it.
  const bool behind = app.file_picking.path_picker.has_value() || app.file_picking.path_picker_took_keys;
  // The backdrop: the window dimmed behind the dialog, taking the clicks meant for what it covers.
  ui::detail::begin_backdrop(ctx, "###dialog_backdrop");
  // The window under the dialog, dimmed, stays the same while a person works in the dialog: it is kept
  // as one picture instead of being drawn again with each of the dialog's frames.
  ui::detail::keep_what_lies_below(ctx);
  const bool popup_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  if (!behind && !popup_open) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImGui::End();
  ImGui::SetNextWindowPos(ImVec2(screen.center().x, screen.center().y), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(w, 380.0f) + 2 * style.WindowPadding.x, 0),
                                      ImVec2(w + 2 * style.WindowPadding.x, screen.height()));
  ImGui::Begin("###dialog", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                   (behind ? ImGuiWindowFlags_NoBringToFrontOnFocus : 0));
  // A window that sizes itself to its content takes one more frame to show, and is centred by the
  // size it had in the frame before: a frame whose size changed asks for the next one.
  {
    ImGuiStorage* memory = ImGui::GetStateStorage();
    const ImGuiID w_key = ImGui::GetID("#size_w"), h_key = ImGui::GetID("#size_h");
    const ImVec2 size = ImGui::GetWindowSize();
    if (ImGui::IsWindowAppearing() || memory->GetFloat(w_key, -1) != size.x || memory->GetFloat(h_key, -1) != size.y) {
      memory->SetFloat(w_key, size.x);
      memory->SetFloat(h_key, size.y);
      ctx.request_repaint();
    }
  }
  // Above every window made after it (the canvas of a document opened meanwhile), but below a popup
  // of its own or a menu, and below the picker that a save asked for.
  if (!behind && !popup_open) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  if (behind) ImGui::BeginDisabled();

  // The buttons from the right: OK (Save), Cancel, Don't Save.
  const Buttons buttons = kind ? kind->buttons : Buttons::ok_cancel;
  const bool close_q = buttons == Buttons::save_dont_save_cancel;
  const bool cancels = buttons != Buttons::ok;
  const std::string ok_text = tr(close_q ? "  Save  " : "  OK  ");
  const std::string cancel_text = tr("Cancel");
  const std::string dont_text = tr("Don't Save");
  const auto width_of = [&](const std::string& t) { return ImGui::CalcTextSize(t.c_str()).x + 2 * style.FramePadding.x; };
  float row = width_of(ok_text);
  if (cancels) row += style.ItemSpacing.x + width_of(cancel_text);
  if (close_q) row += style.ItemSpacing.x + width_of(dont_text);

  // The body's scroll area takes the size its content had in the last frame, within its limits.
  const std::string body_id = "dialog_body" + work.id;
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const ImGuiID width_key = ImGui::GetID((body_id + "#w").c_str());
  const ImGuiID height_key = ImGui::GetID((body_id + "#h").c_str());
  const float last_w = memory->GetFloat(width_key, 0), last_h = memory->GetFloat(height_key, 0);
  const float area_w = std::clamp(last_w, std::min(w, 380.0f), w);

  // The dialog is as wide as the widest of its title, body and buttons, in every language: the buttons
  // end at that width's right edge, and right to left the title and the body stand at it too. Set from
  // the window's own right edge instead, a dialog never came out narrower than the one before it had
  // left the window (Print opened after Preferences kept Preferences' width), nor than a title set at
  // the right of the whole preferred width.
  const bool right_to_left = i18n::right_to_left(lang);
  const std::string heading_text = title(app, work);
  const float title_w = heading_width(ctx, heading_text);
  const float content_w = std::clamp(std::max({title_w, area_w, row}), std::min(w, 380.0f), w);
  const float left = ImGui::GetCursorPosX();
  heading(ctx, heading_text, content_w, right_to_left);

  const float buttons_h = ImGui::GetFrameHeight();
  const float body_max =
      std::max(1.0f, screen.height() - 2 * style.WindowPadding.y - 16 - ImGui::GetCursorPosY() - 12 - buttons_h);
  g_keys_claimed = false;
  const ImVec2 area(area_w, std::clamp(last_h, 1.0f, body_max));
  // In a right-to-left language a body that can mirrors its rows, from the dialog's right edge.
  const bool mirrored = kind != nullptr && kind->mirrors && right_to_left;
  if (mirrored) ImGui::SetCursorPosX(left + content_w - area.x);
  if (ui::detail::begin_scrolling_child(body_id.c_str(), area, false, 0, mirrored)) {
    // A glyph's ink may run past the advance that measures its line (the "x" that ends a path), and
    // the body's widest line ends at its edge, the right one when it is mirrored: clipped there, such a
    // label lost the last pixels of its last glyph. The body draws into the half of the dialog's padding
    // that the dialog's own clip leaves on either side; its items stand where they stood.
    const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
    const float ink = std::floor(style.WindowPadding.x * 0.5f);
    ImGui::PushClipRect(ImVec2(clip.Min.x - ink, clip.Min.y), ImVec2(clip.Max.x + ink, clip.Max.y), false);
    if (kind != nullptr) {
      const rtl::MirroredRows rows(mirrored, rtl::MirroredExtent::laid_out);
      // Only in the first frame that draws the body: a field drawn later (a section opened since, a
      // row that came) leaves the keyboard where the person put it. Behind the path picker the
      // dialog waits to take it until the picker has gone.
      const bool focusing = work.focus_first && !behind;
      g_focus_pending = focusing;
      kind->body(app, ctx, work);
      // The toolkit hands the keyboard over in the frames that follow the request: they are asked
      // for, so that the field has it before the person types, whatever else the window waits on.
      if (focusing && !g_focus_pending) ctx.request_repaint();
      g_focus_pending = false;
      if (!behind) work.focus_first = false;
    }
    ImGui::PopClipRect();
    const ImGuiWindow* inside = ImGui::GetCurrentWindow();
    const float body_w = inside->DC.CursorMaxPos.x - inside->DC.CursorStartPos.x;
    const float body_h = inside->DC.CursorMaxPos.y - inside->DC.CursorStartPos.y;
    if (body_w != last_w || body_h != last_h) {
      memory->SetFloat(width_key, body_w);
      memory->SetFloat(height_key, body_h);
      ctx.request_repaint();
    }
  }
  ImGui::EndChild();
  ImGui::Dummy(ImVec2(0, 12 - style.ItemSpacing.y));

  ImGui::SetCursorPosX(std::max(left, left + content_w - row));
  bool first = true;
  const auto same_line = [&] {
    if (!first) ImGui::SameLine();
    first = false;
  };
  bool cancel_clicked = false;
  if (close_q) {
    same_line();
    if (button(ctx, dont_text)) {
      work.set("discard", true);
      outcome = Outcome::confirm;
    }
  }
  if (cancels) {
    same_line();
    if (button(ctx, cancel_text)) {
      outcome = Outcome::cancel;
      cancel_clicked = true;
    }
  }
  same_line();
  const Tokens tokens = Tokens::get(ctx).value_or(Tokens::for_brightness(Brightness::Dark));
  const Color32 accent = Tokens::get(ctx) ? tokens.accent : Color32::from_rgb(0x14, 0x73, 0xE6);
  ImGui::PushStyleColor(ImGuiCol_Button, grid::to_imgui(accent));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
  const bool ok_clicked = button(ctx, ok_text);
  ImGui::PopStyleColor(2);
  if (ok_clicked && !cancel_clicked) outcome = Outcome::confirm;
  const bool keys = !behind && !g_keys_claimed;
  if (keys && !cancel_clicked && outcome != Outcome::cancel && ctx.input().key_pressed(Key::Enter)) {
    outcome = Outcome::confirm;
  }
  if (keys && !cancel_clicked && ctx.input().key_pressed(Key::Escape)) outcome = Outcome::cancel;

  if (behind) {
    ImGui::EndDisabled();
    outcome = Outcome::stay;
  }
  ImGui::End();
  if (outcome == Outcome::cancel) {
    cancel(app);
  } else if (outcome == Outcome::confirm) {
    // A dialog that closed on a failure leaves its error in the status line, where the failures of
    // interface commands would otherwise not show.
    if (Result r = confirm(app); !r && !app.ui_state.dialog) app.ui_state.status = r.error();
  }
}

void cancel(DesignApp& app) {
  if (!app.ui_state.dialog) return;
  if (app.ui_state.dialog->id == "findChange") app.session().find.reset();
  const Dialog d = std::move(*app.ui_state.dialog);
  app.ui_state.dialog.reset();
  if (kPreviewed(d) != nullptr) app.session().cancel_interaction();
  app.file_picking.pending_pdf_import.reset();
}

}  // namespace qv::ui::dialogs
