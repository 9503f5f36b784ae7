#include "idml/xml.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "base/utf8.hpp"
#include "base/xml_tokens.hpp"

namespace qv::idml::xml {
namespace {

namespace tok = ::qv::xml;

// The length of the run of ASCII bytes at the start of `text`, 32 and then 8 bytes at a time: most of
// what IDML holds is ASCII, and only the rest needs decoding.
std::size_t ascii_prefix(std::string_view text) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const char* const data = text.data();
  std::size_t p = 0;
  for (; p + 32 <= text.size(); p += 32) {
    std::uint64_t w[4];
    std::memcpy(w, data + p, 32);
    if ((w[0] | w[1] | w[2] | w[3]) & kHigh) break;
  }
  for (; p + 8 <= text.size(); p += 8) {
    std::uint64_t w;
    std::memcpy(&w, data + p, 8);
    if (w & kHigh) break;
  }
  while (p < text.size() && static_cast<unsigned char>(data[p]) < 0x80) ++p;
  return p;
}

// The offset of the first byte of `text` that does not start a well-formed sequence, or npos.
std::size_t bad_utf8_at(std::string_view text) {
  std::size_t p = ascii_prefix(text);
  while (p < text.size()) {
    if (static_cast<unsigned char>(text[p]) < 0x80) {
      p += ascii_prefix(text.substr(p));
      continue;
    }
    const auto s = utf8::decode(text, p);
    if (s.len == 0) return p;
    p += s.len;
  }
  return std::string_view::npos;
}

// The UTF-8 checks of the pieces of one input. Every piece the tokenizer hands over is cut from the
// input at ASCII bytes (markup, quotes, white space, "&", ";"), never inside a sequence, so when the
// whole input is well-formed so is every piece: the input is then checked once, not piece by piece.
class Pieces {
 public:
  explicit Pieces(std::string_view input) : all_valid_(bad_utf8_at(input) == std::string_view::npos) {}

  // As bad_utf8_at, for a piece of the input.
  std::size_t bad_at(std::string_view piece) const {
    return all_valid_ ? std::string_view::npos : bad_utf8_at(piece);
  }
  // The piece as it is when it is well-formed, else with each bad byte U+FFFD.
  std::string lossy(std::string_view piece) const {
    return bad_at(piece) == std::string_view::npos ? std::string(piece) : utf8::lossy(piece);
  }

 private:
  bool all_valid_;
};

// Content text with its references resolved, appended to `out`; an error names the input offset.
// The text must be well-formed UTF-8 (checked by the caller). In an attribute (`attribute`) an
// undefined entity fails too, so that the value is kept raw. A resolved reference is never longer
// than the reference, so the text never grows past `raw`.
std::expected<void, std::string> resolve_into(std::string_view raw, std::size_t offset, std::string& out,
                                              bool attribute = false) {
  std::size_t p = 0;
  while (p < raw.size()) {
    const std::size_t amp = tok::find_byte(raw, '&', p);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(p));
      break;
    }
    out.append(raw.substr(p, amp - p));
    const std::size_t semi = tok::find_byte(raw, ';', amp + 1);
    if (semi == std::string_view::npos) return std::unexpected(tok::Error{offset + amp, "unterminated reference"}.display());
    const std::string_view body = raw.substr(amp + 1, semi - amp - 1);
    switch (const auto ref = tok::resolve_ref(body); ref.kind) {
      case tok::RefKind::character:
      case tok::RefKind::predefined: utf8::append(out, ref.cp); break;
      case tok::RefKind::unknown_name:
        if (attribute) return std::unexpected(std::string("undefined entity"));
        break;
      case tok::RefKind::bad_character:
        return std::unexpected(
            tok::Error{offset + amp, "invalid character reference &" + std::string(body) + ";"}.display());
      case tok::RefKind::malformed:
        return std::unexpected(tok::Error{offset + amp, "malformed reference &" + utf8::lossy(body) + ";"}.display());
    }
    p = semi + 1;
  }
  return {};
}

// Content text (UTF-8 checked first) with its references resolved, appended to `out`.
std::expected<void, std::string> content_text(const Pieces& pieces, std::string_view raw, std::size_t offset,
                                              std::string& out) {
  if (const auto bad = pieces.bad_at(raw); bad != std::string_view::npos) {
    return std::unexpected("cannot decode input using UTF-8: invalid sequence at byte " + std::to_string(offset + bad));
  }
  if (out.empty()) out.reserve(raw.size());
  return resolve_into(raw, offset, out);
}

// An attribute value with its references resolved; the raw value when any cannot be.
std::string attribute_value(const Pieces& pieces, std::string_view raw) {
  if (tok::find_byte(raw, '&') == std::string_view::npos) return pieces.lossy(raw);
  if (pieces.bad_at(raw) != std::string_view::npos) return utf8::lossy(raw);
  std::string out;
  out.reserve(raw.size());
  if (resolve_into(raw, 0, out, true)) return out;
  return std::string(raw);
}

