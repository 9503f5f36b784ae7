// The XML export: the tagged items in reading order under one root element.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/atomic.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/xml/commands.hpp"
#include "engine/xml/detail/walk.hpp"
#include "engine/xml/plain.hpp"

namespace qv::cmd::xml {
namespace {

// An override holding an empty tag counts as none, like an absent one.
const std::string* inline_name(const CharFormat& format) {
  const std::optional<std::string>& tag = format.over->xml_tag;
  return tag && !tag->empty() ? &*tag : nullptr;
}

// The element of the first style-map pair for `style`, or none.
const std::string* mapped(const XmlSettings& x, std::string_view style) {
  for (const auto& [s, tag] : x.style_map) {
    if (s == style) return &tag;
  }
  return nullptr;
}

// One paragraph with a mapped style switches the whole frame to the second layout: a mapped
// paragraph gets an element of its own, an unmapped one stays bare text on its line. Otherwise the
// frame is a single element around its joined paragraphs.
void write_text_frame(std::string& out, const XmlSettings& x, const std::string& tag, const Story& story) {
  const std::vector<TextRange> ranges = story.para_ranges();
  std::vector<const std::string*> names;
  std::vector<std::string> texts;
  bool structured = false;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    names.push_back(mapped(x, story.para_format(i).style));
    structured = structured || names.back();
    texts.push_back(para_xml(story, ranges[i].start, ranges[i].end));
  }
  if (!structured) {
    out += "  <" + tag + ">";
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // The line feed is the paragraph break the import looks for in an element without children,
      // so `a` and `b` come back as two paragraphs.
      if (i > 0) out += '\n';
      out += texts[i];
    }
    out += "</" + tag + ">\n";
    return;
  }
  out += "  <" + tag + ">\n";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (names[i]) {
      out += "    <" + *names[i] + ">" + texts[i] + "</" + *names[i] + ">\n";
    } else {
      out += "    " + texts[i] + "\n";
    }
  }
  out += "  </" + tag + ">\n";
}

}  // namespace

// Serves both text and double-quoted attribute values, which is why the double quote is replaced
// and the apostrophe is not. Working one input character at a time keeps the `&` of a replacement
// from being escaped again.
std::string esc(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// `start` and `end` are byte offsets into the story text. Each run is clipped to them, and an
// inline element stays open across neighbouring runs with the same tag, so a tagged phrase that is
// half bold gives one element, not two.
std::string para_xml(const Story& story, std::size_t start, std::size_t end) {
  std::string out;
  const std::string_view text = story.text;
  const std::string* open = nullptr;
  for (const RunSpan& run : story.runs()) {
    if (run.end <= start) continue;
    // Stopping at the first run past `end` relies on runs() giving the runs in text order.
    if (run.start >= end) break;
    const std::size_t from = std::max(run.start, start), to = std::min(run.end, end);
    if (from >= to || to > text.size()) continue;
    const std::string* name = inline_name(*run.format);
    // True when tagging starts, stops or changes name. Names are compared by value because two
    // runs may hold equal tags in separate strings.
    if ((name == nullptr) != (open == nullptr) || (name && *name != *open)) {
      if (open) out += "</" + *open + ">";
      if (name) out += "<" + *name + ">";
      open = name;
    }
    out += esc(plain(text.substr(from, to - from)));
  }
  // A tag still open at the paragraph's end is closed here, and the call for the next paragraph
  // opens it again if needed.
  if (open) out += "</" + *open + ">";
  return out;
}

std::string export_xml(const Document& doc) {
  const std::string root = root_name(doc);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<" + root + ">\n";
  for (const TaggedItem& t : tagged_items(doc)) {
    const Item& item = *t.item;
    const std::string& tag = item.xml_tag;
    if (const TextFrame* frame = item.content.text()) {
      if (const Story* story = doc.story(frame->story)) write_text_frame(out, doc.xml, tag, *story);
    } else if (const Graphic* graphic = item.content.graphic()) {
      std::string file;
      if (const Shared<Asset>* asset = doc.assets.get(graphic->asset)) {
        file = (*asset)->link ? *(*asset)->link : (*asset)->name;
      }
      out += "  <" + tag + " href=\"file://" + esc(file) + "\"/>\n";
    } else {
      out += "  <" + tag + "/>\n";
    }
  }
  out += "</" + root + ">\n";
  return out;
}

EngineResult<json::Value> export_file(Session& session, const json::Value& params) {
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  const std::string text = export_xml(*state->document);
  json::Object o;
  if (const std::optional<std::string> path = str_param(params, "path")) {
    if (auto written = atomic::write_file(*path, text); !written) {
      return std::unexpected(EngineError::doc(std::move(written.error())));
    }
    o.insert_or_assign("path", json::Value(*path));
  } else {
    o.insert_or_assign("text", json::Value(text));
  }
  o.insert_or_assign("bytes", json::Value(static_cast<std::uint64_t>(text.size())));
  return json::Value(std::move(o));
}

}  // namespace qv::cmd::xml
