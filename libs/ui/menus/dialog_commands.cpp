#include "ui/menus/dialog_commands.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "doc/story/story.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "engine/checks.hpp"
#include "engine/pdflayers/commands.hpp"
#include "engine/session.hpp"
#include "format/enums.hpp"
#include "format/notes.hpp"
#include "geom/units.hpp"
#include "ui/app.hpp"
#include "ui/choose.hpp"
#include "ui/dialogs/color_settings.hpp"
#include "ui/state.hpp"
#include "ui/dialogs/paragraph_rules.hpp"

namespace qv::menus {

namespace {

using ui::DesignApp;

bool has_text_selection(const DesignApp& app) {
  const DocState* d = app.session().active_doc();
  return d != nullptr && d->selection.text.has_value();
}

// What the dialogs need of the selection; each text is the opener's refusal.
std::optional<std::string> needs_placed_graphic(const DesignApp& app) {
  const qv::Item* item = first_selected(app.session());
  if (item == nullptr || item->content.graphic() == nullptr) return std::string("select a frame with a placed graphic");
  return std::nullopt;
}

std::optional<std::string> needs_caret_for_table(const DesignApp& app) {
  if (has_text_selection(app)) return std::nullopt;
  return std::string("place the insertion point in a text frame to create a table");
}

std::optional<std::string> needs_caret_for_xref(const DesignApp& app) {
  if (has_text_selection(app)) return std::nullopt;
  return std::string("place the insertion point in text to insert a cross-reference");
}

std::optional<std::string> needs_text_or_frame(const DesignApp& app) {
  if (checks::has_text_or_frames(app.session())) return std::nullopt;
  return std::string("select text or a text frame");
}

std::optional<std::string> needs_placed_pdf(const DesignApp& app) {
  const DocState* d = app.session().active_doc();
  const qv::Item* item = first_selected(app.session());
  if (item == nullptr || cmd::pdflayers::placed_pdf(*d->document, *item) == nullptr) {
    return std::string("select a placed PDF");
  }
  return std::nullopt;
}

UiResult qr_code(DesignApp& app, const json::Value&) { return open_dialog(app, "qrCode"); }

UiResult user_dictionary(DesignApp& app, const json::Value&) {
  json::Object fields;
  fields.insert_or_assign("word", json::Value(""));
  return open_dialog(app, "userDictionary", json::Value(std::move(fields)));
}

// The first selected item's fitting: whether it refits on resize, how, about which point, and the
// four crop amounts as the dialog's measure fields show them.
UiResult fitting_options(DesignApp& app, const json::Value&) {
  if (std::optional<std::string> refused = needs_placed_graphic(app)) return std::unexpected(std::move(*refused));
  const Graphic* g = first_selected(app.session())->content.graphic();
  json::Value fitting = json::to_value(g->auto_fit);
  json::Object fields;
  fields.insert_or_assign("autoFit", json::Value(g->auto_fit != Fitting::none));
  fields.insert_or_assign("fitting", fitting.as_string() ? std::move(fitting) : json::Value("none"));
  fields.insert_or_assign("align", json::Value(static_cast<std::uint64_t>(g->fit_align)));
  const std::pair<const char*, double> crops[] = {
      {"cropTop", g->crop.top}, {"cropLeft", g->crop.left}, {"cropBottom", g->crop.bottom}, {"cropRight", g->crop.right}};
  for (const auto& [key, points] : crops) {
    fields.insert_or_assign(key, json::Value(units::format_measure_prec(Unit::points, 3, points)));
  }
  return open_dialog(app, "fittingOptions", json::Value(std::move(fields)));
}

// The caller's parameters preset the table's rows and columns.
UiResult insert_table(DesignApp& app, const json::Value& params) {
  if (std::optional<std::string> refused = needs_caret_for_table(app)) return std::unexpected(std::move(*refused));
  return open_dialog(app, "insertTable", params.if_object() ? params : json::Value());
}

UiResult insert_xref(DesignApp& app, const json::Value&) {
  if (std::optional<std::string> refused = needs_caret_for_xref(app)) return std::unexpected(std::move(*refused));
  return open_dialog(app, "insertXref");
}

UiResult footnote_options(DesignApp& app, const json::Value&) {
  auto d = active_document(app.session());
  if (!d) return std::unexpected(std::move(d.error()));
  return open_dialog(app, "footnoteOptions", json::to_value((*d)->document->footnote_options));
}

// The ruby set on the run under the selection's start (a range's first character): at a run boundary
// the earlier run, past the last run the last one.
std::string ruby_at_selection(const DocState& d) {
  if (!d.selection.text) return {};
  const TextSel& sel = *d.selection.text;
  const Story* story = d.document->story(sel.story);
  if (story == nullptr || story->chars.empty()) return {};
  const std::uint64_t lo = std::min(sel.anchor, sel.focus);
  const std::uint64_t at = lo + (sel.anchor != sel.focus ? 1 : 0);
  const CharRun* run = &story->chars.back();
  std::uint64_t end = 0;
  for (const CharRun& r : story->chars) {
    end += r.len;
    if (at <= end) {
      run = &r;
      break;
    }
  }
  return run->over->ruby.value_or(std::string());
}

UiResult ruby(DesignApp& app, const json::Value&) {
  auto d = active_document(app.session());
  if (!d) return std::unexpected(std::move(d.error()));
  json::Object fields;
  fields.insert_or_assign("text", json::Value(ruby_at_selection(**d)));
  return open_dialog(app, "ruby", json::Value(std::move(fields)));
}

UiResult find_font(DesignApp& app, const json::Value&) {
  if (auto d = active_document(app.session()); !d) return std::unexpected(std::move(d.error()));
  return open_dialog(app, "findFont");
}

// The next search starts afresh.
UiResult find_change(DesignApp& app, const json::Value&) {
  app.session().find.reset();
  return open_dialog(app, "findChange");
}

// The current working spaces, intent and black-point compensation; the dialog's defaults alone when
// they cannot be had.
UiResult color_settings(DesignApp& app, const json::Value&) {
  auto current = app.session().execute("color.settings", json::Value(json::Object()));
  app.after_engine();
  return open_dialog(app, "colorSettings", current && current->if_object() ? *current : json::Value());
}

// Color Settings' Load Profile…: the ICC file chosen (by the chooser, else in the window's path
// field, which runs this again with the path once one is confirmed) loaded for the run and listed in
// the open dialog at once, so that it can be picked.
UiResult load_profile(DesignApp& app, const json::Value& args) {
  std::optional<std::filesystem::path> path;
  if (const json::Value* given = args.find("path"); given && given->as_string()) {
    path = std::filesystem::path(std::string(*given->as_string()));
  } else {
    path = ui::choose_open(app, "icc", ui::PathAction{"Load Profile", "app.loadProfile"});
  }
  if (!path) return json::Value();
  json::Object load;
  load.insert_or_assign("path", json::Value(path->string()));
  const auto loaded = app.session().execute("color.loadProfile", json::Value(std::move(load)));
  app.after_engine();
  if (!loaded) {
    // Said on the status line, as the dialog's own failures are, and to the path field that asked.
    app.ui_state.status = "Color Settings: " + loaded.error().message();
    return std::unexpected(app.ui_state.status);
  }
  if (app.ui_state.dialog && app.ui_state.dialog->id == "colorSettings") {
    ui::dialogs::list_profiles(app.session(), *app.ui_state.dialog);
  }
  return json::Value();
}

UiResult layer_options(DesignApp& app, const json::Value&) {
  if (std::optional<std::string> refused = needs_placed_pdf(app)) return std::unexpected(std::move(*refused));
  auto layers = app.session().execute("object.pdfLayers", json::Value(json::Object()));
  app.after_engine();
  if (!layers) return std::unexpected(layers.error().message());
  json::Object fields;
  fields.insert_or_assign("layers", std::move(*layers));
  return open_dialog(app, "layerOptions", json::Value(std::move(fields)));
}

// The QR code, the hyphenation exceptions and Find/Change act only on a document: without one their
// dialogs would open on nothing and every button refuse, so their entries are disabled then. Colour
// settings and profiles are the process's and open without one.
constexpr UiHandler kDialogHandlers[] = {
    {"app.qrCode", qr_code, needs_document},
    {"app.userDictionary", user_dictionary, needs_document},
    {"app.fittingOptions", fitting_options, needs_placed_graphic},
    {"app.insertTableDialog", insert_table, needs_caret_for_table},
    {"app.insertXrefDialog", insert_xref, needs_caret_for_xref},
    {"app.footnoteOptionsDialog", footnote_options, needs_document},
    {"app.rubyDialog", ruby, needs_document},
    {"app.paragraphRulesDialog", [](ui::DesignApp& app, const json::Value& args) { return ui::dialogs::open_paragraph_rules(app, args); },
     needs_text_or_frame},
    {"app.findFontDialog", find_font, needs_document},
    {"app.findChange", find_change, needs_document},
    {"app.colorSettings", color_settings},
    {"app.loadProfile", load_profile},
    {"app.layerOptions", layer_options, needs_placed_pdf},
};

}  // namespace

std::span<const UiHandler> dialog_handlers() { return kDialogHandlers; }

}  // namespace qv::menus
