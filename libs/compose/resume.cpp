// Composing a story again after an edit from where the edit begins, taking the rest of the earlier
// composition over once the layout settles (see recompose_with_db in compose.hpp).
//
// What a paragraph's composition depends on: the run's state at its start (ParagraphStart), its own
// text, format and character runs, the last character of the paragraph before it (a break), the
// records of the anchored objects its markers stand for, the numbers of its endnote markers and of its
// named-list entry, and what the whole run shares (the document, the frames, the options: the same on
// both sides). The paragraphs before the edit keep all of these, so the run resumes with the earlier
// run's state at the first changed paragraph. The paragraphs after the edit keep all but the state,
// so as soon as the resumed run's state at one of them equals the earlier run's at the same
// paragraph, every later paragraph would be set as before: those lines are taken over with their text
// offsets moved by the edit.
//
// The work is the changed paragraphs and those until the state settles, plus bookkeeping that copies
// per-line and per-paragraph records (no shaping or breaking) and compares the texts at memory speed.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "compose/compose.hpp"
#include "compose/detail/resume.hpp"
#include "compose/detail/run.hpp"
#include "doc/document.hpp"
#include "doc/markers.hpp"
#include "doc/story.hpp"
#include "doc/styles.hpp"
#include "fonts/fontdb.hpp"

namespace qv::compose {

namespace detail {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The length of the common start of a and b, compared a block at a time.
std::size_t common_prefix(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  constexpr std::size_t kBlock = 512;
  std::size_t i = 0;
  while (i + kBlock <= n && std::memcmp(a.data() + i, b.data() + i, kBlock) == 0) i += kBlock;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The length of the common end of a and b, at most `limit`.
std::size_t common_suffix(std::string_view a, std::string_view b, std::size_t limit) {
  constexpr std::size_t kBlock = 512;
  std::size_t i = 0;
  while (i + kBlock <= limit &&
         std::memcmp(a.data() + a.size() - i - kBlock, b.data() + b.size() - i - kBlock, kBlock) == 0)
    i += kBlock;
  while (i < limit && a[a.size() - 1 - i] == b[b.size() - 1 - i]) ++i;
  return i;
}

// Attribute sets compare field by field; copies of one set share their storage and are equal at once.
bool same_attrs(const auto& a, const auto& b) { return a.shares_with(b) || a == b; }

bool same_char_format(const CharFormat& a, const CharFormat& b) { return a.style == b.style && same_attrs(a.over, b.over); }

bool same_para_format(const ParaFormat& a, const ParaFormat& b) {
  return a.style == b.style && a.table == b.table && same_attrs(a.para, b.para) && same_attrs(a.chars, b.chars);
}

// How many bytes from the start (runs_prefix) or from the end (runs_suffix) the two run lists give
// the same format, byte for byte.
std::size_t runs_prefix(const std::vector<CharRun>& a, const std::vector<CharRun>& b) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (!same_char_format(a[i], b[i])) return at;
    if (a[i].len != b[i].len) return at + std::min(a[i].len, b[i].len);
    at += a[i].len;
  }
  return at;
}
std::size_t runs_suffix(const std::vector<CharRun>& a, const std::vector<CharRun>& b) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const CharRun& ra = a[a.size() - 1 - i];
    const CharRun& rb = b[b.size() - 1 - i];
    if (!same_char_format(ra, rb)) return at;
    if (ra.len != rb.len) return at + std::min(ra.len, rb.len);
    at += ra.len;
  }
  return at;
}

// The paragraph of `ranges` holding byte `pos` (a line feed belongs to the paragraph it ends).
std::size_t paragraph_of(const std::vector<TextRange>& ranges, std::size_t pos) {
  const auto it = std::lower_bound(ranges.begin(), ranges.end(), pos,
                                   [](const TextRange& r, std::size_t at) { return r.end < at; });
  return std::min<std::size_t>(static_cast<std::size_t>(it - ranges.begin()), ranges.size() - 1);
}

// The first paragraph of `ranges` starting after byte `pos`.
std::size_t first_starting_after(const std::vector<TextRange>& ranges, std::size_t pos) {
  const auto it = std::upper_bound(ranges.begin(), ranges.end(), pos,
                                   [](std::size_t at, const TextRange& r) { return at < r.start; });
  return static_cast<std::size_t>(it - ranges.begin());
}

