/*
 * Finds which heading text a running header shows on each page. `Placer` turns a byte of a
 * composed story into a page and a position on it, using the frame origins it gathers once when
 * made. `RunningIndex` walks the stories that use a watched paragraph or character style, places
 * each heading through a `Placer`, sorts them by place and keeps the first and last text per page.
 * `values` then reads that index to give the text of every variable of the document for one page.
 */
#include "compose/running_index.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <tuple>
#include <unordered_set>

#include "compose/caret.hpp"
#include "compose/compose.hpp"
#include "compose/detail/variables.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/pages/page.hpp"
#include "doc/story/story.hpp"
#include "doc/story/xref.hpp"

namespace qv::compose::vars {

namespace {

// A coordinate in tenths of a point, the fraction dropped, saturating; NaN gives 0.
std::int64_t tenths(double v) {
  const double t = v * 10;
  if (std::isnan(t)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<std::int64_t>::min());
  // The largest int64 has no exact double and rounds up to 2^63, so the test below must be >=: a
  // value equal to `hi` is already too large to cast.
  constexpr double hi = static_cast<double>(std::numeric_limits<std::int64_t>::max());
  if (t <= lo) return std::numeric_limits<std::int64_t>::min();
  if (t >= hi) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(t);
}

const VarKind::RunningHeader* running_header(const TextVariable& v) {
  return std::get_if<VarKind::RunningHeader>(&v.kind.value);
}

}  // namespace

// Works out one origin per composed frame, in the same order, so a frame index from a caret also
// indexes `frames_`. A frame that is not found on a document spread keeps an empty entry, and
// nothing in it can be placed.
Placer::Placer(const Document& document, const ComposedStory& composed) : composed_(composed) {
  std::vector<ItemId> ids;
  ids.reserve(composed.frames.size());
  for (const FrameText& f : composed.frames) ids.push_back(f.frame);
  const std::vector<std::optional<ItemLocation>> found = document.find_each(ids);
  std::vector<std::uint64_t> first_pages;
  std::uint64_t n = 0;
  for (const Shared<Spread>& s : document.spreads) {
    // The number of pages before each spread: spreads of 1, 2 and 2 pages give 0, 1 and 3, so the
    // second page of the third spread is page 4, counted from 0. A null spread adds no pages but
    // still gets an entry, which keeps the list in step with the spread indices.
    first_pages.push_back(n);
    if (s) n += s->pages.size();
  }
  frames_.resize(ids.size());
  for (std::size_t i = 0; i < ids.size() && i < found.size(); ++i) {
    const std::optional<ItemLocation>& at = found[i];
    if (!at || at->spread.kind != SpreadRef::Kind::doc || at->spread.index >= document.spreads.size()) continue;
    const Spread* spread = document.spreads[at->spread.index].get();
    const Item* item = document.item_at(*at);
    if (!spread || !item) continue;
    const Rect b = item->bounds();
    // An item that `page_of` gives no page for counts as on the first page of its spread.
    const std::uint64_t page = first_pages[at->spread.index] + spread->page_of(*item).value_or(0);
    frames_[i] = Origin{page, b.x0, b.y0};
  }
}

// The search starts at the first frame whose text reaches the byte, so the frames before it are
// not looked through.
std::optional<CaretPos> Placer::caret(std::uint64_t byte) const {
  return caret_from(composed_, first_reaching(byte), byte);
}

std::optional<std::uint64_t> Placer::page_at(std::uint64_t byte) const {
  const std::optional<std::size_t> frame = caret_frame_from(composed_, first_reaching(byte), byte);
  if (!frame || *frame >= frames_.size() || !frames_[*frame]) return std::nullopt;
  return frames_[*frame]->page;
}

// Gives the first frame at which the text set so far reaches `byte`, or the frame count when none
// does. `reach_` is filled on the first call and again if the number of frames differs. It holds a
// running maximum, so it never falls, as the binary search requires. Frames ending at 100, with no
// lines, and at 250 give 100, 100, 250: byte 100 finds frame 0, byte 101 frame 2 and byte 300
// gives 3.
std::size_t Placer::first_reaching(std::uint64_t byte) const {
  const FrameList& frames = composed_.frames;
  if (reach_.size() != frames.size()) {
    reach_.clear();
    reach_.reserve(frames.size());
    std::uint64_t reach = 0;
    // Read from the frames as set, their shift added: the frames an edit moved are not made for it.
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const LineList& lines = frames.unmoved(i).lines;
      if (!lines.empty()) reach = std::max(reach, lines.max_end() + frames.shift(i).bytes);
      reach_.push_back(reach);
    }
  }
  return static_cast<std::size_t>(
      std::partition_point(reach_.begin(), reach_.end(), [byte](std::uint64_t r) { return r < byte; }) - reach_.begin());
}

