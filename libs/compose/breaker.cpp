// The file in order: the sums, candidates and fitness of a paragraph's breakpoints (Sums,
// Candidate, Fit, Verdict); the paragraph as the breakers see it (Paragraph); the total-fit search
// (Node, NewNodes, Active, total_fit); margin hanging; first fit, one line at a time (FirstFit); and
// the public entry points greedy, knuth_plass and balanced.
#include "compose/breaker.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <limits>

#include "compose/detail/cjk.hpp"

namespace qv::breaker {
namespace {

using shape::Glyph;

constexpr double kEps = 1e-9;
// A line this much longer than its room still fits: composition's tolerance for fit tests.
constexpr double kFitTolerance = 0.01;
// Unbounded room, when no width function is given.
constexpr double kUnboundedWidth = 1e9;

// Demerits as in TeX's paragraph builder, on which total fit is modelled.
constexpr double kLinePenalty = 10;
constexpr double kAdjacentDemerits = 10000;      // neighbouring lines two fitness classes apart
// Two hyphenated lines in a row: TeX's 10000 left the book of bench/compose_book with 40 % more such
// pairs than pdflatex sets from the same text (TeX's first pass, without hyphens, avoids many); at
// 85000 there are as few as TeX's, for a few more loose lines. hyphLimit stays the hard limit.
constexpr double kDoubleHyphenDemerits = 85000;
constexpr double kFinalHyphenDemerits = 5000;    // the last full line hyphenated
// Badness grows as 100 r³ with the adjustment ratio r up to 10000 (r = 4.64, as loose as TeX's
// "infinitely bad"), and only linearly beyond, so that lines past all help still differ by how far
// past they are without one awful line outweighing any number of others. Beyond, it goes on at the
// slope the cube has there: with a shallower one the cost would be concave at the bend, and piling
// the whole paragraph's slack into one line (a lone word spread across the measure) would cost less
// than sharing it out over two loose ones. A stretched line with nothing to stretch starts there,
// and goes on as a line whose one word space took all its slack would (see unstretched_length).
// Ratios are capped so badness and its square stay finite (the cap holds badness under 10^11); an
// overfull line (only ever taken when nothing fits) costs the way more than any number of those,
// carried beside the search (see total_fit).
constexpr double kAwfulRatio = 4.641588833612779;  // cube root of 100
constexpr double kAwfulSlope = 300 * kAwfulRatio * kAwfulRatio;  // of 100 r³ at kAwfulRatio
constexpr double kMaxRatio = 1e7;
constexpr double kOverfullDemerits = 1e30;

// Bounds of the total-fit search. Nodes at one break position that differ only in their history are
// kept up to kNodesPerPosition (the cheapest); older active nodes are cut to the cheapest when there
// are more than kMaxActive in all, which only happens when lines are so wide that nodes stop dying of
// overfull lines (the new nodes are never cut, so the search always moves on). Either way each break
// position costs at most kMaxActive line evaluations.
constexpr std::size_t kNodesPerPosition = 6;
constexpr std::size_t kMaxActive = 256;

enum class Kind : std::uint8_t { normal, hyphen, forced, end };

enum Fitness : std::uint8_t { very_loose = 0, loose = 1, decent = 2, tight = 3 };

// Whether a line of fitness class a beside one of class b costs kAdjacentDemerits: the one rule that
// every breaker and total fit's tables take it from.
constexpr bool fitness_apart(int a, int b) { return a - b > 1 || b - a > 1; }

// Prefix sums at a glyph boundary: entry i covers glyphs 0..i-1. The sums that judging a line reads
// sit in one record, so measuring a line reads one record at its start (and its candidate's copy of
// the one at its end) rather than two entries of a dozen arrays.
struct Sums {
  double adv = 0, word_st = 0, word_sh = 0, let_st = 0, let_sh = 0, sc_st = 0, sc_sh = 0;
  std::uint32_t listed = 0, tabs = 0;
};

struct Candidate {
  std::size_t end = 0;  // the line ends before glyph `end`
  Kind kind = Kind::normal;
  // What a line ending here takes from its end, whichever glyph it starts at:
  bool stretched = false;  // see Fit
  bool free = false;
  bool must = false;  // every way breaks here (see Cuts)
  bool cut = false;   // between two clusters of a stretch too wide for its line, where no break is allowed
  std::size_t kept = 0;  // one past the last glyph that takes width; 0 when there is none
  std::size_t vis = 0;   // one past the last visible glyph up to `kept` (not space-like, positive advance)
  double adjust = 0;     // added to the natural width: the hyphen's width, or minus the last glyph's hang
  Sums at;               // the sums at `kept`
  double let_st = 0, let_sh = 0;  // the letter sums at vis - 1: the last visible glyph takes none
};

// A candidate line measured against its room.
struct Fit {
  double width = 0;    // the room
  double natural = 0;  // the content's width, hanging and hyphen included
  double word_stretch = 0, word_shrink = 0;
  double letter_stretch = 0, letter_shrink = 0;
  double scale_stretch = 0, scale_shrink = 0;
  std::uint32_t listed = 0;  // spaces that share any remainder beyond the capacities
  std::size_t first = 0, kept = 0;  // the glyphs [first, kept) that take width, when kept > first
  bool stretched = false;    // justification stretches the line to its room
  bool free = false;         // a gap at its end costs nothing (last line, forced break)

  double stretch() const { return stretched ? word_stretch + letter_stretch + scale_stretch : 0; }
  // Justification squeezes a stretched line that is too long, and any other line that has spaces to
  // share it out.
  double shrink() const { return stretched || listed ? word_shrink + letter_shrink + scale_shrink : 0; }
};

struct Verdict {
  bool overfull = false;
  double badness = 0;
  std::uint8_t fitness = decent;
  double overflow = 0;  // how much too long an overfull line is
};

double finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// The verdict of a line `-slack` too long that can shrink by `shrink`.
[[gnu::always_inline]] inline Verdict shrunk_verdict(double slack, double shrink) {
  Verdict v;
  if (shrink > kEps && -slack <= shrink + kFitTolerance) {
    const double r = std::max(slack / shrink, -1.0);
    v.badness = 100 * -r * r * r;
    v.fitness = r < -0.5 ? tight : decent;
  } else {
    v.overfull = true;
    v.overflow = -slack - shrink;
  }
  return v;
}

// The verdict of a short line at adjustment ratio `r`; only a stretched line counts as loose.
[[gnu::always_inline]] inline Verdict stretched_verdict(double r, bool stretched) {
  Verdict v;
  r = std::min(r, kMaxRatio);
  v.badness = r <= kAwfulRatio ? 100 * r * r * r : 10000 + kAwfulSlope * (r - kAwfulRatio);
  if (stretched) v.fitness = r > 1 ? very_loose : r > 0.5 ? loose : decent;
  return v;
}


// Glyphs that take no width at a line's end: spaces, break characters, soft hyphens and controls.
// Asked of every glyph a paragraph measures, so the printable ASCII characters, none of them blank,
// are answered first.
[[gnu::always_inline]] inline bool trailing_blank(const Glyph& g) {
  if (g.ch > 0x20 && g.ch < 0x85) return false;
  return shape::is_space_like(g) || shape::is_forced_break(g.ch) || g.ch == 0xAD ||
         (g.ch < 0x20 && g.ch != 0x09) || g.ch == 0x85;
}

// Glyphs that keep their own rules in a stretch being cut: tabs, the right-indent tab and anchored
// objects. No cut falls beside them.
bool keeps_its_rules(const Glyph& g) { return g.ch == 0x09 || g.ch == 0xE006 || g.ch == 0xE00E; }

// Whether a stretch too wide for its line may be cut before glyph i (0 < i < size): between two
// clusters, both of the story's text (a label or other generated glyph has no text of its own), and
// not before a space or other blank, which goes at the end of the line, where it takes no room (a
// cut before it would leave it a line of its own).
bool may_cut_before(std::span<const Glyph> g, std::size_t i) {
  const Glyph& a = g[i - 1];
  const Glyph& b = g[i];
  return !b.cluster_tail && a.text_len > 0 && b.text_len > 0 && !trailing_blank(b) && !keeps_its_rules(a) &&
         !keeps_its_rules(b);
}

// Where a paragraph breaks beyond its glyphs' own break opportunities, for a stretch too wide for its
// line (see Paragraph::cut_line). Measuring such a stretch, every boundary it may be cut at is a
// candidate (`clusters`), and the sums start from those of the paragraph it is a stretch of (`base`),
// so that the stretch's lines measure as the paragraph's do. Breaking a paragraph with its cuts known,
// `must` lists the glyph boundaries (ascending) every way breaks at: the start of each such stretch and
// its cuts.
struct Cuts {
  bool clusters = false;
  std::span<const std::size_t> must;
  Sums base;
};

// A line cut from a stretch too wide for it: its break, the sums at its end (where the next line
// starts) and its fitness class.
struct CutLine {
  Break line;
  Sums next;
  std::uint8_t fitness = decent;
};

// A paragraph's working lists, kept from one paragraph to the next (one set per thread): a story of
// thousands of paragraphs otherwise allocates them afresh for every one. A Paragraph takes the set
// and gives it back when it goes; one made while another lives simply starts from empty lists.
struct ParagraphLists {
  std::vector<Candidate> cands;
  std::vector<Sums> starts;  // the sums at each candidate's end, where a line after it starts
  std::vector<double> widths;
  std::vector<std::uint8_t> allowed;

