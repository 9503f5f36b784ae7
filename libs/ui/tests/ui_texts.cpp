// Prints the interface texts that are built at run time from the program's tables rather than
// written as literals beside a translation call, one "where<TAB>text" line each: every command's
// label (the palette lists them all), the interface commands' labels, the menus' titles and
// entries, the tools, the panels, the dialogs' titles and the captions of the fields a dialog lists
// by their names, every generated form's captions and choices, and the reasons menu entries give
// for being disabled in the states a person meets most (the tooltip shows them in the interface
// language). scripts/check-translations reads them beside the literals it finds in the sources.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "base/base64.hpp"
#include "base/json_read.hpp"
#include "base/zip.hpp"
#include "color/gradient.hpp"
#include "doc/new_document.hpp"
#include "doc/pages/page.hpp"
#include "doc/story/generated_text.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "kit/i18n.hpp"
#include "tools/catalog.hpp"
#include "tools/page.hpp"
#include "ui/app.hpp"
#include "ui/chrome/messages.hpp"
#include "ui/dialogs/command_form.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/form_arguments.hpp"
#include "ui/dialogs/record.hpp"
#include "ui/dialogs/table.hpp"
#include "ui/menus.hpp"
#include "ui/menus/menu_bar.hpp"
#include "ui/menus/ui_commands.hpp"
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
    // A title translated in its context is looked up under it (the Window menu's Arrange).
    put("libs/ui/menus/tree.cpp", item.context.empty() ? item.label : qv::i18n::context_key(item.context, item.label));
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
      {"file.importXml", R"({"text": "<a><b></a>"})"},
      {"file.importXml", R"({"text": "<a x></a>"})"},
      {"file.importXml", R"({"text": "<a x=\"1></a>"})"},
      {"file.importXml", R"({"text": "<a>&bogus;</a>"})"},
      {"file.importXml", R"({"text": "<a>&amp</a>"})"},
      {"file.importXml", R"({"text": "<a>"})"},
      {"file.importXml", R"({"text": "<a></a><![CDATA[x]]>"})"},
      {"file.importXml", R"({"text": "<!-- x"})"},
      // Values typed into a dialog or a generated form that do not read as what the field takes.
      {"footnote.options", R"({"startAt": "abc"})"},
      {"footnote.options", R"({"startAt": 1.5})"},
      {"footnote.options", R"({"startAt": -1})"},
      {"footnote.options", R"({"rule": {"weight": "2"}})"},
      {"footnote.options", R"({"rule": 5})"},
      {"footnote.options", R"({"numbering": "roman"})"},
      {"style.character.create", R"({"chars": {"size": "big"}})"},
      {"style.character.create", R"({"chars": {"size": true}})"},
      {"style.paragraph.create", R"({"para": {"ruleAbove": 3}})"},
      {"layout.section", R"({"page": 1, "style": "roman"})"},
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


// An archive of the given members, stored (so that a byte of a member can be spoilt in place).
std::vector<std::uint8_t> zipped(std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
  qv::zip::Writer w;
  for (const auto& [name, data] : members) (void)w.add(name, data, qv::zip::Method::stored);
  auto bytes = std::move(w).finish();
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>();
}

std::string base64_of(std::span<const std::uint8_t> bytes) { return qv::base64::encode(bytes); }
std::string base64_of(std::string_view bytes) { return qv::base64::encode(bytes); }

