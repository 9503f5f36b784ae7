#pragma once
// The XML element tree of IDML import and export: a reader over base's tokenizer, lookups in IDML's
// way (names by local part, a property given as an attribute or as a child of "Properties"),
// builders and a writer of its own.
//
// The reader keeps attribute order, repeated names and character data exactly as read. It is lenient
// where IDML writers are: an attribute value whose references cannot be resolved (an undefined
// entity, "&#0;") is kept raw; an undefined entity in content reads as nothing; text outside the
// document element and anything after it is dropped. Text must be UTF-8; CDATA is read leniently
// (each bad byte becomes U+FFFD). Nesting deeper than kMaxDepth is refused, since freeing, copying
// and writing a tree recurse.
#include <cstddef>
#include <cstdint>
#include <concepts>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qv::idml::xml {

inline constexpr std::size_t kMaxDepth = 512;

struct Node;

struct El {
  std::string name;  // qualified, as in the document
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<Node> children;

  // Out of line: Node is incomplete here, and clang instantiates the children's destructor with an
  // inline constructor.
  El();
  explicit El(std::string n);

  // ---- Reading
  std::string_view local() const;
  std::vector<const El*> elements() const;
  std::vector<const El*> find_all(std::string_view local_name) const;
  std::optional<std::string_view> get(std::string_view attr_name) const;
  const El* prop_el(std::string_view local_name) const;
  std::optional<std::string> prop(std::string_view prop_name) const;
  std::optional<double> num(std::string_view prop_name) const;
  std::optional<bool> boolean(std::string_view prop_name) const;
  std::string text_content() const;

  // ---- Building
  void set(std::string_view attr_name, std::string_view value);
  void set(std::string_view attr_name, const char* value) { set(attr_name, std::string_view(value)); }
  void set(std::string_view attr_name, const std::string& value) { set(attr_name, std::string_view(value)); }
  void set(std::string_view attr_name, bool value) { set(attr_name, std::string_view(value ? "true" : "false")); }
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  void set(std::string_view attr_name, T value) {
    set(attr_name, std::string_view(std::to_string(value)));
  }
  template <typename T>
  El&& attr(std::string_view attr_name, T&& value) && {
    set(attr_name, std::forward<T>(value));
    return std::move(*this);
  }
  El&& text(std::string_view t) &&;

  // ---- Writing: the element and everything below it, indented by `depth` tabs.
  void write(std::string& out, std::size_t depth = 0) const;
};

struct Text {
  std::string text;
};
struct CData {
  std::string text;
};
struct Pi {
  std::string target, data;
};

struct Node {
  std::variant<El, Text, CData, Pi> v;
  const El* el() const { return std::get_if<El>(&v); }
  El* el() { return std::get_if<El>(&v); }
};

// The document element of `bytes`, or the reason it cannot be read.
std::expected<El, std::string> parse(std::string_view bytes);

// Appends `text` escaped for an attribute value (`attribute`) or for element content; characters
// XML 1.0 cannot carry are dropped.
void escape_into(std::string& out, std::string_view text, bool attribute);
// The same with `markup` off: only the characters XML cannot carry are dropped (for CDATA).
void escape_into(std::string& out, std::string_view text, bool attribute, bool markup);

// The XML declaration, the instruction `pi` as given, and `root`.
std::string document_with_pi(const El& root, std::string_view pi);

// A number as `El::num` reads one: white space trimmed, an optional sign, digits with an optional
// fraction and exponent, nothing else, and finite.
std::optional<double> read_number(std::string_view text);

}  // namespace qv::idml::xml