  // Lists grown past this by a very long paragraph are given back rather than kept for the rest.
  static constexpr std::size_t kKeepCandidates = std::size_t{1} << 13;
  void trim() {
    if (cands.capacity() > kKeepCandidates) *this = ParagraphLists{};
  }
};

ParagraphLists& spare_lists() {
  thread_local ParagraphLists lists;
  return lists;
}

class Paragraph {
 public:
  // A lazy paragraph measures its glyphs and finds its candidates only as far as candidate() is
  // asked for them (first fit needs no more than the lines it sets), and forgets the candidates the
  // lines already set no longer need (forget_before); the others do it all at once and keep it all.
  //
  // Lines start and end only at candidates, so the prefix sums are kept only there: each candidate
  // holds the sums at the end of its last glyph that takes width (Candidate::at) and at its own end,
  // where a line after it starts (start_of). The glyphs between are summed on the way and not kept.
  Paragraph(std::span<const Glyph> glyphs, const LineWidth& width, const TabAdvance& tab,
            const Params& params, bool balanced, bool lazy = false, const Cuts* cuts = nullptr)
      : g_(glyphs), width_fn_(width), tab_fn_(tab), p_(params), balanced_(balanced),
        lazy_(lazy), l_(std::move(spare_lists())) {
    if (cuts) cuts_ = *cuts;
    extra_ = cuts && (cuts->clusters || !cuts->must.empty());
    penalty_ = std::max(finite_or(p_.hyphen_penalty, 0), 0.0);
    length_ = finite_or(p_.penalty_length, 0);
    if (length_ < 1e-3) length_ = 12;
    word_stretch_ = std::max(finite_or(p_.spacing.word_max - p_.spacing.word_desired, 0), 0.0);
    zone_ = std::max(finite_or(p_.hyph_zone, 0), 0.0);
    begin();
    if (!lazy) extend(g_.size());
  }
  ~Paragraph() {
    l_.trim();
    spare_lists() = std::move(l_);
  }
  Paragraph(const Paragraph&) = delete;
  Paragraph& operator=(const Paragraph&) = delete;

  std::size_t size() const { return g_.size(); }
  // All the candidates, of a paragraph that is not lazy.
  const std::vector<Candidate>& candidates() const {
    assert(!lazy_);
    return l_.cands;
  }
  // Candidate j, found first when the paragraph is lazy; null past the last. j must not have been
  // forgotten.
  const Candidate* candidate(std::size_t j) {
    assert(j >= cand_base_);
    while (j - cand_base_ >= l_.cands.size() && measured_ < g_.size())
      extend(std::min(g_.size(), measured_ + kLazyGlyphs));
    return j - cand_base_ < l_.cands.size() ? &l_.cands[j - cand_base_] : nullptr;
  }
  // The prefix sums at the end of candidate j (which must not have been forgotten), where a line
  // after it starts; j < 0 stands for the paragraph's start.
  const Sums& start_of(std::ptrdiff_t j) const {
    return j < 0 ? cuts_.base : l_.starts[static_cast<std::size_t>(j) - cand_base_];
  }
  // The candidate that ends at glyph boundary `end`, of a paragraph that is not lazy; -1 for the
  // paragraph's start or a boundary no candidate ends at.
  std::ptrdiff_t candidate_at(std::size_t end) const {
    const auto it = std::lower_bound(l_.cands.begin(), l_.cands.end(), end,
                                     [](const Candidate& c, std::size_t e) { return c.end < e; });
    return it != l_.cands.end() && it->end == end ? it - l_.cands.begin() : -1;
  }

  // A lazy paragraph's candidates before `cand` are passed: they go, so that a long paragraph holds
  // only what the lines still to be set can read. The list is moved down only once the part that
  // goes is at least as long as the part that stays, so each entry is moved a bounded number of times
  // on average.
  void forget_before(std::size_t cand) {
    assert(lazy_ && cand >= cand_base_);
    const std::size_t passed = std::min(cand - cand_base_, l_.cands.size());
    if (passed >= kLazyGlyphs / 8 && passed >= l_.cands.size() - passed) {
      l_.cands.erase(l_.cands.begin(), l_.cands.begin() + static_cast<std::ptrdiff_t>(passed));
      l_.starts.erase(l_.starts.begin(), l_.starts.begin() + static_cast<std::ptrdiff_t>(passed));
      cand_base_ += passed;
    }
  }
  double penalty() const { return penalty_; }
  double zone() const { return zone_; }
  bool justified() const { return p_.justified; }

  double width(std::size_t line) const {
    if (line < l_.widths.size()) return l_.widths[line];
    return grow_widths(line);
  }

  bool hyphen_ok(std::size_t line, std::uint32_t run) const {
    if (p_.hyph_limit != 0 && run >= p_.hyph_limit) return false;
    if (!p_.hyphen_allowed) return true;
    auto& allowed = l_.allowed;
    while (allowed.size() <= line) allowed.push_back(p_.hyphen_allowed(allowed.size()) ? 1 : 0);
    return allowed[line] != 0;
  }

  // fit, judge and demerits run for every active node at every candidate: they are always inlined,
  // so that a line's measure and verdict stay in registers instead of going through memory. A line
  // starts at glyph `first`, with the sums `s` there (start_of the candidate it starts after).
  [[gnu::always_inline]] Fit fit(std::size_t first, const Sums& s, const Candidate& c, std::size_t line) const {
    Fit f;
    f.width = width(line);
    f.stretched = c.stretched;
    f.free = c.free;
    const std::size_t k = c.kept;
    if (k <= first) return f;
    f.first = first;
    f.kept = k;
    f.natural = (c.at.tabs == s.tabs ? c.at.adv - s.adv : walk(first, k, line)) + c.adjust;
    f.word_stretch = c.at.word_st - s.word_st;
    f.word_shrink = c.at.word_sh - s.word_sh;
    // Letter spacing goes after every letter but the line's last visible glyph.
    if (c.vis > first + 1) {
      f.letter_stretch = c.let_st - s.let_st;
      f.letter_shrink = c.let_sh - s.let_sh;
    }
    f.scale_stretch = c.at.sc_st - s.sc_st;
    f.scale_shrink = c.at.sc_sh - s.sc_sh;
    f.listed = c.at.listed - s.listed;
    if (!p_.justified) f.word_shrink = f.letter_shrink = f.scale_shrink = 0;  // ragged lines never shrink
    return f;
  }

  // Whether a line from glyph `first` to a hyphenation point is too long even without its hyphen and
  // with its last glyph hanging, as a line ending at a later break would be set: then no later break
  // from `first` fits either.
  bool overfull_unhyphenated(std::size_t first, const Sums& s, const Candidate& c, std::size_t line) const {
    Fit f = fit(first, s, c, line);
    if (c.kept <= first) return false;
    f.natural -= c.adjust + std::min(margin_hang(g_[c.kept - 1], p_.optical_margin), std::max(adv(c.kept - 1), 0.0));
    return judge(f).overfull;
  }

  // Whether the glyphs from `first` to the candidate are too wide for the line even as a line ending
  // there at a plain break would be set: without a hyphen, its last glyph hanging, and squeezed as far
  // as justification squeezes a line. Only a stretch that is (and is overfull as it ends) is cut: the
  // candidate's own kind then decides nothing, so the stretch is cut alike whether it ends at the
  // paragraph's end or at a break, and a syllable that fits without its hyphen is never cut.
  bool too_wide(std::size_t first, const Sums& s, const Candidate& c, std::size_t line) const {
    if (c.kept <= first) return false;
    Fit f = fit(first, s, c, line);
    if (c.kind == Kind::hyphen)
      f.natural -= c.adjust + std::min(margin_hang(g_[c.kept - 1], p_.optical_margin), std::max(adv(c.kept - 1), 0.0));
    f.stretched = p_.justified;
    return judge(f).overfull;
  }

  // The line cut from the stretch [first, stop) (no break opportunity inside it) that is too wide for
  // line `line`, with the sums `from` at `first`: it ends after the last cluster that fits, or after
  // the first when none does, never at `stop`. Nothing when the stretch may be cut nowhere. The
  // stretch is measured as a paragraph of its own whose candidates are the boundaries it may be cut
  // at, starting from this paragraph's sums, so its lines measure exactly as this paragraph would
  // measure them. Only as much of it as the line can take is measured: a part twice as long each
  // time the part measured so far fits whole (its last boundary, the part's end, is measured as a
  // paragraph's end and never taken), so a stretch of megabytes costs its lines' length.
  std::optional<CutLine> cut_line(std::size_t first, std::size_t stop, const Sums& from, std::size_t line) const {
    if (stop <= first + 1) return std::nullopt;
    const double room = width(line);
    const LineWidth part_width = [room](std::size_t) { return room; };
    TabAdvance part_tab;
    if (tab_fn_)
      part_tab = [this, first, line](std::size_t, std::size_t glyph, double pen) {
        return tab_fn_(line, first + glyph, pen);
      };
    Cuts cuts;
    cuts.clusters = true;
    cuts.base = from;
    for (std::size_t window = kCutWindow;; window *= 2) {
      const std::size_t n = std::min(window, stop - first);
      const Paragraph part(g_.subspan(first, n), part_width, part_tab, p_, balanced_, false, &cuts);
      const std::vector<Candidate>& cands = part.candidates();
      std::ptrdiff_t fits = -1, first_cut = -1;
      bool over = false;
      for (std::size_t j = 0; j + 1 < cands.size(); ++j) {
        if (!cands[j].cut) continue;
        if (first_cut < 0) first_cut = static_cast<std::ptrdiff_t>(j);
        if (part.judge(part.fit(0, part.start_of(-1), cands[j], 0)).overfull) {
          over = true;
          break;
        }
        fits = static_cast<std::ptrdiff_t>(j);
      }
      if (!over && n < stop - first) continue;
      const std::ptrdiff_t at = fits >= 0 ? fits : first_cut;
      if (at < 0) return std::nullopt;
      const Candidate& c = cands[static_cast<std::size_t>(at)];
      const Fit f = part.fit(0, part.start_of(-1), c, 0);
      return CutLine{{first, first + c.end, part.word_space(f, p_.spacing), false, true}, part.start_of(at),
                     part.judge(f).fitness};
    }
  }

