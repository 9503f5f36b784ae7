// The XML import: the elements under the root element, each poured into the next text frame tagged
// with its name, and the reading of XML or DTD text from a parameter or a file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/file_read.hpp"
#include "base/utf8.hpp"
#include "base/xml_tokens.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/xml/commands.hpp"
#include "engine/xml/detail/walk.hpp"
#include "engine/xml/dtd.hpp"

namespace qv::cmd::xml {
namespace {

constexpr std::string_view kImport = "file.importXml";

// An element directly under the root. `text` holds the character data directly inside it, and
// `children` the name and text of its child elements, kept apart because paragraphs_of uses one or
// the other.
struct Element {
  std::string name;
  std::string text;
  std::vector<std::pair<std::string, std::string>> children;
};

// Drops everything up to the first colon, so `x:para` is matched as `para`. The prefix is not
// looked up, and two prefixes with the same local name count as the same element.
std::string local_name(std::string_view qualified) {
  const std::size_t colon = qualified.find(':');
  return utf8::lossy(colon == std::string_view::npos ? qualified : qualified.substr(colon + 1));
}

// Character data with its references resolved: the five predefined names and character references
// add their character, any other name adds nothing; a malformed reference or text that is not UTF-8
// is the reader's error.
std::expected<std::string, std::string> resolve_text(std::string_view text) {
  if (!utf8::valid(text)) return std::unexpected(std::string("text that is not UTF-8"));
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t amp = text.find('&', pos);
    out.append(text.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos));
    if (amp == std::string_view::npos) return out;
    const std::size_t semi = text.find(';', amp + 1);
    if (semi == std::string_view::npos) return std::unexpected(std::string("`&` without `;`"));
    // With `&` at 1 and `;` at 4, the body is the two bytes at 2 and 3, and the scan goes on from
    // 5.
    const std::string_view body = text.substr(amp + 1, semi - amp - 1);
    const ::qv::xml::Ref ref = ::qv::xml::resolve_ref(body);
    switch (ref.kind) {
      case ::qv::xml::RefKind::character:
      case ::qv::xml::RefKind::predefined: utf8::append(out, ref.cp); break;
      case ::qv::xml::RefKind::unknown_name: break;
      default: return std::unexpected("bad reference `&" + utf8::lossy(body) + ";`");
    }
    pos = semi + 1;
  }
}

// The elements directly under the root, each with its text and its child elements' texts; or the
// reader's message.
std::expected<std::vector<Element>, std::string> read_elements(std::string_view input) {
  ::qv::xml::Tokenizer reader(input, dtd::kMaxXmlDepth);
  std::vector<Element> elements;
  std::optional<std::pair<std::string, std::string>> child;
  // The number of open elements: 1 inside the root, 2 inside an element of the result, 3 inside
  // one of its children. `child` is set while a child is open.
  std::size_t depth = 0;
  // Text directly under the root, or deeper than a child, matches neither depth and is dropped.
  const auto add_text = [&](std::string_view piece) {
    if (depth == 2 && !elements.empty()) elements.back().text += piece;
    if (depth == 3 && child) child->second += piece;
  };
  for (;;) {
    auto token = reader.next();
    if (!token) return std::unexpected(token.error().display());
    switch (token->kind) {
      case ::qv::xml::TokenKind::start_tag:
        ++depth;
        if (depth == 2) elements.push_back({local_name(token->name), {}, {}});
        if (depth == 3) child.emplace(local_name(token->name), std::string());
        break;
      case ::qv::xml::TokenKind::end_tag:
        // The reader is expected to have left the element already: on closing a child, `depth` is
        // still 3 and reader.depth() must be 2.
        if (reader.depth() + 1 != depth) return std::unexpected(std::string("unbalanced end tag"));
        // The child is handed over while its parent is still the last element; the reset then
        // keeps later text from reaching it.
        if (depth == 3 && child && !elements.empty()) elements.back().children.push_back(std::move(*child));
        if (depth == 3) child.reset();
        if (depth > 0) --depth;
        break;
      case ::qv::xml::TokenKind::empty_tag:
        // An empty tag never changes `depth`, so an element of the result is seen here at 1, not
        // 2. It has no text and later becomes one empty paragraph. An empty tag further down adds
        // nothing.
        if (depth == 1) elements.push_back({local_name(token->name), {}, {}});
        break;
      case ::qv::xml::TokenKind::text: {
        auto text = resolve_text(token->text);
        if (!text) return std::unexpected(std::move(text.error()));
        add_text(*text);
        break;
      }
      case ::qv::xml::TokenKind::cdata:
        // CDATA is taken literally, so a reference inside it stays as written.
        add_text(utf8::lossy(token->text));
        break;
      case ::qv::xml::TokenKind::end:
        if (reader.depth() > 0) return std::unexpected(std::string("the input ends inside an element"));
        return elements;
      default:
        break;
    }
  }
}

// A paragraph to be placed; without a style it keeps the format that place() gives the whole
// story.
struct Paragraph {
  std::optional<std::string> style;
  std::string text;
};

// Holds a story id rather than a pointer, since it is worked out before the edit and used inside
// it.
struct Placement {
  StoryId story;
  std::vector<Paragraph> paras;
};