// The places of `marker` in the new text, from those in the old one: the old places wholly before
// `x0`, the new text's places starting in [x0 − 2, e1), and the old places from `e0` on moved by the
// edit (the texts agree before x0 and from e0 and e1 on).
std::vector<std::size_t> splice_marks(const std::vector<std::size_t>& old, std::string_view text, char32_t marker,
                                      std::size_t x0, std::size_t e0, std::size_t e1) {
  std::vector<std::size_t> out;
  out.reserve(old.size() + 4);
  auto it = old.begin();
  for (; it != old.end() && *it + 3 <= x0; ++it) out.push_back(*it);
  for (std::size_t at = qv::story::find_char(text, marker, x0 < 2 ? 0 : x0 - 2); at != std::string_view::npos && at < e1;
       at = qv::story::find_char(text, marker, at + 3))
    out.push_back(at);
  for (it = std::lower_bound(it, old.end(), e0); it != old.end(); ++it) out.push_back(*it - e0 + e1);
  return out;
}

// The record of the k-th anchored object, or none past the list.
const AnchoredObject* object_at(const Story& story, std::size_t k) {
  return k < story.objects.size() ? story.objects[k].get() : nullptr;
}

bool named_list_paragraph(const styles::Styles& styles, const ParaFormat& format, TextRange range) {
  const styles::ResolvedPara resolved = styles.resolve_para(format.style, format.para, format.chars);
  return resolved.para.list_type == attrs::ListType::numbers && !resolved.para.list_name.empty() &&
         range.start != range.end;
}

}  // namespace

// What the edit changed, in paragraphs.
struct Edit {
  std::size_t first = 0;       // the first paragraph to set again (the same index before and after)
  std::size_t kept_from = 0;   // old paragraphs from here on are unchanged, each `paragraphs` further on
  std::size_t settle_from = 0;  // = kept_from + paragraphs: where the run may take the rest over
  std::int64_t paragraphs = 0;  // paragraph count after − before
  std::uint64_t bytes = 0;      // text length after − before, modulo 2^64
  std::int64_t objects = 0;     // anchored-object markers after − before
};