  // Whether a line from glyph `first` (with `tabs` tabs before it) to the candidate measures the same
  // as line `a` as it does as line `b`: the lines are as wide, and no tab on it takes its advance from
  // the line number.
  bool same_room(std::size_t first, std::uint32_t tabs, const Candidate& c, std::size_t a, std::size_t b) const {
    if (a == b) return true;
    if (width(a) != width(b)) return false;
    return c.kept <= first || c.at.tabs == tabs;
  }

  // judge(fit(first, ...)), reading only the sums the verdict needs: the stretch of a line only when
  // it is short, its shrink only when it is long, the letter sums only when they count. Every value is
  // computed as there, term for term, so the verdict is the same bit for bit. The search asks this for
  // every active node at every candidate. The sums at `first` that a short line reads (adv, tabs and
  // the stretches) come from `at`, a copy of them the caller holds; `all()` gives all of them, for a
  // line that is too long.
  template <class At, class All>
  [[gnu::always_inline]] Verdict verdict(std::size_t first, const At& at, const All& all, const Candidate& c,
                                         std::size_t line) const {
    const double room = width(line);
    const bool any = c.kept > first;
    const At* s = any ? &at : nullptr;
    const double natural = any ? (c.at.tabs == s->tabs ? c.at.adv - s->adv : walk(first, c.kept, line)) + c.adjust : 0;
    const bool letters = any && c.vis > first + 1;
    const double slack = room - natural;
    if (slack < -kFitTolerance) {
      double shrink = 0;
      if (any && p_.justified) {
        const Sums& from = all();
        if (c.stretched || c.at.listed - from.listed != 0) {
          const double word = c.at.word_sh - from.word_sh;
          const double letter = letters ? c.let_sh - from.let_sh : 0;
          shrink = word + letter + (c.at.sc_sh - from.sc_sh);
        }
      }
      return shrunk_verdict(slack, shrink);
    }
    if (c.free || slack <= kEps) return {};
    double r;
    if (c.stretched) {
      double stretch = 0;
      if (any) {
        const double word = c.at.word_st - s->word_st;
        const double letter = letters ? c.let_st - s->let_st : 0;
        stretch = word + letter + (c.at.sc_st - s->sc_st);
      }
      r = stretch > kEps ? slack / stretch : kAwfulRatio + slack / unstretched_length(any ? c.kept : 0);
    } else {
      r = slack / length_;
    }
    return stretched_verdict(r, c.stretched);
  }
  // The slack that adds one to the ratio of a justified line with nothing to stretch whose glyphs end
  // before `kept` (0: it has none): what one word space in its font would stretch, so that such a line
  // (a lone word spread across the measure) is always worse than a line with one word space and as
  // much slack; the penalty length where word spaces do not stretch or the line has no glyph.
  double unstretched_length(std::size_t kept) const {
    const double space =
        kept > 0 ? std::max(finite_or(g_[kept - 1].metrics().space_width, 0), 0.0) * word_stretch_ : 0;
    return space > kEps ? space : length_;
  }
  [[gnu::always_inline]] Verdict judge(const Fit& f) const {
    const double slack = f.width - f.natural;
    if (slack < -kFitTolerance) return shrunk_verdict(slack, f.shrink());
    if (f.free || slack <= kEps) return {};
    const double stretch = f.stretch();
    double r = slack / length_;
    if (f.stretched) r = stretch > kEps ? slack / stretch : kAwfulRatio + slack / unstretched_length(f.kept);
    return stretched_verdict(r, f.stretched);
  }

  [[gnu::always_inline]] double demerits(const Verdict& v, Kind kind, bool prev_hyphenated, std::uint8_t prev_fitness) const {
    return demerits(line_demerits(v, kind), v, kind, prev_hyphenated, prev_fitness);
  }
  // The demerits in two steps: what the line costs whatever came before it, then with what came
  // before. The sum is taken in the same order either way.
  [[gnu::always_inline]] double line_demerits(const Verdict& v, Kind kind) const {
    double d = (kLinePenalty + v.badness) * (kLinePenalty + v.badness);
    if (kind == Kind::hyphen) d += penalty_ * penalty_;
    return d;
  }
  [[gnu::always_inline]] static double demerits(double d, const Verdict& v, Kind kind, bool prev_hyphenated,
                                                std::uint8_t prev_fitness) {
    if (kind == Kind::hyphen && prev_hyphenated) d += kDoubleHyphenDemerits;
    if (kind == Kind::end && prev_hyphenated) d += kFinalHyphenDemerits;
    if (fitness_apart(v.fitness, prev_fitness)) d += kAdjacentDemerits;
    return d;
  }

  // The word-space factor of a line as justification will set it (see Break::word_space). Lines are
  // asked for in the order they are set, so the sums over the word spaces are walked along with them
  // rather than kept for every glyph.
  double word_space(const Fit& f, const Spacing& s) const {
    if (f.kept <= f.first) return 1;
    // U+0020 word spaces with a positive space width, with the sums over them of advance ÷ space
    // width and of 1 ÷ space width.
    const SpaceSums from = spaces_to(f.first);
    const SpaceSums to = spaces_to(f.kept);
    const std::uint32_t words = to.words - from.words;
    if (words == 0) return 1;
    double sum = to.ratio - from.ratio;
    const double inverse_sum = to.inverse - from.inverse;
    const double slack = f.width - f.natural;
    if (slack < -kFitTolerance && f.shrink() > kEps) {
      const double v = std::min(-slack, f.word_shrink);
      if (f.word_shrink > kEps) sum -= words * std::max(s.word_desired - s.word_min, 0.0) * (v / f.word_shrink);
    } else if (slack > kEps && f.stretched) {
      const double v = std::min(slack, f.word_stretch);
      const double b = std::min(slack - v, f.letter_stretch);
      const double c = std::min(slack - v - b, f.scale_stretch);
      const double rest = slack - v - b - c;
      if (f.word_stretch > kEps) sum += words * std::max(s.word_max - s.word_desired, 0.0) * (v / f.word_stretch);
      if (f.listed) sum += rest / f.listed * inverse_sum;
    }
    return sum / words;
  }

 private:
  // Up to the glyphs measured: the sums there, one past the last glyph that takes width at a line's
  // end (kept) and the sums there, one past the last visible glyph (not space-like, positive advance)
  // and the letter sums before it, and that glyph as it was at `kept`. 0 where there is none.
  struct Last {
    Sums sums;
    std::size_t kept = 0, vis = 0, kept_vis = 0;
    Sums at;
    double vis_let_st = 0, vis_let_sh = 0, kept_let_st = 0, kept_let_sh = 0;
  };
  // The word spaces before glyph boundary `pos`: how many, and the sums of advance ÷ space width and
  // of 1 ÷ space width over them.
  struct SpaceSums {
    std::size_t pos = 0;
    std::uint32_t words = 0;
    double ratio = 0, inverse = 0;
  };

  double adv(std::size_t i) const { return finite_or(g_[i].advance, 0); }

  // The word spaces before boundary `pos`, summed on from the last boundary asked for (from the
  // paragraph's start when `pos` lies before it).
  SpaceSums spaces_to(std::size_t pos) const {
    SpaceSums& at = spaces_;
    if (pos < at.pos) at = SpaceSums{};
    for (; at.pos < pos; ++at.pos) {
      const Glyph& gl = g_[at.pos];
      if (gl.ch != 0x20 || gl.no_justify) continue;  // a U+0020 is space-like
      const double sw = std::max(finite_or(gl.metrics().space_width, 0), 0.0);
      if (sw > 0) {
        ++at.words;
        at.ratio += adv(at.pos) / sw;
        at.inverse += 1 / sw;
      }
    }
    return at;
  }

  double grow_widths(std::size_t line) const {
    auto& widths = l_.widths;
    while (widths.size() <= line) {
      double w = width_fn_ ? width_fn_(widths.size()) : kUnboundedWidth;
      if (std::isnan(w)) w = 1;
      widths.push_back(std::clamp(w, 1.0, kUnboundedWidth));
    }
    return widths[line];
  }

  // A lazy paragraph measures this many glyphs at a time.
  static constexpr std::size_t kLazyGlyphs = 1024;
  // cut_line measures this many glyphs of a stretch first.
  static constexpr std::size_t kCutWindow = 64;

  // No glyphs measured and no candidates yet.
  void begin() {
    l_.cands.clear();
    l_.starts.clear();
    l_.widths.clear();
    l_.allowed.clear();
    measured_ = 0;
    cand_base_ = 0;
    last_ = Last{};
    last_.sums = cuts_.base;
    must_next_ = 0;
    spaces_ = SpaceSums{};
  }

