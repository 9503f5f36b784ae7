// The modal dialog: one at a time, drawn over the window with its title, its body and a row of
// buttons from the right (OK, Cancel, and for the close question Don't Save). Enter confirms and
// Escape cancels, Escape winning, unless a body took those keys for the frame. Confirming runs the
// dialog's commands and closes it; only a form generated from a command comes back, with the error
// in "status". The in-app path picker, when it asks for a save of the close question, sits above it.
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "base/json_write.hpp"
#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "doc/attrs/styles.hpp"
#include "color/cms.hpp"
#include "engine/command.hpp"
#include "engine/detail/counts.hpp"
#include "engine/session.hpp"
#include "kit/imgui.hpp"
#include "ui/app.hpp"
#include "ui/canvas/view.hpp"
#include "kit/detail/widget_kit.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/export_jobs.hpp"
#include "kit/i18n.hpp"
#include "ui/menus/effects.hpp"
#include "ui/dialogs/pdf_export.hpp"
#include "kit/rtl.hpp"
#include "ui/dialogs/style_dialogs.hpp"
#include "kit/theme.hpp"

namespace qv::ui {

namespace {

using Result = std::expected<json::Value, std::string>;

// The two-column grids of the bodies: columns as wide as their content, and the grid only as wide as
// its columns, so that the body's measured width (and the dialog's, up to its preferred width) follows
// what it holds.
constexpr ImGuiTableFlags kGridFlags = ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX;

// Set by a body that takes Enter and Escape for the frame; the host clears it before each body.
bool g_keys_claimed = false;

const CommandSpec* command_of(const DesignApp& app, std::string_view id) {
  if (!id.starts_with("cmd:")) return nullptr;
  return find_command(app.session().registry(), id.substr(4));
}

using dialogs::record_item;

bool button(Context& ctx, const std::string& label) {
  const bool clicked = ImGui::Button(label.c_str());
  record_item(ctx, WidgetRole::Button, label);
  return clicked;
}

ImVec4 to_imgui(Color32 c) {
  return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}



// ---- Reads for the confirmation tables ----

// A whole number at least `low`, saturating at the ends of 64 bits; `fallback` when missing or not a
// number.
std::uint64_t whole(const Dialog& d, std::string_view key, double low, std::uint64_t fallback) {
  const std::optional<double> n = d.n(key);
  if (!n) return d.field(key) == nullptr ? fallback : static_cast<std::uint64_t>(std::max(low, 0.0));
  const double v = std::trunc(std::max(*n, low));
  if (v <= 0) return 0;
  if (v >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(v);
}

std::uint64_t count(const Dialog& d, std::string_view key, std::uint64_t fallback) {
  if (d.field(key) == nullptr) return fallback;
  return whole(d, key, 0, 0);
}

json::Value length_or_null(const Dialog& d, std::string_view key) {
  const std::optional<double> v = d.m(key);
  return v ? json::Value(*v) : json::Value();
}

double length_or(const Dialog& d, std::string_view key, double fallback) { return d.m(key).value_or(fallback); }

// ---- Confirmation entries ----

Result confirm_new_document(DesignApp& app, const Dialog& d) {
  json::Object margins;
  margins.insert_or_assign("top", length_or(d, "marginTop", 36));
  margins.insert_or_assign("bottom", length_or(d, "marginBottom", 36));
  margins.insert_or_assign("inside", length_or(d, "marginInside", 36));
  margins.insert_or_assign("outside", length_or(d, "marginOutside", 36));
  json::Object args;
  args.insert_or_assign("width", length_or_null(d, "width"));
  args.insert_or_assign("height", length_or_null(d, "height"));
  args.insert_or_assign("pages", count(d, "pages", 1));
  args.insert_or_assign("facingPages", d.b("facingPages"));
  args.insert_or_assign("columns", count(d, "columns", 1));
  args.insert_or_assign("gutter", length_or(d, "gutter", 12));
  args.insert_or_assign("margins", json::Value(std::move(margins)));
  args.insert_or_assign("bleed", length_or(d, "bleed", 0));
  args.insert_or_assign("primaryTextFrame", d.b("primaryTextFrame"));
  return app.run("file.new", json::Value(std::move(args)));
}

Result confirm_pdf_import(DesignApp& app, const Dialog& d) {
  std::string crop = d.s("crop");
  if (crop.empty()) crop = "crop";
  const std::uint64_t page = whole(d, "page", 1, 1);
  if (d.b("async")) return app.confirm_pdf_import(page, crop);
  if (const json::Value* target = d.field("target"); target != nullptr && target->kind() == json::Kind::unsigned_integer) {
    if (auto a = app.activate_import_target(*target->as_u64()); !a) return std::unexpected(a.error());
  }
  json::Object args;
  args.insert_or_assign("path", d.s("path"));
  args.insert_or_assign("pdfPage", page);
  args.insert_or_assign("pdfCrop", crop);
  return app.open_file("file.place", json::Value(std::move(args)));
}

Result confirm_import_options(DesignApp& app, const Dialog& d) {
  json::Object args;
  args.insert_or_assign("path", d.s("path"));
  args.insert_or_assign("removeStyles", d.b("removeStyles"));
  args.insert_or_assign("styleConflicts", d.s("styleConflicts"));
  const json::Value* map = d.field("map");
  args.insert_or_assign("styleMap", map ? *map : json::Value(json::Object()));
  return app.open_file("file.place", json::Value(std::move(args)));
}

// The status line of a job the spooler took: "Sent <pages> page(s) to <printer>".
std::string sent_to_printer(const json::Value& answer) {
  const json::Value* pages = answer.find("pages");
  std::string pages_text = "null";
  if (pages != nullptr) pages_text = json::to_compact(*pages).value_or("null");
  const json::Value* named = answer.find("printer");
  const auto printer_name = named ? named->as_string() : std::nullopt;
  return "Sent " + pages_text + " page(s) to " +
         (printer_name ? std::string(*printer_name) : std::string("the default printer"));
}

// A person's print: the PDF of a long document takes far longer than a frame, so the job makes it and
// hands it to the spooler on a worker, from the document as it is now, while the window keeps drawing.
// When the job ends its answer comes to the status line; a refusal (a bad range, a spooler that says
// no) brings the dialog back as it was sent, with the reason, unless another dialog is open by then.
Result print_in_background(DesignApp& app, const Dialog& d, json::Object args) {
  EngineResult<DetachedCommand> detached = app.session().detach("file.print", json::Value(std::move(args)));
  if (!detached) return std::unexpected(detached.error().message());
  const DocState* doc = app.session().active_doc();
  std::string label = doc && !doc->document->title.empty() ? doc->document->title : std::string("Untitled");
  // Two prints are two jobs, never one superseding the other: each gets a destination of its own.
  static std::uint64_t jobs = 0;
  const std::filesystem::path destination = "print-job-" + std::to_string(++jobs);
  app.exports.start(
      std::move(label), destination,
      [command = std::move(*detached), sent = d](ExportGate& gate) mutable -> ExportApply {
        if (!gate.begin_write()) return [](DesignApp&) {};
        EngineResult<json::Value> answer = command.run();
        return [command = std::move(command), answer = std::move(answer), sent = std::move(sent)](DesignApp& target) mutable {
          target.session().finish(command, answer.has_value());
          if (answer) {
            target.ui_state.status = sent_to_printer(*answer);
            return;
          }
          target.ui_state.status = answer.error().message();
          if (!target.ui_state.dialog) {
            sent.set("status", target.ui_state.status);
            target.ui_state.dialog = std::move(sent);
          }
        };
      },
      app.ctx ? app.ctx->repaint_handle() : RepaintHandle());
  json::Object out;
  out.insert_or_assign("running", json::Value(true));
  return json::Value(std::move(out));
}

Result confirm_print(DesignApp& app, const Dialog& d) {
  json::Object args;
  const std::string printer = d.s("printer");
  args.insert_or_assign("printer", printer.empty() ? json::Value() : json::Value(printer));
  args.insert_or_assign("copies", whole(d, "copies", 1, 1));
  args.insert_or_assign("pages", d.s("range") == "all" ? json::Value() : json::Value(d.s("pages")));
  args.insert_or_assign("spreads", d.b("spreads"));
  args.insert_or_assign("marks", d.b("marks"));
  args.insert_or_assign("bleed", d.b("bleed"));
  if (app.exports.background && !app.in_control_request) return print_in_background(app, d, std::move(args));
  Result r = app.run("file.print", json::Value(std::move(args)));
  if (!r) return r;
  app.ui_state.status = sent_to_printer(*r);
  return r;
}

// The close question. The question stays open, as it was, while the in-app picker asks where to
// save: `waiting` tells the caller so.
// `waiting`: the in-app path picker is asking where to save, and the question waits behind it.
// `save_failed`: activating or saving the document failed, and the question stays to show why.
Result confirm_close_document(DesignApp& app, const Dialog& d, bool& waiting, bool& save_failed) {
  const json::Value* uid_v = d.field("uid");
  std::optional<std::uint64_t> uid;
  if (uid_v != nullptr && uid_v->kind() == json::Kind::unsigned_integer) uid = uid_v->as_u64();
  const bool discard = d.b("discard");
  const auto index_of = [&](std::uint64_t u) -> std::optional<std::size_t> {
    const auto& docs = app.session().docs;
    for (std::size_t i = 0; i < docs.size(); ++i) {
      if (docs[i].uid == u) return i;
    }
    return std::nullopt;
  };
  if (d.b("quitting")) {
    if (!uid) return std::unexpected(std::string("Missing document in quit confirmation"));
    Result r = app.confirm_quit_document(*uid, discard);
    waiting = r && app.saving_through_picker(*uid);
    return r;
  }
  std::optional<std::size_t> index = uid ? index_of(*uid) : std::nullopt;
  if (!index) return json::Value();
  json::Object args;
  args.insert_or_assign("index", static_cast<std::uint64_t>(*index));
  if (!discard) {
    const JobsInHand in_hand(app.exports);  // whether the save left the document saved is read next
    for (const std::string_view step : {"file.activate", "app.save"}) {
      Result r = app.run(step, step == "app.save" ? json::Value(json::Object()) : json::Value(args));
      if (!r) {
        save_failed = true;
        return r;
      }
    }
    if (app.saving_through_picker(*uid)) {
      waiting = true;
      return json::Value();
    }
    index = index_of(*uid);
    if (!index || app.session().docs[*index].dirty()) return json::Value();  // the save was cancelled
    args.insert_or_assign("index", static_cast<std::uint64_t>(*index));
  }
  return app.run("file.close", json::Value(std::move(args)));
}

// The working spaces, intent and black-point compensation of the fields, installed for the whole
// process. The interface state keeps a copy of what is now active, to be saved with it and applied on
// the next start; every page is drawn again through the new setting. A refusal (a profile this run
// does not know) installs nothing and keeps the dialog open with the error, for another try.
Result confirm_color_settings(DesignApp& app, Dialog d) {
  json::Object args;
  args.insert_or_assign("rgb", d.s("rgb"));
  args.insert_or_assign("cmyk", d.s("cmyk"));
  args.insert_or_assign("intent", d.s("intent"));
  args.insert_or_assign("bpc", d.b("bpc"));
  Result r = app.run("color.settings", json::Value(std::move(args)));
  if (!r) {
    d.set("status", r.error());
    app.ui_state.dialog = std::move(d);
    return r;
  }
  app.ui_state.color_settings = cms::active_settings();
  menus::refresh_canvas(app);
  return r;
}

Result confirm_go_to_page(DesignApp& app, const Dialog& d) {
  const std::string page = d.field("page") == nullptr ? std::string("1") : d.s("page");
  const std::optional<std::size_t> index = app.session().resolve_page(page);
  if (!index) return std::unexpected("no page \"" + page + "\"");
  canvas::go_to_page(app, *index);
  return json::Value();
}

// The frame size a tool's click asks for: "frame.create" at x, y with that width and height (72
// points each when missing), in the spread, shape and content the tool gave. The sizes are lengths
// (its numbers arrive as picas text), bare numbers in points.
Result confirm_frame_size(DesignApp& app, const Dialog& d) {
  const auto length = [&](std::string_view key, double fallback) {
    return d.field(key) == nullptr ? fallback : d.pt(key).value_or(NAN);
  };
  const double x = length("x", 0), y = length("y", 0), w = length("width", 72), h = length("height", 72);
  if (!std::isfinite(x) || !std::isfinite(y) || !(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) {
    return std::unexpected(std::string(i18n::tr(app.ui_state.language, "Give a position and a size above 0.")));
  }
  json::Object args;
  for (const char* key : {"spread", "shape", "content"}) {
    if (const json::Value* v = d.field(key)) args.insert_or_assign(key, *v);
  }
  args.insert_or_assign("rect", json::Value(json::Array{x, y, x + w, y + h}));
  return app.run("frame.create", json::Value(std::move(args)));
}

// A new QR code goes on the page in view when nothing is selected: a square of 144 points, 36 in from
// the page's top left corner, in the coordinates of the spread holding the page (past the last page,
// the first). A selected empty frame or code takes it instead, so nothing is added then. The kind
// sent is the one the face shows.
Result confirm_qr_code(DesignApp& app, const Dialog& d) {
  json::Object args;
  for (const json::Member& m : d.fields.members()) {
    const std::string_view key = m.key;
    if (!key.starts_with("_")) args.insert_or_assign(key, m.value);  // the interface's own are not sent
  }
  args.insert_or_assign("type", std::string(dialogs::shown_qr_type(d)));
  const DocState* doc = app.session().active_doc();
  if (doc != nullptr && doc->selection.items.empty()) {
    const Document& document = *doc->document;
    std::optional<qv::detail::PageAt> at = qv::detail::page_at(document, canvas::current_page(app).value_or(0));
    if (!at) at = qv::detail::page_at(document, 0);
    const double x = at ? at->page->x : 0;
    args.insert_or_assign("rect", json::Value(json::Array{x + 36, 36.0, x + 180, 180.0}));
    args.insert_or_assign("spread", static_cast<std::uint64_t>(at ? at->spread : 0));
  }
  return app.run("object.qrCode", json::Value(std::move(args)));
}

json::Object insert_table_args(const Dialog& d) {
  json::Object args;
  args.insert_or_assign("rows", whole(d, "bodyRows", 1, 4));
  args.insert_or_assign("cols", whole(d, "columns", 1, 4));
  args.insert_or_assign("headerRows", whole(d, "headerRows", 0, 0));
  args.insert_or_assign("footerRows", whole(d, "footerRows", 0, 0));
  return args;
}

json::Object polygon_settings_args(const Dialog& d) {
  json::Object args;
  args.insert_or_assign("sides", count(d, "sides", 6));
  args.insert_or_assign("starInset", d.n("starInset").value_or(0.0));
  return args;
}

// The crop amounts are texts as typed, bare numbers in points; anything else crops nothing on that side.
json::Object fitting_options_args(const Dialog& d) {
  json::Object args;
  args.insert_or_assign("autoFit", d.b("autoFit"));
  args.insert_or_assign("fitting", std::string(dialogs::shown_fitting(d)));
  args.insert_or_assign("align", dialogs::shown_align(d));
  json::Array crop;
  for (const char* key : {"cropTop", "cropLeft", "cropBottom", "cropRight"}) {
    const json::Value* v = d.field(key);
    crop.push_back(json::Value(v && v->as_string() ? d.pt(key).value_or(0) : 0.0));
  }
  args.insert_or_assign("crop", json::Value(std::move(crop)));
  return args;
}

// The names of the layers the person left unticked, as the query gave them.
json::Object layer_options_args(const Dialog& d) {
  json::Array hidden;
  const json::Value* layers = d.field("layers");
  if (const json::Array* list = layers ? layers->if_array() : nullptr) {
    for (const json::Value& layer : *list) {
      if (layer.if_object() == nullptr) continue;
      const json::Value* visible = layer.find("visible");
      if (visible == nullptr || visible->as_bool() != false) continue;
      const json::Value* name = layer.find("name");
      hidden.push_back(name ? *name : json::Value());
    }
  }
  json::Object args;
  args.insert_or_assign("hidden", json::Value(std::move(hidden)));
  return args;
}

// ---- Titles ----

constexpr std::pair<std::string_view, std::string_view> kTitles[] = {
    {"menus", "Menu Customization"},
    {"print", "Print"},
    {"ruby", "Ruby"},
    {"qrCode", "Generate QR Code"},
    {"goToPage", "Go to Page"},
    {"findFont", "Find/Replace Font"},
    {"frameSize", "Rectangle"},
    {"pdfImport", "Place PDF"},
    {"pdfExport", "Export PDF"},
    {"findChange", "Find/Change"},
    {"insertXref", "New Cross-Reference"},
    {"newDocument", "New Document"},
    {"insertTable", "Create Table"},
    {"preferences", "Preferences"},
    {"colorPicker", "Color Picker"},
    {"newWorkspace", "New Workspace"},
    {"layerOptions", "Object Layer Options"},
    {"documentSetup", "Document Setup"},
    {"closeDocument", "Unsaved Changes"},
    {"importOptions", "Import Options"},
    {"colorSettings", "Color Settings"},
    {"paragraphRules", "Paragraph Rules"},
    {"userDictionary", "User Dictionary"},
    {"fittingOptions", "Frame Fitting Options"},
    {"footnoteOptions", "Footnote Options"},
    {"polygonSettings", "Polygon Settings"},
    {"textFrameOptions", "Text Frame Options"},
    {"keyboardShortcuts", "Keyboard Shortcuts"},
    {"paragraphStyleOptions", "Paragraph Style Options"},
    {"characterStyleOptions", "Character Style Options"},
};

// ---- Bodies kept here until their own dialogs come ----

constexpr const char* kCrops[] = {"crop", "trim", "bleed", "art", "media"};
constexpr const char* kCropLabels[] = {"Crop", "Trim", "Bleed", "Art", "Media"};

// A text wrapped at `width` points, drawn a line at a time. One text item holding the whole text would
// give all of its glyphs to the draw list, lines out of view too (the toolkit clips wrapped text only at
// line feeds), and past some 16,000 glyphs that overflows the draw list's 16-bit indices and stops the
// program: a long file name, error or list of import warnings must not. Line by line, the lines out of
// view are skipped, and the lines stand exactly where the wrapped item would have put them.
void wrapped_text(std::string_view text, float width) {
  ImFont* font = ImGui::GetFont();
  const float scale = ImGui::GetFontSize() / std::max(1.0f, font->FontSize);
  const ImGuiStyle& style = ImGui::GetStyle();
  const char* s = text.data();
  const char* const end = s + text.size();
  std::vector<std::pair<const char*, const char*>> lines;
  while (s <= end) {
    const char* para_end = static_cast<const char*>(std::memchr(s, '\n', static_cast<std::size_t>(end - s)));
    if (para_end == nullptr) para_end = end;
    const char* p = s;
    if (p == para_end) lines.emplace_back(p, p);
    while (p < para_end) {
      const char* eol = font->CalcWordWrapPositionA(scale, p, para_end, std::max(1.0f, width));
      if (eol <= p) {
        unsigned int c = 0;
        eol = p + std::max(1, ImTextCharFromUtf8(&c, p, para_end));
      }
      lines.emplace_back(p, eol);
      p = eol;
      while (p < para_end && (*p == ' ' || *p == '\t')) ++p;  // the blanks a wrap falls on
    }
    if (para_end == end) break;
    s = para_end + 1;
  }
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i + 1 == lines.size()) ImGui::PopStyleVar();  // the last line keeps the spacing below the text
    ImGui::TextUnformatted(lines[i].first, lines[i].second);
  }
}

void alert_body(Context& ctx, Dialog& d) {
  const std::string file = d.s("file");
  if (!file.empty()) rtl::label(ctx, rtl::isolate(file));
  if (d.s("message").empty()) return;
  wrapped_text(d.s("message"), 420);
}

void close_document_body(DesignApp& app, Context&, Dialog& d) {
  std::string text(i18n::tr(app.ui_state.language,
                            "\u201c{}\u201d has changes that are not saved. Save them before closing?"));
  if (auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, d.s("title"));
  wrapped_text(text, 360);
  // Why a save failed, while the question waits for another answer.
  if (const std::string status = d.s("status"); !status.empty()) {
    ImGui::Spacing();
    wrapped_text(status, 360);
  }
}

void pdf_import_body(DesignApp& app, Context& ctx, Dialog& d) {
  const auto tr = [&](std::string_view t) { return std::string(i18n::tr(app.ui_state.language, t)); };
  std::string pages = "?";
  if (const json::Value* p = d.field("pages"); p != nullptr && p->as_u64()) pages = std::to_string(*p->as_u64());
  std::string prompt = tr("Page (1\u2013{count}):");
  if (auto at = prompt.find("{count}"); at != std::string::npos) prompt.replace(at, 7, pages);
  ImGui::TextUnformatted(prompt.c_str());
  dialogs::text_field(ctx, d, "page", 120);
  ImGui::TextUnformatted(tr("Crop to:").c_str());
  std::string crop = d.s("crop");
  if (crop.empty()) crop = "crop";
  for (std::size_t i = 0; i < std::size(kCrops); ++i) {
    if (i) ImGui::SameLine();
    if (ImGui::RadioButton(tr(kCropLabels[i]).c_str(), crop == kCrops[i])) d.set("crop", kCrops[i]);
  }
}

void frame_size_body(DesignApp& app, Context& ctx, Dialog& d) {
  static constexpr std::pair<const char*, const char*> kFields[] = {
      {"x", "X:"}, {"y", "Y:"}, {"width", "Width:"}, {"height", "Height:"}};
  for (const auto& [key, caption] : kFields) {
    ImGui::TextUnformatted(std::string(i18n::tr(app.ui_state.language, caption)).c_str());
    ImGui::SameLine(90);
    dialogs::text_field(ctx, d, key, 120);
  }
}

// What a dialog whose body comes later shows: its fields as text boxes and check boxes.
void field_list_body(DesignApp& app, Context& ctx, Dialog& d) {
  if (!ImGui::BeginTable("dialog_fields", 2, kGridFlags)) return;
  std::vector<std::string> keys;
  for (const json::Member& m : d.fields.members()) {
    const std::string_view key = m.key;
    if (key.starts_with("_") || key == "status") continue;
    const json::Kind k = m.value.kind();
    if (k == json::Kind::array || k == json::Kind::object) continue;
    keys.emplace_back(key);
  }
  for (const std::string& key : keys) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    const std::string caption(i18n::tr(app.ui_state.language, dialogs::humanize(key)));
    if (!caption.empty()) rtl::label(ctx, caption);
    ImGui::TableNextColumn();
    if (d.field(key)->kind() == json::Kind::boolean) {
      dialogs::check(ctx, d, key, "");
    } else if (d.s(key).find('\n') != std::string::npos) {
      // A text of several lines keeps its line breaks in a box of several lines.
      dialogs::text_area(ctx, d, key, 240, 4 * ImGui::GetTextLineHeightWithSpacing());
    } else {
      dialogs::text_field(ctx, d, key, 240);
    }
  }
  ImGui::EndTable();
}

// The body of the open dialog, by id.
void body(DesignApp& app, Context& ctx, Dialog& d) {
  const std::string_view id = d.id;
  if (id == "cmd:edit.stepAndRepeat") {
    dialogs::step_and_repeat_dialog(app, ctx, d);
  } else if (id == "cmd:toc.generate") {
    dialogs::toc_dialog(app, ctx, d);
  } else if (id == "pdfImport") {
    pdf_import_body(app, ctx, d);
  } else if (id == "closeDocument") {
    close_document_body(app, ctx, d);
  } else if (id == "frameSize") {
    frame_size_body(app, ctx, d);
  } else if (id.starts_with("cmd:")) {
    dialogs::command_form(app, ctx, d);
  } else if (id == "alert") {
    alert_body(ctx, d);
  } else if (id == "pdfExport") {
    dialogs::pdf_export(app, ctx, d);
  } else if (id == "paragraphStyleOptions") {
    dialogs::paragraph_style_options(app, ctx, d);
  } else if (id == "characterStyleOptions") {
    dialogs::character_style_options(app, ctx, d);
  } else if (id == "documentSetup") {
    dialogs::document_setup(app, ctx, d);
  } else if (id == "findChange") {
    dialogs::find_change(app, ctx, d);
  } else if (id == "userDictionary") {
    dialogs::user_dictionary(app, ctx, d);
  } else if (id == "colorPicker") {
    dialogs::color_picker(app, ctx, d);
  } else if (id == "insertXref") {
    dialogs::insert_xref(app, ctx, d);
  } else if (id == "footnoteOptions") {
    dialogs::footnote_options(app, ctx, d);
  } else if (id == "print") {
    dialogs::print_dialog(app, ctx, d);
  } else if (id == "findFont") {
    dialogs::find_font(app, ctx, d);
  } else if (id == "keyboardShortcuts") {
    dialogs::keyboard_shortcuts(app, ctx, d);
  } else if (id == "textFrameOptions") {
    dialogs::seed_text_frame_options(app, d);
    dialogs::text_frame_options_dialog(app, ctx, d);
  } else if (id == "preferences") {
    dialogs::preferences(app, ctx, d);
  } else if (id == "qrCode") {
    dialogs::qr_code(app, ctx, d);
  } else if (id == "insertTable") {
    dialogs::insert_table(app, ctx, d);
  } else if (id == "polygonSettings") {
    dialogs::polygon_settings(app, ctx, d);
  } else if (id == "goToPage") {
    dialogs::go_to_page(app, ctx, d);
  } else if (id == "ruby") {
    dialogs::ruby(app, ctx, d);
  } else if (id == "fittingOptions") {
    dialogs::fitting_options(app, ctx, d);
  } else if (id == "layerOptions") {
    dialogs::layer_options(app, ctx, d);
  } else if (id == "paragraphRules") {
    const json::Value* current = d.field("current");
    const json::Value base = current ? *current : json::Value();
    dialogs::paragraph_rules(app, ctx, d, "", base);
    dialogs::status_line(ctx, d);
  } else if (std::ranges::any_of(kTitles, [&](const auto& t) { return t.first == id; })) {
    field_list_body(app, ctx, d);
  }
  // Any other id has no body: the title and the buttons still show.
}

}  // namespace

