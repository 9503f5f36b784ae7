// Stories from IDML Story elements: one walk over the element tree into a builder, paragraph and
// character style ranges giving the formats, Br elements the paragraphs and their breaks, Content the
// text, Footnote elements nested stories of their own, and the marks of text anchors,
// cross-references, index entries and anchored objects.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/utf8.hpp"
#include "doc/limits.hpp"
#include "doc/story/markers.hpp"
#include "idml/detail/read.hpp"
#include "idml/importer.hpp"
#include "idml/names.hpp"
#include "textimport/import.hpp"

namespace qv::idml {
namespace {

constexpr std::string_view kDeepNotes = "footnotes nested more than 64 deep were left out";
constexpr std::string_view kAnchoredTextFrames =
    "anchored objects holding text frames were left out (text frames can't be anchored yet); their text "
    "is kept as a story without a frame";

std::string utf8_of(char32_t c) {
  std::string out;
  utf8::append(out, c);
  return out;
}

// The marker an "ACE" instruction stands for; none for the codes the document has no character for.
std::optional<char32_t> ace_marker(const xml::Pi& pi) {
  if (pi.target != "ACE") return std::nullopt;
  const std::string_view code = utf8::trim_white_space(pi.data);
  if (code == "7") return 0xE005;   // indent to here
  if (code == "8") return 0xE006;   // right indent tab
  if (code == "18") return 0xE000;  // current page number
  if (code == "19") return 0xE001;  // section marker
  return std::nullopt;
}

char32_t break_marker(std::string_view type) {
  if (type == "NextColumn") return story::COLUMN_BREAK;
  if (type == "NextFrame") return story::FRAME_BREAK;
  if (type == "NextOddPage") return story::ODD_PAGE_BREAK;
  if (type == "NextEvenPage") return story::EVEN_PAGE_BREAK;
  return story::PAGE_BREAK;
}

// Content text as story text: U+FEFF dropped; LF, CR and U+2029 made forced line breaks, since only Br
// ends a paragraph; the program's marker characters (U+E000 to U+E1FF) made U+FFFD, so a package
// cannot plant objects into a story. Gives whether a marker character was replaced.
bool content_text(std::string_view in, std::string& out) {
  static const std::string kLineBreak = utf8_of(story::LINE_SEPARATOR);
  static const std::string kReplacement = utf8_of(0xFFFD);
  bool replaced = false;
  out.clear();
  out.reserve(in.size());
  // Every byte but these stands for itself: a stretch of them is copied at once, rather than byte
  // by byte (a story's content is mostly such bytes).
  const auto special = [](unsigned char b) { return b == '\n' || b == '\r' || b == 0xEF || b == 0xE2 || b == 0xEE; };
  std::size_t i = 0;
  while (i < in.size()) {
    std::size_t plain = i;
    while (plain < in.size() && !special(static_cast<unsigned char>(in[plain]))) ++plain;
    out.append(in.data() + i, plain - i);
    i = plain;
    if (i == in.size()) break;
    const auto b = static_cast<unsigned char>(in[i]);
    if (b == '\n' || b == '\r') {
      out += kLineBreak;
      ++i;
      continue;
    }
    if (b == 0xEF && in.substr(i, 3) == "\xEF\xBB\xBF") {
      i += 3;
      continue;
    }
    if (b == 0xE2 && in.substr(i, 3) == "\xE2\x80\xA9") {
      out += kLineBreak;
      i += 3;
      continue;
    }
    // U+E000 to U+E1FF are EE 80 80 to EE 87 BF.
    if (b == 0xEE && i + 2 < in.size() && (static_cast<unsigned char>(in[i + 1]) & 0xF8) == 0x80) {
      out += kReplacement;
      replaced = true;
      i += 3;
      continue;
    }
    out += in[i++];
  }
  return replaced;
}

// Whether a text frame stands anywhere inside `el` (a group of groups holds one as well as a group
// does). One work list, as the element tree comes from the file and may be deep.
bool holds_text_frame(const xml::El& el) {
  std::vector<const xml::El*> open{&el};
  while (!open.empty()) {
    const xml::El* at = open.back();
    open.pop_back();
    for (const xml::Node& n : at->children) {
      const xml::El* c = n.el();
      if (!c) continue;
      if (c->local() == "TextFrame") return true;
      open.push_back(c);
    }
  }
  return false;
}

bool is_anchored_item(std::string_view local) {
  return local == "Rectangle" || local == "Oval" || local == "Polygon" || local == "GraphicLine" || local == "Group";
}

AnchorPosition::Custom custom_position(const xml::El& s) {
  AnchorPosition::Custom c;
  c.x_relative = names::anchor_rel_in(s.get("HorizontalReferencePoint").value_or(""));
  c.y_relative = names::anchor_rel_in(s.get("VerticalReferencePoint").value_or(""));
  c.x_offset = s.num("AnchorXoffset").value_or(0);
  c.y_offset = s.num("AnchorYoffset").value_or(0);
  c.object_point = std::uint8_t(names::anchor_in(s.get("AnchorPoint").value_or("")));
  const auto v = s.get("VerticalAlignment"), h = s.get("HorizontalAlignment");
  const int row = v == "CenterAlign" ? 1 : v == "BottomAlign" ? 2 : 0;
  const int column = h == "CenterAlign" ? 1 : h == "RightAlign" ? 2 : 0;
  c.ref_point = std::uint8_t(row * 3 + column);
  c.keep_within_column = detail::only_true(s, "PinPosition");
  return c;
}

// The place of an anchored object from its AnchoredObjectSetting (none: inline, no offset).
AnchorPosition position_of(const xml::El* s) {
  if (!s) return AnchorPosition::Inline{};
  const auto kind = s->get("AnchoredPosition");
  if (kind == "AboveLine") {
    const auto h = s->get("HorizontalAlignment");
    return AnchorPosition::AboveLine{h == "CenterAlign"  ? AnchorAlign::center
                                     : h == "RightAlign" ? AnchorAlign::right
                                                         : AnchorAlign::left,
                                     s->num("AnchorSpaceAbove").value_or(0), s->num("AnchorYoffset").value_or(0)};
  }
  if (kind == "Anchored") return custom_position(*s);
  return AnchorPosition::Inline{s->num("AnchorYoffset").value_or(0)};
}

bool is_dropped(std::string_view local) {
  // Editorial notes, frames inside the text, settings, and text variables (whose shown text the
  // document regenerates) leave nothing.
  static constexpr std::string_view kDropped[] = {"Note", "TextFrame", "Properties", "StoryPreference",
                                                  "InCopyExportOption", "TextVariableInstance"};
  return std::find(std::begin(kDropped), std::end(kDropped), local) != std::end(kDropped);
}

}  // namespace

void StoryBuilder::push(std::string_view t, const CharFormat& run) {
  if (t.empty()) return;
  if (pending) {
    ParaFormat opened = std::move(*pending);
    pending.reset();
    if (t.front() != '\n') {
      push("\n", run);
      paras.push_back(std::move(opened));
    }
  }
  text += t;
  if (t != "\n") fresh = false;
  if (!chars.empty() && chars.back().format() == run) chars.back().len += t.size();
  else chars.emplace_back(run, t.size());
}

void StoryBuilder::push_table(Table table, const ParaFormat& para, const CharFormat& run) {
  const std::size_t line = text.rfind('\n');
  if (text.size() > (line == std::string::npos ? 0 : line + 1)) {
    pending.reset();
    push("\n", run);
    paras.push_back(para);
  }
  pending.reset();
  push(utf8_of(story::TABLE_MARK), run);
  tables.emplace_back(paras.size() - 1, std::move(table));
  pending = para;
  fresh = false;
}

void Importer::walk_story(const xml::El& el, StoryBuilder& b, ParaFormat para, attrs::CharAttrs para_chars,
                          CharFormat run, std::optional<std::string> break_type) {
  std::string converted;
  for (const xml::Node& n : el.children) {
    if (const auto* pi = std::get_if<xml::Pi>(&n.v)) {
      if (const auto m = ace_marker(*pi)) b.push(utf8_of(*m), run);
      continue;
    }
    const xml::El* c = n.el();
    if (!c) continue;
    const std::string_view local = c->local();
    if (local == "Br") {
      if (break_type) b.push(utf8_of(break_marker(*break_type)), run);
      b.push("\n", run);
      b.paras.push_back(para);
      b.fresh = true;
    } else if (local == "Content") {
      for (const xml::Node& t : c->children) {
        const std::string* text = nullptr;
        if (const auto* tx = std::get_if<xml::Text>(&t.v)) text = &tx->text;
        else if (const auto* cd = std::get_if<xml::CData>(&t.v)) text = &cd->text;
        else if (const auto* pi = std::get_if<xml::Pi>(&t.v)) {
          if (const auto m = ace_marker(*pi)) b.push(utf8_of(*m), run);
        }
        if (!text) continue;
        if (content_text(*text, converted)) warn(textimport::kMarkerWarning);
        b.push(converted, run);
      }
    } else if (local == "ParagraphStyleRange") {
      ParaFormat inner;
      const auto style = c->get("AppliedParagraphStyle");
      inner.style = style ? StyleName(para_style_ref(*style)) : para.style;
      inner.para = para_attrs(*c);
      if (b.fresh && !b.paras.empty()) b.paras.back() = inner;
      walk_story(*c, b, std::move(inner), char_attrs(*c), run, std::nullopt);
    } else if (local == "CharacterStyleRange") {
      CharFormat inner;
      if (const auto style = c->get("AppliedCharacterStyle")) inner.style = char_style_ref(*style);
      inner.over = para_chars;
      inner.over.merge(char_attrs(*c));
      std::optional<std::string> breaks;
      if (const auto t = c->get("ParagraphBreakType"); t && *t != "Anywhere") breaks = std::string(*t);
      b.current = inner;
      walk_story(*c, b, para, para_chars, std::move(inner), std::move(breaks));
    } else if (local == "Footnote") {
      const limits::Nesting level(note_depth_);
      if (!level) {
        warn(kDeepNotes);
        continue;
      }
      Story note = story(*c);
      const std::string& sep = footnote_options.separator;
      if (!sep.empty() && note.text.starts_with(sep)) note.delete_(0, sep.size());
      b.notes.push_back(std::move(note));
      CharFormat mark = run;
      if (mark.over->position) mark.over.edit().position.reset();
      b.push(utf8_of(story::FOOTNOTE_MARK), mark);
    } else if (local == "Table") {
      if (auto table = this->table(*c)) b.push_table(std::move(*table), para, run);
    } else if (local == "PageReference") {
      b.page_refs.push_back(page_reference(*c));
      b.push(utf8_of(story::INDEX_MARK), run);
    } else if (local == "ParagraphDestination" || local == "HyperlinkTextDestination") {
      b.anchors.emplace_back(c->get("Self").value_or(""), c->get("Name").value_or("Anchor"));
      b.push(utf8_of(story::ANCHOR_MARK), run);
    } else if (local == "CrossReferenceSource") {
      b.xrefs.emplace_back(c->get("Self").value_or(""), c->get("AppliedFormat").value_or(""));
      CharFormat mark = run;
      if (const xml::El* range = detail::first_child(*c, "CharacterStyleRange")) {
        if (const auto style = range->get("AppliedCharacterStyle")) mark = CharFormat{char_style_ref(*style), para_chars};
      }
      b.push(utf8_of(story::XREF_MARK), mark);
    } else if (is_anchored_item(local)) {
      // A text frame in the text would show a story inside a story, which the document cannot
      // hold: such an object is left out at any depth, and said to be, its story kept unplaced.
      if (holds_text_frame(*c)) {
        warn(kAnchoredTextFrames);
        continue;
      }
      auto made = item(*c, Affine::identity());
      if (!made) continue;
      Item object = std::move(make_mut(*made));
      const Rect box = object.bounds();
      const double e = object.xf.e - box.x0, f = object.xf.f - box.y0;
      if (std::isfinite(e) && std::isfinite(f)) {
        object.xf.e = e;
        object.xf.f = f;
      }
      b.objects.emplace_back(std::move(object), position_of(detail::first_child(*c, "AnchoredObjectSetting")));
      b.push(utf8_of(story::OBJECT_MARK), run);
    } else if (!is_dropped(local)) {
      walk_story(*c, b, para, para_chars, run, break_type);
    }
  }
}

Story Importer::story(const xml::El& el) { return story_with_para(StoryId{}, el, ParaFormat{}); }

Story Importer::story_with_para(StoryId id, const xml::El& el, const ParaFormat& para) {
  StoryBuilder b(para);
  walk_story(el, b, para, {}, CharFormat{}, std::nullopt);

  Story s(id);
  s.text = std::move(b.text);
  s.paras = std::move(b.paras);
  std::erase_if(b.chars, [](const CharRun& r) { return r.len == 0; });
  if (b.chars.empty()) b.chars.emplace_back(b.current, 0);
  s.chars = std::move(b.chars);
  for (auto& [index, table] : b.tables) {
    if (index >= s.paras.size()) continue;
    const std::uint64_t key = table.id;
    s.paras[index].table = key;
    s.tables.edit().insert_or_assign(key, share(std::move(table)));
  }
  std::vector<Shared<Footnote>>& notes = s.notes.edit();
  notes.reserve(b.notes.size());
  for (std::size_t n = 0; n < b.notes.size(); ++n) notes.push_back(share(Footnote{n + 1, std::move(b.notes[n])}));
  s.index_refs.edit().reserve(b.page_refs.size());
  for (IndexRef& r : b.page_refs) s.index_refs.edit().push_back(share(std::move(r)));
  s.xrefs.edit().reserve(b.xrefs.size());
  for (std::size_t n = 0; n < b.xrefs.size(); ++n) {
    CrossRef x{0, "Full Paragraph & Page Number"};
    if (!xref_format_names.empty()) {
      if (const auto f = xref_format_names.find(b.xrefs[n].second); f != xref_format_names.end()) x.format = f->second;
    }
    Shared<CrossRef> made = share(std::move(x));
    if (id.value == 0) {
      nested_xref_sources.insert_or_assign(made.get(), b.xrefs[n].first);
    } else {
      xref_sources.insert_or_assign(b.xrefs[n].first, std::pair{id, n});
    }
    s.xrefs.edit().push_back(std::move(made));
  }
  s.objects.edit().reserve(b.objects.size());
  for (AnchoredObject& o : b.objects) s.objects.edit().push_back(share(std::move(o)));
  if (const xml::El* prefs = detail::first_child(el, "StoryPreference")) {
    if (prefs->get("StoryDirection") == "RightToLeftDirection") s.direction = attrs::TextDirection::rightToLeft;
    s.vertical = prefs->get("StoryOrientation") == "Vertical";
  }
  s.fix_notes();
  // The anchors take the ids the story gives new ones, one per marker in text order. A nested story
  // (id 0) is told the largest id of the nested stories read before it, as the document would tell
  // it, so that the anchors of two notes or cells never share an id.
  s.fix_marks(id.value == 0 ? largest_nested_anchor_ : 0);
  for (std::size_t n = 0; n < b.anchors.size() && n < s.anchors.size(); ++n) {
    TextAnchor& anchor = make_mut(s.anchors.edit()[n]);
    anchor.name = std::move(b.anchors[n].second);
    anchor_ids.insert_or_assign(b.anchors[n].first, anchor.id);
  }
  if (id.value == 0) {
    for (const Shared<TextAnchor>& a : s.anchors) largest_nested_anchor_ = std::max(largest_nested_anchor_, a->id);
  }
  if (!s.check()) {
    s.tables.clear();
    for (ParaFormat& p : s.paras) p.table.reset();
  }
  return s;
}

}  // namespace qv::idml
