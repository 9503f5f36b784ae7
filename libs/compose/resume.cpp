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
// The work is the changed paragraphs and those until the state settles, plus bookkeeping whose cost
// goes by the frames and paragraphs at the edit, not by the story's length: the frames before the
// paragraph before the edit and those after the settling one are the earlier composition's, shared
// (FrameList, those after moved on read), the run makes only the frames it reaches (RunFrames), the
// paragraph ranges and the per-paragraph record share the earlier ones' slices before and after the
// edit (SharedSlices), and the texts are compared at memory speed.
//
// The file in order: common prefixes and suffixes of the text, the runs and the marks; the frame
// comparisons that decide what can be taken over; the kept paragraphs and their records
// (KeptParagraph, ParagraphRecords with its Reader and Builder); finding the edit (find_edit); the
// resumed composition that takes the earlier layout over once it settles (Resumed); and the entry
// points settles and earlier_lines.
#include <algorithm>
#include <bit>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include "base/utf8.hpp"
#include "compose/compose.hpp"
#include "compose/detail/resume.hpp"
#include "compose/detail/run.hpp"
#include "compose/detail/unfinished.hpp"
#include "compose/shaper.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/limits.hpp"
#include "doc/tables/table.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/story/variable_marks.hpp"
#include "fonts/fontdb.hpp"

namespace qv::compose {

namespace detail {

namespace {

// How many paragraphs past the first place it could settle a resumed run sets before it shapes the
// rest ahead as a whole composition would.
constexpr std::size_t kShapeAheadAfter = 8;
// How many frame shifts one resumed run tries to take the rest over at (each costs a comparison of
// the frames the rest used).
constexpr std::size_t kShiftsTried = 8;

constexpr std::size_t kNoParagraph = static_cast<std::size_t>(-1);

// The length of the common start of a and b, compared a block at a time.
std::size_t common_prefix(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  constexpr std::size_t kBlock = 4096;
  std::size_t i = 0;
  while (i + kBlock <= n && std::memcmp(a.data() + i, b.data() + i, kBlock) == 0) i += kBlock;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The length of the common end of a and b, at most `limit`.
std::size_t common_suffix(std::string_view a, std::string_view b, std::size_t limit) {
  constexpr std::size_t kBlock = 4096;
  std::size_t i = 0;
  while (i + kBlock <= limit &&
         std::memcmp(a.data() + a.size() - i - kBlock, b.data() + b.size() - i - kBlock, kBlock) == 0)
    i += kBlock;
  while (i < limit && a[a.size() - 1 - i] == b[b.size() - 1 - i]) ++i;
  return i;
}

// Whether paragraph p of s0 and paragraph q of s1 have the same format; the formats are read in place
// (Story::para_format's stand-ins for a story short of formats only past the list's end).
bool same_format_at(const Story& s0, std::size_t p, const Story& s1, std::size_t q) {
  if (p < s0.paras.size() && q < s1.paras.size()) return same_para_format(s0.paras[p], s1.paras[q]);
  return same_para_format(s0.para_format(p), s1.para_format(q));
}

// How many bytes from the start (runs_prefix) or from the end (runs_suffix) the two run lists give
// the same format, byte for byte. runs_prefix also gives the place of the first run that differs (or
// of the shorter list's end): the runs before it are alike, so it is a place in either list.
std::pair<std::size_t, shape::RunPlace> runs_prefix(const std::vector<CharRun>& a, const std::vector<CharRun>& b) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (!same_char_format(a[i], b[i])) return {at, {i, at}};
    if (a[i].len != b[i].len) return {at + std::min(a[i].len, b[i].len), {i, at}};
    at += a[i].len;
  }
  return {at, {std::min(a.size(), b.size()), at}};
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

// The first index below n for which `holds` is true, `holds` being false and then true (n when it
// never is).
template <class Holds>
std::size_t first_index(std::size_t n, Holds&& holds) {
  std::size_t lo = 0;
  while (n > 0) {
    const std::size_t half = n / 2;
    if (holds(lo + half)) {
      n = half;
    } else {
      lo += half + 1;
      n -= half + 1;
    }
  }
  return lo;
}

// The paragraph of `ranges` holding byte `pos` (a line feed belongs to the paragraph it ends).
std::size_t paragraph_of(const ParagraphRanges& ranges, std::size_t pos) {
  return std::min<std::size_t>(first_index(ranges.size(), [&](std::size_t i) { return !(ranges[i].end < pos); }),
                               ranges.size() - 1);
}

// The first paragraph of `ranges` starting after byte `pos`.
std::size_t first_starting_after(const ParagraphRanges& ranges, std::size_t pos) {
  return first_index(ranges.size(), [&](std::size_t i) { return pos < ranges[i].start; });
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
  // A marker starting before e1 ends by e1 + 2: the search stops there, not at the text's end, so
  // that an edit far from the story's end reads only the bytes it changed.
  const std::string_view changed = text.substr(0, std::min(text.size(), e1 + 2));
  for (std::size_t at = qv::story::find_char(changed, marker, x0 < 2 ? 0 : x0 - 2); at != std::string_view::npos && at < e1;
       at = qv::story::find_char(changed, marker, at + 3))
    out.push_back(at);
  for (it = std::lower_bound(it, old.end(), e0); it != old.end(); ++it) out.push_back(*it - e0 + e1);
  return out;
}

// The byte offsets of `marker` in `text`, in order.
std::vector<std::size_t> marks_of_text(std::string_view text, char32_t marker) {
  std::vector<std::size_t> out;
  for (std::size_t at = qv::story::find_char(text, marker); at != std::string_view::npos;
       at = qv::story::find_char(text, marker, at + 3))
    out.push_back(at);
  return out;
}

// The record of the k-th anchored object, or none past the list.
const AnchoredObject* object_at(const Story& story, std::size_t k) {
  return k < story.objects.size() ? story.objects[k].get() : nullptr;
}

// Whether a paragraph prepared in frame a is prepared as in frame b: both are vertical or neither,
// and their baseline grids have the same step (what a prepared paragraph's key reads of its frame).
bool prepares_alike(const FrameSpec& a, const FrameSpec& b) {
  if (a.vertical != b.vertical || a.baseline_grid.has_value() != b.baseline_grid.has_value()) return false;
  return !a.baseline_grid || a.baseline_grid->increment == b.baseline_grid->increment;
}

// Whether paragraphs set in frame a come out as in frame b but for the frame's id, its page and that
// page's name: every other value of the specs is the same.
bool composes_alike(const FrameSpec& a, const FrameSpec& b) {
  FrameSpec c = b;
  c.frame = a.frame;
  c.page_index = a.page_index;
  c.page_name = a.page_name;
  return c == a;
}

bool named_list_paragraph(const styles::Styles& styles, const ParaFormat& format, TextRange range) {
  const styles::ResolvedPara resolved = styles.resolve_para(format.style, format.para, format.chars);
  return resolved.para.list_type == attrs::ListType::numbers && !resolved.para.list_name.empty() &&
         range.start != range.end;
}

// Whether paragraph p of `story` splits its column, as far as its format says.
bool splits_column(const styles::Styles& styles, const Story& story, std::size_t p) {
  const ParaFormat& format = story.para_format(p);
  return styles.resolve_para(format.style, format.para, format.chars).para.span_columns.kind ==
         attrs::SpanColumns::Kind::split;
}

// An entry with its frames moved on, its style count raised, its count of footnotes assigned moved
// on and its counts of corrections raised, as a piece holds it.
KeptParagraph adjusted(KeptParagraph k, std::uint64_t frames, std::uint32_t styles, std::uint32_t notes,
                       const ParagraphRecords::Corrections& corrections) {
  corrections.add_to(k.arrival);
  k.notes.placed += notes;
  k.info.start_frame += frames;
  k.info.end_frame += frames;
  k.head.frame += frames;
  k.head.end_frame += frames;
  k.styles = std::max(k.styles, styles);
  k.arrival.first_styles = std::max(k.arrival.first_styles, styles);
  return k;
}

}  // namespace

std::shared_ptr<const CursorRare> CursorRare::of(const Cursor& c) {
  CursorRare r{c.span_carry, c.split, held(c.span_limits), held(c.split_limits)};
  if (!r.span_carry && !r.split && !r.span_limits && !r.split_limits) return nullptr;
  return std::make_shared<const CursorRare>(std::move(r));
}

KeptParagraph::KeptParagraph(std::size_t p, ParagraphStart&& from, ParaInfo&& where)
    : KeptParagraph(from.snapshot.cursor, CursorRare::of(from.snapshot.cursor),
                    {from.snapshot.lines, from.snapshot.decos, from.snapshot.tables, from.snapshot.shades},
                    from.snapshot.list_number, from.notes, from.styles, from.arrival) {
  info = std::move(where);
  Limitless none;
  seal(p, none);
}

void KeptParagraph::seal(std::size_t p, Limitless& limitless) {
  // The paragraph numbers counted back from p, no limit tables.
  paragraph = p - paragraph;
  frame_start_paragraph = p - frame_start_paragraph;
  if (rare) {
    const CursorRare& r = *rare;
    if (r.span_carry) carry_paragraph = p - r.span_carry->paragraph;
    if (r.split) split_paragraph = p - r.split->paragraph;
    if (r.span_limits || r.split_limits) {
      if (limitless.from != rare) {
        limitless.from = rare;
        limitless.to = r.span_carry || r.split ? std::make_shared<const CursorRare>(CursorRare{r.span_carry, r.split, {}, {}})
                                               : nullptr;
      }
      rare = limitless.to;
    }
  }
  head.prepared = std::move(info.prepared);  // the info's own is left null
  head.end_frame = info.end_frame;
  head.count = info.lines;
}

Cursor KeptParagraph::taken() const {
  Cursor c;
  c.frame = head.frame;
  c.column = head.column;
  c.paragraph = paragraph;
  c.frame_start_paragraph = frame_start_paragraph;
  c.frame_start_line = head.frame_start_line;
  c.band_top = head.band_top;
  c.band_height = head.band_height;
  c.band_aux = head.band_aux;
  c.band_aux2 = head.band_aux2;
  c.region_deepest = region_deepest;
  if (rare) {
    c.span_carry = rare->span_carry;
    c.split = rare->split;
    c.span_limits = rare->span_limits;
    c.split_limits = rare->split_limits;
  }
  return c;
}

Cursor KeptParagraph::at(std::size_t p) const {
  Cursor c = taken();
  c.paragraph = p - c.paragraph;
  c.frame_start_paragraph = p - c.frame_start_paragraph;
  if (c.span_carry) c.span_carry->paragraph = p - carry_paragraph;
  if (c.split) c.split->paragraph = p - split_paragraph;
  return c;
}

KeptParagraph ParagraphRecords::Shift::apply(KeptParagraph k) const {
  return adjusted(std::move(k), frames, styles, notes, corrections);
}

ParagraphStart ParagraphRecords::start(std::size_t p) const {
  const Entries::Held held = entries_.held(p);
  const KeptParagraph& k = held.entry;
  const KeptParagraph::Head& h = k.head;
  ParagraphStart out{Snapshot{k.at(p), h.lines, h.decos, h.tables, h.shades, h.list_number}, k.notes,
                     std::max(k.styles, held.shift.styles), k.arrival};
  out.arrival.first_styles = std::max(out.arrival.first_styles, held.shift.styles);
  held.shift.corrections.add_to(out.arrival);
  out.snapshot.cursor.frame += held.shift.frames;
  out.notes.placed += held.shift.notes;
  return out;
}

ParaInfo ParagraphRecords::info(std::size_t p) const {
  ParaInfo out = placement(p);
  out.prepared = entries_.held(p).entry.head.prepared;
  return out;
}

ParaInfo ParagraphRecords::placement(std::size_t p) const { return Reader(*this).placement(p); }

ParaInfo ParagraphRecords::Reader::placement(std::size_t p) const {
  // The entry's own info holds no preparation (its head does): copied, it counts no holder.
  const InPlace here = in_place(p);
  ParaInfo out = here.info;
  out.start_frame = here.start_frame;
  out.end_frame = here.end_frame;
  return out;
}

bool ParagraphRecords::may_start_as(std::size_t p, const Cursor& c, const Lengths& lengths) const {
  return Reader(*this).may_start_as(p, c, [&] { return lengths; });
}

ParagraphRecords::Lines ParagraphRecords::lines(std::size_t p) const { return Reader(*this).lines(p); }

const std::shared_ptr<const CachedParagraph>& ParagraphRecords::prepared(std::size_t p) const {
  return Reader(*this).prepared(p);
}

ParagraphRecords::Placed ParagraphRecords::placed(std::size_t p) const { return Reader(*this).placed(p); }

ParagraphRecords::Lines ParagraphRecords::Reader::lines(std::size_t p) const { return placed(p).lines; }

const std::shared_ptr<const CachedParagraph>& ParagraphRecords::Reader::prepared(std::size_t p) const {
  return entries_.held(p).entry.head.prepared;
}

ParagraphRecords::Placed ParagraphRecords::Reader::placed(std::size_t p) const {
  const Entries::Held held = entries_.held(p);
  const KeptParagraph::Head& h = held.entry.head;
  return {{h.frame + held.shift.frames, h.lines, h.end_frame + held.shift.frames, h.count}, h.prepared.get()};
}

void ParagraphRecords::Builder::add(std::size_t p, ParagraphStart&& start, ParaInfo&& info) {
  out_.emplace(p, std::move(start), std::move(info));
}

void ParagraphRecords::Builder::adopt(std::vector<KeptParagraph>&& entries) { out_.adopt(std::move(entries)); }

void ParagraphRecords::Builder::take(const ParagraphRecords& old, std::size_t from, std::size_t to,
                                     std::uint64_t frames, std::uint32_t styles, std::uint32_t notes,
                                     const Corrections& corrections) {
  out_.take(old.entries_, from, to, Shift{frames, styles, notes, corrections});
}

ParagraphRecords ParagraphRecords::Builder::finish() {
  ParagraphRecords out;
  out.entries_ = out_.finish();
  return out;
}

namespace {

// The number of paragraph i in its named list, none past the list (which is empty without named lists).
std::optional<std::uint32_t> number_at(const std::vector<std::optional<std::uint32_t>>& numbers, std::size_t i) {
  return i < numbers.size() ? numbers[i] : std::nullopt;
}

}  // namespace

// The earlier story's text as it was composed: the text it reads, or, when that was written in place
// since (`written`: `inserted` bytes at `at` of what it reads now stand for the `removed` bytes it
// held), what it reads with that stretch taken back. Only the bytes outside the stretch are read.
struct BeforeText {
  std::string_view now;
  const TextReplaced* written = nullptr;

