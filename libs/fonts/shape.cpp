// Script and direction runs on ICU (uscript, ubidi) and shaping on HarfBuzz.
//
// Findings about HarfBuzz that this relies on:
// - Clusters are the byte offsets of the UTF-8 text handed to hb_buffer_add_utf8, counted from the
//   start of the whole text, not of the item; so context can be given by adding the whole text and
//   naming the item's range. HarfBuzz keeps only a few characters of context on either side.
// - With the default cluster level, clusters are monotone: non-decreasing in a left-to-right run,
//   non-increasing in a right-to-left one (whose glyphs come out in visual order).
// - A right-to-left buffer gets its mirrored characters from HarfBuzz itself; composition must not
//   mirror those glyphs again.
// - Invalid UTF-8 is replaced by U+FFFD with the cluster of the offending byte.
//
// The file in order: script runs (ScriptResolver) and direction runs (bidi_levels, direction_runs);
// shaping from the character map alone; the shaping memo and its keys; HarfBuzz buffers per thread;
// a plan's pair kerning done apart from HarfBuzz (pair_kerning); shaping word by word with the words
// seen before (WordShard, shape_words); and the shaping entry points.
#include "fonts/shape.hpp"

#include <hb-ot.h>
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/recent_cache.hpp"
#include "base/utf8.hpp"
#include "fonts/detail/face_impl.hpp"
#include "fonts/detail/kept_words.hpp"
#include "fonts/detail/pair_kerning.hpp"
#include "fonts/detail/space_lookups.hpp"
#include "fonts/vertical.hpp"

namespace qv::fonts {

// No character below U+0590 is one of those, which spares the property lookup for most text.
bool leaves_level_zero(char32_t c) {
  if (c < 0x0590) return false;
  switch (u_charDirection(UChar32(c))) {
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
    case U_ARABIC_NUMBER:
    case U_LEFT_TO_RIGHT_EMBEDDING:
    case U_LEFT_TO_RIGHT_OVERRIDE:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_POP_DIRECTIONAL_FORMAT:
    case U_LEFT_TO_RIGHT_ISOLATE:
    case U_RIGHT_TO_LEFT_ISOLATE:
    case U_FIRST_STRONG_ISOLATE:
    case U_POP_DIRECTIONAL_ISOLATE:
      return true;
    default:
      return false;
  }
}

namespace {

using detail::FaceAccess;

ScriptTag tag_of(UScriptCode code) {
  const char* name = uscript_getShortName(code);
  if (!name || std::char_traits<char>::length(name) != 4) return kScriptCommon;
  return (ScriptTag(std::uint8_t(name[0])) << 24) | (ScriptTag(std::uint8_t(name[1])) << 16) |
         (ScriptTag(std::uint8_t(name[2])) << 8) | ScriptTag(std::uint8_t(name[3]));
}

bool is_real(UScriptCode sc) { return sc != USCRIPT_COMMON && sc != USCRIPT_INHERITED && sc != USCRIPT_UNKNOWN; }

// One code point of the text: where it starts in bytes and in UTF-16 units.
struct CodePoint {
  char32_t cp;
  std::size_t byte;
  std::int32_t unit;
};

// A character's script and bidi paired-bracket type as ICU gives them. The first 256 characters are
// asked of ICU once and kept: nearly every character of Latin text is one of them.
struct ScriptAndBracket {
  UScriptCode script;
  int bracket;
};

ScriptAndBracket ask_icu(UChar32 c) {
  UErrorCode err = U_ZERO_ERROR;
  UScriptCode sc = uscript_getScript(c, &err);
  if (U_FAILURE(err)) sc = USCRIPT_COMMON;
  return {sc, u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE)};
}

ScriptAndBracket script_and_bracket(UChar32 c) {
  static const std::array<ScriptAndBracket, 256> low = [] {
    std::array<ScriptAndBracket, 256> t{};
    for (UChar32 k = 0; k < 256; ++k) t[std::size_t(k)] = ask_icu(k);
    return t;
  }();
  return c >= 0 && c < 256 ? low[std::size_t(c)] : ask_icu(c);
}

// Resolves the script of each code point in turn, with common and inherited characters taking the
// script of the run they stand in and closing brackets the script of their opening ones (ICU's
// script-run rules). A character's script is the run's script once the character is read, with one
// exception: the characters before the text's first character of a script of its own take that
// script when it comes, which step() reports.
class ScriptResolver {
 public:
  // `stack` is scratch for the open brackets, kept by the caller from one text to the next.
  explicit ScriptResolver(std::vector<std::pair<char32_t, UScriptCode>>& stack) : stack_(stack) { stack_.clear(); }

  struct Step {
    UScriptCode script;  // the character's script
    bool first_real;     // the text's first script of its own: every character before takes it too
  };

  // Whether a character with these properties changes nothing: no bracket, and either of the run's
  // script or of none of its own. Most characters are such; their script is the one before them.
  bool changes_nothing(const ScriptAndBracket& props) const {
    return props.bracket == U_BPT_NONE && is_real(current_) && (props.script == current_ || !is_real(props.script));
  }

  Step step(char32_t cp) { return step(cp, script_and_bracket(UChar32(cp))); }

  // Whether the run's script is Latin, under which changes_nothing holds for every ASCII character
  // that latin_quiet marks.
  bool in_latin() const { return current_ == USCRIPT_LATIN; }

  Step step(char32_t cp, const ScriptAndBracket& props) {
    if (changes_nothing(props)) return {current_, false};
    const UChar32 c = UChar32(cp);
    UScriptCode sc = props.script;
    bool closes = false;
    if (props.bracket == U_BPT_OPEN) {
      // Bounded by the text's length; a deep stack of unclosed brackets costs one entry each.
      stack_.push_back({char32_t(u_getBidiPairedBracket(c)), current_});
    } else if (props.bracket == U_BPT_CLOSE && !stack_.empty()) {
      while (!stack_.empty() && stack_.back().first != cp) stack_.pop_back();
      fixed_from_ = std::min(fixed_from_, stack_.size());
      if (!stack_.empty()) {
        sc = stack_.back().second;
        closes = true;
      }
    }
    bool first_real = false;
    // Once the run has a script of its own, every later run has one too: `current_` is a real script
    // from the first one on.
    if (!is_real(current_)) {
      if (is_real(sc)) {
        current_ = sc;
        first_real = true;
        // Brackets opened before the script was known take it.
        for (std::size_t k = fixed_from_; k < stack_.size(); ++k) stack_[k].second = current_;
      }
    } else if (is_real(sc) && sc != current_ && !uscript_hasScript(c, current_)) {
      fixed_from_ = stack_.size();
      current_ = sc;
    }
    if (closes) {
      stack_.pop_back();
      fixed_from_ = std::min(fixed_from_, stack_.size());
    }
    return {current_, first_real};
  }

 private:
  std::vector<std::pair<char32_t, UScriptCode>>& stack_;  // closing bracket, script of the opening one
  std::size_t fixed_from_ = 0;  // stack entries from here on were pushed in the current run
  UScriptCode current_ = USCRIPT_COMMON;
};

// What direction_runs works in, kept per thread from one text to the next so that a paragraph costs
// no allocation once the thread has seen one as long (the bidi engine too). Holds no pointer into a
// caller's text. A text of more than kKeptScratchChars characters gives the buffers and the engine
// back when it is done, so a thread keeps some 3 MB at most (about 40 bytes for each character).
constexpr std::size_t kKeptScratchChars = std::size_t{1} << 16;
struct BidiCloser {
  void operator()(UBiDi* b) const { ubidi_close(b); }
};
using BidiEngine = std::unique_ptr<UBiDi, BidiCloser>;
struct RunScratch {
  BidiEngine bidi;  // holds a pointer to `units` once it has resolved them
  std::vector<std::pair<char32_t, UScriptCode>> brackets;
  std::u16string units;
  std::vector<CodePoint> cps;
  std::vector<UScriptCode> scripts;
  std::vector<UBiDiLevel> levels;
};

RunScratch& run_scratch() {
  thread_local RunScratch scratch;
  return scratch;
}

// Appends `script` and `level` for the character at `byte`: a new run where either changes.
struct RunBuilder {
  std::vector<DirectionRun>& runs;
  std::size_t size;  // of the text
  // The tag is looked up by name: once for each change of script, not for every character.
  UScriptCode tagged = USCRIPT_INVALID_CODE;
  ScriptTag tag = kScriptCommon;

