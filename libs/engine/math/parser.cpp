// The reader of the math notation.
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "base/utf8.hpp"
#include "engine/detail/unicode.hpp"
#include "engine/math/node.hpp"

namespace qv::math {

// Reads the notation by recursive descent into a tree of nodes that own their children. `parse`
// decodes the text to code points and starts `list`, which collects what `atom` reads and hangs
// scripts on the item before; `atom` hands commands to `dispatch`, which reads arguments through
// `arg` and so comes back to `atom` or `group`. The shared state is the position, the nesting
// depth and the `too_deep` flag, which is not cleared once set and makes the loops run out.
// Results are therefore usable only after `parse` has checked that flag at the end.
Child::Child() : node_(std::make_unique<Node>(Node{Node::List{}})) {}
Child::Child(Node node) : node_(std::make_unique<Node>(std::move(node))) {}
// Copies the whole subtree. The source must still hold a node, which a moved-from Child does not.
Child::Child(const Child& other) : node_(std::make_unique<Node>(*other.node_)) {}
Child& Child::operator=(const Child& other) {
  // The copy is complete before the old node is freed, so assigning from a descendant of this very
  // child works too.
  if (this != &other) node_ = std::make_unique<Node>(*other.node_);
  return *this;
}
// Defined here because destroying the pointer needs the full definition of Node, which the header
// gives only after this class.
Child::~Child() = default;

namespace {

// One command that stands for a single character, with the class that decides its slant and
// spacing.
struct Symbol {
  std::string_view name;
  char32_t cp;
  AtomClass cls;
};

// Greek letters, operators, relations and symbols by command name.
constexpr std::array kSymbols = {
    Symbol{"alpha", 0x03B1, AtomClass::Variable},     Symbol{"beta", 0x03B2, AtomClass::Variable},
    Symbol{"gamma", 0x03B3, AtomClass::Variable},     Symbol{"delta", 0x03B4, AtomClass::Variable},
    Symbol{"epsilon", 0x03B5, AtomClass::Variable},   Symbol{"varepsilon", 0x03B5, AtomClass::Variable},
    Symbol{"zeta", 0x03B6, AtomClass::Variable},      Symbol{"eta", 0x03B7, AtomClass::Variable},
    Symbol{"theta", 0x03B8, AtomClass::Variable},     Symbol{"iota", 0x03B9, AtomClass::Variable},
    Symbol{"kappa", 0x03BA, AtomClass::Variable},     Symbol{"lambda", 0x03BB, AtomClass::Variable},
    Symbol{"mu", 0x03BC, AtomClass::Variable},        Symbol{"nu", 0x03BD, AtomClass::Variable},
    Symbol{"xi", 0x03BE, AtomClass::Variable},        Symbol{"pi", 0x03C0, AtomClass::Variable},
    Symbol{"rho", 0x03C1, AtomClass::Variable},       Symbol{"sigma", 0x03C3, AtomClass::Variable},
    Symbol{"tau", 0x03C4, AtomClass::Variable},       Symbol{"phi", 0x03C6, AtomClass::Variable},
    Symbol{"varphi", 0x03C6, AtomClass::Variable},    Symbol{"chi", 0x03C7, AtomClass::Variable},
    Symbol{"psi", 0x03C8, AtomClass::Variable},       Symbol{"omega", 0x03C9, AtomClass::Variable},
    Symbol{"Gamma", 0x0393, AtomClass::Symbol},       Symbol{"Delta", 0x0394, AtomClass::Symbol},
    Symbol{"Theta", 0x0398, AtomClass::Symbol},       Symbol{"Lambda", 0x039B, AtomClass::Symbol},
    Symbol{"Pi", 0x03A0, AtomClass::Symbol},          Symbol{"Sigma", 0x03A3, AtomClass::Symbol},
    Symbol{"Phi", 0x03A6, AtomClass::Symbol},         Symbol{"Psi", 0x03A8, AtomClass::Symbol},
    Symbol{"Omega", 0x03A9, AtomClass::Symbol},       Symbol{"pm", 0x00B1, AtomClass::Binary},
    Symbol{"mp", 0x2213, AtomClass::Binary},          Symbol{"times", 0x00D7, AtomClass::Binary},
    Symbol{"div", 0x00F7, AtomClass::Binary},         Symbol{"cdot", 0x00B7, AtomClass::Binary},
    Symbol{"le", 0x2264, AtomClass::Relation},        Symbol{"leq", 0x2264, AtomClass::Relation},
    Symbol{"ge", 0x2265, AtomClass::Relation},        Symbol{"geq", 0x2265, AtomClass::Relation},
    Symbol{"ne", 0x2260, AtomClass::Relation},        Symbol{"neq", 0x2260, AtomClass::Relation},
    Symbol{"equiv", 0x2261, AtomClass::Relation},     Symbol{"approx", 0x2248, AtomClass::Relation},
    Symbol{"in", 0x2208, AtomClass::Relation},        Symbol{"to", 0x2192, AtomClass::Relation},
    Symbol{"rightarrow", 0x2192, AtomClass::Relation}, Symbol{"leftarrow", 0x2190, AtomClass::Relation},
    Symbol{"Rightarrow", 0x21D2, AtomClass::Relation}, Symbol{"infty", 0x221E, AtomClass::Symbol},
    Symbol{"nabla", 0x2207, AtomClass::Symbol},       Symbol{"partial", 0x2202, AtomClass::Symbol},
    Symbol{"ldots", 0x2026, AtomClass::Symbol},       Symbol{"dots", 0x2026, AtomClass::Symbol},
    Symbol{"cdots", 0x22EF, AtomClass::Symbol},       Symbol{"prime", 0x2032, AtomClass::Symbol},
    Symbol{"degree", 0x00B0, AtomClass::Symbol},
};

// A command that leaves room instead of drawing; the widths are in em, and "!" is negative,
// pulling the next item back.
struct Spacing {
  std::string_view name;
  double em;
};

constexpr std::array kSpaces = {
    Spacing{",", 3.0 / 18}, Spacing{":", 4.0 / 18}, Spacing{">", 4.0 / 18}, Spacing{";", 5.0 / 18},
    Spacing{" ", 0.25},     Spacing{"!", -3.0 / 18}, Spacing{"quad", 1},    Spacing{"qquad", 2},
};

// These become upright Text nodes under their own name. Being no BigOp, even "lim" takes its
// scripts at the side, not above and below.
constexpr std::array<std::string_view, 9> kFunctions = {"ln", "sin", "cos", "tan", "log",
                                                        "exp", "lim", "max", "min"};

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Points count as digits anywhere, so "1.2.3" is a single number.
bool is_digit_or_point(char32_t c) { return (c >= '0' && c <= '9') || c == '.'; }

std::string utf8_of(char32_t c) {
  std::string s;
  utf8::append(s, c);
  return s;
}

Node atom_node(std::string text, AtomClass cls) { return Node{Node::Atom{std::move(text), cls}}; }
Node list_node(std::vector<Node> items) { return Node{Node::List{std::move(items)}}; }

// "^" or "_" puts the script into a Scripts node at the end of `items`, or makes one around the last
// item (an empty list when there is none). A script already in that slot is replaced.
void attach_script(std::vector<Node>& items, bool sup, Node script) {
  Node last = list_node({});
  if (!items.empty()) {
    last = std::move(items.back());
    items.pop_back();
  }
  // Reusing a Scripts node is what lets "x_1^2" stack both scripts on one base. In "{x^2}^3" the
  // last item is a List, so it is wrapped and the inner script survives.
  auto* scripts = std::get_if<Node::Scripts>(&last.value);
  if (!scripts) {
    last = Node{Node::Scripts{Child(std::move(last)), std::nullopt, std::nullopt}};
    // The old pointer was null; it must be taken again from the new value.
    scripts = std::get_if<Node::Scripts>(&last.value);
  }
  (sup ? scripts->sup : scripts->sub) = Child(std::move(script));
  items.push_back(std::move(last));
}

// Holds one level of nesting for as long as it lives.
class Level {
 public:
  // The outermost list runs at depth 0, so 64 nested groups pass and the 65th sets the flag. The
  // destructor lowers the depth even then, keeping the count balanced.
  explicit Level(Parser& p) : p_(p) {
    ++p_.depth;
    if (p_.depth > kMaxDepth) p_.too_deep = true;
  }
  ~Level() { --p_.depth; }
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;
  bool ok() const { return !p_.too_deep; }