  // Measures glyphs [measured_, upto) into the running sums and adds the candidates ending among
  // them: in steps or at once, the same sums and candidates. What a candidate takes from the glyphs
  // before it (the sums at its end, its last glyph that takes width, the last visible one) is carried
  // along in last_ rather than looked up. Where letters may neither be spaced nor glyphs scaled (the
  // ranges of most paragraphs), their sums stay as they are and are not added up glyph by glyph.
  void extend(std::size_t upto) {
    const Spacing& s = p_.spacing;
    const double l_st = std::max(finite_or(s.letter_max - s.letter_desired, 0), 0.0);
    const double l_sh = std::max(finite_or(s.letter_desired - s.letter_min, 0), 0.0);
    const double g_des = std::max(finite_or(s.glyph_desired, 1), 0.01);
    const double g_st = std::max(finite_or(s.glyph_max - s.glyph_desired, 0), 0.0) / g_des;
    const double g_sh = std::max(finite_or(s.glyph_desired - s.glyph_min, 0), 0.0) / g_des;
    if (l_st == 0 && l_sh == 0 && g_st == 0 && g_sh == 0)
      extend_with<false>(upto, l_st, l_sh, g_st, g_sh);
    else
      extend_with<true>(upto, l_st, l_sh, g_st, g_sh);
  }
  template <bool kSpaced>
  void extend_with(std::size_t upto, [[maybe_unused]] double l_st, [[maybe_unused]] double l_sh,
                   [[maybe_unused]] double g_st, [[maybe_unused]] double g_sh) {
    const std::size_t n = upto;
    const std::size_t from = measured_;
    const Spacing& s = p_.spacing;
    const double w_st = std::max(finite_or(s.word_max - s.word_desired, 0), 0.0);
    const double w_sh = std::max(finite_or(s.word_desired - s.word_min, 0), 0.0);
    // The running sums and what the last glyphs left are locals rather than fields of last_: read
    // back soon after they are written, fields in memory stall glyph after glyph on the stores.
    const Last& was = last_;
    double adv_sum = was.sums.adv, word_st = was.sums.word_st, word_sh = was.sums.word_sh;
    double let_st = was.sums.let_st, let_sh = was.sums.let_sh, sc_st = was.sums.sc_st, sc_sh = was.sums.sc_sh;
    std::uint32_t listed_sum = was.sums.listed, tabs = was.sums.tabs;
    std::size_t kept = was.kept, vis = was.vis, kept_vis = was.kept_vis;
    double vis_let_st = was.vis_let_st, vis_let_sh = was.vis_let_sh;
    double kept_let_st = was.kept_let_st, kept_let_sh = was.kept_let_sh;
    Sums at = was.at;
    const auto sums_here = [&] {
      return Sums{adv_sum, word_st, word_sh, let_st, let_sh, sc_st, sc_sh, listed_sum, tabs};
    };

    for (std::size_t g = from; g < n; ++g) {
      const Glyph& gl = g_[g];
      const double a = adv(g);
      const double sw = std::max(finite_or(gl.metrics().space_width, 0), 0.0);
      const bool space = shape::is_space_like(gl);
      const bool tab = gl.ch == 0x09;
      // Tabs take the advance the tab function gives at their pen position; the right-indent tab
      // (U+E006) fills whatever the line leaves, so neither counts here.
      adv_sum = adv_sum + (tab || gl.ch == 0xE006 ? 0 : a);
      tabs = tabs + (tab ? 1 : 0);
      const bool listed = space && !gl.no_justify;
      listed_sum = listed_sum + (listed ? 1 : 0);
      const bool word = listed && shape::is_word_space(gl);
      word_st = word_st + (word ? sw * w_st : 0);
      word_sh = word_sh + (word ? sw * w_sh : 0);
      const double let_st_before = let_st, let_sh_before = let_sh;
      if constexpr (kSpaced) {
        const bool letter = !space && a > 0 && !(gl.cluster_tail && gl.break_after == shape::NO_BREAK);
        let_st = let_st + (letter ? sw * l_st : 0);
        let_sh = let_sh + (letter ? sw * l_sh : 0);
        const bool scaled = !space && a > 0 && !gl.cluster_tail;
        sc_st = sc_st + (scaled ? a * g_st : 0);
        sc_sh = sc_sh + (scaled ? a * g_sh : 0);
      }
      if (!space && a > 0) {
        vis = g + 1;
        vis_let_st = let_st_before;
        vis_let_sh = let_sh_before;
      }
      if (!trailing_blank(gl)) {
        kept = g + 1;
        at = sums_here();
        kept_vis = vis;
        kept_let_st = vis_let_st;
        kept_let_sh = vis_let_sh;
      }

      // A candidate after glyph g?
      const std::size_t end = g + 1;
      const Glyph& before = gl;
      Kind kind;
      bool cut = false;
      if (end == g_.size()) {
        kind = Kind::end;
      } else if (shape::is_forced_break(before.ch) || before.break_after == shape::MUST_BREAK) {
        kind = Kind::forced;
      } else if (before.break_after == shape::NO_BREAK || g_[end].cluster_tail ||
                 // Korean words break at spaces unless koreanCharBreaks is on
                 (!p_.korean_char_breaks && detail::korean_pair(before, g_[end]))) {
        if (!extra_ || !(cuts_.clusters ? may_cut_before(g_, end) : must_at(end))) continue;
        kind = Kind::normal;
        cut = true;
      } else if (before.break_after == shape::HYPHEN_BREAK || before.ch == 0xAD) {
        kind = Kind::hyphen;
      } else {
        kind = Kind::normal;
      }
      // Made in place, field by field: a candidate first cleared and then filled in costs a block
      // clear per candidate.
      const Ending ends = ending(end, kind, kept);
      const bool must = extra_ && must_at(end);
      l_.cands.emplace_back(end, kind, ends.stretched, ends.free, must, cut, kept, kept_vis, ends.adjust, at,
                            kept_let_st, kept_let_sh);
      l_.starts.push_back(sums_here());
    }
    last_.sums = sums_here();
    last_.kept = kept;
    last_.vis = vis;
    last_.kept_vis = kept_vis;
    last_.at = at;
    last_.vis_let_st = vis_let_st;
    last_.vis_let_sh = vis_let_sh;
    last_.kept_let_st = kept_let_st;
    last_.kept_let_sh = kept_let_sh;
    measured_ = n;
  }

  // Whether every way breaks at glyph boundary `end` (see Cuts::must): boundaries are asked for in
  // order, so the list is walked along with them.
  bool must_at(std::size_t end) {
    const std::span<const std::size_t> must = cuts_.must;
    while (must_next_ < must.size() && must[must_next_] < end) ++must_next_;
    return must_next_ < must.size() && must[must_next_] == end;
  }

  // What a line ending at a candidate after glyph end - 1 of this kind takes from its end, whose last
  // glyph that takes width ends before `kept` (0: there is none): whether it is stretched or free
  // (see Fit) and what is added to its natural width (Candidate::adjust).
  struct Ending {
    bool stretched = false, free = false;
    double adjust = 0;
  };
  Ending ending(std::size_t end, Kind kind, std::size_t kept) const {
    Ending e;
    const bool ends_quietly = kind == Kind::forced && shape::ends_unjustified(g_[end - 1].ch);
    if (p_.justified) {
      e.stretched = kind != Kind::end && !ends_quietly;
      e.free = !e.stretched;
    } else {
      e.free = kind == Kind::end || kind == Kind::forced;
    }
    if (balanced_) e.free = false;
    if (kept == 0) return e;
    const Glyph& last = g_[kept - 1];
    if (kind == Kind::hyphen) {
      // The hyphen follows the last letter, which therefore no longer ends the line.
      if (!p_.optical_margin) {
        const double hw = p_.hyphen_width ? p_.hyphen_width(last) : last.metrics().size / 3;
        e.adjust = std::max(finite_or(hw, 0), 0.0);
      }
    } else {
      e.adjust = -std::min(margin_hang(last, p_.optical_margin), std::max(adv(kept - 1), 0.0));
    }
    return e;
  }

  // The width of glyphs [first, end) on the given line when tabs lie among them: the pen is walked,
  // tabs resolved by the tab function, continuing the last walk when it is asked for the same line
  // start again (first fit asks for ever longer lines).
  double walk(std::size_t first, std::size_t end, std::size_t line) const {
    if (!(walk_.valid && walk_.first == first && walk_.line == line && walk_.pos <= end)) {
      walk_ = {true, first, line, first, 0};
    }
    for (; walk_.pos < end; ++walk_.pos) {
      const Glyph& gl = g_[walk_.pos];
      double a = gl.ch == 0xE006 ? 0 : adv(walk_.pos);
      if (gl.ch == 0x09) {
        a = tab_fn_ ? tab_fn_(line, walk_.pos, walk_.pen) : a;
        a = std::max(finite_or(a, 0), 0.0);
      }
      walk_.pen += a;
    }
    return walk_.pen;
  }

  std::span<const Glyph> g_;
  const LineWidth& width_fn_;
  const TabAdvance& tab_fn_;
  const Params& p_;
  bool balanced_;
  bool lazy_;
  Cuts cuts_;
  bool extra_ = false;  // cuts_ adds candidates
  std::size_t must_next_ = 0;  // the first entry of cuts_.must not passed yet
  double penalty_ = 0;
  double length_ = 12;
  double word_stretch_ = 0;  // of a word space, as a fraction of its width
  double zone_ = 0;

  // The candidates from candidate cand_base_ on with the sums at their ends, and the widths and hyphen
  // permissions of the lines asked for so far.
  mutable ParagraphLists l_;
  std::size_t measured_ = 0;  // glyphs measured into the running sums
  std::size_t cand_base_ = 0;
  Last last_;
  mutable SpaceSums spaces_;  // the word spaces before the last line end word_space was asked for
  struct Walk {
    bool valid = false;
    std::size_t first = 0, line = 0, pos = 0;
    double pen = 0;
  };
  mutable Walk walk_;
};

Break make_break(const Paragraph& para, std::size_t first, const Sums& from, const Candidate& c, std::size_t line,
                 const Spacing& spacing) {
  return {first, c.end, para.word_space(para.fit(first, from, c, line), spacing), c.kind == Kind::hyphen, c.cut};
}

// One empty line for a paragraph without glyphs: composition still sets it (with the paragraph's
// metrics).
std::vector<Break> empty_paragraph() { return {Break{}}; }

struct Node {
  std::size_t pos = 0;    // the next line starts at this glyph
  std::size_t line = 0;   // lines before it
  std::uint32_t run = 0;  // consecutive hyphenated lines ending here
  std::uint8_t fitness = decent;
  // Lines on the way here that end at a hyphenation point they may not end at (past the hyphen
  // limit, or where no hyphen is allowed), taken where nothing else fit: a way with fewer is always
  // the better, whatever the demerits (see NewNodes).
  std::uint16_t over = 0;
  double demerits = 0;
  std::int32_t prev = -1;  // the node the line ending here started from
  std::int32_t cand = -1;  // the candidate this line ended at
  // The node's key in NewNodes, set once the rest is: hyphen run and fitness in one word (reading
  // back two fields just written one by one as one word stalls the processor), and the line count,
  // or one count for all from `merge_from` on (see NewNodes).
  std::uint64_t kind = 0;
  std::size_t key_line = 0;

