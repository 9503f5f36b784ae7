#include "pdf/pdfx.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "color/output_profile.hpp"
#include "pdf/detail/export_util.hpp"
#include "pdf/detail/pdf_import.hpp"
#include "pdf/detail/pdfx_scan.hpp"
#include "pdf/detail/update.hpp"
#include "pdf/object.hpp"
#include "pdf/transitions.hpp"

namespace qv::pdf::pdfx {
namespace {

constexpr std::string_view kIsolatedRgb = "/Group<</Type/Group/S/Transparency/I true/CS/DeviceRGB>>";
constexpr std::string_view kIsolatedCmyk = "/Group<</S/Transparency/I true/CS/DeviceCMYK>>          ";
constexpr std::string_view kGroupRgb = "/Group<</Type/Group/S/Transparency/CS/DeviceRGB>>";
constexpr std::string_view kGroupCmyk = "/Group<</S/Transparency/CS/DeviceCMYK>>          ";
static_assert(kIsolatedRgb.size() == 56 && kIsolatedCmyk.size() == 56);
static_assert(kGroupRgb.size() == 49 && kGroupCmyk.size() == 49);

bool is_xref_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Overwrites every occurrence of `from` inside [begin, end) with `to` (same length). The search never
// looks past `end`, so rewriting every object of a file reads each byte once.
std::size_t replace_in(std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end, std::string_view from,
                       std::string_view to) {
  const std::span<const std::uint8_t> range = std::span<const std::uint8_t>(bytes).first(end);
  std::size_t count = 0;
  for (std::size_t at = begin;;) {
    const auto hit = transitions::find(range, from, at);
    if (!hit) break;
    std::memcpy(bytes.data() + *hit, to.data(), to.size());
    ++count;
    at = *hit + from.size();
  }
  return count;
}

}  // namespace

std::size_t cmyk_group_spaces(std::vector<std::uint8_t>& bytes) {
  if (bytes.size() <= 8) return 0;
  const std::string_view file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const auto sx = transitions::rfind(bytes, "startxref");
  if (!sx) return 0;
  const auto xref = transitions::int_after(file.substr(*sx), "startxref");
  if (!xref || *xref >= bytes.size() || file.substr(static_cast<std::size_t>(*xref), 4) != "xref") return 0;
  const auto trailer = transitions::find(bytes, "trailer", static_cast<std::size_t>(*xref));
  if (!trailer) return 0;
  const std::string_view table = file.substr(static_cast<std::size_t>(*xref) + 4, *trailer - *xref - 4);

  std::vector<std::string_view> tokens;
  for (std::size_t i = 0; i < table.size();) {
    while (i < table.size() && is_xref_space(table[i])) ++i;
    const std::size_t start = i;
    while (i < table.size() && !is_xref_space(table[i])) ++i;
    if (i > start) tokens.push_back(table.substr(start, i - start));
  }

  // Each object's dictionary: from its offset to the first "stream" or "endobj" after it, whichever
  // comes first ("endobj" holds no "stream"), so stream data is never searched.
  std::vector<std::size_t> offsets;
  for (std::size_t t = 0; t < tokens.size();) {
    if (t + 1 >= tokens.size()) return 0;
    const auto count = detail::parse_unsigned(tokens[t + 1]);
    if (!count) return 0;
    t += 2;
    for (std::uint64_t e = 0; e < *count; ++e, t += 3) {
      if (t + 2 >= tokens.size()) return 0;
      if (tokens[t + 2] != "n") continue;
      const auto offset = detail::parse_unsigned(tokens[t]);
      if (!offset || *offset > bytes.size()) return 0;
      offsets.push_back(static_cast<std::size_t>(*offset));
    }
  }
  // In order of offset, each keyword found is the answer for every later offset up to it, so the
  // keywords are searched for once over the file however the entries point.
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  ranges.reserve(offsets.size());
  std::optional<std::size_t> endobj, stream;
  bool stream_searched = false;  // `stream` is the first "stream" at or after the last search start, before `endobj`
  for (const std::size_t at : offsets) {
    if (!endobj || *endobj < at) {
      endobj = transitions::find(bytes, "endobj", at);
      if (!endobj) return 0;
      stream_searched = false;
    }
    if (!stream_searched || (stream && *stream < at)) {
      stream = transitions::find(std::span<const std::uint8_t>(bytes).first(*endobj), "stream", at);
      stream_searched = true;
    }
    ranges.emplace_back(at, stream ? *stream : *endobj);
  }

  // Ranges that overlap end at the same keyword, so scanning their union finds exactly what scanning
  // each would, and a file whose entries all point at one object costs one scan, not one per entry.
  std::size_t rewritten = 0;
  for (std::size_t i = 0; i < ranges.size();) {
    std::size_t begin = ranges[i].first, end = ranges[i].second;
    for (++i; i < ranges.size() && ranges[i].first <= end; ++i) end = std::max(end, ranges[i].second);
    rewritten += replace_in(bytes, begin, end, kIsolatedRgb, kIsolatedCmyk);
    rewritten += replace_in(bytes, begin, end, kGroupRgb, kGroupCmyk);
  }
  return rewritten;
}

namespace {

// The ICC's registry, which the PDF/X standards name for /RegistryName.
constexpr std::string_view kRegistry = "http://www.color.org";
// The namespaces of the PDF/X identification schema and of XMP's PDF properties.
constexpr std::string_view kPdfxIdNs = "http://www.npes.org/pdfx/ns/id/";
constexpr std::string_view kPdfNs = "http://ns.adobe.com/pdf/1.3/";

using detail::is_space;
using detail::put;
using detail::trim;

// The dictionary text with `entries` just before its last ">>", trimmed; none without ">>".
std::optional<std::string> with_entries(std::string_view dict, std::string_view entries) {
  const std::size_t close = dict.rfind(">>");
  if (close == std::string_view::npos) return std::nullopt;
  std::string out(trim(dict.substr(0, close)));
  out += entries;
  out += dict.substr(close);
  return std::string(trim(out));
}

// The metadata object's body with the PDF/X-4 identification and trapping in its XMP packet; none
// when the packet cannot be rewritten as it stands (no stream, compressed, no /Length).
std::optional<std::string> marked_metadata(std::string_view body) {
  const std::size_t s = body.find("stream");
  if (s == std::string_view::npos) return std::nullopt;
  std::size_t start = s + 6;
  while (start < body.size() && (body[start] == '\r' || body[start] == '\n')) ++start;
  const std::size_t e = body.rfind("endstream");
  if (e == std::string_view::npos || e < start) return std::nullopt;
  std::string_view packet = body.substr(start, e - start);
  while (!packet.empty() && is_space(packet.back())) packet.remove_suffix(1);
  const std::string_view dict = body.substr(0, s);
  if (dict.find("/Filter") != std::string_view::npos) return std::nullopt;

  std::string marked(packet);
  if (const std::size_t rdf = marked.find("</rdf:RDF>"); rdf != std::string::npos) {
    const std::string descriptions = "<rdf:Description rdf:about=\"\" xmlns:pdfxid=\"" + std::string(kPdfxIdNs) +
                                     "\"><pdfxid:GTS_PDFXVersion>PDF/X-4</pdfxid:GTS_PDFXVersion></rdf:Description>"
                                     "<rdf:Description rdf:about=\"\" xmlns:pdf=\"" + std::string(kPdfNs) +
                                     "\"><pdf:Trapped>False</pdf:Trapped></rdf:Description>";
    marked.insert(rdf, descriptions);
  }
  const std::size_t length = dict.find("/Length");
  if (length == std::string_view::npos) return std::nullopt;
  std::size_t after = length + 7;
  while (after < dict.size() && is_space(dict[after])) ++after;
  while (after < dict.size() && dict[after] >= '0' && dict[after] <= '9') ++after;
  std::string head(dict.substr(0, length));
  head += "/Length " + std::to_string(marked.size());
  head += dict.substr(after);
  return std::string(trim(head)) + "\nstream\n" + marked + "\nendstream";
}

}  // namespace

std::optional<std::vector<std::uint8_t>> make_pdfx4(const std::vector<std::uint8_t>& bytes, std::string_view title) {
  const std::vector<std::uint8_t>& profile = cms::icc_out::generic_cmyk_icc();
  // An intent without its profile would claim a press condition the file cannot describe.
  if (profile.empty()) return std::nullopt;
  auto trailer = detail::newest_trailer(bytes);
  if (!trailer) return std::nullopt;
  const std::string_view file = detail::as_text(bytes);
  const auto catalog_at = transitions::object(bytes, trailer->root);
  if (!catalog_at) return std::nullopt;
  const std::string_view catalog = file.substr(catalog_at->start, catalog_at->end - catalog_at->start);

  const std::uint64_t size = trailer->size;
  // Every object is made before anything is appended, so a failure leaves nothing half written.
  std::vector<std::pair<std::uint64_t, std::string>> objects;
  objects.emplace_back(size, "<</N 4/Length " + std::to_string(profile.size()) + ">>\nstream\n" +
                                 std::string(profile.begin(), profile.end()) + "\nendstream");
  const std::string condition = lit(cms::icc_out::kGenericCmykDescription);
  objects.emplace_back(size + 1, "<</Type/OutputIntent/S/GTS_PDFX/OutputConditionIdentifier" + lit("Custom") +
                                     "/OutputCondition" + condition + "/Info" + condition + "/RegistryName" +
                                     lit(kRegistry) + "/DestOutputProfile " + std::to_string(size) + " 0 R>>");
  auto new_catalog = with_entries(catalog, "/OutputIntents[" + std::to_string(size + 1) + " 0 R]");
  if (!new_catalog) return std::nullopt;
  objects.emplace_back(trailer->root, std::move(*new_catalog));

  constexpr std::string_view kMarks = "/GTS_PDFXVersion(PDF/X-4)/Trapped/False";
  std::uint64_t info = 0;
  if (const auto old_info = transitions::int_after(trailer->info, "/Info")) {
    info = *old_info;
    const auto at = transitions::object(bytes, info);
    if (!at) return std::nullopt;
    auto marked = with_entries(file.substr(at->start, at->end - at->start), kMarks);
    if (!marked) return std::nullopt;
    objects.emplace_back(info, std::move(*marked));
    trailer->size = size + 2;
  } else {
    info = size + 2;
    objects.emplace_back(info, "<</Title" + lit(title) + std::string(kMarks) + ">>");
    trailer->size = size + 3;
  }
  trailer->info = "/Info " + std::to_string(info) + " 0 R";

  if (const auto metadata = transitions::int_after(catalog, "/Metadata")) {
    const auto at = transitions::object(bytes, *metadata);
    if (!at) return std::nullopt;
    auto marked = marked_metadata(file.substr(at->start, at->end - at->start));
    if (!marked) return std::nullopt;
    objects.emplace_back(*metadata, std::move(*marked));
  }

  std::size_t extra = 256;
  for (const auto& o : objects) extra += o.second.size() + 64;
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size() + extra);
  out.assign(bytes.begin(), bytes.end());
  if (out.empty() || out.back() != '\n') out.push_back('\n');
  std::vector<std::pair<std::uint64_t, std::size_t>> written;
  for (const auto& [num, text] : objects) {
    written.emplace_back(num, out.size());
    put(out, std::to_string(num) + " 0 obj\n");
    put(out, text);
    put(out, "\nendobj\n");
  }
  std::sort(written.begin(), written.end());
  detail::finish_update(out, *trailer, written);
  return out;
}

