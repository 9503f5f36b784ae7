// The spelling module's list of commands, in the order the registry keeps them.
#include <string_view>
#include <utility>
#include <vector>

#include "engine/checks.hpp"
#include "engine/registry.hpp"
#include "engine/spelling/commands.hpp"

namespace qv::cmd::spelling {
namespace {

// Describes the module's commands as rows and turns them into the records the registry takes. Each
// row ties a command's name, label and menu path to its parameter summary and its handler, and all
// of them require `has_doc`. The two flags are true for the commands whose handlers call
// `session.edit` and false for those that only read, so a new row should follow its handler.
// `specs` keeps the order of the rows.
std::vector<CommandRow> rows() {
  using checks::has_doc;
  // Stands for "no shortcut" in the rows below.
  const std::nullopt_t none = std::nullopt;
  return {
      {"spelling.check", "Check Spelling…", "Cmd+I", {"Edit", "Spelling"}, has_doc, false, false,
       "{story?, suggestions?: true} → [{story, start, end, word, suggestions}]", check},
      {"hyphenation.addException", "Add Hyphenation Exception", none, {"Edit", "Spelling", "User Dictionary"}, has_doc,
       true, true, "{word: \"ex~am~ple\" (breaks only at ~) or a word with no ~ (never hyphenated)}", add_exception},
      {"hyphenation.removeException", "Remove Hyphenation Exception", none, {}, has_doc, true, true,
       "{word} (with or without ~)", remove_exception},
      {"hyphenation.list", "Hyphenation Exceptions", none, {}, has_doc, false, false, "{} → [word]", list_exceptions},
      {"spelling.setWords", "User Dictionary", none, {}, has_doc, true, true,
       "{words: [word]} — replace the document's user dictionary", set_words},
      {"spelling.words", "User Dictionary Words", none, {}, has_doc, false, false, "{} → [word]", words},
      {"spelling.addWord", "Add to Dictionary", none, {"Edit", "Spelling"}, has_doc, true, true, "{word}", add_word},
      {"spelling.change", "Change", none, {}, has_doc, true, true, "{story, start, end, to}", change},
  };
}

}  // namespace

std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> out;
  // The loop keeps the temporary vector alive, and the non-const reference lets each row be moved
  // out.
  for (CommandRow& row : rows()) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::spelling
