#include "textimport/office_xml.hpp"

#include <algorithm>
#include <tuple>

#include "base/utf8.hpp"
#include "base/xml_tokens.hpp"

namespace qv::textimport::docx {

// Nodes in document order. An element's descendants are the nodes after it up to its end, so its
// next sibling is at its end; a text node's end is its index plus one. Strings are offsets into the
// part's text, or into the arena where a reference or a repair changed them (kArena set in the
// length): 20 bytes a node and 16 an attribute, since a large part holds millions of them.
constexpr std::uint32_t kArena = 0x8000'0000u;
constexpr std::uint32_t kElement = 0x8000'0000u;

struct Rec {
  std::uint32_t off = 0, len = 0;  // an element's local name, or a text
  std::uint32_t attr_begin = 0;    // its attributes run up to the next node's attr_begin
  std::uint32_t end = 0;           // kElement set for an element
  std::uint32_t source_end = 0;    // where an element's end tag ends in the part
};

struct AttrRec {
  std::uint32_t name_off = 0, name_len = 0, value_off = 0, value_len = 0;
};

struct Tree {
  std::string owned;                      // the part, when given as text
  std::vector<std::uint8_t> owned_bytes;  // or as the bytes a member was read into
  std::string_view text;
  // Strings that differ from the part's bytes; the first 128 bytes are the ASCII characters, for
  // references to them.
  std::string arena;
  std::vector<Rec> nodes;  // nodes[0] is the synthetic root that holds the document element
  std::vector<AttrRec> attrs;

