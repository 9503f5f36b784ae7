#pragma once
// Hyphenation: where the words of a paragraph may be broken at a line's end. A word is looked up in
// the document's hyphenation exceptions first (a word found there breaks only at its marked places,
// and never when it has none), then, for English, in the built-in word list (dictionary.hpp), then in
// the built-in Liang patterns of its language (English, Spanish, Portuguese), all compiled into the
// program. The paragraph's hyphenation settings are honoured throughout: with hyphenation off nothing
// is ever marked.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compose/glyph.hpp"

namespace qv::hyphen {

// The languages of the built-in word list and patterns.
enum class Lang : std::uint8_t { portuguese, spanish, english };

// A paragraph's hyphenation settings, filled by the composer from the resolved paragraph attributes.
struct Settings {
  bool hyphenate = true;             // hyphenate
  std::uint32_t min_word = 5;        // hyphMinWord: shortest word (in characters) that is hyphenated
  std::uint32_t after_first = 2;     // hyphAfterFirst: fewest characters before a hyphen
  std::uint32_t before_last = 2;     // hyphBeforeLast: fewest characters after a hyphen
  bool capitalized = true;           // hyphCapitalized: words beginning with a capital may break
  bool last_word = true;             // hyphLastWord: the paragraph's last word may break
  bool across_column = true;         // hyphAcrossColumn (see breaker::Params::hyphen_allowed)
};

// A stretch of story text in another language than English: its words are hyphenated in `lang`, or
// not at all when it has none.
struct LangRange {
  std::size_t start = 0;  // byte range [start, end) of the story text
  std::size_t end = 0;
  std::optional<Lang> lang;
};

// The document's hyphenation exceptions: each key (a word lower-cased) to the places its marks stood,
// counted in code points of the key; a key without places is never broken.
using ExceptionMap = std::map<std::string, std::vector<std::uint32_t>, std::less<>>;

// Builds the map from the document's exception entries ("ex~am~ple", or "example" for a word that is
// never broken): each entry trimmed of white space, its "~" marks taken out, lower-cased. Entries
// without any letter are skipped; a later entry with the same key replaces an earlier one.
ExceptionMap exception_map(std::span<const std::string> entries);

// Full Unicode lower-casing (root locale).
std::string lower_case(std::string_view text);

// Where the built-in patterns of `lang` alone break a lower-case word: character positions
// (0 < i < its length), ascending, before any setting is applied. The pattern files' own minimums
// stay in force (English: 2 characters before a break, 3 after; Spanish and Portuguese: 2 and 2).
std::vector<std::uint32_t> pattern_points(std::string_view lower_word, Lang lang);

// Where a word as written (any case, well-formed UTF-8) may be broken under the settings: byte
// offsets into `word` (0 < offset < its size), ascending. The exceptions, when given, come first;
// English words are then looked up in the built-in word list, and other words and English words it
// lacks go to the patterns. Marked exception places are taken as given; found ones keep
// `after_first` and `before_last`.
std::vector<std::size_t> word_points(std::string_view word, Lang lang, const Settings& settings,
                                     const ExceptionMap* exceptions = nullptr);

// Marks the hyphenation points of a paragraph's glyphs: the glyph after which a word may break gets
// the break class HYPHEN_BREAK. `text` is the story text the glyphs' positions point into; each word
// takes the language of the range holding its first byte (English when none does, none: not
// hyphenated). Marks from an earlier call are cleared first, so the call can be repeated on the same
// glyphs; a break is only marked between two glyphs that stand for text, where no break class is set
// yet, outside noBreak text and not inside a cluster.
// `shown` are the texts the glyphs show for their markers (shape::shape_para's `shown_texts`): their
// words are read in the marker's place, with the text around it, and break where the same text typed
// there would; a marker whose glyphs are not as many as the ends its entry holds is read as itself.
void hyphenation_points(std::span<shape::Glyph> glyphs, std::string_view text,
                        std::span<const LangRange> ranges, const ExceptionMap* exceptions,
                        const Settings& settings, std::span<const shape::ShownText> shown = {});

// The copyright and licence notices of the built-in word list and pattern files, as shipped.
std::string_view data_notice();

}  // namespace qv::hyphen
