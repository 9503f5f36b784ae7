/*
 * Cuts XML into tokens by moving one position forward through the input. next looks at the byte at
 * pos_, and after "<" at the one behind it, to pick the method that reads the token; that method
 * leaves pos_ just past the token for the next call. Start tags push their name on open_ and
 * matching end tags pop it, which serves both the nesting check and the depth limit. A failure or
 * the end is kept in done_ and given again from then on. resolve_ref stands apart and holds no
 * state.
 */
#include "base/xml_tokens.hpp"

#include <array>
#include <cstring>
#include "base/utf8.hpp"

namespace qv::xml {
namespace {

// One table of byte classes, so each byte of a name or of white space costs one load and no chain of
// comparisons. Bytes from 0x80 are name bytes: names are checked as UTF-8 by those who keep them.
enum : std::uint8_t { kSpace = 1, kNameStart = 2, kName = 4 };
constexpr auto kClasses = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned c = 0; c < 256; ++c) {
    const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
    const bool more = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
    t[c] = static_cast<std::uint8_t>((c == ' ' || c == '\t' || c == '\n' || c == '\r' ? kSpace : 0) |
                                     (start ? kNameStart : 0) | (more ? kName : 0));
  }
  return t;
}();

// The cast matters where char is signed: a byte from 0x80 would otherwise index before the table.
constexpr bool is_space(char c) { return kClasses[static_cast<unsigned char>(c)] & kSpace; }

}  // namespace

std::string Error::display() const { return "XML error at " + std::to_string(offset) + ": " + message; }

Tokenizer::Tokenizer(std::string_view input, std::size_t max_depth) : in_(input), max_depth_(max_depth) {}

// Makes the error final by storing it for later calls of next. The offset reported is `at`, the
// place of the fault, which need not be pos_.
std::expected<Token, Error> Tokenizer::fail(std::size_t at, std::string message) {
  finished_ = true;
  done_ = std::unexpected(Error{at, std::move(message)});
  return done_;
}

// Both scan in locals: pos_ is a size_t like the input's length, so a loop that stepped pos_ itself
// would reload the length after every byte.
void Tokenizer::skip_space() {
  const char* const data = in_.data();
  const std::size_t size = in_.size();
  std::size_t p = pos_;
  while (p < size && is_space(data[p])) ++p;
  pos_ = p;
}

// Gives an empty view and leaves pos_ alone when the byte there cannot start a name, so callers
// test for empty and can report pos_ as the place of the fault.
std::string_view Tokenizer::read_name() {
  const char* const data = in_.data();
  const std::size_t size = in_.size();
  const std::size_t start = pos_;
  if (start >= size || !(kClasses[static_cast<unsigned char>(data[start])] & kNameStart)) return {};
  const auto name_byte = [&](std::size_t i) { return (kClasses[static_cast<unsigned char>(data[i])] & kName) != 0; };
  std::size_t p = start + 1;
  while (p + 4 <= size && name_byte(p) && name_byte(p + 1) && name_byte(p + 2) && name_byte(p + 3)) p += 4;
  while (p < size && name_byte(p)) ++p;
  pos_ = p;
  return std::string_view(data + start, p - start);
}

std::expected<Token, Error> Tokenizer::next() {
  if (finished_) return done_;
  if (pos_ >= in_.size()) {
    finished_ = true;
    done_ = Token{TokenKind::end, in_.size(), {}, {}};
    return done_;
  }
  const std::size_t start = pos_;
  if (in_[pos_] != '<') {
    const std::size_t lt = find_byte(in_, '<', pos_);
    // The run is never empty, as its first byte is known not to be "<", so each text token moves
    // the position on.
    pos_ = lt == std::string_view::npos ? in_.size() : lt;
    const std::string_view text = in_.substr(start, pos_ - start);
    // A single-byte search comes first, so text without "]" skips the longer one. Offsets in
    // `text` count from `start`: for "a]]>" at offset 10, bad is 1 and the error is at 11.
    if (const auto bracket = find_byte(text, ']'); bracket != std::string_view::npos) {
      if (const auto bad = text.find("]]>", bracket); bad != std::string_view::npos) {
        return fail(start + bad, "\"]]>\" in character data");
      }
    }
    return Token{TokenKind::text, start, {}, text};
  }
  // Guards the read of the byte after "<" in the switch below.
  if (pos_ + 1 >= in_.size()) return fail(start, "unexpected end of input in a tag");
  switch (in_[pos_ + 1]) {
    case '/': return end_tag(start);
    case '?': return instruction(start);
    case '!': return markup(start);
    default: return tag(start);
  }
}