  ScriptTag tag_for(UScriptCode sc) {
    if (sc != tagged) {
      tagged = sc;
      tag = tag_of(sc);
    }
    return tag;
  }
  void add(std::size_t byte, UScriptCode sc, std::uint8_t level) {
    // The character before had the same script and level: same run.
    if (sc == tagged && !runs.empty() && runs.back().level == level && runs.back().script == tag) return;
    const ScriptTag script = tag_for(sc);
    if (runs.empty() || runs.back().script != script || runs.back().level != level) {
      if (!runs.empty()) runs.back().end = byte;
      runs.push_back({byte, size, script, level});
    }
  }
};

// The ASCII characters that change nothing in a Latin run (ScriptResolver::changes_nothing): no
// bracket, and Latin or of no script of their own. Nearly all of Latin text is such, and none of them
// leaves level 0, so a stretch of them is passed over byte by byte.
const std::array<bool, 128>& latin_quiet() {
  static const std::array<bool, 128> quiet = [] {
    std::array<bool, 128> t{};
    for (UChar32 c = 0; c < 128; ++c) {
      const ScriptAndBracket props = script_and_bracket(c);
      t[std::size_t(c)] = props.bracket == U_BPT_NONE && (props.script == USCRIPT_LATIN || !is_real(props.script));
    }
    return t;
  }();
  return quiet;
}

// The runs of a text that stays at level 0 throughout: one pass over its characters, no UTF-16, no
// bidi levels. False (with `runs` left to be cleared) when a character could leave level 0.
bool level_zero_runs(std::string_view text, std::vector<DirectionRun>& runs, RunScratch& scratch) {
  ScriptResolver resolver(scratch.brackets);
  RunBuilder builder{runs, text.size()};
  const std::array<bool, 128>& quiet = latin_quiet();
  for (std::size_t pos = 0; pos < text.size();) {
    if (resolver.in_latin()) {
      while (pos < text.size() && std::uint8_t(text[pos]) < 0x80 && quiet[std::uint8_t(text[pos])]) ++pos;
      if (pos == text.size()) break;
    }
    const std::size_t at = pos;
    const char32_t c = utf8::next_code_point(text, pos);
    if (leaves_level_zero(c)) return false;
    const ScriptAndBracket props = script_and_bracket(UChar32(c));
    // Its script is the one of the character before, which is in the last run: the run goes on.
    if (resolver.changes_nothing(props)) continue;
    const ScriptResolver::Step s = resolver.step(c, props);
    // The characters before the first one with a script of its own are all Common at level 0, so
    // they make one run (or none, at the text's start): it takes the script.
    if (s.first_real && !runs.empty()) runs.back().script = builder.tag_for(s.script);
    builder.add(at, s.script, 0);
  }
  return true;
}

// The embedding level of each UTF-16 unit into `levels`, or every unit at the base level when ICU
// cannot run (a text longer than ICU's lengths reach, or an error). `bidi` is the thread's engine,
// opened on first use; setting a paragraph resolves it afresh, so one engine serves every text.
void bidi_levels(const std::u16string& units, Direction base, std::vector<UBiDiLevel>& levels, BidiEngine& bidi) {
  const UBiDiLevel base_level = base == Direction::RightToLeft ? 1 : 0;
  levels.assign(units.size(), base_level);
  if (units.empty() || units.size() > std::size_t(INT32_MAX)) return;
  if (!bidi) bidi.reset(ubidi_open());
  if (!bidi) return;
  UErrorCode err = U_ZERO_ERROR;
  const UBiDiLevel para = base == Direction::Auto ? UBIDI_DEFAULT_LTR : base_level;
  ubidi_setPara(bidi.get(), units.data(), std::int32_t(units.size()), para, nullptr, &err);
  if (U_SUCCESS(err)) {
    const UBiDiLevel* got = ubidi_getLevels(bidi.get(), &err);
    if (U_SUCCESS(err) && got) std::copy(got, got + units.size(), levels.begin());
  }
  // After a failure the engine is in no known state: the next text opens a new one.
  if (U_FAILURE(err)) bidi.reset();
}

// The runs of any text: the code points with their UTF-16 positions, their scripts, and the levels
// of the bidirectional algorithm.
void bidi_runs(std::string_view text, Direction base, std::vector<DirectionRun>& runs, RunScratch& scratch) {
  std::vector<CodePoint>& cps = scratch.cps;
  std::u16string& units = scratch.units;
  std::vector<UScriptCode>& scripts = scratch.scripts;
  cps.clear();
  units.clear();
  scripts.clear();
  ScriptResolver resolver(scratch.brackets);
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    const char32_t c = utf8::next_code_point(text, pos);
    cps.push_back({c, at, std::int32_t(std::min<std::size_t>(units.size(), INT32_MAX))});
    utf8::append_utf16(units, c);
    const ScriptResolver::Step s = resolver.step(c);
    if (s.first_real) std::fill(scripts.begin(), scripts.end(), s.script);
    scripts.push_back(s.script);
  }
  bidi_levels(units, base, scratch.levels, scratch.bidi);
  RunBuilder builder{runs, text.size()};
  for (std::size_t i = 0; i < cps.size(); ++i) builder.add(cps[i].byte, scripts[i], scratch.levels[std::size_t(cps[i].unit)]);
}

}  // namespace

std::vector<DirectionRun> direction_runs(std::string_view text, Direction base) {
  std::vector<DirectionRun> runs;
  if (text.empty()) return runs;
  RunScratch& scratch = run_scratch();
  // A paragraph that is not right-to-left and holds no character that leaves level 0 resolves wholly
  // to level 0 (its numbers follow the start of text, which is left-to-right, and so do its
  // neutrals): the bidirectional algorithm is not run, and most paragraphs are such.
  if (base != Direction::RightToLeft) {
    const bool done = level_zero_runs(text, runs, scratch);
    if (scratch.brackets.capacity() > kKeptScratchChars) scratch.brackets = {};
    if (done) return runs;
    runs.clear();
  }
  bidi_runs(text, base, runs, scratch);
  if (scratch.cps.capacity() > kKeptScratchChars) scratch = RunScratch{};
  return runs;
}

std::string shaping_language(std::string_view language) {
  std::string out(language);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    else if (c == '_') c = '-';
  }
  return out;
}