namespace dialogs {

namespace {

// One character's full case mapping in the root locale (ß upper-cases to SS).
std::string mapped(char32_t c, bool upper) {
  icu::UnicodeString u(static_cast<UChar32>(c));
  if (upper) {
    u.toUpper(icu::Locale::getRoot());
  } else {
    u.toLower(icu::Locale::getRoot());
  }
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

std::string humanize(std::string_view name) {
  std::string out;
  bool first = true;
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t start = at;
    const char32_t c = utf8::next_code_point(name, at);
    if (first) {
      out += mapped(c, true);
      first = false;
    } else if (u_isupper(static_cast<UChar32>(c))) {
      out += ' ';
      out += mapped(c, false);
    } else {
      out.append(name.substr(start, at - start));
    }
  }
  return out;
}

json::Object command_args(const Dialog& d, std::string_view description) {
  json::Object args;
  for (const CommandField& f : command_fields(description)) {
    const json::Value* v = d.field(f.name);
    if (v == nullptr) continue;
    const auto text = v->as_string();
    if (!text) {
      args.insert_or_assign(f.name, *v);
      continue;
    }
    const std::string_view trimmed = utf8::trim_white_space(*text);
    if (trimmed.empty()) continue;
    json::ParseOptions options;
    options.max_depth = 128;
    auto parsed = json::parse(trimmed, options);
    if (parsed && parsed->kind() != json::Kind::string) {
      args.insert_or_assign(f.name, std::move(*parsed));
    } else {
      args.insert_or_assign(f.name, json::Value(trimmed));
    }
  }
  return args;
}

std::string file_name_from_title(std::string_view title) {
  std::string out;
  for (std::size_t at = 0; at < title.size();) {
    const std::size_t start = at;
    const char32_t c = utf8::next_code_point(title, at);
    if (c == U'/' || c == U'\\' || c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) continue;
    out.append(title.substr(start, at - start));
  }
  const std::size_t first = out.find_first_not_of('.');
  out.erase(0, first == std::string::npos ? out.size() : first);
  if (utf8::trim_white_space(out).empty()) return "Untitled";
  return utf8::lossy(out);
}

void status_line(Context& ctx, const Dialog& d) {
  const json::Value* status = d.field("status");
  if (status == nullptr || !status->as_string() || status->as_string()->empty()) return;
  const Color32 muted = Tokens::get(ctx) ? Tokens::get(ctx)->text_muted : Color32::from_rgb(0xA3, 0xA3, 0xA3);
  ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(muted));
  rtl::label(ctx, std::string(*status->as_string()));
  ImGui::PopStyleColor();
}

void set_dialog(DesignApp& app, Dialog dialog) {
  if (std::optional<Dialog>& open = app.ui_state.dialog) {
    if (open->field("_previewed") != nullptr) app.session().cancel_interaction();
    if (open->id == "findChange") app.session().find.reset();
  }
  app.ui_state.dialog = std::move(dialog);
}

std::string title(const DesignApp& app, const Dialog& d) {
  const std::string& lang = app.ui_state.language;
  if (d.id == "alert") return std::string(i18n::tr(lang, d.s("title")));
  for (const auto& [id, text] : kTitles) {
    if (id == d.id) return std::string(i18n::tr(lang, text));
  }
  if (const CommandSpec* spec = command_of(app, d.id)) {
    std::string_view label = spec->label;
    while (label.ends_with("\u2026")) label.remove_suffix(std::strlen("\u2026"));
    return std::string(i18n::tr(lang, label));
  }
  return std::string(i18n::tr(lang, "Dialog"));
}

float preferred_width(std::string_view id, std::string_view language) {
  if (id == "closeDocument") return 380;
  if (id == "alert") return 440;
  if (id == "newDocument" && language == "ar") return 380;
  return 640;
}

void claim_keys() { g_keys_claimed = true; }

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
  const float w = std::min(preferred_width(work.id, lang), available);
  // Behind the in-app path picker (a save the dialog asked for) the dialog takes no keys or clicks.
  const bool behind = app.path_picker.has_value();
  // The backdrop: the window dimmed behind the dialog, taking the clicks meant for what it covers.
  ImGui::SetNextWindowPos(ImVec2(screen.min.x, screen.min.y));
  ImGui::SetNextWindowSize(ImVec2(screen.width(), screen.height()));
  ImGui::Begin("###dialog_backdrop", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoFocusOnAppearing);
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(screen.min.x, screen.min.y), ImVec2(screen.max.x, screen.max.y),
                                            IM_COL32(0, 0, 0, 100));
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

  const std::string heading = title(app, work);
  if (lang == "ar") {
    const float text_w = ImGui::CalcTextSize(heading.c_str()).x * (16.0f / ImGui::GetFontSize());
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, w - text_w));
  }
  ImGui::SetWindowFontScale(16.0f / std::max(1.0f, ImGui::GetFontSize()));
  if (heading.empty()) {
    ImGui::Dummy(ImVec2(1, ImGui::GetTextLineHeight()));
  } else {
    rtl::label(ctx, heading);
  }
  ImGui::SetWindowFontScale(1.0f);
  ImGui::Dummy(ImVec2(0, 10 - style.ItemSpacing.y));

  const float buttons_h = ImGui::GetFrameHeight();
  const float body_max =
      std::max(1.0f, screen.height() - 2 * style.WindowPadding.y - 16 - ImGui::GetCursorPosY() - 12 - buttons_h);
  g_keys_claimed = false;
  // The body's scroll area takes the size its content had in the last frame, within its limits.
  const std::string body_id = "dialog_body" + work.id;
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const ImGuiID width_key = ImGui::GetID((body_id + "#w").c_str());
  const ImGuiID height_key = ImGui::GetID((body_id + "#h").c_str());
  const float last_w = memory->GetFloat(width_key, 0), last_h = memory->GetFloat(height_key, 0);
  const ImVec2 area(std::clamp(last_w, std::min(w, 380.0f), w), std::clamp(last_h, 1.0f, body_max));
  if (ImGui::BeginChild(body_id.c_str(), area, false)) {
    body(app, ctx, work);
    const ImGuiWindow* inside = ImGui::GetCurrentWindow();
    const float content_w = inside->DC.CursorMaxPos.x - inside->DC.CursorStartPos.x;
    const float content_h = inside->DC.CursorMaxPos.y - inside->DC.CursorStartPos.y;
    if (content_w != last_w || content_h != last_h) {
      memory->SetFloat(width_key, content_w);
      memory->SetFloat(height_key, content_h);
      ctx.request_repaint();
    }
  }
  ImGui::EndChild();
  ImGui::Dummy(ImVec2(0, 12 - style.ItemSpacing.y));

  // The buttons from the right: OK (Save), Cancel, Don't Save.
  const bool close_q = work.id == "closeDocument";
  const std::string ok_text = tr(close_q ? "  Save  " : "  OK  ");
  const std::string cancel_text = tr("Cancel");
  const std::string dont_text = tr("Don't Save");
  const auto width_of = [&](const std::string& t) { return ImGui::CalcTextSize(t.c_str()).x + 2 * style.FramePadding.x; };
  float row = width_of(ok_text);
  if (work.id != "alert") row += style.ItemSpacing.x + width_of(cancel_text);
  if (close_q) row += style.ItemSpacing.x + width_of(dont_text);
  const float right = std::max(ImGui::GetWindowContentRegionMax().x, ImGui::GetCursorPosX() + std::min(w, 380.0f));
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - row));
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
  if (work.id != "alert") {
    same_line();
    if (button(ctx, cancel_text)) {
      outcome = Outcome::cancel;
      cancel_clicked = true;
    }
  }
  same_line();
  const Tokens tokens = Tokens::get(ctx).value_or(Tokens::for_brightness(Brightness::Dark));
  const Color32 accent = Tokens::get(ctx) ? tokens.accent : Color32::from_rgb(0x14, 0x73, 0xE6);
  ImGui::PushStyleColor(ImGuiCol_Button, to_imgui(accent));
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

