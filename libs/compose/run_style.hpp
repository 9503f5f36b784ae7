#pragma once
// The drawing style of a run of glyphs and the table that interns them: every run of a composition
// whose look is the same shares one RunStyle, and each shaped glyph carries its index.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/attrs/char.hpp"

namespace qv::fonts {
class ScopedFonts;
}

namespace qv::shape {

// The longest ruby text a run shows, in characters; a longer one is cut.
inline constexpr std::size_t kMaxRubyChars = 1000;

struct RunStyle {
  std::string fill;  // swatch name; "[None]" for none
  float fill_tint = 1;
  std::string stroke;
  float stroke_tint = 1;
  double stroke_weight = 1;

  bool underline = false;
  std::string underline_color;  // the run's underline colour, or its fill when it sets none
  double underline_offset = 0;  // below the baseline; 0.12 × size unless the run sets one
  double underline_weight = 0;  // size ÷ 14 unless the run sets one
  float underline_tint = 1;     // the underline tint with an underline colour, else the fill tint

  bool strike = false;
  std::string strike_color;
  double strike_offset = 0;  // negated: −0.3 × size (above the baseline) unless the run sets one
  double strike_weight = 0;
  float strike_tint = 1;

  std::string emphasis_char;  // the emphasis-mark character; U+FE45 (sesame dot) unless the run sets one
  bool emphasis = false;

  std::optional<std::string> condition;  // the first condition the run carries
  std::optional<std::string> xml_tag;
  std::optional<std::string> ruby;  // at most kMaxRubyChars characters

  double skew = 0;  // degrees
  double size = 0;  // points

  bool warichu = false;
  std::int32_t warichu_lines = 2;  // 1 to 8; warichu_size 1 to 100 (%), before and after 1 to 100
  double warichu_size = 50;
  double warichu_spacing = 0;
  std::int32_t warichu_before = 1;
  std::int32_t warichu_after = 1;
  std::uint8_t warichu_align = 0;

  bool font_missing = false;  // the run's family is not available; the face drawing it is a substitute
  bool spaced = false;        // letter spacing in effect: tracking, or a manual kerning amount
  bool inserted = false;      // tracked as inserted

  RunStyle();
  // Made, copied, moved, destroyed and compared in the module, once, rather than in every file that
  // copies a composition.
  RunStyle(const RunStyle&);
  RunStyle(RunStyle&&) noexcept;
  RunStyle& operator=(const RunStyle&);
  RunStyle& operator=(RunStyle&&) noexcept;
  ~RunStyle();

  // Every field equal; numbers compared as numbers.
  friend bool operator==(const RunStyle&, const RunStyle&);
};

// The run styles of one composition, each once.
class StyleTable {
 public:
  // The index of the run style of a run with these resolved attributes, adding it when new. Sizes,
  // weights and tints from the attributes are clamped to sensible ranges first (the records hold them
  // unchecked), so equal looks always compare equal.
  std::uint32_t intern(const attrs::CharProps& attributes, const fonts::ScopedFonts& fonts);
  // The same for a style already made: copied only when new (a paragraph taken as prepared interns
  // its styles again for every composition that takes it).
  std::uint32_t intern(const RunStyle& style);
  std::uint32_t intern(RunStyle&& style);

  const std::vector<RunStyle>& styles() const { return styles_; }
  // The styles themselves, for the composition a run hands back as it ends; the table is empty
  // after.
  std::vector<RunStyle> take() {
    by_hash_.clear();
    last_ = 0;
    return std::move(styles_);
  }
  std::size_t size() const { return styles_.size(); }
  const RunStyle& operator[](std::uint32_t index) const { return styles_[index]; }
  // From now on every interned style's index is appended to `trace` (none: no longer).
  void trace_into(std::vector<std::uint32_t>* trace) { trace_ = trace; }

 private:
  // The index of the style last asked for when `style` equals it.
  std::optional<std::uint32_t> find_last(const RunStyle& style);
  // The index of a style equal to `style` (whose hash is h), when there is one.
  std::optional<std::uint32_t> find(const RunStyle& style, std::size_t h);
  std::uint32_t add(RunStyle style, std::size_t h);

  std::vector<RunStyle> styles_;
  // The style last asked for: runs and paragraphs in a row mostly share one, which is then found
  // without hashing it.
  std::uint32_t last_ = 0;
  std::vector<std::uint32_t>* trace_ = nullptr;
  std::unordered_multimap<std::size_t, std::uint32_t> by_hash_;
};

// The run style of resolved attributes, without interning it.
RunStyle run_style(const attrs::CharProps& attributes, const fonts::ScopedFonts& fonts);

}  // namespace qv::shape
