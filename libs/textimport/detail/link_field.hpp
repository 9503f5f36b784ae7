#pragma once
// What the Word and RTF readers share to tell a link among a file's fields.
#include <string_view>

namespace qv::textimport::detail {

// Whether a field instruction makes a link: past any of the characters `skipped` (what a format
// lets stand before the field's name), it begins with HYPERLINK.
constexpr bool is_link_instruction(std::string_view instruction, std::string_view skipped) {
  while (!instruction.empty() && skipped.find(instruction.front()) != std::string_view::npos) {
    instruction.remove_prefix(1);
  }
  return instruction.starts_with("HYPERLINK");
}

}  // namespace qv::textimport::detail