namespace {

std::size_t occurrences(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

}  // namespace

std::vector<std::string> device_rgb(const std::vector<std::uint8_t>& bytes) {
  const detail::RgbPages scanned = detail::device_rgb_pages(bytes.data(), bytes.size());
  if (!scanned.readable) {
    if (const std::string* missing = detail::pdf_import_missing()) return {*missing};
    return {"the file couldn't be read to check its colour spaces"};
  }
  // Each text with its pages, in order of first finding.
  std::vector<std::pair<std::string, std::vector<std::size_t>>> table;
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t p = 0; p < scanned.pages.size(); ++p) {
    for (const std::string& hit : scanned.pages[p]) {
      const auto [it, added] = index.try_emplace(hit, table.size());
      if (added) table.emplace_back(hit, std::vector<std::size_t>{});
      table[it->second].second.push_back(p + 1);
    }
  }
  std::vector<std::string> findings;
  findings.reserve(table.size());
  for (const auto& [text, pages] : table) {
    std::string f = text + " on page" + (pages.size() == 1 ? " " : "s ");
    for (std::size_t i = 0; i < pages.size() && i < 10; ++i) {
      if (i > 0) f += ", ";
      f += std::to_string(pages[i]);
    }
    if (pages.size() > 10) f += ", \u2026";
    f += ": under a CMYK output intent RGB needs an ICC profile";
    findings.push_back(std::move(f));
  }
  return findings;
}