  std::size_t size() const { return written ? now.size() - written->inserted + written->removed : now.size(); }
  // Bytes [from, to) of the text as composed (to <= size()), where they lie wholly before or after
  // the stretch written; none when they reach into it.
  std::optional<std::string_view> bytes(std::size_t from, std::size_t to) const {
    if (!written || to <= written->at) return now.substr(from, to - from);
    if (from < written->at + written->removed) return std::nullopt;
    return now.substr(from - written->removed + written->inserted, to - from);
  }
};

// break_before in the earlier text as composed; none when the bytes it reads were written over since.
std::optional<attrs::StartParagraph> earlier_break_before(const BeforeText& text, const ParagraphRanges::Reader& ranges,
                                                  std::size_t p) {
  if (!text.written) return break_before(text.now, ranges, p);
  if (p == 0 || p > ranges.size()) return attrs::StartParagraph::anywhere;
  const TextRange prev = ranges[p - 1];
  if (prev.end - prev.start < 3 || prev.end > text.size()) return attrs::StartParagraph::anywhere;
  const std::optional<std::string_view> last = text.bytes(prev.end - 3, prev.end);
  if (!last) return std::nullopt;
  return break_after(*last, TextRange{0, 3});
}

// What the edit changed, in paragraphs.
struct Edit {
  std::size_t first = 0;       // the first paragraph to set again (the same index before and after)
  std::size_t kept_from = 0;   // old paragraphs from here on are unchanged, each `paragraphs` further on
  std::size_t settle_from = 0;  // = kept_from + paragraphs: where the run may take the rest over
  std::int64_t paragraphs = 0;  // paragraph count after − before
  std::uint64_t bytes = 0;      // text length after − before, modulo 2^64
  std::int64_t objects = 0;     // anchored-object markers after − before
  // The new text and its runs agree with the old ones from here on, `bytes` further on.
  std::uint64_t same_from = 0;
  // Where the resumed run begins: `first`, or an earlier paragraph whose state the text from `first`
  // on did not decide (resume_point), when the edit may change a correction made before it.
  std::size_t resume_at = 0;
  // The changed paragraphs span or split the columns as often before as after: the balancing budgets
  // are the earlier run's.
  bool same_budgets = true;
  // Footnote reference markers after − before, and how many of the old ones lie wholly before the
  // edit's bytes and from their end on (each of those stands where it stood, moved with the text).
  std::int64_t notes = 0;
  std::size_t notes_before = 0;
  std::size_t notes_after = 0;
};

// Finds what changed between the two stories and gives the run the paragraph ranges, the marker
// places and the named-list numbers of the new one, derived from the old run's record and the edit.
// None when the record does not fit the old story, or the run cannot resume at the first changed
// paragraph. The old story's text is `t0`, which only the journal can compare when it was written over
// since.
std::optional<Edit> find_edit(const Story& s0, const BeforeText& t0, const Story& s1, const Resume& old, Run& run,
                              bool journal = true) {
  const std::string_view t1 = s1.text;
  const ParagraphRanges& r0 = old.ranges;
  const std::size_t n0 = r0.size();
  if (n0 == 0 || r0.back().end != t0.size() || old.paragraphs.size() == 0) return std::nullopt;

  // Bytes: the texts and their formats agree before x0; from the end, over `tail` bytes, and over
  // `bounded` bytes without reaching back into the start they agree on. The new story's journal
  // says so when it holds the edits from the old story's state on, with the formats one per
  // paragraph in both; else the texts, runs and formats are compared.
  const std::size_t least = std::min(t0.size(), t1.size());
  std::optional<StoryChange> known;
  if (journal && s0.paras.size() == n0) known = s1.changes_since(s0.state());
  if (!known && t0.written) return std::nullopt;
  std::size_t same_start = 0, x0 = 0, tail = 0;
  if (known) {
    same_start = std::min(known->prefix, least);
    x0 = same_start;
    tail = std::min(known->suffix, least);
    run.runs_at = {known->runs_before, known->runs_bytes};
  } else {
    const auto [same_runs, runs_differ] = runs_prefix(s0.chars, s1.chars);
    same_start = common_prefix(t0.now, t1);
    x0 = std::min(same_start, same_runs);
    // The run's walks over the runs start at the edit, not at the story's start.
    run.runs_at = runs_differ;
    tail = std::min(common_suffix(t0.now, t1, least), runs_suffix(s0.chars, s1.chars));
  }
  const std::size_t bounded = std::min(tail, least - std::min(x0, least));
  const std::size_t e0 = t0.size() - bounded, e1 = t1.size() - bounded;

  Edit edit;
  edit.bytes = static_cast<std::uint64_t>(t1.size()) - static_cast<std::uint64_t>(t0.size());
  edit.same_from = e1;
  const bool same_text = t0.size() == t1.size() && same_start == t0.size();

  // The new ranges: the old ones before the edit, those of the changed stretch found in the new
  // text, and the old ones after it, moved.
  if (same_text) {
    run.ranges = r0;
  } else {
    const std::size_t k = paragraph_of(r0, x0);
    const std::size_t j = first_starting_after(r0, e0);
    ParagraphRanges::Builder r1;
    r1.take(r0, 0, k, {});
    const std::size_t stop = j < n0 ? r0[j].start - 1 - e0 + e1 : t1.size();
    for (std::size_t pos = r0[k].start;;) {
      const std::size_t nl = t1.find('\n', pos);
      if (nl == std::string_view::npos || nl >= stop) {
        r1.add({pos, stop});
        break;
      }
      r1.add({pos, nl});
      pos = nl + 1;
    }
    r1.take(r0, j, n0, {static_cast<std::uint64_t>(e1) - static_cast<std::uint64_t>(e0)});
    run.ranges = r1.finish();
  }
  const ParagraphRanges& r1 = run.ranges;
  const std::size_t n1 = r1.size();
  // The journal's word on the formats holds for one format per paragraph.
  if (known && s1.paras.size() != n1) return t0.written ? std::nullopt : find_edit(s0, t0, s1, old, run, false);
  edit.paragraphs = static_cast<std::int64_t>(n1) - static_cast<std::int64_t>(n0);

  // The first changed paragraph: the one holding the first changed byte, or an earlier one whose
  // format changed (which the journal rules out).
  std::size_t first = paragraph_of(r0, x0);
  if (!known)
    for (std::size_t p = 0; p < first; ++p)
      if (!same_format_at(s0, p, s1, p)) {
        first = p;
        break;
      }
  // The old paragraphs from kept_from on are unchanged in their bytes (a line feed before each
  // included) and formats, counted from the end.
  std::size_t kept = std::max<std::size_t>(first_starting_after(r0, t0.size() - tail), 1);
  if (!known)
    for (std::size_t i = n0; i-- > kept;) {
      const std::size_t q = static_cast<std::size_t>(static_cast<std::int64_t>(i) + edit.paragraphs);
      if (!same_format_at(s0, i, s1, q)) {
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
  // Tables: a table paragraph whose table record was replaced (a cell edited, a row added) has
  // changed, though its text and format have not. With the text, runs and formats all as they were
  // (the stretch found above is then the last paragraph, the one place a format could differ unseen),
  // the paragraphs found here (tables, and cross-references below) are all that changed.
  bool untouched = same_text && x0 == t0.size() && first + 1 == n0 && same_format_at(s0, n0 - 1, s1, n0 - 1);
  const auto changed = [&](std::size_t p) {
    first = untouched ? p : std::min(first, p);
    kept = untouched ? p + 1 : std::max(kept, p + 1);
    untouched = false;
  };
  for (const auto& [key, table] : s0.tables) {
    const auto now = s1.tables.find(key);
    if (now != s1.tables.end() && now->second == table) continue;
    for (std::size_t p = 0; p < n0; ++p)
      if (s0.para_format(p).table == key) {
        changed(p);
        break;
      }
  }
  // Cross-references: a paragraph whose references read otherwise now (their targets moved to
  // other pages, their target paragraphs were edited, the formats changed) has changed. The k-th
  // marker stands for the k-th record; markers before the edit keep their numbers, those after it
  // are matched from the end.
  if (!s0.xrefs.empty() || !s1.xrefs.empty()) {
    // The markers' places as the paragraphs' and the objects': spliced from the old run's, which it
    // found when its story had references.
    if (!s1.xrefs.empty())
      run.xref_marks = s0.xrefs.empty() ? marks_of_text(t1, qv::story::XREF_MARK)
                                        : splice_marks(old.xref_marks, t1, qv::story::XREF_MARK, x0, e0, e1);
    const std::vector<std::size_t>& m0 = old.xref_marks;
    const std::vector<std::size_t>& m1 = run.xref_marks;
    const std::vector<std::string>& was = old.xref_texts;
    const std::vector<std::string>& now = run.xref_texts;
    const auto text_of = [](const std::vector<std::string>& texts, std::size_t k) -> const std::string* {
      return k < texts.size() ? &texts[k] : nullptr;
    };
    const auto differ = [&](std::size_t i, std::size_t j) {
      const std::string* a = text_of(was, i);
      const std::string* b = text_of(now, j);
      return !a || !b || *a != *b;
    };
    for (std::size_t i = 0; i < m0.size() && m0[i] + 3 <= x0; ++i)
      if (i >= m1.size() || differ(i, i)) changed(paragraph_of(r0, m0[i]));
    for (std::size_t i = m0.size(), j = m1.size(); i-- > 0 && m0[i] >= e0;) {
      if (j == 0 || m1[j - 1] < e1) {
        changed(paragraph_of(r0, m0[i]));
        continue;
      }
      --j;
      if (differ(i, j)) changed(paragraph_of(r0, m0[i]));
    }
  }
  // Footnotes: the k-th reference marker stands for the k-th record, and they are numbered in text
  // order. Markers before the edit keep their indexes, those after it move by the markers added; a
  // paragraph whose reference stands for another record now (a note's text edited) has changed, so
  // that the frame holding it is set again. Every record not taken as it was must compose alike on
  // every page, as the earlier ones did (Kept::page_free), else the story is composed whole.
  if (old.notes) {
    const notes::Kept& was = *old.notes;
    const std::vector<std::size_t>& m0 = was.refs;
    std::vector<std::size_t> refs = splice_marks(m0, t1, qv::story::FOOTNOTE_MARK, x0, e0, e1);
    if (m0.size() != s0.notes.size() || refs.size() != s1.notes.size()) return std::nullopt;
    const std::size_t before =
        static_cast<std::size_t>(std::partition_point(m0.begin(), m0.end(), [&](std::size_t m) { return m + 3 <= x0; }) -
                                 m0.begin());
    const std::size_t after = static_cast<std::size_t>(m0.end() - std::lower_bound(m0.begin(), m0.end(), e0));
    if (before + after > m0.size() || before + after > refs.size()) return std::nullopt;
    edit.notes = static_cast<std::int64_t>(refs.size()) - static_cast<std::int64_t>(m0.size());
    edit.notes_before = before;
    edit.notes_after = after;
    for (std::size_t i = 0; i < before; ++i)
      if (s0.notes[i] != s1.notes[i]) changed(paragraph_of(r0, m0[i]));
    for (std::size_t i = m0.size() - after; i < m0.size(); ++i)
      if (s0.notes[i] != s1.notes[i - m0.size() + refs.size()]) changed(paragraph_of(r0, m0[i]));
    for (std::size_t k = 0; k < refs.size(); ++k) {
      const bool same = k < before ? s0.notes[k] == s1.notes[k]
                        : k >= refs.size() - after ? s0.notes[k - refs.size() + m0.size()] == s1.notes[k]
                                                   : false;
      if (!same && (!s1.notes[k] || !notes::same_on_every_page(run.document, *s1.notes[k]))) return std::nullopt;
    }
    run.notes = notes::Notes::of_markers(run.document, s1, std::move(refs), run.cells_noteless.value_or(false));
    // The cells' footnotes are taken as the earlier run numbered and placed them, so they must be the
    // same records from the same cells (an edit of a cell's note sets the story whole).
    if (!run.notes.same_cells(was)) return std::nullopt;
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
      if (number_at(old.list_numbers, i) != number_at(run.list_numbers, q)) {
        kept = i + 1;
        break;
      }
    }
  } else {
    run.list_numbers.clear();
  }

  // The old run may have stopped for want of frames before the edit: it resumes where it stopped.
  edit.first = std::min(first, old.paragraphs.size() - 1);
  edit.resume_at = edit.first;
  edit.kept_from = kept;
  edit.settle_from = static_cast<std::size_t>(static_cast<std::int64_t>(kept) + edit.paragraphs);
  // The budgets: from the whole story where the named lists were numbered again, else from the
  // changed paragraphs on either side.
  if (named) {
    edit.same_budgets = run.span_budget == old.span_budget && run.split_budget == old.split_budget;
  } else {
    std::int64_t spans = 0, splits = 0;
    const auto count = [&](const Story& s, std::size_t from, std::size_t to, std::int64_t sign) {
      // Neighbouring paragraphs mostly share a format: resolved once for them.
      const ParaFormat* last = nullptr;
      attrs::SpanColumns::Kind kind = attrs::SpanColumns::Kind::single;
      for (std::size_t p = from; p < to; ++p) {
        const ParaFormat& f = s.para_format(p);
        if (!last || !(f == *last)) {
          kind = styles.resolve_para(f.style, f.para, f.chars).para.span_columns.kind;
          last = &f;
        }
        if (kind == attrs::SpanColumns::Kind::span) spans += sign;
        if (kind == attrs::SpanColumns::Kind::split) splits += sign;
      }
    };
    count(s0, first, std::min(kept, n0), -1);
    count(s1, first, std::min(edit.settle_from, n1), 1);
    edit.same_budgets = spans == 0 && splits == 0;
    run.span_budget = old.span_budget;
    run.split_budget = old.split_budget;
  }
  return edit;
}

// What find_edit found and gave the run it was found for: a run that begins again after that one takes
// the same instead of finding the edit again. The lists derived from the whole story (paragraph
// ranges, marker places, named-list numbers) stay with the run they were found for, which only reads
// them, and are copied here only when it gives up and another begins (keep_lists): beginning again is
// rare, and a resume should not copy them for it every time.
struct FoundEdit {
  Edit edit;
  shape::RunPlace runs_at;
  std::uint64_t span_budget = 0;
  std::uint64_t split_budget = 0;
  ParagraphRanges ranges;
  std::vector<std::size_t> endnote_marks;
  std::vector<std::size_t> object_marks;
  std::vector<std::size_t> xref_marks;
  std::vector<std::optional<std::uint32_t>> list_numbers;
  std::vector<std::size_t> note_refs;
  bool holds_notes = false;  // the run set footnotes (its own or its cells')

  FoundEdit(const Edit& found, const Run& run)
      : edit(found), runs_at(run.runs_at), span_budget(run.span_budget), split_budget(run.split_budget) {}

  // Before `run`, which was given what was found, goes: its lists, for the next run. Copied, not
  // moved: the threads shaping ahead for it may read them until it has ended.
  void keep_lists(const Run& run) {
    ranges = run.ranges;
    endnote_marks = run.endnote_marks;
    object_marks = run.object_marks;
    xref_marks = run.xref_marks;
    list_numbers = run.list_numbers;
    note_refs = run.notes.refs;
    holds_notes = run.notes.active();
  }

  // The next run takes what was found, the lists kept for it moved in.
  void give(Run& run) {
    run.ranges = std::move(ranges);
    run.endnote_marks = std::move(endnote_marks);
    run.object_marks = std::move(object_marks);
    run.xref_marks = std::move(xref_marks);
    run.list_numbers = std::move(list_numbers);
    if (holds_notes)
      run.notes = notes::Notes::of_markers(run.document, run.story, std::move(note_refs), run.cells_noteless.value_or(false));
    run.runs_at = runs_at;
    run.span_budget = span_budget;
    run.split_budget = split_budget;
  }
};

// How far back a resumed run looks for a paragraph to begin at.
constexpr std::size_t kBeginWithin = 256;

// The paragraph a resumed run may begin at, for an edit whose first changed paragraph is `first`: the
// latest at or before `from` whose first arrival may begin a run (Arrival::begins) and had started no
// paragraph from `first` on, nor the one before it: that one reads whether `first` goes on with a
// split region, so that `first` itself begins only from a first arrival without one open, and only
// when the paragraph before it (`split_before`) opened or went on with none: else the region was
// closed or kept open by what `first` was before the edit. None within kBeginWithin paragraphs.
std::optional<std::size_t> resume_point(const ParagraphRecords& records, std::size_t first, std::size_t from,
                                        bool split_before) {
  const std::size_t top = std::min(from, first);
  for (std::size_t r = top + 1, looked = 0; r-- > 0 && looked < kBeginWithin; ++looked) {
    const ParagraphStart start = records.start(r);
    const Arrival& a = start.arrival;
    if (!a.begins) continue;
    if (r == first) {
      if (a.ahead == 0 && !start.snapshot.cursor.split && !split_before) return r;
      continue;
    }
    if (static_cast<std::uint64_t>(r) + a.ahead < first) return r;
  }
  return std::nullopt;
}

// Where a resumed run first looks back from for an edit at `first`: the first paragraph of the split
// region open there, or of the region a spanning paragraph would balance when the earlier run
// balanced any, else `first`.
std::size_t region_start(const Resume& old, std::size_t first) {
  const Cursor c = old.paragraphs.start(first).snapshot.cursor;
  std::size_t from = first;
  if (c.split) from = std::min<std::size_t>(from, static_cast<std::size_t>(c.split->paragraph));
  if (old.span_total > 0) from = std::min<std::size_t>(from, static_cast<std::size_t>(c.region_paragraph()));
  return from;
}

// The resumed run's view of the earlier composition: whether the layout has settled at a paragraph,
// and taking the rest over when it has.
class Resumed {
 public:
  Resumed(const Story& before_story, const BeforeText& before_text, const ComposedStory& before, const Resume& old,
          const Edit& edit)
      : before_story_(before_story),
        before_text_(before_text),
        before_(before),
        old_(old),
        edit_(edit),
        records_(old.paragraphs) {}

  // Seeds the run with the earlier run's paragraphs before the edit: the frames up to the state at the
  // first changed paragraph (those before its frame whole, their lines shared), that state, and the
  // run styles interned by then. The run's own paragraphs begin there.
  void seed(Run& run) {
    const std::size_t a = edit_.resume_at;
    const ParagraphStart start = old_.paragraphs.start(a);
    const Snapshot& snap = start.snapshot;
    taken_.assign(run.frames.size(), 0);
    const std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(snap.cursor.frame, run.frames.size()));
    // The frames before the one the paragraph before the edit began in stay the earlier
    // composition's, shared; the run reads no frame before that one (finishing checks the keep
    // options from the paragraph before the edit on).
    std::size_t shared = at;
    if (a > 0) shared = static_cast<std::size_t>(std::min<std::uint64_t>(old_.paragraphs.info(a - 1).start_frame, at));
    shared_.earlier = &before_.frames;
    shared_.before = shared;
    shared_.earlier_stopped = old_.stopped;
    std::fill_n(taken_.begin(), shared, kShared);
    for (std::size_t f = shared; f < at; ++f) {
      run.frames[f] = before_.frames[f];
      taken_[f] = 1;
    }
    if (at < run.frames.size()) {
      // The frame as the earlier run set it, before finishing changed it.
      const FrameText& finished = before_.frames[at];
      const UnfinishedFrame* unfinished = finished.unfinished.held.get();
      const FrameText& from = unfinished ? unfinished->frame : finished;
      FrameText& into = run.frames[at];
      const std::size_t lines = std::min(snap.lines, from.lines.size());
      std::vector<Line> kept;
      kept.reserve(earlier_frame_lines(at));
      kept.assign(from.lines.begin(), from.lines.begin() + static_cast<std::ptrdiff_t>(lines));
      into.lines = std::move(kept);
      into.decos.assign(from.decos.begin(), from.decos.begin() + static_cast<std::ptrdiff_t>(std::min(snap.decos, from.decos.size())));
      into.tables.assign(from.tables.begin(),
                         from.tables.begin() + static_cast<std::ptrdiff_t>(std::min(snap.tables, from.tables.size())));
      for (const PlacedObject& o : from.objects)
        if (o.line < lines) into.objects.push_back(o);
      if (unfinished) {
        const auto prefix = [](const auto& list, std::size_t n) {
          return std::decay_t<decltype(list)>(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(n, list.size())));
        };
        run.shades[at] = prefix(unfinished->shades, snap.shades);
        run.shade_lines[at] = prefix(unfinished->shade_lines, snap.shades);
        run.deco_lines[at] = prefix(unfinished->deco_lines, snap.decos);
      }
    }
    // The state as the earlier run first reached the paragraph: what its entry holds, without the
    // limits of the regions left behind (none that the text from here on reads), no search open, the
    // run styles interned by then, and how far the run had read.
    run.cursor = snap.cursor;
    run.list_counter = snap.list_number;
    run.reached = static_cast<std::uint64_t>(a) + start.arrival.ahead;
    for (std::uint32_t s = 0; s < start.arrival.first_styles && s < before_.run_styles.size(); ++s)
      run.style_table.intern(before_.run_styles[s]);
    seeded_styles_ = run.style_table.size();
    agreed_styles_ = seeded_styles_;
    run.own_from = a;
    run.earlier = &old_.paragraphs;
    run.furthest = snap.cursor.frame + start.arrival.reach;
    run.reach_known = old_.reach_known;
  }