 private:
  Parser& p_;
};

}  // namespace

void Parser::skip_ws() {
  while (pos < chars.size() && detail::is_white_space(chars[pos])) ++pos;
}

// The caller has already read the opening brace.
Node Parser::group(char32_t stop) {
  const Level level(*this);
  if (!level.ok()) return list_node({});
  return list_node(list(stop));
}

// Reads up to and including `stop`, or to the end of the text, so an unclosed group simply ends
// there. With `kNoStop` a stray "}" reaches `atom` and is drawn as a symbol.
std::vector<Node> Parser::list(char32_t stop) {
  std::vector<Node> items;
  while (!too_deep) {
    skip_ws();
    if (pos >= chars.size()) break;
    const char32_t c = chars[pos++];
    if (c == stop) break;
    if (c == '^' || c == '_') {
      Node s = arg();
      attach_script(items, c == '^', std::move(s));
      continue;
    }
    // Gives the character back, because `atom` reads its own first character.
    --pos;
    if (auto node = atom()) items.push_back(std::move(*node));
  }
  return items;
}

// Like `list`, but the end is a whole command, not one character. It consumes "\right" and leaves
// the delimiter after it to the caller.
std::vector<Node> Parser::list_until_right() {
  std::vector<Node> items;
  while (!too_deep) {
    skip_ws();
    if (pos >= chars.size()) break;
    if (chars[pos] == '\\' && pos + 5 < chars.size() && chars[pos + 1] == 'r' && chars[pos + 2] == 'i' &&
        chars[pos + 3] == 'g' && chars[pos + 4] == 'h' && chars[pos + 5] == 't' &&
        (pos + 6 >= chars.size() || !is_ascii_letter(chars[pos + 6]))) {
      pos += 6;
      break;
    }
    auto node = atom();
    if (!node) continue;  // only when nesting ran out: the loop ends on `too_deep`
    // Holds just this item, so that `attach_script` cannot reach an earlier one.
    std::vector<Node> unit;
    unit.push_back(std::move(*node));
    while (!too_deep) {
      skip_ws();
      if (pos >= chars.size() || (chars[pos] != '^' && chars[pos] != '_')) break;
      const bool sup = chars[pos++] == '^';
      Node s = arg();
      attach_script(unit, sup, std::move(s));
    }
    items.push_back(std::move(unit.back()));
  }
  return items;
}

// Empty at the end of the text or when nesting has run out; otherwise it has moved `pos` forward,
// which the callers' loops rely on to finish.
std::optional<Node> Parser::atom() {
  skip_ws();
  if (too_deep || pos >= chars.size()) return std::nullopt;
  const char32_t c = chars[pos++];
  if (c == '\\') return dispatch(command());
  if (c == '{') return group('}');
  if (is_digit_or_point(c)) {
    std::string run(1, static_cast<char>(c));
    while (pos < chars.size() && is_digit_or_point(chars[pos])) run += static_cast<char>(chars[pos++]);
    return atom_node(std::move(run), AtomClass::Number);
  }
  if (is_ascii_letter(c) || detail::is_alphabetic(c)) return atom_node(utf8_of(c), AtomClass::Variable);
  switch (c) {
    case '+': return atom_node("+", AtomClass::Binary);
    // The typed hyphen and asterisk become the mathematical minus and asterisk operator.
    case '-': return atom_node(utf8_of(0x2212), AtomClass::Binary);
    case '*': return atom_node(utf8_of(0x2217), AtomClass::Binary);
    case '=': case '<': case '>': return atom_node(utf8_of(c), AtomClass::Relation);
    case ',': case ';': return atom_node(utf8_of(c), AtomClass::Punctuation);
    case '\'': return atom_node(utf8_of(0x2032), AtomClass::Symbol);
    default: return atom_node(utf8_of(c), AtomClass::Symbol);
  }
}

// A script after "^" or "_" is read exactly as a command argument.
Node Parser::arg() {
  skip_ws();
  if (pos < chars.size() && chars[pos] == '{') {
    ++pos;
    return group('}');
  }
  // A missing argument becomes an empty list, so "x^" is still drawn. As `atom` takes a whole run
  // of digits, "x^12" raises 12, not just the 1.
  return atom().value_or(list_node({}));
}

// Called with the backslash already read. The name is a run of ASCII letters or exactly one other
// character, so "\," and "\{" work; a backslash at the very end gives an empty name.
std::string Parser::command() {
  if (pos >= chars.size()) return {};
  if (!is_ascii_letter(chars[pos])) return utf8_of(chars[pos++]);
  std::string name;
  while (pos < chars.size() && is_ascii_letter(chars[pos])) name += static_cast<char>(chars[pos++]);
  return name;
}

// An empty result means that nothing is drawn: for ".", for a command not listed here and at the
// end of the text.
std::string Parser::delimiter() {
  skip_ws();
  if (pos >= chars.size()) return {};
  const char32_t c = chars[pos++];
  if (c == '.') return {};
  if (c != '\\') return utf8_of(c);
  const std::string name = command();
  if (name == "{" || name == "}") return name;
  if (name == "|") return utf8_of(0x2016);
  if (name == "langle") return utf8_of(0x27E8);
  if (name == "rangle") return utf8_of(0x27E9);
  return {};
}

// Takes the text as it stands, spaces and backslashes included, and counts braces in a loop, so
// inner braces cost no nesting level. "{a{b}c}" gives "a{b}c"; without a brace it takes one
// character.
std::string Parser::raw_group() {
  skip_ws();
  if (pos >= chars.size()) return {};
  if (chars[pos] != '{') return utf8_of(chars[pos++]);
  ++pos;
  std::string text;
  for (int open = 1; pos < chars.size(); ++pos) {
    const char32_t c = chars[pos];
    if (c == '{') ++open;
    if (c == '}' && --open == 0) {
      // The break skips the loop's own increment, so the closing brace is passed here.
      ++pos;
      break;
    }
    utf8::append(text, c);
  }
  return text;
}

// The text between "[" and the next "]" as an expression of its own, one level deeper.
Node Parser::root_index() {
  ++pos;  // "["
  const auto end = std::find(chars.begin() + static_cast<std::ptrdiff_t>(pos), chars.end(), U']');
  Parser inner;
  inner.chars.assign(chars.begin() + static_cast<std::ptrdiff_t>(pos), end);
  // Starting from the current depth keeps an index from getting a fresh nesting allowance.
  inner.depth = depth;
  // In "\sqrt[3]{x}" the "]" is at 7, so reading goes on at 8, the brace. Without a "]" the index
  // takes all the rest.
  pos = static_cast<std::size_t>(end - chars.begin()) + (end == chars.end() ? 0 : 1);
  Node index = list_node(inner.list(kNoStop));
  if (inner.too_deep) too_deep = true;
  return index;
}

// The tables come first and the fallback last; a name found nowhere is drawn with its backslash.
std::optional<Node> Parser::dispatch(const std::string& name) {
  for (const Spacing& s : kSpaces)
    if (name == s.name) return Node{Node::Space{s.em}};
  if (name == "{" || name == "}") return atom_node(name, AtomClass::Punctuation);
  if (name == "#" || name == "$" || name == "%" || name == "&" || name == "_") return atom_node(name, AtomClass::Symbol);
  for (const Symbol& s : kSymbols)
    if (name == s.name) return atom_node(utf8_of(s.cp), s.cls);
  for (std::string_view f : kFunctions)
    if (name == f) return Node{Node::Text{name}};
  if (name == "sum") return Node{Node::BigOp{utf8_of(0x2211)}};
  if (name == "prod") return Node{Node::BigOp{utf8_of(0x220F)}};
  if (name == "int") return Node{Node::BigOp{utf8_of(0x222B)}};
  if (name == "oint") return Node{Node::BigOp{utf8_of(0x222E)}};
  if (name == "text" || name == "mathrm" || name == "textrm" || name == "operatorname") return Node{Node::Text{raw_group()}};
  if (name == "frac" || name == "dfrac" || name == "tfrac") {
    // Lives until both arguments are read, so each counts as one level deeper, braces or not.
    const Level level(*this);
    if (!level.ok()) return std::nullopt;
    Node num = arg();
    Node den = arg();
    return Node{Node::Frac{Child(std::move(num)), Child(std::move(den))}};
  }
  if (name == "sqrt") {
    const Level level(*this);
    if (!level.ok()) return std::nullopt;
    skip_ws();
    std::optional<Child> index;
    if (pos < chars.size() && chars[pos] == '[') index = Child(root_index());
    Node body = arg();
    return Node{Node::Sqrt{Child(std::move(body)), std::move(index)}};
  }
  if (name == "left") {
    const Level level(*this);
    if (!level.ok()) return std::nullopt;
    std::string left = delimiter();
    // The order follows the text. If the body ran to the end without "\right", the next call finds
    // nothing and the right delimiter stays empty.
    std::vector<Node> body = list_until_right();
    std::string right = delimiter();
    return Node{Node::Delimited{std::move(left), std::move(right), Child(list_node(std::move(body)))}};
  }
  return Node{Node::Text{"\\" + name}};
}

std::expected<Node, std::string> parse(std::string_view expression) {
  Parser p;
  for (std::size_t i = 0; i < expression.size();) {
    // Checked before each character is added: exactly kMaxLength pass, and one more is refused
    // before any parsing.
    if (p.chars.size() == kMaxLength)
      return std::unexpected("the expression is longer than " + std::to_string(kMaxLength) + " characters");
    p.chars.push_back(utf8::next_code_point(expression, i));
  }
  // Calls `list` and not `group`, so the root takes no nesting level.
  Node root = list_node(p.list(Parser::kNoStop));
  if (p.too_deep) return std::unexpected("the expression nests deeper than " + std::to_string(kMaxDepth) + " levels");
  return root;
}

}  // namespace qv::math
