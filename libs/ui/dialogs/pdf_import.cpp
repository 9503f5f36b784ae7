// Place PDF ("pdfImport"): which page of a PDF to place and the box it is cropped to. A PDF the
// asynchronous picker chose ("async") is known only by its name and waits as the pending placement;
// any other is placed from its path.
#include "ui/dialogs/pdf_import.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "kit/i18n.hpp"
#include "kit/rtl.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

struct PdfImportFields {
  static constexpr Json pages{"pages"};  // the file's page count, when known
  static constexpr Text page{"page"};    // read as a whole number at least 1 on OK
  static constexpr Text crop{"crop"};    // one of kPdfCrops; "crop" when empty
  static constexpr Flag async{"async"};
  static constexpr Json target{"target"};  // the document to place into, by its id
  static constexpr Text path{"path"};
};

constexpr const char* kPdfCrops[] = {"crop", "trim", "bleed", "art", "media"};
constexpr const char* kPdfCropLabels[] = {"Crop", "Trim", "Bleed", "Art", "Media"};

std::string shown_crop(const Dialog& d) {
  std::string crop = PdfImportFields::crop(d);
  if (crop.empty()) crop = "crop";
  return crop;
}

}  // namespace

void pdf_import(CommandContext app, Context& ctx, Dialog& d) {
  using F = PdfImportFields;
  const auto tr = [&](std::string_view t) { return std::string(i18n::tr(app.ui_state.language, t)); };
  std::string pages = "?";
  if (const json::Value* p = F::pages(d); p != nullptr && p->as_u64()) pages = std::to_string(*p->as_u64());
  std::string prompt = tr("Page (1\u2013{count}):");
  if (auto at = prompt.find("{count}"); at != std::string::npos) prompt.replace(at, 7, pages);
  ImGui::TextUnformatted(rtl::display_order(prompt).c_str());
  text_field(ctx, d, F::page, 120);
  ImGui::TextUnformatted(rtl::display_order(tr("Crop to:")).c_str());
  const std::string crop = shown_crop(d);
  for (std::size_t i = 0; i < std::size(kPdfCrops); ++i) {
    if (i) ImGui::SameLine();
    if (ImGui::RadioButton(rtl::display_order(tr(kPdfCropLabels[i])).c_str(), crop == kPdfCrops[i])) d.set(F::crop, kPdfCrops[i]);
  }
}

Result confirm_pdf_import(DesignApp& app, Dialog& d) {
  using F = PdfImportFields;
  const std::string crop = shown_crop(d);
  const std::uint64_t page = whole(d, F::page, 1, 1);
  if (F::async(d)) return app.confirm_pdf_import(page, crop);
  if (const json::Value* target = F::target(d); target != nullptr && target->kind() == json::Kind::unsigned_integer) {
    if (auto a = app.activate_import_target(*target->as_u64()); !a) return std::unexpected(a.error());
  }
  json::Object args;
  args.insert_or_assign("path", F::path(d));
  args.insert_or_assign("pdfPage", page);
  args.insert_or_assign("pdfCrop", crop);
  return app.open_file("file.place", json::Value(std::move(args)));
}

}  // namespace qv::ui::dialogs
