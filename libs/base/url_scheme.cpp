#include "base/url_scheme.hpp"

namespace qv::url {

std::optional<std::string> refused_scheme(std::string_view address) {
  std::size_t i = 0;
  while (i < address.size() && static_cast<unsigned char>(address[i]) <= 0x20) ++i;
  std::string scheme;
  for (; i < address.size(); ++i) {
    const char c = address[i];
    // A browser drops every tab and line break from an address before reading it.
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == ':') break;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
    scheme.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    if (scheme.size() > 10) return std::nullopt;  // longer than any scheme refused
  }
  if (i == address.size()) return std::nullopt;
  if (scheme == "javascript" || scheme == "vbscript" || scheme == "data") return scheme;
  return std::nullopt;
}

}  // namespace qv::url