std::expected<Token, Error> Tokenizer::tag(std::size_t start) {
  pos_ = start + 1;
  const std::string_view name = read_name();
  if (name.empty()) return fail(pos_, "malformed start tag: a name must follow \"<\"");
  // Counts the elements already open and comes before the tag's form is known, so an empty tag is
  // refused too: with a limit of 2, <c/> inside <a><b> fails.
  if (open_.size() >= max_depth_) return fail(start, "nesting too deep");
  // Cleared only here, so the attributes stay readable through the text and end tags that follow.
  // A span taken from attributes() must not be used once another tag is read.
  attrs_.clear();
  for (;;) {
    const std::size_t before = pos_;
    skip_space();
    if (pos_ >= in_.size()) return fail(pos_, "unexpected end of input in a tag");
    if (in_[pos_] == '>') {
      ++pos_;
      open_.push_back(name);
      seen_root_ = true;
      return Token{TokenKind::start_tag, start, name, {}};
    }
    if (in_[pos_] == '/') {
      if (pos_ + 1 >= in_.size() || in_[pos_ + 1] != '>') return fail(pos_, "expected \">\" after \"/\"");
      pos_ += 2;
      seen_root_ = true;
      // The name is not pushed: no end tag will come for it, and depth() stays as it was.
      return Token{TokenKind::empty_tag, start, name, {}};
    }
    // Comes after the tests for ">" and "/", which need no space before them. It refuses
    // a="1"b="2", where skip_space did not move after the first value.
    if (pos_ == before) return fail(pos_, "expected white space before an attribute");
    const std::size_t at = pos_;
    const std::string_view key = read_name();
    if (key.empty()) return fail(at, "malformed attribute name");
    skip_space();
    if (pos_ >= in_.size() || in_[pos_] != '=') return fail(pos_, "attribute " + utf8::lossy(key) + " has no \"=\"");
    ++pos_;
    skip_space();
    if (pos_ >= in_.size() || (in_[pos_] != '"' && in_[pos_] != '\'')) {
      return fail(pos_, "attribute " + utf8::lossy(key) + " has no quoted value");
    }
    // The value ends at the same kind of quote that opened it, so the other kind may stand inside,
    // as in "it's".
    const char quote = in_[pos_++];
    const std::size_t end = find_byte(in_, quote, pos_);
    if (end == std::string_view::npos) return fail(at, "attribute " + utf8::lossy(key) + " has no closing quote");
    const std::string_view value = in_.substr(pos_, end - pos_);
    if (const auto lt = find_byte(value, '<'); lt != std::string_view::npos) {
      // pos_ still marks the start of the value, so adding lt gives an offset in the input.
      return fail(pos_ + lt, "\"<\" in the value of attribute " + utf8::lossy(key));
    }
    attrs_.push_back({key, value});
    pos_ = end + 1;
  }
}

std::expected<Token, Error> Tokenizer::end_tag(std::size_t start) {
  pos_ = start + 2;
  // Most end tags close the open element: its name compared whole, and the byte after it not a name
  // byte, is the name read_name would read, without looking at each byte.
  std::string_view name;
  if (!open_.empty()) {
    const std::string_view open = open_.back();
    const std::string_view rest = in_.substr(pos_);
    // With "b" open, "</body>" also starts with "b", but the "o" after it is a name byte, so
    // read_name takes the whole name and the mismatch is found below.
    if (rest.starts_with(open) &&
        (rest.size() == open.size() || !(kClasses[static_cast<unsigned char>(rest[open.size()])] & kName))) {
      name = rest.substr(0, open.size());
      pos_ += open.size();
    }
  }
  if (name.empty()) name = read_name();
  if (name.empty()) return fail(pos_, "malformed end tag: a name must follow \"</\"");
  skip_space();
  if (pos_ >= in_.size() || in_[pos_] != '>') return fail(pos_, "expected \">\" to end the end tag");
  ++pos_;
  if (!open_.empty()) {
    if (open_.back() != name) {
      return fail(start, "end tag </" + utf8::lossy(name) + "> does not match the start tag <" + utf8::lossy(open_.back()) + ">");
    }
    open_.pop_back();
  }
  return Token{TokenKind::end_tag, start, name, {}};
}

std::expected<Token, Error> Tokenizer::instruction(std::size_t start) {
  pos_ = start + 2;
  const std::string_view target = read_name();
  if (target.empty()) return fail(pos_, "malformed processing instruction: a name must follow \"<?\"");
  const std::size_t data = pos_;
  const std::size_t close = in_.find("?>", data);
  if (close == std::string_view::npos) return fail(start, "unterminated processing instruction");
  // An instruction with nothing after its target, as <?a?>, passes; <?a"b"?> does not.
  if (close > data && !is_space(in_[data])) return fail(data, "expected white space after the instruction's target");
  pos_ = close + 2;
  const std::string_view text = in_.substr(data, close - data);
  // The whole target is compared, in lower case, so "xml-stylesheet" comes out as an ordinary
  // instruction.
  if (target == "xml") {
    if (start != 0) return fail(start, "an XML declaration is allowed only at the start");
    return Token{TokenKind::declaration, start, target, text};
  }
  return Token{TokenKind::pi, start, target, text};
}

