#pragma once
// Document type definitions as the XML commands use them: the element declarations with their
// content models and the attributes each element must carry, read from DTD text, and the check of
// an XML text against them.
//
// The reader is lenient: a declaration it does not understand is passed over, and only a malformed
// element content model or a text declaring no element is refused. Nothing outside the text is ever
// read: external subsets and external parameter entities stay unread. Parameter entities are
// expanded in at most eight passes over the whole text, and the expanded text may not grow past
// kMaxExpanded (a few nested entities can otherwise double it on every pass); content models nest at
// most kMaxGroupDepth groups deep, and XML is read at most kMaxXmlDepth elements deep, so nothing here
// recurses deeper than those.
#include <cstddef>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qv::dtd {

inline constexpr std::size_t kMaxText = std::size_t{16} << 20;
inline constexpr std::size_t kMaxExpanded = std::size_t{16} << 20;
inline constexpr std::size_t kMaxGroupDepth = 128;
inline constexpr std::size_t kMaxXmlDepth = 256;

// A content particle: a name, a sequence, a choice, or one of those with a suffix ? * +.
struct Cp {
  struct Name {
    std::string name;
  };
  struct Seq {
    std::vector<Cp> items;
  };
  struct Choice {
    std::vector<Cp> items;
  };
  struct Rep {
    std::shared_ptr<const Cp> inner;
    char suffix = '*';
  };
  std::variant<Name, Seq, Choice, Rep> value;
};

struct Model {
  struct Empty {};
  struct Any {};
  struct Mixed {
    std::vector<std::string> names;  // the elements allowed beside text
  };
  struct Children {
    Cp particle;
  };
  std::variant<Empty, Any, Mixed, Children> value;
};

struct Dtd {
  // One entry per element declaration, in text order; a name declared twice is listed twice and
  // lookups take the first.
  std::vector<std::pair<std::string, Model>> elements;
  // Element name to the attributes declared #REQUIRED for it, in text order (repeats kept).
  std::map<std::string, std::vector<std::string>, std::less<>> required;

  std::vector<std::string> element_names() const;
};

// One finding of a check: the element's path (empty when the text could not be read) and what is
// wrong with it.
struct Problem {
  std::string path;
  std::string message;
  friend bool operator==(const Problem&, const Problem&) = default;
};

// The Dtd, or why not: "no element declarations", "<!ELEMENT {}>: {}", or a bound passed.
std::expected<Dtd, std::string> parse(std::string_view text);

// The declaration bodies (between "<!" and ">"), comments left out.
std::vector<std::string_view> declarations(std::string_view text);
// The tokens of a content model: names, and each of "(),|?*+" alone.
std::vector<std::string> tokens(std::string_view model);
// One particle from tokens[pos], pos moved past it.
std::expected<Cp, std::string> particle(const std::vector<std::string>& tokens, std::size_t& pos);
// The particle as text in one normal form: "(title, (para | list)*, author?)".
std::string show(const Cp& particle);

// The problems of `xml` against `dtd`, in document order; empty when it conforms. Text that cannot
// be read gives one problem with an empty path and "not well-formed XML: {}".
std::vector<Problem> validate(const Dtd& dtd, std::string_view xml);

}  // namespace qv::dtd
