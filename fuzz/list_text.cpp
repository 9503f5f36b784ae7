// The caret codes of list number and separator expressions, and the number styles and digit shapes
// around them: the expression, the number's text and the values from any bytes (the expression first,
// up to a NUL byte, then the number's text). Valid UTF-8 in gives valid UTF-8 out, and line ends never
// come out but from the number's text.
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "doc/attrs/numbering.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(list_text) {
  using namespace qv;
  const std::string_view all(reinterpret_cast<const char*>(data.data()), data.size());
  const std::size_t nul = all.find('\0');
  const std::string_view expression = all.substr(0, nul);
  const std::string_view number = nul == std::string_view::npos ? std::string_view{} : all.substr(nul + 1);
  const std::string out = attrs::expand_list_text(expression, number);
  if (utf8::valid(expression) && utf8::valid(number) && !utf8::valid(out)) std::abort();
  if (number.find_first_of("\r\n") == std::string_view::npos && out.find_first_of("\r\n") != std::string::npos) {
    std::abort();  // a line end the expression held was kept
  }

  // The number as a counter in every style, and its characters under every digit setting, in the
  // language the expression names.
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < 4 && i < number.size(); ++i) n = n << 8 | static_cast<unsigned char>(number[i]);
  for (int style = 0; style <= static_cast<int>(attrs::NumberStyle::symbols); ++style) {
    if (attrs::format(static_cast<attrs::NumberStyle>(style), n).empty() && n != 0) std::abort();
  }
  for (std::size_t at = 0; at < number.size();) {
    const char32_t c = utf8::next_code_point(number, at);
    for (int digits = 0; digits <= static_cast<int>(attrs::Digits::native); ++digits) {
      (void)attrs::map(static_cast<attrs::Digits>(digits), c, expression);
    }
  }
}
