// The open dialog with any fields: the first line is the dialog's id, the rest a JSON value of fields
// (or, when it is no JSON, an argument description). Every read of every field gives a value without
// failing, the JSON form holds exactly the fields, set_field stores what it is given, and the
// arguments a generated form sends are only fields of its description. Confirming runs the entry's
// commands on a session of one document (not the entries that read files or print, nor forms of
// real commands), and an unknown command's form comes back with its error in "status". The style
// dialogs' commands carry every character field, and Document Setup's counts are never below 1.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "engine/command.hpp"
#include "engine/session.hpp"
#include "fuzz/fuzz_target.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/character_formats.hpp"
#include "ui/dialogs/command_form.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/document_setup.hpp"
#include "ui/dialogs/paragraph_rules.hpp"
#include "ui/dialogs/style_options.hpp"
#include "ui/state.hpp"

namespace {

using namespace qv;

void read_everything(const ui::Dialog& d) {
  for (const json::Member& m : d.fields.members()) {
    const std::string_view key = m.key;
    (void)d.b(key);
    for (const auto v : {d.n(key), d.m(key), d.pt(key)}) {
      if (v && !std::isfinite(*v)) std::abort();
    }
    if (m.value.as_string() && d.s(key) != *m.value.as_string()) std::abort();
  }
}

}  // namespace

QV_FUZZ_TARGET(dialog_fields) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const std::size_t line = text.find('\n');
  const std::string id(text.substr(0, line));
  const std::string_view rest = line == std::string_view::npos ? std::string_view() : text.substr(line + 1);
  json::ParseOptions options;
  options.max_depth = 128;
  options.max_values = 100000;
  auto fields = json::parse(rest, options);
  ui::Dialog d = ui::Dialog::new_(id, fields ? *fields : json::Value());
  read_everything(d);
  const json::Value form = d.to_json();
  if (form.find("id") == nullptr || *form.find("fields") != json::Value(d.fields)) std::abort();
  if (fields) {
    if (const json::Object* o = fields->if_object()) {
      for (const json::Member& m : o->members()) {
        ui::Dialog copy = d;
        (void)copy.set_field(m.key, m.value);
        if (*copy.field(m.key) != m.value) std::abort();
      }
    }
  }
  const auto described = ui::dialogs::command_fields(rest);
  const json::Object args = ui::dialogs::command_args(d, rest);
  for (const json::Member& m : args.members()) {
    bool known = false;
    for (const auto& f : described) known = known || f.name == std::string_view(m.key);
    if (!known) std::abort();
  }
  // The style dialogs' views of the same fields: a character field reads as the field itself, and
  // the rule edits are only fields under "ruleAbove." and "ruleBelow.".
  const json::Value base = fields ? *fields : json::Value();
  const ui::dialogs::CharFields chars{base, true};
  for (const json::Member& m : d.fields.members()) {
    const std::string_view key = m.key;
    if (key.starts_with("c.") && chars.get(d, key.substr(2)) != m.value) std::abort();
  }
  const json::Object edits = ui::dialogs::rule_edits(d);
  for (const json::Member& rule : edits.members()) {
    for (const json::Member& e : rule.value.if_object()->members()) {
      const json::Value* f = d.field(std::string(rule.key.view()) + "." + std::string(e.key.view()));
      if (f == nullptr || *f != e.value) std::abort();
    }
  }
  // What the two style dialogs send: every "c." field under its key (a new character style drops
  // the nulls), and the texts of the character style summary never spell an infinity.
  for (const bool paragraph : {true, false}) {
    const ui::dialogs::StyleCommand command = ui::dialogs::style_command(d, paragraph);
    const json::Value* sent = command.args.find("chars");
    if (sent == nullptr || !sent->if_object()) std::abort();
    const bool dropping = !paragraph && command.name == "style.character.create";
    for (const json::Member& m : d.fields.members()) {
      const std::string_view key = m.key;
      if (!key.starts_with("c.")) continue;
      const json::Value* v = sent->find(key.substr(2));
      if (dropping && m.value.is_null() ? v != nullptr : v == nullptr || *v != m.value) std::abort();
    }
  }
  for (const json::Member& m : d.fields.members()) {
    if (m.value.is_number() && ui::dialogs::setting_text(m.value).find_first_not_of("-.0123456789") != std::string::npos) {
      std::abort();
    }
  }
  (void)ui::dialogs::settings_summary("ar", base, d, id);
  // Document Setup's counts are left out or at least 1; the sides are four numbers each.
  const json::Object setup = ui::dialogs::document_setup_args(d);
  for (const char* key : {"pages", "startPage"}) {
    if (const json::Value* v = setup.find(key); v != nullptr && !(v->as_u64().value_or(0) >= 1)) std::abort();
  }
  for (const char* key : {"bleed", "slug"}) {
    const json::Value* v = setup.find(key);
    if (v == nullptr || !v->if_array() || v->if_array()->size() != 4) std::abort();
  }
  (void)ui::dialogs::humanize(id);
  (void)ui::dialogs::file_name_from_title(id);

  if (id == "print" || id == "pdfImport" || id == "importOptions") return;
  static Session* session = new Session();
  // A form of a real command could write files where its fields say: only unknown ones run.
  if (id.starts_with("cmd:") && find_command(session->registry(), std::string_view(id).substr(4)) != nullptr) return;
  session->docs.clear();
  session->active.reset();
  session->add_document(DocState(Document::new_(NewDocument{}), std::nullopt));
  session->set_active(0);
  // A save dialog that always chooses a path nothing can be written to, and no writer: Export PDF's OK
  // builds its arguments and runs the export, and nothing reaches the disk.
  static ui::DesignApp* app = new ui::DesignApp(*session, [] {
    Services services;
    services.save_file = [](std::string_view) { return std::optional<std::filesystem::path>("/dev/null/out.pdf"); };
    return services;
  }());
  app->ui_state.dialog.reset();
  ui::dialogs::set_dialog(*app, d);
  const auto result = ui::dialogs::confirm(*app);
  // An unknown command's form comes back with its error.
  if (id.starts_with("cmd:") && (result || !app->ui_state.dialog || app->ui_state.dialog->s("status") != result.error())) {
    std::abort();
  }
  ui::dialogs::cancel(*app);
  app->file_picking.path_picker.reset();
}
