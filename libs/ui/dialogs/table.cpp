// The dialog table: every dialog of the application by id. A dialog whose own body is still to come
// shows its fields as a list (field_list); one without a confirmation cannot be confirmed.
#include "ui/dialogs/table.hpp"

#include <algorithm>

#include "ui/dialogs/alert.hpp"
#include "ui/dialogs/close_document.hpp"
#include "ui/dialogs/color_picker.hpp"
#include "ui/dialogs/color_settings.hpp"
#include "ui/dialogs/command_form.hpp"
#include "ui/dialogs/document_setup.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/find_change.hpp"
#include "ui/dialogs/find_font.hpp"
#include "ui/dialogs/fitting_options.hpp"
#include "ui/dialogs/footnote_options.hpp"
#include "ui/dialogs/frame_size.hpp"
#include "ui/dialogs/go_to_page.hpp"
#include "ui/dialogs/import_options.hpp"
#include "ui/dialogs/insert_table.hpp"
#include "ui/dialogs/keyboard_shortcuts.hpp"
#include "ui/dialogs/layer_options.hpp"
#include "ui/dialogs/menu_customization.hpp"
#include "ui/dialogs/new_document.hpp"
#include "ui/dialogs/new_workspace.hpp"
#include "ui/dialogs/paragraph_rules.hpp"
#include "ui/dialogs/pdf_export.hpp"
#include "ui/dialogs/pdf_import.hpp"
#include "ui/dialogs/polygon_settings.hpp"
#include "ui/dialogs/preferences.hpp"
#include "ui/dialogs/print.hpp"
#include "ui/dialogs/qr_code.hpp"
#include "ui/dialogs/ruby.hpp"
#include "ui/dialogs/step_and_repeat.hpp"
#include "ui/dialogs/style_options.hpp"
#include "ui/dialogs/text_frame_options.hpp"
#include "ui/dialogs/toc.hpp"
#include "ui/dialogs/user_dictionary.hpp"
#include "ui/dialogs/xref.hpp"

