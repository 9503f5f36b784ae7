// The attribute readers over parsed JSON: the character and paragraph sets (sparse and resolved) read
// whole in both settings, and one attribute at a time by key, as commands and scripts set them. What
// reads must write back to a text that reads again to the same set.
#include <cstdlib>
#include <string_view>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "doc/char_attrs.hpp"
#include "doc/para_attrs.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/json_round_trip.hpp"

namespace {

using namespace qv;

template <typename T>
void read_whole(const json::Value& v, json::Setting setting) {
  (void)fuzz::json_round_trip<T>(v, setting);
}

template <typename Set, bool kOver = false, typename Base = int>
void set_each(const json::Value& v, const Base& base = {}) {
  const json::Object* o = v.if_object();
  if (!o) return;
  Set set;
  for (const json::Member& m : *o) {
    const Set before = set;
    bool done = false;
    if constexpr (kOver) done = bool(set.set_json_over(m.key, m.value, base));
    else done = bool(set.set_json(m.key, m.value));
    if (!done && !(set == before)) std::abort();  // a refused value must leave the set as it was
  }
}

}  // namespace

QV_FUZZ_TARGET(doc_attrs) {
  if (data.empty()) return;
  const std::uint8_t mode = data[0];
  const auto v = json::parse(std::string_view(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1));
  if (!v) return;
  const json::Setting setting = mode & 0x80 ? json::Setting::buffered : json::Setting::direct;
  switch (mode & 7) {
    case 0: read_whole<attrs::CharAttrs>(*v, setting); break;
    case 1: read_whole<attrs::CharProps>(*v, setting); break;
    case 2: read_whole<attrs::ParaAttrs>(*v, setting); break;
    case 3: read_whole<attrs::ParaProps>(*v, setting); break;
    case 4: set_each<attrs::CharAttrs>(*v); break;
    case 5: set_each<attrs::ParaAttrs>(*v); break;
    default: set_each<attrs::ParaAttrs, true>(*v, attrs::ParaProps{}); break;
  }
}
