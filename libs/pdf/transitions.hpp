#pragma once
// Edits of a finished PDF file, made without parsing it as a whole: plain byte searches find the
// keywords the writer puts in fixed places, and the edits that change objects append a standard
// incremental update (the changed objects again under their old numbers, a cross-reference section
// of their own and a trailer pointing back through /Prev). Bytes already in the file never change.
//
// The updates serve files of the writer's shape (pdf/document.hpp): a classic cross-reference table
// with a "trailer" keyword, objects at line starts as "N 0 obj", page objects of their own and a page
// tree one level deep. Anything else gives no result, and the caller keeps the file it had. Every
// result is built in its own buffer and handed back whole or not at all.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "doc/pages/page.hpp"

namespace qv::pdf::transitions {

// The first occurrence of `needle` (never empty) at or after `from`; none past the end or when absent.
std::optional<std::size_t> find(std::span<const std::uint8_t> bytes, std::string_view needle, std::size_t from = 0);
// The start of the last occurrence of `needle`.
std::optional<std::size_t> rfind(std::span<const std::uint8_t> bytes, std::string_view needle);
// The number after the first occurrence of `key`, white space (Unicode's) skipped before it: the
// longest run of ASCII digits; none when the key or the digits are missing or the number overflows.
// "/Root 1 0 R" gives 1 for "/Root".
std::optional<std::uint64_t> int_after(std::string_view text, std::string_view key);

// The body of object `num`: from just after the last LF "N 0 obj" in the file (the newest revision
// after earlier updates) to the first "endobj" after it. None when the header is missing, fewer than
// 6 bytes follow it, or no "endobj" follows.
struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const Span&, const Span&) = default;
};
std::optional<Span> object(std::span<const std::uint8_t> file, std::uint64_t num);

// Where the bodies of the wanted objects start, found in one pass from the end of the file that stops
// once every one is found: for each number the index just after its last "N 0 obj" at a line start,
// or unset when it has none. None when more than kMaxWanted distinct numbers are wanted.
inline constexpr std::size_t kMaxWanted = 4096;
std::optional<std::unordered_map<std::uint64_t, std::optional<std::size_t>>> object_starts(
    std::span<const std::uint8_t> file, std::span<const std::uint64_t> wanted);

// The object numbers of the pages, in page order, as the newest trailer's catalog lists them: its
// /Pages object's /Kids array. The updates below and the export's first-page reference both read
// pages through this. None for a file of another shape.
std::optional<std::vector<std::uint64_t>> page_objects(std::span<const std::uint8_t> file);
// The object number of the first page; none when the file has no page or another shape.
std::optional<std::uint64_t> first_page_ref(std::span<const std::uint8_t> file);

// The file with dictionary entries added to pages: entry i (when present) goes just before the closing
// ">>" of page i's dictionary, as it is. Entries past the last page are ignored. A list without any
// entry gives the file unchanged, whatever it holds.
std::optional<std::vector<std::uint8_t>> add_page_entries(std::span<const std::uint8_t> file,
                                                          std::span<const std::optional<std::string>> entries);
// The file with dictionary entries added to the document catalog (viewer settings such as /PageMode,
// /PageLayout and /OpenAction). Empty entries give the file unchanged.
std::optional<std::vector<std::uint8_t>> add_catalog_entries(std::span<const std::uint8_t> file,
                                                             std::string_view entries);

// The /Trans entry of a page: "/Trans<</Type/Trans" + the style of its kind + "/D " + the duration in
// seconds, clamped to 0..60 with two decimals (a duration that is not a number gives 0.00).
std::string trans_dict(const PageTransition& transition);
// The file with a /Trans entry on every page that has a transition (one per output page, in order).
std::optional<std::vector<std::uint8_t>> add_transitions(std::span<const std::uint8_t> file,
                                                         std::span<const std::optional<PageTransition>> pages);
// The file with a transparency group blended in DeviceCMYK (or DeviceRGB) on every flagged page. All
// flags false gives the file unchanged.
std::optional<std::vector<std::uint8_t>> add_blend_space(std::span<const std::uint8_t> file,
                                                         const std::vector<bool>& flags, bool cmyk);

}  // namespace qv::pdf::transitions