El start_el(const Pieces& pieces, const tok::Token& t, const tok::Tokenizer& reader) {
  El el(pieces.lossy(t.name));
  const auto attrs = reader.attributes();
  el.attrs.reserve(attrs.size());
  for (const auto& a : attrs) el.attrs.emplace_back(pieces.lossy(a.name), attribute_value(pieces, a.value));
  return el;
}

void text_into(const El& el, std::string& out) {
  for (const auto& c : el.children) {
    if (const auto* t = std::get_if<Text>(&c.v)) out += t->text;
    else if (const auto* d = std::get_if<CData>(&c.v)) out += d->text;
    else if (const auto* e = std::get_if<El>(&c.v)) text_into(*e, out);
  }
}

void append_hex_escape(std::string& out, char32_t c) { static constexpr char kHex[] = "0123456789abcdef";
  out += "&#x";
  if (c >= 16) out += kHex[c >> 4];
  out += kHex[c & 15];
  out += ';'; }

}  // namespace

// The tree is built bottom up: the children of every open element wait in one stack, in document
// order, and an element that closes takes its own from the top of it into a vector of their exact
// number. Each child is moved once, and no vector of children grows by copies.
std::expected<El, std::string> parse(std::string_view bytes) {
  tok::Tokenizer reader(bytes, kMaxDepth);
  const Pieces pieces(bytes);
  struct Open {
    El el;
    std::size_t first;  // of its children in `pending`
  };
  std::vector<Open> open;
  open.push_back({El("#document"), 0});
  std::vector<Node> pending;
  // Text that follows text (across a comment or a CDATA section) joins it, as one node.
  const auto text_node = [&]() -> std::string& {
    if (pending.size() > open.back().first) {
      if (auto* t = std::get_if<Text>(&pending.back().v)) return t->text;
    }
    return std::get<Text>(pending.emplace_back(Node{Text{}}).v).text;
  };
  for (;;) {
    auto t = reader.next();
    if (!t) return std::unexpected(t.error().display());
    switch (t->kind) {
      case tok::TokenKind::start_tag: open.push_back({start_el(pieces, *t, reader), pending.size()}); break;
      case tok::TokenKind::empty_tag: pending.push_back(Node{start_el(pieces, *t, reader)}); break;
      case tok::TokenKind::end_tag: {
        if (open.size() == 1) return std::unexpected("unbalanced end tag");
        Open& done = open.back();
        done.el.children.reserve(pending.size() - done.first);
        done.el.children.insert(done.el.children.end(), std::make_move_iterator(pending.begin() + done.first),
                                std::make_move_iterator(pending.end()));
        pending.erase(pending.begin() + done.first, pending.end());
        pending.push_back(Node{std::move(done.el)});
        open.pop_back();
        break;
      }
      case tok::TokenKind::text: {
        if (t->text.empty()) break;
        std::string& into = text_node();
        if (auto ok = content_text(pieces, t->text, t->offset, into); !ok) return std::unexpected(std::move(ok.error()));
        if (into.empty()) pending.pop_back();  // only undefined entities: no node, as before
        break;
      }
      case tok::TokenKind::cdata:
        if (!t->text.empty()) text_node() += pieces.lossy(t->text);
        break;
      case tok::TokenKind::pi:
        pending.push_back(Node{Pi{pieces.lossy(t->name), pieces.lossy(utf8::trim_white_space(t->text))}});
        break;
      case tok::TokenKind::comment:
      case tok::TokenKind::declaration:
      case tok::TokenKind::doctype: break;
      case tok::TokenKind::end: {
        if (open.size() > 1) return std::unexpected("unexpected end of document");
        for (auto& c : pending) {
          if (auto* e = c.el()) return std::move(*e);
        }
        return std::unexpected("empty document");
      }
    }
  }
}

El::El() = default;
El::El(std::string n) : name(std::move(n)) {}

std::string_view El::local() const {
  const auto colon = name.rfind(':');
  return colon == std::string::npos ? std::string_view(name) : std::string_view(name).substr(colon + 1);
}

std::vector<const El*> El::elements() const {
  std::vector<const El*> out;
  for (const auto& c : children) {
    if (const auto* e = c.el()) out.push_back(e);
  }
  return out;
}

std::vector<const El*> El::find_all(std::string_view local_name) const {
  std::vector<const El*> out;
  for (const auto& c : children) {
    if (const auto* e = c.el(); e && e->local() == local_name) out.push_back(e);
  }
  return out;
}

std::optional<std::string_view> El::get(std::string_view attr_name) const {
  for (const auto& [k, v] : attrs) {
    if (k == attr_name) return std::string_view(v);
  }
  return std::nullopt;
}

const El* El::prop_el(std::string_view local_name) const {
  for (const auto& c : children) {
    const auto* props = c.el();
    if (!props || props->local() != "Properties") continue;
    for (const auto& p : props->children) {
      if (const auto* e = p.el(); e && e->local() == local_name) return e;
    }
    return nullptr;
  }
  return nullptr;
}

std::optional<std::string> El::prop(std::string_view prop_name) const {
  if (const auto v = get(prop_name)) return std::string(*v);
  if (const auto* e = prop_el(prop_name)) return e->text_content();
  return std::nullopt;
}

