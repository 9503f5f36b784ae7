// Prints the interface texts that are built at run time from the program's tables rather than
// written as literals beside a translation call, one "where<TAB>text" line each: every command's
// label (the palette lists them all), the interface commands' labels, the menus' titles and
// entries, the tools, the panels, the dialogs' titles and the captions of the fields a dialog lists
// by their names, and the reasons menu entries give for being disabled in the states a person meets
// most (the tooltip shows them in the interface language). scripts/check-translations reads
// them beside the literals it finds in the sources.
#include <cstdio>
#include <string>
#include <string_view>

#include "base/json_read.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/chrome/messages.hpp"
#include "ui/menus/menu_bar.hpp"
#include "tools/catalog.hpp"
#include "ui/menus.hpp"
#include "ui/menus/ui_commands.hpp"
#include "ui/dialogs/command_form.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/record.hpp"
#include "ui/dialogs/table.hpp"
#include "ui/panel_docking/registry.hpp"

namespace {

void put(std::string_view where, std::string_view text) {
  if (text.empty()) return;
  std::printf("%.*s\t%.*s\n", static_cast<int>(where.size()), where.data(), static_cast<int>(text.size()),
              text.data());
}

void put_items(const std::vector<qv::menus::Item>& items) {
  for (const qv::menus::Item& item : items) {
    if (item.kind == qv::menus::Item::Kind::separator) continue;
    put("libs/ui/menus/tree.cpp", item.label);
    put_items(item.items);
  }
}

// The texts a disabled entry's reason is shown through: the reason itself, or the reasons inside the
// forms the status bar translates (messages.hpp).
void put_reasons(const qv::ui::DesignApp& app, const std::vector<qv::menus::Item>& items) {
  for (const qv::menus::Item& item : items) {
    if (item.kind == qv::menus::Item::Kind::separator) continue;
    if (!item.command.empty()) {
      if (const std::optional<std::string> reason = qv::menus::disabled_reason(app, item.command)) {
        for (const std::string& text : qv::ui::chrome::message_texts(*reason)) put("menu entry reasons", text);
      }
    }
    put_reasons(app, item.items);
  }
}

// The command's result, null when it failed.
qv::json::Value run(qv::Session& session, std::string_view name, std::string_view params) {
  const auto p = qv::json::parse(params);
  if (!p) return {};
  auto r = session.execute(name, *p);
  return r ? std::move(*r) : qv::json::Value();
}

// Each state's reasons: no document; a new one with nothing selected; a rectangle selected; the caret
// in a text frame; the caret in a table cell.
void put_disabled_reasons() {
  qv::Session session;
  qv::ui::DesignApp app{session, qv::Services{}};
  const auto all = [&] {
    for (const qv::menus::Menu& menu : qv::menus::menu_tree()) put_reasons(app, menu.items);
  };
  all();
  run(session, "file.new", "{}");
  all();
  run(session, "frame.create", R"({"rect": [36, 36, 200, 200]})");
  all();
  const qv::json::Value made = run(session, "frame.create", R"({"rect": [36, 250, 300, 500], "content": "text", "text": "words"})");
  const qv::json::Value* id = made.find("id");
  if (id != nullptr && id->as_u64()) {
    run(session, "text.placeCaret", R"({"frame": )" + std::to_string(*id->as_u64()) + R"(, "point": [37, 251]})");
  }
  all();
  run(session, "table.insert", R"({"rows": 2, "cols": 2})");
  all();
}

// The texts of the refusals a person meets loading a DTD, importing XML and validating the structure,
// and of what Validate finds, as the status bar, the alerts and the Tags panel look them up
// (messages.hpp): the reasons inside the forms they fit, or the whole message when none fits, which then
// needs a row of its own.
void put_refusals() {
  qv::Session session;
  run(session, "file.new", "{}");
  const auto put_texts = [](std::string_view message) {
    for (const std::string& text : qv::ui::chrome::message_texts(message)) put("refusals", text);
  };
  struct Refusal {
    std::string_view command, params;
  };
  constexpr Refusal kRefusals[] = {
      {"xml.loadDtd", R"({"text": ""})"},
      {"xml.loadDtd", R"({"text": "<!ELEMENT a (b, c | d)>"})"},
      {"xml.loadDtd", R"({"text": "<!ELEMENT a (b"})"},
      {"xml.loadDtd", R"({"text": "<!ELEMENT a (b) c>"})"},
      {"xml.import", R"({"text": "<a><b></a>"})"},
      {"xml.import", R"({"text": "<a x></a>"})"},
      {"xml.import", R"({"text": "<a x=\"1></a>"})"},
      {"xml.import", R"({"text": "<a>&bogus;</a>"})"},
      {"xml.import", R"({"text": "<a>&amp</a>"})"},
      {"xml.import", R"({"text": "<a>"})"},
      {"xml.import", R"({"text": "<a></a><![CDATA[x]]>"})"},
      {"xml.import", R"({"text": "<!-- x"})"},
  };
  for (const Refusal& r : kRefusals) {
    const auto params = qv::json::parse(r.params);
    if (!params) continue;
    if (auto answer = session.execute(r.command, *params); !answer) put_texts(answer.error().message());
  }
  // A DTD the empty structure does not satisfy.
  run(session, "xml.loadDtd", R"({"text": "<!ELEMENT Root (Story+)> <!ATTLIST Root id CDATA #REQUIRED> <!ELEMENT Story (#PCDATA)>"})");
  const qv::json::Value found = run(session, "xml.validate", "{}");
  if (const qv::json::Value* problems = found.find("problems"); problems != nullptr && problems->if_array() != nullptr) {
    for (const qv::json::Value& p : *problems->if_array()) {
      const qv::json::Value* message = p.find("message");
      if (message != nullptr && message->as_string()) put_texts(*message->as_string());
    }
  }
}

}  // namespace

int main() {
  for (const qv::CommandSpec& spec : qv::command_specs()) put("engine registry", spec.label);
  for (const qv::menus::UiCommand& c : qv::menus::UI_COMMANDS) put("libs/ui/menus/ui_commands.cpp", c.label);
  for (const qv::menus::Menu& menu : qv::menus::menu_tree()) {
    put("libs/ui/menus/tree.cpp", menu.title);
    put_items(menu.items);
  }
  for (const qv::menus::PanelEntry& p : qv::menus::PANELS) put("libs/ui/menus/tree.cpp", p.label);
  for (const qv::tools::ToolInfo& t : qv::tools::catalog::tools()) put("libs/tools/catalog.cpp", t.label);
  for (const auto& p : qv::ui::panel_docking::panels()) put("libs/ui/panel_docking/registry.cpp", p.label);
  // The dialogs' titles, and the captions of the fields a dialog lists by their names (its seed says
  // which fields it starts with).
  for (const qv::ui::dialogs::DialogEntry& e : qv::ui::dialogs::entries()) {
    put("libs/ui/dialogs/table.cpp", e.title);
    if (e.body != qv::ui::dialogs::field_list || e.seed == nullptr) continue;
    qv::ui::Dialog d;
    e.seed(d);
    for (const qv::json::Member& m : d.fields.members()) {
      const std::string_view key = m.key;
      if (!key.starts_with("_")) put("libs/ui/dialogs/fields.cpp", qv::ui::dialogs::humanize(key));
    }
  }
  put_disabled_reasons();
  put_refusals();
  return 0;
}