  void set_key(std::size_t merge_from) {
    kind = kind_of(run, fitness);
    key_line = key_line_of(line, merge_from);
  }
  static std::uint64_t kind_of(std::uint32_t run, std::uint8_t fitness) { return std::uint64_t{run} << 8 | fitness; }
  // The line count of the key: one for all from `merge_from` on. (Ways on from an overfull line are
  // weighed from 0, its cost carried beside the search, so their demerits stay comparable and their
  // line counts merge as any others'.)
  static std::size_t key_line_of(std::size_t line, std::size_t merge_from) {
    return line < merge_from ? line : std::numeric_limits<std::size_t>::max();
  }
  // Whether this way is better than `o` (see `over`).
  bool before(const Node& o) const { return over != o.over ? over < o.over : demerits < o.demerits; }
};

// The new nodes at one break: the cheapest node per key (lines, fitness, hyphen run), and of those
// the cheapest kNodesPerPosition, cheapest first. Line counts from `merge_from` on count as one: past
// it every line is alike, so of two ways of reaching the break that differ only in how many lines
// they took, the dearer can never do better. Nodes are picked as they are offered (in the order of the
// active list), which is exact because a key pushed off the end never comes back: entries are only
// ever replaced by cheaper nodes of their own key. Equal demerits are the exception: which of two
// equally cheap nodes is kept depends on the order the offers are sorted in. So when a pick meets a
// tie, take() sorts all the offers as the search always has and picks from that order.
//
// Ways past the hyphen limit (Node::over) stand apart: only the best is kept (the fewest lines past the
// limit, then the cheapest), and it is taken only where no way within the rules reaches the break. Such
// a way is needed only where the rules leave nothing that fits, and a way within the rules at the same
// break can go on however it could; kept beside them, the ways past the limit would fill every table
// and slow the whole search.
class NewNodes {
 public:
  // Room for `offers` offers. Only a table that keeps every offer can settle a tie: the search makes
  // its offers without keeping them, and makes them again, kept, in the rare case that they tie.
  void clear(std::size_t offers, bool keep) {
    size_ = 0;
    count_ = 0;
    tied_ = false;
    keep_ = keep;
    over_.reset();
    if (keep && offered_.size() < offers) offered_.resize(offers);
  }
  bool empty() const { return count_ == 0 && !over_; }
  // Whether a way within the rules (not past the hyphen limit) was offered: offer() and
  // offer_unkept() take no way past the limit.
  bool within_rules() const { return count_ > 0; }
  bool tied() const { return tied_; }

  [[gnu::always_inline]] void offer(const Node& n) {
    offer(n.demerits, n.kind, n.key_line, [&] { return n; });
  }
  // An offer of a node with these demerits and key, made by `make` only if it is kept: most offers
  // are not, and the search makes one per active node.
  template <class Make>
  [[gnu::always_inline]] void offer(double demerits, std::uint64_t kind, std::size_t key_line, const Make& make) {
    if (keep_) offered_[count_] = make();
    ++count_;
    if (tied_) return;
    // Dearer than every entry of a full table: it can neither replace its key's entry nor tie one.
    if (size_ == best_.size() && demerits > best_[size_ - 1].demerits) return;
    std::size_t at = size_;
    for (std::size_t j = 0; j < size_; ++j) {
      const Node& o = best_[j];
      if (o.kind == kind && o.key_line == key_line) {
        if (demerits == o.demerits) tied_ = true;
        if (!(demerits < o.demerits)) return;
        at = j;
        break;
      }
    }
    if (at == size_) {
      if (size_ == best_.size()) {
        if (demerits == best_[size_ - 1].demerits) tied_ = true;
        if (!(demerits < best_[size_ - 1].demerits)) return;
        at = size_ - 1;  // the dearest key gives way
      } else {
        ++size_;
      }
    }
    while (at > 0 && !(best_[at - 1].demerits < demerits)) {
      if (best_[at - 1].demerits == demerits) tied_ = true;
      best_[at] = best_[at - 1];
      --at;
    }
    best_[at] = make();
  }
  // An offer too dear to be on the cheapest way (see total_fit's bound): counted as offered, so that
  // what depends on whether anything reached the break stays as it was, but never kept.
  [[gnu::always_inline]] void offer_unkept() { ++count_; }
  // An offer of a way past the hyphen limit (the first of the best is kept).
  template <class Make>
  void offer_over_limit(const Make& make) {
    const Node n = make();
    if (!over_ || n.before(*over_)) over_ = n;
  }

  // The nodes kept, cheapest first.
  std::span<const Node> take() {
    if (tied_) {
      assert(keep_);
      const auto offers = offered_.begin() + static_cast<std::ptrdiff_t>(count_);
      std::sort(offered_.begin(), offers, [](const Node& x, const Node& y) { return x.demerits < y.demerits; });
      size_ = 0;
      for (auto it = offered_.begin(); it != offers && size_ < best_.size(); ++it) {
        const auto same = [&](const Node& o) { return same_key(o, *it); };
        if (std::none_of(best_.begin(), best_.begin() + static_cast<std::ptrdiff_t>(size_), same)) best_[size_++] = *it;
      }
    }
    // Nothing within the rules reaches here: the way past the limit is the one node.
    if (over_ && size_ == 0) best_[size_++] = *over_;
    drop_dominated();
    return {best_.data(), size_};
  }

 private:
  static bool same_key(const Node& x, const Node& y) { return x.kind == y.kind && x.key_line == y.key_line; }

  // Whether every way on from `b` costs more than the same way on from `a`, a node at the same break
  // and as many lines in (or past the line from which on lines are alike). A node passes on to the
  // lines after it its fitness (the next line's adjacent demerits), its hyphen run (the next line's
  // consecutive- or final-hyphen demerits, and the hyphen limit) and its lines past the limit: with a
  // run and lines past the limit no longer than `b`'s, `a` is bound by no more and pays no more for
  // hyphens, and it wins whatever follows when it is cheaper by more than its fitness can cost the
  // next line beyond what `b`'s does.
  static bool dominates(const Node& a, const Node& b) {
    if (a.key_line != b.key_line || a.over > b.over || a.run > b.run) return false;
    return a.demerits + kFitnessMargin[(a.fitness & 3u) * 4 + (b.fitness & 3u)] < b.demerits;
  }
  // What a line after a node of fitness a can pay in adjacent demerits that it would not pay after
  // one of fitness b, for every a * 4 + b.
  static constexpr std::array<double, 16> kFitnessMargin = [] {
    std::array<double, 16> t{};
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < 4; ++b)
        for (int next = 0; next < 4; ++next)
          if (fitness_apart(next, a) && !fitness_apart(next, b)) t[a * 4 + b] = kAdjacentDemerits;
    return t;
  }();

  // Takes out the kept nodes that a cheaper kept node dominates: no way through them can be the best.
  void drop_dominated() {
    std::size_t out = 0;
    for (std::size_t j = 0; j < size_; ++j) {
      bool dominated = false;
      for (std::size_t i = 0; i < out && !dominated; ++i) dominated = dominates(best_[i], best_[j]);
      if (!dominated) best_[out++] = best_[j];
    }
    size_ = out;
  }

  std::array<Node, kNodesPerPosition> best_{};
  std::size_t size_ = 0;
  bool tied_ = false;
  bool keep_ = false;
  std::vector<Node> offered_;
  std::size_t count_ = 0;
  std::optional<Node> over_;
};

// An active node as the search reads it at every candidate: what its lines are judged and priced
// by, copied out of the node so that a walk over the active list reads one dense array instead of
// nodes scattered over the node list.
struct Active {
  double demerits = 0;
  std::size_t pos = 0;
  std::uint32_t line = 0;  // a line count fits: there are fewer lines than nodes
  std::int32_t cand = -1;  // the candidate it starts after (Paragraph::start_of)
  std::uint32_t run = 0;
  std::uint8_t fitness = decent;
  std::uint16_t over = 0;
  std::int32_t node = 0;  // its index in the node list
  // The prefix sums at `pos` that judging a line that is not too long reads: copied here, they are
  // read with the rest of the node rather than looked up through it.
  std::uint32_t tabs = 0;
  double adv = 0, word_st = 0, let_st = 0, sc_st = 0;

  static Active of(const Node& n, std::int32_t index, const Paragraph& para) {
    const Sums& s = para.start_of(n.cand);
    return {n.demerits, n.pos, static_cast<std::uint32_t>(n.line), n.cand, n.run, n.fitness, n.over, index,
            s.tabs, s.adv, s.word_st, s.let_st, s.sc_st};
  }
};

// Total fit's working lists, kept from one paragraph to the next: a story of thousands of paragraphs
// otherwise grows them afresh, allocation by allocation, for every one. One set per thread, as
// paragraphs may be broken on several at once; the search never calls itself. The active list never
// holds more than kMaxActive nodes (see total_fit) and slides along a fixed buffer of a few times that.
struct TotalFitScratch {
  static constexpr std::size_t kActiveBuffer = 4 * kMaxActive;
  std::vector<Node> nodes;
  std::vector<Active> active = std::vector<Active>(kActiveBuffer);
  std::vector<std::int32_t> way;  // the nodes of the best way, in line order

