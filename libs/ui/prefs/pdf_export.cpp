/*
 * Ties the PDF export settings to their JSON keys in one record that both reading and writing
 * delegate to, so the two directions share keys and order. The texts, marks weight and offset
 * included, get no check of their content here.
 */
#include "ui/prefs/pdf_export.hpp"

namespace qv::json {

namespace {

using ui::PdfExportSettings;

// Arrays are matched by position: value 0 is the preset and value 5 the bleed. A new member
// belongs at the end, since one inserted earlier would shift the meaning of stored arrays.
constexpr auto pdf_export_record = record<PdfExportSettings>(
    "PdfExportSettings", field<&PdfExportSettings::preset>("preset"), field<&PdfExportSettings::standard>("standard"),
    field<&PdfExportSettings::compress_images>("compressImages"), field<&PdfExportSettings::flatten>("flatten"),
    field<&PdfExportSettings::spreads>("spreads"), field<&PdfExportSettings::bleed>("bleed"),
    field<&PdfExportSettings::marks_crop>("marksCrop"), field<&PdfExportSettings::marks_bleed>("marksBleed"),
    field<&PdfExportSettings::marks_page_info>("marksPageInfo"),
    field<&PdfExportSettings::marks_weight>("marksWeight"), field<&PdfExportSettings::marks_offset>("marksOffset"),
    field<&PdfExportSettings::tagged>("tagged"));

}  // namespace

Result<PdfExportSettings> Codec<PdfExportSettings>::read(const Value& v, Setting s) {
  return pdf_export_record.read(v, s);
}
void Codec<PdfExportSettings>::write(Writer& w, const PdfExportSettings& x) { pdf_export_record.write(w, x); }

}  // namespace qv::json