  std::string_view str(std::uint32_t off, std::uint32_t len) const {
    return (len & kArena) ? std::string_view(arena).substr(off, len & ~kArena) : text.substr(off, len);
  }
  std::string_view str(const Rec& r) const { return str(r.off, r.len); }
  bool is_el(std::uint32_t i) const { return nodes[i].end & kElement; }
  std::uint32_t end(std::uint32_t i) const { return nodes[i].end & ~kElement; }
  std::uint32_t attr_end(std::uint32_t i) const {
    return i + 1 < nodes.size() ? nodes[i + 1].attr_begin : static_cast<std::uint32_t>(attrs.size());
  }
};

bool Node::is_el() const { return tree_->is_el(index_); }
El Node::el() const { return El(tree_, index_); }
std::string_view Node::text() const { return tree_->is_el(index_) ? std::string_view() : tree_->str(tree_->nodes[index_]); }

El::Children::iterator& El::Children::iterator::operator++() {
  i_ = tree_->end(i_);
  return *this;
}

std::string_view El::name() const { return tree_->str(tree_->nodes[index_]); }

std::vector<Attr> El::attrs() const {
  std::vector<Attr> out;
  for (std::uint32_t a = tree_->nodes[index_].attr_begin; a < tree_->attr_end(index_); ++a) {
    const AttrRec& r = tree_->attrs[a];
    out.push_back(Attr{tree_->str(r.name_off, r.name_len), tree_->str(r.value_off, r.value_len)});
  }
  return out;
}

El::Children El::children() const { return Children(tree_, index_ + 1, tree_->end(index_)); }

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
  for (std::uint32_t a = tree_->nodes[index_].attr_begin; a < tree_->attr_end(index_); ++a) {
    const AttrRec& r = tree_->attrs[a];
    if (tree_->str(r.name_off, r.name_len) == name) return tree_->str(r.value_off, r.value_len);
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
  const std::uint32_t end = tree_->end(index_);
  for (std::uint32_t i = index_ + 1; i < end; ++i) {
    if (!tree_->is_el(i)) out += tree_->str(tree_->nodes[i]);
  }
  return out;
}

std::uint64_t El::names_inside(std::span<const std::string_view> names) const {
  std::uint64_t found = 0;
  const std::uint32_t end = tree_->end(index_);
  for (std::uint32_t i = index_; i < end; ++i) {
    if (!tree_->is_el(i)) continue;
    const std::string_view name = El(tree_, i).name();
    for (std::size_t k = 0; k < names.size() && k < 64; ++k)
      if (name == names[k]) found |= std::uint64_t{1} << k;
  }
  return found;
}

std::size_t El::source_size() const {
  // From the element's name (in its start tag) to the end of its end tag.
  const Rec& r = tree_->nodes[index_];
  return (r.len & kArena) || r.source_end < r.off ? 0 : r.source_end - r.off;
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
  explicit Builder(Tree& t) : t_(t), all_valid_(utf8::valid(t.text)) {
    for (int c = 0; c < 128; ++c) t_.arena += static_cast<char>(c);
  }

  std::expected<void, ImportError> run() {
    t_.nodes.push_back(Rec{0, 0, 0, kElement, 0});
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
            return std::unexpected(ImportError::unreadable(
                xml::Error{token->offset, "the XML ends inside <" + std::string(t_.str(t_.nodes[open_.back()])) + ">"}
                    .display()));
          }
          t_.nodes[0].end = static_cast<std::uint32_t>(t_.nodes.size()) | kElement;
          // The element an empty document stands for: no name, no attributes, no children.
          t_.nodes.push_back(Rec{0, 0, static_cast<std::uint32_t>(t_.attrs.size()),
                                 static_cast<std::uint32_t>(t_.nodes.size() + 1) | kElement, 0});
          return {};
      }
    }
  }

 private:
  bool valid(std::string_view s) const { return all_valid_ || utf8::valid(s); }

  // A view of the part's text as an offset and a length.
  std::pair<std::uint32_t, std::uint32_t> in_text(std::string_view s) const {
    return {static_cast<std::uint32_t>(s.data() - t_.text.data()), static_cast<std::uint32_t>(s.size())};
  }
  std::pair<std::uint32_t, std::uint32_t> in_arena(std::string_view s) {
    const auto off = static_cast<std::uint32_t>(t_.arena.size());
    t_.arena += s;
    return {off, static_cast<std::uint32_t>(s.size()) | kArena};
  }
  std::pair<std::uint32_t, std::uint32_t> name_ref(std::string_view name) {
    return valid(name) ? in_text(name) : in_arena(utf8::lossy(name));
  }

  std::uint32_t push_element(const xml::Token& token, const xml::Tokenizer& tok) {
    const auto index = static_cast<std::uint32_t>(t_.nodes.size());
    Rec r;
    std::tie(r.off, r.len) = name_ref(local(token.name));
    r.attr_begin = static_cast<std::uint32_t>(t_.attrs.size());
    r.end = kElement;
    for (const xml::Attribute& a : tok.attributes()) {
      AttrRec ar;
      std::tie(ar.name_off, ar.name_len) = name_ref(local(a.name));
      std::tie(ar.value_off, ar.value_len) = attr_value(a.value);
      t_.attrs.push_back(ar);
    }
    t_.nodes.push_back(r);
    return index;
  }

  void close(std::uint32_t index, std::size_t offset) {
    t_.nodes[index].end = static_cast<std::uint32_t>(t_.nodes.size()) | kElement;
    t_.nodes[index].source_end = static_cast<std::uint32_t>(offset);
  }

  // References resolved; a value that does not resolve whole, or is not UTF-8, reads as empty.
  std::pair<std::uint32_t, std::uint32_t> attr_value(std::string_view raw) {
    if (!valid(raw)) return {0, 0};
    if (raw.find('&') == std::string_view::npos) return in_text(raw);
    std::string out;
    for (std::size_t pos = 0; pos < raw.size();) {
      const auto amp = raw.find('&', pos);
      out.append(raw.substr(pos, amp - pos));
      if (amp == std::string_view::npos) break;
      const auto semi = raw.find(';', amp);
      const auto cp = semi == std::string_view::npos ? std::nullopt : resolve(raw.substr(amp + 1, semi - amp - 1));
      if (!cp) return {0, 0};
      utf8::append(out, *cp);
      pos = semi + 1;
    }
    return in_arena(out);
  }

  void push_node(std::pair<std::uint32_t, std::uint32_t> s) {
    const auto index = static_cast<std::uint32_t>(t_.nodes.size());
    t_.nodes.push_back(Rec{s.first, s.second, static_cast<std::uint32_t>(t_.attrs.size()), index + 1, 0});
  }

  // Plain runs between references as they stand in the part; each reference a node of its own,
  // empty when it names no character; a "&" that starts no reference stays text.
  void push_text(std::string_view raw) {
    if (!valid(raw)) {
      push_node({0, 0});
      return;
    }
    std::size_t pos = 0;
    while (pos < raw.size()) {
      const auto amp = raw.find('&', pos);
      const auto semi = amp == std::string_view::npos ? amp : raw.find(';', amp);
      if (semi == std::string_view::npos) {
        push_node(in_text(raw.substr(pos)));
        return;
      }
      if (amp > pos) push_node(in_text(raw.substr(pos, amp - pos)));
      const auto cp = resolve(raw.substr(amp + 1, semi - amp - 1));
      if (!cp) {
        push_node({0, 0});
      } else if (*cp < 0x80) {
        push_node({static_cast<std::uint32_t>(*cp), 1 | kArena});
      } else {
        std::string s;
        utf8::append(s, *cp);
        push_node(in_arena(s));
      }
      pos = semi + 1;
    }
  }

  Tree& t_;
  bool all_valid_;
  std::vector<std::uint32_t> open_;
};

}  // namespace