  // Seeds the run's footnotes with the earlier run's state at the paragraph it begins at: the numbers
  // of the references before it, the notes assigned to columns by then, the numbering's scope and
  // next number; and the texts it composed for the notes whose records the edit left alone, which
  // the run takes for the same number and width. False when the earlier record does not fit.
  bool seed_notes(Run& run) const {
    if (!old_.notes || !run.notes.places()) return !run.notes.active();
    const notes::Kept& was = *old_.notes;
    const ParagraphStart start = old_.paragraphs.start(edit_.resume_at);
    const std::vector<std::size_t>& refs = run.notes.refs;
    const std::size_t numbered = static_cast<std::size_t>(
        std::lower_bound(refs.begin(), refs.end(), run.ranges[edit_.resume_at].start) - refs.begin());
    if (numbered > edit_.notes_before ||
        !run.notes.resume(was, numbered, start.notes.placed, start.notes.scope, start.notes.next))
      return false;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> assignment(was.numbers.size(), kNone);
    for (std::size_t i = 0; i < was.placed.size(); ++i)
      if (was.placed[i].index < assignment.size()) assignment[static_cast<std::size_t>(was.placed[i].index)] = i;
    const std::size_t n1 = refs.size(), n0 = was.refs.size();
    for (std::size_t k = numbered; k < n1; ++k) {
      std::size_t k0 = kNone;
      if (k < edit_.notes_before)
        k0 = k;
      else if (k + edit_.notes_after >= n1)
        k0 = k - n1 + n0;
      if (k0 >= assignment.size() || assignment[k0] == kNone || k0 >= before_story_.notes.size() ||
          before_story_.notes[k0] != run.story.notes[k])
        continue;
      const notes::Placed& placed = was.placed[assignment[k0]];
      if (placed.frame >= run.columns.size() || placed.column >= run.columns[placed.frame].size()) continue;
      const Rect& col = run.columns[placed.frame][placed.column];
      run.notes.take_text(k, placed, was.numbers[k0], col.x1 - col.x0);
    }
    return true;
  }

