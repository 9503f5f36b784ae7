/*
 * Holds the readers of translation sources to exact results: a tab-separated table of six
 * languages, PO text, and the helpers that find placeholders and write C++ literals. Each reader
 * takes the text and a name, and gives either its rows or one error that starts with that name and
 * a line number. The refusals are compared with the whole message, so rewording one means changing
 * it here too.
 */
#include "kit/i18n/table_source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::i18n::source {
namespace {

// The column order is also the order of cells in a row: 0 is the English key, 2 is French and 5 is
// Chinese.
constexpr std::string_view kTableSourceHeader = "en\tde\tfr\tes\tja\tzh\n";

TEST(TableSource, SharedTableRowsAndRefusals) {
  // A doubled backslash puts the two characters of an escape into the table, while a plain \t is
  // the separator between cells. The blank line gives no row, hence two rows below.
  const auto rows = read_shared_tsv(
      std::string(kTableSourceHeader) +
          "File\tDatei\tFichier\tArchivo\tFile\t文件\n"
          "\n"
          "{count} tabs\\t\t{count} Tabs\\t\t{count} tabs\t{count} tabs\t{count}\t{count} 个\n",
      "shared.tsv");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[1].cells[0], "{count} tabs\t");
  EXPECT_EQ((*rows)[1].cells[5], "{count} 个");

  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  const std::string h(kTableSourceHeader);
  const Case cases[] = {
      {"header", "en\tde\n", "shared.tsv:1: the header must be the six columns en de fr es ja zh"},
      {"duplicate", h + "A\tb\tc\td\te\tf\nA\tb\tc\td\te\tf\n", "shared.tsv:3: duplicate key \"A\""},
      {"empty key", h + "\tb\tc\td\te\tf\n", "shared.tsv:2: empty key"},
      {"short row", h + "A\tb\tc\n", "shared.tsv:2: fewer than six cells"},
      {"long row", h + "A\tb\tc\td\te\tf\tg\n", "shared.tsv:2: more than six cells"},
      {"placeholder renamed", h + "{count} x\t{Anzahl} x\tc\td\te\tf\n",
       "shared.tsv:2: the de translation \"{Anzahl} x\" has other placeholders than its key \"{count} x\""},
      {"placeholder lost", h + "{n} of {m}\tb\tc\td\t{n}\t{m} {n}\n",
       "shared.tsv:2: the de translation \"b\" has other placeholders than its key \"{n} of {m}\""},
      {"not utf-8", h + "A\tb\xFF\tc\td\te\tf\n", "shared.tsv:2: text is not UTF-8"},
      {"escape", h + "A\\x\tb\tc\td\te\tf\n", "shared.tsv:2: unknown escape \\x"},
      {"carriage return", h + "A\tb\tc\td\te\tf\r\n", "shared.tsv:2: carriage return in a cell"},
  };
  // A cell left empty is a language without its translation yet: it reads as the English key.
  const auto untranslated = read_shared_tsv(h + "A\tb\t\td\te\tf\n", "shared.tsv");
  ASSERT_TRUE(untranslated) << untranslated.error();
  EXPECT_EQ((*untranslated)[0].cells[2], "A");
  for (const Case& c : cases) {
    const auto got = read_shared_tsv(c.text, "shared.tsv");
    // Leaves the test at the first text that is accepted, since error() is only asked of a
    // refusal.
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error(), c.error) << c.name;
  }
}

