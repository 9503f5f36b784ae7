/*
 * Builds the two built-in kinsoku sets, finds one by a table name, and reads and writes a set as
 * JSON. The hard set is made from the soft one, so a change to the soft lists reaches both.
 */
#include "doc/attrs/kinsoku.hpp"

#include <array>

namespace qv {

namespace attrs {

namespace {

constexpr std::string_view soft_no_start = "、。，．・：；？！）」』】〕〉》｝］〙〗’”!),.:;?]}";
constexpr std::string_view hard_no_start_extra = "ーぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ々〻ゝゞヽヾ";
constexpr std::string_view shared_no_end = "（「『【〔〈《｛［〘〖‘“([{";
constexpr std::string_view shared_hanging = "、。，．,.";

// The prefixes are removed in this order, once through: "KinsokuTable/$ID/HardKinsoku" becomes
// "HardKinsoku", but "$ID/KinsokuTable/HardKinsoku" keeps its "KinsokuTable/" and then matches no
// name. The result is a view into the caller's text.
std::string_view strip_prefixes(std::string_view name) {
  for (const std::string_view prefix : {std::string_view("KinsokuTable/"), std::string_view("$ID/")}) {
    while (name.starts_with(prefix)) name.remove_prefix(prefix.size());
  }
  return name;
}

}  // namespace

Kinsoku Kinsoku::soft() {
  // The values are matched to the members by position, so this line depends on their declaration
  // order.
  return {"SoftKinsoku", std::string(soft_no_start), std::string(shared_no_end), "", std::string(shared_hanging)};
}

Kinsoku Kinsoku::hard() {
  Kinsoku k = soft();
  k.name = "HardKinsoku";
  k.no_start += hard_no_start_extra;
  return k;
}

std::optional<Kinsoku> Kinsoku::named(std::string_view name) {
  static constexpr std::array<std::string_view, 2> hard_names{"HardKinsoku", "kHardKinsokuName"};
  static constexpr std::array<std::string_view, 8> soft_names{
      "SoftKinsoku",         "kSoftKinsokuName",        "KoreanKinsoku",           "kKoreanKinsokuName",
      "SimplifiedChineseKinsoku", "kSimpChineseKinsokuName", "TraditionalChineseKinsoku", "kTradChineseKinsokuName"};
  const std::string_view bare = strip_prefixes(name);
  std::optional<Kinsoku> set;
  for (const std::string_view n : hard_names) {
    if (bare == n) set = hard();
  }
  for (const std::string_view n : soft_names) {
    if (bare == n) set = soft();
  }
  // Replaces the name given by soft() or hard(): "$ID/KoreanKinsoku" yields the soft lists under
  // the name "KoreanKinsoku".
  if (set) set->name = std::string(bare);
  return set;
}

}  // namespace attrs

namespace json {

namespace {

using attrs::Kinsoku;

constexpr auto kinsoku_record =
    record<Kinsoku>("Kinsoku", field<&Kinsoku::name>("name"), field<&Kinsoku::no_start>("noStart"),
                    field<&Kinsoku::no_end>("noEnd"), field<&Kinsoku::inseparable>("inseparable"),
                    field<&Kinsoku::hanging>("hanging"));

}  // namespace

Result<Kinsoku> Codec<Kinsoku>::read(const Value& v, Setting s) { return kinsoku_record.read(v, s); }
void Codec<Kinsoku>::write(Writer& w, const Kinsoku& k) { kinsoku_record.write(w, k); }

}  // namespace json

}  // namespace qv
