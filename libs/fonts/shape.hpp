#pragma once
// Shaping text with one face: the text is split into runs of one script and one direction, and each run
// is shaped by the shaping engine with the text around it as context. Positions are font units at the
// face's variation location, y up; clusters are byte offsets into the text.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/face.hpp"

namespace qv::fonts {

// An ISO 15924 script tag as its four bytes, big-endian ("Latn" = 0x4C61746E); tag_text gives it back
// as text.
using ScriptTag = std::uint32_t;
inline constexpr ScriptTag kScriptCommon = 0x5A797979;  // "Zyyy"

// The paragraph direction the bidirectional algorithm starts from; Auto takes the direction of the
// first strong character (left to right when there is none).
enum class Direction : std::uint8_t { Auto, LeftToRight, RightToLeft };

// Whether a character can take a paragraph off level 0: a right-to-left letter (bidi class R or AL),
// an Arabic digit (AN), or an explicit embedding, override or isolate (a left-to-right embedding raises
// its text to level 2).
bool leaves_level_zero(char32_t c);

// A stretch of text of one script and one embedding level.
struct DirectionRun {
  std::size_t start = 0;  // byte range in the text
  std::size_t end = 0;
  ScriptTag script = kScriptCommon;
  std::uint8_t level = 0;  // the bidirectional embedding level: odd for right to left
  bool rtl() const { return (level & 1) != 0; }
  friend bool operator==(const DirectionRun&, const DirectionRun&) = default;
};

// The runs of the text in logical order, covering it without gaps. Scripts come from the Unicode script
// property: characters common to several scripts (spaces, digits, punctuation) and combining marks
// join the run they stand in (at the start of the text, the first run with a script of its own), and a
// closing bracket takes the script of its opening one. Levels come from the Unicode bidirectional
// algorithm with `base` as the paragraph direction. Bytes that are not UTF-8 count as U+FFFD.
std::vector<DirectionRun> direction_runs(std::string_view text, Direction base = Direction::Auto);

// An OpenType feature set to a value over a byte range of the shaped text (the whole text by default).
struct OtFeature {
  std::uint32_t tag = 0;  // "liga" = 0x6C696761
  std::uint32_t value = 1;
  std::size_t start = 0;
  std::size_t end = std::numeric_limits<std::size_t>::max();
};

// What surrounds the shaped text, and how to shape it.
struct ShapeContext {
  std::string_view pre;                 // text before it, for contextual forms (Arabic joining)
  std::string_view post;                // text after it
  std::optional<std::string> language;  // as documents write it ("en_US", "ja"); none: no language
  Direction direction = Direction::Auto;
  bool vertical = false;  // set top to bottom, with the face's vertical answers
};

// One glyph as the shaping engine places it.
struct ShapedGlyph {
  std::uint32_t glyph_id = 0;
  std::size_t cluster = 0;  // byte offset in the text of the first character the glyph stands for
  std::int32_t x_advance = 0;
  std::int32_t y_advance = 0;  // 0 in horizontal text; negative down a vertical line
  std::int32_t x_offset = 0;
  std::int32_t y_offset = 0;
  bool rtl = false;                     // from a right-to-left run (already mirrored by the engine)
  bool unsafe_to_break = false;         // breaking the text before this glyph would change the shaping
  bool safe_to_insert_tatweel = false;  // a kashida may be inserted before this glyph (never vertical)
  friend bool operator==(const ShapedGlyph&, const ShapedGlyph&) = default;
};

// The language as the shaping engine takes it: ASCII letters lower-cased and "_" turned into "-"
// ("en_US" gives "en-us").
std::string shaping_language(std::string_view language);

// Shapes the text with the face: the runs of direction_runs (from the context's direction), each with
// its script, the features, the language, and as context the text before and after it (the context's
// texts at the ends). The glyphs come back in logical order: a right-to-left run's glyphs, which the
// engine gives in visual order, are reversed, so clusters never decrease. A face the shaping engine
// cannot read is shaped from its character map: one glyph per character (0 when unmapped) with
// FontFace::advance and no offsets.
std::vector<ShapedGlyph> shape_with_context(const FontFace& face, std::string_view text,
                                            std::span<const OtFeature> features, const ShapeContext& context);

// The same without features or context, handing each glyph to `step` in logical order: what PDF
// export uses to turn a text into glyph ids with their positions.
void shape_with_context(const FontFace& face, std::string_view text,
                        const std::function<void(const ShapedGlyph&)>& step);

// One run of a longer text, shaped with the text around it as context: [start, end) of `text`, in one
// script and one direction, as composition shapes the runs it has itemised itself. Glyphs are appended
// to `out` in logical order, with clusters as byte offsets into `text`.
struct RunRequest {
  std::size_t start = 0;
  std::size_t end = 0;
  ScriptTag script = kScriptCommon;
  bool rtl = false;
  bool vertical = false;
  std::string_view language;  // as the shaping engine takes it (shaping_language); empty: none
};
void shape_run(const FontFace& face, std::string_view text, const RunRequest& run,
               std::span<const OtFeature> features, std::vector<ShapedGlyph>& out);

// ---- Shaping on helper threads ----
//
// Every thread keeps a memo of the items it shaped lately. A thread can have text shaped ahead on
// helper threads for its memo: a helper shapes under a ShapeRecording, which makes its shaping read
// no memo and write every item it shapes into a ShapedRecord; the thread that wants the items later
// hands the record to keep_shaped, which keeps them in its own memo as if it had shaped them itself.
// Shaping gives the same glyphs with or without a recording.
namespace detail {
struct ShapeMemoAccess;
}

class ShapedRecord {
 public:
  std::size_t size() const { return entries_.size(); }

