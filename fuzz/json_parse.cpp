// JSON text: the fast reader against the reference reader (the same tree, kinds and float texts, or
// both refusing), both duplicate-key modes, a budget of values and a shallow depth (and the look-over
// before indexing, which never refuses what the reference accepts), and a text that parses once written back and read again to
// the same tree (the writer and the parser agree on every value the parser gives).
#include <cstdlib>
#include <string_view>

#include "base/detail/json_parse.hpp"
#include "base/json.hpp"
#include "base/json_write.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

using qv::json::Value;

// Equality with the float texts too (Value's own == compares float values only).
bool same(const Value& a, const Value& b) {
  if (!(a == b)) return false;
  if (const auto fa = a.if_float()) return fa->text == b.if_float()->text;
  if (const auto* aa = a.if_array()) {
    for (std::size_t i = 0; i < aa->size(); ++i)
      if (!same((*aa)[i], (*b.if_array())[i])) return false;
  } else if (const auto* oa = a.if_object()) {
    for (std::size_t i = 0; i < oa->size(); ++i)
      if (!same(oa->members()[i].value, b.if_object()->members()[i].value)) return false;
  }
  return true;
}

}  // namespace

QV_FUZZ_TARGET(json_parse) {
  using namespace qv::json;
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  for (const DuplicateKeys mode : {DuplicateKeys::last_wins, DuplicateKeys::refuse}) {
    const ParseOptions options{.max_depth = 127, .duplicate_keys = mode};
    const auto fast = qv::json::detail::parse_fast(text, options);
    const auto reference = qv::json::detail::parse_reference(text, options);
    // The fast reader may decline what the reference accepts, never the other way round, and what
    // both accept they read alike.
    if (fast && (!reference || !same(*fast, *reference))) std::abort();
  }
  const auto last = parse(text, {.max_depth = 127, .duplicate_keys = DuplicateKeys::last_wins});
  const auto refused = parse(text, {.max_depth = 127, .duplicate_keys = DuplicateKeys::refuse});
  // Refusing duplicates can only refuse more: what it accepts, the other mode reads the same way.
  if (refused && (!last || !same(*last, *refused))) std::abort();
  // A budget of values and a shallow depth: both readers agree, and the look-over before indexing
  // never turns away a text the reference accepts.
  const ParseOptions tight{.max_depth = 4, .max_values = 16};
  const auto fast_tight = qv::json::detail::parse_fast(text, tight);
  const auto reference_tight = qv::json::detail::parse_reference(text, tight);
  if (fast_tight && (!reference_tight || !same(*fast_tight, *reference_tight))) std::abort();
  if (reference_tight && !qv::json::detail::worth_indexing(text, tight)) std::abort();
  if (!last) return;
  const auto written = to_compact(*last);
  if (!written) return;  // a string that is not UTF-8 cannot be written, by design
  const auto again = parse(*written);
  if (!again || !(*again == *last)) std::abort();
}