std::expected<json::Value, std::string> confirm(DesignApp& app) {
  if (!app.ui_state.dialog) return std::unexpected(std::string("no dialog open"));
  Dialog d = std::move(*app.ui_state.dialog);
  app.ui_state.dialog.reset();
  if (!(d.id == "pdfImport" && d.b("async"))) app.pending_pdf_import.reset();
  const std::string_view id = d.id;
  if (id == "newDocument") return confirm_new_document(app, d);
  if (id == "documentSetup") return app.run("layout.documentSetup", json::Value(document_setup_args(d)));
  if (id == "paragraphStyleOptions" || id == "characterStyleOptions") {
    const bool paragraph = id == "paragraphStyleOptions";
    return confirm_style_options(app, std::move(d), paragraph);
  }
  if (id == "pdfImport") return confirm_pdf_import(app, d);
  if (id == "importOptions") return confirm_import_options(app, d);
  if (id == "print") {
    // A refused job, a missing spooler or a bad range: the dialog comes back as it was, for another try.
    Result r = confirm_print(app, d);
    if (!r) {
      d.set("status", r.error());
      app.ui_state.dialog = std::move(d);
    }
    return r;
  }
  if (id == "pdfExport") return dialogs::confirm_pdf_export(app, std::move(d));
  if (id == "closeDocument") {
    bool waiting = false, save_failed = false;
    Result r = confirm_close_document(app, d, waiting, save_failed);
    if ((waiting || save_failed) && !app.ui_state.dialog) {
      d.fields.erase("discard");
      if (save_failed) d.set("status", r.error());
      app.ui_state.dialog = std::move(d);
    }
    return r;
  }
  if (id == "goToPage") return confirm_go_to_page(app, d);
  if (id == "preferences") return dialogs::confirm_preferences(app, std::move(d));
  if (id == "qrCode") {
    // A refused code (a selection that cannot hold one, say) comes back as typed, the error beside.
    Result r = confirm_qr_code(app, d);
    if (!r) {
      app.ui_state.status = r.error();
      app.ui_state.dialog = std::move(d);
    }
    return r;
  }
  if (id == "insertTable") return app.run("table.insert", json::Value(insert_table_args(d)));
  if (id == "polygonSettings") return app.run("tool.polygonSettings", json::Value(polygon_settings_args(d)));
  if (id == "fittingOptions") return app.run("object.fittingOptions", json::Value(fitting_options_args(d)));
  if (id == "layerOptions") return app.run("object.layerOptions", json::Value(layer_options_args(d)));
  if (id == "ruby") {
    json::Object args;
    args.insert_or_assign("text", d.s("text"));
    return app.run("type.ruby", json::Value(std::move(args)));
  }
  if (id == "colorPicker") {
    json::Object args;
    args.insert_or_assign("color", json::Value(d.s("hex")));
    args.insert_or_assign("target", json::Value(d.s("target")));
    args.insert_or_assign("text", json::Value(d.b("text")));
    Result r = app.run("object.color", json::Value(std::move(args)));
    if (!r) {
      d.set("status", r.error());
      app.ui_state.dialog = std::move(d);
    }
    return r;
  }
  if (id == "insertXref") return dialogs::confirm_insert_xref(app, std::move(d));
  // Closed whatever the command answers; a refusal shows in the status bar.
  if (id == "findFont") return dialogs::confirm_find_font(app, d);
  if (id == "footnoteOptions") {
    // Both pages in one call, one undo step; a refusal brings the dialog back as it was, page and all.
    Result r = app.run("footnote.options", json::Value(dialogs::footnote_options_args(d)));
    if (!r) {
      d.set("status", r.error());
      app.ui_state.dialog = std::move(d);
    }
    return r;
  }
  if (id == "textFrameOptions") {
    // A field that does not read, or a refused command, brings the dialog back as typed, snapshot
    // included, so that untouched fields still count as untouched on the next try.
    Result r = dialogs::confirm_text_frame_options(app, d);
    if (!r) {
      app.ui_state.status = r.error();
      app.ui_state.dialog = std::move(d);
    }
    return r;
  }
  if (id == "colorSettings") return confirm_color_settings(app, std::move(d));
  if (id == "findChange") {
    // OK changes every match; in object mode its own buttons did the work. Either way the next
    // search starts afresh.
    Result r = d.b("objectMode") ? Result(json::Value()) : app.run("find.change", dialogs::find_change_params(d));
    app.session().find.reset();
    return r;
  }
  if (id == "cmd:edit.stepAndRepeat") {
    // The preview goes first, so that the real run starts from the document as it was.
    if (d.field("_previewed") != nullptr) app.session().cancel_interaction();
    std::expected<json::Value, std::string> args = dialogs::step_and_repeat_params(app, d);
    Result r = args ? app.run("edit.stepAndRepeat", std::move(*args)) : Result(std::unexpected(args.error()));
    if (!r) {
      d.fields.erase("_previewed");
      d.set("status", r.error());
      app.ui_state.dialog = std::move(d);
    }
    return r;
  }
  if (id == "newWorkspace") {
    json::Object args;
    args.insert_or_assign("name", d.s("name"));
    return app.run("window.newWorkspace", json::Value(std::move(args)));
  }
  if (id == "alert") return json::Value();
  // Its changes were made as they were asked for: OK only closes it.
  if (id == "userDictionary" || id == "keyboardShortcuts") return json::Value();
  if (id == "paragraphRules") {
    json::Object attrs = rule_edits(d);
    if (attrs.empty()) return json::Value();
    json::Object args;
    args.insert_or_assign("attrs", json::Value(std::move(attrs)));
    Result r = app.run("type.para", json::Value(std::move(args)));
    if (!r) {
      // The edits stay for another try.
      d.set("status", r.error());
      app.ui_state.dialog = std::move(d);
    }
    return r;
  }
  if (id == "frameSize" || id.starts_with("cmd:")) {
    // These come back with the error, for another try.
    Result r;
    if (id == "frameSize") {
      r = confirm_frame_size(app, d);
    } else if (id == "cmd:toc.generate") {
      r = app.run("toc.generate", json::Value(dialogs::toc_args(app, d)));
    } else {
      const CommandSpec* spec = command_of(app, id);
      json::Object args = spec ? command_args(d, spec->params) : json::Object();
      r = app.run(id.substr(4), json::Value(std::move(args)));
    }
    if (!r) {
      d.set("status", r.error());
      app.ui_state.dialog = std::move(d);
    }
    return r;
  }
  return std::unexpected("unknown dialog " + d.id);
}