  bool settles(Run& run, std::size_t p) {
    // The paragraphs up to where the layout may settle are set in any case and may be shaped ahead;
    // past that, only once it has not settled for a while.
    run.ahead_until = p < edit_.settle_from + kShapeAheadAfter ? edit_.settle_from : static_cast<std::size_t>(-1);
    if (p < edit_.settle_from) return false;
    const std::size_t q = static_cast<std::size_t>(static_cast<std::int64_t>(p) - edit_.paragraphs);
    if (q < edit_.kept_from || q >= old_.paragraphs.size()) return false;
    run.cursor.paragraph = p;
    // Most states differ from the earlier one's in a part kept as it was (after a paste, every later
    // line stands lower): that is found in place, without copying the earlier start.
    if (!records_.may_start_as(q, run.cursor, [&] { return frame_lengths(run); })) return false;
    // The rest follows from the state alone only where neither run has a correction pending there:
    // no search open, no keep move recorded for the paragraph, no limit the rest would read. The
    // resumed run reaches the paragraph for the first time (so it has read nothing after it), and
    // the earlier run last reached it so (Arrival::ends).
    if (run.search || run.reached > p || run.is_pushed(p) || run.forced_break(p) || reads_limits(run.cursor, p))
      return false;
    const ParagraphStart o = old_.paragraphs.start(q);
    if (!o.arrival.ends || !same_state(run, o)) return false;
    if (!same_chain_before(run, p, q, run.cursor.frame - o.snapshot.cursor.frame)) return false;
    const std::optional<attrs::StartParagraph> was = earlier_break_before(before_text_, ParagraphRanges::Reader(old_.ranges), q);
    if (!was || break_before(run.story.text, ParagraphRanges::Reader(run.ranges), p) != *was) return false;
    if (!styles_follow(run, o.styles)) return false;
    if (!later_frames_move(o.snapshot.cursor.frame)) return false;
    take_over(run, p, q, o.snapshot.cursor.frame, run.style_table.size() == o.styles, o.notes.placed);
    return true;
  }

  // Whether the earlier frames after `old_frame`, taken over, stand where the edit moved them. A frame
  // without lines stands where the text before it ended, as every such frame after it up to the next
  // with lines does: when no line shows the text the edit changed (typed into a table's paragraph,
  // which shows only its table), that is at the edit or before it, and the frame moved on would stand
  // past where a whole composition leaves it. Frames with lines stand after their own text.
  bool later_frames_move(std::uint64_t old_frame) const {
    const std::size_t next = static_cast<std::size_t>(old_frame) + 1;
    if (next >= before_.frames.size() || !before_.frames.unmoved(next).lines.empty()) return true;
    const std::uint64_t tail_then = edit_.same_from - edit_.bytes;  // where the old text's unchanged tail began
    return before_.frames[next].start > tail_then;
  }

  std::optional<ParaInfo> settles_in_paragraph(Run& run, std::size_t p, const attrs::ParaProps& para,
                                               std::uint64_t at, bool carried) {
    // The edit changed this paragraph alone, within it, and the run began it in the earlier run's
    // state at its start (seeded there); the earlier run's last pass through it and through the next
    // paragraph followed from their states alone.
    const std::size_t q = p;
    if (edit_.paragraphs != 0 || edit_.first != p || edit_.resume_at != p || edit_.kept_from != q + 1 ||
        run.own_from != p || q >= old_.paragraphs.size() || p >= run.paragraph_count())
      return std::nullopt;
    const Cursor& c = run.cursor;
    const std::size_t f = static_cast<std::size_t>(c.frame);
    if (run.search || run.stopped || run.notes.active() || run.is_pushed(p) || run.forced_break(p) ||
        reads_limits(c, p) || run.reached > p + 1 || c.split || c.span_carry || c.column != 0 || c.band_top ||
        c.frame_start_line != 0 || f >= run.specs.size() || f >= before_.frames.size() || !old_.specs ||
        f >= old_.specs->size() || (*old_.specs)[f].page_name != run.specs[f].page_name)
      return std::nullopt;
    // Nothing of the paragraph is drawn in its first or last frame but its lines, and the next
    // paragraph's place does not hang on its own.
    if (para.rule_above.on || para.rule_below.on || para.shading_on || para.border_on || para.keep_with_next != 0)
      return std::nullopt;
    // The text the glyphs from `at` on are shaped from is the earlier text, under the same format.
    const TextRange range = run.ranges[p];
    if (!(part_shaping_start(run.story.text, range, at) > edit_.same_from) ||
        !(before_story_.para_format(q) == run.story.para_format(p)))
      return std::nullopt;
    const ParagraphStart o = old_.paragraphs.start(q);
    const ParaInfo was = old_.paragraphs.placement(q);
    if (!o.arrival.ends || !was.parts_first_fit || was.start_frame >= f || was.end_frame < f) return std::nullopt;
    const bool at_end = q + 1 == old_.paragraphs.size();
    if (!at_end && !old_.paragraphs.start(q + 1).arrival.ends) return std::nullopt;
    // The earlier run's lines of the paragraph before frame f went as the run's did, frame by frame and
    // column by column (so that both ran on to frame f prepared alike, with the same lines before),
    // and its frame f begins with the line that starts at `at`.
    const std::uint64_t from_frame = o.snapshot.cursor.frame;
    if (from_frame != was.start_frame) return std::nullopt;
    for (std::uint64_t g = from_frame; g < f; ++g) {
      const LineList& now = run.frames[static_cast<std::size_t>(g)].lines;
      const LineList& then = earlier_frame(static_cast<std::size_t>(g)).lines;
      const std::size_t first = g == from_frame ? o.snapshot.lines : 0;
      if (now.size() != then.size() || now.size() < first) return std::nullopt;
      const Line* a = now.begin();
      const Line* b = then.begin();
      for (std::size_t i = first; i < now.size(); ++i)
        if (a[i].paragraph != p || b[i].paragraph != q || a[i].column != b[i].column) return std::nullopt;
    }
    // Broken on across the frames from one preparation, the breaker reaches frame f with what the
    // line before told it (whether it ended hyphenated, and how tight it was): that line is the
    // earlier one, moved, shaped from the same text and not hyphenated in either.
    if (carried) {
      const Line* last_now = nullptr;
      const Line* last_then = nullptr;
      for (std::uint64_t g = f; g-- > from_frame && !last_now;) {
        const LineList& now = run.frames[static_cast<std::size_t>(g)].lines;
        const LineList& then = earlier_frame(static_cast<std::size_t>(g)).lines;
        if (now.empty()) continue;
        last_now = now.begin() + (now.size() - 1);
        last_then = then.begin() + (then.size() - 1);
      }
      if (!last_now || last_now->paragraph != p || last_now->hyphenated || last_then->hyphenated ||
          last_now->start != last_then->start + edit_.bytes || last_now->end != last_then->end + edit_.bytes ||
          std::bit_cast<std::uint64_t>(last_now->word_space) != std::bit_cast<std::uint64_t>(last_then->word_space) ||
          !(part_shaping_start(run.story.text, range, last_now->start) > edit_.same_from))
        return std::nullopt;
    }
    const FrameText& into = run.frames[f];
    const LineList& then = earlier_frame(f).lines;
    if (!into.lines.empty() || !into.decos.empty() || !into.tables.empty() || !into.objects.empty() ||
        !run.shades[f].empty() || then.empty() || then.begin()->paragraph != q || then.begin()->column != 0 ||
        then.begin()->start + edit_.bytes != at)
      return std::nullopt;
    // Nor where a frame begins inside the text a marker shows, broken there by the line before (the
    // line before ends past the frame's first start), in either run: the two frames' first lines
    // could start at the same byte and show different parts of it.
    const auto ends_past = [&](const auto& frame_lines, std::uint64_t start) {
      for (std::uint64_t g = f; g-- > from_frame;) {
        const LineList& lines = frame_lines(static_cast<std::size_t>(g));
        if (lines.size() > 0) return (lines.begin() + (lines.size() - 1))->end > start;
      }
      return false;
    };
    if (ends_past([&](std::size_t g) -> const LineList& { return run.frames[g].lines; }, at) ||
        ends_past([&](std::size_t g) -> const LineList& { return earlier_frame(g).lines; }, then.begin()->start))
      return std::nullopt;
    // The run holds the earlier run's styles, each where it held it: the earlier lines name the same,
    // and the text from `at` on interns none it has not.
    if (run.style_table.size() != before_.run_styles.size() || !styles_as_earlier(run)) return std::nullopt;
    if (!later_frames_move(f)) return std::nullopt;
    take_over(run, p + 1, q + 1, f, true);
    run.settled_inside = true;
    return was;
  }

  std::optional<ParaInfo> settles_in_table(Run& run, std::size_t p, std::uint64_t marker) {
    // The paragraphs after the table are the edit's unchanged ones, the table's the earlier q.
    const std::size_t next = p + 1;
    if (next < edit_.settle_from || static_cast<std::int64_t>(p) < edit_.paragraphs) return std::nullopt;
    const std::size_t q = static_cast<std::size_t>(static_cast<std::int64_t>(p) - edit_.paragraphs);
    if (q >= old_.paragraphs.size()) return std::nullopt;
    // The run has read nothing past the table, holds no correction or limit the rest would read,
    // and stands at the top of a frame of its own (no span carried into it, no split region open).
    const Cursor& c = run.cursor;
    if (run.search || run.reached > next || run.stopped || c.split || c.span_carry || reads_limits(c, p) ||
        run.is_pushed(next) || run.forced_break(next) || old_.notes)
      return std::nullopt;
    const std::size_t f = static_cast<std::size_t>(c.frame);
    const std::size_t count = std::min(run.frames.size(), before_.frames.size());
    if (f >= count) return std::nullopt;
    // The earlier run placed its table from a state that held nothing the text from it on reads, so
    // its rows went where the table alone sent them; its frame f begins with that table's fragment.
    if (!old_.paragraphs.start(q).arrival.ends) return std::nullopt;
    const ParaInfo was = old_.paragraphs.placement(q);
    if (was.keep_with_next != 0 || was.start_frame >= f || was.end_frame < f) return std::nullopt;
    const FrameText& earlier = earlier_frame(f);
    if (earlier.lines.empty() || earlier.lines.front().paragraph != q ||
        earlier.lines.front().start + edit_.bytes != marker)
      return std::nullopt;
    // After the table, the earlier run's state is one from which the rest followed alone; the run
    // would come to it with the same list number, notes and run styles.
    const bool at_end = q + 1 == old_.paragraphs.size();
    std::size_t have = run.style_table.size(), had = have;
    std::uint64_t old_frame = f;
    if (at_end) {
      if (next != run.paragraph_count()) return std::nullopt;
    } else {
      const ParagraphStart o = old_.paragraphs.start(q + 1);
      const NotesSnapshot& n = o.notes;
      if (!o.arrival.ends || o.snapshot.cursor.frame < f || o.snapshot.list_number != run.list_counter ||
          n.scope != run.notes.scope || n.next != run.notes.next || n.placed != run.notes.placed.size() ||
          n.composed != run.notes.composed_count())
        return std::nullopt;
      const std::optional<attrs::StartParagraph> broke =
          earlier_break_before(before_text_, ParagraphRanges::Reader(old_.ranges), q + 1);
      if (!broke || break_before(run.story.text, ParagraphRanges::Reader(run.ranges), next) != *broke) return std::nullopt;
      had = o.styles;
      if (!styles_follow(run, had)) return std::nullopt;
      old_frame = o.snapshot.cursor.frame;
    }
    // Every frame from f on is the earlier composition's, moved with the text.
    share_from(f, count);
    // At the story's end nothing more is drawn with the earlier run's styles.
    settle(run, next, q + 1, old_frame, 0, !at_end && have == had);
    return was;
  }