// How far the text of the first `frames` frames goes. A number above the frame count gives the
// reach of them all.
std::uint64_t Placer::reach(std::size_t frames) const {
  if (frames == 0) return 0;
  (void)first_reaching(0);
  return reach_.empty() ? 0 : reach_[std::min(frames, reach_.size()) - 1];
}

std::optional<Place> Placer::at(std::uint64_t byte) const {
  const std::optional<CaretPos> c = caret(byte);
  return c ? at(*c) : std::nullopt;
}

std::optional<Place> Placer::at(const CaretPos& c) const {
  if (c.frame >= frames_.size() || !frames_[c.frame]) return std::nullopt;
  const Origin& o = *frames_[c.frame];
  // The caret is relative to its frame, so the frame's origin is added before rounding.
  return Place{o.page, tenths(c.y + o.y0), tenths(c.x + o.x0)};
}

std::optional<Place> Placer::line_top(const CaretPos& c) const {
  CaretPos top = c;
  top.y -= c.ascent;
  return at(top);
}

// Gathers the origins of all frames for a single byte; for many bytes of one story, keep a
// `Placer` instead.
std::optional<Place> place(const Document& document, const ComposedStory& composed, std::uint64_t byte) {
  return Placer(document, composed).at(byte);
}

bool holds_running_header(const Document& document, const Story& story) {
  for (const std::uint32_t n : detail::variables_of(story.text))
    if (n < document.text_variables.size() && running_header(document.text_variables[n])) return true;
  return false;
}

// Reports every frame of a story as exact, so `build_in_part` never meets a heading past the exact
// frames and its result always holds a value here.
RunningIndex RunningIndex::build(const Document& document, const std::function<ComposedRef(StoryId)>& compose,
                                 const std::function<ComposedRef(StoryId)>& plain) {
  std::optional<std::uint64_t> below;
  const InPart whole = [&](StoryId id) -> std::pair<ComposedRef, std::size_t> {
    ComposedRef c = compose(id);
    const std::size_t n = c ? c->frames.size() : 0;
    return {std::move(c), n};
  };
  return *build_in_part(document, whole, plain, below);
}