void cancel(DesignApp& app) {
  if (!app.ui_state.dialog) return;
  if (app.ui_state.dialog->id == "findChange") app.session().find.reset();
  const Dialog d = std::move(*app.ui_state.dialog);
  app.ui_state.dialog.reset();
  if (d.field("_previewed") != nullptr) app.session().cancel_interaction();
  app.pending_pdf_import.reset();
}

// ---- Widgets ----

void record_item(Context& ctx, WidgetRole role, const std::string& label, bool selected) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ctx.record_widget({Id::from_name(label), role, label, {{a.x, a.y}, {b.x, b.y}},
                     {true, ImGui::IsItemHovered(), ImGui::IsItemActive(), selected, ImGui::IsItemFocused()}});
}

void text_field(Context& ctx, Dialog& d, std::string_view key, float width, std::string_view hint) {
  std::string text = d.s(key);
  const std::string id = "##" + std::string(key);
  ImGui::SetNextItemWidth(width);
  const bool changed =
      hint.empty()
          ? ImGui::InputText(id.c_str(), text.data(), text.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                             detail::grow_string, &text)
          : ImGui::InputTextWithHint(id.c_str(), std::string(hint).c_str(), text.data(), text.capacity() + 1,
                                     ImGuiInputTextFlags_CallbackResize, detail::grow_string, &text);
  record_item(ctx, WidgetRole::TextField, std::string(key));
  if (changed) d.set(key, json::Value(text));
}