  // Lists grown past this by a very long paragraph are given back rather than kept for the rest.
  static constexpr std::size_t kKeepNodes = std::size_t{1} << 15;
  void trim() {
    if (nodes.capacity() > kKeepNodes) std::vector<Node>().swap(nodes);
    if (way.capacity() > kKeepNodes) std::vector<std::int32_t>().swap(way);
  }
};

// The demerits of one whole way through the paragraph within the rules: every line ends at the last
// break that fits, hyphenation points past the hyphen limit passed over. Total fit's cheapest way costs
// no more than that, and demerits only ever add up (every line's are positive), so a way that costs
// more part way through is not on it. Infinite when that way needs a line that fits nowhere. The sums
// are taken as total_fit takes them, in the same order.
double longest_lines_bound(const Paragraph& para) {
  const auto& cands = para.candidates();
  Node at;
  double total = 0;
  for (std::size_t ci = 0; ci < cands.size();) {
    std::size_t best = cands.size();
    Verdict bv;
    const Active from = Active::of(at, 0, para);
    const auto start = [&]() -> const Sums& { return para.start_of(at.cand); };
    for (std::size_t j = ci; j < cands.size(); ++j) {
      const Candidate& c = cands[j];
      if (c.kind == Kind::hyphen && !para.hyphen_ok(at.line, at.run)) continue;
      const Verdict v = para.verdict(at.pos, from, start, c, at.line);
      if (v.overfull) break;
      best = j;
      bv = v;
      if (c.kind == Kind::forced || c.kind == Kind::end || c.must) break;
    }
    if (best == cands.size()) return std::numeric_limits<double>::infinity();
    const Candidate& c = cands[best];
    const bool hyphen = c.kind == Kind::hyphen;
    const double after_hyphen = hyphen ? kDoubleHyphenDemerits : c.kind == Kind::end ? kFinalHyphenDemerits : 0;
    total = total + (para.line_demerits(bv, c.kind) + (at.run > 0 ? after_hyphen : 0) +
                     (fitness_apart(bv.fitness, at.fitness) ? kAdjacentDemerits : 0));
    if (c.kind == Kind::end) return total;
    at.pos = c.end;
    ++at.line;
    at.run = hyphen ? at.run + 1 : 0;
    at.fitness = bv.fitness;
    at.cand = static_cast<std::int32_t>(best);
    ci = best + 1;
  }
  return std::numeric_limits<double>::infinity();
}

// A stretch [start, end) with no break opportunity, too wide for line `line` even alone, that ends an
// overfull line of the way total fit chose: `line` is the line the stretch would start, and `shared`
// tells whether words before it were set on that overfull line (so that starting a line of its own
// takes one line more).
struct Long {
  std::size_t start = 0, end = 0, line = 0;
  bool shared = false;
};

// Total fit over the candidates. With `max_lines`, only ways of setting the paragraph in at most that
// many lines count, and only ways that keep the hyphen limit without an overfull line (the balanced
// breaker, which has first fit's lines to fall back on); nothing is returned when there is none. Lines
// from `merge_from` on are alike (see NewNodes). With `longs`, the stretches too wide for their line
// that the chosen way sets overfull are listed there, in order.
std::vector<Break> total_fit(const Paragraph& para, const Spacing& spacing, std::size_t max_lines,
                             std::size_t merge_from, bool with_bound = true,
                             detail::Weighed* weighed = nullptr, std::vector<Long>* longs = nullptr) {
  const auto& cands = para.candidates();
  thread_local TotalFitScratch scratch;
  std::vector<Node>& nodes = scratch.nodes;
  // The active nodes are buffer[head, head + live), oldest first. Nodes leave mostly from the front
  // (the oldest lines grow too long first), so the ones that stay at a candidate keep their places up
  // to the first gap and are moved down, in their order, after it: they end up at
  // buffer[head + start, head + start + kept) and the front simply moves on. New nodes go at the back;
  // when the buffer's end is reached the list moves back to its start. At most
  // kMaxActive - kNodesPerPosition stay and at most kNodesPerPosition are new at a candidate, so the
  // list never outgrows kMaxActive. When a tie makes the walk run again, it runs over the nodes that
  // stayed: the ones dropped made no offer, and the rescue is not needed where there are offers.
  Active* const buffer = scratch.active.data();
  std::size_t head = 0, live = 1, start = 0, kept = 0;
  nodes.assign(1, Node{});
  buffer[0] = Active::of(nodes[0], 0, para);
  NewNodes fresh;
  std::size_t last_made = 0;  // the first node made at the last candidate
  // The demerits of the way up to the last overfull line the search had to make, which every way on
  // shares, and whether it made one.
  double carried = 0;
  bool overfull = false;
  // Offers dearer than a whole way already known make no node (a hair above it, so that the known way
  // itself, summed again by the search, is always made). Only where every line count is one: with
  // `max_lines` the known way may have too many lines.
  const double bound = with_bound && max_lines == std::numeric_limits<std::size_t>::max()
                           ? longest_lines_bound(para) * (1 + 1e-9)
                           : std::numeric_limits<double>::infinity();

  for (std::size_t ci = 0; ci < cands.size(); ++ci) {
    const Candidate& c = cands[ci];
    std::int32_t rescue = -1;  // the node an overfull line would best start from
    double carry = 0;          // what the way to an overfull line made here cost (see below)
    // The lines from every active node to the candidate: which nodes stay active, and the new nodes.
    const auto offer_all = [&](bool keep) {
      // The candidate's fields as locals: stores into the lists below could otherwise alias them.
      const Kind kind = c.kind;
      const bool hyphen = kind == Kind::hyphen;
      const std::size_t end = c.end;
      // The list's bounds and the search's limits as locals too, for the same reason.
      Active* const active = buffer + head;
      const std::size_t count = live;
      const std::size_t most_lines = max_lines, merge_lines = merge_from;
      const auto cand = static_cast<std::int32_t>(ci);
      std::size_t first_kept = 0, kept_here = 0;
      fresh.clear(count + 1, keep);
      rescue = -1;
      carry = 0;
      // The overfull line holds as little as it can past the room (the stretch too wide for it on a
      // line of its own, as first fit sets it), from the cheapest node among those that overflow as
      // little.
      double rescue_overflow = std::numeric_limits<double>::infinity();
      double rescue_cost = std::numeric_limits<double>::infinity();
      const auto consider_rescue = [&](const Active& from, double overflow) {
        constexpr double kSameOverflow = 1e-6;
        if (overflow < rescue_overflow - kSameOverflow ||
            (!(overflow > rescue_overflow + kSameOverflow) && from.demerits < rescue_cost)) {
          rescue_overflow = std::min(overflow, rescue_overflow);
          rescue_cost = from.demerits;
          rescue = from.node;
        }
      };
      // The last line judged. Active nodes at one position sit side by side, and their lines differ
      // only in the room of their line number, so a node whose line is as wide as the last one judged
      // from the same position takes its verdict.
      bool judged = false;
      std::size_t judged_pos = 0, judged_line = 0;
      Verdict v;
      double line_demerits = 0;
      // Paragraph::demerits in lookups: what a hyphenated line before this one adds, and what two
      // fitness classes add when they are more than one apart (adding 0 leaves the sum as it is, so
      // the sum is the same).
      const double after_hyphen = hyphen ? kDoubleHyphenDemerits : kind == Kind::end ? kFinalHyphenDemerits : 0;
      static constexpr std::array<double, 16> kAdjacent = [] {
        std::array<double, 16> t{};
        for (int a = 0; a < 4; ++a)
          for (int b = 0; b < 4; ++b) t[a * 4 + b] = fitness_apart(a, b) ? kAdjacentDemerits : 0;
        return t;
      }();

      // The line from a node to the candidate as a new node.
      const auto node_of = [&](const Active& from, const Verdict& verdict, double demerits, bool past_limit) {
        return [&from, &verdict, demerits, past_limit, end, cand, hyphen, merge_lines] {
          Node n;
          n.pos = end;
          n.line = from.line + 1;
          n.run = hyphen ? from.run + 1 : 0;
          n.fitness = verdict.fitness;
          n.over = from.over;
          if (past_limit && n.over < std::numeric_limits<std::uint16_t>::max()) ++n.over;
          n.demerits = demerits;
          n.prev = from.node;
          n.cand = cand;
          n.kind = Node::kind_of(n.run, n.fitness);
          n.key_line = Node::key_line_of(n.line, merge_lines);
          return n;
        };
      };
      // Nodes past the hyphen limit (or on a line that may not end hyphenated) at this hyphenation
      // point: they stay, and are looked at below only when nothing within the rules gets here.
      bool blocked_kept = false;
      for (std::size_t i = 0; i < count; ++i) {
        const Active& from = active[i];
        if (hyphen && !para.hyphen_ok(from.line, from.run)) {
          if (kept_here == 0) first_kept = i;
          else if (first_kept + kept_here != i) active[first_kept + kept_here] = from;
          ++kept_here;
          blocked_kept = true;
          continue;
        }
        if (!(judged && from.pos == judged_pos && para.same_room(from.pos, from.tabs, c, from.line, judged_line))) {
          v = para.verdict(from.pos, from, [&]() -> const Sums& { return para.start_of(from.cand); }, c,
                           from.line);
          line_demerits = para.line_demerits(v, kind);
          judged = true;
          judged_pos = from.pos;
          judged_line = from.line;
        }
        if (v.overfull) {
          // Too long already: every later break from this node is longer still.
          consider_rescue(from, v.overflow);
          continue;
        }
        if (kept_here == 0) first_kept = i;
        else if (first_kept + kept_here != i) active[first_kept + kept_here] = from;
        ++kept_here;
        if (from.line + 1 > most_lines) continue;
        const std::uint32_t run = hyphen ? from.run + 1 : 0;
        const double demerits = from.demerits + (line_demerits + (from.run > 0 ? after_hyphen : 0) +
                                                 kAdjacent[(v.fitness & 3u) * 4 + (from.fitness & 3u)]);
        // Ways that passed the limit before stand apart.
        if (from.over > 0) {
          fresh.offer_over_limit(node_of(from, v, demerits, false));
        } else if (demerits > bound && !keep) {
          fresh.offer_unkept();
        } else {
          fresh.offer(demerits, Node::kind_of(run, v.fitness),
                      Node::key_line_of(from.line + 1, merge_lines), node_of(from, v, demerits, false));
        }
      }
      if (blocked_kept && !fresh.within_rules()) {
        // Nothing within the rules gets here: the nodes past the limit may end a line here after all,
        // one more line past it, and those too long even without the hyphen leave (no later break
        // fits them either).
        std::size_t stay = 0;
        for (std::size_t j = first_kept; j < first_kept + kept_here; ++j) {
          const Active& from = active[j];
          if (para.hyphen_ok(from.line, from.run)) {
            active[first_kept + stay++] = from;
            continue;
          }
          const Sums& sums = para.start_of(from.cand);
          const Verdict bv = para.judge(para.fit(from.pos, sums, c, from.line));
          if (bv.overfull && para.overfull_unhyphenated(from.pos, sums, c, from.line)) {
            consider_rescue(from, bv.overflow);
            continue;
          }
          active[first_kept + stay++] = from;
          if (bv.overfull || from.line + 1 > most_lines) continue;
          const double demerits =
              from.demerits + (para.line_demerits(bv, kind) + (from.run > 0 ? after_hyphen : 0) +
                               kAdjacent[(bv.fitness & 3u) * 4 + (from.fitness & 3u)]);
          fresh.offer_over_limit(node_of(from, bv, demerits, true));
        }
        kept_here = stay;
      }

      start = first_kept;
      kept = kept_here;
      if (fresh.empty() && kept_here == 0 && rescue >= 0 && nodes[rescue].line + 1 <= max_lines) {
        // Nothing fits: an overfull line keeps the paragraph going. Every active node is gone, so
        // every way on goes through this one: what the way here cost is carried beside the search
        // (`carried`), and the ways on are weighed from 0 as from a paragraph's start. Added to the
        // overfull line's demerits, their own would be lost to rounding, and the rest of the
        // paragraph broken as if every line cost the same (a word to a line).
        const Node& from = nodes[rescue];
        const Verdict over = para.judge(para.fit(from.pos, para.start_of(from.cand), c, from.line));
        Node n;
        n.pos = end;
        n.line = from.line + 1;
        n.run = hyphen ? from.run + 1 : 0;
        n.over = from.over;
        carry = from.demerits + kOverfullDemerits + over.overflow * 1e24;
        n.demerits = 0;
        n.prev = rescue;
        n.cand = static_cast<std::int32_t>(ci);
        n.set_key(merge_from);
        fresh.offer(n);
      }
    };
    offer_all(false);
    head += start;
    live = kept;
    if (fresh.tied()) {
      offer_all(true);
      head += start;
      live = kept;
    }
    if (carry > 0) {
      carried += carry;
      overfull = true;
    }

    // Nothing may reach past a forced break, a break every way takes or the paragraph's end.
    if (c.kind == Kind::forced || c.kind == Kind::end || c.must) live = 0;
    if (live > kMaxActive - kNodesPerPosition) {
      Active* const active = buffer + head;
      Active* const keep = active + (kMaxActive - kNodesPerPosition);
      std::nth_element(active, keep, active + live,
                       [](const Active& x, const Active& y) { return x.demerits < y.demerits; });
      live = kMaxActive - kNodesPerPosition;
    }
    if (head + live + kNodesPerPosition > TotalFitScratch::kActiveBuffer) {
      std::copy(buffer + head, buffer + head + live, buffer);
      head = 0;
    }

    // The new nodes, cheapest first.
    last_made = nodes.size();
    for (const Node& n : fresh.take()) {
      const auto index = static_cast<std::int32_t>(nodes.size());
      buffer[head + live++] = Active::of(n, index, para);
      nodes.push_back(n);
    }
  }

  // The cheapest way to the paragraph's end. Only the last candidate is the end, so only the nodes
  // made for it can reach it.
  std::int32_t best = -1;
  for (std::size_t i = last_made; i < nodes.size(); ++i) {
    if (nodes[i].cand >= 0 && cands[nodes[i].cand].kind == Kind::end && (best < 0 || nodes[i].before(nodes[best])))
      best = static_cast<std::int32_t>(i);
  }
  const bool bounded = max_lines != std::numeric_limits<std::size_t>::max();
  if (bounded && best >= 0 && (nodes[best].over > 0 || overfull)) best = -1;
  // The lines are made in the order they are set (see Paragraph::word_space): the way is walked back
  // once to count them, and then laid out from its far end.
  std::size_t lines = 0;
  for (std::int32_t i = best; i >= 0 && nodes[i].prev >= 0; i = nodes[i].prev) ++lines;
  std::vector<std::int32_t>& way = scratch.way;
  way.resize(lines);
  for (std::int32_t i = best, at = static_cast<std::int32_t>(lines); at > 0; i = nodes[i].prev) way[--at] = i;
  std::vector<Break> out;
  out.reserve(lines);
  for (const std::int32_t i : way) {
    const Node& n = nodes[i];
    const Node& from = nodes[n.prev];
    const Candidate& c = cands[n.cand];
    const Sums& sums = para.start_of(from.cand);
    out.push_back(make_break(para, from.pos, sums, c, from.line, spacing));
    // An overfull line: does it end with a stretch too wide for a line of its own? (The stretch runs
    // from the candidate before the line's end; a line cut already is left to the caller.)
    if (longs && !c.cut && para.judge(para.fit(from.pos, sums, c, from.line)).overfull) {
      const std::int32_t before = n.cand - 1;
      const std::size_t stretch = before >= 0 ? cands[before].end : 0;
      const bool shared = stretch > from.pos;
      const std::size_t line = from.line + (shared ? 1 : 0);
      if (para.too_wide(stretch, para.start_of(before), c, line)) longs->push_back({stretch, c.end, line, shared});
    }
  }
  if (weighed) {
    weighed->demerits = best >= 0 ? carried + nodes[best].demerits : std::numeric_limits<double>::infinity();
    weighed->over = best >= 0 ? nodes[best].over : 0;
    weighed->bound = bound;
  }
  scratch.trim();
  return out;
}

}  // namespace