namespace qv::ui::dialogs {

namespace {

// Ids are matched as exact text, case and all. The two "cmd:" rows come before the generated form,
// which takes any other "cmd:" id (entry() looks at the rows first).
constexpr DialogEntry kDialogs[] = {
    // Document, file and output.
    {.id = "newDocument", .title = "New Document", .body = new_document, .confirm = confirm_new_document,
     .seed = seed_new_document},
    {.id = "documentSetup", .title = "Document Setup", .body = document_setup, .confirm = confirm_document_setup,
     .mirrors = true},
    {.id = "pdfImport", .title = "Place PDF", .body = pdf_import, .confirm_app = confirm_pdf_import},
    {.id = "importOptions", .title = "Import Options", .body = import_options, .confirm_app = confirm_import_options,
     .mirrors = true},
    {.id = "print", .title = "Print", .body = print_dialog, .confirm_app = confirm_print, .mirrors = true},
    {.id = "pdfExport", .title = "Export PDF", .body = pdf_export, .confirm_app = confirm_pdf_export,
     .seed = seed_pdf_export, .mirrors = true},
    {.id = "closeDocument", .title = "Unsaved Changes", .body = close_document, .confirm_app = confirm_close_document,
     .width = 380, .buttons = Buttons::save_dont_save_cancel, .mirrors = true},
    {.id = "goToPage", .title = "Go to Page", .body = go_to_page, .confirm_app = confirm_go_to_page,
     .seed = seed_go_to_page, .mirrors = true},
    {.id = "newWorkspace", .title = "New Workspace", .body = new_workspace, .confirm = confirm_new_workspace, .mirrors = true},
    // The message names itself: its title is its field "title".
    {.id = "alert", .title = {}, .body = alert, .confirm = close_only, .width = 440, .buttons = Buttons::ok,
     .title_field = "title", .mirrors = true},
    // Text and styles.
    {.id = "paragraphStyleOptions", .title = "Paragraph Style Options", .body = paragraph_style_options,
     .confirm = confirm_paragraph_style_options, .seed = seed_style_options, .mirrors = true},
    {.id = "characterStyleOptions", .title = "Character Style Options", .body = character_style_options,
     .confirm = confirm_character_style_options, .seed = seed_style_options, .mirrors = true},
    {.id = "paragraphRules", .title = "Paragraph Rules", .body = paragraph_rules_dialog,
     .confirm = confirm_paragraph_rules, .mirrors = true},
    {.id = "footnoteOptions", .title = "Footnote Options", .body = footnote_options,
     .confirm = confirm_footnote_options, .seed = seed_footnote_options, .mirrors = true},
    {.id = "ruby", .title = "Ruby", .body = ruby, .confirm = confirm_ruby},
    {.id = "insertXref", .title = "New Cross-Reference", .body = insert_xref, .confirm = confirm_insert_xref,
     .seed = seed_insert_xref, .mirrors = true},
    {.id = "cmd:toc.generate", .title = {}, .body = toc_dialog, .confirm_app = confirm_toc, .mirrors = true},
    {.id = "findChange", .title = "Find/Change", .body = find_change, .confirm = confirm_find_change,
     .seed = seed_find_change, .mirrors = true},
    {.id = "findFont", .title = "Find/Replace Font", .body = find_font, .confirm = confirm_find_font, .mirrors = true},
    {.id = "userDictionary", .title = "User Dictionary", .body = user_dictionary, .confirm = close_only, .mirrors = true},
    // Objects and layout.
    {.id = "qrCode", .title = "Generate QR Code", .body = qr_code, .confirm_app = confirm_qr_code, .seed = seed_qr_code,
     .mirrors = true},
    {.id = "frameSize", .title = "Rectangle", .body = frame_size, .confirm = confirm_frame_size,
     .seed = seed_frame_size, .mirrors = true},
    {.id = "polygonSettings", .title = "Polygon Settings", .body = polygon_settings,
     .confirm = confirm_polygon_settings, .mirrors = true},
    {.id = "fittingOptions", .title = "Frame Fitting Options", .body = fitting_options,
     .confirm = confirm_fitting_options, .mirrors = true},
    {.id = "layerOptions", .title = "Object Layer Options", .body = layer_options, .confirm = confirm_layer_options,
     .mirrors = true},
    {.id = "insertTable", .title = "Create Table", .body = insert_table, .confirm = confirm_insert_table,
     .seed = seed_insert_table, .mirrors = true},
    {.id = "textFrameOptions", .title = "Text Frame Options", .body = text_frame_options,
     .confirm = confirm_text_frame_options, .mirrors = true},
    {.id = "cmd:edit.stepAndRepeat", .title = {}, .body = step_and_repeat_dialog, .confirm = confirm_step_and_repeat,
     .mirrors = true},
    {.id = "colorPicker", .title = "Color Picker", .body = color_picker, .confirm = confirm_color_picker, .mirrors = true},
    {.id = "colorSettings", .title = "Color Settings", .body = color_settings, .confirm_app = confirm_color_settings,
     .mirrors = true},
    // The application.
    {.id = "preferences", .title = "Preferences", .body = preferences, .confirm_app = confirm_preferences,
     .mirrors = true},
    {.id = "keyboardShortcuts", .title = "Keyboard Shortcuts", .body = keyboard_shortcuts, .confirm = close_only,
     .mirrors = true},
    // Its changes are made as they are asked for, and it has no OK of its own.
    {.id = "menus", .title = "Menu Customization", .body = menu_customization},
    // Every other "cmd:" id.
    {.id = "cmd:", .title = {}, .body = command_form, .confirm = confirm_command_form, .mirrors = true},
};

constexpr const DialogEntry& kCommandForm = kDialogs[std::size(kDialogs) - 1];

}  // namespace

std::span<const DialogEntry> entries() { return kDialogs; }

const DialogEntry* entry(std::string_view id) {
  const auto row = std::ranges::find(kDialogs, id, &DialogEntry::id);
  if (row != std::end(kDialogs) && row != &kCommandForm) return row;
  if (id.starts_with("cmd:")) return &kCommandForm;
  return nullptr;
}

}  // namespace qv::ui::dialogs
