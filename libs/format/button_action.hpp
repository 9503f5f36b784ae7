#pragma once
// The JSON form of the action a button runs when it is released in an interactive PDF: the item's
// "button", and the button listing's actions. An object tagged by "kind" naming one of "goToPage",
// "goToFirstPage", "goToLastPage", "goToNextPage", "goToPreviousPage" and "goToUrl" (variants 0 to 5);
// "goToPage" adds "page" (a 0-based document page index, "usize"), "goToUrl" adds "url". The tag is
// written first; other keys are ignored on reading, also a "page" beside "goToUrl".
//
// Reading takes the object (tag anywhere) or the array with the tag first and the variant's one value
// after it ([ "goToPage", 4 ]; "invalid length 0, expected struct variant ButtonAction::GoToPage with 1
// element"). In the buffered setting (a group's member) the tag may also be the variant's number
// ("variant index 0 <= i < 6" past 5); straight from the parsed document only a name ("variant
// identifier"). Anything else: "internally tagged enum ButtonAction".
//
// "url" is kept as read, whatever its scheme: whoever opens or exports it takes http, https and mailto
// addresses only, escaped for their target.
#include "base/json_read.hpp"
#include "doc/items/item.hpp"

namespace qv::json {

template <>
struct Codec<ButtonAction> {
  static Result<ButtonAction> read(const Value& v, Setting s);
  static void write(Writer& w, const ButtonAction& a);
};

}  // namespace qv::json
