// Story text as IDML paragraph and character style ranges: one ParagraphStyleRange per paragraph, cut
// at the run boundaries into CharacterStyleRanges, plain text gathered into Content elements, and the
// marker characters turned into instructions, break ranges or left out.
#include <algorithm>

#include "base/utf8.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/variable_marks.hpp"
#include "doc/story/vars.hpp"
#include "idml/detail/exporter.hpp"
#include "idml/names.hpp"

namespace qv::idml::out {
namespace {

// The "ACE" instruction code of a special character written inside Content, or 0.
int story_ace_code(char32_t c) {
  switch (c) {
    case 0xE000:  // current page number
    case 0xE007:  // next page number
    case 0xE008:  // previous page number
      return 18;
    case 0xE001: return 19;  // section marker
    case 0xE005: return 7;   // indent to here
    case 0xE006: return 8;   // right indent tab
    default: return 0;
  }
}

std::string_view story_break_type(char32_t c) {
  switch (c) {
    case story::COLUMN_BREAK: return "NextColumn";
    case story::FRAME_BREAK: return "NextFrame";
    case story::ODD_PAGE_BREAK: return "NextOddPage";
    case story::EVEN_PAGE_BREAK: return "NextEvenPage";
    default: return "NextPage";
  }
}

// What one segment (the piece of a paragraph that one run covers) is building.
struct StorySegment {
  std::string pending;
  std::vector<xml::Node> content;
  std::vector<xml::Node> range;
  std::vector<xml::Node> output;