// Finds what changed between the two stories and gives the run the paragraph ranges, the marker
// places and the named-list numbers of the new one, derived from the old run's record and the edit.
// None when the record does not fit the old story.
std::optional<Edit> find_edit(const Story& s0, const Story& s1, const Resume& old, Run& run) {
  const std::string_view t0 = s0.text, t1 = s1.text;
  const std::vector<TextRange>& r0 = old.ranges;
  const std::size_t n0 = r0.size();
  if (n0 == 0 || r0.back().end != t0.size() || old.starts.empty()) return std::nullopt;

  // Bytes: the texts and their formats agree before x0; from the end, over `tail` bytes, and over
  // `bounded` bytes without reaching back into the start they agree on.
  const std::size_t least = std::min(t0.size(), t1.size());
  const std::size_t x0 = std::min(common_prefix(t0, t1), runs_prefix(s0.chars, s1.chars));
  const std::size_t tail = std::min(common_suffix(t0, t1, least), runs_suffix(s0.chars, s1.chars));
  const std::size_t bounded = std::min(tail, least - std::min(x0, least));
  const std::size_t e0 = t0.size() - bounded, e1 = t1.size() - bounded;

  Edit edit;
  edit.bytes = static_cast<std::uint64_t>(t1.size()) - static_cast<std::uint64_t>(t0.size());
  const bool same_text = t0.size() == t1.size() && common_prefix(t0, t1) == t0.size();

  // The new ranges: the old ones before the edit, those of the changed stretch found in the new
  // text, and the old ones after it, moved.
  std::vector<TextRange>& r1 = run.ranges;
  r1.clear();
  if (same_text) {
    r1 = r0;
  } else {
    const std::size_t k = paragraph_of(r0, x0);
    const std::size_t j = first_starting_after(r0, e0);
    r1.reserve(n0 + 8);
    r1.insert(r1.end(), r0.begin(), r0.begin() + static_cast<std::ptrdiff_t>(k));
    const std::size_t stop = j < n0 ? r0[j].start - 1 - e0 + e1 : t1.size();
    for (std::size_t pos = r0[k].start;;) {
      const std::size_t nl = t1.find('\n', pos);
      if (nl == std::string_view::npos || nl >= stop) {
        r1.push_back({pos, stop});
        break;
      }
      r1.push_back({pos, nl});
      pos = nl + 1;
    }
    for (std::size_t i = j; i < n0; ++i) r1.push_back({r0[i].start - e0 + e1, r0[i].end - e0 + e1});
  }
  const std::size_t n1 = r1.size();
  edit.paragraphs = static_cast<std::int64_t>(n1) - static_cast<std::int64_t>(n0);

  // The first changed paragraph: the one holding the first changed byte, or an earlier one whose
  // format changed.
  std::size_t first = paragraph_of(r0, x0);
  for (std::size_t p = 0; p < first; ++p)
    if (!same_para_format(s0.para_format(p), s1.para_format(p))) {
      first = p;
      break;
    }
  // The old paragraphs from kept_from on are unchanged in their bytes (a line feed before each
  // included) and formats, counted from the end.
  std::size_t kept = std::max<std::size_t>(first_starting_after(r0, t0.size() - tail), 1);
  for (std::size_t i = n0; i-- > kept;) {
    const std::size_t q = static_cast<std::size_t>(static_cast<std::int64_t>(i) + edit.paragraphs);
    if (!same_para_format(s0.para_format(i), s1.para_format(q))) {
      kept = i + 1;
      break;
    }
  }

  // Anchored objects: the k-th marker stands for the k-th record. Markers before the edit keep their
  // numbers, those after it move by the count of markers added; a paragraph whose marker stands for
  // another record now has changed.
  if (!s1.objects.empty()) {
    run.object_marks = splice_marks(old.object_marks, t1, qv::story::OBJECT_MARK, x0, e0, e1);
    edit.objects = static_cast<std::int64_t>(run.object_marks.size()) - static_cast<std::int64_t>(old.object_marks.size());
    const std::vector<std::size_t>& m0 = old.object_marks;
    for (std::size_t i = 0; i < m0.size() && m0[i] + 3 <= x0; ++i)
      if (object_at(s0, i) != object_at(s1, i)) {
        first = std::min(first, paragraph_of(r0, m0[i]));
        break;
      }
    for (std::size_t i = m0.size(); i-- > 0 && m0[i] >= r0[std::min(kept, n0 - 1)].start;) {
      const auto i1 = static_cast<std::int64_t>(i) + edit.objects;
      if (i1 < 0 || object_at(s0, i) != object_at(s1, static_cast<std::size_t>(i1))) {
        kept = std::max(kept, paragraph_of(r0, m0[i]) + 1);
        break;
      }
    }
  }
  // Endnote references are numbered in text order: when markers were added or removed, every one
  // after the edit shows another number.
  if (!s1.endnotes.empty()) {
    run.endnote_marks = splice_marks(old.endnote_marks, t1, qv::story::ENDNOTE_MARK, x0, e0, e1);
    if (run.endnote_marks.size() != old.endnote_marks.size() && !old.endnote_marks.empty())
      kept = std::max(kept, paragraph_of(r0, old.endnote_marks.back()) + 1);
  }
  kept = std::min(kept, n0);

  // Named lists: numbered again over the whole story when any paragraph takes part (their numbers
  // run across the story); a paragraph after the edit whose number changed has changed.
  const styles::Styles& styles = run.document.styles_or_default();
  bool named = old.named_lists;
  const std::size_t changed_end = std::min<std::size_t>(n1, static_cast<std::size_t>(std::max<std::int64_t>(
                                                                 0, static_cast<std::int64_t>(kept) + edit.paragraphs)));
  for (std::size_t p = first; !named && p < changed_end; ++p)
    named = named_list_paragraph(styles, s1.para_format(p), r1[p]);
  if (named) {
    run.derive_list_numbers();
    for (std::size_t i = n0; i-- > kept;) {
      const std::size_t q = static_cast<std::size_t>(static_cast<std::int64_t>(i) + edit.paragraphs);
      if (i >= old.list_numbers.size() || old.list_numbers[i] != run.list_numbers[q]) {
        kept = i + 1;
        break;
      }
    }
  } else {
    run.list_numbers.assign(n1, std::nullopt);
  }

  // The old run may have stopped for want of frames before the edit: it resumes where it stopped.
  edit.first = std::min(first, old.starts.size() - 1);
  edit.kept_from = kept;
  edit.settle_from = static_cast<std::size_t>(static_cast<std::int64_t>(kept) + edit.paragraphs);
  return edit;
}

// The resumed run's view of the earlier composition: whether the layout has settled at a paragraph,
// and taking the rest over when it has.
class Resumed {
 public:
  Resumed(const Story& before_story, const ComposedStory& before, const Resume& old, const Edit& edit)
      : before_story_(before_story), before_(before), old_(old), edit_(edit) {}

