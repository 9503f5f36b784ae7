// A cross-reference format's definition, as a document brings it, expanded with values from any bytes
// (the definition first, up to a NUL byte, then the paragraph text, up to the next, then the number):
// the output is made of the definition's own text and the values, so it never grows past the
// definition times the longest value, and valid UTF-8 in gives valid UTF-8 out.
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "doc/story/xref.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(xref_expand) {
  using namespace qv;
  const std::string_view all(reinterpret_cast<const char*>(data.data()), data.size());
  const auto cut = [](std::string_view& rest) {
    const std::size_t nul = rest.find('\0');
    const std::string_view head = rest.substr(0, nul);
    rest = nul == std::string_view::npos ? std::string_view{} : rest.substr(nul + 1);
    return head;
  };
  std::string_view rest = all;
  const std::string_view definition = cut(rest);
  xref::XrefValues values;
  values.paragraph_text = std::string(cut(rest));
  values.paragraph_number = std::string(cut(rest));
  values.page_number = "12";
  values.anchor_name = "anchor";
  values.chapter_number = "3";
  values.file_name = "Book";
  const std::string out = xref::expand(definition, values);
  const std::size_t longest = values.paragraph_text.size() + values.paragraph_number.size() + 16;
  if (out.size() > definition.size() * longest + definition.size()) std::abort();
  if (utf8::valid(definition) && utf8::valid(values.paragraph_text) && utf8::valid(values.paragraph_number) &&
      !utf8::valid(out))
    std::abort();
  // Text without a tag opening comes out as it stands.
  if (definition.find('<') == std::string_view::npos && out != definition) std::abort();
}
