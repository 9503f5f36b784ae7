/*
 * Turns a button's action into a tagged JSON object and back. Reading takes the tag first, then
 * hands what is left to the reader of the chosen kind; writing picks the name by the index of the
 * alternative held. Both directions rest on the name list, the Kind values and the variant's
 * alternatives standing in one order.
 */
#include "format/button_action.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace qv::json {

namespace {

// In the order of ButtonAction::Kind.
constexpr auto button_action_kinds = std::to_array<std::string_view>(
    {"goToPage", "goToFirstPage", "goToLastPage", "goToNextPage", "goToPreviousPage", "goToUrl"});

constexpr auto go_to_page_record = struct_variant<ButtonAction::GoToPage>(
    "ButtonAction::GoToPage", required_field<&ButtonAction::GoToPage::page, UsizeCodec>("page"));
constexpr auto go_to_url_record =
    struct_variant<ButtonAction::GoToUrl>("ButtonAction::GoToUrl", required_field<&ButtonAction::GoToUrl::url>("url"));

}  // namespace

Result<ButtonAction> Codec<ButtonAction>::read(const Value& v, Setting s) {
  auto tag = read_internal_tag(v, "kind", "ButtonAction", button_action_kinds, s);
  if (!tag) return std::unexpected(std::move(tag.error()));
  using Kind = ButtonAction::Kind;
  switch (static_cast<Kind>(tag->variant)) {
    case Kind::goToPage: return read_struct_variant<ButtonAction>(go_to_page_record, tag->rest);
    case Kind::goToUrl: return read_struct_variant<ButtonAction>(go_to_url_record, tag->rest);
    default: break;
  }
  // The four kinds without a value of their own end up here; what came with the tag still has to
  // pass this check before an action is returned.
  if (auto r = read_unit_variant(tag->rest); !r) return std::unexpected(std::move(r.error()));
  // Made once and copied: building the variant in place here draws false "maybe uninitialized"
  // warnings from GCC 12.
  static const std::array<ButtonAction, 6> unit_actions{
      ButtonAction::GoToPage{},     ButtonAction::GoToFirstPage{},    ButtonAction::GoToLastPage{},
      ButtonAction::GoToNextPage{}, ButtonAction::GoToPreviousPage{}, ButtonAction::GoToUrl{}};
  // Indexed by the tag's number: "goToLastPage" is 2 and takes the third entry. The first and last
  // entries only keep the places of the two kinds returned above.
  return unit_actions[tag->variant];
}

void Codec<ButtonAction>::write(Writer& w, const ButtonAction& a) {
  // A valueless variant gives variant_npos, the largest size_t, so the bound check below must come
  // before the index is used on the names.
  const std::size_t i = a.value.index();
  if (i >= button_action_kinds.size()) {  // valueless after a failed assignment: nothing to write
    w.refuse("a button action without a kind has no JSON form");
    return;
  }
  if (const auto* page = std::get_if<ButtonAction::GoToPage>(&a.value)) {
    write_internally_tagged(w, "kind", button_action_kinds[i], go_to_page_record, *page);
  } else if (const auto* url = std::get_if<ButtonAction::GoToUrl>(&a.value)) {
    write_internally_tagged(w, "kind", button_action_kinds[i], go_to_url_record, *url);
  } else {
    write_internally_tagged(w, "kind", button_action_kinds[i]);
  }
}

}  // namespace qv::json
