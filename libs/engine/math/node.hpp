#pragma once
// The math notation: a small TeX-like language read into a tree of nodes. The parser accepts every
// text: what it does not know becomes visible text or a literal character. It refuses only
// expressions too long or too deeply nested to typeset safely, with a message saying which.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv::math {

// The longest expression, in code points, and the deepest nesting of groups, arguments, scripts and
// delimiters the parser takes. Each level costs a few stack frames in parsing and layout, and the
// layout shifts every element once per level it sits in, so the two limits bound the work and the
// stack for any input.
inline constexpr std::size_t kMaxLength = 10000;
inline constexpr int kMaxDepth = 64;

// Only `Variable` is set in italic; the classes drive the spacing between the items of a list.
enum class AtomClass : std::uint8_t { Variable, Number, Binary, Relation, Punctuation, Symbol };

struct Node;

// A child owned by its parent alone: copying the parent copies the child.
class Child {
 public:
  Child();
  explicit Child(Node node);
  Child(const Child& other);
  Child(Child&&) noexcept = default;
  Child& operator=(const Child& other);
  Child& operator=(Child&&) noexcept = default;
  ~Child();
  const Node& operator*() const { return *node_; }
  const Node* operator->() const { return node_.get(); }
  Node& operator*() { return *node_; }
  Node* operator->() { return node_.get(); }

 private:
  std::unique_ptr<Node> node_;
};

struct Node {
  struct Atom {
    std::string text;  // UTF-8: one character, or a run of digits and points
    AtomClass cls = AtomClass::Symbol;
  };
  struct List {
    std::vector<Node> items;
  };
  struct Frac {
    Child num, den;
  };
  struct Sqrt {
    Child body;
    std::optional<Child> index;
  };
  struct Scripts {
    Child base;
    std::optional<Child> sup, sub;
  };
  struct Text {
    std::string text;
  };
  struct Space {
    double em = 0;
  };
  struct BigOp {
    std::string symbol;
  };
  struct Delimited {
    std::string left, right;  // empty: none drawn
    Child body;               // always a List
  };
  std::variant<Atom, List, Frac, Sqrt, Scripts, Text, Space, BigOp, Delimited> value;
};

// One expression (or one root index), read once from start to end. Every operation advances `pos`
// past what it reads and never fails; past the nesting limit it stops reading, sets `too_deep` and
// gives empty results, so the caller can refuse the whole expression.
struct Parser {
  std::vector<char32_t> chars;
  std::size_t pos = 0;
  int depth = 0;
  bool too_deep = false;

  static constexpr char32_t kNoStop = static_cast<char32_t>(-1);

  std::vector<Node> list(char32_t stop);
  std::vector<Node> list_until_right();
  std::optional<Node> atom();
  Node arg();
  std::string command();
  void skip_ws();
  std::string delimiter();
  std::string raw_group();

 private:
  Node group(char32_t stop);
  Node root_index();
  std::optional<Node> dispatch(const std::string& name);
  bool enter();
};

// The whole expression as one `Node::List`; refused when it is longer than kMaxLength code points
// or nests deeper than kMaxDepth. Malformed UTF-8 reads as U+FFFD.
std::expected<Node, std::string> parse(std::string_view expression);

}  // namespace qv::math