  const std::shared_ptr<const CachedParagraph>& prepared_entry(std::size_t p) const {
    static const std::shared_ptr<const CachedParagraph> none;
    if (p < edit_.settle_from) return none;
    const std::size_t q = static_cast<std::size_t>(static_cast<std::int64_t>(p) - edit_.paragraphs);
    if (q < edit_.kept_from || q >= old_.paragraphs.size()) return none;
    return records_.prepared(q);
  }

  const EarlierLines* earlier_lines(const Run& run, std::size_t p, std::size_t frame) const {
    if (p < edit_.settle_from || frame >= run.specs.size()) return nullptr;
    const std::size_t q = static_cast<std::size_t>(static_cast<std::int64_t>(p) - edit_.paragraphs);
    if (q < edit_.kept_from || q >= old_.paragraphs.size()) return nullptr;
    const ParagraphRecords::Lines were = records_.lines(q);
    if (were.count == 0 || were.end_frame >= before_.frames.size()) return nullptr;
    const FrameSpec& here = run.specs[frame];
    EarlierLines& out = earlier_;
    out.lines.clear();
    out.frames.clear();
    out.width = 0;
    out.bytes = edit_.bytes;
    // Its lines follow those the frame held as it began, in that frame or in the next ones it reached.
    std::size_t i = were.before;
    bool ended = false;
    for (std::uint64_t f = were.frame; f <= were.end_frame && !ended; ++f, i = 0) {
      const FrameSpec& spec = run.specs[static_cast<std::size_t>(f)];
      if (!spec.wraps.empty() || !prepares_alike(spec, here)) return nullptr;
      const LineList& list = earlier_frame(static_cast<std::size_t>(f)).lines;
      const Line* lines = list.begin();
      for (const std::size_t n = list.size(); i < n; ++i) {
        const Line& l = lines[i];
        if (l.paragraph != q) {
          ended = true;
          break;
        }
        // A line whose glyphs reach a finite x holds some: known without visiting its glyph list.
        const bool some_glyphs =
            l.glyph_extent.value ? l.glyph_extent.value->x0 < std::numeric_limits<double>::infinity() || !l.glyphs.empty()
                                 : !l.glyphs.empty();
        if (!some_glyphs) return nullptr;
        if (out.lines.empty()) out.width = l.right - l.left;
        else if (!(l.right - l.left == out.width)) return nullptr;
        out.lines.push_back(&l);
        out.frames.push_back(f);
      }
    }
    if (out.lines.size() != were.count) return nullptr;
    return &out;
  }

  // Frame f of the earlier composition (f < its frame count). The last two asked for are kept: the
  // run asks for the same few paragraph after paragraph, and each look-up searches the pieces of the
  // list (a frame read from a moved piece is made once and stays where it is).
  const FrameText& earlier_frame(std::size_t f) const {
    for (const auto& [at, frame] : recent_frames_)
      if (frame && at == f) return *frame;
    // As the earlier run set it, before finishing moved its lines.
    const FrameText& finished = before_.frames[f];
    const FrameText& found = finished.unfinished.held ? finished.unfinished.held->frame : finished;
    recent_frames_[next_recent_] = {f, &found};
    next_recent_ ^= 1;
    return found;
  }

  const FrameList& earlier_frames() const { return before_.frames; }
  const Resume& record() const { return old_; }

  std::size_t earlier_frame_lines(std::size_t f) const {
    return f < before_.frames.size() ? before_.frames.unmoved(f).lines.size() + 2 : 0;
  }

  bool styles_as_earlier(const Run& run) const {
    const std::size_t have = run.style_table.size(), had = before_.run_styles.size();
    while (agreed_styles_ < have && agreed_styles_ < had &&
           run.style_table[static_cast<std::uint32_t>(agreed_styles_)] == before_.run_styles[agreed_styles_])
      ++agreed_styles_;
    return agreed_styles_ >= have;
  }

  bool holds_earlier_styles(const Run& run) const {
    return run.style_table.size() == before_.run_styles.size() && styles_as_earlier(run);
  }

  // The record's paragraph entries: the earlier run's before the edit, the resumed run's own, and
  // once settled the earlier run's from the settling paragraph on, moved. The entries of the frame
  // the layout settled in may name paragraphs before the settling one (where the frame's text began,
  // a span or split region in it), which the edit may have moved or changed: they are set again.
  // Later frames' entries name paragraphs from the settling one on only, which all moved alike.
  ParagraphRecords records(Run& run) const {
    ParagraphRecords::Builder out;
    out.take(old_.paragraphs, 0, run.own_from, 0, 0);
    add_own_paragraphs(out, run);
    if (!settled_) return out.finish();
    const Settled& s = *settled_;
    std::size_t i = s.q;
    for (; i < old_.paragraphs.size(); ++i) {
      ParagraphStart start = old_.paragraphs.start(i);
      Cursor& c = start.snapshot.cursor;
      if (c.frame != s.old_frame) break;
      c.paragraph = moved(c.paragraph).value_or(c.paragraph);
      // A frame that began in a changed paragraph began where the resumed run says.
      c.frame_start_paragraph = moved(c.frame_start_paragraph).value_or(s.frame_start);
      if (c.span_carry) c.span_carry->paragraph = moved(c.span_carry->paragraph).value_or(c.span_carry->paragraph);
      if (c.split) c.split->paragraph = moved(c.split->paragraph).value_or(c.split->paragraph);
      c.frame += s.frames;
      start.styles = std::max(start.styles, s.styles);
      start.arrival.first_styles = std::max(start.arrival.first_styles, s.styles);
      start.notes.placed += static_cast<std::uint32_t>(edit_.notes);
      s.corrections.add_to(start.arrival);
      ParaInfo info = old_.paragraphs.info(i);
      info.start_frame += s.frames;
      info.end_frame += s.frames;
      out.add(s.p + (i - s.q), std::move(start), std::move(info));
    }
    out.take(old_.paragraphs, i, old_.paragraphs.size(), s.frames, s.styles, static_cast<std::uint32_t>(edit_.notes),
             s.corrections);
    return out.finish();
  }

  std::optional<std::size_t> settled_at() const {
    return settled_ ? std::optional<std::size_t>(settled_->p) : std::nullopt;
  }
  std::int64_t settled_frames() const { return settled_ ? static_cast<std::int64_t>(settled_->frames) : 0; }
  // Per frame of the run, whether it came whole from the earlier composition.
  const std::vector<std::uint8_t>& taken() const { return taken_; }
  const SharedFrames& shared() const { return shared_; }

 private:
  // Where the layout settled: at paragraph p of the run, q of the earlier one, in the earlier run's
  // frame old_frame, which stands `frames` further on in the run (modulo 2^64); the least style count
  // of the entries taken over, and the paragraph where the settling frame's text began in the run.
  struct Settled {
    std::size_t p = 0;
    std::size_t q = 0;
    std::uint64_t old_frame = 0;
    std::uint64_t frames = 0;
    std::uint32_t styles = 0;
    std::uint64_t frame_start = 0;
    // Added to the counts of corrections of the entries taken over: those the run had made by then.
    ParagraphRecords::Corrections corrections;
  };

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

  // Whether the resumed run carries what the earlier one did (a span carry or a split region), the
  // paragraph it names moved by the edit.
  template <class Carried>
  bool same_moved(const std::optional<Carried>& now, const std::optional<Carried>& then) const {
    if (now.has_value() != then.has_value()) return false;
    if (!now) return true;
    Carried e = *then;
    const std::optional<std::uint64_t> at = moved(e.paragraph);
    if (!at) return false;
    e.paragraph = *at;
    return e == *now;
  }

  // Whether the rest of the earlier composition, which from paragraph p on went into its frames from
  // `from` on, would go the same way into the run's frames from `into` on: the earlier run placed all
  // its text (with the frames it needed), there are as many frames after `into` as it used, each pair
  // of frames composes alike and has its page breaks between the same frames, their pages have the
  // same parity unless no paragraph from p on starts by it, and the text from p on shows no page name
  // (or every frame shows the options' one). What it finds is kept for the run; past kShiftsTried
  // shifts it answers no.
  bool shifted_alike(const Run& run, std::size_t p, std::uint64_t from, std::uint64_t into) const {
    const std::size_t count = run.frames.size();
    if (old_.stopped || from >= count || into >= count) return false;
    if (!last_used_) {
      std::size_t last = count;
      while (last > 0 && before_.frames.unmoved(last - 1).lines.empty()) --last;
      last_used_ = last;
    }
    const std::size_t last = *last_used_;
    if (from >= last || into + (last - from) > count) return false;
    const std::uint64_t shift = into - from;
    auto known = std::find_if(shifts_.begin(), shifts_.end(), [&](const auto& e) { return e.first == shift; });
    if (known == shifts_.end()) {
      if (shifts_.size() >= kShiftsTried) return false;
      shifts_.emplace_back(shift, shift_fit(run, shift, last));
      known = shifts_.end() - 1;
    }
    const ShiftFit& fit = known->second;
    if (from < fit.alike) return false;
    if (from < fit.parity) {
      if (!last_parity_start_) last_parity_start_ = last_parity_start(run);
      if (*last_parity_start_ != kNoParagraph && *last_parity_start_ >= p) return false;
    }
    const std::size_t start = run.ranges[p].start;
    if (!run.options.page_name) {
      if (!last_page_mark_) {
        std::string mark;
        utf8::append(mark, shape::CURRENT_PAGE_MARK);
        last_page_mark_ = last_of(run.story.text, mark);
      }
      if (*last_page_mark_ != std::string::npos && *last_page_mark_ >= start) return false;
    }
    // Text variables that show other values on other pages (the last page of a section, a running
    // header) would show them in the frames the rest moves to, too.
    if (!last_variable_mark_) {
      last_variable_mark_ = std::string::npos;
      const auto& values = run.variable_values;
      const bool vary = std::any_of(values.begin(), values.end(), [&](const auto& v) {
        return v != values.front() && (!v || !values.front() || *v != *values.front());
      });
      if (vary) story::for_each_variable(run.story.text, [&](std::size_t at, std::size_t) { last_variable_mark_ = at; });
    }
    return *last_variable_mark_ == std::string::npos || *last_variable_mark_ < start;
  }

  // For frames `shift` apart (modulo 2^64), up to the earlier run's frame `last`: the first frame
  // from which on each composes as its partner and has its page breaks where the partner has, and
  // the first from which on each page has its partner's parity.
  struct ShiftFit {
    std::size_t alike = 0;
    std::size_t parity = 0;
  };
  static ShiftFit shift_fit(const Run& run, std::uint64_t shift, std::size_t last) {
    const std::vector<FrameSpec>& specs = run.specs;
    const auto partner = [&](std::size_t j) { return static_cast<std::size_t>(j + shift); };
    const auto alike = [&](std::size_t j) {
      const std::size_t k = partner(j);
      if (k >= specs.size()) return false;
      const FrameSpec& a = specs[j];
      const FrameSpec& b = specs[k];
      if (!composes_alike(a, b) || a.page_index.has_value() != b.page_index.has_value()) return false;
      return j + 1 >= last || k + 1 >= specs.size() ||
             (a.page_index == specs[j + 1].page_index) == (b.page_index == specs[k + 1].page_index);
    };
    const auto odd = [&](const FrameSpec& spec) {
      return run.document.page_number(static_cast<std::size_t>(*spec.page_index)) % 2 == 1;
    };
    const auto same_parity = [&](std::size_t j) {
      const FrameSpec& a = specs[j];
      const FrameSpec& b = specs[partner(j)];
      return !a.page_index || !b.page_index || odd(a) == odd(b);
    };
    ShiftFit fit;
    fit.alike = last;
    while (fit.alike > 0 && alike(fit.alike - 1)) --fit.alike;
    fit.parity = last;
    while (fit.parity > fit.alike && same_parity(fit.parity - 1)) --fit.parity;
    return fit;
  }

