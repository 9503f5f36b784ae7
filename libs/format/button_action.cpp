#include "format/button_action.hpp"

#include <array>
#include <string_view>

namespace qv::json {

namespace {

// In the order of ButtonAction::Kind.
constexpr auto kind_names = std::to_array<std::string_view>(
    {"goToPage", "goToFirstPage", "goToLastPage", "goToNextPage", "goToPreviousPage", "goToUrl"});

constexpr auto go_to_page_record = struct_variant<ButtonAction::GoToPage>(
    "ButtonAction::GoToPage", required_field<&ButtonAction::GoToPage::page>("page"));
constexpr auto go_to_url_record =
    struct_variant<ButtonAction::GoToUrl>("ButtonAction::GoToUrl", required_field<&ButtonAction::GoToUrl::url>("url"));

}  // namespace

void Codec<ButtonAction>::write(Writer& w, const ButtonAction& a) {
  const std::size_t i = a.value.index();
  if (i >= kind_names.size()) {  // valueless after a failed assignment: nothing to write
    w.refuse("a button action without a kind has no JSON form");
    return;
  }
  if (const auto* page = std::get_if<ButtonAction::GoToPage>(&a.value)) {
    write_internally_tagged(w, "kind", kind_names[i], go_to_page_record, *page);
  } else if (const auto* url = std::get_if<ButtonAction::GoToUrl>(&a.value)) {
    write_internally_tagged(w, "kind", kind_names[i], go_to_url_record, *url);
  } else {
    write_internally_tagged(w, "kind", kind_names[i]);
  }
}

}  // namespace qv::json