std::vector<std::string> check_pdfx4(const std::vector<std::uint8_t>& bytes) {
  // The needles are ASCII, so searching the bytes answers as searching their UTF-8 reading would,
  // without a copy of the file.
  const std::string_view text = detail::as_text(bytes);
  std::vector<std::string> findings;
  if (!(text.size() >= 8 && text.starts_with("%PDF-1.") && static_cast<unsigned char>(text[7]) < '7')) {
    findings.emplace_back("the PDF version must be 1.6 or lower");
  }
  const auto has = [&](std::string_view needle) { return text.find(needle) != std::string_view::npos; };
  if (!has("/S/GTS_PDFX")) findings.emplace_back("no PDF/X output intent");
  if (!has("/DestOutputProfile")) findings.emplace_back("the output intent has no destination profile");
  if (!has("/GTS_PDFXVersion(PDF/X-4)")) findings.emplace_back("the document information doesn't name PDF/X-4");
  if (!has("pdfxid:GTS_PDFXVersion>PDF/X-4<")) findings.emplace_back("the XMP metadata doesn't name PDF/X-4");
  if (has("/Interpolate true")) findings.emplace_back("an image asks for interpolation");
  if (has("/Encrypt")) findings.emplace_back("the file is encrypted");
  if (occurrences(text, "/TrimBox") < occurrences(text, "/Type/Page/") + occurrences(text, "/Type/Page>")) {
    findings.emplace_back("every page needs a trim box");
  }
  if (has("/Subtype/Type3")) findings.emplace_back("Type 3 fonts aren't allowed");
  for (std::string& f : device_rgb(bytes)) findings.push_back(std::move(f));
  return findings;
}

std::string lit(std::string_view text) {
  // Non-ASCII text as UTF-16BE: UTF-8 bytes in a PDF text string read as PDFDocEncoding, garbled.
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return to_text(text_string(text));
  }
  // Objects of the file are found by the "endobj" after them, so a title holding the word would end
  // its dictionary there for the next reader: its last letter goes as an escape.
  std::string out = "(";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (completes_endobj(text, i)) {
      out += "\\152";
      continue;
    }
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back(')');
  return out;
}

}  // namespace qv::pdf::pdfx
