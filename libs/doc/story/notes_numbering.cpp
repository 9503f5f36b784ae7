// Numbering notes across the document: the reading order of stories, the generated endnote story
// and the first footnote number of each story.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/attrs/numbering.hpp"
#include "doc/detail/rev.hpp"
#include "doc/document.hpp"
#include "doc/story/endnote_start.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"

namespace qv {
namespace {

// The pages of the first frames of many stories, found in one walk over the document spreads
// instead of one item search per story. A frame's page is the one Document::page_of_item gives:
// the first item with that id in the document spreads, depth first, placed by its own bounds.
class FramePages {
 public:
  FramePages(const Document& doc, const std::vector<const Story*>& stories) {
    for (const Story* s : stories) {
      if (s && !s->frames.empty()) pages_.emplace(s->frames.front().value, ReadingKey::kUnplaced);
    }
    std::size_t left = pages_.size();
    std::size_t before = 0;
    for (const Shared<Spread>& spread : doc.spreads) {
      if (left == 0) break;
      if (!spread) continue;
      for (const Shared<Item>& top : spread->items) {
        if (!top) continue;
        top->walk([&](const Item& it) {
          const auto found = pages_.find(it.id.value);
          if (found == pages_.end() || found->second != ReadingKey::kUnplaced) return;
          found->second = before + spread->page_of(it).value_or(0);
          --left;
        });
      }
      before += spread->pages.size();
    }
  }

  ReadingKey key(const Story& s) const {
    if (s.frames.empty()) return ReadingKey{ReadingKey::kUnplaced, s.id};
    const auto found = pages_.find(s.frames.front().value);
    return ReadingKey{found == pages_.end() ? ReadingKey::kUnplaced : found->second, s.id};
  }

