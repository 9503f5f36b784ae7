// The attribute readers over parsed JSON: the character and paragraph sets (sparse and resolved), the
// lists of tab stops, nested, line and GREP styles, rules, kinsoku sets, composite fonts and mojikumi
// tables, read whole in both settings; and one attribute at a time by key, as commands and scripts set
// them. What reads must write back, as file text and as a value tree, to what reads again to the same
// record; and what the tree setting reads, the buffered setting (which accepts more) reads the same.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "doc/attrs/char.hpp"
#include "doc/attrs/cjk_sets.hpp"
#include "doc/attrs/para.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/json_round_trip.hpp"

namespace {

using namespace qv;

template <typename T>
void read_whole(const json::Value& v, json::Setting setting) {
  const auto got = fuzz::json_round_trip<T>(v, setting);
  if (!got) return;
  const auto from_tree = json::Codec<T>::read(json::to_value(*got), json::Setting::direct);
  if (!from_tree || !(*from_tree == *got)) std::abort();  // the command result's form differs
  if (setting == json::Setting::direct) {
    const auto buffered = json::Codec<T>::read(v, json::Setting::buffered);
    if (!buffered || !(*buffered == *got)) std::abort();  // the wider setting reads otherwise
  }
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
  switch (mode & 15) {
    case 0: read_whole<attrs::CharAttrs>(*v, setting); break;
    case 1: read_whole<attrs::CharProps>(*v, setting); break;
    case 2: read_whole<attrs::ParaAttrs>(*v, setting); break;
    case 3: read_whole<attrs::ParaProps>(*v, setting); break;
    case 4: set_each<attrs::CharAttrs>(*v); break;
    case 5: set_each<attrs::ParaAttrs>(*v); break;
    case 6: set_each<attrs::ParaAttrs, true>(*v, attrs::ParaProps{}); break;
    case 7: read_whole<std::vector<attrs::TabStop>>(*v, setting); break;
    case 8: read_whole<attrs::Rule>(*v, setting); break;
    case 9: read_whole<std::vector<attrs::NestedStyle>>(*v, setting); break;
    case 10: read_whole<std::vector<attrs::NestedLineStyle>>(*v, setting); break;
    case 11: read_whole<std::vector<attrs::GrepStyle>>(*v, setting); break;
    case 12: read_whole<attrs::Kinsoku>(*v, setting); break;
    case 13: read_whole<std::vector<attrs::CompositeFont>>(*v, setting); break;
    case 14: read_whole<std::vector<attrs::MojikumiTable>>(*v, setting); break;
    default: read_whole<attrs::SpanColumns>(*v, setting); break;
  }
}
