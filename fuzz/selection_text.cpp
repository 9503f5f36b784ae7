// The clipboard's text as another program hands it over, whatever its bytes: the text made of them is
// well-formed UTF-8, the same bytes when they were UTF-8 already, and STRING's Latin-1 comes back
// byte for byte from the code points it became. The first byte chooses the target.
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "fuzz/fuzz_target.hpp"
#include "kit/detail/selection_text.hpp"

QV_FUZZ_TARGET(selection_text) {
  using namespace qv;
  if (data.empty()) return;
  const bool latin1 = (data[0] & 1) != 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);
  const std::string text = ui::detail::selection_text(bytes, latin1);
  if (!utf8::valid(text)) std::abort();
  if (!latin1 && utf8::valid(bytes) && text != bytes) std::abort();
  if (latin1) {
    std::size_t at = 0, i = 0;
    while (at < text.size()) {
      const char32_t c = utf8::next_code_point(text, at);
      if (i >= bytes.size() || c != static_cast<unsigned char>(bytes[i])) std::abort();
      ++i;
    }
    if (i != bytes.size()) std::abort();
  }
}
