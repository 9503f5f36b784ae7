#pragma once
// What the PDF export commands share before anything is drawn: the PDF standard an export must meet
// and its names, the page-range texts of the print and export dialogs, and the export's error.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::pdf {

// The standard a PDF export meets.
struct Standard {
  enum Value : std::uint8_t { None, PdfX4, PdfA2b };
  Value value = None;

  constexpr Standard() = default;
  constexpr Standard(Value v) : value(v) {}
  constexpr operator Value() const { return value; }

  // A name as users type it: only its ASCII letters and digits count, in any case, so "PDF/X-4",
  // "pdf-x-4:2010" and "X4" all name PDF/X-4. "", "none"; "x4", "pdfx4", "pdfx42008", "pdfx42010";
  // "a2b", "pdfa2b". Nothing for any other name.
  static std::optional<Standard> parse(std::string_view name);
};

// Why an export gave no file. Its message is what the commands report.
struct PdfError {
  enum class Kind : std::uint8_t { NothingToExport, NoSuchPage, BadRange, Writer, Stopped };
  Kind kind = Kind::NothingToExport;
  std::uint64_t page = 0;  // NoSuchPage: 1-based
  std::string text;        // BadRange: the range as passed in; Writer: the description

  static PdfError nothing_to_export() { return {Kind::NothingToExport, 0, {}}; }
  static PdfError no_such_page(std::uint64_t page) { return {Kind::NoSuchPage, page, {}}; }
  static PdfError bad_range(std::string_view text) { return {Kind::BadRange, 0, std::string(text)}; }
  static PdfError writer(std::string text) { return {Kind::Writer, 0, std::move(text)}; }
  static PdfError stopped() { return {Kind::Stopped, 0, {}}; }

  // "nothing to export (no pages selected)", "page {} does not exist", "bad page range `{}`",
  // "PDF writer error: {}", "stopped".
  std::string message() const;

  friend bool operator==(const PdfError&, const PdfError&) = default;
};

// The 0-based page positions a range text such as "1-3, 5, 8-" names among `count` pages, in order of
// first appearance without repeats. Empty text, "all" in any case and a lone "-" name every page; an
// open start is 1 and an open end the last page. Ranges are not clipped: a number past `count` is
// NoSuchPage with that number. Anything that is not such a list (a zero, a reversed range, a sign,
// a fraction, an overflowing number) is BadRange with the whole text as given.
std::expected<std::vector<std::uint64_t>, PdfError> parse_page_range(std::string_view text, std::uint64_t count);

}  // namespace qv::pdf