  void flush_text() {
    if (pending.empty()) return;
    content.push_back(xml::Node{xml::Text{std::move(pending)}});
    pending.clear();
  }
  void close_content() {
    flush_text();
    if (content.empty()) return;
    xml::El c("Content");
    c.children = std::move(content);
    content.clear();
    range.push_back(xml::Node{std::move(c)});
  }
  void close_range(Ex& ex, const CharFormat& format) {
    if (range.empty()) return;
    xml::El csr = ex.csr_el(format);
    for (xml::Node& n : range) csr.children.push_back(std::move(n));
    range.clear();
    output.push_back(xml::Node{std::move(csr)});
  }
};

}  // namespace

xml::El Ex::csr_el(const CharFormat& format) {
  xml::El el("CharacterStyleRange");
  el.set("AppliedCharacterStyle", format.style.empty() || format.style == "[None]"
                                      ? std::string("CharacterStyle/$ID/[No character style]")
                                      : names::style_self("CharacterStyle", names::kCharacterStyles, format.style));
  std::vector<xml::El> props;
  char_attrs(el, props, format.over);
  return with_props(std::move(el), std::move(props));
}

std::vector<xml::El> Ex::story_paras(const Story& story) {
  const std::string_view text = story.text.get();
  const ParaList& paras = story.paras.get();
  const std::vector<CharRun>& runs = story.chars.get();
  const std::vector<TextRange> ranges = story.para_ranges();
  const CharFormat default_run;
  const ParaFormat default_para;

  std::vector<xml::El> out;
  out.reserve(ranges.size());
  // The first run that may still reach the current paragraph, and its start: runs ending before a
  // paragraph never reach a later one, so the walk over runs is linear in all.
  std::size_t r = 0, r_start = 0;
  struct Piece {
    std::size_t start, end;
    const CharFormat* format;
  };
  std::vector<Piece> pieces;
  // How many markers of each kind the walk has passed: the k-th marker stands for entry k.
  struct {
    std::size_t notes = 0, xrefs = 0, anchors = 0, index_refs = 0, objects = 0;
  } seen;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const std::size_t ps = ranges[i].start, pe = ranges[i].end;
    const ParaFormat& format = i < paras.size() ? paras[i] : default_para;
    xml::El para("ParagraphStyleRange");
    para.set("AppliedParagraphStyle", names::style_self("ParagraphStyle", names::kParagraphStyles, format.style));
    std::vector<xml::El> props;
    para_attrs(para, props, format.para, format.style);
    char_attrs(para, props, format.chars);
    para = with_props(std::move(para), std::move(props));

    bool trailing_br = i + 1 < ranges.size();
    if (trailing_br && pe - ps >= 3) {
      const utf8::Sequence last = utf8::decode(text, pe - 3);
      if (last.len == 3 && story::is_break(last.cp)) trailing_br = false;
    }

    while (r < runs.size() && r_start + runs[r].len < ps) r_start += runs[r++].len;
    pieces.clear();
    for (std::size_t k = r, s = r_start; k < runs.size() && s < pe; s += runs[k++].len) {
      const std::size_t a = std::max(s, ps), b = std::min(s + runs[k].len, pe);
      if (a < b) pieces.push_back({a, b, &runs[k]});
    }
    if (pieces.empty()) {
      const CharFormat* f = nullptr;
      for (std::size_t k = r, s = r_start; k < runs.size(); s += runs[k++].len) {
        const std::size_t e = s + runs[k].len;
        if (e > ps || (s < ps && e == ps)) {
          f = &runs[k];
          break;
        }
      }
      if (!f) f = runs.empty() ? &default_run : &runs.back();
      pieces.push_back({ps, ps, f});
    }

    for (std::size_t n = 0; n < pieces.size(); ++n) {
      const Piece& piece = pieces[n];
      StorySegment seg;
      for (std::size_t pos = piece.start; pos < piece.end;) {
        const std::size_t at = pos;
        const char32_t c = utf8::next_code_point(text, pos);
        if (const int code = story_ace_code(c)) {
          seg.flush_text();
          seg.content.push_back(xml::Node{xml::Pi{"ACE", std::to_string(code)}});
        } else if (story::is_break(c)) {
          seg.close_content();
          seg.close_range(*this, *piece.format);
          xml::El csr = csr_el(*piece.format);
          csr.set("ParagraphBreakType", story_break_type(c));
          csr.children.push_back(xml::Node{xml::El("Br")});
          seg.output.push_back(xml::Node{std::move(csr)});
        } else if (c == story::FOOTNOTE_MARK) {
          seg.close_content();
          seg.close_range(*this, *piece.format);
          if (const std::size_t k = seen.notes++; k < story.notes.size() && story.notes[k])
            seg.output.push_back(xml::Node{footnote_el(*story.notes[k], *piece.format)});
        } else if (c == story::XREF_MARK) {
          seg.close_content();
          seg.close_range(*this, *piece.format);
          if (const std::size_t k = seen.xrefs++; k < story.xrefs.size() && story.xrefs[k])
            seg.output.push_back(xml::Node{xref_el(*story.xrefs[k], *piece.format)});
        } else if (c == story::TABLE_MARK) {
          seg.close_content();
          if (i < paras.size() && format.table) {
            const auto t = story.tables.find(*format.table);
            if (t != story.tables.end() && t->second) seg.range.push_back(xml::Node{table_el(*t->second)});
          }
        } else if (c == story::ANCHOR_MARK) {
          seg.close_content();
          if (const std::size_t k = seen.anchors++; k < story.anchors.size() && story.anchors[k])
            seg.range.push_back(xml::Node{anchor_el(*story.anchors[k])});
        } else if (c == story::INDEX_MARK) {
          seg.close_content();
          if (const std::size_t k = seen.index_refs++; k < story.index_refs.size() && story.index_refs[k]) {
            if (std::optional<xml::El> ref = page_ref_el(*story.index_refs[k], k)) seg.range.push_back(xml::Node{std::move(*ref)});
          }
        } else if (c == story::OBJECT_MARK) {
          seg.close_content();
          if (const std::size_t k = seen.objects++; k < story.objects.size() && story.objects[k])
            seg.range.push_back(xml::Node{anchored_el(*story.objects[k])});
        } else if (c == story::ENDNOTE_MARK || c == story::EDITORIAL_MARK) {
          // IDML has no place for endnotes and editorial notes: dropped, nothing closed.
        } else if (const std::optional<std::size_t> var = story::variable_at(text, at)) {
          // A text variable is written as its text, as far as it has one without a page (the export
          // names the variables it left so); its marker is the program's own and no reader's text.
          if (const std::optional<std::string> value = doc.variable_value(*var, std::nullopt))
            seg.pending += vars::inline_text(*value);
        } else {
          seg.pending.append(text.substr(at, pos - at));
        }
      }
      seg.close_content();
      if (n + 1 == pieces.size() && trailing_br) seg.range.push_back(xml::Node{xml::El("Br")});
      if (!seg.range.empty()) seg.close_range(*this, *piece.format);
      else if (seg.output.empty()) seg.output.push_back(xml::Node{csr_el(*piece.format)});
      for (xml::Node& node : seg.output) para.children.push_back(std::move(node));
    }
    out.push_back(std::move(para));
  }
  return out;
}

std::string Ex::story_part(const Story& story) {
  xml::El el("Story");
  el.set("Self", uid(story.id.value));
  el.set("AppliedTOCStyle", doc.toc && doc.toc->story == story.id ? "TOCStyle/Table of Contents" : "n");
  el.set("TrackChanges", false);
  el.set("StoryTitle", "$ID/");
  const bool rtl = story.direction == attrs::TextDirection::rightToLeft;
  el.children.push_back(xml::Node{xml::El("StoryPreference")
                                      .attr("OpticalMarginAlignment", false)
                                      .attr("OpticalMarginSize", "12")
                                      .attr("FrameType", "TextFrameType")
                                      .attr("StoryOrientation", story.vertical ? "Vertical" : "Horizontal")
                                      .attr("StoryDirection", rtl ? "RightToLeftDirection" : "LeftToRightDirection")});
  for (xml::El& p : story_paras(story)) el.children.push_back(xml::Node{std::move(p)});
  xml::El root = pkg_root("Story");
  root.children.push_back(xml::Node{std::move(el)});
  return part_text(root);
}

}  // namespace qv::idml::out