void text_area(Context& ctx, Dialog& d, std::string_view key, float width, float height) {
  std::string text = d.s(key);
  const std::string id = "##" + std::string(key);
  // Escape ends the editing inside the box, so the box was active before it drew but is not after:
  // that key is the box's too.
  const bool was_active = ImGui::GetActiveID() != 0 && ImGui::GetActiveID() == ImGui::GetID(id.c_str());
  if (ImGui::InputTextMultiline(id.c_str(), text.data(), text.capacity() + 1, ImVec2(width, height),
                                ImGuiInputTextFlags_CallbackResize, detail::grow_string, &text)) {
    d.set(key, json::Value(text));
  }
  record_item(ctx, WidgetRole::TextField, std::string(key));
  if (was_active || ImGui::IsItemActive()) claim_keys();
}

void check(Context& ctx, Dialog& d, std::string_view key, std::string_view label) {
  bool on = d.b(key);
  const rtl::WidgetText text = rtl::widget(ctx, std::string(label) + "##" + std::string(key));
  const std::string* plain = std::get_if<std::string>(&text);
  const std::string caption = plain ? *plain : std::string(label) + "##" + std::string(key);
  if (ImGui::Checkbox(caption.c_str(), &on)) d.set(key, on);
  record_item(ctx, WidgetRole::Checkbox, std::string(label), on);
}

