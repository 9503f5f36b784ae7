// Text import on any bytes under any of the names that pick a reader: the result is a sound story
// of valid UTF-8 without marker characters, or one of the import errors. The UTF-8 decoder gives
// valid UTF-8 and leaves valid text as it is.
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "fuzz/fuzz_target.hpp"
#include "textimport/import.hpp"

QV_FUZZ_TARGET(text_import) {
  using namespace qv;
  if (data.empty()) return;
  constexpr std::string_view names[] = {"a.txt", "b.MD", "c.text", "d", "e.doc", "f.rtf", "g.docx", "h.xlsx"};
  const std::string_view name = names[data[0] % std::size(names)];
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);

  const std::string decoded = textimport::decode_utf8(bytes);
  if (!utf8::valid(decoded)) std::abort();
  if (utf8::valid(bytes) && decoded != bytes) std::abort();

  const auto r = textimport::import(name, bytes);
  if (!r) {
    if (r.error().message.empty()) std::abort();
    return;
  }
  const Story& story = r->story;
  if (!story.check() || !utf8::valid(story.text)) std::abort();
  if (story.text.find('\r') != std::string::npos) std::abort();
  for (std::size_t pos = 0; pos < story.text.size();) {
    const char32_t c = utf8::next_code_point(story.text, pos);
    if (c >= 0xE000 && c <= 0xE1FF) std::abort();  // a marker planted by the file
  }
  if (story.paras.size() != story.para_ranges().size()) std::abort();
}