namespace {

// The glyphs of a face HarfBuzz cannot read: the character map's glyph for each character and the
// face's advance, in logical order.
void shape_from_cmap(const FontFace& face, std::string_view text, std::size_t start, std::size_t end, bool rtl,
                     bool vertical, std::size_t cluster_base, std::vector<ShapedGlyph>& out) {
  // A glyph a character (each byte that starts one): room for them at once, not by doubling, which
  // moved every glyph of a megabyte paragraph a score of times; geometric still for a caller that
  // appends run after run.
  const auto starts = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
  const auto first = text.begin() + std::min(start, text.size()), last = text.begin() + std::min(end, text.size());
  const std::size_t want = out.size() + std::size_t(std::count_if(first, last, starts));
  if (want > out.capacity()) out.reserve(std::max(want, 2 * out.capacity()));
  // A face without font data (the stand-in for a missing font) maps every character to glyph 0 and
  // gives every glyph half an em, as glyph_for and advance say: asked of the face once for the run
  // rather than twice for each character.
  const auto& f = FaceAccess::data(face);
  const bool stand_in = !f.ft && !vertical;
  const std::int32_t stand_in_advance = std::int32_t(0.5 * f.units_per_em);
  for (std::size_t pos = start; pos < end;) {
    const std::size_t at = pos;
    const char32_t c = utf8::next_code_point(text, pos);
    ShapedGlyph g;
    g.cluster = at - cluster_base;
    g.rtl = rtl;
    if (stand_in) {
      g.glyph_id = 0;
      g.x_advance = stand_in_advance;
    } else {
      g.glyph_id = face.glyph_for(c);
      if (vertical) g.y_advance = -std::int32_t(VerticalFuncs::of(face).metrics().advance_height(g.glyph_id));
      else g.x_advance = std::int32_t(face.advance(g.glyph_id));
    }
    out.push_back(g);
  }
}

// ---- The memo of shaped items ----
//
// Shaping an item is a pure function of the HarfBuzz font, the item's text with the context HarfBuzz
// reads around it, the start- and end-of-text flags, direction, script, language and features; and
// composition shapes every paragraph of a story again after each edit, all but the edited ones as
// before. So each thread keeps the glyphs of the items it shaped lately and hands them back when the
// same item comes again.
//
// Process-wide state: one memo per thread (thread_local RecentCache), so no lock. It holds no pointer
// to a face: a font is named by its serial, which no other font ever takes. Bounded at kMemoBytes a
// generation, so a thread keeps at most twice that, and a story that fits in one generation is kept
// whole from one composition to the next. A thread under a ShapeRecording neither reads nor writes
// its memo; keep_shaped later puts such a record into the memo of the thread that calls it.
constexpr std::size_t kMemoBytes = std::size_t{4} << 20;
// Context kept in the key on either side of the item. HarfBuzz reads five characters of context each
// way, and a character (or a malformed byte standing for one) takes at most four bytes: twenty bytes
// decide what it sees, and the key keeps more.
constexpr std::size_t kMemoContextBytes = 32;

// The glyphs of an item, clusters counted from the item's start.
using ShapeMemo = RecentCache<std::vector<ShapedGlyph>>;

ShapeMemo& shape_memo() {
  thread_local ShapeMemo memo(kMemoBytes);
  return memo;
}

// The recording in force on this thread (see ShapeRecording), or null.
thread_local ShapedRecord* recording = nullptr;

// How many WholeRunShaping are in force on this thread: while any is, runs are shaped in one call of
// the engine and the memo is neither read nor written.
thread_local unsigned whole_runs = 0;

// How many UnkeptShaping are in force on this thread.
thread_local unsigned unkept = 0;

}  // namespace

namespace detail {

struct ShapeMemoAccess {
  static void shaped(ShapedRecord& record, const std::string& key, std::size_t hash, std::vector<ShapedGlyph> glyphs) {
    record.entries_.push_back({key, hash, std::move(glyphs)});
  }
  static void keep(ShapeMemo& memo, ShapedRecord& record) {
    for (ShapedRecord::Entry& e : record.entries_) {
      // An item the thread has meanwhile shaped itself, or found in two records, is kept once.
      if (memo.find(e.key, e.hash)) continue;
      const std::size_t cost = e.glyphs.size() * sizeof(ShapedGlyph);
      memo.keep(e.key, e.hash, std::move(e.glyphs), cost);
    }
    record.entries_.clear();
  }
};

}  // namespace detail

