#pragma once
// Interface translations. Every text the interface shows is written in English and passes through
// tr with the interface language, which gives the text in that language, found by the exact English
// text (case, punctuation, ellipses and surrounding spaces count), or the English text itself.
//
// Languages: English (the empty code: texts as written), "de", "fr", "es" and "zh" from the shared
// table; "ja" from its own table, then the shared table's Japanese column; "ar", "pt-br", "it" and
// "uk" from their own tables. Codes compare exactly: "en", "DE" or "pt-BR" give the English text.
//
// Templates carry named placeholders in braces ("{count} characters don't fit"); the caller translates
// the template and then fills in the values.
//
// Process-wide state: one table per source (the shared one serves its five languages), each built
// on the first lookup that needs it (one thread builds, others asking at the same time wait) and read
// without a lock afterwards. A run in English builds none.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv::i18n {

struct Language {
  std::string_view code;  // as stored in the interface state
  std::string_view name;  // the language's own name, as the menu shows it
};
// The ten interface languages, English first.
std::span<const Language> languages();

// The translation (a text that lives as long as the program) or `text` itself. Never allocates.
std::string_view tr(std::string_view language, std::string_view text);
// The translation of `text` in a context where its sense differs ("Group" as a noun under "selection");
// where the language has no such translation, tr.
std::string_view tr_context(std::string_view language, std::string_view text, std::string_view context);
// The key `text` has in the tables under `context`, as gettext joins them: the context, U+0004 and the
// text ("selection\x04Group"; the shared table writes the separator as \4). For the translation check.
std::string context_key(std::string_view context, std::string_view text);
// The count with its translated label: "Книга: 3" in Ukrainian, "3 Buch" in German and the others.
std::string count_label(std::string_view language, std::string_view label, std::uint64_t count);
// count_label with the singular word ONE for a count of one and the plural MANY otherwise ("1 error",
// "2 errors"); Ukrainian, which writes the word before the count ("помилки: 1"), keeps the plural.
std::string count_label(std::string_view language, std::string_view one, std::string_view many, std::uint64_t count);
// A text translated later, where it is written into a table or a constant and given to tr from
// there: the literal itself, unchanged (so it stands wherever the literal could), marked for
// scripts/check-translations, which lists it with the texts given to tr
// (`{"wrap-none", mark("No Text Wrap")}`, then `tr(language, mode.label)`).
template <std::size_t N>
constexpr const char (&mark(const char (&text)[N]))[N] {
  return text;
}
// Whether the language is written right to left (Arabic): the window then mirrors its layout, the
// tool bar at the right edge, the dock and its rail at the left, menus aligned right.
bool right_to_left(std::string_view language);
// The name a workspace shows: the built-in workspaces' names translated, a workspace the user saved
// under its own name unchanged.
std::string_view workspace_name(std::string_view language, std::string_view name);

}  // namespace qv::i18n
