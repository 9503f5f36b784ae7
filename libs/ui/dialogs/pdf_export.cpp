// The Export PDF dialog ("pdfExport"): a preset that fills in a group of settings, the page range,
// spreads, image compression, bleed and printer's marks, the PDF standard and tagging.
#include "ui/dialogs/pdf_export.hpp"

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/json_read.hpp"
#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "kit/i18n.hpp"
#include "kit/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/menus/export.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

// A preset's group: the fields it sets, `unchanged` where it leaves one alone. Spreads, bleed and
// tagging belong to no preset.
struct Preset {
  std::string_view name;
  std::optional<std::string_view> standard;
  std::optional<bool> compress_images;
  std::optional<bool> marks;  // crop and bleed marks together
  std::optional<bool> page_info;
  std::optional<std::string_view> flatten;
};
constexpr std::nullopt_t unchanged = std::nullopt;
constexpr std::array<Preset, 6> kPresets{{
    {"Desktop Printing", "none", false, false, false, unchanged},
    {"Commercial Printing", "none", true, true, false, unchanged},
    {"Screen and Email", "none", true, false, false, "low"},
    {"PDF/X-4", "x4", false, true, false, unchanged},
    {"PDF/A-2b", "a2b", false, false, false, unchanged},
    {"Custom", unchanged, unchanged, unchanged, unchanged, unchanged},
}};

void apply_preset(Dialog& d, std::string_view name) {
  for (const Preset& p : kPresets) {
    if (p.name != name) continue;
    if (p.standard) d.set("standard", json::Value(*p.standard));
    if (p.compress_images) d.set("compressImages", json::Value(*p.compress_images));
    if (p.marks) {
      d.set("marksCrop", json::Value(*p.marks));
      d.set("marksBleed", json::Value(*p.marks));
    }
    if (p.page_info) d.set("marksPageInfo", json::Value(*p.page_info));
    if (p.flatten) d.set("flatten", json::Value(*p.flatten));
    return;
  }
}

void heading(DesignApp& app, Context& ctx, std::string_view text) {
  ImGui::Dummy(ImVec2(0, 6));
  const std::string shown(i18n::tr(app.ui_state.language, text));
  rtl::label(ctx, rtl::plain(ctx, shown, FontId{12.0f, FontFamily::named("semibold")}, Tokens::get_or_dark(ctx).text));
}

// The preset drop-down; whether a preset was chosen in this frame.
bool preset_combo(DesignApp& app, Context& ctx, Dialog& d) {
  const std::string& lang = app.ui_state.language;
  const std::string current = d.s("preset");
  const std::string face(i18n::tr(lang, current));
  ImGui::SetNextItemWidth(200);
  const bool open = ImGui::BeginCombo("##pdf_preset", face.c_str());
  record_item(ctx, WidgetRole::Other, face);
  if (!open) return false;
  bool picked = false;
  for (std::size_t i = 0; i < kPresets.size(); ++i) {
    const std::string label(i18n::tr(lang, kPresets[i].name));
    const bool selected = kPresets[i].name == current;
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Selectable(label.c_str(), selected)) {
      d.set("preset", json::Value(kPresets[i].name));
      picked = true;
    }
    record_item(ctx, WidgetRole::MenuItem, label, selected);
    ImGui::PopID();
  }
  ImGui::EndCombo();
  return picked;
}

}  // namespace

void seed_pdf_export(Dialog& d) {
  const auto text = [](std::string_view t) { return json::Value(t); };
  fill_defaults(d, {{"preset", text("Desktop Printing")}, {"standard", text("none")}, {"compressImages", false},
                    {"flatten", text("")},  {"spreads", false},         {"bleed", true},
                    {"marksCrop", false},   {"marksBleed", false},      {"marksPageInfo", false},
                    {"marksWeight", text("0.25")}, {"marksOffset", text("6")}, {"tagged", true}});
}

void open_pdf_export(DesignApp& app) {
  json::Value fields = json::to_value(app.ui_state.pdf_export);
  if (!fields.if_object()) fields = json::Value(json::Object());
  json::Object& f = *fields.if_object();
  const DocState* doc = app.session().active_doc();
  f.insert_or_assign("title", json::Value(doc ? doc->title() : std::string()));
  f.insert_or_assign("pages", json::Value("all"));
  if (app.ui_state.pdf_export.flatten.empty()) f.insert_or_assign("flatten", json::Value(app.ui_state.flattener));
  set_dialog(app, Dialog::new_("pdfExport", fields));
}