  // Seeds the run with the earlier run's paragraphs before the edit: the frames' content up to the
  // state at the first changed paragraph, that state, and the run styles interned by then.
  void seed(Run& run, std::vector<std::uint8_t>& digested) {
    const std::size_t a = edit_.first;
    const ParagraphStart& start = old_.starts[a];
    const Snapshot& snap = start.snapshot;
    const std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(snap.cursor.frame, run.frames.size()));
    for (std::size_t f = 0; f < at; ++f) {
      run.frames[f] = before_.frames[f];
      digested[f] = 1;
    }
    if (at < run.frames.size()) {
      const FrameText& from = before_.frames[at];
      FrameText& into = run.frames[at];
      const std::size_t lines = std::min(snap.lines, from.lines.size());
      into.lines = std::vector<Line>(from.lines.begin(), from.lines.begin() + static_cast<std::ptrdiff_t>(lines));
      into.decos.assign(from.decos.begin(), from.decos.begin() + static_cast<std::ptrdiff_t>(std::min(snap.decos, from.decos.size())));
      into.tables.assign(from.tables.begin(),
                         from.tables.begin() + static_cast<std::ptrdiff_t>(std::min(snap.tables, from.tables.size())));
      for (const PlacedObject& o : from.objects)
        if (o.line < lines) into.objects.push_back(o);
    }
    run.cursor = snap.cursor;
    run.list_counter = snap.list_number;
    for (std::uint32_t s = 0; s < start.styles && s < before_.run_styles.size(); ++s)
      run.style_table.intern(before_.run_styles[s]);
    seeded_styles_ = run.style_table.size();
    run.starts.assign(old_.starts.begin(), old_.starts.begin() + static_cast<std::ptrdiff_t>(a));
    run.para_infos.assign(old_.infos.begin(), old_.infos.begin() + static_cast<std::ptrdiff_t>(std::min(a, old_.infos.size())));
  }

  bool settles(Run& run, std::size_t p) {
    if (p < edit_.settle_from) return false;
    const std::size_t q = static_cast<std::size_t>(static_cast<std::int64_t>(p) - edit_.paragraphs);
    if (q < edit_.kept_from || q >= old_.starts.size()) return false;
    run.cursor.paragraph = p;
    const ParagraphStart& o = old_.starts[q];
    if (!same_state(run, o)) return false;
    if (break_before(run.story.text, run.ranges, p) != break_before(before_story_.text, old_.ranges, q)) return false;
    // The run styles: the earlier run's first ones must be the resumed run's, and either run may have
    // more only when the other's later paragraphs add none.
    const std::size_t have = run.style_table.size(), had = o.styles;
    if (have < had) return false;
    for (std::size_t s = seeded_styles_; s < had; ++s)
      if (!(run.style_table[static_cast<std::uint32_t>(s)] == before_.run_styles[s])) return false;
    if (have > had && before_.run_styles.size() != had) return false;
    take_over(run, p, q, have == had);
    return true;
  }

  std::size_t settled_new() const { return settled_new_; }
  const std::vector<std::uint8_t>& taken_whole() const { return taken_whole_; }

 private:
  // The old index i as it stands in the new run, when the paragraph kept its place or moved with the
  // edit; none for a changed one.
  std::optional<std::uint64_t> moved(std::uint64_t i) const {
    if (i < edit_.first) return i;
    if (i >= edit_.kept_from) return static_cast<std::uint64_t>(static_cast<std::int64_t>(i) + edit_.paragraphs);
    return std::nullopt;
  }

  // Where the frame's text began: the same paragraph before or after the edit, or a changed one on
  // both sides (the frame's first line, which the cursor's frame_start_line names, is what counts).
  bool same_frame_start(std::uint64_t old_index, std::uint64_t new_index) const {
    if (const std::optional<std::uint64_t> at = moved(old_index)) return *at == new_index;
    return new_index >= edit_.first && new_index < edit_.settle_from;
  }

  template <class Key>
  static bool no_limits(const SharedLimits<Key>& t) {
    return !t || t->empty();
  }

  bool same_state(const Run& run, const ParagraphStart& o) const {
    const Cursor& c = run.cursor;
    const Cursor& d = o.snapshot.cursor;
    if (c.frame != d.frame || c.column != d.column || moved(d.paragraph) != c.paragraph ||
        !same_frame_start(d.frame_start_paragraph, c.frame_start_paragraph) || c.frame_start_line != d.frame_start_line ||
        c.band_top != d.band_top || c.band_height != d.band_height || c.band_aux != d.band_aux ||
        c.band_aux2 != d.band_aux2)
      return false;
    if (c.span_carry.has_value() != d.span_carry.has_value()) return false;
    if (c.span_carry) {
      SpanCarry e = *d.span_carry;
      const std::optional<std::uint64_t> at = moved(e.paragraph);
      if (!at) return false;
      e.paragraph = *at;
      if (!(e == *c.span_carry)) return false;
    }
    if (c.split.has_value() != d.split.has_value()) return false;
    if (c.split) {
      SplitRegion e = *d.split;
      const std::optional<std::uint64_t> at = moved(e.paragraph);
      if (!at) return false;
      e.paragraph = *at;
      if (!(e == *c.split)) return false;
    }
    // Limits are keyed by paragraph and written only by balancing, which a resumed run never does.
    if (!no_limits(c.span_limits) || !no_limits(c.split_limits) || !no_limits(d.span_limits) ||
        !no_limits(d.split_limits))
      return false;
    const Snapshot& s = o.snapshot;
    std::size_t lines = 0, decos = 0, tables = 0;
    if (c.frame < run.frames.size()) {
      const FrameText& f = run.frames[c.frame];
      lines = f.lines.size();
      decos = f.decos.size();
      tables = f.tables.size();
    }
    const NotesSnapshot& n = o.notes;
    return lines == s.lines && decos == s.decos && tables == s.tables && run.list_counter == s.list_number &&
           n.scope == NotesSnapshot{}.scope && n.next == 0 && n.placed == 0 && n.composed == 0 && !run.stopped;
  }

  // The old line moved to its place in the new text.
  Line moved_line(const Line& l) const {
    Line out = l;
    out.start += edit_.bytes;
    out.end += edit_.bytes;
    out.paragraph = static_cast<std::uint64_t>(static_cast<std::int64_t>(out.paragraph) + edit_.paragraphs);
    if (out.drop_cap) out.drop_cap->end += edit_.bytes;
    return out;
  }
  PlacedObject moved_object(const PlacedObject& o) const {
    PlacedObject out = o;
    out.index = static_cast<std::uint64_t>(static_cast<std::int64_t>(out.index) + edit_.objects);
    return out;
  }

  // Takes the earlier composition over from old paragraph q on, which stands at p in the new run.
  void take_over(Run& run, std::size_t p, std::size_t q, bool add_styles) {
    const std::size_t at = static_cast<std::size_t>(run.cursor.frame);
    const bool unmoved = edit_.bytes == 0 && edit_.paragraphs == 0 && edit_.objects == 0;
    taken_whole_.assign(run.frames.size(), 0);
    for (std::size_t f = at; f < run.frames.size() && f < before_.frames.size(); ++f) {
      const FrameText& from = before_.frames[f];
      FrameText& into = run.frames[f];
      const std::size_t lines = f == at ? into.lines.size() : 0;
      if (f > at && unmoved) {
        into = from;
        taken_whole_[f] = 1;
        continue;
      }
      into.lines.reserve(from.lines.size());
      for (std::size_t i = lines; i < from.lines.size(); ++i) into.lines.push_back(moved_line(from.lines[i]));
      if (f == at) {
        const std::size_t decos = std::min(into.decos.size(), from.decos.size());
        into.decos.insert(into.decos.end(), from.decos.begin() + static_cast<std::ptrdiff_t>(decos), from.decos.end());
      } else {
        into.decos = from.decos;
      }
      for (const PlacedObject& o : from.objects)
        if (o.line >= lines) into.objects.push_back(moved_object(o));
    }
    run.stopped = old_.stopped;
    run.overset_at = old_.overset_at + edit_.bytes;
    if (add_styles)
      for (std::size_t s = run.style_table.size(); s < before_.run_styles.size(); ++s)
        run.style_table.intern(before_.run_styles[s]);
    // The record of the new composition: the earlier run's states and paragraph places from q on,
    // their paragraph numbers moved.
    // When the resumed run interned styles the earlier one had not, the earlier one's later paragraphs
    // interned none (settles checked): every later state holds the resumed run's count.
    const std::uint32_t styles = static_cast<std::uint32_t>(run.style_table.size());
    const std::uint64_t frame_start = run.cursor.frame_start_paragraph;
    run.starts.reserve(run.starts.size() + (old_.starts.size() - q));
    for (std::size_t i = q; i < old_.starts.size(); ++i) {
      ParagraphStart s = old_.starts[i];
      if (!add_styles) s.styles = styles;
      Cursor& c = s.snapshot.cursor;
      c.paragraph = moved(c.paragraph).value_or(c.paragraph);
      // A frame that began in a changed paragraph began where the resumed run says.
      c.frame_start_paragraph = moved(c.frame_start_paragraph).value_or(frame_start);
      if (c.span_carry) c.span_carry->paragraph = moved(c.span_carry->paragraph).value_or(c.span_carry->paragraph);
      if (c.split) c.split->paragraph = moved(c.split->paragraph).value_or(c.split->paragraph);
      run.starts.push_back(std::move(s));
    }
    run.para_infos.resize(std::min(run.para_infos.size(), p));
    if (q < old_.infos.size())
      run.para_infos.insert(run.para_infos.end(), old_.infos.begin() + static_cast<std::ptrdiff_t>(q), old_.infos.end());
    settled_new_ = p;
  }

  const Story& before_story_;
  const ComposedStory& before_;
  const Resume& old_;
  const Edit edit_;
  std::size_t seeded_styles_ = 0;
  std::size_t settled_new_ = kNone;
  std::vector<std::uint8_t> taken_whole_;
};