std::expected<Token, Error> Tokenizer::markup(std::size_t start) {
  const std::string_view rest = in_.substr(start);
  if (rest.starts_with("<!--")) {
    // Searching past the opening four bytes keeps its dashes from counting as the close: "<!-->"
    // alone is unterminated.
    const std::size_t close = in_.find("-->", start + 4);
    if (close == std::string_view::npos) return fail(start, "unterminated comment");
    pos_ = close + 3;
    return Token{TokenKind::comment, start, {}, in_.substr(start + 4, close - start - 4)};
  }
  if (rest.starts_with("<![CDATA[")) {
    if (open_.empty()) return fail(start, "a CDATA section outside the document element");
    const std::size_t close = in_.find("]]>", start + 9);
    if (close == std::string_view::npos) return fail(start, "unterminated CDATA section");
    pos_ = close + 3;
    return Token{TokenKind::cdata, start, {}, in_.substr(start + 9, close - start - 9)};
  }
  if (rest.starts_with("<!DOCTYPE")) {
    if (seen_root_) return fail(start, "a document type declaration after the document element");
    // Passed over without reading a declaration of the internal subset: only quotes, comments and
    // brackets are followed, so that a ">" inside them does not end it early.
    std::size_t p = start + 9;
    bool subset = false;
    while (p < in_.size()) {
      const char c = in_[p];
      // Quoted parts and comments are jumped whole, so an apostrophe in a comment opens no quote.
      // In <!DOCTYPE a [<!ENTITY b ">">]> the first ">" is jumped with its quotes, the second is
      // passed because subset is true, and the last one ends the token.
      if (c == '"' || c == '\'') {
        const std::size_t q = in_.find(c, p + 1);
        // Leaving the loop leads to the unterminated error at the end, reported where the
        // declaration starts.
        if (q == std::string_view::npos) break;
        p = q + 1;
      } else if (subset && in_.substr(p).starts_with("<!--")) {
        const std::size_t q = in_.find("-->", p + 4);
        if (q == std::string_view::npos) break;
        p = q + 3;
      } else if (c == '[' && !subset) {
        subset = true;
        ++p;
      } else if (c == ']' && subset) {
        subset = false;
        ++p;
      } else if (c == '>' && !subset) {
        pos_ = p + 1;
        return Token{TokenKind::doctype, start, {}, in_.substr(start, pos_ - start)};
      } else {
        ++p;
      }
    }
    return fail(start, "unterminated document type declaration");
  }
  return fail(start, "malformed markup after \"<!\"");
}

Ref resolve_ref(std::string_view body) {
  if (body.empty()) return {};
  if (body[0] != '#') {
    struct Named {
      std::string_view name;
      char32_t cp;
    };
    static constexpr Named kPredefined[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& n : kPredefined) {
      if (body == n.name) return {RefKind::predefined, n.cp};
    }
    // A loose test, not the full name rule: "nbsp" and even "1a" come back as unknown_name, for
    // the caller to deal with, while "a b" is malformed.
    for (char c : body) {
      if (is_space(c) || c == '&' || c == '<' || c == '>') return {};
    }
    return {RefKind::unknown_name, 0};
  }
  std::size_t p = 1;
  unsigned base = 10;
  // Only a lower-case "x" selects base 16; "#X41" is malformed, as "X" is no decimal digit.
  if (p < body.size() && body[p] == 'x') {
    base = 16;
    ++p;
  }
  if (p < body.size() && body[p] == '+') ++p;
  if (p >= body.size()) return {};
  std::uint32_t value = 0;
  bool too_big = false;
  for (; p < body.size(); ++p) {
    const char c = body[p];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return {};
    // The test before each step keeps the 32-bit value from overflowing: at most 0x10FFFF * 16 +
    // 15. The loop still runs on, so a later byte that is no digit makes the reference malformed
    // rather than a bad character.
    if (value > 0x10FFFF) too_big = true;
    else value = value * base + digit;
  }
  // A last digit that takes the value past the range leaves too_big false; is_xml_char catches it,
  // as with "#x110000". It also refuses "#0", while "#65" gives "A".
  if (too_big || !is_xml_char(value)) return {RefKind::bad_character, 0};
  return {RefKind::character, value};
}

}  // namespace qv::xml
