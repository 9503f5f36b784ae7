#pragma once
// The JSON form of the action a button runs when it is released in an interactive PDF, as the
// button listing reports it: an object tagged by "kind" naming one of "goToPage", "goToFirstPage",
// "goToLastPage", "goToNextPage", "goToPreviousPage" and "goToUrl"; "goToPage" adds "page" (a 0-based
// document page index), "goToUrl" adds "url". Written only: the button commands take the action as
// their own arguments.
#include "base/json_read.hpp"
#include "doc/item.hpp"

namespace qv::json {

template <>
struct Codec<ButtonAction> {
  static void write(Writer& w, const ButtonAction& a);
};

}  // namespace qv::json