TEST(TableSource, PoEntriesWithContextsContinuationsAndFuzzyOnes) {
  // Five entries of which three are kept: the header with its empty msgid and the fuzzy one are
  // dropped. The quoted line after "Гру" continues it to "Група", and the last msgid starts a new
  // entry without a blank line before it.
  const std::string po =
      "# a comment\n"
      "msgid \"\"\n"
      "msgstr \"\"\n"
      "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
      "\n"
      "msgid \"File\"\n"
      "msgstr \"Файл\"\n"
      "\n"
      "#, fuzzy\n"
      "msgid \"Edit\"\n"
      "msgstr \"Guess\"\n"
      "\n"
      "msgctxt \"selection\"\n"
      "msgid \"Group\"\n"
      "msgstr \"Гру\"\n"
      "\"па\"\n"
      "msgid \"Say \\\"{name}\\\"\\n\"\n"
      "msgstr \"\\\"{name}\\\" \\\\ \\t\"\n";
  const auto entries = read_po(po, "uk.po");
  ASSERT_TRUE(entries) << entries.error();
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].key, "File");
  EXPECT_EQ((*entries)[0].value, "Файл");
  EXPECT_EQ((*entries)[1].context, "selection");
  EXPECT_EQ((*entries)[1].value, "Група");
  EXPECT_EQ((*entries)[2].key, "Say \"{name}\"\n");
  EXPECT_EQ((*entries)[2].value, "\"{name}\" \\ \t");

  struct Case {
    const char* name;
    const char* text;
    const char* error;
  };
  // A duplicate is reported at the first line of its entry, which is the msgctxt line when there
  // is one: 6 in the second case, not 7. An empty translation is refused here, whereas the shared
  // table falls back to the key.
  const Case cases[] = {
      {"duplicate", "msgid \"A\"\nmsgstr \"a\"\n\nmsgid \"A\"\nmsgstr \"b\"\n",
       "x.po:4: duplicate key \"A\""},
      {"same key in another context is fine, twice is not",
       "msgid \"A\"\nmsgstr \"a\"\nmsgctxt \"c\"\nmsgid \"A\"\nmsgstr \"b\"\nmsgctxt \"c\"\nmsgid "
       "\"A\"\nmsgstr \"b\"\n",
       "x.po:6: duplicate key \"A\""},
      {"empty", "msgid \"A\"\nmsgstr \"\"\n", "x.po:1: empty PO translation of \"A\""},
      {"placeholders", "msgid \"{count} pages\"\nmsgstr \"{pages} Seiten\"\n",
       "x.po:1: the PO translation \"{pages} Seiten\" has other placeholders than its key \"{count} pages\""},
      {"plural", "msgid \"A\"\nmsgid_plural \"As\"\n",
       "x.po:2: plural forms are not used by the interface's tables"},
      {"no msgid", "msgstr \"a\"\n", "x.po:1: msgstr without msgid"},
      {"incomplete", "msgid \"A\"\n", "x.po:1: incomplete entry"},
      {"unquoted", "msgid A\n", "x.po:1: expected a quoted string"},
      {"escape", "msgid \"A\\q\"\nmsgstr \"a\"\n", "x.po:1: unknown escape \\q"},
      {"stray", "hello\n", "x.po:1: not a PO line"},
  };
  for (const Case& c : cases) {
    const auto got = read_po(c.text, "x.po");
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error(), c.error) << c.name;
  }
}

TEST(TableSource, PlaceholdersAndLiterals) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(placeholders("{pages} Pages in {spreads} Spreads"), (V{"{pages}", "{spreads}"}));
  // The order in the text does not show in the result, so a translation may put its placeholders
  // in another order than the key.
  EXPECT_EQ(placeholders("{spreads} {pages}"), (V{"{pages}", "{spreads}"}));
  // A name may hold digits but not start with one or contain a space; of two opening braces the
  // second one counts.
  EXPECT_EQ(placeholders("{} {1x} {a b} {a_1} {{x}"), (V{"{a_1}", "{x}"}));
  // Control characters become three octal digits, the most such an escape can take, so the 7 after
  // \001 stays a character of its own. The argument is split before that 7 because a \x escape
  // would take it in as another digit.
  EXPECT_EQ(cpp_literal("a\"b\\c\n\x01"
                        "7é"),
            "\"a\\\"b\\\\c\\012\\0017é\"");
}

}  // namespace
}  // namespace qv::i18n::source
