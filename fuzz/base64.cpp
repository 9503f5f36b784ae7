// Lenient Base64: any text decodes, to at most three bytes for every four characters, and to the same
// bytes as its letters alone; what decodes encodes and decodes back to itself.
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/base64.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(base64) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const auto bytes = qv::base64::decode_lenient(text);
  if (bytes.size() > text.size() * 3 / 4) std::abort();
  std::string letters;
  for (const char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
        c == '-' || c == '_') {
      letters += c;
    }
  }
  if (qv::base64::decode_lenient(letters) != bytes) std::abort();
  const std::string coded = qv::base64::encode(bytes);
  if (coded.size() % 4 != 0 || qv::base64::decode_lenient(coded) != bytes) std::abort();
}
