// ICU is used here for full Unicode lower-casing and the letter and number classes of word splitting.
#include "doc/attrs/language.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "base/utf8.hpp"

namespace qv::attrs {

namespace {

// The text must be spelled as lowered_words leaves it, in lower case with single spaces between
// words, or no lookup can match it.
struct Entry {
  std::string_view text;
  std::string_view tag;
};

// Compared with the whole phrase, which is why the 2006 reform has a row of its own: without it
// that text would fall through to "german" and lose its region.
constexpr Entry phrases[] = {
    {"english uk", "en-GB"},
    {"english usa", "en-US"},
    {"english canadian", "en-CA"},
    {"german swiss", "de-CH"},
    {"german swiss 2006 reform", "de-CH"},
    {"french swiss", "fr-CH"},
    {"french canadian", "fr-CA"},
    {"italian swiss", "it-CH"},
    {"spanish castilian", "es-ES"},
    {"portuguese brazilian", "pt-BR"},
    {"norwegian bokmal", "nb"},
    {"norwegian bokm\u00E5l", "nb"},
    {"norwegian nynorsk", "nn"},
};

// Compared with the first word only, so "german austrian" still gives "de".
constexpr Entry language_names[] = {
    {"english", "en"},   {"german", "de"},     {"french", "fr"},    {"spanish", "es"},    {"catalan", "ca"},
    {"italian", "it"},   {"portuguese", "pt"}, {"dutch", "nl"},     {"swedish", "sv"},    {"greek", "el"},
    {"russian", "ru"},   {"ukrainian", "uk"},  {"lithuanian", "lt"}, {"japanese", "ja"},  {"hebrew", "he"},
    {"farsi", "fa"},     {"urdu", "ur"},       {"finnish", "fi"},   {"danish", "da"},     {"norwegian", "no"},
    {"polish", "pl"},    {"czech", "cs"},      {"slovak", "sk"},    {"hungarian", "hu"},  {"romanian", "ro"},
    {"croatian", "hr"},  {"serbian", "sr"},    {"macedonian", "mk"}, {"bulgarian", "bg"}, {"turkish", "tr"},
    {"korean", "ko"},    {"arabic", "ar"},     {"persian", "fa"},
};

// Combining marks are neither letters nor numbers, so they end a word: "bokmål" written with a
// separate ring splits into "bokma" and "l", and the text then falls back to plain "norwegian".
bool is_word_char(UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0; }

bool is_letters(std::string_view w, std::size_t min, std::size_t max) {
  if (w.size() < min || w.size() > max) return false;
  for (char c : w)
    if (c < 'a' || c > 'z') return false;
  return true;
}

bool is_digits(std::string_view w, std::size_t n) {
  if (w.size() != n) return false;
  for (char c : w)
    if (c < '0' || c > '9') return false;
  return true;
}

bool has_word(const std::vector<std::string>& words, std::initializer_list<std::string_view> any) {
  for (const std::string& w : words)
    for (std::string_view a : any)
      if (w == a) return true;
  return false;
}

// The text lower-cased (full Unicode lower-casing, root rules) and split into words of letters and
// numbers; none when ICU refuses it.
std::optional<std::vector<std::string>> lowered_words(std::string_view text) {
  const std::u16string src = utf8::to_utf16(text);
  // Also keeps the casts to int32_t below from losing part of the length.
  if (src.size() > static_cast<std::size_t>(INT32_MAX / 2)) return std::nullopt;  // no language is that long
  std::u16string lower(src.size(), u'\0');
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), src.data(),
                           static_cast<int32_t>(src.size()), "", &err);
  // On overflow ICU returns the full length needed, so the second call has a buffer of the right
  // size. The error must be reset first, since ICU functions do nothing when entered with a
  // failure code. A result that exactly fills the buffer sets only a warning, which U_FAILURE lets
  // through.
  if (err == U_BUFFER_OVERFLOW_ERROR) {  // lower-casing can lengthen a text (U+0130 becomes i and a dot)
    lower.assign(static_cast<std::size_t>(n), u'\0');
    err = U_ZERO_ERROR;
    n = u_strToLower(lower.data(), n, src.data(), static_cast<int32_t>(src.size()), "", &err);
  }
  if (U_FAILURE(err)) return std::nullopt;

