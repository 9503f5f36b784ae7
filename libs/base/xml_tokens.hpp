#pragma once
// A pull tokenizer for XML from outside: the parts of the document as they stand in the input, one
// at a time, with nothing decoded and nothing resolved.
//
// It reads no DTD by construction: a document type declaration is passed over whole, its internal
// subset unread, so no entity it defines can expand (a billion nested entities cost one scan) and no
// external file is ever named. References ("&amp;", "&#65;", "&undefined;") are left in the text and
// attribute values for each caller to resolve by its own rule. Repeated attribute names are kept, in
// order. Tags must nest: an end tag names the element it closes, and an element deeper than the
// caller's limit is refused, so a caller that recurses over what it builds is safe. What a caller
// words itself is left to it: an end tag with no element open comes as a token with depth() 0, and
// the end of the input comes as `end` whatever is still open (depth() tells).
//
// Every view points into the input, which must outlive the tokenizer. Work is one pass over the
// input; memory is the stack of open element names and the attribute list of the current tag.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::xml {

enum class TokenKind : std::uint8_t {
  start_tag,    // <name attrs>: `name`, attributes()
  empty_tag,    // <name attrs/>: `name`, attributes()
  end_tag,      // </name>: `name`
  text,         // character data with its references unresolved: `text`
  cdata,        // <![CDATA[text]]>: `text`, the content
  comment,      // <!--text-->: `text`
  pi,           // <?name text?>: `name` the target, `text` the rest, untrimmed
  declaration,  // <?xml text?>: `text`
  doctype,      // <!DOCTYPE ...>: `text`, the whole declaration, unread
  end,          // the end of the input
};

struct Token {
  TokenKind kind = TokenKind::end;
  std::size_t offset = 0;  // of the token's first byte in the input
  std::string_view name;
  std::string_view text;
};

struct Attribute {
  std::string_view name;
  std::string_view value;  // between the quotes, references unresolved
};

// Shown as "XML error at {offset}: {message}".
struct Error {
  std::size_t offset = 0;
  std::string message;
  std::string display() const;
  bool operator==(const Error&) const = default;
};

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view input, std::size_t max_depth = 512);

  // The next token; after `end` or an error, the same again.
  std::expected<Token, Error> next();

  // The attributes of the last start or empty tag, in document order.
  std::span<const Attribute> attributes() const { return attrs_; }
  // Elements open after the last token.
  std::size_t depth() const { return open_.size(); }
  std::size_t offset() const { return pos_; }

 private:
  std::expected<Token, Error> fail(std::size_t at, std::string message);
  std::expected<Token, Error> tag(std::size_t start);
  std::expected<Token, Error> end_tag(std::size_t start);
  std::expected<Token, Error> markup(std::size_t start);
  std::expected<Token, Error> instruction(std::size_t start);
  std::string_view read_name();
  void skip_space();

  std::string_view in_;
  std::size_t pos_ = 0;
  std::size_t max_depth_;
  std::vector<std::string_view> open_;
  std::vector<Attribute> attrs_;
  bool seen_root_ = false;
  std::expected<Token, Error> done_;  // an error or the end, once reached
  bool finished_ = false;
};

// What a reference resolves to by the rules every reader here shares: the five predefined names
// and character references (decimal, "&#x" hexadecimal, a "+" before the digits taken) of a code
// point XML 1.0 allows. `body` is the text between "&" and ";".
enum class RefKind : std::uint8_t { character, predefined, unknown_name, bad_character, malformed };
struct Ref {
  RefKind kind = RefKind::malformed;
  char32_t cp = 0;  // for character and predefined
};
Ref resolve_ref(std::string_view body);

// The offset of the first `c` in `text` at or after `from` (at most its size), or npos: memchr, with
// offsets in and out.
inline std::size_t find_byte(std::string_view text, char c, std::size_t from = 0) {
  const void* found = std::memchr(text.data() + from, c, text.size() - from);
  return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : std::string_view::npos;
}

// True for a code point XML 1.0 allows in a document.
constexpr bool is_xml_char(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace qv::xml
