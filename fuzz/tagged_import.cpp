// The tagged-text reader on any bytes: it never fails, and gives a sound story of valid UTF-8 whose
// only marker characters are breaks, each ending its paragraph; every paragraph and character style
// the story names is returned once, without the built-in names; at most two warnings.
//
// Seeds in corpus/tagged_import: what the tagged-text export writes, code tags and surrogates,
// nested and unclosed tags, UTF-16 in both orders.
#include <cstdlib>
#include <set>
#include <string>

#include "base/utf8.hpp"
#include "doc/story/markers.hpp"
#include "fuzz/fuzz_target.hpp"
#include "textimport/tagged.hpp"

QV_FUZZ_TARGET(tagged_import) {
  using namespace qv;
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  const textimport::Imported r = textimport::tagged::import(bytes);
  const Story& s = r.story;
  if (!s.check() || !utf8::valid(s.text) || s.paras.size() != s.para_ranges().size()) std::abort();
  if (!s.notes.empty() || !s.tables.empty() || r.warnings.size() > 2) std::abort();
  for (std::size_t pos = 0; pos < s.text.size();) {
    const char32_t c = utf8::next_code_point(s.text, pos);
    if (story::is_break(c)) {
      if (pos >= s.text.size() || s.text[pos] != '\n') std::abort();
    } else if (c >= 0xE000 && c <= 0xE1FF) {
      std::abort();
    }
  }
  std::set<std::string> paras, chars;
  for (const auto& st : r.para_styles) {
    if (st.name.empty() || st.name == "[Basic Paragraph]" || !paras.insert(st.name).second) std::abort();
  }
  for (const auto& st : r.char_styles) {
    if (st.name.empty() || st.name == "[None]" || !chars.insert(st.name).second) std::abort();
  }
  for (const ParaFormat& p : s.paras) {
    if (p.style != "[Basic Paragraph]" && !paras.contains(p.style)) std::abort();
  }
  for (const CharRun& run : s.chars) {
    if (run.style != "[None]" && !chars.contains(run.style)) std::abort();
  }
}