// The refusals a person meets opening, placing and exporting files that are damaged or cannot be
// written, as the alerts and the status bar look them up. A message whose most general form
// ("{name}: {reason}") takes anything but the file it names shows an English prefix no form
// translates: that fails here, since no row could mend it.
bool put_file_refusals() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path dir = fs::temp_directory_path(ec) / ("ui_texts-" + std::to_string(::getpid()));
  fs::create_directories(dir, ec);
  const auto write = [&](std::string_view name, std::span<const std::uint8_t> bytes) {
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
    return (dir / name).string();
  };
  const std::string_view kMime = "application/vnd.adobe.indesign-idml-package";
  const std::string_view junk_text = "PK\x03\x04 not an archive";
  const std::span<const std::uint8_t> junk(reinterpret_cast<const std::uint8_t*>(junk_text.data()), junk_text.size());
  std::vector<std::uint8_t> spoilt = zipped({{"mimetype", kMime}, {"designmap.xml", "<Document/>"}});
  if (spoilt.size() > 60) spoilt[60] ^= 0x20;  // a byte of a stored member: its checksum fails
  std::vector<std::uint8_t> cut = zipped({{"mimetype", kMime}});
  cut.resize(cut.size() / 2);

  struct Case {
    std::string command, params, name;  // the file the message may name before its reason
  };
  const auto idml = [&](std::span<const std::uint8_t> bytes) {
    return Case{"file.openIdml", R"({"base64": ")" + base64_of(bytes) + R"("})", ""};
  };
  const auto place = [&](std::string_view name, auto bytes) {
    return Case{"file.place", R"({"base64": ")" + base64_of(bytes) + R"(", "name": ")" + std::string(name) + R"("})",
                std::string(name)};
  };
  const auto open_path = [&](const std::string& path) { return Case{"file.open", R"({"path": ")" + path + R"("})", path}; };
  const auto to_path = [&](std::string_view command, const std::string& path) {
    return Case{std::string(command), R"({"path": ")" + path + R"("})", path};
  };
  const std::string missing = (dir / "none" / "a.idml").string();
  fs::create_directories(dir / "Document Fonts", ec);
  write("Document Fonts/empty.ttf", {});
  write("Document Fonts/words.otf", junk);
  // A bitmap font in a file named as an OpenType one: the font library reads it, but it is no font
  // the program sets type with.
  const std::string_view bdf =
      "STARTFONT 2.1\nFONT -misc-bitmap-medium-r-normal--8-80-75-75-c-80-iso10646-1\nSIZE 8 75 75\n"
      "FONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 2\nFONT_ASCENT 8\nFONT_DESCENT 0\nENDPROPERTIES\nCHARS 1\n"
      "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\n"
      "FF\n81\n81\n81\n81\n81\n81\nFF\nENDCHAR\nENDFONT\n";
  write("Document Fonts/bitmap.otf", std::span(reinterpret_cast<const std::uint8_t*>(bdf.data()), bdf.size()));
  const std::string_view kFontFiles[] = {"bitmap.otf", "empty.ttf", "words.otf"};
  const std::vector<Case> cases = {
      // Packages and archives.
      idml(junk),
      idml(cut),
      idml(spoilt),
      idml(zipped({{"mimetype", "text/plain"}})),
      idml(zipped({{"mimetype", kMime}})),
      idml(zipped({{"mimetype", kMime}, {"designmap.xml", "<Document><a></Document>"}})),
      idml(zipped({{"mimetype", kMime}, {"designmap.xml", "<Document>\xff</Document>"}})),
      idml(zipped({{"mimetype", kMime}, {"designmap.xml", "<Document>&amp</Document>"}})),
      idml(zipped({{"mimetype", kMime}, {"designmap.xml", "<Other/>"}})),
      idml(zipped({{"mimetype", kMime}, {"designmap.xml", "<Document/>"}})),
      idml(zipped({{"mimetype", kMime}, {"designmap.xml", R"(<Document><idPkg:Spread src="Spreads/a.xml"/></Document>)"}})),
      open_path(write("damaged.idml", junk)),
      // Text import: Word, RTF, Excel and text files, damaged or of a kind it does not read, and what a
      // placed file's warnings say.
      place("a.docx", junk),
      place("a.docx", zipped({{"word/styles.xml", "<w:styles/>"}})),
      place("a.docx", zipped({{"word/document.xml", "<w:document><w:body>"}})),
      place("a.docx", zipped({{"word/document.xml", "<w:document></w:body>"}})),
      place("a.docx", zipped({{"word/document.xml", "<w:document/>"}})),
      place("a.rtf", std::string_view("plain words")),
      place("a.rtf", std::string_view("{\\rtf1 {\\pict 0102}words}")),
      place("a.xlsx", zipped({{"xl/styles.xml", "<styleSheet/>"}})),
      place("a.odt", std::string_view("words")),
      place("a.csv", std::string_view("a,b")),
      place("a.doc", std::string_view("words")),
      place("a.txt", std::string_view("a\xee\x80\x80" "b")),
      // Pictures, PDF and EPS files that are damaged.
      place("a.pdf", std::string_view("%PDF-1.4\n1 0 obj\n")),
      place("a.psd", std::string_view("8BPS junk")),
      place("a.tif", std::string_view("II*\0junk")),
      place("a.eps", std::string_view("%!PS-Adobe-3.0 EPSF-3.0\n")),
      // Documents of this program.
      {"file.openBytes", R"({"base64": ")" + base64_of(junk) + R"("})", ""},
      {"file.openBytes", R"({"base64": ")" + base64_of(std::string_view("{\"pages\": [")) + R"("})", ""},
      open_path(write("damaged.qvd", junk)),
      {"file.openBytes", R"({"base64": ")" + base64_of(std::string_view(R"({"version": 1, "spreads": [{"items": 5}]})")) + R"("})", ""},
      {"file.openBytes", R"({"base64": ")" + base64_of(std::string_view(R"({"version": 1, "spreads": [{"pages": [{"width": "wide"}]}]})")) + R"("})", ""},
      // Library files that do not read as one: where in the file the fault is, as written.
      {"library.open", R"({"json": "{\"items\": [{\"name\": 5}]}"})", ""},
      {"library.open", R"({"json": "{\"items\": 5}"})", ""},
      {"library.open", R"({"json": "{\"items\": [{\"snippet\": \"a\", \"snippet\": \"b\"}]}"})", ""},
      {"library.open", R"({"json": "{\"items\": ["})", ""},
      {"library.open", R"({"json": "[1]"})", ""},
      to_path("library.open", write("latin1.json", std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("\xff\xfe"), 2))),
      open_path(missing),
      open_path(dir.string()),
      // Saving and exporting: a folder that is not there or a file that is a folder, and the options an
      // export refuses.
      // A document whose own font folder holds files that are not fonts: its opening's warnings.
      to_path("file.saveAs", (dir / "fonts.qvd").string()),
      open_path((dir / "fonts.qvd").string()),
      to_path("file.saveAs", missing),
      to_path("file.saveAs", dir.string()),
      {"file.save", "{}", ""},
      {"file.revert", "{}", ""},
      to_path("file.exportPdf", missing),
      to_path("file.exportEpub", missing),
      to_path("file.exportFixedEpub", missing),
      to_path("file.exportHtml", missing),
      to_path("file.exportIdml", missing),
      {"file.exportPdf", R"({"pages": "7-9"})", ""},
      {"file.exportPdf", R"({"pages": "x"})", ""},
      {"file.exportPdf", R"({"pages": [0]})", ""},
      {"file.exportPdf", R"({"standard": "pdfx9"})", ""},
      {"file.exportPdf", R"({"flatten": "x"})", ""},
      {"file.exportPdf", R"({"pageLayout": "x"})", ""},
      {"file.exportPdf", R"({"view": "x"})", ""},
      {"file.exportText", R"({"format": "doc"})", ""},
      {"file.exportText", "{}", ""},
      {"file.printBooklet", R"({"type": "x"})", ""},
      // What the exports say they could not draw: text in a script the fonts lack (the Export Warnings
      // alert shows it one a line).
      {"file.new", "{}", ""},
      {"frame.create", R"({"rect": [50, 50, 300, 200], "content": "text", "text": "\u05E9\u05DC\u05D5\u05DD"})", ""},
      {"file.exportFixedEpub", "{}", ""},
      {"file.exportPdf", "{}", ""},
      {"file.exportText", R"({"format": "txt"})", ""},
      // What a PDF export could not write as the document draws it: an address it does not export, a
      // fill it cannot overprint, soft effects and transparency drawn as images, and what each
      // standard converts, leaves out or finds.
      {"edit.selectAll", "{}", ""},
      {"hyperlink.create", R"({"url": "javascript:print", "name": "script"})", ""},
      {"text.exitToFrame", "{}", ""},
      {"object.fill", R"({"swatch": "[Black]"})", ""},
      {"object.attributes", R"({"overprintFill": true})", ""},
      {"file.exportPdf", "{}", ""},
      {"object.dropShadow", R"({"on": true})", ""},
      {"file.exportPdf", "{}", ""},
      {"object.dropShadow", R"({"on": false})", ""},
      {"object.opacity", R"({"opacity": 0.5})", ""},
      {"file.exportPdf", R"({"flatten": "high"})", ""},
      {"file.exportPdf", R"({"standard": "a2b"})", ""},
      {"file.exportPdf", R"({"standard": "x4"})", ""},
  };
  qv::Session session;
  run(session, "file.new", "{}");
  bool ok = true;
  for (const Case& c : cases) {
    const auto params = qv::json::parse(c.params);
    if (!params) continue;
    const auto answer = session.execute(c.command, *params);
    // A refusal, or each warning of a file that was placed (the Import Warnings alert shows them one a
    // line).
    std::vector<std::string> messages;
    if (!answer) {
      messages.push_back(answer.error().message());
    } else if (const qv::json::Value* warnings = answer->find("warnings"); warnings && warnings->if_array()) {
      for (const qv::json::Value& w : *warnings->if_array()) {
        if (w.as_string()) messages.emplace_back(*w.as_string());
      }
    }
    for (const std::string& message : messages) {
      for (const std::string& text : qv::ui::chrome::message_texts(message)) put("refusals", text);
      for (const std::string& name : qv::ui::chrome::message_names(message)) {
        if (name == c.name || std::ranges::find(kFontFiles, name) != std::end(kFontFiles)) continue;
        std::fprintf(stderr, "ui_texts: `%s` comes before a reason in \"%s\", and no form translates it\n",
                     name.c_str(), message.c_str());
        ok = false;
      }
    }
  }
  fs::remove_all(dir, ec);
  return ok;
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
      if (!key.starts_with("_")) put("libs/ui/dialogs/fields.cpp", qv::ui::dialogs::form_caption({}, key));
    }
  }
  for (const std::string_view words : qv::ui::chrome::notation_words()) put("libs/ui/chrome/messages.cpp", words);
  // The page sizes the start screen, New Document, Document Setup and the bars offer by name.
  for (const qv::Preset& p : qv::presets()) put("libs/doc/new_document.cpp", p.name);
  // The built-in cross-reference formats New Cross-Reference lists by name.
  for (const qv::XrefFormat& f : qv::xref::default_formats()) put("libs/doc/story/generated_text.cpp", f.name);
  for (const qv::SizeName& s : qv::size_names()) put("libs/doc/new_document.cpp", s.name);
  // The blend modes the Effects rows and their menu name.
  for (int m = 0; m < qv::BlendMode::count; ++m) {
    put("libs/color/gradient.cpp", qv::BlendMode(static_cast<qv::BlendMode::Value>(m)).name());
  }
  // The Page tool's tip over an object-based page (its liquid rule) and its hints over a liquid
  // control, which the canvas overlay translates.
  using qv::tools::page_tool::Control;
  for (const qv::LiquidRule r :
       {qv::LiquidRule::off, qv::LiquidRule::scale, qv::LiquidRule::reCenter, qv::LiquidRule::guideBased,
        qv::LiquidRule::objectBased, qv::LiquidRule::controlledByParent}) {
    put("libs/tools/page.cpp", qv::tools::page_tool::rule_label(r));
  }
  for (const Control c : {Control::pin_top, Control::pin_right, Control::pin_bottom, Control::pin_left,
                          Control::resize_width, Control::resize_height}) {
    for (const bool on : {false, true}) put("libs/tools/page.cpp", qv::tools::page_tool::hint_text(c, on));
  }
  // The generated forms' titles are the labels above; their rows' captions and choices are made from
  // the argument names of every command that takes arguments: the menus open some forms, the palette
  // and the control channel any of them.
  for (const qv::CommandSpec& spec : qv::command_specs()) {
    if (qv::ui::dialogs::command_fields(spec.params).empty()) continue;
    for (const std::string& text : qv::ui::dialogs::form_texts(spec.name, spec.params)) {
      put("libs/ui/dialogs/command_form.cpp", text);
    }
  }
  put_disabled_reasons();
  put_refusals();
  return put_file_refusals() ? 0 : 1;
}
