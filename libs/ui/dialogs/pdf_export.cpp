// The Export PDF dialog ("pdfExport"): a preset that fills in a group of settings, the page range,
// spreads, image compression, bleed and printer's marks, the PDF standard and tagging.
#include "ui/dialogs/pdf_export.hpp"

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/json_read.hpp"
#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "pdf/page_range.hpp"
#include "ui/app.hpp"
#include "ui/choose.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/menus/export.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

// The page range's word for every page in the interface's language, as the field shows it.
std::string_view all_pages_word(std::string_view language) { return i18n::tr(language, "all"); }

// Whether a page range's text means every page: blank, the English "all" that the field holds when
// the dialog opens and that presets and scripts send, or the word the field shows in the interface's
// language, which a person may type back; either in any case ("Toutes", "ALL").
bool means_all_pages(std::string_view text, std::string_view language) {
  const std::string_view trimmed = utf8::trim_white_space(text);
  if (trimmed.empty()) return true;
  const std::string folded = case_folded(trimmed);
  return folded == "all" || folded == case_folded(all_pages_word(language));
}

// The Export PDF dialog's fields.
struct PdfExportFields {
  static constexpr Text preset{"preset"};  // a name of kPresets, or "Custom" once a setting differs from it
  static constexpr Text standard{"standard"};  // "none", "x4" or "a2b"
  static constexpr Flag compress_images{"compressImages"};
  static constexpr Text flatten{"flatten"};  // the transparency flattener preset; empty: the writer's own
  static constexpr Flag spreads{"spreads"};
  static constexpr Flag bleed{"bleed"};
  static constexpr Flag marks_crop{"marksCrop"};
  static constexpr Flag marks_bleed{"marksBleed"};
  static constexpr Flag marks_page_info{"marksPageInfo"};
  static constexpr Points marks_weight{"marksWeight"};
  static constexpr Points marks_offset{"marksOffset"};
  static constexpr Flag tagged{"tagged"};
  static constexpr Text pages{"pages"};  // "all" (shown in the interface's language) or a range
  static constexpr Text title{"title"};  // the document's title, which names the file
  static constexpr Text status{"status"};
};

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
  using F = PdfExportFields;
  for (const Preset& p : kPresets) {
    if (p.name != name) continue;
    if (p.standard) d.set(F::standard, json::Value(*p.standard));
    if (p.compress_images) d.set(F::compress_images, json::Value(*p.compress_images));
    if (p.marks) {
      d.set(F::marks_crop, json::Value(*p.marks));
      d.set(F::marks_bleed, json::Value(*p.marks));
    }
    if (p.page_info) d.set(F::marks_page_info, json::Value(*p.page_info));
    if (p.flatten) d.set(F::flatten, json::Value(*p.flatten));
    return;
  }
}

void heading(CommandContext app, Context& ctx, std::string_view text) {
  ImGui::Dummy(ImVec2(0, 6));
  const std::string shown(i18n::tr(app.ui_state.language, text));
  grid::label(ctx, rtl::plain(ctx, shown, FontId{12.0f, FontFamily::named("semibold")}, Tokens::get_or_dark(ctx).text));
}