  // The last paragraph of the run's story whose start moves by the page's parity (an odd- or
  // even-page start, or such a break ending the paragraph before), or kNoParagraph.
  static std::size_t last_parity_start(const Run& run) {
    const styles::Styles& styles = run.document.styles_or_default();
    const auto by_parity = [](attrs::StartParagraph kind) {
      return kind == attrs::StartParagraph::nextOddPage || kind == attrs::StartParagraph::nextEvenPage;
    };
    // Neighbouring paragraphs mostly share one format, and resolving one builds every attribute: a
    // format equal to the one after it starts as that one does.
    const ParaFormat* last = nullptr;
    bool last_by_parity = false;
    const ParagraphRanges::Reader ranges(run.ranges);
    for (std::size_t p = run.ranges.size(); p-- > 0;) {
      if (by_parity(break_before(run.story.text, ranges, p))) return p;
      const ParaFormat& format = run.story.para_format(p);
      if (!last || !(format == *last)) {
        last_by_parity = by_parity(styles.resolve_para(format.style, format.para, format.chars).para.start_paragraph);
        last = &format;
      }
      if (last_by_parity) return p;
    }
    return kNoParagraph;
  }

  // The lengths of the lists of the frame the run's cursor stands in, and the list number (the
  // cursor left out).
  static ParagraphRecords::Lengths frame_lengths(const Run& run) {
    ParagraphRecords::Lengths out;
    if (run.cursor.frame < run.frames.size()) {
      const FrameText& f = run.frames[run.cursor.frame];
      out.lines = f.lines.size();
      out.decos = f.decos.size();
      out.tables = f.tables.size();
      out.shades = run.shades[run.cursor.frame].size();
    }
    out.list_number = run.list_counter;
    return out;
  }

  // The keep rules of the paragraphs from p on look back at the chain of keep-with-next paragraphs
  // before p: where each went and whether the rules moved it already. A paragraph that does not fit
  // may push the chain on to the next column, so a run that reaches p in the same state still goes
  // on differently when the chain before p went elsewhere (a table that fills the frames it reaches
  // ends in the same place from wherever it started) or was moved in one run only. Both runs' chains
  // before p (at q in the earlier one) must be alike, `frames` further on in the run (modulo 2^64),
  // and neither moved; a chain that reaches a changed paragraph is taken to differ.
  bool same_chain_before(const Run& run, std::size_t p, std::size_t q, std::uint64_t frames) const {
    const auto changed = [&](std::size_t i, std::size_t kept) { return i >= edit_.first && i < kept; };
    std::size_t i = p, j = q;
    while (i > 0 && j > 0) {
      --i;
      --j;
      const std::optional<ParaInfo> now = run.info_of(i);
      if (!now) return false;
      const ParaInfo was = old_.paragraphs.placement(j);
      if (now->keep_with_next == 0 && was.keep_with_next == 0) return true;
      if (changed(i, edit_.settle_from) || changed(j, edit_.kept_from)) return false;
      if (now->start_frame != was.start_frame + frames || now->end_frame != was.end_frame + frames ||
          now->start_column != was.start_column || now->end_column != was.end_column || now->lines != was.lines ||
          now->last_lines != was.last_lines || now->keep_first != was.keep_first || now->keep_last != was.keep_last ||
          now->keep_with_next != was.keep_with_next || now->at_column_top != was.at_column_top ||
          now->keep_together != was.keep_together || now->keep_all != was.keep_all)
        return false;
      if (run.is_pushed(i) || run.forced_break(i) || !old_.paragraphs.start(j).arrival.ends) return false;
    }
    return i == 0 && j == 0;
  }

  bool same_state(const Run& run, const ParagraphStart& o) const {
    const Cursor& c = run.cursor;
    const Cursor& d = o.snapshot.cursor;
    if (c.column != d.column || moved(d.paragraph) != c.paragraph ||
        !same_frame_start(d.frame_start_paragraph, c.frame_start_paragraph) || c.frame_start_line != d.frame_start_line ||
        c.band_top != d.band_top || c.band_height != d.band_height || c.band_aux != d.band_aux ||
        c.band_aux2 != d.band_aux2 || c.region_deepest != d.region_deepest)
      return false;
    // Neither state holds a limit the rest reads (settles checked): those of the regions left behind
    // differ freely.
    if (!same_moved(c.span_carry, d.span_carry) || !same_moved(c.split, d.split)) return false;
    const Snapshot& s = o.snapshot;
    const ParagraphRecords::Lengths now = frame_lengths(run);
    if (now.lines != s.lines || now.decos != s.decos || now.tables != s.tables || now.shades != s.shades ||
        now.list_number != s.list_number || run.stopped || !same_notes(run, o))
      return false;
    // The same frame, or (checked last, as it compares frames) another further on or back that
    // composes the rest alike. Footnotes were composed and placed in the frames they stand in, whose
    // record the earlier run keeps by frame: with footnotes, only the same frame.
    return c.frame == d.frame ||
           (!old_.notes && shifted_alike(run, static_cast<std::size_t>(c.paragraph), d.frame, c.frame));
  }

  // Whether the run's footnote state equals the earlier run's at the start of a paragraph (`o`) as
  // far as the rest reads it: the numbering's restart scope and next number (the numbers the later
  // references take), and the room the footnotes assigned to the cursor's column take at its foot
  // (their count and heights, summed in the same order). Footnotes assigned to earlier columns are
  // read by nothing after: the run finishes the column it stands in with its own, and the earlier
  // run's later frames hold theirs. The run has assigned those of the earlier run, moved by the
  // markers the edit added.
  bool same_notes(const Run& run, const ParagraphStart& o) const {
    const NotesSnapshot& n = o.notes;
    if (n.scope != run.notes.scope || n.next != run.notes.next) return false;
    if (!old_.notes) return n.placed == run.notes.placed.size() && n.composed == run.notes.composed_count();
    const std::vector<notes::Placed>& was = old_.notes->placed;
    const std::vector<notes::Placed>& now = run.notes.placed;
    if (n.placed > was.size() ||
        static_cast<std::int64_t>(now.size()) != static_cast<std::int64_t>(n.placed) + edit_.notes)
      return false;
    return same_column_load(now, now.size(), was, n.placed, run.cursor.frame, run.cursor.column);
  }

  // Whether the first `a_end` assignments of `a` and the first `b_end` of `b` give column (f, c) the
  // same footnotes' heights in the same order. Assignments follow the text, so a column's stand last
  // in each; should an earlier one follow a later column's, no.
  static bool same_column_load(const std::vector<notes::Placed>& a, std::size_t a_end,
                               const std::vector<notes::Placed>& b, std::size_t b_end, std::uint64_t f,
                               std::uint64_t c) {
    const auto in = [&](const notes::Placed& x) { return x.frame == f && x.column == c; };
    const auto before = [&](const notes::Placed& x) { return x.frame < f || (x.frame == f && x.column < c); };
    std::size_t i = a_end, j = b_end;
    while (i > 0 && j > 0 && in(a[i - 1]) && in(b[j - 1])) {
      --i;
      --j;
      if (std::bit_cast<std::uint64_t>(a[i].height) != std::bit_cast<std::uint64_t>(b[j].height)) return false;
    }
    if ((i > 0 && !before(a[i - 1])) || (j > 0 && !before(b[j - 1]))) return false;
    return true;
  }

  LineList::Shift shift() const {
    return {edit_.bytes, static_cast<std::uint64_t>(edit_.paragraphs)};
  }
  FrameList::Shift frame_shift() const {
    return {edit_.bytes, static_cast<std::uint64_t>(edit_.paragraphs), static_cast<std::uint64_t>(edit_.objects),
            static_cast<std::uint64_t>(edit_.notes)};
  }

  // The old line moved to its place in the new text.
  Line moved_line(const Line& l) const {
    Line out = l;
    out.start += edit_.bytes;
    out.end += edit_.bytes;
    out.paragraph += static_cast<std::uint64_t>(edit_.paragraphs);
    if (out.drop_cap) out.drop_cap->end += edit_.bytes;
    return out;
  }
  table::TableFrag moved_table(const table::TableFrag& t) const {
    table::TableFrag out = t;
    out.marker += edit_.bytes;
    return out;
  }
  PlacedObject moved_object(const PlacedObject& o) const {
    PlacedObject out = o;
    out.index = static_cast<std::uint64_t>(static_cast<std::int64_t>(out.index) + edit_.objects);
    return out;
  }

  // Takes the earlier composition over from old paragraph q on, which stands at p in the new run; the
  // earlier run's state there was in its frame `old_frame`, with `notes_then` footnotes assigned. The
  // settling frame gets the earlier frame's later lines moved; every later frame is taken whole, its
  // lines shared and moved on read. The earlier run's later footnote numbers and assignments become
  // the run's, moved by the markers the edit added: finishing places those of the settling frame,
  // and the next composition resumes from them all.
  void take_over(Run& run, std::size_t p, std::size_t q, std::uint64_t old_frame, bool add_styles,
                 std::size_t notes_then = 0) {
    const std::size_t at = static_cast<std::size_t>(run.cursor.frame);
    const std::uint64_t frames = run.cursor.frame - old_frame;
    const std::size_t count = std::min(run.frames.size(), before_.frames.size());
    // The separator rules finishing added to the earlier frame after its text's decorations: the
    // run's finishing draws the frame's again.
    std::size_t rules = 0;
    if (old_.notes) {
      const std::vector<notes::Placed>& was = old_.notes->placed;
      rules = notes::rules_in(run.document, run.columns, was, old_frame);
      const std::vector<std::size_t>& refs = run.notes.refs;
      const std::size_t from = static_cast<std::size_t>(
          std::lower_bound(refs.begin(), refs.end(), p < run.ranges.size() ? run.ranges[p].start : run.story.text.size()) -
          refs.begin());
      run.notes.take_rest(*old_.notes, from, notes_then, edit_.notes);
    }
    if (at < count) {
      const FrameText& finished = before_.frames[static_cast<std::size_t>(old_frame)];
      const UnfinishedFrame* unfinished = finished.unfinished.held.get();
      const FrameText& from = unfinished ? unfinished->frame : finished;
      FrameText& into = run.frames[at];
      const std::size_t lines = into.lines.size();
      const std::size_t decos = std::min(into.decos.size(), from.decos.size());
      const std::size_t decos_end = std::max(decos, from.decos.size() - std::min(rules, from.decos.size()));
      if (unfinished) {
        // The run's shading and the lines its decorations follow go on with the earlier run's.
        const auto append = [](auto& into_list, const auto& from_list, std::size_t have) {
          if (into_list.size() > have) into_list.resize(have);
          for (std::size_t i = into_list.size(); i < from_list.size(); ++i) into_list.push_back(from_list[i]);
        };
        constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);
        std::vector<DecoLines>& anchors = run.deco_lines[at];
        if (anchors.size() < into.decos.size()) anchors.resize(into.decos.size(), DecoLines{kNoLine, kNoLine});
        append(anchors, unfinished->deco_lines, into.decos.size());
        if (anchors.size() > decos_end && decos_end >= into.decos.size()) anchors.resize(decos_end);
        append(run.shade_lines[at], unfinished->shade_lines, run.shades[at].size());
        append(run.shades[at], unfinished->shades, run.shades[at].size());
      }
      std::vector<Line>& own = into.lines.edit();
      own.reserve(from.lines.size());
      for (std::size_t i = lines; i < from.lines.size(); ++i) own.push_back(moved_line(from.lines[i]));
      into.decos.insert(into.decos.end(), from.decos.begin() + static_cast<std::ptrdiff_t>(decos),
                        from.decos.begin() + static_cast<std::ptrdiff_t>(decos_end));
      for (const PlacedObject& o : from.objects)
        if (o.line >= lines) into.objects.push_back(moved_object(o));
      for (std::size_t i = into.tables.size(); i < from.tables.size(); ++i) into.tables.push_back(moved_table(from.tables[i]));
    }
    // The later frames standing where they stood are shared with the earlier composition, moved.
    if (frames == 0) share_from(at + 1, count);
    for (std::size_t f = at + 1; frames != 0 && f < count && f - static_cast<std::size_t>(frames) < count; ++f) {
      const FrameText& from = before_.frames[f - static_cast<std::size_t>(frames)];
      FrameText& into = run.frames[f];
      into.lines = LineList::moved(from.lines, shift());
      into.decos = from.decos;
      into.objects.clear();
      for (const PlacedObject& o : from.objects) into.objects.push_back(moved_object(o));
      into.tables.clear();
      for (const table::TableFrag& t : from.tables) into.tables.push_back(moved_table(t));
      into.start = from.start + edit_.bytes;
      into.end = from.end + edit_.bytes;
      into.depth = from.depth;
      into.digest = from.digest;
      into.unfinished = moved_unfinished(from.unfinished, frame_shift());
      taken_[f] = 1;
    }
    settle(run, p, q, old_frame, frames, add_styles);
  }

