// Per-script fallback: the face that draws a character the text's own face lacks. Scripts come from
// ICU's script property.
#include <unicode/uscript.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "fonts/bundled.hpp"
#include "fonts/detail/catalog.hpp"
#include "fonts/fontdb.hpp"

namespace qv::fonts {
namespace {

struct Candidate {
  std::string_view family;
  std::string_view style;
};

constexpr Candidate kCjk{"Noto Sans CJK SC", "Regular"};
constexpr Candidate kArabicFallback{"Noto Sans Arabic", "Regular"};
constexpr Candidate kThaiFallback{"Noto Sans Thai", "Regular"};
constexpr Candidate kLatin[] = {{"Source Sans 3", "Regular"}, {"Source Serif 4", "Regular"}, {"Inter", "Regular"}};

// The primary subtag of a language tag or name, lower-cased: "ja" for "ja_JP" or "JA-jp".
std::string primary_subtag(std::string_view language) {
  return ascii::to_lower(language.substr(0, language.find_first_of("-_")));
}

void add_japanese(std::vector<Candidate>& chain) {
  for (const QeltFont& f : japanese_fonts()) chain.push_back({f.family, f.style});
}

// The faces to try for a character, in order, before any face of the view.
std::vector<Candidate> chain_for(char32_t c, std::optional<std::string_view> language) {
  std::vector<Candidate> chain;
  UErrorCode err = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(UChar32(c), &err);
  if (U_FAILURE(err)) return chain;
  switch (script) {
    case USCRIPT_HAN:
      if (language && primary_subtag(*language) == "ja") {
        add_japanese(chain);
        chain.push_back(kCjk);
      } else {
        chain.push_back(kCjk);
        add_japanese(chain);
      }
      break;
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
      add_japanese(chain);
      chain.push_back(kCjk);
      break;
    case USCRIPT_HANGUL:
    case USCRIPT_BOPOMOFO:
      chain.push_back(kCjk);
      break;
    case USCRIPT_ARABIC:
      chain.push_back(kArabicFallback);
      break;
    case USCRIPT_THAI:
      chain.push_back(kThaiFallback);
      break;
    case USCRIPT_LATIN:
    case USCRIPT_GREEK:
    case USCRIPT_CYRILLIC:
    case USCRIPT_COMMON:
    case USCRIPT_INHERITED:
      chain.assign(std::begin(kLatin), std::end(kLatin));
      break;
    default:
      break;
  }
  return chain;
}

}  // namespace

FaceRef ScopedFonts::fallback_for(char32_t c, std::optional<std::string_view> language) const {
  if (c > 0x10FFFF) return nullptr;
  for (const Candidate& cand : chain_for(c, language)) {
    if (FaceRef f = exact_face(cand.family, cand.style); f && f->covers(c)) return f;
  }
  for (const auto* cat : {scope_.get(), shared_.get()}) {
    if (!cat) continue;
    for (const FaceRef& f : cat->faces) {
      if (f->covers(c)) return f;
    }
  }
  return nullptr;
}

}  // namespace qv::fonts