namespace {

template <class T>
void append_bytes(std::string& key, const T& value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Writes into the memo's key everything the shaping of text[start, end) depends on. Each part of
// variable length is preceded by its length, so two different items never make one key.
void memo_key(std::string& key, std::uint64_t font_serial, std::string_view text, std::size_t start, std::size_t end,
              hb_direction_t direction, hb_script_t script, std::string_view language, unsigned flags,
              std::span<const hb_feature_t> features) {
  key.clear();
  append_bytes(key, font_serial);
  append_bytes(key, std::uint32_t(direction));
  append_bytes(key, std::uint32_t(script));
  append_bytes(key, std::uint32_t(flags));
  append_bytes(key, language.size());
  key.append(language);
  append_bytes(key, features.size());
  bool ranged = false;
  for (const hb_feature_t& f : features) {
    append_bytes(key, f.tag);
    append_bytes(key, f.value);
    append_bytes(key, f.start);
    append_bytes(key, f.end);
    ranged = ranged || f.start != HB_FEATURE_GLOBAL_START || f.end != HB_FEATURE_GLOBAL_END;
  }
  // A feature's range is in offsets of the whole text, so which part of the item it covers depends on
  // where the item starts: the same bytes elsewhere are another item.
  if (ranged) append_bytes(key, start);
  const std::size_t pre = std::min(start, kMemoContextBytes);
  const std::size_t post = std::min(text.size() - end, kMemoContextBytes);
  append_bytes(key, pre);
  append_bytes(key, end - start);
  append_bytes(key, post);
  key.append(text.substr(start - pre, pre + (end - start) + post));
}

// The thread's shaping buffer, emptied and set back to its defaults for each item as a new buffer
// has them, so its arrays grow once to the longest item rather than from nothing for every item.
// A buffer that could not be allocated (HarfBuzz's inert empty buffer) is asked for again each
// time, as a new one would be; one that held more than kKeptBufferGlyphs glyphs is given back by
// release_buffer, so a thread keeps some 6 MB of it at most.
struct BufferDestroy {
  void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};
using HbBuffer = std::unique_ptr<hb_buffer_t, BufferDestroy>;
constexpr unsigned kKeptBufferGlyphs = 1u << 16;

HbBuffer& thread_buffer() {
  thread_local HbBuffer buffer;
  return buffer;
}

hb_buffer_t* fresh_buffer() {
  HbBuffer& buffer = thread_buffer();
  if (buffer && hb_buffer_allocation_successful(buffer.get())) hb_buffer_reset(buffer.get());
  else buffer.reset(hb_buffer_create());
  return buffer.get();
}

void release_buffer(unsigned glyphs) {
  if (glyphs > kKeptBufferGlyphs) thread_buffer().reset();
}

// Appends the glyphs of a shaped buffer as the engine gives them (in visual order) with
// `cluster_base` taken off their clusters; gives their number.
unsigned take_glyphs(hb_buffer_t* buf, bool rtl, bool vertical, std::size_t cluster_base,
                     std::vector<ShapedGlyph>& out) {
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
  const std::size_t first = out.size();
  out.resize(first + count);
  for (unsigned i = 0; i < count; ++i) {
    const hb_glyph_flags_t gf = hb_glyph_info_get_glyph_flags(&info[i]);
    ShapedGlyph& g = out[first + i];
    g.glyph_id = info[i].codepoint;
    g.cluster = info[i].cluster - cluster_base;
    g.x_advance = pos[i].x_advance;
    g.y_advance = pos[i].y_advance;
    g.x_offset = pos[i].x_offset;
    g.y_offset = pos[i].y_offset;
    g.rtl = rtl;
    g.unsafe_to_break = (gf & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0;
    g.safe_to_insert_tatweel = !vertical && (gf & HB_GLYPH_FLAG_SAFE_TO_INSERT_TATWEEL) != 0;
  }
  return count;
}

constexpr hb_tag_t kKernTag = HB_TAG('k', 'e', 'r', 'n');

// Whether text[start, end) holds no mark and no default-ignorable character: the characters a face
// without glyph classes has HarfBuzz class as marks, and those a lookup may skip or not (see
// detail::PairKerning).
bool kernable_text(std::string_view text, std::size_t start, std::size_t end) {
  for (std::size_t pos = start; pos < end;) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const char32_t c = utf8::next_code_point(text, pos);
    const auto gc = u_charType(UChar32(c));
    if (gc == U_NON_SPACING_MARK || gc == U_ENCLOSING_MARK || gc == U_COMBINING_SPACING_MARK ||
        u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
      return false;
  }
  return true;
}

// The pair kerning of the font's plan for this script, language and features, found once per plan.
const detail::PairKerning* pair_kerning(const detail::HbFonts& hb, hb_script_t script, hb_language_t language,
                                        std::span<const hb_feature_t> features) {
  thread_local std::string key;
  key.clear();
  append_bytes(key, std::uint32_t(script));
  const char* lang = language == HB_LANGUAGE_INVALID ? "" : hb_language_to_string(language);
  const std::string_view lang_text = lang ? lang : "";
  append_bytes(key, lang_text.size());
  key.append(lang_text);
  for (const hb_feature_t& f : features) {
    append_bytes(key, f.tag);
    append_bytes(key, f.value);
    append_bytes(key, f.start);
    append_bytes(key, f.end);
  }
  const std::lock_guard hold(hb.kerning_lock);
  for (const auto& [k, kerning] : hb.kerning)
    if (k == key) return kerning.get();
  // Made under the lock: once per plan of a face, and the lock is the face's own.
  hb.kerning.emplace_back(key, detail::PairKerning::of(hb.horizontal, script, language, features));
  return hb.kerning.back().second.get();
}

// ---- Shaping word by word ----
//
// A paragraph of new text is mostly words seen before. Where the face's layout never reaches over
// the space glyph (detail::space_reach) and the text needs nothing of the run beyond each word
// (left to right, horizontal, a script of the engine's default shaper, no marks, joiners or other
// characters that cling to their neighbours, features over the whole run), the engine gives a run
// the glyphs of its words shaped one by one and laid end to end; so a run is shaped word by word,
// spaces as words of their own, and each word's glyphs are kept for the next time it comes. Where
// any of that is in doubt, the run is shaped whole. WholeRunShaping gives the whole-run glyphs to
// check against.
//
// Process-wide state: the cache of shaped words, in kWordShards shards, each a RecentCache behind
// its own mutex, taken by a word's key hash; a thread holds at most one shard's mutex at a time and
// nothing else while it does (the engine is not called under it), so there is no lock order. Keys
// name a font by its serial, never reused, so the cache holds no face. Bounded at kWordCacheBytes a
// generation over all shards (twice that at most).
//
// In front of the shards each thread keeps the words it has found or kept there (thread_local, no
// lock; kWordFrontBytes a generation). A word's glyphs are a function of its key, so a copy never
// goes stale. Without it a paragraph took the lock of nearly every shard: the book of 2,440 distinct
// paragraphs took 45,600 shard locks, and on two cores each moved the lock's line, and the table's,
// from one core to the other (some 70 ns a lock against 13 on one core).
//
// A run is shaped word by word only where at least half of its words are kept or have been met
// before. A run of words mostly new (pasted text, a word list) is shaped whole, as one call of the
// engine costs less than a call for each word, and its words are cut from the whole run's glyphs
// and kept, as a word shaped alone would be: the next run that holds them finds them without a
// call of the engine. A word that cannot be cut from it (at an end of the run, see shape_words) is
// noted as met: each shard notes the hashes of the keys it has met in kSeenSlots slots, one key a
// slot, a later key taking the slot of an earlier one. Every way gives the same glyphs, so what the
// notes hold decides only the cost.
constexpr std::size_t kWordShards = 32;  // helper threads shaping at once seldom meet on one
constexpr std::size_t kWordCacheBytes = std::size_t{4} << 20;
constexpr std::size_t kSeenSlots = 1024;  // a shard's notes of keys met: 8 KB
// A thread's front: a book's working vocabulary (GPL-3's 1,559 words, some 0.8 MB with their spaces'
// variants) fits one generation.
constexpr std::size_t kWordFrontBytes = std::size_t{1} << 20;

// A word's glyphs as the shards and the threads' fronts keep them: one list for all of them, never
// changed once made, and freed with the last that holds it. Each thread's front held a copy of its
// own beside the shard's, three or four copies of a book's vocabulary on two cores: some 2 MB of
// memory that the process touched only to copy the same glyphs into. The glyphs lie in the block
// that counts their holders, pointed to by the entry itself: held as a vector, a word's glyphs were
// reached through the vector's own record, a second load from memory the processor waited on at
// nearly every word of a run, as entries are seldom in its cache.
struct WordGlyphs {
  std::shared_ptr<const ShapedGlyph[]> block;
  std::size_t count = 0;

  std::span<const ShapedGlyph> glyphs() const noexcept { return {block.get(), count}; }
  // A list holding a copy of `glyphs` (never empty: a word has a glyph at least).
  static WordGlyphs of(std::span<const ShapedGlyph> glyphs) {
    std::shared_ptr<ShapedGlyph[]> made = std::make_shared<ShapedGlyph[]>(glyphs.size());
    std::copy(glyphs.begin(), glyphs.end(), made.get());
    return {std::move(made), glyphs.size()};
  }
};

struct WordShard {
  std::mutex lock;  // guards `words`
  RecentCache<WordGlyphs> words{kWordCacheBytes / kWordShards};
  // A key's hash (never 0) in the slot it takes. The notes only weigh the cost, so they are read and
  // written without the lock: a note lost to another thread's at the same moment costs a whole shaping.
  std::array<std::atomic<std::uint64_t>, kSeenSlots> seen{};
};

// A word key's hash, never 0; its shard and its slot in the shard's notes.
std::uint64_t word_hash(std::string_view key) { return std::uint64_t(std::hash<std::string_view>{}(key)) | 1; }

// A word hash always has its lowest bit set, so the shard is taken from the bits above it: taken
// from the lowest bits, every key would fall in the odd half of the shards.
constexpr std::size_t shard_index(std::uint64_t hash) { return (hash >> 1) % kWordShards; }
static_assert(shard_index(1) != shard_index(3) && shard_index(1 + 2 * (kWordShards - 1)) == kWordShards - 1);

WordShard& word_shard(std::uint64_t hash) {
  // Never destroyed: helper threads may still shape while the process exits.
  static auto* const shards = new std::array<WordShard, kWordShards>();
  return (*shards)[shard_index(hash)];
}

// The slot from the bits above the shard's, which are the same for every key in the shard.
std::atomic<std::uint64_t>& seen_slot(WordShard& shard, std::uint64_t hash) {
  return shard.seen[((hash >> 1) / kWordShards) % kSeenSlots];
}
bool seen_before(WordShard& shard, std::uint64_t hash) {
  return seen_slot(shard, hash).load(std::memory_order_relaxed) == hash;
}
void note_seen(WordShard& shard, std::uint64_t hash) { seen_slot(shard, hash).store(hash, std::memory_order_relaxed); }

RecentCache<WordGlyphs>& word_front() {
  thread_local RecentCache<WordGlyphs> front{kWordFrontBytes};
  return front;
}

const detail::SpaceReach& space_reach(const detail::HbFonts& hb) {
  std::call_once(hb.words_once, [&hb] { hb.words = detail::space_reach(hb.horizontal); });
  return hb.words;
}

constexpr ScriptTag kScriptLatin = 0x4C61746E, kScriptGreek = 0x4772656B, kScriptCyrillic = 0x4379726C;

// Whether a character is shaped the same whatever stands beyond the spaces around its word: not a
// mark, joiner, control, format or other character that merges with or acts on its neighbours
// (grapheme extenders, prepended characters, regional indicators, Hangul jamo), and assigned.
bool keeps_to_its_word(char32_t c) {
  if (c > 0x20 && c < 0x7F) return true;
  // U+2044 FRACTION SLASH: the engine sets the digits on either side as a fraction.
  if (c < 0xA0 || c == 0xAD || c == 0x2044) return false;
  switch (u_charType(UChar32(c))) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    default:
      break;
  }
  if (u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return false;
  return u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER;
}

// Whether text[start, end) of this script, with these features, may be shaped word by word in a face
// (the direction is checked by the caller): the face's layout keeps the words apart under the
// features, each of which is set over the whole run, and the text is well-formed UTF-8 of characters
// that keep to their words.
bool shapes_by_words(const detail::SpaceReach& reach, std::string_view text, std::size_t start, std::size_t end,
                     ScriptTag script, std::span<const hb_feature_t> features) {
  if (!reach.apart) return false;
  if (script != kScriptLatin && script != kScriptGreek && script != kScriptCyrillic && script != kScriptCommon) {
    return false;
  }
  for (const hb_feature_t& f : features) {
    if (f.start != HB_FEATURE_GLOBAL_START || f.end != HB_FEATURE_GLOBAL_END || reach.reaches(f.tag)) return false;
  }
  bool word = false;  // a character other than the space
  for (std::size_t pos = start; pos < end;) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b == 0x20) {
      // Words stand one space apart: two spaces would kern against each other.
      if (pos + 1 < end && text[pos + 1] == ' ') return false;
      ++pos;
      continue;
    }
    word = true;
    if (b < 0x80) {
      if (!keeps_to_its_word(b)) return false;
      ++pos;
      continue;
    }
    const utf8::Sequence seq = utf8::decode(text, pos);
    if (seq.len == 0 || pos + seq.len > end || !keeps_to_its_word(seq.cp)) return false;
    pos += seq.len;
  }
  return word;
}

// The words' keys begin with what is the same for every word of a run (the font, script, language and
// features; some 60 to 100 bytes): a name for it of 8 bytes stands in for it, so that each word's key
// is short to make, hash, compare and keep. A name is never given to two prefixes: names come from a
// counter, and a prefix named again after the list was emptied gets a new one, under which its words
// are shaped and kept again (those kept under the old name are no longer found, and age out).
// Process-wide; each thread remembers the last prefix it named.
constexpr std::size_t kMostPrefixNames = 4096;

std::uint64_t prefix_name(std::string_view prefix) {
  struct Last {
    std::string prefix;
    std::uint64_t name = 0;
  };
  thread_local Last last;
  if (last.name != 0 && last.prefix == prefix) return last.name;
  // Never destroyed: helper threads may still shape while the process exits.
  static std::mutex* const lock = new std::mutex;
  static auto* const names = new std::unordered_map<std::string, std::uint64_t>;
  static std::uint64_t next = 1;
  // The prefix is remembered before its name, and no name is remembered until then: an allocation
  // that fails on the way (std::bad_alloc) leaves no other prefix's name under it.
  last.name = 0;
  last.prefix.assign(prefix);
  std::uint64_t name = 0;
  {
    const std::lock_guard hold(*lock);
    if (names->size() >= kMostPrefixNames) names->clear();
    const auto [it, fresh] = names->try_emplace(std::string(prefix), next);
    if (fresh) ++next;
    name = it->second;
  }
  last.name = name;
  return name;
}

// The name of what every word key of a run begins with: the font, script, language and features.
std::uint64_t words_prefix(const detail::HbFonts& hb, hb_script_t script, hb_language_t language,
                           std::span<const hb_feature_t> features) {
  thread_local std::string key;
  key.clear();
  append_bytes(key, hb.serial);
  append_bytes(key, std::uint32_t(script));
  const char* lang = language == HB_LANGUAGE_INVALID ? "" : hb_language_to_string(language);
  const std::string_view lang_text = lang ? lang : "";
  append_bytes(key, lang_text.size());
  key.append(lang_text);
  append_bytes(key, features.size());
  for (const hb_feature_t& f : features) {
    append_bytes(key, f.tag);
    append_bytes(key, f.value);
  }
  return prefix_name(key);
}

// A word is kerned as a whole run is (see shape_part): by HarfBuzz with "kern" off and the plan's
// pairs added after, which gives the glyphs of HarfBuzz kerning it, in a fraction of the time; the
// run's characters hold no mark or default ignorable (shapes_by_words), so the unit is kernable
// text. The plan's kerning when it can be done so, with `unkerned` set to the features with "kern"
// off; null otherwise.
const detail::PairKerning* unit_kerning(const detail::HbFonts& hb, hb_script_t script, hb_language_t language,
                                        std::span<const hb_feature_t> features, std::vector<hb_feature_t>& unkerned) {
  const detail::PairKerning* kerning = pair_kerning(hb, script, language, features);
  if (kerning) {
    unkerned.assign(features.begin(), features.end());
    unkerned.push_back({kKernTag, 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
  }
  return kerning;
}

// Shapes a word with its spaces (`unit`) alone, left to right, into `shaped` (clusters from the
// unit's start), kerned by `kerning` as unit_kerning gave it.
void shape_unit(const detail::HbFonts& hb, std::string_view unit, hb_script_t script, hb_language_t language,
                std::span<const hb_feature_t> features, const detail::PairKerning* kerning,
                std::span<const hb_feature_t> unkerned, std::vector<ShapedGlyph>& shaped) {
  const auto shape_with = [&](std::span<const hb_feature_t> with) {
    hb_buffer_t* buf = fresh_buffer();
    hb_buffer_add_utf8(buf, unit.data(), int(unit.size()), 0, int(unit.size()));
    hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
    hb_buffer_set_script(buf, script);
    if (language != HB_LANGUAGE_INVALID) hb_buffer_set_language(buf, language);
    hb_buffer_set_flags(buf, hb_buffer_flags_t(HB_BUFFER_FLAG_BOT | HB_BUFFER_FLAG_EOT |
                                               HB_BUFFER_FLAG_PRODUCE_SAFE_TO_INSERT_TATWEEL));
    hb_shape(hb.horizontal, buf, with.data(), unsigned(with.size()));
    shaped.clear();
    release_buffer(take_glyphs(buf, false, false, 0, shaped));
  };
  if (kerning) {
    shape_with(unkerned);
    if (kerning->takes(shaped)) kerning->apply(shaped);
    else shape_with(features);
  } else {
    shape_with(features);
  }
}

// Where each word of a run lies in the run's glyphs shaped whole (`run`, clusters counted from
// `cluster_base`): for word i, bounds[2i] is its first glyph and bounds[2i + 1] the glyph after its
// last. True when each of the run's spaces came back as one glyph of its own, with its byte as its
// cluster, and each word's glyphs all lie between its spaces, the first of them at its first byte:
// the units a word shaped alone gives (shape_words checks the same of them). The run is then its
// words' units laid end to end, each space shared by the words on either side of it.
template <class Words>
bool cut_words(std::span<const ShapedGlyph> run, const Words& words, std::size_t start, std::size_t end,
               std::size_t cluster_base, std::vector<std::uint32_t>& bounds) {
  const std::size_t n = run.size();
  if (n > std::numeric_limits<std::uint32_t>::max()) return false;
  bounds.resize(2 * words.size());
  std::size_t j = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::size_t at = words[i].at - cluster_base, stop = words[i].stop - cluster_base;
    if (words[i].at > start) {
      if (j >= n || run[j].cluster != at - 1) return false;
      ++j;
    }
    if (j >= n || run[j].cluster != at) return false;
    bounds[2 * i] = static_cast<std::uint32_t>(j);
    while (j < n && run[j].cluster < stop) {
      if (run[j].cluster < at) return false;
      ++j;
    }
    bounds[2 * i + 1] = static_cast<std::uint32_t>(j);
  }
  if (!words.empty() && words.back().stop < end) {
    if (j >= n || run[j].cluster != words.back().stop - cluster_base) return false;
    ++j;
  }
  return j == n;
}

// Shapes text[start, end) left to right, word by word (see above), appending the glyphs with
// `cluster_base` taken off their clusters as one call of the engine for the whole run would. Each
// word is shaped with the spaces that stand on either side of it in the run (a face may kern its
// letters against the space): the word's glyphs are taken from that, and each space's position from
// the word after it with its unsafe-to-break flag from the word before. A run of mostly new words is
// shaped whole by `shape_whole` (which appends the run's glyphs to `out`), and its words are cut
// from it and kept (see cut_words). False (with `out` as it was) when a word's spaces do not come
// back as one glyph each at its ends, which a face that passed the checks does not do; the run is
// then shaped whole by the caller.
//
// What a run takes from a word's unit (the word with its spaces) is its glyphs, its leading space's
// glyph and place, and its trailing space's unsafe-to-break flag, all of which the whole run holds
// as they are. Two parts it takes only at the run's ends: the first word's leading space's flag
// (with no word before to give it) and the last word's trailing space whole (with no word after to
// place it). Those are not in the whole run, so a word in either place has keys of its own (marked
// `kEdge`), kept only from the word shaped alone; a unit cut from a run is kept under the word's
// key for the run's inside, where neither part is read.
constexpr char kLead = 1, kTrail = 2, kEdge = 4;

template <class ShapeWhole>
bool shape_words(const detail::HbFonts& hb, std::string_view text, std::size_t start, std::size_t end,
                 hb_script_t script, hb_language_t language, std::span<const hb_feature_t> features,
                 std::size_t cluster_base, std::vector<ShapedGlyph>& out, const ShapeWhole& shape_whole) {
  // The key: the font, script, language and features (named by prefix_name), then whether a space
  // leads and trails the word and whether it stands at an end of the run as above, then the word.
  // Direction and flags are the same for every word.
  const std::uint64_t name = words_prefix(hb, script, language, features);
  const std::size_t first = out.size();
  const auto word_end = [&](std::size_t at) {
    while (at < end && text[at] != ' ') ++at;
    return at;
  };

  // First the words kept and met: each word's hash, and the glyphs of those kept, read where they
  // are kept rather than copied out. The thread's front is only peeked at until the run is laid out
  // (what it is to find and keep waits for the end), so its entries stay where they are; the glyphs
  // of a shard, which another thread may let go, and those shaped here are held by the word.
  struct Word {
    std::uint64_t hash;
    std::span<const ShapedGlyph> glyphs;  // empty where it is not kept
    std::size_t key_at, key_len;  // its key in `keys`
    std::size_t at, stop;  // its bytes in the text
    WordGlyphs held;  // its glyphs as a shard keeps them or as shaped here
    bool old;  // found in the front's previous generation, to be found again at the end
    bool from_shard, shaped_here;  // the held glyphs go into the front at the end
    bool edge;  // its key is one of an end of the run (kEdge)
  };
  thread_local std::vector<Word> words;
  // The words' keys one after another: the prefix's name, whether a space leads and trails the word,
  // then the word.
  thread_local std::string keys;
  words.clear();
  keys.clear();
  for (std::size_t at = start; at < end;) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    const std::size_t stop = word_end(at);
    const std::size_t key_at = keys.size();
    const bool lead = at > start, trail = stop < end;
    // Words stand one space apart (shapes_by_words), so the run's last word is followed by its last
    // byte when a space ends the run.
    const bool edge = (lead && words.empty()) || stop + 1 == end;
    append_bytes(keys, name);
    keys.push_back(char((lead ? kLead : 0) | (trail ? kTrail : 0) | (edge ? kEdge : 0)));
    keys.append(text.data() + at, stop - at);
    const std::size_t key_len = keys.size() - key_at;
    words.push_back({word_hash(std::string_view(keys.data() + key_at, key_len)), {}, key_at, key_len, at, stop, {},
                     false, false, false, edge});
    at = stop;
  }
  // Made from the bounds noted above, which lie inside `keys`: substr's check of them, a call of its
  // own at every look-up and keep, is spared.
  const auto key_of = [&](const Word& w) { return std::string_view(keys.data() + w.key_at, w.key_len); };
  const std::size_t count = words.size();
  // The words are looked for in the thread's front first, then the rest shard by shard, each
  // shard's lock taken once for all of the run's words in it rather than once a word: on two cores
  // the lock's line went from one thread's core to the other's at nearly every word. `order` lists
  // the words left by shard (a counting sort), in text order within a shard. Once so few words are
  // left that the run cannot come to half known, the rest are not looked for, as it is shaped whole
  // whatever they are.
  RecentCache<WordGlyphs>& front = word_front();
  std::size_t known = 0;   // words kept or met before
  std::size_t looked = 0;  // words looked for
  thread_local std::vector<std::uint32_t> order;
  std::array<std::uint32_t, kWordShards + 1> first_of{};
  order.clear();
  for (std::size_t i = 0; i < count; ++i) {
    Word& w = words[i];
    if (const WordGlyphs* glyphs = front.peek(key_of(w), w.hash, w.old)) {
      w.glyphs = glyphs->glyphs();
      ++known;
      ++looked;
    } else {
      ++first_of[shard_index(w.hash) + 1];
      order.push_back(static_cast<std::uint32_t>(i));
    }
  }
  for (std::size_t s = 0; s < kWordShards; ++s) first_of[s + 1] += first_of[s];
  {
    thread_local std::vector<std::uint32_t> left;
    left.swap(order);
    order.resize(left.size());
    std::array<std::uint32_t, kWordShards> next = {};
    std::copy_n(first_of.begin(), kWordShards, next.begin());
    for (const std::uint32_t i : left) order[next[shard_index(words[i].hash)]++] = i;
    if (left.capacity() > kKeptBufferGlyphs) left = {};
  }
  const auto worth_looking = [&] { return (known + count - looked) * 2 >= count; };
  for (std::size_t s = 0; s < kWordShards && worth_looking(); ++s) {
    if (first_of[s] == first_of[s + 1]) continue;
    WordShard& shard = word_shard(words[order[first_of[s]]].hash);
    const std::lock_guard hold(shard.lock);
    for (std::size_t k = first_of[s]; k < first_of[s + 1] && worth_looking(); ++k, ++looked) {
      Word& w = words[order[k]];
      if (const WordGlyphs* glyphs = shard.words.find(key_of(w), w.hash)) {
        w.held = *glyphs;
        w.glyphs = w.held.glyphs();
        w.from_shard = true;
        ++known;
      } else if (seen_before(shard, w.hash)) {
        ++known;
      }
    }
  }
  // Once the run is laid out (the front may let go of the glyphs read from it as it finds and keeps):
  // the words found in its previous generation are found again, which moves them into the current
  // one; what the shards gave goes into it, out of their locks; then the words shaped here.
  const auto keep_in_front = [&] {
    for (const Word& w : words)
      if (w.old) front.find(key_of(w), w.hash);
    for (const std::uint32_t i : order) {
      Word& w = words[i];
      if (w.from_shard) front.keep(key_of(w), w.hash, std::move(w.held), w.glyphs.size() * sizeof(ShapedGlyph));
    }
    for (Word& w : words)
      if (w.shaped_here) front.keep(key_of(w), w.hash, std::move(w.held), w.glyphs.size() * sizeof(ShapedGlyph));
  };
  if (known * 2 < words.size()) {
    // Mostly new words: the run is shaped whole, and its words are cut from it and kept (those not
    // looked for too, unless a shard keeps them already). Where the run cannot be cut, or for a word
    // at an end of the run, the words are noted as met instead (a note of a kept word changes nothing).
    shape_whole();
    const std::span<const ShapedGlyph> run(out.data() + first, out.size() - first);
    thread_local std::vector<std::uint32_t> bounds;  // each word's first glyph and the glyph after its last
    const bool cut = cut_words(run, words, start, end, cluster_base, bounds);
    for (std::size_t s = 0; cut && s < kWordShards; ++s) {
      if (first_of[s] == first_of[s + 1]) continue;
      // The units are made before the shard's lock is taken, and kept under it.
      bool any = false;
      for (std::size_t k = first_of[s]; k < first_of[s + 1]; ++k) {
        Word& w = words[order[k]];
        if (!w.glyphs.empty() || w.edge) continue;
        const std::size_t from = bounds[2 * order[k]], to = bounds[2 * order[k] + 1];
        const bool lead = w.at > start, trail = w.stop < end;
        const std::size_t shift = w.at - std::size_t(lead) - cluster_base;
        const std::size_t size = to + trail - (from - lead);
        std::shared_ptr<ShapedGlyph[]> unit = std::make_shared<ShapedGlyph[]>(size);
        std::copy_n(run.begin() + std::ptrdiff_t(from - lead), size, unit.get());
        for (std::size_t j = 0; j < size; ++j) unit[j].cluster -= shift;
        w.held = {std::move(unit), size};
        any = true;
      }
      if (!any) continue;
      WordShard& shard = word_shard(words[order[first_of[s]]].hash);
      const std::lock_guard hold(shard.lock);
      for (std::size_t k = first_of[s]; k < first_of[s + 1]; ++k) {
        Word& w = words[order[k]];
        if (!w.held.block || w.from_shard) continue;
        // A word not looked for may be kept already: its glyphs there are the same.
        if (!shard.words.find(key_of(w), w.hash))
          shard.words.keep(key_of(w), w.hash, w.held, w.held.count * sizeof(ShapedGlyph));
        w.glyphs = w.held.glyphs();
        w.shaped_here = true;
      }
    }
    keep_in_front();
    for (const Word& w : words)
      if (w.glyphs.empty()) note_seen(word_shard(w.hash), w.hash);
    if (bounds.capacity() > kKeptBufferGlyphs) bounds = {};
    return true;
  }

  thread_local std::string unit;  // the word with its spaces
  thread_local std::vector<ShapedGlyph> shaped;  // the unit's glyphs, clusters from the unit's start
  thread_local std::vector<hb_feature_t> unkerned;  // the features with "kern" off
  const detail::PairKerning* kerning = nullptr;
  bool kerning_found = false;
  bool trailing_flag = false;  // the unsafe-to-break flag of the space after the word before
  bool word_before = false;
  for (Word& w : words) {
    const std::size_t at = w.at, stop = w.stop;
    const bool lead = at > start, trail = stop < end;
    const std::string_view word = text.substr(at, stop - at);
    if (w.glyphs.empty()) {
      WordShard& shard = word_shard(w.hash);
      unit.clear();
      if (lead) unit.push_back(' ');
      unit.append(word);
      if (trail) unit.push_back(' ');
      // Found once per run, at its first new word.
      if (!kerning_found) {
        kerning = unit_kerning(hb, script, language, features, unkerned);
        kerning_found = true;
      }
      shape_unit(hb, unit, script, language, features, kerning, unkerned, shaped);
      const std::size_t ends = std::size_t(lead) + std::size_t(trail);
      const bool spaces_apart = shaped.size() > ends && (!lead || (shaped[0].cluster == 0 && shaped[1].cluster == 1)) &&
                                (!trail || (shaped.back().cluster == unit.size() - 1 &&
                                            shaped[shaped.size() - 2].cluster < unit.size() - 1));
      if (!spaces_apart) {
        out.resize(first);
        keep_in_front();
        return false;
      }
      w.held = WordGlyphs::of(shaped);
      w.glyphs = w.held.glyphs();
      w.shaped_here = true;
      const std::lock_guard hold(shard.lock);
      shard.words.keep(key_of(w), w.hash, w.held, shaped.size() * sizeof(ShapedGlyph));
    }
    // The unit's glyphs: kept, or shaped just now.
    const std::span<const ShapedGlyph> unit_glyphs = w.glyphs;
    // The unit starts at the leading space, one byte before the word.
    const std::size_t shift = at - std::size_t(lead) - cluster_base;
    std::size_t from = 0, to = unit_glyphs.size();
    if (lead) {
      ShapedGlyph space = unit_glyphs[0];
      if (word_before) space.unsafe_to_break = trailing_flag;
      space.cluster += shift;
      out.push_back(space);
      from = 1;
    }
    if (trail) {
      trailing_flag = unit_glyphs.back().unsafe_to_break;
      --to;
    }
    // The word's glyphs, each moved to its place in the run as it is copied.
    for (std::size_t k = from; k < to; ++k) {
      ShapedGlyph& g = out.emplace_back(unit_glyphs[k]);
      g.cluster += shift;
    }
    // The run's last space has no word after it: as the word before shaped it.
    if (trail && stop + 1 == end) {
      out.push_back(unit_glyphs.back());
      out.back().cluster += shift;
    }
    word_before = true;
  }
  keep_in_front();
  if (shaped.capacity() > kKeptBufferGlyphs) shaped = {};
  if (unit.capacity() > kKeptBufferGlyphs) unit = {};
  if (words.capacity() > kKeptBufferGlyphs) words = {};
  if (order.capacity() > kKeptBufferGlyphs) order = {};
  if (keys.capacity() > kKeptBufferGlyphs) keys = {};
  return true;
}

}  // namespace