  // Whether the run's styles go on as the earlier run's did where it held `had` of them: its first
  // ones are the resumed run's, and either run has more only when the other's later paragraphs add none.
  bool styles_follow(const Run& run, std::size_t had) const {
    const std::size_t have = run.style_table.size();
    if (have < had) return false;
    for (std::size_t s = seeded_styles_; s < had; ++s)
      if (!(run.style_table[static_cast<std::uint32_t>(s)] == before_.run_styles[s])) return false;
    return have == had || before_.run_styles.size() == had;
  }

  // The earlier composition's frames from `from` to `count` taken as they stand, moved with the text.
  void share_from(std::size_t from, std::size_t count) {
    shared_.after = from;
    shared_.shift = frame_shift();
    count = std::min(count, taken_.size());
    if (from < count)
      std::fill(taken_.begin() + static_cast<std::ptrdiff_t>(from), taken_.begin() + static_cast<std::ptrdiff_t>(count),
                kShared);
  }

  // The layout settled at paragraph p, the earlier run's q (see Settled): the run ends as the earlier
  // one did, with its styles after the run's own when `add_styles`.
  void settle(Run& run, std::size_t p, std::size_t q, std::uint64_t old_frame, std::uint64_t frames, bool add_styles) {
    run.stopped = old_.stopped;
    run.overset_at = old_.overset_at + edit_.bytes;
    if (add_styles)
      for (std::size_t s = run.style_table.size(); s < before_.run_styles.size(); ++s)
        run.style_table.intern(before_.run_styles[s]);
    // When the resumed run interned styles the earlier one had not, the earlier one's later paragraphs
    // interned none (styles_follow): every later state holds the resumed run's count.
    Settled s;
    s.p = p;
    s.q = q;
    s.old_frame = old_frame;
    s.frames = frames;
    s.styles = add_styles ? 0 : static_cast<std::uint32_t>(run.style_table.size());
    s.frame_start = run.cursor.frame_start_paragraph;
    settled_ = s;
    // The entries taken over from q on keep the earlier run's reaches, which hold for the run too when
    // it had entered no frame further on by now than the earlier run had by q's entry, moved as its
    // frames are (the furthest frame entered only grows along a record).
    if (q < old_.paragraphs.size()) {
      const ParagraphStart o = old_.paragraphs.start(q);
      if (run.furthest > o.snapshot.cursor.frame + frames + o.arrival.reach) run.reach_known = false;
      // From here on the run goes as the earlier one went from q, making the corrections that one made
      // after q, fewer than its count at any later entry: that count with the run's own added counts
      // at most what a whole composition would have made by there.
      settled_->corrections = {saturated_count(run.span_before + run.span_attempts),
                               saturated_count(run.split_before + run.split_attempts),
                               saturated_count(run.keep_before + run.keep_rewinds)};
    }
  }

  const Story& before_story_;
  const BeforeText before_text_;
  const ComposedStory& before_;
  const Resume& old_;
  const Edit edit_;
  // The earlier record, read from the paragraph the run stands at on.
  ParagraphRecords::Reader records_;
  std::size_t seeded_styles_ = 0;
  // How many of the run's first styles are known to be the earlier composition's (styles_as_earlier).
  mutable std::size_t agreed_styles_ = 0;
  // What earlier_lines last gave, its lists kept for the next paragraph's.
  mutable EarlierLines earlier_;
  // What shifted_alike found: one past the earlier composition's last frame with lines, how each
  // shift tried fits, the last paragraph starting by page parity and the last current-page marker.
  mutable std::optional<std::size_t> last_used_;
  mutable std::vector<std::pair<std::uint64_t, ShiftFit>> shifts_;
  mutable std::optional<std::size_t> last_parity_start_;
  mutable std::optional<std::size_t> last_page_mark_;
  // The last marker of a text variable whose values differ between the frames (npos: none).
  mutable std::optional<std::size_t> last_variable_mark_;
  // What earlier_frame last found.
  mutable std::array<std::pair<std::size_t, const FrameText*>, 2> recent_frames_{};
  mutable std::size_t next_recent_ = 0;
  std::optional<Settled> settled_;
  std::vector<std::uint8_t> taken_;
  SharedFrames shared_;
};

std::size_t last_of(std::string_view text, std::string_view mark) {
  if (mark.empty() || mark.size() > text.size()) return std::string_view::npos;
  std::size_t end = text.size() - mark.size() + 1;  // the places the mark could begin: [0, end)
  while (end > 0) {
    const void* hit = memrchr(text.data(), static_cast<unsigned char>(mark[0]), end);
    if (!hit) break;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    if (text.compare(at, mark.size(), mark) == 0) return at;
    end = at;
  }
  return std::string_view::npos;
}

bool settles(Resumed& resumed, Run& run, std::size_t p) { return resumed.settles(run, p); }

std::optional<ParaInfo> settles_in_paragraph(Resumed& resumed, Run& run, std::size_t p, const attrs::ParaProps& para,
                                             std::uint64_t at, bool carried) {
  return resumed.settles_in_paragraph(run, p, para, at, carried);
}

std::optional<ParaInfo> settles_in_table(Resumed& resumed, Run& run, std::size_t p, std::uint64_t marker) {
  return resumed.settles_in_table(run, p, marker);
}

const EarlierLines* earlier_lines(const Resumed& resumed, const Run& run, std::size_t p, std::size_t frame) {
  return resumed.earlier_lines(run, p, frame);
}

bool styles_as_earlier(const Resumed& resumed, const Run& run) { return resumed.styles_as_earlier(run); }

std::size_t earlier_frame_lines(const Resumed& resumed, std::size_t f) { return resumed.earlier_frame_lines(f); }

const FrameList& earlier_frames(const Resumed& resumed) { return resumed.earlier_frames(); }

std::uint64_t earlier_passes_of(const Resumed& resumed) { return resumed.record().passes_of; }

bool prepared_before(const Resumed& resumed, std::size_t p) { return resumed.prepared_entry(p) != nullptr; }


const std::shared_ptr<const CachedParagraph>& prepared_entry(const Resumed& resumed, std::size_t p) {
  return resumed.prepared_entry(p);
}

bool holds_earlier_styles(const Resumed& resumed, const Run& run) { return resumed.holds_earlier_styles(run); }

bool cell_holds_notes(const Cell& cell, int depth) {
  if (!cell.text->notes.empty() || !cell.text->endnotes.empty()) return true;
  return !cell.text->tables.empty() && (depth >= limits::MAX_NESTING || cells_hold_notes(cell.text, depth + 1));
}

bool cells_hold_notes(const Story& story, int depth) {
  for (const auto& [key, table] : story.tables) {
    if (!table) continue;
    for (const Cell& cell : table->cells)
      if (cell_holds_notes(cell, depth)) return true;
  }
  return false;
}

}  // namespace detail

namespace {

// Whether a cell of `before` or of `story` holds notes. When the composition of `before` found that
// none of its cells did (`before_noteless`), only the tables, blocks of cells and cell texts of `story`
// that are not before's are looked at: a keystroke in a cell replaces one table, one block of its
// cells and one cell text. Else `story`'s cells are looked at, and those of `before` that `story`
// does not share.
bool cells_hold_notes_since(const Story& before, const Story& story, bool before_noteless) {
  const auto look = [](const Story& s, const Story& other) {
    for (const auto& [key, table] : s.tables) {
      if (!table) continue;
      const auto was = other.tables.find(key);
      const Table* old = was != other.tables.end() && was->second ? was->second.get() : nullptr;
      if (old == table.get()) continue;
      const CellGrid& cells = table->cells;
      const auto next = [&](std::size_t i) { return old ? cells.next_unshared(i, old->cells) : i; };
      for (std::size_t i = next(0); i < cells.size(); i = next(i + 1)) {
        const Cell& cell = cells[i];
        if (!(old && i < old->cells.size() && old->cells[i].text.shares(cell.text)) && detail::cell_holds_notes(cell, 0))
          return true;
      }
    }
    return false;
  };
  if (before_noteless) return look(story, before);
  return detail::cells_hold_notes(story) || look(before, story);
}
// Whether the footnotes of the story's cells are all such as the host run numbers and places, and so
// as a resumed run takes them over: footnotes of its own tables' cells, no endnote in a cell and no
// note in a table inside a cell.
bool cell_notes_placed_by_host(const Story& story) {
  for (const auto& [key, table] : story.tables) {
    if (!table) continue;
    for (const Cell& cell : table->cells)
      if (!cell.text->endnotes.empty() || (!cell.text->tables.empty() && detail::cells_hold_notes(cell.text, 1)))
        return false;
  }
  return true;
}
}  // namespace