std::optional<double> read_number(std::string_view text) {
  std::string_view s = utf8::trim_white_space(text);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // The grammar is checked here: from_chars would also take "inf", "nan" and hexadecimal forms.
  // `magnitude` is the decimal exponent of the leading digit, less one, to tell an overflow from an
  // underflow when from_chars reports either alike.
  std::size_t p = 0, digits = 0;
  long magnitude = 0;
  bool nonzero = false;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
    if (s[p] != '0') nonzero = true;
    if (nonzero) ++magnitude;
    ++p, ++digits;
  }
  if (p < s.size() && s[p] == '.') {
    ++p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
      if (!nonzero && s[p] == '0') --magnitude;
      if (s[p] != '0') nonzero = true;
      ++p, ++digits;
    }
  }
  if (digits == 0) return std::nullopt;
  if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
    ++p;
    bool exp_negative = false;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) exp_negative = s[p++] == '-';
    std::size_t exp_digits = 0;
    long exp = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
      if (exp < 100'000) exp = exp * 10 + (s[p] - '0');
      ++p, ++exp_digits;
    }
    if (exp_digits == 0) return std::nullopt;
    magnitude += exp_negative ? -exp : exp;
  }
  if (p != s.size()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // An underflow reads as zero; an overflow is left out, so no infinite value reaches the model.
    if (magnitude > 0) return std::nullopt;
    value = 0;
  } else if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<double> El::num(std::string_view prop_name) const {
  const auto v = prop(prop_name);
  if (!v) return std::nullopt;
  return read_number(*v);
}

std::optional<bool> El::boolean(std::string_view prop_name) const {
  const auto v = prop(prop_name);
  if (!v) return std::nullopt;
  const auto t = utf8::trim_white_space(*v);
  if (t == "true") return true;
  if (t == "false") return false;
  return std::nullopt;
}

std::string El::text_content() const {
  std::string out;
  text_into(*this, out);
  return out;
}

void El::set(std::string_view attr_name, std::string_view value) {
  for (auto& [k, v] : attrs) {
    if (k == attr_name) {
      v.assign(value);
      return;
    }
  }
  attrs.emplace_back(std::string(attr_name), std::string(value));
}

El&& El::text(std::string_view t) && {
  children.push_back(Node{Text{std::string(t)}});
  return std::move(*this);
}

void escape_into(std::string& out, std::string_view text, bool attribute) { escape_into(out, text, attribute, true); }

void escape_into(std::string& out, std::string_view text, bool attribute, bool markup) {
  std::size_t p = 0;
  while (p < text.size()) {
    const auto b = static_cast<unsigned char>(text[p]);
    if (b >= 0x80) {
      const char32_t c = utf8::next_code_point(text, p);
      if (c != 0xFFFE && c != 0xFFFF) utf8::append(out, c);
      continue;
    }
    ++p;
    if (!markup && b >= 0x20) {
      out += static_cast<char>(b);
      continue;
    }
    switch (b) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"':
        if (attribute) out += "&quot;";
        else out += '"';
        continue;
      case '\t':
      case '\n':
      case '\r':
        if (attribute) append_hex_escape(out, b);
        else out += static_cast<char>(b);
        continue;
      default:
        if (b >= 0x20) out += static_cast<char>(b);
    }
  }
}

void El::write(std::string& out, std::size_t depth) const {
  out.append(depth, '\t');
  out += '<';
  out += name;
  for (const auto& [k, v] : attrs) {
    out += ' ';
    out += k;
    out += "=\"";
    escape_into(out, v, true);
    out += '"';
  }
  if (children.empty()) {
    out += "/>\n";
    return;
  }
  out += '>';
  bool any_el = false;
  for (const auto& c : children) any_el = any_el || c.el();
  if (any_el) out += '\n';
  for (const auto& c : children) {
    if (const auto* t = std::get_if<Text>(&c.v)) {
      escape_into(out, t->text, false);
    } else if (const auto* d = std::get_if<CData>(&c.v)) {
      // What XML cannot carry is dropped here too: a CDATA section escapes nothing else.
      std::string carried;
      escape_into(carried, d->text, false, false);
      out += "<![CDATA[";
      std::string_view rest = carried;
      for (std::size_t at; (at = rest.find("]]>")) != std::string_view::npos; rest.remove_prefix(at + 3)) {
        out.append(rest.substr(0, at));
        out += "]]]]><![CDATA[>";
      }
      out.append(rest);
      out += "]]>";
    } else if (const auto* pi = std::get_if<Pi>(&c.v)) {
      out += "<?";
      out += pi->target;
      if (!pi->data.empty()) {
        out += ' ';
        out += pi->data;
      }
      out += "?>";
    } else if (const auto* e = c.el()) {
      e->write(out, depth + 1);
    }
  }
  if (any_el) out.append(depth, '\t');
  out += "</";
  out += name;
  out += ">\n";
}

std::string document_with_pi(const El& root, std::string_view pi) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  out += pi;
  out += '\n';
  root.write(out, 0);
  return out;
}

}  // namespace qv::idml::xml