namespace detail {

namespace {

// The engine's script, language and features of a run, as shape_part makes them for a run that
// the features cover whole.
struct RunPlan {
  hb_script_t script;
  hb_language_t language;
  std::vector<hb_feature_t> features;
};

RunPlan run_plan(ScriptTag script, std::string_view language, std::span<const OtFeature> features) {
  RunPlan plan{hb_script_from_iso15924_tag(script),
               language.empty() ? HB_LANGUAGE_INVALID : hb_language_from_string(language.data(), int(language.size())),
               {}};
  for (const OtFeature& f : features)
    plan.features.push_back({hb_tag_t(f.tag), f.value, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
  return plan;
}

std::string unit_of(const RunWord& word) {
  std::string unit;
  if (word.lead) unit.push_back(' ');
  unit.append(word.word);
  if (word.trail) unit.push_back(' ');
  return unit;
}

}  // namespace

std::optional<std::vector<ShapedGlyph>> kept_word(const FontFace& face, ScriptTag script, std::string_view language,
                                                  std::span<const OtFeature> features, const RunWord& word) {
  const HbFonts& hb = FaceAccess::hb(face);
  if (!hb.horizontal) return std::nullopt;
  const RunPlan plan = run_plan(script, language, features);
  std::string key;
  append_bytes(key, words_prefix(hb, plan.script, plan.language, plan.features));
  key.push_back(char((word.lead ? kLead : 0) | (word.trail ? kTrail : 0)));
  key.append(word.word);
  const std::uint64_t hash = word_hash(key);
  WordShard& shard = word_shard(hash);
  const std::lock_guard hold(shard.lock);
  const WordGlyphs* kept = shard.words.find(key, hash);
  if (!kept) return std::nullopt;
  const std::span<const ShapedGlyph> glyphs = kept->glyphs();
  return std::vector<ShapedGlyph>(glyphs.begin(), glyphs.end());
}

std::vector<ShapedGlyph> word_shaped_alone(const FontFace& face, ScriptTag script, std::string_view language,
                                           std::span<const OtFeature> features, const RunWord& word) {
  const HbFonts& hb = FaceAccess::hb(face);
  if (!hb.horizontal) return {};
  const RunPlan plan = run_plan(script, language, features);
  std::vector<hb_feature_t> unkerned;
  const PairKerning* kerning = unit_kerning(hb, plan.script, plan.language, plan.features, unkerned);
  std::vector<ShapedGlyph> shaped;
  shape_unit(hb, unit_of(word), plan.script, plan.language, plan.features, kerning, unkerned, shaped);
  return shaped;
}

}  // namespace detail

namespace {

// Shapes [start, end) of `text` (which holds the context around it) and appends the glyphs in logical
// order with `cluster_base` taken off their clusters: in one call of the engine, or word by word
// where that gives the same glyphs.
void shape_part(const FontFace& face, std::string_view text, std::size_t start, std::size_t end, ScriptTag script,
                bool rtl, bool vertical, std::string_view language, std::span<const OtFeature> features,
                std::size_t feature_shift, std::size_t cluster_base, std::vector<ShapedGlyph>& out) {
  if (start >= end) return;
  const detail::HbFonts& hb = FaceAccess::hb(face);
  hb_font_t* font = vertical ? hb.vertical : hb.horizontal;
  // HarfBuzz counts in unsigned ints: a text beyond that is shaped from the character map.
  if (!font || text.size() > std::size_t(INT_MAX)) {
    shape_from_cmap(face, text, start, end, rtl, vertical, cluster_base, out);
    return;
  }
  const hb_direction_t direction = vertical ? HB_DIRECTION_TTB : rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
  const hb_script_t hb_script = hb_script_from_iso15924_tag(script);
  unsigned flags = HB_BUFFER_FLAG_DEFAULT;
  if (start == 0) flags |= HB_BUFFER_FLAG_BOT;
  if (end == text.size()) flags |= HB_BUFFER_FLAG_EOT;
  if (!vertical) flags |= HB_BUFFER_FLAG_PRODUCE_SAFE_TO_INSERT_TATWEEL;

  // The thread's list, reused from item to item: shaping never runs inside itself.
  thread_local std::vector<hb_feature_t> feats;
  feats.clear();
  for (const OtFeature& f : features) {
    const auto shift = [&](std::size_t v) -> unsigned {
      if (v >= std::size_t(UINT_MAX) - feature_shift) return HB_FEATURE_GLOBAL_END;
      return unsigned(v + feature_shift);
    };
    feats.push_back({hb_tag_t(f.tag), f.value, f.start == 0 ? HB_FEATURE_GLOBAL_START : shift(f.start),
                     shift(f.end)});
  }

  // Clusters are kept counted from the item's start, and come back counted from `cluster_base`.
  const std::size_t cluster_shift = start - cluster_base;
  ShapeMemo& memo = shape_memo();
  thread_local std::string key;  // reused from item to item
  // Without a memo to read or keep, the item needs no key.
  const bool memoised = !whole_runs && !unkept;
  if (memoised) memo_key(key, hb.serial, text, start, end, direction, hb_script, language, flags, feats);
  const std::size_t key_hash = memoised ? ShapeMemo::hash_of(key) : 0;
  if (const std::vector<ShapedGlyph>* kept = recording || !memoised ? nullptr : memo.find(key, key_hash)) {
    const std::size_t from = out.size();
    out.insert(out.end(), kept->begin(), kept->end());
    for (std::size_t i = from; i < out.size(); ++i) out[i].cluster += cluster_shift;
    return;
  }

  const hb_language_t lang =
      language.empty() ? HB_LANGUAGE_INVALID : hb_language_from_string(language.data(), int(language.size()));
  const std::size_t first = out.size();
  // Where the plan's pair kerning can be done apart, HarfBuzz shapes with "kern" off and the pairs
  // are added after; glyphs it cannot be done for are shaped again with it on.
  const auto shape_whole_run = [&] {
    const detail::PairKerning* kerning =
        !whole_runs && !rtl && !vertical && kernable_text(text, start, end) ? pair_kerning(hb, hb_script, lang, feats) : nullptr;
    const auto shape_whole = [&](std::span<const hb_feature_t> with) {
      hb_buffer_t* buf = fresh_buffer();
      hb_buffer_add_utf8(buf, text.data(), int(text.size()), unsigned(start), int(end - start));
      hb_buffer_set_direction(buf, direction);
      hb_buffer_set_script(buf, hb_script);
      if (lang != HB_LANGUAGE_INVALID) hb_buffer_set_language(buf, lang);
      hb_buffer_set_flags(buf, hb_buffer_flags_t(flags));
      hb_shape(font, buf, with.data(), unsigned(with.size()));
      release_buffer(take_glyphs(buf, rtl && !vertical, vertical, cluster_base, out));
    };
    if (kerning) {
      thread_local std::vector<hb_feature_t> unkerned;
      unkerned.assign(feats.begin(), feats.end());
      unkerned.push_back({kKernTag, 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
      shape_whole(unkerned);
      const std::span<ShapedGlyph> shaped(out.data() + first, out.size() - first);
      if (kerning->takes(shaped)) {
        kerning->apply(shaped);
      } else {
        out.resize(first);
        shape_whole(feats);
      }
    } else {
      shape_whole(feats);
    }
    // A right-to-left run comes out in visual order with non-increasing clusters; reversed it is in
    // logical order, and reversing it again for display gives the engine's order back.
    if (rtl && !vertical) std::reverse(out.begin() + std::ptrdiff_t(first), out.end());
  };
  const bool by_words = !whole_runs && !rtl && !vertical &&
                        shapes_by_words(space_reach(hb), text, start, end, script, feats) &&
                        shape_words(hb, text, start, end, hb_script, lang, feats, cluster_base, out, shape_whole_run);
  if (!by_words) shape_whole_run();
  if (!memoised) return;
  // An item too large for the memo is not copied for it.
  if ((out.size() - first) * sizeof(ShapedGlyph) + key.size() > kMemoBytes) return;
  std::vector<ShapedGlyph> kept(out.begin() + std::ptrdiff_t(first), out.end());
  for (ShapedGlyph& g : kept) g.cluster -= cluster_shift;
  if (recording) {
    detail::ShapeMemoAccess::shaped(*recording, key, key_hash, std::move(kept));
    return;
  }
  const std::size_t cost = kept.size() * sizeof(ShapedGlyph);
  memo.keep(key, key_hash, std::move(kept), cost);
}

// HarfBuzz's lookups look past the glyphs they skip (default ignorables such as soft hyphens, and
// marks while a mark looks for its base) from every glyph where a match may start, so a run of n such
// characters costs n² in one call: a paragraph of soft hyphens, or a letter under thousands of
// accents, stalls the engine. An item is shaped in parts cut after every kMaxSkippedRun such
// characters in a row, as Unicode's stream-safe text format breaks up long runs of combining marks
// with a grapheme joiner. Real text never has such runs (the format allows 30 marks on a base), so it
// shapes as one part.
constexpr std::size_t kMaxSkippedRun = 32;

bool skipped_by_lookups(char32_t c) {
  if (c < 0x300 && c != 0xAD) return false;  // Latin-1 and the letters before the combining marks
  const auto gc = u_charType(UChar32(c));
  return gc == U_NON_SPACING_MARK || gc == U_ENCLOSING_MARK || gc == U_COMBINING_SPACING_MARK ||
         u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// Shapes [start, end) of `text` as shape_part does, in parts that keep every call of the engine
// linear (see kMaxSkippedRun); each part sees the text around it as context.
void shape_item(const FontFace& face, std::string_view text, std::size_t start, std::size_t end, ScriptTag script,
                bool rtl, bool vertical, std::string_view language, std::span<const OtFeature> features,
                std::size_t feature_shift, std::size_t cluster_base, std::vector<ShapedGlyph>& out) {
  std::size_t part = start, skipped = 0;
  for (std::size_t pos = start; pos < end;) {
    const std::size_t at = pos;
    if (!skipped_by_lookups(utf8::next_code_point(text, pos))) {
      skipped = 0;
    } else if (++skipped > kMaxSkippedRun) {
      shape_part(face, text, part, at, script, rtl, vertical, language, features, feature_shift, cluster_base, out);
      part = at;
      skipped = 1;
    }
  }
  shape_part(face, text, part, end, script, rtl, vertical, language, features, feature_shift, cluster_base, out);
}

// At most this many bytes of context are kept on either side: the engine looks at a few characters
// only, and a long context would be copied for nothing.
constexpr std::size_t kContextBytes = 64;

std::string_view context_tail(std::string_view pre) {
  if (pre.size() <= kContextBytes) return pre;
  std::size_t cut = pre.size() - kContextBytes;
  while (cut < pre.size() && (std::uint8_t(pre[cut]) & 0xC0) == 0x80) ++cut;  // not inside a character
  return pre.substr(cut);
}

std::string_view context_head(std::string_view post) {
  if (post.size() <= kContextBytes) return post;
  std::size_t cut = kContextBytes;
  while (cut > 0 && (std::uint8_t(post[cut]) & 0xC0) == 0x80) --cut;
  return post.substr(0, cut);
}

}  // namespace

void shape_run(const FontFace& face, std::string_view text, const RunRequest& run,
               std::span<const OtFeature> features, std::vector<ShapedGlyph>& out) {
  const std::size_t end = std::min(run.end, text.size());
  shape_item(face, text, std::min(run.start, end), end, run.script, run.rtl, run.vertical, run.language, features,
             0, 0, out);
}

std::vector<ShapedGlyph> shape_with_context(const FontFace& face, std::string_view text,
                                            std::span<const OtFeature> features, const ShapeContext& context) {
  std::vector<ShapedGlyph> out;
  if (text.empty()) return out;
  const std::string_view pre = context_tail(context.pre);
  const std::string_view post = context_head(context.post);
  std::string whole;
  whole.reserve(pre.size() + text.size() + post.size());
  whole.append(pre).append(text).append(post);
  const std::string language = context.language ? shaping_language(*context.language) : std::string();
  for (const DirectionRun& run : direction_runs(text, context.direction)) {
    shape_item(face, whole, pre.size() + run.start, pre.size() + run.end, run.script, run.rtl(), context.vertical,
               language, features, pre.size(), pre.size(), out);
  }
  return out;
}

ShapeRecording::ShapeRecording(ShapedRecord& record) : previous_(recording) { recording = &record; }

ShapeRecording::~ShapeRecording() { recording = previous_; }

UnkeptShaping::UnkeptShaping() { ++unkept; }

UnkeptShaping::~UnkeptShaping() { --unkept; }

WholeRunShaping::WholeRunShaping() { ++whole_runs; }

WholeRunShaping::~WholeRunShaping() { --whole_runs; }

bool shapes_word_by_word(const FontFace& face, std::span<const OtFeature> features) {
  const detail::HbFonts& hb = FaceAccess::hb(face);
  if (!hb.horizontal) return false;
  const detail::SpaceReach& reach = space_reach(hb);
  return reach.apart && std::none_of(features.begin(), features.end(), [&](const OtFeature& f) { return reach.reaches(f.tag); });
}

void keep_shaped(std::span<ShapedRecord> records) {
  if (recording) return;
  ShapeMemo& memo = shape_memo();
  for (ShapedRecord& r : records) detail::ShapeMemoAccess::keep(memo, r);
}

void shape_with_context(const FontFace& face, std::string_view text,
                        const std::function<void(const ShapedGlyph&)>& step) {
  for (const ShapedGlyph& g : shape_with_context(face, text, {}, ShapeContext{})) step(g);
}

}  // namespace qv::fonts