 private:
  std::unordered_map<std::uint64_t, std::size_t> pages_;
};

// The footnotes a story numbers: its own and those of its tables' cells, which take their numbers
// among the story's.
std::uint32_t footnotes_numbered(const Story& s) {
  std::size_t n = s.notes.size();
  for (const auto& [key, table] : s.tables) {
    if (!table) continue;
    for (const Cell& cell : table->cells) n += cell.text->notes.size();
  }
  return static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

std::vector<const Story*> all_stories(const Document& doc) {
  std::vector<const Story*> out;
  out.reserve(doc.stories.size());
  for (const auto& [id, story] : doc.stories) {
    if (story) out.push_back(story.get());
  }
  return out;
}

// Sorts stories by reading key; keys are unique, since ids are.
void sort_by_key(std::vector<const Story*>& stories, const FramePages& pages) {
  std::vector<std::pair<ReadingKey, const Story*>> keyed;
  keyed.reserve(stories.size());
  for (const Story* s : stories) keyed.emplace_back(pages.key(*s), s);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i) stories[i] = keyed[i].second;
}

// Appends to the end of a story being generated. Plain text (no line feed and no object marker,
// which is what labels and note texts nearly always are) is appended directly: at the end of a story
// insert_with_raw would extend the last run when the format matches or add one, and nothing else, but
// it finds the paragraph of the position by counting line feeds from the start, which makes a
// story of n notes cost n² to build. Anything else goes through the ordinary edit, so live markers
// make their objects and tables are re-anchored exactly as an edit would.
void append(Story& s, std::string_view piece, const CharFormat& format) {
  if (piece.empty()) return;
  const bool plain = piece.find('\n') == std::string_view::npos && story::find_char(piece, story::TABLE_MARK) ==
                         std::string_view::npos && story::count_char(piece, story::FOOTNOTE_MARK) == 0 &&
                     story::count_char(piece, story::ENDNOTE_MARK) == 0 && !story::has_mark_objects(piece);
  if (!plain) {
    s.insert_with_raw(s.text.size(), piece, format);
    s.fix_tables();
    return;
  }
  s.text.append(piece);
  if (s.chars.empty() || (s.chars.size() == 1 && s.chars[0].len == 0)) {
    s.chars.assign(1, CharRun(format, piece.size()));
  } else if (s.chars.back().format() == format) {
    s.chars.back().len += piece.size();
  } else {
    s.chars.emplace_back(format, piece.size());
  }
  detail::bump_rev(s.rev);
}

// Opens a new last paragraph in `para` (the line feed takes the last run's format, as typing it at
// the end would).
void new_paragraph(Story& s, const ParaFormat& para) {
  if (s.chars.empty() || s.text.empty()) {
    s.insert(s.text.size(), "\n");
  } else {
    s.text.push_back('\n');
    s.chars.back().len += 1;
    s.paras.push_back(para);
    detail::bump_rev(s.rev);
  }
  s.paras.back() = para;
}

}  // namespace

std::string_view debug_name(NoteRestart v) {
  switch (v) {
    case NoteRestart::never: return "Never";
    case NoteRestart::page: return "Page";
    case NoteRestart::spread: return "Spread";
    case NoteRestart::section: return "Section";
  }
  return "?";
}

std::string_view debug_name(AffixIn v) {
  switch (v) {
    case AffixIn::none: return "None";
    case AffixIn::reference: return "Reference";
    case AffixIn::text: return "Text";
    case AffixIn::both: return "Both";
  }
  return "?";
}

std::string FootnoteOptions::label(std::uint32_t n, bool for_text) const {
  std::string number = attrs::format(style, n);
  const bool affixed = affix_in == AffixIn::both || (affix_in == AffixIn::reference && !for_text) ||
                       (affix_in == AffixIn::text && for_text);
  return affixed ? prefix + number + suffix : number;
}

ReadingKey Document::reading_key(const Story& s) const {
  if (s.frames.empty()) return ReadingKey{ReadingKey::kUnplaced, s.id};
  return ReadingKey{page_of_item(s.frames.front()).value_or(ReadingKey::kUnplaced), s.id};
}

std::vector<const Story*> Document::endnote_order() const {
  std::vector<const Story*> out;
  for (const auto& [id, story] : stories) {
    if (story && !story->endnotes.empty()) out.push_back(story.get());
  }
  sort_by_key(out, FramePages(*this, out));
  return out;
}

std::vector<std::pair<StoryId, std::uint64_t>> endnote_starts(const Document& doc) {
  std::vector<std::pair<StoryId, std::uint64_t>> out;
  std::uint64_t n = doc.endnote_options.start_at;
  for (const Story* s : doc.endnote_order()) {
    out.emplace_back(s->id, n);
    n += s->endnotes.size();
  }
  return out;
}

std::uint64_t endnote_start(const Document& doc, StoryId id) {
  for (const auto& [story, n] : endnote_starts(doc))
    if (story == id) return n;
  return doc.endnote_options.start_at;
}

Story Document::endnote_text(StoryId id) const {
  const EndnoteOptions& o = endnote_options;
  ParaFormat heading;
  heading.style = o.heading_style;
  ParaFormat para;
  para.style = o.para_style;
  const CharFormat plain_format;

  Story s = Story::with_text(id, o.heading, heading);
  const std::vector<const Story*> holders = endnote_order();
  // The story is built by appending; sizing its text and paragraphs first spares the copies of a
  // growing buffer (labels are guessed at 12 bytes besides their affixes).
  std::size_t bytes = s.text.size();
  std::size_t notes = 0;
  const std::size_t affixes = o.prefix.size() + o.suffix.size() + o.separator.size() + 12;
  for (const Story* holder : holders) {
    for (const Shared<Footnote>& note : holder->endnotes) {
      if (note) bytes += affixes + note->text.text.size() + 1;
    }
    notes += holder->endnotes.size();
  }
  s.text.reserve(bytes);
  s.paras.reserve(s.paras.size() + notes);
  std::uint32_t n = o.start_at;
  std::string label;
  std::string piece;
  for (const Story* holder : holders) {
    for (const Shared<Footnote>& note : holder->endnotes) {
      if (!note) continue;
      if (!s.text.empty()) {
        new_paragraph(s, para);
      } else {
        s.paras.back() = para;
      }
      label = o.prefix;
      label += attrs::format(o.style, n);
      label += o.suffix;
      label += o.separator;
      append(s, label, plain_format);
      // The note's runs, its paragraphs joined into one. Run ranges are clamped to the text, so a note
      // whose runs do not cover it cannot read past its end.
      const std::string_view t = note->text.text;
      std::size_t start = 0;
      for (const CharRun& run : note->text.chars) {
        const std::size_t from = std::min(start, t.size());
        const std::size_t to = std::min(from + std::min(run.len, t.size() - from), t.size());
        start = from + run.len > from ? from + run.len : t.size();
        piece.assign(t.substr(from, to - from));
        std::replace(piece.begin(), piece.end(), '\n', ' ');
        append(s, piece, run.format());
      }
      ++n;
    }
  }
  return s;
}

void Document::sync_endnote_story() {
  if (!endnote_story) return;
  Shared<Story>* entry = stories.get(*endnote_story);
  if (!entry || !*entry) {
    endnote_story.reset();
    return;
  }
  Story fresh = endnote_text(*endnote_story);
  const Story& old = **entry;
  if (fresh.text == old.text && fresh.paras == old.paras && fresh.chars == old.chars) return;
  // The old story is replaced whole, so it is never copied: a new part takes its place.
  fresh.frames = old.frames;
  fresh.rev = old.rev;
  detail::bump_rev(fresh.rev);
  *entry = share(std::move(fresh));
}

std::uint32_t Document::footnote_start(StoryId id) const {
  const FootnoteOptions& o = footnote_options;
  if (o.restart != NoteRestart::never) return o.start_at;
  const Shared<Story>* found = stories.get(id);
  if (!found || !*found) return o.start_at;
  // Only the pages of stories holding footnotes, and of this one, are looked up.
  std::vector<const Story*> counted;
  for (const auto& [sid, s] : stories) {
    if (s && sid != id && footnotes_numbered(*s) > 0) counted.push_back(s.get());
  }
  counted.push_back(found->get());
  const FramePages pages(*this, counted);
  const ReadingKey key = pages.key(**found);
  counted.pop_back();
  std::uint32_t n = o.start_at;
  for (const Story* s : counted) {
    if (pages.key(*s) < key) n += footnotes_numbered(*s);
  }
  return n;
}

std::vector<std::pair<StoryId, std::uint32_t>> Document::footnote_starts() const {
  const FootnoteOptions& o = footnote_options;
  std::vector<const Story*> all = all_stories(*this);
  std::vector<std::pair<StoryId, std::uint32_t>> out;
  out.reserve(all.size());
  if (o.restart != NoteRestart::never) {
    for (const Story* s : all) out.emplace_back(s->id, o.start_at);
    return out;
  }
  sort_by_key(all, FramePages(*this, all));
  std::uint32_t n = o.start_at;
  for (const Story* s : all) {
    out.emplace_back(s->id, n);
    n += footnotes_numbered(*s);
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

std::vector<const Story*> Document::reading_order() const {
  std::vector<const Story*> all = all_stories(*this);
  sort_by_key(all, FramePages(*this, all));
  return all;
}

std::vector<const Story*> Document::stories_before(StoryId id, const ReadingKey& key) const {
  std::vector<const Story*> all = all_stories(*this);
  const FramePages pages(*this, all);
  std::vector<std::pair<ReadingKey, const Story*>> keyed;
  for (const Story* s : all) {
    if (s->id == id) continue;
    const ReadingKey k = pages.key(*s);
    if (k < key) keyed.emplace_back(k, s);
  }
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const Story*> out;
  out.reserve(keyed.size());
  for (const auto& [k, s] : keyed) out.push_back(s);
  return out;
}

}  // namespace qv
