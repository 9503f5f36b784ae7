#include "textimport/office_xml.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "base/xml_tokens.hpp"

namespace qv::textimport::docx {

// Nodes in document order. An element's descendants are the nodes after it up to `end`, so its
// next sibling is at `end`; a text node's `end` is its index plus one.
struct Rec {
  std::string_view str;  // an element's local name, or a text
  std::uint32_t attr_begin = 0, attr_end = 0;
  std::uint32_t end = 0;
  std::uint32_t source_begin = 0, source_end = 0;  // an element's bytes in the part
  bool el = false;
};

// Strings that differ from the part's bytes (resolved references, repaired names) live in chunks
// that never move, so views of them stay valid while the tree grows and when it is moved.
class Arena {
 public:
  std::string_view add(std::string_view s) {
    if (s.empty()) return {};
    if (cap_ - used_ < s.size()) {
      const std::size_t size = std::max<std::size_t>(s.size(), 64 * 1024);
      chunks_.push_back(std::make_unique<char[]>(size));
      used_ = 0;
      cap_ = size;
    }
    char* at = chunks_.back().get() + used_;
    std::copy(s.begin(), s.end(), at);
    used_ += s.size();
    return {at, s.size()};
  }

 private:
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t used_ = 0, cap_ = 0;
};

struct Tree {
  std::string text;  // the part; never changed after parsing starts
  Arena arena;
  std::vector<Rec> nodes;  // nodes[0] is the synthetic root that holds the document element
  std::vector<Attr> attrs;
};

bool Node::is_el() const { return tree_->nodes[index_].el; }
El Node::el() const { return El(tree_, index_); }
std::string_view Node::text() const {
  const Rec& r = tree_->nodes[index_];
  return r.el ? std::string_view() : r.str;
}

El::Children::iterator& El::Children::iterator::operator++() {
  i_ = tree_->nodes[i_].end;
  return *this;
}

std::string_view El::name() const { return tree_->nodes[index_].str; }

std::span<const Attr> El::attrs() const {
  const Rec& r = tree_->nodes[index_];
  return std::span(tree_->attrs).subspan(r.attr_begin, r.attr_end - r.attr_begin);
}

El::Children El::children() const { return Children(tree_, index_ + 1, tree_->nodes[index_].end); }

std::vector<El> El::els() const {
  std::vector<El> out;
  for (const Node n : children()) {
    if (n.is_el()) out.push_back(n.el());
  }
  return out;
}

std::optional<El> El::child(std::string_view name) const {
  for (const Node n : children()) {
    if (n.is_el() && n.el().name() == name) return n.el();
  }
  return std::nullopt;
}

std::optional<std::string_view> El::attr(std::string_view name) const {
  for (const Attr& a : attrs()) {
    if (a.name == name) return a.value;
  }
  return std::nullopt;
}

std::optional<std::string_view> El::val(std::string_view name) const {
  const auto c = child(name);
  if (!c) return std::nullopt;
  return c->attr("val").value_or("true");
}

std::string El::text() const {
  std::string out;
  const std::uint32_t end = tree_->nodes[index_].end;
  for (std::uint32_t i = index_ + 1; i < end; ++i) {
    if (const Rec& r = tree_->nodes[i]; !r.el) out += r.str;
  }
  return out;
}

std::size_t El::source_size() const {
  const Rec& r = tree_->nodes[index_];
  return r.source_end - r.source_begin;
}

Xml::Xml() : tree_(std::make_unique<Tree>()) {}
Xml::Xml(Xml&&) noexcept = default;
Xml& Xml::operator=(Xml&&) noexcept = default;
Xml::~Xml() = default;

El Xml::root() const {
  // The first element child of the synthetic root; else the empty element kept at the end.
  const El top(tree_.get(), 0);
  for (const Node n : top.children()) {
    if (n.is_el()) return n.el();
  }
  return El(tree_.get(), static_cast<std::uint32_t>(tree_->nodes.size() - 1));
}

std::size_t Xml::size() const { return tree_->text.size(); }

std::string_view local(std::string_view qname) {
  const auto colon = qname.rfind(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

namespace {

// "&name;" bodies resolved: the predefined five and character references; none for anything else.
std::optional<char32_t> resolve(std::string_view body) {
  const xml::Ref ref = xml::resolve_ref(body);
  if (ref.kind == xml::RefKind::character || ref.kind == xml::RefKind::predefined) return ref.cp;
  return std::nullopt;
}

class Builder {
 public:
  explicit Builder(Tree& t) : t_(t), all_valid_(utf8::valid(t.text)) {}

  std::expected<void, ImportError> run() {
    t_.nodes.push_back(Rec{{}, 0, 0, 0, 0, 0, true});
    open_.push_back(0);
    xml::Tokenizer tok(t_.text, kMaxDepth + 1);
    for (;;) {
      auto token = tok.next();
      if (!token) return std::unexpected(ImportError::unreadable(token.error().display()));
      switch (token->kind) {
        case xml::TokenKind::start_tag:
        case xml::TokenKind::empty_tag: {
          if (token->kind == xml::TokenKind::start_tag && tok.depth() > kMaxDepth) {
            return std::unexpected(ImportError::unreadable(xml::Error{token->offset, "nested too deeply"}.display()));
          }
          const auto index = push_element(*token, tok);
          if (token->kind == xml::TokenKind::start_tag) {
            open_.push_back(index);
          } else {
            close(index, tok.offset());
          }
          break;
        }
        case xml::TokenKind::end_tag:
          if (open_.size() <= 1) {
            return std::unexpected(ImportError::unreadable(
                xml::Error{token->offset, "end tag </" + utf8::lossy(token->name) + "> with no element open"}.display()));
          }
          close(open_.back(), tok.offset());
          open_.pop_back();
          break;
        case xml::TokenKind::text: push_text(token->text); break;
        case xml::TokenKind::cdata:
        case xml::TokenKind::comment:
        case xml::TokenKind::pi:
        case xml::TokenKind::declaration:
        case xml::TokenKind::doctype: break;
        case xml::TokenKind::end:
          if (open_.size() > 1) {
            return std::unexpected(ImportError::unreadable(xml::Error{token->offset, "the XML ends inside <" +
                                                                             std::string(t_.nodes[open_.back()].str) + ">"}
                                                  .display()));
          }
          t_.nodes[0].end = static_cast<std::uint32_t>(t_.nodes.size());
          // The element an empty document stands for: no name, no attributes, no children.
          t_.nodes.push_back(Rec{{}, 0, 0, static_cast<std::uint32_t>(t_.nodes.size() + 1), 0, 0, true});
          return {};
      }
    }
  }

 private:
  bool valid(std::string_view s) const { return all_valid_ || utf8::valid(s); }

  std::uint32_t push_element(const xml::Token& token, const xml::Tokenizer& tok) {
    const auto index = static_cast<std::uint32_t>(t_.nodes.size());
    Rec r;
    r.el = true;
    const std::string_view name = local(token.name);
    r.str = valid(name) ? name : t_.arena.add(utf8::lossy(name));
    r.attr_begin = static_cast<std::uint32_t>(t_.attrs.size());
    for (const xml::Attribute& a : tok.attributes()) {
      const std::string_view key = local(a.name);
      t_.attrs.push_back(Attr{valid(key) ? key : t_.arena.add(utf8::lossy(key)), attr_value(a.value)});
    }
    r.attr_end = static_cast<std::uint32_t>(t_.attrs.size());
    r.source_begin = static_cast<std::uint32_t>(token.offset);
    t_.nodes.push_back(r);
    return index;
  }

  void close(std::uint32_t index, std::size_t offset) {
    t_.nodes[index].end = static_cast<std::uint32_t>(t_.nodes.size());
    t_.nodes[index].source_end = static_cast<std::uint32_t>(offset);
  }

  // References resolved; a value that does not resolve whole, or is not UTF-8, reads as empty.
  std::string_view attr_value(std::string_view raw) {
    if (!valid(raw)) return {};
    if (raw.find('&') == std::string_view::npos) return raw;
    std::string out;
    for (std::size_t pos = 0; pos < raw.size();) {
      const auto amp = raw.find('&', pos);
      out.append(raw.substr(pos, amp - pos));
      if (amp == std::string_view::npos) break;
      const auto semi = raw.find(';', amp);
      const auto cp = semi == std::string_view::npos ? std::nullopt : resolve(raw.substr(amp + 1, semi - amp - 1));
      if (!cp) return {};
      utf8::append(out, *cp);
      pos = semi + 1;
    }
    return t_.arena.add(out);
  }

  void push_node(std::string_view s) {
    const auto index = static_cast<std::uint32_t>(t_.nodes.size());
    t_.nodes.push_back(Rec{s, 0, 0, index + 1, 0, 0, false});
  }

  // Plain runs between references as they stand in the part; each reference a node of its own,
  // empty when it names no character; a "&" that starts no reference stays text.
  void push_text(std::string_view raw) {
    if (!valid(raw)) {
      push_node({});
      return;
    }
    std::size_t pos = 0;
    while (pos < raw.size()) {
      const auto amp = raw.find('&', pos);
      const auto semi = amp == std::string_view::npos ? amp : raw.find(';', amp);
      if (semi == std::string_view::npos) {
        push_node(raw.substr(pos));
        return;
      }
      if (amp > pos) push_node(raw.substr(pos, amp - pos));
      const auto cp = resolve(raw.substr(amp + 1, semi - amp - 1));
      if (!cp) {
        push_node({});
      } else if (*cp < 0x80) {
        push_node(std::string_view(&kAscii[*cp], 1));
      } else {
        std::string s;
        utf8::append(s, *cp);
        push_node(t_.arena.add(s));
      }
      pos = semi + 1;
    }
  }

  static constexpr char kAscii[128] = {
      0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,
      19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,
      38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,
      57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,
      76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,
      95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113,
      114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127};

  Tree& t_;
  bool all_valid_;
  std::vector<std::uint32_t> open_;
};

}  // namespace

std::expected<Xml, ImportError> parse(std::string text) {
  if (text.size() >= 0xFFFF'FFF0u) return std::unexpected(ImportError::unreadable("the XML part is too large"));
  Xml out;
  out.tree_->text = std::move(text);
  Builder b(*out.tree_);
  if (auto ok = b.run(); !ok) return std::unexpected(std::move(ok.error()));
  return out;
}

std::expected<std::optional<std::string>, ImportError> part(zip::Archive& archive, std::string_view name) {
  auto bytes = archive.read(name, kPartLimit);
  if (!bytes) {
    if (bytes.error().fault == zip::Fault::over_limit) {
      return std::unexpected(ImportError::unreadable(std::string(name) + " is larger than 64 MiB uncompressed"));
    }
    return std::optional<std::string>();
  }
  std::string text(bytes->begin(), bytes->end());
  if (!utf8::valid(text)) return std::optional<std::string>();
  return std::optional<std::string>(std::move(text));
}

}  // namespace qv::textimport::docx