bool settles(Resumed& resumed, Run& run, std::size_t p) { return resumed.settles(run, p); }

}  // namespace detail

ComposedStory recompose_with_db(const Document& document, const Story& story, const std::vector<FrameSpec>& specs,
                                const ComposeOptions& options, const fonts::FontDb& database,
                                const Story& before_story, const ComposedStory& before) {
  using namespace detail;
  const Resume* old = before.resume.held.get();
  const auto holds_placed = [](const ComposedStory& c) {
    return std::any_of(c.frames.begin(), c.frames.end(),
                       [](const FrameText& f) { return !f.tables.empty() || !f.notes.empty(); });
  };
  const bool fits = old && old->resumable && old->specs && *old->specs == specs && old->options == options &&
                    old->direction == story.direction && before.story == before_story.id &&
                    before.text_len == before_story.text.size() && story.id == before_story.id &&
                    before.frames.size() == specs.size() && story.endnotes.empty() == before_story.endnotes.empty() &&
                    story.objects.empty() == before_story.objects.empty() && !holds_placed(before);
  if (!fits) return compose_with_db(document, story, specs, options, database);

  Run run(document, story, specs, options, database, false);
  const std::optional<Edit> edit = find_edit(before_story, story, *old, run);
  if (!edit) return compose_with_db(document, story, specs, options, database);
  run.size_paragraph_lists();

  std::vector<std::uint8_t> digested(run.frames.size(), 0);
  Resumed resumed(before_story, before, *old, *edit);
  resumed.seed(run, digested);
  const LoopEnd end = compose_paragraphs(run, edit->first, &resumed);
  if (end == LoopEnd::abandoned) return compose_with_db(document, story, specs, options, database);
  if (end == LoopEnd::settled) {
    const std::vector<std::uint8_t>& whole = resumed.taken_whole();
    for (std::size_t f = 0; f < digested.size() && f < whole.size(); ++f)
      if (whole[f]) digested[f] = 1;
  }
  RunOrigin origin;
  origin.resumed_at = edit->first;
  if (end == LoopEnd::settled) origin.settled_at = resumed.settled_new();
  return end_run(run, old->specs, digested, origin);
}

CompositionWork composition_work(const ComposedStory& composed) {
  CompositionWork out;
  const detail::Resume* r = composed.resume.held.get();
  if (!r) return out;
  out.paragraphs_set = r->paragraphs_set;
  out.resumed_at = r->resumed_at;
  out.settled_at = r->settled_at;
  out.kept_bytes = sizeof(detail::Resume) + r->ranges.capacity() * sizeof(TextRange) +
                   (r->endnote_marks.capacity() + r->object_marks.capacity()) * sizeof(std::size_t) +
                   r->list_numbers.capacity() * sizeof(std::optional<std::uint32_t>) +
                   r->starts.capacity() * sizeof(detail::ParagraphStart) +
                   r->infos.capacity() * sizeof(detail::ParaInfo);
  return out;
}

}  // namespace qv::compose