double margin_hang(const shape::Glyph& glyph, bool optical_margin) {
  double hang = std::max(finite_or(glyph.hang, 0), 0.0);
  if (optical_margin) {
    double share = 0;
    switch (glyph.ch) {
      case U'.': case U',': case U'-': case U'\u2010': case U'\u2011': case U'\'': case U'"':
      case U'\u2019': case U'\u201D': case U'\u00BB': case U'\u203A':
        share = 1;
        break;
      case U':': case U';': case U'\u2013': case U'\u2014': case U'!': case U'?':
        share = 0.5;
        break;
      default:
        break;
    }
    hang = std::max(hang, share * finite_or(glyph.advance, 0));
  }
  return std::clamp(hang, 0.0, std::max(finite_or(glyph.advance, 0), 0.0));
}

// First fit's work between two lines: its own copies of what it was given (the paragraph measures
// against them), the lazy paragraph, and where the next line starts.
struct FirstFit::State {
  State(std::span<const Glyph> glyphs, LineWidth w, TabAdvance t, Params p)
      : width(std::move(w)), tab(std::move(t)), params(std::move(p)), size(glyphs.size()) {
    lazy.emplace(glyphs, width, tab, params, false, true);
  }

  LineWidth width;
  TabAdvance tab;
  Params params;
  std::optional<Paragraph> lazy;
  std::size_t size = 0;
  std::size_t start = 0;
  Sums start_sums;       // the sums at `start`
  std::size_t next = 0;  // first candidate after `start`
  std::size_t line = 0;
  std::uint32_t run = 0;
  bool prev_hyphenated = false;
  std::uint8_t prev_fitness = decent;
  bool done = false;

