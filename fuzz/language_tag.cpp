// Language tags from the names and tags text carries, from any bytes: a tag is at most seven bytes,
// names a language as itself (a tag read back gives the same tag), and its first subtag leads it.
#include <cstdlib>
#include <string_view>

#include "doc/attrs/language.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(language_tag) {
  using namespace qv;
  const std::string_view name(reinterpret_cast<const char*>(data.data()), data.size());
  const auto tag = attrs::language_tag(name);
  if (!tag) return;
  if (tag->empty() || tag->size() > 7) std::abort();
  if (attrs::language_tag(*tag) != tag) std::abort();  // a tag that does not name itself
  const std::string_view subtag = attrs::language_subtag(*tag);
  if (subtag.empty() || std::string_view(*tag).substr(0, subtag.size()) != subtag) std::abort();
}
