// The values of text variables and cross-references, and the anchors cross-references point at.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "doc/detail/local_ids.hpp"
#include "doc/document.hpp"
#include "doc/limits.hpp"
#include "doc/tables/table.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/markers.hpp"
#include "doc/attrs/numbering.hpp"
#include "doc/story/story.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/story/vars.hpp"
#include "doc/story/xref.hpp"

namespace qv {
namespace {

// The paragraph holding `pos` (clamped, moved back to a character start): its index and its byte
// range, found from the line feeds on either side of it, so that a long story's other paragraphs are
// not looked at (a cross-reference's text is asked for at every composition of its story).
struct Para {
  std::size_t index = 0;
  TextRange range;
};

Para paragraph_at(const Story& s, std::size_t pos) {
  const std::string_view t = s.text;
  const std::size_t p = story::snap(t, pos);
  const std::size_t lf = p == 0 ? std::string_view::npos : t.rfind('\n', p - 1);
  const std::size_t start = lf == std::string_view::npos ? 0 : lf + 1;
  return Para{s.para_at(pos), TextRange{start, std::min(t.find('\n', start), t.size())}};
}

std::string trim_end(std::string text) {
  const std::string_view kept = utf8::trim_white_space(text);
  // Only the end is trimmed: the kept text starts where white space at the start ends, so put back
  // what trim_white_space took from the front.
  const std::size_t front = static_cast<std::size_t>(kept.data() - text.data());
  return text.substr(0, front + kept.size());
}

// The first `n` Unicode scalar values of `text`; malformed bytes count one each.
std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t k = 0; k < n && pos < text.size(); ++k) (void)utf8::next_code_point(text, pos);
  return std::string(text.substr(0, pos));
}

}  // namespace

std::string_view debug_name(Use v) { return v == Use::firstOnPage ? "FirstOnPage" : "LastOnPage"; }

std::string_view VarKind::debug_name(Kind k) {
  switch (k) {
    case Kind::custom: return "Custom";
    case Kind::lastPageNumber: return "LastPageNumber";
    case Kind::chapterNumber: return "ChapterNumber";
    case Kind::fileName: return "FileName";
    case Kind::creationDate: return "CreationDate";
    case Kind::modificationDate: return "ModificationDate";
    case Kind::outputDate: return "OutputDate";
    case Kind::runningHeader: return "RunningHeader";
  }
  return "?";
}

std::optional<std::string> Document::variable_value(std::size_t index, std::optional<std::size_t> page) const {
  if (index >= text_variables.size()) return std::nullopt;
  const TextVariable& v = text_variables[index];
  std::string value;
  switch (v.kind.kind()) {
    case VarKind::Kind::custom:
      value = std::get<VarKind::Custom>(v.kind.value).text;
      break;
    case VarKind::Kind::lastPageNumber: {
      std::size_t pages = 0;
      for (const Shared<Spread>& s : spreads) {
        if (s) pages += s->pages.size();
      }
      if (pages == 0) return std::string();
      std::size_t last = pages;
      if (std::get<VarKind::LastPageNumber>(v.kind.value).section) {
        // The page before the first section that starts after the page. A section starting past the
        // document's pages ends the document, not a page beyond it.
        const std::size_t p = page.value_or(0);
        for (const Section& section : sections) {
          if (section.start > p) last = std::min<std::size_t>(last, section.start);
        }
      }
      value = page_name(last == 0 ? 0 : last - 1);
      break;
    }
    case VarKind::Kind::chapterNumber:
      value = std::to_string(settings.chapter_number == 0 ? 1 : settings.chapter_number);
      break;
    case VarKind::Kind::fileName:
      value = title;
      if (std::get<VarKind::FileName>(v.kind.value).extension) value += ".quorvel";
      break;
    case VarKind::Kind::creationDate:
      value = vars::format_date(created, std::get<VarKind::CreationDate>(v.kind.value).format);
      break;
    case VarKind::Kind::modificationDate:
      value = vars::format_date(modified > 0 ? modified : created, std::get<VarKind::ModificationDate>(v.kind.value).format);
      break;
    case VarKind::Kind::outputDate: {
      const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
      const std::int64_t seconds = std::max<std::int64_t>(0, now.time_since_epoch().count());
      value = vars::format_date(seconds, std::get<VarKind::OutputDate>(v.kind.value).format);
      break;
    }
    case VarKind::Kind::runningHeader:
      return std::nullopt;
  }
  return v.before + value + v.after;
}