  std::optional<Break> next_line() {
    if (done) return std::nullopt;
    if (size == 0) {
      done = true;
      return empty_paragraph().front();
    }
    if (start >= size) {
      done = true;
      return std::nullopt;
    }
    Paragraph& para = *lazy;
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    std::size_t chosen = none;
    std::size_t last_normal = none;
    std::size_t last_hyphen = none;
    std::size_t last_blocked = none;  // the last hyphenation point past the limit that fits
    for (std::size_t j = next;; ++j) {
      const Candidate* found = para.candidate(j);
      if (!found) break;
      const Candidate& c = *found;
      if (c.kind == Kind::hyphen && !para.hyphen_ok(line, run)) {
        // The scan goes on past such a point while a later break may still fit; where even the
        // text up to it is too long, nothing later fits (so a line never costs more than its length).
        if (!para.judge(para.fit(start, start_sums, c, line)).overfull) last_blocked = j;
        else if (para.overfull_unhyphenated(start, start_sums, c, line)) break;
        continue;
      }
      if (para.judge(para.fit(start, start_sums, c, line)).overfull) break;
      if (c.kind == Kind::forced || c.kind == Kind::end) {
        chosen = j;
        break;
      }
      (c.kind == Kind::hyphen ? last_hyphen : last_normal) = j;
    }
    const auto cands = [&para](std::size_t j) -> const Candidate& { return *para.candidate(j); };
    const bool has_normal = last_normal != none;
    const bool has_hyphen = last_hyphen != none && (!has_normal || last_hyphen > last_normal);
    if (chosen == none) {
      if (has_hyphen && has_normal) {
        // Hyphenate the word that did not fit, or end at the space before it.
        const Fit fn = para.fit(start, start_sums, cands(last_normal), line);
        bool hyphenate;
        if (!para.justified() && para.zone() > 0) {
          hyphenate = fn.width - fn.natural > para.zone();
        } else {
          const Fit fh = para.fit(start, start_sums, cands(last_hyphen), line);
          const double dn = para.demerits(para.judge(fn), Kind::normal, prev_hyphenated, prev_fitness);
          const double dh = para.demerits(para.judge(fh), Kind::hyphen, prev_hyphenated, prev_fitness);
          hyphenate = dh < dn;
        }
        chosen = hyphenate ? last_hyphen : last_normal;
      } else if (has_hyphen) {
        chosen = last_hyphen;
      } else if (has_normal) {
        chosen = last_normal;
      } else if (last_blocked != none) {
        chosen = last_blocked;  // one hyphen past the limit rather than an overfull line
      } else {
        // Nothing fits: the stretch up to the first break is cut where it is too wide for the line
        // even alone, and set as an overfull line up to that break where it may be cut nowhere.
        const Candidate& c = cands(next);
        if (para.too_wide(start, start_sums, c, line)) {
          if (std::optional<CutLine> cut = para.cut_line(start, c.end, start_sums, line)) {
            prev_hyphenated = false;
            prev_fitness = cut->fitness;
            run = 0;
            start = cut->line.end;
            start_sums = cut->next;
            ++line;  // the stretch's break stays the first candidate after the new start
            return cut->line;
          }
        }
        chosen = next;
      }
    }
    const Candidate& c = cands(chosen);
    const Fit f = para.fit(start, start_sums, c, line);
    const Break out{start, c.end, para.word_space(f, params.spacing), c.kind == Kind::hyphen};
    prev_hyphenated = c.kind == Kind::hyphen;
    prev_fitness = para.judge(f).fitness;
    run = prev_hyphenated ? run + 1 : 0;
    start = c.end;
    start_sums = para.start_of(static_cast<std::ptrdiff_t>(chosen));
    next = chosen + 1;
    ++line;
    if (start >= size) lazy.reset();
    else para.forget_before(next);
    return out;
  }
};

FirstFit::FirstFit(std::span<const shape::Glyph> glyphs, LineWidth width, TabAdvance tab, Params params)
    : state_(std::make_unique<State>(glyphs, std::move(width), std::move(tab), std::move(params))) {}
FirstFit::~FirstFit() = default;
FirstFit::FirstFit(FirstFit&&) noexcept = default;
FirstFit& FirstFit::operator=(FirstFit&&) noexcept = default;

std::optional<Break> FirstFit::next() { return state_->next_line(); }

std::vector<Break> greedy(std::span<const shape::Glyph> glyphs, const LineWidth& width,
                          const TabAdvance& tab, const Params& params) {
  FirstFit lines(glyphs, width, tab, params);
  std::vector<Break> out;
  while (std::optional<Break> b = lines.next()) out.push_back(*b);
  return out;
}

namespace {

// A stretch to be cut, and whether the lines it is set on are new to the way last chosen (its line is
// then that way's, which set it overfull on one line).
struct Stretch {
  Long at;
  bool fresh = true;
};

// The glyph boundaries every way breaks at where the stretches (in order) are cut, measured on `para`,
// the paragraph without cuts: each stretch's start and the ends of its cut lines, each cut line found
// for the line after the one before, the first for the stretch's line moved on by the lines that
// cutting the fresh stretches before it adds. A stretch that may be cut nowhere adds nothing.
void cut_points(const Paragraph& para, const std::vector<Stretch>& stretches, std::vector<std::size_t>& must) {
  must.clear();
  const std::vector<Candidate>& cands = para.candidates();
  std::size_t shift = 0;
  for (const Stretch& st : stretches) {
    const std::ptrdiff_t from = para.candidate_at(st.at.start);
    const std::ptrdiff_t to = para.candidate_at(st.at.end);
    if (to < 0 || (st.at.start > 0 && from < 0)) continue;
    const Candidate& c = cands[static_cast<std::size_t>(to)];
    std::size_t at = st.at.start, line = st.at.line + shift, cuts = 0;
    Sums sums = para.start_of(from);
    const std::size_t mark = must.size();
    if (at > 0) must.push_back(at);
    while (para.too_wide(at, sums, c, line)) {
      const std::optional<CutLine> cut = para.cut_line(at, c.end, sums, line);
      if (!cut) break;
      must.push_back(cut->line.end);
      at = cut->line.end;
      sums = cut->next;
      ++line;
      ++cuts;
    }
    if (cuts == 0) must.resize(mark);
    if (st.fresh && cuts > 0) shift += cuts + (st.at.shared ? 1 : 0);
  }
}

// The most times total fit runs again with the cuts of the stretches found too wide: a cut line is
// measured for the line it is expected on, and where the way chosen then sets it on another line of
// another width, the cuts are found again for that line.
constexpr int kCutRounds = 4;

std::vector<Break> knuth_plass(std::span<const shape::Glyph> glyphs, const LineWidth& width,
                               const TabAdvance& tab, const Params& params, bool bounded,
                               detail::Weighed* weighed = nullptr) {
  if (glyphs.empty()) return empty_paragraph();
  const Paragraph para(glyphs, width, tab, params, false);
  // Line counts are told apart only where lines differ: before the line from which on they are all
  // alike, and everywhere when lines may differ in where they may end hyphenated.
  const std::size_t merge_from = params.same_width_from && !params.hyphen_allowed
                                     ? *params.same_width_from
                                     : std::numeric_limits<std::size_t>::max();
  constexpr std::size_t kAnyLines = std::numeric_limits<std::size_t>::max();
  std::vector<Long> found;
  std::vector<Break> out = total_fit(para, params.spacing, kAnyLines, merge_from, bounded, weighed, &found);
  if (found.empty()) return out;

  // Stretches too wide for their lines even alone: the paragraph is broken again with each of them
  // starting a line and cut where it reaches the line's end, every way breaking there.
  std::vector<Stretch> stretches;
  for (const Long& l : found) stretches.push_back({l, true});
  std::vector<std::size_t> must, tried;
  for (int round = 0; round < kCutRounds; ++round) {
    cut_points(para, stretches, must);
    if (must.empty() || must == tried) break;
    tried.swap(must);
    Cuts cuts;
    cuts.must = tried;
    const Paragraph cut(glyphs, width, tab, params, false, false, &cuts);
    found.clear();
    out = total_fit(cut, params.spacing, kAnyLines, merge_from, bounded, weighed, &found);
    // The lines the stretches start now, and the stretches found too wide anew (a stretch found again,
    // by its end, was cut for another line than the one it went on).
    for (Stretch& st : stretches) {
      const auto it = std::lower_bound(out.begin(), out.end(), st.at.start,
                                       [](const Break& b, std::size_t start) { return b.first < start; });
      if (it != out.end() && it->first == st.at.start) st.at.line = static_cast<std::size_t>(it - out.begin());
      st.fresh = false;
    }
    const std::size_t known = stretches.size();
    for (const Long& l : found) {
      const auto same = std::lower_bound(stretches.begin(), stretches.begin() + static_cast<std::ptrdiff_t>(known),
                                         l.end, [](const Stretch& st, std::size_t end) { return st.at.end < end; });
      if (same == stretches.begin() + static_cast<std::ptrdiff_t>(known) || same->at.end != l.end)
        stretches.push_back({l, true});
    }
    std::sort(stretches.begin(), stretches.end(),
              [](const Stretch& a, const Stretch& b) { return a.at.start < b.at.start; });
  }
  return out;
}

}  // namespace

std::vector<Break> knuth_plass(std::span<const shape::Glyph> glyphs, const LineWidth& width,
                               const TabAdvance& tab, const Params& params) {
  return knuth_plass(glyphs, width, tab, params, true);
}

std::vector<Break> detail::knuth_plass_weighed(std::span<const shape::Glyph> glyphs, const LineWidth& width,
                                               const TabAdvance& tab, const Params& params, bool with_bound,
                                               Weighed& weighed) {
  return knuth_plass(glyphs, width, tab, params, with_bound, &weighed);
}

std::vector<Break> balanced(std::span<const shape::Glyph> glyphs, const LineWidth& width,
                            const TabAdvance& tab, const Params& params) {
  std::vector<Break> first_fit = greedy(glyphs, width, tab, params);
  if (glyphs.empty() || first_fit.size() < 2) return first_fit;
  // The stretches first fit cut start lines of their own and are cut where it cut them, every way
  // breaking there (lines of another width than first fit set them on may not fit: such a way is
  // refused, and first fit's lines stand).
  std::vector<std::size_t> must;
  for (std::size_t i = 0; i < first_fit.size(); ++i) {
    if (!first_fit[i].cut) continue;
    if ((i == 0 || !first_fit[i - 1].cut) && first_fit[i].first > 0) must.push_back(first_fit[i].first);
    must.push_back(first_fit[i].end);
  }
  Cuts cuts;
  cuts.must = must;
  const Paragraph para(glyphs, width, tab, params, true, false, must.empty() ? nullptr : &cuts);
  // Every line count is kept apart: a way with fewer lines may be the only one within the count.
  std::vector<Break> even =
      total_fit(para, params.spacing, first_fit.size(), std::numeric_limits<std::size_t>::max());
  return even.empty() ? first_fit : even;
}

}  // namespace qv::breaker
