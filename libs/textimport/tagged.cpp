#include "textimport/tagged.hpp"

#include <charconv>
#include <cstdio>

#include "base/utf8.hpp"
#include "textimport/detail/export_pieces.hpp"
#include "textimport/import.hpp"

namespace qv::textimport::tagged {

std::string decode(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    const bool little = byte(0) == 0xFF;
    const std::size_t units = (bytes.size() - 2) / 2;
    std::string out;
    out.reserve(units * 2);
    for (std::size_t i = 0; i < units; ++i) {
      const auto unit = [&](std::size_t k) -> char32_t {
        const std::size_t at = 2 + 2 * k;
        return little ? byte(at) | (byte(at + 1) << 8) : (byte(at) << 8) | byte(at + 1);
      };
      const char32_t u = unit(i);
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
        if (const char32_t lo = unit(i + 1); lo >= 0xDC00 && lo <= 0xDFFF) {
          utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
          ++i;
          continue;
        }
      }
      utf8::append(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
    return out;
  }
  std::string out = decode_utf8(bytes);
  std::size_t boms = 0;
  while (std::string_view(out).substr(boms).starts_with("\xEF\xBB\xBF")) boms += 3;
  out.erase(0, boms);
  return out;
}

bool is_tagged(std::string_view bytes) {
  const std::string text = decode(bytes.substr(0, 64));
  std::size_t start = 0;
  for (std::size_t pos = 0; pos < text.size(); start = pos) {
    if (!utf8::is_white_space(utf8::next_code_point(text, pos))) break;
  }
  const std::string_view rest = std::string_view(text).substr(start);
  return rest.starts_with("<ASCII-") || rest.starts_with("<UNICODE-") || rest.starts_with("<ANSI-");
}

namespace {

void append_clean_name(std::string& out, std::string_view name) {
  for (const char c : name) {
    if (c != '<' && c != '>' && c != ':') out += c;
  }
}

void append_code(std::string& out, char16_t unit) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "<0x%04X>", static_cast<unsigned>(unit));
  out += buf;
}

void append_text(std::string& out, std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = utf8::next_code_point(text, pos);
    if (c == '<' || c == '>' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if ((c >= 0x20 && c <= 0x7E) || c == '\t') {
      out += static_cast<char>(c);
    } else {
      std::u16string units;
      utf8::append_utf16(units, c);
      for (const char16_t u : units) append_code(out, u);
    }
  }
}

}  // namespace

std::string tagged_text(const Document& document, const Story& story) {
  std::string out = "<ASCII-WIN>\r\n<Version:7>\r\n";
  const std::vector<TextRange> paras = story.para_ranges();
  const std::vector<RunSpan> runs = detail::run_spans(story);
  std::size_t next_run = 0;
  for (std::size_t p = 0; p < paras.size(); ++p) {
    if (p > 0) out += "\r\n";
    out += "<ParaStyle:";
    append_clean_name(out, p < story.paras.size() ? story.paras[p].style : ParaFormat{}.style);
    out += '>';
    detail::for_each_piece(runs, next_run, paras[p], [&](const RunSpan& span, std::size_t start, std::size_t end) {
      const attrs::CharAttrFields& over = *span.format->over;
      if (over.change == attrs::ChangeMark::deleted) return;
      if (over.conditions && detail::hidden_by_conditions(document, *over.conditions)) return;
      std::vector<std::string_view> opened;
      if (span.format->style != "[None]") {
        out += "<CharStyle:";
        append_clean_name(out, span.format->style);
        out += '>';
        opened.push_back("CharStyle");
      }
      if (over.font_family) {
        out += "<cFont:" + *over.font_family + ">";
        opened.push_back("cFont");
      }
      if (over.font_style) {
        out += "<cTypeface:" + *over.font_style + ">";
        opened.push_back("cTypeface");
      }
      if (over.size) {
        char buf[400];  // room for the largest double with six decimals
        const auto r = std::to_chars(buf, buf + sizeof buf, *over.size, std::chars_format::fixed, 6);
        out += "<cSize:";
        out.append(buf, r.ec == std::errc() ? r.ptr : buf);
        out += '>';
        opened.push_back("cSize");
      }
      append_text(out, std::string_view(story.text).substr(start, end - start));
      for (auto it = opened.rbegin(); it != opened.rend(); ++it) {
        out += '<';
        out += *it;
        out += ":>";
      }
    });
  }
  return out;
}

}  // namespace qv::textimport::tagged