void combo(Context& ctx, Dialog& d, std::string_view key, std::span<const Choice> choices) {
  const std::string current = d.s(key);
  std::string face = current;
  for (const Choice& c : choices) {
    if (c.value == current) {
      face = c.label;
      break;
    }
  }
  combo_showing(ctx, d, key, choices, face, 170);
}

namespace {

// The closed face of the drop-down bound to `key`; true while its list is open (EndCombo follows).
bool begin_field_combo(Context& ctx, std::string_view key, const std::string& face, float width) {
  const std::string id = "##combo_" + std::string(key);
  if (width > 0) ImGui::SetNextItemWidth(width);
  const bool open = ImGui::BeginCombo(id.c_str(), face.c_str());
  // The closed face, with the text it shows.
  record_item(ctx, WidgetRole::Other, face);
  return open;
}

// The open list's rows; a click stores the row's value.
void combo_rows(Context& ctx, Dialog& d, std::string_view key, std::span<const Choice> choices) {
  const std::string current = d.s(key);
  for (std::size_t i = 0; i < choices.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    const bool selected = choices[i].value == current;
    if (ImGui::Selectable(choices[i].label.c_str(), selected)) d.set(key, choices[i].value);
    record_item(ctx, WidgetRole::MenuItem, choices[i].label, selected);
    ImGui::PopID();
  }
}

}  // namespace

