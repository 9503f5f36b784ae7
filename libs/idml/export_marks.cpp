// The objects that story markers stand for (footnotes, text anchors, cross-references, index entries
// and anchored objects) and the document-map records they lead to: the index topics, the
// cross-reference formats and the hyperlinks of the cross-references.
#include <algorithm>

#include "doc/document.hpp"
#include "doc/limits.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/xref.hpp"
#include "idml/detail/exporter.hpp"
#include "idml/names.hpp"

namespace qv::idml::out {
namespace {

using names::num;

void add_node(xml::El& parent, xml::El child) {
  parent.children.push_back(xml::Node{std::move(child)});
}

// Codes run row by row over a three by three grid, so 4 is CenterAnchor and 5 is
// RightCenterAnchor. Anything above 8 is read as 8, which keeps the lookup inside the table.
std::string_view anchor_point_name(std::uint8_t p) {
  static constexpr std::string_view kNames[] = {
      "TopLeftAnchor",     "TopCenterAnchor",  "TopRightAnchor",     "LeftCenterAnchor", "CenterAnchor",
      "RightCenterAnchor", "BottomLeftAnchor", "BottomCenterAnchor", "BottomRightAnchor"};
  return kNames[std::min<std::size_t>(p, 8)];
}

// The axis matters only for the anchor itself, which is the text baseline vertically and the
// anchor's own place horizontally; the other references use one name for both axes.
std::string_view reference_point_name(AnchorRelative r, bool vertical) {
  switch (r) {
    case AnchorRelative::anchor:
      return vertical ? "LineBaseline" : "AnchorLocation";
    case AnchorRelative::textFrame:
      return "TextFrame";
    case AnchorRelative::columnEdge:
      return "ColumnEdge";
    case AnchorRelative::pageMargin:
      return "PageMargins";
    case AnchorRelative::pageEdge:
      return "PageEdge";
  }
  // Reached only when the enum holds a value outside its named cases, so the function still
  // returns a usable name.
  return "TextFrame";
}

// Both tables are indexed by column or row number from 0 to 2, and callers must bring their value
// into that range first.
constexpr std::string_view kAligns[] = {"LeftAlign", "CenterAlign", "RightAlign"};
constexpr std::string_view kVerticalAligns[] = {"TopAlign", "CenterAlign", "BottomAlign"};

// The value of `name="…"` in a format tag: up to the next quotation mark, or the end of the tag.
std::string tag_param(std::string_view tag, std::string_view name) {
  // The key includes the equals sign and the opening quote, and the search is case-sensitive, so
  // looking for delim does not stop inside includeDelim. For delim in `partialPara delim=": "
  // includeDelim="true"` the result is a colon and a space.
  const std::string key = std::string(name) + "=\"";
  const std::size_t at = tag.find(key);
  // A missing parameter and an empty one both come back as an empty string, so callers cannot tell
  // them apart.
  if (at == std::string_view::npos) return {};
  const std::size_t start = at + key.size();
  const std::size_t end = tag.find('"', start);
  return std::string(tag.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

// The result is a view into the caller's characters and must not outlive them.
std::string_view trimmed(std::string_view s) {
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// Builds a topic's identifier from its whole path, so equal names under different parents stay
// distinct. Apart from escaping, the path Fruit, Apple gives ixTopicnFruitTopicnApple.
// PageReference, CrossReference and Topic elements all take their ids from here, and that is what
// makes the references resolve.
std::string topic_self(std::span<const std::string> path) {
  std::string out = "ix";
  for (const std::string& level : path) out += "Topicn" + escape_self(level);
  return out;
}

// Wraps the note in a character range with the format of the reference in the main text. The
// note's own paragraphs come from story_paras.
xml::El Ex::footnote_el(const Footnote& note, const CharFormat& format) {
  xml::El csr = csr_el(format);
  if (const attrs::Position pos = doc.footnote_options.ref_position; pos != attrs::Position::normal)
    csr.set("Position", names::position_out(pos));
  xml::El foot("Footnote");
  const limits::Nesting level(text_depth_);
  // When the nesting guard refuses, the note's text is left out but an empty Footnote element is
  // still written in its place.
  if (level) {
    std::vector<xml::El> paras = story_paras(note.text);
    if (!paras.empty()) {
      // The marker and the separator have to open the note's first paragraph, ahead of its text.
      // The two nodes are moved out of this array, by whichever branch below runs, so the array
      // must not be read afterwards.
      xml::Node marker[] = {xml::Node{xml::Pi{"ACE", "4"}},
                            xml::Node{xml::Text{doc.footnote_options.separator}}};
      xml::El& first = paras.front();
      const auto range = std::find_if(first.children.begin(), first.children.end(), [](const xml::Node& n) {
        return n.el() && n.el()->name == "CharacterStyleRange";
      });
      if (range != first.children.end()) {
        std::vector<xml::Node>& kids = range->el()->children;
        const auto content = std::find_if(
            kids.begin(), kids.end(), [](const xml::Node& n) { return n.el() && n.el()->name == "Content"; });
        if (content != kids.end()) {
          std::vector<xml::Node>& text = content->el()->children;
          text.insert(text.begin(), std::make_move_iterator(std::begin(marker)),
                      std::make_move_iterator(std::end(marker)));
        } else {
          // The first range may hold no Content, for example when the paragraph has no text, so
          // one is made and put in front of whatever else the range holds.
          xml::El c("Content");
          for (xml::Node& n : marker) c.children.push_back(std::move(n));
          kids.insert(kids.begin(), xml::Node{std::move(c)});
        }
      }
    }
    for (xml::El& p : paras) add_node(foot, std::move(p));
  }
  add_node(csr, std::move(foot));
  return csr;
}

// The Self built here from the anchor's id is the string hyperlink_el writes as its Destination,
// so the two spellings must change together.
xml::El Ex::anchor_el(const TextAnchor& anchor) const {
  return xml::El("HyperlinkTextDestination")
      .attr("Self", "HyperlinkTextDestination/a" + std::to_string(anchor.id))
      .attr("Name", anchor.name)
      .attr("Hidden", false)
      .attr("DestinationUniqueKey", std::to_string(anchor.id & 0xFFFFFFFFu));
}

// Writes the reference as text already expanded, and records its id and target in xref_sources so
// that a hyperlink can later join the source to its anchor.
xml::El Ex::xref_el(const CrossRef& xref, const CharFormat& format) {
  const std::string self = uid(take_id());
  const auto& formats = doc.xref_formats;
  const auto found = std::find_if(formats.begin(), formats.end(),
                                  [&](const XrefFormat& f) { return f.name == xref.format; });
  // This text stays when xref_values finds nothing for the target, so a dangling reference still
  // shows up in the story.
  std::string text = "??";
  if (std::optional<xref::XrefValues> values = doc.xref_values(xref.target)) {
    // Whatever page number the values carried is replaced before expansion and never reaches the
    // written text.
    values->page_number = "?";
    text = xref::expand(
        found == formats.end() ? std::string_view("<fullPara />") : std::string_view(found->definition),
        *values);
  }
  xml::El csr = csr_el(format);
  add_node(csr, xml::El("Content").text(text));
  xml::El el("CrossReferenceSource");
  el.set("Self", self);
  // The position in doc.xref_formats is the identifier, so xref_format_el must be given the same
  // index for this link to resolve. An unknown format name gives "n", with the text expanded as
  // the full paragraph.
  el.set("AppliedFormat", found == formats.end()
                              ? std::string("n")
                              : "CrossReferenceFormat/f" + std::to_string(found - formats.begin()));
  // Numbering reads the list's size before this reference is added, so the first one is number 1;
  // the emplace_back below must stay after this line.
  el.set("Name", "Cross-Reference " + std::to_string(xref_sources.size() + 1));
  el.set("Hidden", false);
  add_node(el, std::move(csr));
  xref_sources.emplace_back(self, xref.target);
  return el;
}

// Returns nothing for an entry without topics and for see and see-also entries, yet the latter two
// still leave their topics in index_topics and their link in index_xrefs for index_el to write.
std::optional<xml::El> Ex::page_ref_el(const IndexRef& ref, std::size_t index) {
  if (ref.topics.empty()) return std::nullopt;
  // Every ancestor is registered as well as the topic itself: Fruit, Apple adds the path Fruit and
  // the path Fruit, Apple. topic_els descends one level at a time and would never reach a topic
  // whose parent is absent. The first entry to name a path fixes its sort key, and levels beyond
  // the end of ref.sort get an empty one.
  for (std::size_t l = 1; l <= ref.topics.size(); ++l) {
    std::vector<std::string> path(ref.topics.begin(), ref.topics.begin() + std::ptrdiff_t(l));
    index_topics.try_emplace(std::move(path), l <= ref.sort.size() ? ref.sort[l - 1] : std::string());
  }
  std::string_view type = "CurrentPage";
  std::optional<std::uint32_t> limit;
  switch (ref.range.kind()) {
    case IndexRange::Kind::currentPage:
      break;
    case IndexRange::Kind::toEndOfStory:
      type = "ToEndOfStory";
      break;
    case IndexRange::Kind::nextParagraphs:
      type = "ForNextNParagraphs";
      limit = std::get<IndexRange::NextParagraphs>(ref.range.value).count;
      break;
    case IndexRange::Kind::suppressPageRange:
      type = "SuppressPageNumbers";
      break;
    // A see or see-also entry is the topic's cross-reference alone: a page reference beside it
    // would read back as a second entry, one that shows a page the document's index never gave.
    case IndexRange::Kind::see:
      index_xrefs.push_back({ref.topics, "See", std::get<IndexRange::See>(ref.range.value).topic});
      return std::nullopt;
    case IndexRange::Kind::seeAlso:
      index_xrefs.push_back({ref.topics, "SeeAlso", std::get<IndexRange::SeeAlso>(ref.range.value).topic});
      return std::nullopt;
  }
  xml::El el("PageReference");
  el.set("Self", uid(take_id()));
  el.set("PageReferenceType", type);
  el.set("ReferencedTopic", topic_self(ref.topics));
  // The index counts from 0 while the written Id counts from 1.
  el.set("Id", std::to_string(index + 1));
  if (limit) el.set("PageReferenceLimit", std::to_string(*limit));
  return el;
}

// The setting is added as a child of the item's own element, after whatever item_el has put there.
xml::El Ex::anchored_el(const AnchoredObject& object) {
  xml::El el = item_el(object.item, object.item.xf);
  xml::El setting("AnchoredObjectSetting");
  const AnchorPosition& p = object.position;
  if (const auto* in = std::get_if<AnchorPosition::Inline>(&p.value)) {
    setting.set("AnchoredPosition", "InlinePosition");
    setting.set("AnchorYoffset", num(in->y_offset));
  } else if (const auto* above = std::get_if<AnchorPosition::AboveLine>(&p.value)) {
    setting.set("AnchoredPosition", "AboveLine");
    setting.set("HorizontalAlignment",
                kAligns[std::min<std::size_t>(static_cast<std::size_t>(above->align), 2)]);
    setting.set("AnchorSpaceAbove", num(above->space_before));
    setting.set("AnchorYoffset", num(above->space_after));
  } else if (const auto* c = std::get_if<AnchorPosition::Custom>(&p.value)) {
    setting.set("AnchoredPosition", "Anchored");
    setting.set("AnchorPoint", anchor_point_name(c->object_point));
    setting.set("HorizontalReferencePoint", reference_point_name(c->x_relative, false));
    setting.set("VerticalReferencePoint", reference_point_name(c->y_relative, true));
    // The reference point uses the same row by row grid: the remainder picks the column and the
    // quotient the row. Point 5 gives column 2, RightAlign, and row 1, CenterAlign.
    setting.set("HorizontalAlignment", kAligns[c->ref_point % 3]);
    setting.set("VerticalAlignment", kVerticalAligns[std::min(c->ref_point / 3, 2)]);
    setting.set("AnchorXoffset", num(c->x_offset));
    setting.set("AnchorYoffset", num(c->y_offset));
    setting.set("PinPosition", c->keep_within_column);
  }
  add_node(el, std::move(setting));
  return el;
}

// Returns the direct children of the prefix, each with its own subtree already nested inside. An
// empty prefix yields the top level.
std::vector<xml::El> Ex::topic_els(const std::map<std::vector<std::string>, std::string>& topics,
                                   std::span<const std::string> prefix) {
  std::vector<xml::El> out;
  // Topic levels come from the document's index entries, which nothing bounds: the walk stops at
  // the nesting limit rather than at the stack's end.
  if (prefix.size() > std::size_t(limits::MAX_NESTING)) return out;
  // Paths below the prefix sort directly after it: start there and stop at the first that leaves it.
  const std::vector<std::string> from(prefix.begin(), prefix.end());
  for (auto it = topics.upper_bound(from); it != topics.end(); ++it) {
    const std::vector<std::string>& path = it->first;
    // The length test comes first because std::equal would otherwise read past the end of a
    // shorter path.
    if (path.size() <= prefix.size() || !std::equal(prefix.begin(), prefix.end(), path.begin())) break;
    // Deeper descendants are passed over here since the recursive call below writes them under
    // their own parent. With A, then A/B, then C, the top level takes A and C, and the call for A
    // takes B.
    if (path.size() != prefix.size() + 1) continue;
    xml::El topic("Topic");
    topic.set("Self", topic_self(path));
    topic.set("SortOrder", it->second);
    topic.set("Name", path.back());
    // Links are attached only to a topic present in the map, which page_ref_el ensures by
    // registering the path before it stores the link.
    for (const IndexXref& x : index_xrefs) {
      if (x.topics != path) continue;
      add_node(topic, xml::El("CrossReference")
                          .attr("Self", uid(take_id()))
                          .attr("ReferencedTopic", topic_self(std::span<const std::string>(&x.target, 1)))
                          .attr("CrossReferenceType", x.kind)
                          .attr("CustomTypeString", ""));
    }
    for (xml::El& child : topic_els(topics, path)) add_node(topic, std::move(child));
    out.push_back(std::move(topic));
  }
  return out;
}

// Must run after page_ref_el has seen the index entries, since it reads the topics and links
// gathered there.
std::optional<xml::El> Ex::index_el() {
  if (index_topics.empty() && index_xrefs.empty()) return std::nullopt;
  // Works on a copy so that the targets added below do not alter index_topics. Each target needs a
  // Topic of its own, or the CrossReference naming it would point at nothing; a target already
  // listed keeps its sort key.
  std::map<std::vector<std::string>, std::string> topics = index_topics;
  for (const IndexXref& x : index_xrefs)
    topics.try_emplace(std::vector<std::string>{x.target}, std::string());
  xml::El el("Index");
  el.set("Self", "ix");
  for (xml::El& t : topic_els(topics, {})) add_node(el, std::move(t));
  return el;
}

// Splits the definition into building blocks in reading order. `See <fullPara/> now` gives a
// custom string, a full paragraph block and another custom string, numbered 0 to 2.
xml::El xref_format_el(const XrefFormat& format, std::size_t index) {
  const std::string self = "CrossReferenceFormat/f" + std::to_string(index);
  xml::El el("CrossReferenceFormat");
  el.set("Self", self);
  el.set("Name", format.name);
  el.set("AppliedCharacterStyle", "n");
  std::size_t blocks = 0;
  // Empty text and empty delimiters are written as "$ID/" rather than as empty attributes. The
  // counter rises with each call, which keeps the Self values unique within the format.
  const auto block = [&](std::string_view type, std::string_view custom, std::string_view delim,
                         bool include) {
    add_node(el, xml::El("BuildingBlock")
                     .attr("Self", self + "BuildingBlock" + std::to_string(blocks++))
                     .attr("BlockType", type)
                     .attr("AppliedCharacterStyle", "n")
                     .attr("CustomText", custom.empty() ? std::string_view("$ID/") : custom)
                     .attr("AppliedDelimiter", delim.empty() ? std::string_view("$ID/") : delim)
                     .attr("IncludeDelimiter", include));
  };
  const std::string_view d = format.definition;
  for (std::size_t at = 0; at < d.size();) {
    const std::size_t open = d.find('<', at);
    if (open == std::string_view::npos) {
      block("CustomStringBuildingBlock", d.substr(at), {}, false);
      break;
    }
    if (open > at) block("CustomStringBuildingBlock", d.substr(at, open - at), {}, false);
    const std::size_t close = d.find('>', open);
    // An opening bracket that is never closed is literal text, so the rest of the definition is
    // kept as one custom string.
    if (close == std::string_view::npos) {
      block("CustomStringBuildingBlock", d.substr(open), {}, false);
      break;
    }
    std::string_view tag = trimmed(d.substr(open + 1, close - open - 1));
    while (!tag.empty() && tag.back() == '/') tag.remove_suffix(1);
    // A second trim is needed because removing the slash from `fullPara /` leaves a trailing
    // space, which would otherwise stay on the tag.
    tag = trimmed(tag);
    // The name ends at the first white space; without any, find_first_of returns npos and substr
    // takes the whole tag.
    const std::string_view name = tag.substr(0, tag.find_first_of(" \t\n\r\f\v"));
    static constexpr std::pair<std::string_view, std::string_view> kBlocks[] = {
        {"paraNum", "ParagraphNumberBuildingBlock"},  {"pageNum", "PageNumberBuildingBlock"},
        {"chapNum", "ChapterNumberBuildingBlock"},    {"fullPara", "FullParagraphBuildingBlock"},
        {"paraText", "ParagraphTextBuildingBlock"},   {"fileName", "FileNameBuildingBlock"},
        {"txtAnchrName", "BookmarkNameBuildingBlock"}};
    // Names must match exactly, case included. A tag that is neither listed nor partialPara is
    // kept as literal text, brackets and all, so nothing in the definition is lost.
    const auto known =
        std::find_if(std::begin(kBlocks), std::end(kBlocks), [&](const auto& b) { return b.first == name; });
    if (known != std::end(kBlocks))
      block(known->second, {}, {}, false);
    else if (name == "partialPara")
      block("PartialParagraphBuildingBlock", {}, tag_param(tag, "delim"),
            tag_param(tag, "includeDelim") == "true");
    else
      block("CustomStringBuildingBlock", d.substr(open, close - open + 1), {}, false);
    at = close + 1;
  }
  return el;
}

// Joins one cross-reference to its anchor: source must be the Self that xref_el gave its element,
// and anchor the id of the target TextAnchor.
xml::El Ex::hyperlink_el(const std::string& source, std::uint64_t anchor) {
  xml::El el("Hyperlink");
  el.set("Self", uid(take_id()));
  el.set("Name", "Cross-Reference");
  el.set("Source", source);
  el.set("Visible", false);
  el.set("Highlight", "None");
  el.set("Width", "Thin");
  el.set("BorderStyle", "Solid");
  el.set("Hidden", false);
  el.set("DestinationUniqueKey", std::to_string(anchor));
  std::vector<xml::El> props;
  props.push_back(typed_prop("Destination", "object", "HyperlinkTextDestination/a" + std::to_string(anchor)));
  return with_props(std::move(el), std::move(props));
}

}  // namespace qv::idml::out
