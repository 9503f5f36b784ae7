#pragma once
// What the Export PDF dialog last had confirmed, kept across runs under ui.json's "pdfExport". The
// printer marks' weight and offset stay texts as the user typed them ("0.25", "6"); they become
// points only when the export's parameters are built.
//
// JSON form: an object of all twelve members in their order, always all written; or an array of up
// to twelve values in that order. Every key is optional and an absent one keeps the default below
// (so a missing "bleed" is true); unknown keys are skipped and a value of the wrong form fails.
#include <string>

#include "base/json_read.hpp"

namespace qv::ui {

struct PdfExportSettings {
  // Stored in English: "Desktop Printing", "Commercial Printing", "Screen and Email", "PDF/X-4",
  // "PDF/A-2b" or "Custom".
  std::string preset = "Desktop Printing";
  std::string standard = "none";  // "none", "x4" or "a2b"
  bool compress_images = false;
  // The transparency flattener handed to the export: "" for none, "high", "medium", "low" or a
  // resolution in ppi.
  std::string flatten;
  bool spreads = false;
  bool bleed = true;
  bool marks_crop = false;
  bool marks_bleed = false;
  bool marks_page_info = false;
  std::string marks_weight = "0.25";
  std::string marks_offset = "6";
  bool tagged = true;

  friend bool operator==(const PdfExportSettings&, const PdfExportSettings&) = default;
};

}  // namespace qv::ui

namespace qv::json {

template <>
struct Codec<ui::PdfExportSettings> {
  static Result<ui::PdfExportSettings> read(const Value& v, Setting s);
  static void write(Writer& w, const ui::PdfExportSettings& x);
};

}  // namespace qv::json