void combo_showing(Context& ctx, Dialog& d, std::string_view key, std::span<const Choice> choices,
                   const std::string& face, float width) {
  if (!begin_field_combo(ctx, key, face, width)) return;
  combo_rows(ctx, d, key, choices);
  ImGui::EndCombo();
}

void combo_listing(Context& ctx, Dialog& d, std::string_view key, const std::function<std::vector<Choice>()>& choices,
                   const std::string& face, float width) {
  if (!begin_field_combo(ctx, key, face, width)) return;
  combo_rows(ctx, d, key, choices());
  ImGui::EndCombo();
}

void translated_combo(DesignApp& app, Context& ctx, Dialog& d, std::string_view key, std::span<const Choice> choices) {
  std::vector<Choice> shown(choices.begin(), choices.end());
  for (Choice& c : shown) c.label = std::string(i18n::tr(app.ui_state.language, c.label));
  combo(ctx, d, key, shown);
}

std::vector<Choice> style_choices(DesignApp& app, bool character) {
  std::vector<Choice> out;
  const DocState* doc = app.session().active_doc();
  if (doc == nullptr) return out;
  const auto label = [&](const std::string& name) {
    if (name == "[None]" || name == "[Basic Paragraph]" || name == "[No Paragraph Style]") {
      return std::string(i18n::tr(app.ui_state.language, name));
    }
    return name;
  };
  const auto& styles = *doc->document->styles;
  if (character) {
    for (const auto& s : styles.character) out.push_back({s.name, label(s.name)});
    if (std::ranges::none_of(out, [](const Choice& c) { return c.value == "[None]"; })) {
      out.insert(out.begin(), Choice{"[None]", std::string(i18n::tr(app.ui_state.language, "[None]"))});
    }
  } else {
    for (const auto& s : styles.paragraph) out.push_back({s.name, label(s.name)});
  }
  return out;
}