namespace {

// Offsets keep their top bit for the arena.
constexpr std::size_t kMaxText = 0x7FFF'0000u;

std::expected<void, ImportError> build(Tree& tree) {
  if (tree.text.size() >= kMaxText) return std::unexpected(ImportError::unreadable("the XML part is too large"));
  return Builder(tree).run();
}

// The member's bytes, or none (absent, damaged, encrypted, not UTF-8), or the size error.
std::expected<std::optional<std::vector<std::uint8_t>>, ImportError> member(zip::Archive& archive,
                                                                            std::string_view name) {
  auto bytes = archive.read(name, kPartLimit);
  if (!bytes) {
    // Only a part the archive does not have is absent; one it has but cannot give whole is damaged,
    // and said so, not taken for a file without it.
    switch (bytes.error().fault) {
      case zip::Fault::not_found:
        return std::nullopt;
      case zip::Fault::over_limit:
        return std::unexpected(ImportError::unreadable(std::string(name) + " is larger than 64 MiB uncompressed"));
      default:
        return std::unexpected(ImportError::unreadable(std::string(name) + " is damaged (" + bytes.error().message + ")"));
    }
  }
  if (!utf8::valid(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))) {
    return std::unexpected(ImportError::unreadable(std::string(name) + " is not UTF-8 text"));
  }
  return std::move(*bytes);
}

}  // namespace

std::expected<Xml, ImportError> parse(std::string text) {
  Xml out;
  out.tree_->owned = std::move(text);
  out.tree_->text = out.tree_->owned;
  if (auto ok = build(*out.tree_); !ok) return std::unexpected(std::move(ok.error()));
  return out;
}

std::expected<std::optional<std::string>, ImportError> part(zip::Archive& archive, std::string_view name) {
  auto bytes = member(archive, name);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (!*bytes) return std::nullopt;
  return std::string((*bytes)->begin(), (*bytes)->end());
}

std::expected<std::optional<Xml>, ImportError> parsed_part(zip::Archive& archive, std::string_view name) {
  auto bytes = member(archive, name);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (!*bytes) return std::nullopt;
  Xml out;
  // The tree reads the member's bytes where they were inflated: a part is never held twice.
  out.tree_->owned_bytes = std::move(**bytes);
  out.tree_->text = std::string_view(reinterpret_cast<const char*>(out.tree_->owned_bytes.data()),
                                     out.tree_->owned_bytes.size());
  if (auto ok = build(*out.tree_); !ok) return std::unexpected(std::move(ok.error()));
  return std::optional<Xml>(std::move(out));
}

}  // namespace qv::textimport::docx
