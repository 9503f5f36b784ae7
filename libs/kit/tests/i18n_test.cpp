#include "kit/i18n.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit/detail/i18n_tables.hpp"

namespace qv::i18n {
namespace {

TEST(I18n, TranslatesByTheExactEnglishText) {
  struct Case {
    const char* language;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      // The rows every language is checked by.
      {"de", "File", "Datei"},
      {"fr", "File", "Fichier"},
      {"es", "File", "Archivo"},
      {"ja", "File", "ファイル"},
      {"zh", "File", "文件"},
      {"ar", "File", "ملف"},
      {"pt-br", "File", "Arquivo"},
      {"it", "File", "File"},
      {"uk", "File", "Файл"},
      {"de", "Layout", "Layout"},
      {"fr", "Layout", "Page"},
      {"es", "Layout", "Maquetación"},
      {"ja", "Layout", "レイアウト"},
      {"zh", "Layout", "版面"},
      {"ar", "Layout", "تخطيط"},
      {"uk", "Layout", "Макет"},
      // The About window's button: translated in German, French and Spanish too, its spaces kept.
      {"de", "  Close  ", "  Schlie\u00dfen  "},
      {"fr", "  Close  ", "  Fermer  "},
      {"es", "  Close  ", "  Cerrar  "},
      {"ja", "  Close  ", "  閉じる  "},
      {"zh", "  Close  ", "  关闭  "},
      {"ar", "  Close  ", "  إغلاق  "},
      {"pt-br", "  Close  ", "  Fechar  "},
      {"it", "  Close  ", "  Chiudi  "},
      {"uk", "  Close  ", "  Закрити  "},
      {"de", "Group", "Gruppieren"},
      // The US paper sizes keep their names in Arabic, as the field knows them, not a word's sense.
      {"ar", "Letter", "Letter"},
      {"ar", "Legal - Half", "نصف Legal"},
      // Japanese: its own table wins over the shared table's column ("File" there is English) ...
      {"ja", "Group", "グループ化"},
      // ... and a key it lacks comes from the shared table's column.
      {"ja", "Book", "ブック"},
      // English, other codes and other spellings of a code give the text.
      {"", "File", "File"},
      {"en", "File", "File"},
      {"DE", "File", "File"},
      {"pt-BR", "File", "File"},
      {"pt", "File", "File"},
      // Keys match byte for byte.
      {"de", "File ", "File "},
      {"de", "file", "file"},
      {"de", "close", "close"},
      {"uk", "Nothing like this", "Nothing like this"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tr(c.language, c.text), c.expected) << c.language << " / " << c.text;
  }
}

// The Arabic table carries the texts of the Articles, Buttons and Forms, Glyphs, Table and Effects
// panels (written without vowel marks, as the table's other rows are); a template keeps its
// placeholder.
TEST(I18n, ArabicTextsOfTheInteractiveTableGlyphsAndEffectsPanels) {
  const std::pair<const char*, const char*> rows[] = {
      {"New Article from Selection", "مقالة جديدة من التحديد"},
      {"Select an object to make it a button.", "حدد كائنا لجعله زرا."},
      {"{count} glyphs \u2014 click to insert at the text cursor", "{count} محرفا \u2014 انقر للإدراج عند مؤشر النص"},
      {"Repeat Header Rows", "تكرار صفوف الرأس"},
      {"Use Global Light", "استخدام الإضاءة العامة"},
  };
  for (const auto& [english, arabic] : rows) EXPECT_EQ(tr("ar", english), arabic) << english;
}

// Menu texts that stand side by side, or a submenu and the menu holding it, read apart in every
// language: Type > Glyphs and Insert Special Character > Symbols (Arabic had الرموز for both), Hair
// Space and Thin Space of Insert White Space (German had Achtelgeviert for both), and View > Display
// Performance (French had Affichage, the View menu's own title).
TEST(I18n, MenuTextsSideBySideReadApart) {
  const std::pair<const char*, const char*> pairs[] = {
      {"Glyphs", "Symbols"}, {"Hair Space", "Thin Space"}, {"Display Performance", "View"}};
  for (const Language& l : languages()) {
    for (const auto& [a, b] : pairs) EXPECT_NE(tr(l.code, a), tr(l.code, b)) << l.code << ": " << a;
  }
  EXPECT_EQ(tr("ar", "Glyphs"), "\u0627\u0644\u0645\u062d\u0627\u0631\u0641");  // المحارف
}

TEST(I18n, ContextCountAndWorkspaceNames) {
  EXPECT_EQ(tr_context("uk", "Group", "selection"), "Група");
  EXPECT_EQ(tr("uk", "Group"), "Згрупувати");
  EXPECT_EQ(tr_context("uk", "Columns", "table"), "Стовпці");
  EXPECT_EQ(tr("uk", "Columns"), "Колонки");
  EXPECT_EQ(tr_context("uk", "Columns", "selection"), "Колонки");
  // Japanese too: a table's columns (列) are not a text frame's (段組み).
  EXPECT_EQ(tr_context("ja", "Columns", "table"), "列");
  EXPECT_EQ(tr("ja", "Columns"), "段組み");
  // The shared table's languages keep a sense in a context too: the selection is a group, the noun
  // (German showed the verb before the noun had its row), and the credits' "First" column is the
  // first commit (masculine in German), the paragraph's "First" the first line. A context a language
  // says as tr does has its row all the same; one the table does not hold reads as tr.
  EXPECT_EQ(tr_context("de", "Group", "selection"), "Gruppe");
  EXPECT_EQ(tr("de", "Group"), "Gruppieren");
  EXPECT_EQ(tr_context("de", "First", "credits"), "Erster");
  EXPECT_EQ(tr("de", "First"), "Erste");
  EXPECT_EQ(tr_context("zh", "Name", "credits"), "姓名");
  EXPECT_EQ(tr_context("de", "Name", "credits"), tr("de", "Name"));
  EXPECT_EQ(tr_context("fr", "First", "credits"), tr("fr", "First"));
  EXPECT_EQ(tr_context("uk", "Name", "credits"), "Ім’я");
  EXPECT_EQ(tr("uk", "Name"), "Назва");
  EXPECT_EQ(tr_context("de", "First", std::string(300, 'c')), tr("de", "First"));
  EXPECT_EQ(tr_context("", "Group", "selection"), "Group");
  // The Window menu's Arrange arranges the windows, the Object menu's the stacking order: in the
  // context "window" every language shows the windows' word, and where a language says the two apart
  // (Japanese, French) the plain text keeps the stacking order's.
  const std::pair<const char*, const char*> window_arrange[] = {
      {"de", "Anordnen"}, {"fr", "R\u00e9organiser"}, {"es", "Organizar"},
      {"ja", "\u30a2\u30ec\u30f3\u30b8"}, {"zh", "\u6392\u5217"}, {"ar", "\u062a\u0631\u062a\u064a\u0628"},
      {"pt-br", "Organizar"}, {"it", "Disponi"}, {"uk", "\u0423\u043f\u043e\u0440\u044f\u0434\u043a\u0443\u0432\u0430\u0442\u0438"},
  };
  for (const auto& [language, word] : window_arrange) {
    EXPECT_EQ(tr_context(language, "Arrange", "window"), word) << language;
  }
  EXPECT_EQ(tr("ja", "Arrange"), "\u91cd\u306d\u9806");
  EXPECT_EQ(tr("fr", "Arrange"), "Disposition");

  EXPECT_EQ(count_label("uk", "Book", 0), "Книга: 0");
  EXPECT_EQ(count_label("uk", "pages", 3), "сторінки: 3");
  EXPECT_EQ(count_label("de", "Book", 3), "3 Buch");
  // The singular for one; Ukrainian keeps its plural form with the count last.
  EXPECT_EQ(count_label("de", "page", "pages", 1), "1 Seite");
  EXPECT_EQ(count_label("", "page", "pages", 2), "2 pages");
  EXPECT_EQ(count_label("uk", "page", "pages", 1), "\u0441\u0442\u043e\u0440\u0456\u043d\u043a\u0438: 1");
  EXPECT_EQ(count_label("", "pages", 18446744073709551615u), "18446744073709551615 pages");

  EXPECT_EQ(workspace_name("de", "Book"), "Buch");
  EXPECT_EQ(workspace_name("de", "File"), "File") << "a user's workspace keeps its name";
  EXPECT_EQ(workspace_name("", "Book"), "Book");
}

TEST(I18n, LanguagesAndTablesAsCompiledIn) {
  std::vector<std::string> codes;
  for (const Language& l : languages()) codes.emplace_back(l.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"", "de", "fr", "es", "ja", "zh", "ar", "pt-br", "it", "uk"}));
  EXPECT_EQ(languages()[7].name, "Português (Brasil)");
  // Every built table holds each of its rows once.
  EXPECT_EQ(detail::build_shared_index().size(), detail::shared_rows().size());
  for (const detail::OwnRows& own : detail::own_rows()) {
    EXPECT_EQ(detail::build_index(own.rows).size(), own.rows.size()) << own.language;
  }
}