void style_combo(DesignApp& app, Context& ctx, Dialog& d, std::string_view key, bool character) {
  const std::vector<Choice> choices = style_choices(app, character);
  combo(ctx, d, key, choices);
}

void command_form(DesignApp& app, Context& ctx, Dialog& d) {
  const CommandSpec* spec = command_of(app, d.id);
  const std::vector<CommandField> fields = spec ? command_fields(spec->params) : std::vector<CommandField>();
  const Color32 muted = Tokens::get(ctx) ? Tokens::get(ctx)->text_muted : Color32::from_rgb(0xA3, 0xA3, 0xA3);
  const std::string& lang = app.ui_state.language;
  if (!fields.empty() && ImGui::BeginTable("cmdform", 2, kGridFlags)) {
    for (const CommandField& f : fields) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      std::string caption(i18n::tr(lang, humanize(f.name)));
      if (!f.optional) caption += " *";
      rtl::label(ctx, caption);
      ImGui::TableNextColumn();
      ImGui::PushID(f.name.c_str());
      if (f.boolean) {
        check(ctx, d, f.name, "");
      } else if (!f.choices.empty()) {
        std::vector<Choice> choices{{"", "\u2014"}};
        for (const std::string& c : f.choices) choices.push_back({c, std::string(i18n::tr(lang, humanize(c)))});
        combo(ctx, d, f.name, choices);
      } else {
        ImGui::PushStyleColor(ImGuiCol_TextDisabled, to_imgui(muted));
        text_field(ctx, d, f.name, 240, f.hint);
        ImGui::PopStyleColor();
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  status_line(ctx, d);
}

}  // namespace dialogs

// ---- The in-app path picker's part in the close question ----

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
    if (Dialog* q = question_about(uid)) q->set("status", r.error());
    return;
  }
  path_picker.reset();
  path_picker_error.clear();
  Dialog* q = question_about(uid);
  if (q == nullptr) return;
  if (q->b("quitting")) {
    const auto at = index_of_uid(uid);
    if (quit && quit->asking && quit->asking_uid == uid && at) {
      quit->approved[uid] = session().docs[*at].revision;
      quit->asking = false;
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
  const bool save = path_picker && path_picker->kind == "save";
  const std::uint64_t uid = save ? path_picker->document.value_or(0) : 0;
  path_picker.reset();
  path_picker_error.clear();
  if (!save) return;
  if (Dialog* q = question_about(uid)) {
    const bool quitting = q->b("quitting");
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
  ImGui::SetNextWindowPos(ImVec2(screen.center().x, question ? screen.center().y + 70.0f : screen.center().y * 0.8f),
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