// `compose` gives a story with the number of its leading frames that are final. Returns none when
// a heading falls in a later frame; otherwise `below` is the first page whose headings are not
// fully known, or none when all are.
std::optional<RunningIndex> RunningIndex::build_in_part(const Document& document, const InPart& compose,
                                                        const std::function<ComposedRef(StoryId)>& plain,
                                                        std::optional<std::uint64_t>& below) {
  below.reset();
  RunningIndex out;
  using Key = std::pair<std::string, bool>;
  std::map<Key, std::vector<std::pair<Place, std::string>>, std::less<>> found;
  bool any_para = false, any_char = false;
  for (const TextVariable& v : document.text_variables)
    if (const VarKind::RunningHeader* h = running_header(v)) {
      // Variables that watch the same style share one list, so a heading is gathered once for all
      // of them.
      found.try_emplace(Key{h->style, h->character});
      (h->character ? any_char : any_para) = true;
    }
  // Without a running header in the document, no story is composed at all.
  if (found.empty()) return out;
  // The watched styles as a short list each for paragraphs and runs, looked through for each
  // paragraph and run of every story: a few names whose sizes mostly differ from a style's, where a
  // search of the map compares strings at every step.
  using List = std::vector<std::pair<Place, std::string>>;
  std::vector<std::pair<std::string_view, List*>> para_watch, char_watch;
  // The views and pointers refer into `found`, whose entries stay where they are; nothing may be
  // added to or erased from it by key while the watch lists are in use, least of all erased.
  for (auto& [key, list] : found) (key.second ? char_watch : para_watch).emplace_back(key.first, &list);
  const auto watched = [](const std::vector<std::pair<std::string_view, List*>>& watch, std::string_view style) -> List* {
    for (const auto& [name, list] : watch)
      if (name == style) return list;
    return nullptr;
  };

  for (const auto& [id, shared] : document.stories) {
    if (!shared) continue;
    const Story& story = *shared;
    // Such a story shows text taken from this index, so it is left out of building it; its own
    // headings are not collected.
    if (holds_running_header(document, story)) continue;
    // Composing is the costly step, so the formats and runs are checked first and a story without
    // a watched style is skipped.
    bool used = false;
    if (any_para)
      for (const ParaFormat& f : story.paras) {
        if (watched(para_watch, f.style)) {
          used = true;
          break;
        }
      }
    if (any_char && !used)
      for (const CharRun& r : story.chars) {
        if (watched(char_watch, r.style)) {
          used = true;
          break;
        }
      }
    if (!used) continue;
    ComposedRef composed;
    std::size_t exact = 0;
    // Only a story without cross-references may come set in part; one with them is taken whole, so
    // all its frames count as exact.
    if (story.xrefs.empty()) {
      std::tie(composed, exact) = compose(id);
    } else {
      composed = plain ? plain(id) : std::make_shared<const ComposedStory>(compose_story(document, id));
      exact = composed ? composed->frames.size() : 0;
    }
    if (!composed) continue;
    const Placer placer(document, *composed);
    // Set in part: its headings are read as far as its exact frames' text goes, and the pages from
    // the first one holding a later frame of its thread on are the ones it leaves unknown.
    const bool in_part = exact < composed->frames.size();
    // With two exact frames of five reaching byte 1200, headings that start at 1200 or later are
    // not read.
    const std::uint64_t known = in_part ? placer.reach(exact) : std::numeric_limits<std::uint64_t>::max();
    if (in_part) {
      std::vector<ItemId> later;
      std::unordered_set<ItemId> set;
      for (std::size_t i = 0; i < exact && i < composed->frames.size(); ++i) set.insert(composed->frames.unmoved(i).frame);
      // The story's frames that are not among the exact ones, including any the composition does
      // not list.
      for (const ItemId f : story.frames)
        if (!set.contains(f)) later.push_back(f);
      std::vector<std::uint64_t> first_pages;
      std::uint64_t n = 0;
      for (const Shared<Spread>& s : document.spreads) {
        first_pages.push_back(n);
        if (s) n += s->pages.size();
      }
      // A frame not found on a document spread shows none of the text on a page; one whose page is
      // unknown leaves every page unknown.
      for (const std::optional<ItemLocation>& at : document.find_each(later)) {
        if (!at || at->spread.kind != SpreadRef::Kind::doc) continue;
        const Spread* spread = at->spread.index < document.spreads.size() ? document.spreads[at->spread.index].get() : nullptr;
        const Item* item = spread ? document.item_at(*at) : nullptr;
        // Page 0 stands for an item that could not be reached, which makes every page unknown.
        const std::uint64_t page = item ? first_pages[at->spread.index] + spread->page_of(*item).value_or(0) : 0;
        // The minimum runs over all stories set in part, so the earliest unknown page of any of
        // them wins.
        below = below ? std::min(*below, page) : page;
      }
    }
    // Where a heading starting at `byte` is set: within the exact frames, else unknown (none) and
    // the whole build fails (`placed_past`).
    bool placed_past = false;
    const auto place_at = [&](std::uint64_t byte) -> std::optional<Place> {
      const std::optional<CaretPos> c = placer.caret(byte);
      if (!c) return std::nullopt;
      // Being below `known` is not enough, as that is only the furthest byte the exact frames
      // reach; the frame of the caret itself has to be exact.
      if (in_part && c->frame >= exact) {
        placed_past = true;
        return std::nullopt;
      }
      return placer.at(*c);
    };
    const std::string_view text = story.text;
    if (any_para) {
      // The paragraphs in order, each ending at a line feed (the last at the text's end), found as
      // the walk goes rather than listed first.
      // Their formats are read in order too (a story with fewer formats than paragraphs lends the
      // last to the rest, as para_format does).
      std::size_t start = 0;
      auto format = story.paras.begin();
      const auto formats_end = story.paras.end();
      // After a closing line feed `start` equals the text's length, and one last empty paragraph
      // is read before the loop ends.
      for (std::size_t p = 0; start < known; ++p) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        const ParaFormat& f = format != formats_end ? *format++ : story.para_format(p);
        if (List* list = watched(para_watch, f.style)) {
          std::string cleaned = qv::xref::clean(text.substr(start, end - start));
          // A heading with nothing left after cleaning is not recorded, so it cannot blank a
          // header that would otherwise show an earlier one.
          if (!cleaned.empty())
            if (const auto at = place_at(start)) list->emplace_back(*at, std::move(cleaned));
        }
        if (lf == std::string_view::npos) break;
        start = lf + 1;
      }
    }
    if (any_char) {
      std::size_t start = 0;
      for (const CharRun& r : story.chars) {
        if (start >= known) break;
        // Runs are cut to the text: with 10 bytes of text and runs of 6 and 9, the second covers
        // bytes 6 to 10. `start` moves on before the style is checked, since unwatched runs take
        // up text too.
        const std::size_t from = std::min(start, text.size());
        const std::size_t len = std::min(r.len, text.size() - from);
        start = from + len;
        List* list = watched(char_watch, r.style);
        if (!list) continue;
        std::string cleaned = qv::xref::clean(text.substr(from, len));
        if (cleaned.empty()) continue;
        if (const auto at = place_at(from)) list->emplace_back(*at, std::move(cleaned));
      }
    }
    if (placed_past) return std::nullopt;
  }

  for (auto& [key, list] : found) {
    // Stories are walked in the map's order, not page order, so the headings are sorted by place;
    // those at an equal place stay in the order they were found.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto& pages = out.heads[key];
    for (auto& [at, text] : list) {
      auto [it, added] = pages.try_emplace(at.page);
      // The first heading of a page sets `first` and each one sets `last`: A, B, C on a page leave
      // A and C, and a lone heading is both. The copy has to come before the move, which gives the
      // text away.
      if (added) it->second.first = text;
      it->second.last = std::move(text);
    }
  }
  return out;
}