ComposedStory recompose_with_db(const Document& document, const Story& story, const std::vector<FrameSpec>& specs,
                                const ComposeOptions& options, const fonts::FontDb& database,
                                const Story& before_story, const ComposedStory& before, const TextReplaced* written) {
  using namespace detail;
  const BeforeText before_text{before_story.text, written};
  const Resume* old = before.resume.held.get();
  const auto holds_placed = [old](const ComposedStory& c) {
    if (old && c.resume.held.get() == old) return old->placed;
    for (std::size_t f = 0; f < c.frames.size(); ++f)
      if (!c.frames.unmoved(f).notes.empty()) return true;
    return false;
  };
  // Frames that only moved on their pages since compose alike: the record made with the earlier
  // specs still serves.
  const auto same_frames = [&] {
    if (old->specs.get() == &specs || *old->specs == specs) return true;
    const styles::Styles& styles = document.styles_or_default();
    return composes_as_moved(*old->specs, specs, story, styles) && composes_as_moved(*old->specs, specs, before_story, styles);
  };
  // The cross-reference index may be another document state's: the references' texts, compared
  // paragraph by paragraph (find_edit), say what it changed.
  const auto same_options = [&] {
    if (old->options.xrefs == options.xrefs) return old->options == options;
    ComposeOptions given = options;
    given.xrefs = old->options.xrefs;
    return old->options == given;
  };
  // The earlier composition was of this story at this length: what it found of its cells still holds
  // but for the cells the edit replaced.
  const bool same_story = old && before.story == before_story.id && story.id == before_story.id &&
                          before.text_len == before_text.size();
  const bool cells_noteless = same_story && !cells_hold_notes_since(before_story, story, old->cells_noteless);
  // Footnotes: a line's room depends on the footnotes its column took before it, which the record of
  // the earlier run's footnotes holds (Resume::notes, with the paragraph entries' counts) when every
  // footnote's text composes alike on every page, under the same numbering and options. Cells'
  // footnotes are in that record too; a story whose cells hold notes the host does not place (an
  // endnote, a note in a table inside a cell) is composed whole.
  const auto notes_fit = [&] {
    if (!old->notes) return !holds_placed(before) && story.notes.empty() && before_story.notes.empty();
    const notes::Kept& k = *old->notes;
    return k.page_free && k.first == document.footnote_start(story.id) && k.options == document.footnote_options &&
           k.restarts == notes::restart_layout(document);
  };
  const bool fits = same_story && old->resumable && old->specs && same_options() && old->direction == story.direction &&
                    before.frames.size() == specs.size() && story.endnotes.empty() == before_story.endnotes.empty() &&
                    story.objects.empty() == before_story.objects.empty() &&
                    (cells_noteless || (old->notes && cell_notes_placed_by_host(story))) && notes_fit() &&
                    same_frames();
  // Whatever is composed whole here still takes the paragraphs the edit left alone as the earlier
  // composition prepared them (the document's styles, settings and fonts are the same).
  const std::shared_ptr<const PreparedCache> none;
  const std::shared_ptr<const PreparedCache>& prepared = old ? old->prepared : none;
  // So are the cells of its tables the edit left alone, when laid out under the same options.
  const std::vector<table::EarlierCells>* tables = old && old->options == options ? &old->tables : nullptr;
  // What a resumed run given up prepared (the edited paragraphs above all) the next run takes.
  std::shared_ptr<const PreparedCache> given_up;
  // A story composed whole for another reason (footnotes of its own) still knows from the earlier
  // composition, through the few cells the edit replaced, that no cell holds a note.
  const auto whole = [&] {
    return compose_nested(document, story, specs, options, database, 0, nullptr, {}, given_up ? given_up : prepared,
                          tables, cells_noteless);
  };
  if (!fits) return whole();

  // A run that has to go back before the paragraph it began at (a region balanced again from its
  // start, a heading kept with the edited paragraph) begins again from there, a few times at most.
  constexpr int kBeginnings = 3;
  std::optional<std::size_t> back_to;
  std::optional<FoundEdit> found;
  for (int beginning = 0; beginning < kBeginnings; ++beginning) {
    Run run(document, story, specs, options, database, false, old->columns);
    run.cells_noteless = cells_noteless;  // as fits found
    // Cells read the index too: taken over only under the same one.
    if (old->options == options) run.earlier_tables = &old->tables;
    run.own_prepared = PreparedCache::following(document, &database, story, given_up ? given_up : prepared);
    if (found) {
      found->give(run);
    } else {
      const std::optional<Edit> edit = find_edit(before_story, before_text, story, *old, run);
      if (!edit || !edit->same_budgets) return whole();
      found.emplace(*edit, run);
    }
    std::optional<Edit> edit = found->edit;
    const std::size_t from = back_to ? *back_to : region_start(*old, edit->first);
    // The paragraph before the first changed one is the same in both stories.
    const bool split_before = edit->first > 0 && splits_column(document.styles_or_default(), before_story, edit->first - 1);
    const std::optional<std::size_t> begin = resume_point(old->paragraphs, edit->first, from, split_before);
    if (!begin) return whole();
    edit->resume_at = *begin;
    // The budgets count on from the corrections made before the paragraph begun at, as its entry
    // counts them or the earlier totals where those are fewer (both count at most): the totals hold
    // the earlier run's corrections from there on too, which this run makes again, and counted so a
    // run resumed from a resumed one reached the budget and was composed again whole.
    const Arrival arrival = old->paragraphs.start(*begin).arrival;
    run.span_before = std::min<std::uint64_t>(arrival.spans, old->span_total);
    run.split_before = std::min<std::uint64_t>(arrival.splits, old->split_total);
    run.keep_before = std::min<std::uint64_t>(arrival.keeps, old->keep_total);
    run.span_total_before = old->span_total;
    run.split_total_before = old->split_total;
    run.keep_total_before = old->keep_total;

    Resumed resumed(before_story, before_text, before, *old, *edit);
    resumed.seed(run);
    if (!resumed.seed_notes(run)) return whole();
    run.resumed = &resumed;
    const LoopEnd end = compose_paragraphs(run, *begin, &resumed);
    if (end == LoopEnd::abandoned) {
      if (!run.wanted) return whole();
      back_to = *run.wanted;
      given_up = std::move(run.own_prepared);
      if (beginning + 1 < kBeginnings) found->keep_lists(run);
      continue;
    }
    // Corrections that may have reached a budget could have been decided otherwise by the whole
    // composition, which counts from its start.
    if (run.may_have_spent()) return whole();
    RunOrigin origin;
    origin.resumed_at = *begin;
    origin.settled_at = resumed.settled_at();
    origin.settled_frames = resumed.settled_frames();
    return end_run(run, old->specs, resumed.records(run), resumed.taken(), origin, resumed.shared());
  }
  return whole();
}

namespace {
// How many frames before the last of a composition through fewer frames a paragraph must have stood
// in, with every frame it entered before, for a run through them to begin at it: the run read the
// frame after the furthest it entered, and no frame past that.
constexpr std::uint64_t kFrontMargin = 2;

// The paragraph at or before `from` (within kBeginWithin) a run through `frames` frames may begin
// at, taking the state the record holds there: one whose first arrival may begin a run and that the
// earlier run reached, in every pass, without entering a frame within kFrontMargin of `frames`.
std::optional<std::size_t> front_point(const detail::ParagraphRecords& records, std::size_t from, std::size_t frames) {
  for (std::size_t r = std::min(from, records.size() - 1) + 1, looked = 0; r-- > 0 && looked < detail::kBeginWithin;
       ++looked) {
    const detail::ParagraphStart start = records.start(r);
    const std::uint64_t furthest = start.snapshot.cursor.frame + start.arrival.reach;
    if (start.arrival.begins && furthest + kFrontMargin < frames) return r;
  }
  return std::nullopt;
}
}  // namespace

ComposedStory compose_through_with_db(const Document& document, const Story& story,
                                      const std::shared_ptr<const std::vector<FrameSpec>>& specs,
                                      const ComposeOptions& options, const fonts::FontDb& database,
                                      const ComposedStory& whole) {
  using namespace detail;
  const Resume* old = whole.resume.held.get();
  const std::shared_ptr<const PreparedCache> none;
  std::shared_ptr<const PreparedCache> given_up;
  const auto from_nothing = [&] {
    return compose_nested(document, story, *specs, options, database, 0, nullptr, {},
                          given_up ? given_up : old ? old->prepared : none);
  };
  const std::size_t n = specs->size();
  // The record must be of this story's text, made under these options through frames beginning with
  // these, and tell where every paragraph may begin; a story whose layout reads what comes after its
  // frames or past its paragraphs (notes, endnotes, anchored objects, tables) is not taken from it.
  // Cross-references show what the options' index gives, the same through fewer frames.
  if (!old || !old->resumable || !old->reach_known || !old->specs || !old->columns || old->notes || n == 0 ||
      n >= old->specs->size() || old->columns->size() != old->specs->size() || !(old->options == options) ||
      old->direction != story.direction || whole.story != story.id || whole.rev != story.rev ||
      whole.text_len != story.text.size() || !story.notes.empty() || !story.endnotes.empty() ||
      !story.objects.empty() || !story.tables.empty() || old->paragraphs.size() == 0 ||
      old->ranges.size() == 0 || old->ranges.back().end != story.text.size() ||
      !std::equal(specs->begin(), specs->end(), old->specs->begin()))
    return from_nothing();
  // The paragraphs the earlier run set: their frames rise along the record. The first standing within
  // the margin of the last frame here, or past the record.
  const ParagraphRecords::Reader reader(old->paragraphs);
  std::size_t lo = 0, hi = old->paragraphs.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (reader.lines(mid).frame + kFrontMargin < n)
      lo = mid + 1;
    else
      hi = mid;
  }
  std::optional<std::size_t> begin = lo > 0 ? front_point(old->paragraphs, lo - 1, n) : std::nullopt;
  const auto columns = std::make_shared<const std::vector<std::vector<Rect>>>(
      old->columns->begin(), old->columns->begin() + static_cast<std::ptrdiff_t>(n));
  const BeforeText before_text{story.text, nullptr};
  // A run that has to go back before the paragraph it began at begins again before that, a few
  // times at most (as recompose_with_db).
  constexpr int kBeginnings = 3;
  for (int beginning = 0; beginning < kBeginnings && begin; ++beginning) {
    const std::size_t from = *begin;
    Run run(document, story, *specs, options, database, false, columns);
    run.cells_noteless = true;  // the story has no table
    run.own_prepared = PreparedCache::following(document, &database, story, given_up ? given_up : old->prepared);
    run.ranges = old->ranges;
    run.endnote_marks = old->endnote_marks;
    run.object_marks = old->object_marks;
    run.xref_marks = old->xref_marks;
    run.list_numbers = old->list_numbers;
    run.named_lists = old->named_lists;
    run.span_budget = old->span_budget;
    run.split_budget = old->split_budget;
    // The corrections made before the paragraph begun at: as its entry counts them, or the earlier
    // run's totals where those are fewer (both count at most).
    const Arrival arrival = old->paragraphs.start(from).arrival;
    run.span_before = std::min<std::uint64_t>(arrival.spans, old->span_total);
    run.split_before = std::min<std::uint64_t>(arrival.splits, old->split_total);
    run.keep_before = std::min<std::uint64_t>(arrival.keeps, old->keep_total);
    run.span_total_before = run.span_before;
    run.split_total_before = run.split_before;
    run.keep_total_before = run.keep_before;
    // Nothing changed: the run sets its paragraphs from `begin` on to the end of its frames and takes
    // nothing over after them (no paragraph counts as kept).
    Edit edit;
    edit.first = from;
    edit.resume_at = from;
    edit.kept_from = old->ranges.size() + 1;
    edit.settle_from = edit.kept_from;
    edit.same_from = story.text.size();
    Resumed resumed(story, before_text, whole, *old, edit);
    resumed.seed(run);
    if (!resumed.seed_notes(run)) return from_nothing();
    run.resumed = &resumed;
    const LoopEnd end = compose_paragraphs(run, from, &resumed);
    if (end == LoopEnd::abandoned) {
      if (!run.wanted) return from_nothing();
      given_up = std::move(run.own_prepared);
      begin = front_point(old->paragraphs, *run.wanted, n);
      continue;
    }
    if (end == LoopEnd::settled || run.may_have_spent()) return from_nothing();
    RunOrigin origin;
    origin.resumed_at = from;
    return end_run(run, specs, resumed.records(run), resumed.taken(), origin, resumed.shared());
  }
  return from_nothing();
}

CompositionWork composition_work(const ComposedStory& composed) {
  CompositionWork out;
  const detail::Resume* r = composed.resume.held.get();
  if (!r) return out;
  out.paragraphs_set = r->paragraphs_set;
  out.keep_rewinds = r->keep_rewinds;
  out.balancing_tries = r->balancing_tries;
  out.resumed_at = r->resumed_at;
  out.settled_at = r->settled_at;
  out.settled_frames = r->settled_frames;
  out.settled_inside = r->settled_inside;
  out.broken_ahead = r->broken_ahead;
  out.laid_ahead = r->laid_ahead;
  out.table_frames_shared = r->table_frames_shared;
  out.table_rows_taken = r->table_rows_taken;
  out.table_fragments_taken = r->table_fragments_taken;
  out.table_rows_settled = r->table_rows_settled;
  out.table_fragments_passed = r->table_fragments_passed;
  out.table_fragments_trusted = r->table_fragments_trusted;
  out.table_fragments_relaid = r->table_fragments_relaid;
  out.prepared_again_bytes = r->prepared_again_bytes;
  out.total_fits_kept = r->total_fits_kept;
  out.again_kept = r->again_kept;
  out.resumed_inside = r->resumed_inside;
  out.inside_unprepared = r->inside_unprepared;
  if (r->prepared) {
    out.prepared_bytes = r->prepared->bytes();
    out.prepared_taken = r->prepared_taken;
    out.lines_taken = r->lines_taken;
    out.left_packed = r->left_packed;
  }
  out.kept_bytes = sizeof(detail::Resume) + r->ranges.bytes() +
                   (r->endnote_marks.capacity() + r->object_marks.capacity()) * sizeof(std::size_t) +
                   r->list_numbers.capacity() * sizeof(std::optional<std::uint32_t>) + r->paragraphs.bytes();
  return out;
}

}  // namespace qv::compose