  std::vector<std::string> words;
  std::string word;
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    // Advances i past one whole code point, taking a surrogate pair as a single character.
    U16_NEXT(lower.data(), i, n, c);
    if (is_word_char(c)) {
      utf8::append(word, static_cast<char32_t>(c));
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // collected.
      word.clear();
    }
  }
  // A word that runs to the end of the text has no separator after it to store it.
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::optional<std::string_view> lookup(std::span<const Entry> table, std::string_view text) {
  for (const Entry& e : table)
    if (e.text == text) return e.tag;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> language_tag(std::string_view language) {
  std::string_view s = utf8::trim_white_space(language);
  // Left in place, the prefix would become a first word "id", and "$ID/de" would come out as the
  // tag "id-DE".
  if (s.size() > 3 && s.starts_with("$ID/")) s.remove_prefix(4);
  auto parsed = lowered_words(s);
  if (!parsed || parsed->empty()) return std::nullopt;
  const std::vector<std::string>& words = *parsed;

  // Chinese: the script word decides before the region.
  if (words[0] == "zh" || has_word(words, {"chinese"})) {
    // This has to come before the tag shapes, which would return "zh-TW" unchanged instead of
    // "zh-Hant". With both kinds of word present, "zh-Hant-CN" gives "zh-Hant" although "cn" alone
    // gives "zh-Hans".
    if (has_word(words, {"hans"})) return "zh-Hans";
    if (has_word(words, {"hant"})) return "zh-Hant";
    if (has_word(words, {"cn", "sg", "simplified"})) return "zh-Hans";
    if (has_word(words, {"tw", "hk", "mo", "traditional"})) return "zh-Hant";
    return "zh";
  }

  // Tag shapes: language, language-region, language-region-year.
  const bool language_word = is_letters(words[0], 2, 3);
  if (words.size() == 1 && language_word) return words[0];
  // The splitting has already dropped the separators, so "de_CH_1996" and "de-ch-1996" both arrive
  // as three words and give "de-CH"; the year is not kept. A region may also be three digits, as
  // in "es-419".
  if ((words.size() == 2 || (words.size() == 3 && is_digits(words[2], 4))) && language_word &&
      (is_letters(words[1], 2, 2) || is_digits(words[1], 3))) {
    std::string tag = words[0] + "-" + words[1];
    // Starts just after the hyphen, so only the region is put in upper case.
    for (std::size_t i = words[0].size() + 1; i < tag.size(); ++i)
      if (tag[i] >= 'a' && tag[i] <= 'z') tag[i] = static_cast<char>(tag[i] - 'a' + 'A');
    return tag;
  }

  // Joining with single spaces removes punctuation differences: "English: USA" becomes "english
  // usa" and gives "en-US". The full phrase is tried first because the first word alone would give
  // only "en".
  std::string phrase = words[0];
  for (std::size_t i = 1; i < words.size(); ++i) (phrase += ' ') += words[i];
  if (auto tag = lookup(phrases, phrase)) return std::string(*tag);
  if (auto tag = lookup(language_names, words[0])) return std::string(*tag);
  return std::nullopt;
}

// Without a hyphen the whole tag is returned. The result is a view into the argument and must not
// outlive it.
std::string_view language_subtag(std::string_view tag) { return tag.substr(0, tag.find('-')); }

bool is_english(std::string_view language) {
  // A shortcut for names in this exact case; others, such as "english uk" or "$ID/English", are
  // decided by their tag.
  if (language.starts_with("English")) return true;
  const std::optional<std::string> tag = language_tag(language);
  return tag && language_subtag(*tag) == "en";
}

}  // namespace qv::attrs
