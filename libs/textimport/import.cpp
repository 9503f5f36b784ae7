#include "textimport/import.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "textimport/docx.hpp"
#include "textimport/rtf.hpp"
#include "textimport/tagged.hpp"
#include "textimport/xlsx.hpp"

namespace qv::textimport {
namespace {

bool ends_with_ci(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() && ascii::equals_ignore_case(name.substr(name.size() - suffix.size()), suffix);
}

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

ImportError unsupported(std::string message) { return {ImportError::Kind::Unsupported, std::move(message)}; }

// The length of the maximal ill-formed subsequence at text[pos], where no well-formed sequence
// starts: the bytes that begin a well-formed sequence but stop short of one, or else the one byte.
std::size_t ill_formed_length(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  std::size_t need = 0;  // continuation bytes a sequence with this lead takes
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the byte after the lead
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) lo = 0xA0;  // shorter forms are overlong
    if (lead == 0xED) hi = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lo = 0x90;  // overlong
    if (lead == 0xF4) hi = 0x8F;  // past U+10FFFF
  } else {
    return 1;  // a continuation byte, C0, C1 or F5 to FF: never the start of a sequence
  }
  std::size_t len = 1;
  if (pos + len < text.size() && byte(pos + len) >= lo && byte(pos + len) <= hi) {
    ++len;
    while (len <= need && pos + len < text.size() && byte(pos + len) >= 0x80 && byte(pos + len) <= 0xBF) ++len;
  }
  return len;
}

// U+E000 to U+E1FF, the code points story text reserves for its markers, encode as EE 80 80 to
// EE 87 BF.
bool is_marker_at(std::string_view text, std::size_t pos) {
  return pos + 2 < text.size() && static_cast<unsigned char>(text[pos]) == 0xEE &&
         static_cast<unsigned char>(text[pos + 1]) >= 0x80 && static_cast<unsigned char>(text[pos + 1]) <= 0x87;
}

// The first position from `pos` on whose byte may need plain_valid's attention (a carriage return, or
// any byte of 0x80 and above, markers among them), or the text's size; eight bytes at a time.
std::size_t plain_run_end(std::string_view text, std::size_t pos) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  for (; pos + 8 <= text.size(); pos += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + pos, 8);
    const std::uint64_t cr = word ^ (kOnes * '\r');  // a zero byte where a carriage return stands
    if (((word | ((cr - kOnes) & ~cr)) & kHigh) != 0) break;
  }
  while (pos < text.size() && text[pos] != '\r' && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
  return pos;
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string ImportError::display() const {
  return (kind == Kind::Unsupported ? "unsupported text file: " : "can't read the file: ") + message;
}

std::string decode_utf8(std::string_view bytes) {
  // Well-formed stretches are copied whole; only ill-formed bytes are written one replacement each.
  std::string out;
  out.reserve(bytes.size());
  std::size_t kept = 0;  // the first byte not copied yet
  for (std::size_t pos = 0; pos < bytes.size();) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      pos = utf8::ascii_end(bytes, pos);
      continue;
    }
    if (const utf8::Sequence s = utf8::decode(bytes, pos); s.len != 0) {
      pos += s.len;
      continue;
    }
    out.append(bytes.substr(kept, pos - kept));
    out += kReplacement;
    pos += ill_formed_length(bytes, pos);
    kept = pos;
  }
  out.append(bytes.substr(kept));
  return out;
}

namespace {

// Plain text already well-formed: line ends made line feeds, marker code points replaced, the rest
// copied in stretches.
Imported plain_valid(std::string_view input) {
  while (input.starts_with(kBom)) input.remove_prefix(kBom.size());

  std::string text;
  text.reserve(input.size());
  bool markers = false;
  std::size_t kept = 0;  // the first byte not copied yet
  for (std::size_t pos = 0; pos < input.size();) {
    const char c = input[pos];
    if (c == '\r') {
      text.append(input.substr(kept, pos - kept));
      text += '\n';
      pos += pos + 1 < input.size() && input[pos + 1] == '\n' ? 2 : 1;
      kept = pos;
    } else if (is_marker_at(input, pos)) {
      text.append(input.substr(kept, pos - kept));
      text += kReplacement;
      markers = true;
      pos += 3;
      kept = pos;
    } else {
      pos = std::max(pos + 1, plain_run_end(input, pos + 1));
    }
  }
  text.append(input.substr(kept));

  Imported out;
  out.story = Story::with_text(StoryId{0}, text, ParaFormat{});
  if (markers) out.warnings.emplace_back(kMarkerWarning);
  return out;
}

}  // namespace

Imported plain(std::string_view input) {
  if (utf8::valid(input)) return plain_valid(input);
  return plain_valid(decode_utf8(input));
}

bool is_text_file(std::string_view name) {
  static constexpr std::array<std::string_view, 8> kEndings{".txt",  ".text", ".md",     ".rtf",
                                                            ".docx", ".xlsx", ".tagged", ".tag"};
  return std::any_of(kEndings.begin(), kEndings.end(), [&](std::string_view e) { return ends_with_ci(name, e); });
}

std::optional<std::string> unsupported_text_file(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, bool>, 8> kEndings{
      {{".odt", false}, {".fodt", false}, {".doc", false}, {".html", false}, {".htm", false}, {".csv", true}, {".ods", true}, {".tsv", true}}};
  for (const auto& [ending, table] : kEndings) {
    if (!ends_with_ci(name, ending)) continue;
    return "unsupported text file: " + std::string(name.substr(name.size() - ending.size())) +
           (table ? " (save it as .xlsx)" : " (save it as .docx or .rtf)");
  }
  return std::nullopt;
}

std::expected<Imported, ImportError> import(std::string_view name, std::span<const std::uint8_t> bytes) {
  if (ends_with_ci(name, ".xlsx")) return xlsx::import(bytes);
  if (ends_with_ci(name, ".docx") || starts_with(bytes, "PK\x03\x04")) return docx::import(bytes);
  if (ends_with_ci(name, ".rtf") || starts_with(bytes, "{\\rtf")) return rtf::import(bytes);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (tagged::is_tagged(text)) return tagged::import(text);
  if (ends_with_ci(name, ".doc")) return std::unexpected(unsupported("legacy Word .doc (save it as .docx)"));
  return plain(text);
}

std::expected<Imported, ImportError> import(std::string_view name, std::string_view bytes) {
  return import(name, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace qv::textimport