// `use` matters only on a page that has a heading. Any other page takes the last heading of the
// nearest earlier page that has one: with headings on pages 2 and 5, page 4 shows the last of page
// 2, and page 1 gives an empty text.
std::string RunningIndex::value(std::string_view style, bool character, Use use, std::uint64_t page) const {
  const auto key = heads.find(std::pair<std::string, bool>(std::string(style), character));
  if (key == heads.end()) return {};
  const auto& pages = key->second;
  const auto it = pages.find(page);
  if (it != pages.end()) return use == Use::firstOnPage ? it->second.first : it->second.last;
  // The page itself is not a key here, so this is the next later page with a heading, and the
  // entry before it is the nearest earlier one.
  const auto after = pages.lower_bound(page);
  if (after == pages.begin()) return {};
  return std::prev(after)->second.last;
}

// Gives one text per variable in the document's order, so a variable's index also finds its text;
// a variable without a value still gets an empty entry.
std::vector<std::string> values(const Document& document, std::optional<std::uint64_t> page,
                                const RunningIndex* running) {
  std::vector<std::string> out;
  out.reserve(document.text_variables.size());
  for (std::size_t i = 0; i < document.text_variables.size(); ++i) {
    const TextVariable& v = document.text_variables[i];
    if (const VarKind::RunningHeader* h = running_header(v)) {
      // Without a page or an index the header's own text is empty, but the texts before and after
      // it are still shown.
      const std::string text = running && page ? running->value(h->style, h->character, h->use, *page) : std::string();
      out.push_back(v.before + text + v.after);
    } else {
      const std::optional<std::size_t> at = page ? std::optional<std::size_t>(static_cast<std::size_t>(*page)) : std::nullopt;
      out.push_back(document.variable_value(i, at).value_or(std::string()));
    }
  }
  return out;
}

}  // namespace qv::compose::vars