std::optional<std::pair<StoryId, std::size_t>> Document::find_anchor(std::uint64_t id) const {
  if (id == 0) return std::nullopt;
  // Anchors made in a story carry its id above the low 24 bits; others are found by the full scan.
  const StoryId guess{id >> detail::AnchorIds::kShift};
  if (const Shared<Story>* s = stories.get(guess); s && *s) {
    if (const auto at = (*s)->anchor_pos(id)) return std::pair(guess, *at);
  }
  for (const auto& [sid, s] : stories) {
    if (!s) continue;
    if (const auto at = s->anchor_pos(id)) return std::pair(sid, *at);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> Document::list_number(StoryId id, std::size_t para) const {
  const Story* s = story(id);
  if (!s) return std::nullopt;
  const styles::Styles& set = styles_or_default();
  const auto resolve = [&](const Story& in, std::size_t i) {
    const ParaFormat& f = in.para_format(i);
    return set.resolve_para(f.style, f.para, f.chars).para;
  };
  // A paragraph that is no numbered item is told without the story's paragraphs.
  const attrs::ParaProps target = resolve(*s, para);
  if (target.list_type != attrs::ListType::numbers) return std::nullopt;
  const std::vector<TextRange> ranges = s->para_ranges();
  if (para >= ranges.size() || ranges[para].start == ranges[para].end) return std::nullopt;
  std::uint32_t count = 0;
  if (target.list_name.empty()) {
    // The unnamed list: counted from the last paragraph that is no list item (bullets do not end it).
    for (std::size_t i = 0; i <= para; ++i) {
      const attrs::ParaProps p = resolve(*s, i);
      if (p.list_type == attrs::ListType::none) count = 0;
      else if (p.list_type == attrs::ListType::numbers && p.list_name.empty() && ranges[i].start < ranges[i].end)
        count = attrs::next_list_number(p.start_at, count);
    }
    return count;
  }
  const auto counts = [&](const Story& in, std::size_t i, const std::vector<TextRange>& r) {
    if (r[i].start == r[i].end) return;
    const attrs::ParaProps p = resolve(in, i);
    if (p.list_type == attrs::ListType::numbers && p.list_name == target.list_name)
      count = attrs::next_list_number(p.start_at, count);
  };
  if (std::any_of(settings.lists.begin(), settings.lists.end(), [&](const NumberedList& l) {
        return l.continue_across_stories && l.name == target.list_name;
      }))
    for (const Story* earlier : stories_before(id, reading_key(*s))) {
      const std::vector<TextRange> r = earlier->para_ranges();
      for (std::size_t i = 0; i < r.size(); ++i) counts(*earlier, i, r);
    }
  for (std::size_t i = 0; i <= para; ++i) counts(*s, i, ranges);
  return count;
}

namespace {

// What a cross-reference to an anchor set at `para` of story `id` (`s`) shows of it, the anchor's
// name being `name` (none: the anchor has none found): xref_values' answer once the anchor is found.
std::optional<xref::XrefValues> values_at(const Document& doc, StoryId id, const Story& s, const Para& para,
                                          const std::string* name, bool paragraphs = true) {
  if (para.index >= s.paras.size()) return std::nullopt;
  xref::XrefValues out;
  if (!paragraphs) {
  } else if (const std::optional<std::uint32_t> number = doc.list_number(id, para.index)) {
    const ParaFormat& f = s.para_format(para.index);
    const attrs::ParaProps target = doc.styles_or_default().resolve_para(f.style, f.para, f.chars).para;
    out.paragraph_number = trim_end(attrs::expand_list_text(target.number_expression, attrs::format(target.number_style, *number)));
  }
  if (paragraphs)
    out.paragraph_text = xref::clean(std::string_view(s.text).substr(para.range.start, para.range.end - para.range.start));
  if (name) out.anchor_name = *name;
  out.chapter_number = std::to_string(doc.settings.chapter_number);
  out.file_name = doc.title;
  return out;
}

}  // namespace

std::optional<xref::XrefValues> Document::xref_values(std::uint64_t anchor) const {
  const auto found = find_anchor(anchor);
  if (!found) return std::nullopt;
  const Shared<Story>* holder = stories.get(found->first);
  if (!holder || !*holder) return std::nullopt;
  const Story& s = **holder;
  const std::string* name = nullptr;
  for (const auto& [sid, st] : stories) {
    if (!st) continue;
    const auto named = std::find_if(st->anchors.begin(), st->anchors.end(),
                                    [&](const Shared<TextAnchor>& a) { return a && a->id == anchor; });
    if (named != st->anchors.end()) {
      name = &(*named)->name;
      break;
    }
  }
  return values_at(*this, found->first, s, paragraph_at(s, found->second), name);
}

std::vector<std::optional<xref::XrefValues>> Document::xref_values_of(std::span<const std::uint64_t> anchors,
                                                                      bool paragraphs) const {
  std::vector<std::optional<xref::XrefValues>> out(anchors.size());
  if (anchors.empty()) return out;
  // Of each story looked in, found once: how many anchor markers and line feeds it holds, the first
  // record of each anchor id (the k-th record's marker is the k-th marker), and, only where a place
  // is needed, where those markers and line feeds stand. Without `paragraphs` a value needs no place
  // but to tell that its paragraph has a format, which every paragraph has while the story holds a
  // format for each: the counts then do, and the long story a composition refers into is not walked
  // marker by marker and line by line at every keystroke.
  struct Looked {
    std::size_t mark_count = 0;
    std::size_t feed_count = 0;
    bool placed = false;
    std::vector<std::size_t> marks;
    std::vector<std::size_t> feeds;
    std::unordered_map<std::uint64_t, std::size_t> first;
  };
  std::unordered_map<std::uint64_t, Looked> looked;
  const auto look = [&](StoryId sid, const Story& s) -> Looked& {
    auto [it, added] = looked.try_emplace(sid.value);
    if (added) {
      Looked& l = it->second;
      l.mark_count = story::count_char(s.text, story::ANCHOR_MARK);
      l.feed_count = story::count_line_feeds(s.text);
      for (std::size_t k = 0; k < s.anchors.size(); ++k)
        if (s.anchors[k]) l.first.try_emplace(s.anchors[k]->id, k);
    }
    return it->second;
  };
  const auto place = [&](const Story& s, Looked& l) -> const Looked& {
    if (l.placed) return l;
    l.placed = true;
    const std::string_view t = s.text;
    l.marks = story::char_offsets(t, story::ANCHOR_MARK);
    l.feeds.reserve(l.feed_count);
    for (std::size_t at = t.find('\n'); at != std::string_view::npos; at = t.find('\n', at + 1)) l.feeds.push_back(at);
    return l;
  };
  // Whether story `s` holds a marker for `id` (Story::anchor_pos finds one), and the record's index.
  const auto record_in = [&](StoryId sid, const Story& s, std::uint64_t id) -> std::optional<std::size_t> {
    const Looked& l = look(sid, s);
    const auto k = l.first.find(id);
    if (k == l.first.end() || k->second >= l.mark_count) return std::nullopt;
    return k->second;
  };
  // The names as xref_values finds them: the first record by the id in the first story holding one.
  std::unordered_map<std::uint64_t, const std::string*> names;
  for (const auto& [sid, st] : stories) {
    if (!st) continue;
    for (const Shared<TextAnchor>& a : st->anchors)
      if (a) names.try_emplace(a->id, &a->name);
  }
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    const std::uint64_t id = anchors[i];
    if (id == 0) continue;
    // find_anchor: the story the id names first, then every story in order.
    std::optional<std::pair<StoryId, std::size_t>> found;
    const StoryId guess{id >> detail::AnchorIds::kShift};
    if (const Shared<Story>* s = stories.get(guess); s && *s)
      if (const auto k = record_in(guess, **s, id)) found.emplace(guess, *k);
    if (!found)
      for (const auto& [sid, s] : stories) {
        if (!s) continue;
        if (const auto k = record_in(sid, *s, id)) {
          found.emplace(sid, *k);
          break;
        }
      }
    if (!found) continue;
    const Shared<Story>* holder = stories.get(found->first);
    if (!holder || !*holder) continue;
    const Story& s = **holder;
    Looked& l = look(found->first, s);
    const auto name = names.find(id);
    const std::string* name_of = name == names.end() ? nullptr : name->second;
    if (!paragraphs && l.feed_count < s.paras.size()) {
      // Its paragraph, at most the last one, has a format: values_at reads nothing else of it.
      out[i] = values_at(*this, found->first, s, Para{0, TextRange{0, 0}}, name_of, false);
      continue;
    }
    // paragraph_at, from the line feeds found: those before the character start at or before the place.
    place(s, l);
    const std::size_t p = story::snap(s.text, l.marks[found->second]);
    const auto after = std::lower_bound(l.feeds.begin(), l.feeds.end(), p);
    const auto index = static_cast<std::size_t>(after - l.feeds.begin());
    const std::size_t start = index == 0 ? 0 : l.feeds[index - 1] + 1;
    const std::size_t end = after == l.feeds.end() ? s.text.size() : *after;
    out[i] = values_at(*this, found->first, s, Para{index, TextRange{start, end}}, name_of, paragraphs);
  }
  return out;
}

std::optional<std::uint64_t> Document::paragraph_anchor(StoryId id, std::size_t pos) {
  const Shared<Story>* holder = stories.get(id);
  if (!holder || !*holder) return std::nullopt;
  const Story& s = **holder;
  const Para para = paragraph_at(s, pos);
  const std::string_view bytes = std::string_view(s.text).substr(para.range.start, para.range.end - para.range.start);
  std::string mark;
  utf8::append(mark, story::ANCHOR_MARK);
  if (bytes.size() >= 3 && bytes.starts_with(mark)) {
    const std::size_t k = s.marks_before(story::ANCHOR_MARK, para.range.start);
    if (k < s.anchors.size() && s.anchors[k]) return s.anchors[k]->id;
    return std::nullopt;
  }
  // New anchor ids must not collide with anchors elsewhere in the document.
  const std::uint64_t largest = largest_anchor_outside(id);
  const std::string name = first_chars(xref::clean(bytes), 40);
  return story_mut(id)->insert_anchor(para.range.start, name, largest);
}

std::uint64_t Document::largest_anchor_outside(StoryId skip) const {
  std::uint64_t largest = 0;
  for (const auto& [id, story] : stories) {
    if (!story || id == skip) continue;
    for (const Shared<TextAnchor>& a : story->anchors) {
      if (a) largest = std::max(largest, a->id);
    }
  }
  return largest;
}

std::uint64_t Document::largest_nested_anchor() const {
  std::uint64_t largest = 0;
  // One work list over the stories' notes and cells; nesting past the limit is not looked into, as
  // check() refuses such a story.
  std::vector<std::pair<const Story*, int>> texts;
  const auto push_nested = [&](const Story& s, int depth) {
    if (depth > limits::MAX_NESTING) return;
    for (const auto& [key, table] : s.tables) {
      if (!table) continue;
      for (const Cell& cell : table->cells) texts.emplace_back(&*cell.text, depth);
    }
    for (const auto* notes : {&s.notes, &s.endnotes}) {
      for (const Shared<Footnote>& n : *notes) {
        if (n) texts.emplace_back(&n->text, depth);
      }
    }
  };
  for (const auto& [id, story] : stories) {
    if (story) push_nested(*story, 1);
  }
  while (!texts.empty()) {
    const auto [text, depth] = texts.back();
    texts.pop_back();
    for (const Shared<TextAnchor>& a : text->anchors) {
      if (a) largest = std::max(largest, a->id);
    }
    push_nested(*text, depth + 1);
  }
  return largest;
}

}  // namespace qv