 private:
  friend struct detail::ShapeMemoAccess;
  struct Entry {
    std::string key;
    std::size_t hash;  // the key's, as the memo takes it
    std::vector<ShapedGlyph> glyphs;
  };
  std::vector<Entry> entries_;
};

// For its life, the calling thread's shaping goes to `record` (recordings nest: the inner one wins).
class ShapeRecording {
 public:
  explicit ShapeRecording(ShapedRecord& record);
  ~ShapeRecording();
  ShapeRecording(const ShapeRecording&) = delete;
  ShapeRecording& operator=(const ShapeRecording&) = delete;

 private:
  ShapedRecord* previous_;
};

// Keeps the records' items in the calling thread's memo, in order, and empties the records; does
// nothing while a recording is in force on the thread.
void keep_shaped(std::span<ShapedRecord> records);

// ---- Word by word ----
//
// A left-to-right horizontal run of plain text (no marks, joiners or controls; Latin, Greek,
// Cyrillic or common characters; features over the whole run) is shaped word by word from a
// process-wide cache of shaped words when the face allows it: when nothing in its layout tables that
// the run's features can call on may act across a space, kerning against the space aside (each word
// is then shaped with the spaces beside it). The glyphs are those of shaping the run whole.

// Whether the face allows it for runs with these features (found once per face).
bool shapes_word_by_word(const FontFace& face, std::span<const OtFeature> features = {});

// For its life, the calling thread's shaping neither reads its memo of shaped items nor keeps what it
// shapes there or in a recording in force: for text whose glyphs are handed on whole and kept by
// their taker, so that copying each item for a memo would only cost time and fresh memory. The
// process-wide cache of shaped words is used as ever.
class UnkeptShaping {
 public:
  UnkeptShaping();
  ~UnkeptShaping();
  UnkeptShaping(const UnkeptShaping&) = delete;
  UnkeptShaping& operator=(const UnkeptShaping&) = delete;
};

// For its life, the calling thread shapes every run whole, in one call of the shaping engine, and
// uses no memo or cache: the reference the word-by-word glyphs are checked against.
class WholeRunShaping {
 public:
  WholeRunShaping();
  ~WholeRunShaping();
  WholeRunShaping(const WholeRunShaping&) = delete;
  WholeRunShaping& operator=(const WholeRunShaping&) = delete;
};

}  // namespace qv::fonts