// The built tables find every row at its own place, and nothing else: a text one byte off, a prefix
// or an empty text is not found (the index compares whole keys, not only their hashes).
TEST(I18n, EveryRowIsFoundAtItsPlace) {
  const detail::Index shared = detail::build_shared_index();
  const auto rows = detail::shared_rows();
  for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(shared.find(rows[i].key), i) << rows[i].key;
  for (const detail::OwnRows& own : detail::own_rows()) {
    const detail::Index index = detail::build_index(own.rows);
    for (std::size_t i = 0; i < own.rows.size(); ++i) ASSERT_EQ(index.find(own.rows[i].key), i) << own.language;
  }
  for (const std::string_view absent : {"Fil", "File ", "file", "", "\0"}) EXPECT_FALSE(shared.find(absent)) << absent;
  // A key given twice keeps its first row; an empty index finds nothing.
  const std::string_view keys[] = {"A", "B", "A"};
  const detail::Index twice(keys);
  EXPECT_EQ(twice.size(), 2u);
  EXPECT_EQ(twice.find("A"), 0u);
  EXPECT_FALSE(detail::Index().find("A"));
}

TEST(I18n, TranslatedTextsLiveAsLongAsTheProgram) {
  std::string key = "File";
  const std::string_view got = tr("de", key);
  key.assign("Gone");
  EXPECT_EQ(got, "Datei");
}

TEST(I18n, FirstLookupsFromManyThreadsBuildEachTableOnce) {
  const std::pair<const char*, std::string_view> expected[] = {
      {"de", "Datei"}, {"fr", "Fichier"}, {"ja", "ファイル"},   {"uk", "Файл"},
      {"ar", "ملف"},   {"it", "File"},    {"pt-br", "Arquivo"}, {"zh", "文件"},
  };
  std::vector<std::string_view> got(std::size(expected) * 4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&, i] { got[i] = tr(expected[i % std::size(expected)].first, "File"); });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i], expected[i % std::size(expected)].second) << expected[i % std::size(expected)].first;
  }
}

}  // namespace
}  // namespace qv::i18n
