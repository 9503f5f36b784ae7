#pragma once
// Bidirectional text for composition: a paragraph's text resolved by the Unicode bidirectional
// algorithm with the paragraph's direction as its base level, and the visual order of the units of
// one line (rules L1 and L2 applied to the line's own range of the paragraph).
//
// Levels are kept per UTF-16 unit of the paragraph text, as the algorithm works on them; callers ask
// by story byte offset. The engine is ICU's, behind this header.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace qv::bidi {

class Paragraph {
 public:
  Paragraph();
  ~Paragraph();
  Paragraph(Paragraph&&) noexcept;
  Paragraph& operator=(Paragraph&&) noexcept;

  // Story bytes [start, end) set in an explicit direction (a run's characterDirection), as an embedding
  // would: at the next odd level above the base for right to left, the next even one for left to right.
  struct Embedding {
    std::size_t start = 0;
    std::size_t end = 0;
    bool rtl = false;
  };

  // Resolves story bytes [start, end) of `text` (well-formed UTF-8 or not: a bad byte counts as
  // U+FFFD) with base level 0 (left to right) or 1 (right to left), and the given embeddings (in text
  // order, not overlapping). A paragraph that holds no right-to-left character or embedding and has
  // base level 0 is not handed to the algorithm at all: every level is 0.
  void resolve(std::string_view text, std::size_t start, std::size_t end, bool rtl,
               std::span<const Embedding> embeddings = {});

  bool rtl() const { return base_ != 0; }
  // Whether any character resolved to an odd level.
  bool mixed() const { return mixed_; }
  std::uint8_t base_level() const { return base_; }

  // The levels of the story bytes [from, to) as one line (rule L1 applied: trailing white space and
  // separators take the base level), one entry per UTF-16 unit of that range; `to` is clamped to the
  // paragraph, `from` to `to`.
  std::vector<std::uint8_t> line_levels(std::size_t from, std::size_t to) const;
  // The UTF-16 index of a story byte offset in the paragraph text; the text length for offsets past
  // its end, and npos for offsets before its start.
  std::size_t index_of(std::size_t byte) const;

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  struct Engine;
  std::unique_ptr<Engine> engine_;
  std::size_t start_ = 0;
  std::vector<std::uint32_t> byte_index_;  // story byte - start → UTF-16 index, one past the end too
  std::size_t length_ = 0;                 // UTF-16 units of the paragraph text
  // A character beyond ASCII: story bytes [start, end) - start_, and its UTF-16 index and the next one.
  struct Wide {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t index = 0;
    std::uint32_t next = 0;
  };
  // With sparse_, a paragraph left to right throughout: byte_index_ is empty, and a byte's index is
  // found from the characters beyond ASCII in wide_ (in text order), every other being one unit.
  std::vector<Wide> wide_;
  bool sparse_ = false;
  std::uint8_t base_ = 0;
  bool mixed_ = false;
};

// The visual order of items with these levels (rule L2): entry i is the logical index of the item
// shown i-th from the left.
std::vector<std::size_t> visual_order(std::span<const std::uint8_t> levels);

// Whether a character is of a strong or numeric right-to-left class (R, AL, AN), or one of the
// explicit right-to-left formatting characters: a paragraph without any is left to right throughout.
bool is_rtl_char(char32_t c);

// Whether a character is of a strong right-to-left class (R or AL): the right-to-left letters and
// marks, not the Arabic digits and separators (AN) nor the formatting characters.
bool is_strong_rtl(char32_t c);

// Whether the algorithm sets the character aside before resolving levels (rule X9: the embedding and
// override controls and boundary-neutral characters); such a character is laid out with the level of
// the one before it.
bool removed_by_x9(char32_t c);

}  // namespace qv::bidi