// An element with children gives one paragraph per child, and its own text is not used; without
// children, each line of its text is a paragraph. The style map is read backwards here, from tag
// to style: when two styles share a tag, the first pair listed wins, and a child with an unmapped
// name gets no style.
std::vector<Paragraph> paragraphs_of(const Element& e, const std::vector<std::pair<std::string, std::string>>& styles) {
  std::vector<Paragraph> out;
  if (!e.children.empty()) {
    for (const auto& [name, text] : e.children) {
      Paragraph p;
      for (const auto& [style, tag] : styles) {
        if (tag == name) {
          p.style = style;
          break;
        }
      }
      p.text = std::string(utf8::trim_white_space(text));
      out.push_back(std::move(p));
    }
    return out;
  }
  // Trimming the whole text first removes blank lines at both ends, while those in between stay as
  // empty paragraphs: `A`, a blank line and `B` give three. Empty text still gives one paragraph.
  const std::string_view all = utf8::trim_white_space(e.text);
  std::size_t pos = 0;
  for (;;) {
    const std::size_t lf = all.find('\n', pos);
    const std::string_view line = all.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    out.push_back({std::nullopt, std::string(utf8::trim_white_space(line))});
    if (lf == std::string_view::npos) break;
    pos = lf + 1;
  }
  return out;
}

// Replaces the whole story. The first paragraph's old format becomes the base for the new text,
// and a mapped style then overrides the style name alone.
void place(Document& doc, const Placement& p) {
  const Story* old = doc.story(p.story);
  if (!old) return;
  const ParaFormat base = old->paras.empty() ? ParaFormat{} : old->paras.front();
  std::string joined;
  for (std::size_t i = 0; i < p.paras.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += p.paras[i].text;
  }
  Story fresh = Story::with_text(p.story, joined, base);
  for (std::size_t i = 0; i < p.paras.size() && i < fresh.paras.size(); ++i) {
    if (p.paras[i].style) fresh.paras[i].style = *p.paras[i].style;
  }
  // The story keeps its frames and takes the next revision number, both read before the assignment
  // below overwrites the old one.
  fresh.frames = old->frames;
  fresh.rev = old->rev + 1;
  *doc.story_mut(p.story) = std::move(fresh);
}

}  // namespace

// `text` wins when both parameters are given, and the file is then not read. A file is bounded by
// kMaxFileBytes and must be UTF-8 throughout.
EngineResult<std::string> text_or_path(const json::Value& params, std::string_view command) {
  if (std::optional<std::string> text = str_param(params, "text")) return std::move(*text);
  const std::optional<std::string> path = str_param(params, "path");
  if (!path) return std::unexpected(bad(command, "`path` or `text` required"));
  auto bytes = ::qv::file::read_regular(std::filesystem::path(*path), kMaxFileBytes);
  if (!bytes) return std::unexpected(EngineError::doc(*path + ": " + bytes.error()));
  std::string text(bytes->begin(), bytes->end());
  if (!utf8::valid(text)) return std::unexpected(EngineError::doc(*path + ": stream did not contain valid UTF-8"));
  return text;
}

// Reads the XML and pairs elements with frames before the edit begins, so malformed input changes
// nothing.
EngineResult<json::Value> import_xml(Session& session, const json::Value& params) {
  auto text = text_or_path(params, kImport);
  if (!text) return std::unexpected(std::move(text.error()));
  auto elements = read_elements(*text);
  if (!elements) return std::unexpected(bad(kImport, "not well-formed XML: " + elements.error()));
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  const Document& doc = *state->document;

  // The unused text frames of each tag, in reading order: the next one is at the cursor.
  struct Frames {
    std::vector<StoryId> stories;
    std::size_t next = 0;
  };
  // The keys are views of the tags stored in the document, so the map must not be used once the
  // edit has begun.
  std::unordered_map<std::string_view, Frames> frames;
  for (const TaggedItem& t : tagged_items(doc)) {
    // Only text frames are listed, so an element whose tag is carried by graphics alone counts as
    // unmatched.
    if (const TextFrame* f = t.item->content.text()) frames[t.item->xml_tag].stories.push_back(f->story);
  }
  std::vector<Placement> placements;
  std::size_t unmatched = 0;
  for (const Element& e : *elements) {
    const auto it = frames.find(e.name);
    // No frame has this tag, or its frames are used up: three `para` elements over two `para`
    // frames place two and leave one unmatched.
    if (it == frames.end() || it->second.next == it->second.stories.size()) {
      ++unmatched;
      continue;
    }
    placements.push_back({it->second.stories[it->second.next++], paragraphs_of(e, doc.xml.style_map)});
  }
  const std::size_t placed = placements.size();
  return session.edit([&](Document& d, Selection&) -> EngineResult<json::Value> {
    for (const Placement& p : placements) place(d, p);
    json::Object o;
    o.insert_or_assign("placed", json::Value(static_cast<std::uint64_t>(placed)));
    o.insert_or_assign("unmatched", json::Value(static_cast<std::uint64_t>(unmatched)));
    return json::Value(std::move(o));
  });
}

}  // namespace qv::cmd::xml