// The preset drop-down; whether a preset was chosen in this frame.
bool preset_combo(CommandContext app, Context& ctx, Dialog& d) {
  using F = PdfExportFields;
  const std::string& lang = app.ui_state.language;
  const std::string current = F::preset(d);
  const std::string face(i18n::tr(lang, current));
  ImGui::SetNextItemWidth(200);
  const bool open = ui::detail::begin_combo("##pdf_preset", face);
  record_item(ctx, WidgetRole::Other, face);
  if (!open) return false;
  bool picked = false;
  for (std::size_t i = 0; i < kPresets.size(); ++i) {
    const std::string label(i18n::tr(lang, kPresets[i].name));
    const bool selected = kPresets[i].name == current;
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Selectable(rtl::display_order(label).c_str(), selected)) {
      d.set(F::preset, json::Value(kPresets[i].name));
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
  using F = PdfExportFields;
  const auto text = [](std::string_view t) { return json::Value(t); };
  fill_defaults(d, {{F::preset, text("Desktop Printing")}, {F::standard, text("none")}, {F::compress_images, false},
                    {F::flatten, text("")},  {F::spreads, false},         {F::bleed, true},
                    {F::marks_crop, false},   {F::marks_bleed, false},      {F::marks_page_info, false},
                    {F::marks_weight, text("0.25")}, {F::marks_offset, text("6")}, {F::tagged, true}});
}

void open_pdf_export(CommandContext app) {
  json::Value fields = json::to_value(app.ui_state.pdf_export);
  if (!fields.if_object()) fields = json::Value(json::Object());
  using F = PdfExportFields;
  json::Object& f = *fields.if_object();
  const DocState* doc = app.session().active_doc();
  // The document's own title, as every suggested file name uses it: not the name shown for it, which
  // is its file's once saved and would make "Brochure.quorvel.pdf" titled "Brochure.quorvel".
  f.insert_or_assign(F::title, json::Value(doc ? doc->document->title : std::string()));
  f.insert_or_assign(F::pages, json::Value("all"));
  if (app.ui_state.pdf_export.flatten.empty()) f.insert_or_assign(F::flatten, json::Value(app.ui_state.flattener));
  set_dialog(app, Dialog::new_("pdfExport", fields));
}

void pdf_export(CommandContext app, Context& ctx, Dialog& d) {
  using F = PdfExportFields;
  const std::string& lang = app.ui_state.language;
  const auto tr = [&](std::string_view t) { return std::string(i18n::tr(lang, t)); };
  const json::Object snapshot = d.fields;

  heading(app, ctx, "General");
  grid::row_caption(app.ui_state.language, ctx, "Preset:");
  const bool picked = preset_combo(app, ctx, d);
  if (picked) apply_preset(d, F::preset(d));
  grid::row_caption(app.ui_state.language, ctx, "Page Range:");
  // The field holds "all" until it is edited, and shows the word in the interface's language.
  const std::string range = F::pages(d);
  text_field_showing(ctx, d, F::pages, 160, range == "all" ? std::string(all_pages_word(lang)) : range);
  check(ctx, d, F::spreads, tr("Spreads"));

  heading(app, ctx, "Compression");
  check(ctx, d, F::compress_images, tr("Compress images"));

  heading(app, ctx, "Marks and Bleeds");
  check(ctx, d, F::bleed, tr("Include document bleed"));
  check(ctx, d, F::marks_crop, tr("Crop Marks"));
  check(ctx, d, F::marks_bleed, tr("Bleed Marks"));
  check(ctx, d, F::marks_page_info, tr("Page Information"));
  grid::row_caption(app.ui_state.language, ctx, "Weight:");
  text_field(ctx, d, F::marks_weight, 60);
  ImGui::SameLine(0, 8);
  grid::row_caption(app.ui_state.language, ctx, "Offset:");
  text_field(ctx, d, F::marks_offset, 60);

  heading(app, ctx, "Advanced");
  grid::row_caption(app.ui_state.language, ctx, "Standard:");
  static const Choice kStandards[] = {{"none", "None"}, {"x4", "PDF/X-4"}, {"a2b", "PDF/A-2b"}};
  translated_combo(app.ui_state.language, ctx, d, F::standard, kStandards);
  check(ctx, d, F::tagged, tr("Tagged PDF"));
  // Why the last OK failed: a writer's refusal (a read-only folder) reaches no other message.
  status_line(app.ui_state.language, ctx, d);

  if (!picked && !(d.fields == snapshot)) d.set(F::preset, json::Value("Custom"));
}

Result confirm_pdf_export(DesignApp& app, Dialog& d) {
  using F = PdfExportFields;
  PdfExportSettings& keep = app.ui_state.pdf_export;
  keep.preset = F::preset(d);
  keep.standard = F::standard(d);
  keep.flatten = F::flatten(d);
  keep.marks_weight = d.s(F::marks_weight);
  keep.marks_offset = d.s(F::marks_offset);
  keep.compress_images = F::compress_images(d);
  keep.spreads = F::spreads(d);
  keep.bleed = F::bleed(d);
  keep.marks_crop = F::marks_crop(d);
  keep.marks_bleed = F::marks_bleed(d);
  keep.marks_page_info = F::marks_page_info(d);
  keep.tagged = F::tagged(d);

  json::Object args;
  args.insert_or_assign("standard", json::Value(F::standard(d)));
  for (const Flag& flag : {F::compress_images, F::spreads, F::bleed, F::tagged}) args.insert_or_assign(flag, json::Value(flag(d)));
  json::Object marks;
  marks.insert_or_assign("crop", json::Value(F::marks_crop(d)));
  marks.insert_or_assign("bleed", json::Value(F::marks_bleed(d)));
  marks.insert_or_assign("pageInfo", json::Value(F::marks_page_info(d)));
  marks.insert_or_assign("weight", json::Value(F::marks_weight(d).value_or(0.25)));
  marks.insert_or_assign("offset", json::Value(F::marks_offset(d).value_or(6.0)));
  args.insert_or_assign("marks", json::Value(std::move(marks)));
  if (const std::string flatten = F::flatten(d); !flatten.empty()) args.insert_or_assign("flatten", json::Value(flatten));
  const std::string pages = F::pages(d);
  if (!means_all_pages(pages, app.ui_state.language)) {
    // Text that is no range at all (the word for every page in a language other than the
    // interface's) is refused here, before a file is asked for: the dialog comes back with why, the
    // text still in its field. A page the document lacks is the export's to name.
    if (const DocState* doc = app.session().active_doc()) {
      if (auto named = pdf::parse_page_range(pages, page_count(*doc->document));
          !named && named.error().kind == pdf::PdfError::Kind::BadRange) {
        return put_back(app, d, std::unexpected(named.error().message()));
      }
    }
    args.insert_or_assign("pages", json::Value(pages));
  }
  const std::string title = F::title(d);
  if (!title.empty()) args.insert_or_assign("title", json::Value(title));

  // The title names a file in the picker's folder, whatever it holds.
  const std::string name = title.empty() ? std::string("Export.pdf") : file_name_from_title(title) + ".pdf";
  // Without a chooser the window's path field asks, and runs Export PDF with these settings again
  // once it has the path: a failure then shows in the field, which stays open for another path.
  PathAction then{"Export PDF", "app.exportPdf", json::Value(args)};
  const std::optional<std::filesystem::path> path = choose_save(app, name, std::move(then));
  if (!path) return json::Value();
  args.insert_or_assign("path", json::Value(path->string()));
  // A failure brings the dialog back with its message, unless another dialog is open by then; in the
  // background that is decided when the export ends.
  auto reopen = [d](DesignApp& to, const std::expected<json::Value, std::string>& r) mutable {
    if (r || to.ui_state.dialog) return;
    d.set(F::status, json::Value(r.error()));
    to.ui_state.dialog = std::move(d);
  };
  std::expected<json::Value, std::string> r = menus::export_pdf(app, json::Value(std::move(args)), reopen);
  reopen(app, r);
  return r;
}

}  // namespace qv::ui::dialogs