void pdf_export(DesignApp& app, Context& ctx, Dialog& d) {
  const std::string& lang = app.ui_state.language;
  const auto tr = [&](std::string_view t) { return std::string(i18n::tr(lang, t)); };
  const json::Object snapshot = d.fields;

  heading(app, ctx, "General");
  grid::row_caption(app.ui_state.language, ctx, "Preset:");
  const bool picked = preset_combo(app, ctx, d);
  if (picked) apply_preset(d, d.s("preset"));
  grid::row_caption(app.ui_state.language, ctx, "Page Range:");
  text_field(ctx, d, "pages", 160);
  check(ctx, d, "spreads", tr("Spreads"));

  heading(app, ctx, "Compression");
  check(ctx, d, "compressImages", tr("Compress images"));

  heading(app, ctx, "Marks and Bleeds");
  check(ctx, d, "bleed", tr("Include document bleed"));
  check(ctx, d, "marksCrop", tr("Crop Marks"));
  check(ctx, d, "marksBleed", tr("Bleed Marks"));
  check(ctx, d, "marksPageInfo", tr("Page Information"));
  grid::row_caption(app.ui_state.language, ctx, "Weight:");
  text_field(ctx, d, "marksWeight", 60);
  ImGui::SameLine(0, 8);
  grid::row_caption(app.ui_state.language, ctx, "Offset:");
  text_field(ctx, d, "marksOffset", 60);

  heading(app, ctx, "Advanced");
  grid::row_caption(app.ui_state.language, ctx, "Standard:");
  static const Choice kStandards[] = {{"none", "None"}, {"x4", "PDF/X-4"}, {"a2b", "PDF/A-2b"}};
  translated_combo(app, ctx, d, "standard", kStandards);
  check(ctx, d, "tagged", tr("Tagged PDF"));
  // Why the last OK failed: a writer's refusal (a read-only folder) reaches no other message.
  status_line(ctx, d);

  if (!picked && !(d.fields == snapshot)) d.set("preset", json::Value("Custom"));
}

Result confirm_pdf_export(DesignApp& app, Dialog& d) {
  PdfExportSettings& keep = app.ui_state.pdf_export;
  keep.preset = d.s("preset");
  keep.standard = d.s("standard");
  keep.flatten = d.s("flatten");
  keep.marks_weight = d.s("marksWeight");
  keep.marks_offset = d.s("marksOffset");
  keep.compress_images = d.b("compressImages");
  keep.spreads = d.b("spreads");
  keep.bleed = d.b("bleed");
  keep.marks_crop = d.b("marksCrop");
  keep.marks_bleed = d.b("marksBleed");
  keep.marks_page_info = d.b("marksPageInfo");
  keep.tagged = d.b("tagged");

  json::Object args;
  args.insert_or_assign("standard", json::Value(d.s("standard")));
  for (const char* key : {"compressImages", "spreads", "bleed", "tagged"}) args.insert_or_assign(key, json::Value(d.b(key)));
  json::Object marks;
  marks.insert_or_assign("crop", json::Value(d.b("marksCrop")));
  marks.insert_or_assign("bleed", json::Value(d.b("marksBleed")));
  marks.insert_or_assign("pageInfo", json::Value(d.b("marksPageInfo")));
  marks.insert_or_assign("weight", json::Value(d.pt("marksWeight").value_or(0.25)));
  marks.insert_or_assign("offset", json::Value(d.pt("marksOffset").value_or(6.0)));
  args.insert_or_assign("marks", json::Value(std::move(marks)));
  if (const std::string flatten = d.s("flatten"); !flatten.empty()) args.insert_or_assign("flatten", json::Value(flatten));
  const std::string pages = d.s("pages");
  if (const std::string_view trimmed = utf8::trim_white_space(pages); !trimmed.empty() && trimmed != "all") {
    args.insert_or_assign("pages", json::Value(pages));
  }
  const std::string title = d.s("title");
  if (!title.empty()) args.insert_or_assign("title", json::Value(title));

  // The title names a file in the picker's folder, whatever it holds.
  const std::string name = title.empty() ? std::string("Export.pdf") : file_name_from_title(title) + ".pdf";
  if (!app.services.save_file) return json::Value();
  const std::optional<std::filesystem::path> path = app.services.save_file(name);
  if (!path) return json::Value();
  args.insert_or_assign("path", json::Value(path->string()));
  // A failure brings the dialog back with its message, unless another dialog is open by then; in the
  // background that is decided when the export ends.
  auto reopen = [d](DesignApp& to, const std::expected<json::Value, std::string>& r) mutable {
    if (r || to.ui_state.dialog) return;
    d.set("status", json::Value(r.error()));
    to.ui_state.dialog = std::move(d);
  };
  std::expected<json::Value, std::string> r = menus::export_pdf(app, json::Value(std::move(args)), reopen);
  reopen(app, r);
  return r;
}

}  // namespace qv::ui::dialogs
