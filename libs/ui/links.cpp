/*
 * Answers none to each key without reading it.
 */
#include "ui/links.hpp"

namespace qv::ui::links {

std::optional<std::string_view> get(std::string_view key) {
  (void)key;
  return std::nullopt;
}

}  // namespace qv::ui::links
