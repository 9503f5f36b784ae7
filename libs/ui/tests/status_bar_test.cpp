// The status bar in the harness over a real session: its labels (zoom with two decimals, page names
// with and without absolute numbers, the preflight count in English and Ukrainian), the navigation
// with its clamps, the page list and the zoom menu, and the bar with no document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "doc/new_document.hpp"
#include "doc/shared.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "kit/detail/context_impl.hpp"
#include "idml/export.hpp"
#include "kit/i18n.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/canvas/view.hpp"
#include "ui/chrome/messages.hpp"
#include "ui/chrome/status_bar.hpp"
#include "ui/panels/panels.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/session_window.hpp"

namespace qv::ui {
namespace status_bar_test {

json::Value params(std::string_view text) { return *json::parse(text); }

struct Window : testing::SessionWindow {
  using SessionWindow::SessionWindow;
  void run(std::string_view name, std::string_view args) { ASSERT_TRUE(session.execute(name, params(args))) << name; }
  // A document of `pages` single pages.
  void new_doc(int pages) {
    run("file.new", R"({"facingPages": false, "pages": )" + std::to_string(pages) + "}");
    frames(3);
  }
  std::optional<WidgetRecord> find(WidgetRole role, std::string_view label) const { return h.find(role, label); }
  bool click(WidgetRole role, std::string_view label) {
    const bool ok = h.click(host, role, label);
    frames(2);
    return ok;
  }
  std::size_t page() const { return canvas::current_page(app).value_or(99999); }
  // The labels recorded inside the bar, left to right.
  std::vector<std::string> bar_labels() {
    std::vector<std::pair<float, std::string>> found;
    const float top = h.ctx().screen_rect().max.y - chrome::kStatusBarHeight;
    for (const WidgetRecord& r : h.widgets()) {
      if (r.rect.min.y >= top - 0.5f && r.rect.max.y <= h.ctx().screen_rect().max.y + 0.5f) {
        found.emplace_back(r.rect.min.x, r.label);
      }
    }
    std::ranges::stable_sort(found, {}, &std::pair<float, std::string>::first);
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(f.second);
    return out;
  }
};

// The messages the bar and the alerts show, in the interface language: a form's translation filled
// with the names as written and its reason translated in turn; what no form fits is shown as it is.
// An engine refusal that names the command it ran shows its reason alone: the name is for scripts.
TEST(StatusBar, MessagesInTheInterfaceLanguage) {
  struct Case {
    std::string_view language, message, shown;
  };
  const Case cases[] = {
      {"de", "invalid parameters for `edit.paste`: clipboard is empty",
       "die Zwischenablage ist leer"},
      {"de", "no active document", "kein aktives Dokument"},
      // A reason no row knows stays English.
      {"uk", "invalid parameters for `file.new`: page size out of range",
       "page size out of range"},
      // A name that reads like a key, or holds braces, is user data: shown as written.
      {"de", "File: 3 step(s) done", "File: 3 Schritt(e) ausgeführt"},
      {"de", "Packaged 2 files into /tmp/{count}", "2 Dateien in /tmp/{count} verpackt"},
      {"de", "Notes: command `notes.add` is not available right now: nothing selected",
       "Notizen: nichts ausgewählt"},
      {"", "invalid parameters for `edit.paste`: clipboard is empty",
       "clipboard is empty"},
      // A refusal that names a parameter, a style or a path: the form translated, the name as written.
      {"de", "invalid parameters for `book.open`: `path` required",
       "Parameter `path` erforderlich"},
      {"uk", "invalid parameters for `library.open`: `path` or `json` required",
       "потрібен параметр `path` або `json`"},
      {"it", "no paragraph style `Body {count}`", "nessuno stile di paragrafo `Body {count}`"},
      {"de", "/tmp/a b/none.idml: No such file or directory", "/tmp/a b/none.idml: Datei oder Verzeichnis nicht gefunden"},
      // A book's PDF warnings carry their chapter's path as written, a ": " within it included.
      {"de", "/tmp/Book: Draft/ch1.quorvel: font `Serif` has no glyph for 1 character (\xD7\xA9): drawn as missing-glyph boxes, the text kept",
       "/tmp/Book: Draft/ch1.quorvel: Schrift `Serif` hat keine Glyphe f\xC3\xBCr 1 Zeichen (\xD7\xA9): als K\xC3\xA4stchen f\xC3\xBCr fehlende Glyphen gezeichnet, der Text bleibt erhalten"},
      {"ja", "Book: chapter /tmp/c.quorvel is open; close it before updating the book",
       "ブック: 章 /tmp/c.quorvel が開いています。ブックを更新する前に閉じてください"},
      // Names between backticks hold none: three names are not a form of two.
      {"de", "give `page`, `item` or `story`", "give `page`, `item` or `story`"},
      // In Arabic every name and path is isolated, so that it reads in its own order; counts are not.
      // The command a refusal names is left out there too.
      {"ar", "command `file.exportText` is not available right now: edit text or select a text frame",
       "حرر نصًا أو حدد إطار نص"},
      {"ar", "invalid parameters for `file.place`: unsupported text file: .fodt (save it as .docx or .rtf)",
       "ملف نصي غير مدعوم: \u2068.fodt\u2069 (احفظه بصيغة .docx أو .rtf)"},
      {"ar", "invalid parameters for `book.open`: `path` required",
       "المعامل `\u2068path\u2069` مطلوب"},
      {"ar", "/tmp/none.idml: No such file or directory",
       "\u2068/tmp/none.idml\u2069: لا يوجد ملف أو مجلد بهذا الاسم"},
      // Refusals of a command's parameters, of a DTD, of an XML file and what Validate finds: each
      // form and reason in turn, the names, tokens and notation as written.
      {"de", "invalid parameters for `object.fittingOptions`: bad `crop`: null (n or [t, l, b, r])",
       "ungültiger Wert für `crop`: null (n or [t, l, b, r])"},
      {"de", "invalid parameters for `xml.loadDtd`: <!ELEMENT a>: mixed `,` and `|` in one group",
       "<!ELEMENT a>: `,` und `|` in derselben Gruppe gemischt"},
      {"de", "invalid parameters for `xml.import`: not well-formed XML: XML error at 7: end tag </b> does not match the start tag <a>",
       "kein wohlgeformtes XML: XML-Fehler an Position 7: End-Tag </b> passt nicht zum Start-Tag <a>"},
      {"de", "/Root[1]: `Root` contains nothing; the DTD asks for (Story+)", "/Root[1]: `Root` ist leer; die DTD verlangt (Story+)"},
      {"de", "/Root[1]: `Root` contains Story, Story; the DTD asks for (Story)",
       "/Root[1]: `Root` enthält Story, Story; die DTD verlangt (Story)"},
      {"de", "unknown variant `diagonal`, expected `fill`, `fit`", "unbekannter Wert `diagonal`, erwartet: `fill`, `fit`"},
      // A damaged package, archive or document: the reader's prefixes and reasons in turn.
      {"de", "not an IDML package: invalid Zip archive: no central directory found",
       "kein IDML-Paket: ungültiges ZIP-Archiv: kein zentrales Verzeichnis gefunden"},
      {"de", "invalid IDML document: document has no spreads (Spreads/a.xml: listed in designmap.xml but missing from the package; its contents were not imported)",
       "ungültiges IDML-Dokument: das Dokument hat keine Druckbögen (Spreads/a.xml: in designmap.xml aufgeführt, fehlt aber im Paket; sein Inhalt wurde nicht importiert)"},
      {"de", "not a Vantrel Design document: EOF while parsing a list at line 1 column 11",
       "kein Vantrel-Design-Dokument: Text endet innerhalb einer Liste in Zeile 1, Spalte 11"},
      {"de", "IDML part Stories/s.xml: XML error at 9: unterminated reference",
       "IDML-Bestandteil Stories/s.xml: XML-Fehler an Position 9: nicht abgeschlossener Verweis"},
      // Text import's refusals: the kind of file, the part of it and what was wrong with it.
      {"de", "invalid parameters for `file.place`: can't read the file: XML error at 20: the XML ends inside <w:body>",
       "Datei kann nicht gelesen werden: XML-Fehler an Position 20: das XML endet innerhalb von <w:body>"},
      {"de", "invalid parameters for `file.place`: unsupported text file: .odt (save it as .docx or .rtf)",
       "nicht unterstützte Textdatei: .odt (als .docx oder .rtf speichern)"},
      {"de", "can't read the file: no xl/worksheets/sheet1.xml (not an Excel workbook)",
       "Datei kann nicht gelesen werden: xl/worksheets/sheet1.xml fehlt (keine Excel-Arbeitsmappe)"},
      {"ja", "invalid parameters for `file.place`: can't read the file: the Word file has more than 100000 distinct character formats; the limit is 100000",
       "ファイルを読み込めません: Word ファイルには 100000 を超える異なる文字書式があります。上限は 100000 です"},
      // A value typed into a field that does not read as what it takes: what was found and what was
      // expected in words, in English too; a parameter's key as written.
      {"de", "invalid parameters for `footnote.options`: invalid type: string \"abc\", expected u32",
       "ungültiger Typ: Text \"abc\", erwartet: eine ganze Zahl ab 0"},
      {"", "invalid value: integer `-1`, expected u32", "invalid value: whole number -1, expected a whole number of 0 or more"},
      {"de", "invalid parameters for `style`: size: invalid type: boolean `true`, expected f64",
       "size: ungültiger Typ: Ja/Nein-Wert true, erwartet: eine Zahl"},
      {"de", "ruleAbove: invalid type: integer `3`, expected struct Rule",
       "ruleAbove: ungültiger Typ: ganze Zahl 3, erwartet: eine Gruppe benannter Werte"},
      {"de", "invalid length 2, expected an array of length 3", "ungültige Länge 2, erwartet: eine Liste mit 3 Werten"},
      {"de", "invalid type: null, expected struct Corner with 2 elements",
       "ungültiger Typ: leerer Wert, erwartet: eine Liste mit 2 Werten"},
      {"de", "unknown variant `roman`, expected one of `arabic`, `upperRoman`, `lowerRoman`",
       "unbekannter Wert `roman`, erwartet: einer der Werte `arabic`, `upperRoman`, `lowerRoman`"},
      {"uk", "unknown variant `pt`, expected `points` or `picas`", "невідоме значення `pt`, очікується: `points` або `picas`"},
      // An expected-text no notation knows is shown as written.
      {"de", "invalid type: map, expected a stroke", "ungültiger Typ: Gruppe benannter Werte, erwartet: a stroke"},
      // An export's refusals: the option and the values it takes as written.
      {"de", "invalid parameters for `file.exportPdf`: unknown standard `pdfx9` (none, x4, a2b)",
       "unbekannter Standard `pdfx9` (none, x4, a2b)"},
      {"de", "EPUB writer error: the file came out empty", "Fehler beim Schreiben (EPUB): die Datei ist leer geworden"},
      // What the reading order of a book left out, and what a Word import did not read: counts and an
      // element's name as written.
      {"it", "1 hidden frame was not written", "1 cornice nascosta non è stata scritta"},
      {"uk", "3 frames outside the exported articles were not written",
       "не записано фреймів поза експортованими статтями: 3"},
      {"de", "Text inside the Word file's \"txbx\" elements was not imported.",
       "Text in den Elementen „txbx“ der Word-Datei wurde nicht importiert."},
      {"ja", "Comments in the Word file were not imported.", "Word ファイル内のコメントは読み込まれませんでした。"},
      {"de", "invalid parameters for `file.exportPdf`: `flatten`: high|medium|low or 36\u20131200 ppi",
       "`flatten`: high, medium, low oder 36\u20131200 ppi"},
      // What an opening left out: the font folder's name and the file as written, the reason translated.
      {"de", "Document Fonts: words.otf: not a font file, or a damaged one",
       "Ordner „Document Fonts“: words.otf: keine Schriftdatei oder eine beschädigte"},
      {"de", "asset 4 (logo.png) could not be read", "Ressource 4 (logo.png) konnte nicht gelesen werden"},
      {"de", "invalid parameters for `file.place`: the PDF has 3 page(s)", "das PDF hat 3 Seite(n)"},
      {"de", "Zip archive over a limit: member \"Stories/a.xml\" of 5000000000 bytes cannot be written without ZIP64 (at most 4294967295)",
       "ZIP-Archiv überschreitet eine Grenze: Archivelement „Stories/a.xml“ mit 5000000000 Byte kann ohne ZIP64 nicht geschrieben werden (höchstens 4294967295)"},
      {"de", "Book: a book array holds at most 2 elements", "Buch: die Liste eines Buchs enthält höchstens 2 Werte"},
      // What a PDF export could not write as drawn: a name and a file as written, the standard's name
      // before its finding, the pages a finding is on.
      {"de", "link `script` was left out: `javascript:` addresses are not exported",
       "Link `script` wurde ausgelassen: `javascript:`-Adressen werden nicht exportiert"},
      {"de", "photo.tif: converted to RGB (a CMYK TIFF that is planar, has premultiplied alpha, uses other inks or is over 256 MiB)",
       "photo.tif: in RGB umgewandelt (ein CMYK-TIFF, das planar ist, vormultipliziertes Alpha hat, andere Druckfarben nutzt oder größer als 256 MiB ist)"},
      {"de", "PDF/X-4: RGB fills or strokes on pages 1, 2: under a CMYK output intent RGB needs an ICC profile",
       "PDF/X-4: RGB-Flächen oder -Konturen auf den Seiten 1, 2: unter einer CMYK-Ausgabebedingung braucht RGB ein ICC-Profil"},
      {"it", "PDF/X-4: an RGB image (object 12, 300 \u00d7 200 px) on page 3: under a CMYK output intent RGB needs an ICC profile",
       "PDF/X-4: un’immagine RGB (oggetto 12, 300 \u00d7 200 px) a pagina 3: con un intento di output CMYK l’RGB richiede un profilo ICC"},
      {"uk", "2 object(s) with soft effects (shadows, glows, feathers, bevels) or knockout groups exported as images",
       "об’єктів із м’якими ефектами (тіні, світіння, розтушовування, фаски) або групами вибивання експортовано як зображення: 2"},
      {"ja", "the PDF view options couldn't be set", "PDF の表示オプションを設定できませんでした"},
      {"de", "2 characters drawn into images have no glyph in their fonts and show as boxes there: U+05E9 \u05E9, U+05DC \u05DC",
       "2 in Bilder gezeichnete Zeichen haben keine Glyphe in ihren Schriften und erscheinen dort als Kästchen: U+05E9 \u05E9, U+05DC \u05DC"},
      // What a text export left out, counted.
      {"de", "2 footnote(s) left out of the exported text", "2 Fußnote(n) im exportierten Text ausgelassen"},
      {"uk", "1 anchored object(s) left out of the exported text", "Пропущено прив’язаних об’єктів в експортованому тексті: 1"},
      {"ar", "1 table(s) written as tab-separated text", "كُتب 1 جدول نصًا مفصولًا بعلامات الجدولة"},
      // What an e-book left out, one of a kind and several with the reason; what an IDML package
      // does not hold; a chapter's path before its warning as written.
      {"de", "1 graphic frame without its file was not written", "1 Grafikrahmen ohne seine Datei wurde nicht geschrieben"},
      {"uk", "4 links to pages were not written (no section holds the page's text; the text is kept)",
       "не записано посилань на сторінки: 4 (жоден розділ не містить тексту сторінки; текст збережено)"},
      {"ja", "2 unresolved cross-references were not written", "解決できない相互参照 2 個を書き出しませんでした"},
      {"it", "3 form fields were not written", "3 campi modulo non sono stati scritti"},
      {"de", "/tmp/ch1.quorvel: 2 pictures in table cells were not written",
       "/tmp/ch1.quorvel: 2 Bilder in Tabellenzellen wurden nicht geschrieben"},
      // A file's JSON that does not read as what it holds: where in its tree the fault is, as written.
      {"de", "not a Vantrel Design document: invalid type: integer `5`, expected a sequence at spreads[0].items",
       "kein Vantrel-Design-Dokument: ungültiger Typ: ganze Zahl 5, erwartet: eine Liste (an der Stelle spreads[0].items)"},
      {"uk", "invalid parameters for `library.open`: not a library: missing field `name` at items[0]",
       "це не бібліотека: бракує поля `name` (у місці items[0])"},
      {"de", "Library: invalid parameters for `library.open`: not a library: the file is not UTF-8 text",
       "Bibliothek: keine Bibliothek: die Datei ist kein UTF-8-Text"},
      // " at " before what reads as no place in a tree is part of the message.
      {"de", "/tmp/a at b.json: No such file or directory", "/tmp/a at b.json: Datei oder Verzeichnis nicht gefunden"},
      {"de", "Document Fonts: bitmap.otf: not an OpenType or TrueType font",
       "Ordner „Document Fonts“: bitmap.otf: keine OpenType- oder TrueType-Schrift"},
      // A swatch the document lacks: the names as written, the refusal and its advice translated.
      {"de", "invalid parameters for `object.fill`: swatch: no swatch named `crimson` (did you mean `Crimson`?); create one with `swatch.create` and use its returned name",
       "swatch: kein Farbfeld namens `crimson` (meinten Sie `Crimson`?); legen Sie eines mit `swatch.create` an und verwenden Sie den zurückgegebenen Namen"},
      {"uk", "invalid parameters for `object.stroke`: gapSwatch: no swatch named `Teal`; create one with `swatch.create` and use its returned name",
       "gapSwatch: немає зразка з назвою `Teal`; створіть його за допомогою `swatch.create` і використайте повернуту назву"},
      {"de", "Something no form knows", "Something no form knows"},
      {"de", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(chrome::shown_message(c.language, c.message), c.shown) << c.message;
  // As an Arabic line shows it, read from the right: the path whole and in its own order, then its
  // colon, then the reason.
  const std::string shown = chrome::shown_message("ar", "/tmp/none.idml: No such file or directory");
  EXPECT_TRUE(rtl::display_order(shown).ends_with(" :/tmp/none.idml")) << rtl::display_order(shown);
}

// A list of missing characters named by their codes, in Arabic: each code and its character isolated
// on their own, so that an Arabic letter stays beside its code (isolated as one list, the letters
// drifted towards the neighbouring codes); the "…" of the characters not named stands alone. In
// English the list is as written.
TEST(StatusBar, EachNamedCharacterIsIsolatedWithItsCode) {
  struct Case {
    const char* list;
    const char* isolated;
  };
  const Case cases[] = {
      {"U+062D \u062d", "\u2068U+062D \u062d\u2069"},
      {"U+062D \u062d, U+002C ,, U+062E \u062e",
       "\u2068U+062D \u062d\u2069, \u2068U+002C ,\u2069, \u2068U+062E \u062e\u2069"},
      {"U+062D \u062d, U+062E \u062e, \u2026", "\u2068U+062D \u062d\u2069, \u2068U+062E \u062e\u2069, \u2068\u2026\u2069"},
  };
  const std::string form = "{count} characters have no glyph in their fonts and are drawn as boxes (the text keeps them): ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    const std::string message = std::string("3") + form.substr(7) + c.list;
    const std::string arabic = chrome::shown_message("ar", message);
    EXPECT_TRUE(arabic.ends_with(c.isolated)) << arabic;
    EXPECT_NE(arabic.find("\u0644"), std::string::npos) << "translated: " << arabic;
    EXPECT_EQ(chrome::shown_message("", message), message);
  }
}

// An import's warnings, one a line as the alert lists them: each line a message of its own.
// What an IDML package leaves out reads in every language, each kind on its line: several kinds named
// on one line ("2 hyperlinks, 3 bookmarks and 1 button were not written") matched no form and stayed
// in English.
TEST(StatusBar, WhatAnIdmlPackageLeavesOutReadsInEveryLanguage) {
  Document doc = Document::new_(NewDocument{});
  doc.hyperlinks.push_back(Hyperlink{.id = 1, .name = "a", .source = ItemPlace{ItemId{1}}, .dest = HyperlinkDest::Url{"https://a"}});
  doc.hyperlinks.push_back(doc.hyperlinks.front());
  doc.bookmarks = {Bookmark("One", 0, {Bookmark("Two", 0)}), Bookmark("Three", 0)};
  Item button(ItemId{900}, doc.layers.front().id, Shape::rectangle, shapes::rectangle({0, 0, 10, 10}));
  button.button = ButtonAction{ButtonAction::GoToFirstPage{}};
  make_mut(doc.spreads.front()).items.push_back(share(std::move(button)));
  const std::vector<std::string> lines = idml::left_out(doc);
  ASSERT_EQ(lines.size(), 3u);
  for (const i18n::Language& language : i18n::languages()) {
    if (language.code.empty()) continue;
    for (const std::string& line : lines) {
      const std::string shown = chrome::shown_message(language.code, line);
      EXPECT_NE(shown, line) << language.code;
    }
  }
  EXPECT_EQ(chrome::shown_message("de", lines.back()), "1 Schaltfläche wurde nicht geschrieben");
}

TEST(StatusBar, AnAlertsLinesAreMessagesOfTheirOwn) {
  EXPECT_EQ(chrome::shown_lines("de", "Pictures in the RTF file were not imported.\nonly the first 40 rows were placed\n\nSomething"),
            "Bilder in der RTF-Datei wurden nicht importiert.\nnur die ersten 40 Zeilen wurden platziert\n\nSomething");
  EXPECT_EQ(chrome::shown_lines("de", ""), "");
}

// A file's warnings in the status line: each one in the interface language (the joined text matches
// no message of its own), a sentence's full stop followed by a space rather than "; ".
TEST(StatusBar, AFilesWarningsAreTranslatedOneByOne) {
  const json::Value warnings = params(
      R"({"warnings": ["Pictures in the RTF file were not imported.", "only the first 40 rows were placed", "", "Something"]})");
  const struct {
    const char* language;
    const char* status;
  } cases[] = {
      {"", "a.rtf: Pictures in the RTF file were not imported. only the first 40 rows were placed; Something"},
      {"de", "a.rtf: Bilder in der RTF-Datei wurden nicht importiert. nur die ersten 40 Zeilen wurden platziert; Something"},
  };
  for (const auto& c : cases) {
    Window w;
    w.app.ui_state.language = c.language;
    w.app.show_warnings("Import Warnings", "a.rtf", warnings, false);
    EXPECT_EQ(w.app.ui_state.status, c.status) << c.language;
    w.frames(2);
    EXPECT_EQ(w.bar_labels(), std::vector<std::string>{c.status}) << c.language;
  }
}

// The notices the interface composes from a form and a count or a name, as the bar draws them: the
// count decides the form where the noun's number changes, names (a printer, a file, a graphics
// device) are kept as written, a panel's or a file's refusal gets its reason translated, and a text
// the tables hold whole is not cut at its colon.
TEST(StatusBar, ComposedNoticesAreDrawnInTheInterfaceLanguage) {
  struct Case {
    std::string_view language, status, drawn;
  };
  const Case cases[] = {
      {"de", "Relinked 3", "Neu verknüpft: 3"},
      {"ar", "Relinked 3", "تمت إعادة الربط: 3"},
      {"de", "Sent 3 page(s) to the default printer", "3 Seite(n) an den Standarddrucker gesendet"},
      {"ar", "Sent 2 page(s) to Remote_Queue", "أرسلت 2 صفحة إلى \u2068Remote_Queue\u2069"},
      {"de", "Recovered 1 unsaved document from the last session.",
       "1 nicht gespeichertes Dokument aus der letzten Sitzung wiederhergestellt."},
      {"de", "Recovered 2 unsaved documents from the last session.",
       "2 nicht gespeicherte Dokumente aus der letzten Sitzung wiederhergestellt."},
      {"ar", "Recovered 2 unsaved documents from the last session.",
       "استعيدت مستندات غير محفوظة من الجلسة السابقة: 2."},
      {"de",
       "Graphics: switched from OpenGL to Software \u2014 the last start with OpenGL never showed a frame (set "
       "QV_GPU to choose).",
       "Grafik: von OpenGL zu Software gewechselt \u2014 der letzte Start mit OpenGL zeigte nie ein Bild (zur Auswahl "
       "QV_GPU setzen)."},
      {"de", "Book: no document open", "Buch: kein Dokument geöffnet"},
      {"ar", "Media: nothing selected", "الوسائط: لا شيء محدد"},
      {"de", "Load DTD: clipboard is empty", "DTD laden: die Zwischenablage ist leer"},
      {"ar", "cancelled", "ألغي"},
      {"de", "Import cancelled: the originating document has closed",
       "Import abgebrochen: Das Ausgangsdokument wurde geschlossen"},
      // A file's name before a refusal: the name as written, the reason translated, an unknown one kept.
      {"de", "Table.idml: clipboard is empty", "Table.idml: die Zwischenablage ist leer"},
      {"ar", "Media.png: unreadable header", "\u2068Media.png\u2069: unreadable header"},
      {"de", "Chinese: Simplified", "Chinesisch: Vereinfacht"},
      {"", "Relinked 3", "Relinked 3"},
  };
  Window w;
  for (const Case& c : cases) {
    w.app.ui_state.language = std::string(c.language);
    w.app.ui_state.status = std::string(c.status);
    w.frames(2);
    EXPECT_EQ(w.bar_labels(), std::vector<std::string>{std::string(c.drawn)}) << c.language << ": " << c.status;
  }
}

TEST(StatusBar, Labels) {
  struct Zoom {
    double zoom;
    const char* want;
  };
  for (const Zoom& z : {Zoom{1.0, "100.00% \u25be"}, Zoom{0.6666, "66.66% \u25be"}, Zoom{2.0, "200.00% \u25be"},
                        Zoom{0.125, "12.50% \u25be"}}) {
    EXPECT_EQ(chrome::zoom_label(z.zoom), z.want) << z.zoom;
  }
  struct Count {
    const char* lang;
    std::size_t errors;
    std::string want;
  };
  const Count counts[] = {
      {"", 0, "No errors \u25be"},
      {"", 1, "1 error \u25be"},
      {"", 2, "2 errors \u25be"},
      {"uk", 0, std::string(i18n::tr("uk", "No errors")) + " \u25be"},
      // Ukrainian takes the plural word even for one, in count_label's order: the word, ": ", the count.
      {"uk", 1, "\u041f\u043e\u043c\u0438\u043b\u043a\u0438: 1 \u25be"},
      {"uk", 3, "\u041f\u043e\u043c\u0438\u043b\u043a\u0438: 3 \u25be"},
  };
  for (const Count& c : counts) EXPECT_EQ(chrome::preflight_label(c.lang, c.errors), c.want) << c.lang << c.errors;
}

TEST(StatusBar, StepTargetsClamp) {
  using chrome::PageStep;
  struct Case {
    PageStep step;
    std::size_t current, count;
    std::optional<std::size_t> want;
  };
  const Case cases[] = {
      {PageStep::Previous, 0, 5, 0},  {PageStep::Previous, 3, 5, 2},       {PageStep::Next, 4, 5, 4},
      {PageStep::Next, 1, 5, 2},      {PageStep::First, 3, 5, 0},          {PageStep::Last, 0, 5, 4},
      {PageStep::Next, 9, 5, 4},      {PageStep::First, 0, 0, std::nullopt}, {PageStep::Last, 0, 0, std::nullopt},
      {PageStep::Next, 0, 0, std::nullopt}, {PageStep::Previous, 0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chrome::step_target(c.step, c.current, c.count), c.want)
        << static_cast<int>(c.step) << " from " << c.current << " of " << c.count;
  }
}

TEST(StatusBar, NoDocumentShowsOnlyTheMessage) {
  Window w;
  RecordingPainter rec;
  w.h.ctx().impl().widget_recorder = &rec;
  w.frames(1);
  w.h.ctx().impl().widget_recorder = nullptr;
  EXPECT_EQ(w.bar_labels(), std::vector<std::string>{""});
  const Rect screen = w.h.ctx().screen_rect();
  const Tokens t = Tokens::get_or_dark(w.h.ctx());
  bool fill = false, rule = false;
  for (const auto& op : rec.ops()) {
    if (const auto* r = std::get_if<RecordingPainter::RectOp>(&op)) {
      fill |= r->fill == t.panel && r->rect.min.y == screen.max.y - 17.0f && r->rect.max.y == screen.max.y &&
              r->rect.width() == screen.width();
    } else if (const auto* l = std::get_if<RecordingPainter::Line>(&op)) {
      rule |= l->stroke == Stroke{1.0f, t.divider} && l->a.y == screen.max.y - 16.5f && l->a.x == screen.min.x &&
              l->b.x == screen.max.x;
    }
  }
  EXPECT_TRUE(fill);
  EXPECT_TRUE(rule);

  w.app.ui_state.status = "no document is open";
  w.frames(2);
  EXPECT_EQ(w.bar_labels(), std::vector<std::string>{"no document is open"});
}

// The status line's message stays over the documents open when it came, and on the start screen;
// once a document is made or opened after it, it goes, unless it came in the same frame (the warnings
// of a file just opened).
TEST(StatusBar, AMessageDoesNotStandOverADocumentMadeAfterIt) {
  Window w;
  const auto shown = [&] {
    w.frames(2);
    return w.bar_labels().back();
  };
  w.app.ui_state.status = "letter.quorvel: No such file or directory";
  EXPECT_EQ(shown(), "letter.quorvel: No such file or directory") << "on the start screen";
  w.new_doc(1);
  EXPECT_EQ(w.app.ui_state.status, "") << "a document made after it";
  w.app.ui_state.status = "no page 9";
  EXPECT_EQ(shown(), "no page 9") << "the document it came with";
  w.run("file.new", "{}");
  w.app.ui_state.status = "new.quorvel: a font is missing";
  EXPECT_EQ(shown(), "new.quorvel: a font is missing") << "came with the document";
  w.run("file.activate", R"({"index": 0})");
  EXPECT_EQ(shown(), "new.quorvel: a font is missing") << "a document open before it";
  w.run("file.new", "{}");
  EXPECT_EQ(shown(), "") << "a third document, made after it";
  w.app.ui_state.status = "Couldn't write recovery data";
  for (int i = 0; i < 3; ++i) w.run("file.close", R"({"index": 0})");
  EXPECT_EQ(shown(), "Couldn't write recovery data") << "back on the start screen";
}

// A message met again in the frame a document is made is that document's, as a new one would be:
// the same refusal on the document just made, or the same warnings of a file opened again, stand
// over it, where the line had taken them for the message shown before and cleared it.
TEST(StatusBar, AMessageMetAgainWithANewDocumentStaysOverIt) {
  struct Case {
    const char* what;
    void (*put)(DesignApp&);
  };
  const Case cases[] = {
      {"a refusal", [](DesignApp& app) { (void)app.run("text.insert", params(R"({"text": "x"})")); }},
      {"an opened file's warnings",
       [](DesignApp& app) { app.show_warnings("Import Warnings", "a.idml", params(R"({"warnings": ["no fonts"]})"), false); }},
  };
  for (const Case& c : cases) {
    Window w;
    const auto shown = [&] {
      w.frames(2);
      return w.bar_labels().back();
    };
    w.new_doc(1);
    c.put(w.app);
    const std::string message = w.app.ui_state.status;
    ASSERT_FALSE(message.empty()) << c.what;
    EXPECT_EQ(shown(), chrome::shown_message("", message)) << c.what;
    w.run("file.new", "{}");
    c.put(w.app);
    EXPECT_EQ(shown(), chrome::shown_message("", message)) << c.what << ", met again with the next document";
    w.run("file.new", "{}");
    EXPECT_EQ(shown(), "") << c.what << ", with a document made after it";
  }
}

TEST(StatusBar, RowNavigationAndPageList) {
  Window w;
  w.new_doc(4);
  w.app.ui_state.status = "saved";
  w.frames(2);
  ASSERT_TRUE(w.app.view());
  EXPECT_EQ(w.bar_labels(), (std::vector<std::string>{chrome::zoom_label(w.app.view()->zoom), "First Spread", "Previous Spread", "1", "Next Spread",
                                                       "Last Spread", "[Basic] (working) \u25be", "No errors \u25be", "saved"}));
  ASSERT_EQ(w.page(), 0u);
  // On the first page Previous centres the first page again; Next moves on; on the last Next stays.
  struct Step {
    const char* button;
    std::size_t want;
  };
  for (const Step& s : {Step{"Previous Spread", 0}, Step{"Next Spread", 1}, Step{"Next Spread", 2}, Step{"Last Spread", 3},
                        Step{"Next Spread", 3}, Step{"Previous Spread", 2}, Step{"First Spread", 0}}) {
    ASSERT_TRUE(w.click(WidgetRole::Button, s.button)) << s.button;
    EXPECT_EQ(w.page(), s.want) << s.button;
  }
  // The field opens the list of all four pages; a page in it is centred and the list closes.
  ASSERT_TRUE(w.click(WidgetRole::Button, "1"));
  for (const char* label : {"1", "2", "3", "4"}) EXPECT_TRUE(w.find(WidgetRole::MenuItem, label)) << label;
  ASSERT_TRUE(w.click(WidgetRole::MenuItem, "3"));
  EXPECT_EQ(w.page(), 2u);
  EXPECT_FALSE(w.find(WidgetRole::MenuItem, "1"));
  EXPECT_TRUE(w.find(WidgetRole::Button, "3"));
  // A second click on the field closes the list it opened.
  ASSERT_TRUE(w.click(WidgetRole::Button, "3"));
  EXPECT_TRUE(w.find(WidgetRole::MenuItem, "4"));
  ASSERT_TRUE(w.click(WidgetRole::Button, "3"));
  EXPECT_FALSE(w.find(WidgetRole::MenuItem, "4"));
}

TEST(StatusBar, ZoomMenuAndAFailedCommand) {
  Window w;
  w.new_doc(2);
  ASSERT_TRUE(w.app.view());
  ASSERT_TRUE(w.click(WidgetRole::MenuItem, chrome::zoom_label(w.app.view()->zoom)));
  std::vector<std::string> entries;
  for (const WidgetRecord& r : w.h.widgets()) {
    if (r.role == WidgetRole::MenuItem && r.label.ends_with("%")) entries.push_back(r.label);
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"5%", "12.5%", "25%", "50%", "75%", "100%", "200%", "400%", "800%", "1600%"}));
  // The menu opens above the bar, inside the window.
  const auto top = w.find(WidgetRole::MenuItem, "5%");
  ASSERT_TRUE(top);
  EXPECT_GE(top->rect.min.y, w.h.ctx().screen_rect().min.y);
  EXPECT_LT(w.find(WidgetRole::MenuItem, "1600%")->rect.max.y, w.h.ctx().screen_rect().max.y - chrome::kStatusBarHeight);
  ASSERT_TRUE(w.click(WidgetRole::MenuItem, "200%"));
  ASSERT_TRUE(w.app.view());
  EXPECT_EQ(w.app.view()->zoom, 2.0);
  EXPECT_TRUE(w.find(WidgetRole::MenuItem, "200.00% \u25be"));
  EXPECT_FALSE(w.find(WidgetRole::MenuItem, "5%")) << "the menu closed";

  // A failed command's error reaches the bar, without the command's name the state keeps for scripts.
  ASSERT_FALSE(w.app.run("layout.section", params(R"({"page": 99})")));
  w.frames(2);
  EXPECT_EQ(w.app.ui_state.status, "invalid parameters for `layout.section`: no page 99");
  EXPECT_EQ(w.bar_labels().back(), "no page 99");
}

TEST(StatusBar, PageNamesFollowAbsoluteNumbering) {
  Window w;
  w.new_doc(3);
  w.run("layout.section", R"({"page": 1, "startNumber": 5})");
  w.run("layout.section", R"({"page": 3, "style": "upperRoman", "prefix": "B-", "includePrefix": true, "startNumber": 1})");
  struct Case {
    bool absolute;
    std::vector<std::string> want;
  };
  for (const Case& c : {Case{false, {"5", "6", "B-I"}}, Case{true, {"1", "2", "3"}}}) {
    SCOPED_TRACE(c.absolute);
    w.session.prefs.absolute_page_numbers = c.absolute;
    w.frames(2);
    EXPECT_TRUE(w.find(WidgetRole::Button, c.want[0]));
    ASSERT_TRUE(w.click(WidgetRole::Button, c.want[0]));
    for (const std::string& label : c.want) EXPECT_TRUE(w.find(WidgetRole::MenuItem, label)) << label;
    ASSERT_TRUE(w.click(WidgetRole::MenuItem, c.want[2]));
    EXPECT_EQ(w.page(), 2u);
    EXPECT_TRUE(w.find(WidgetRole::Button, c.want[2]));
    ASSERT_TRUE(w.click(WidgetRole::Button, "First Spread"));
  }
}

TEST(StatusBar, PreflightDot) {
  struct Case {
    std::size_t errors;
    const char* lang;
    Color32 dot{};
  };
  const Case cases[] = {{0, "", Color32::from_rgb(60, 200, 90)},
                        {1, "", Color32::from_rgb(235, 50, 50)},
                        {2, "", Color32::from_rgb(235, 50, 50)},
                        {1, "uk", Color32::from_rgb(235, 50, 50)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errors);
    panels::set_preflight_check([n = c.errors](const panels::PreflightInput&, double) {
      std::vector<json::Value> problems(n, params(R"({"severity": "error"})"));
      problems.push_back(params(R"({"severity": "warning"})"));  // warnings are not counted
      return problems;
    });
    Window w;
    w.app.ui_state.language = c.lang;
    w.new_doc(1);
    RecordingPainter rec;
    w.h.ctx().impl().widget_recorder = &rec;
    w.frames(1);
    w.h.ctx().impl().widget_recorder = nullptr;
    int dots = 0;
    for (const auto& op : rec.ops()) {
      const auto* circle = std::get_if<RecordingPainter::Circle>(&op);
      if (circle != nullptr && circle->radius == 4.0f) dots += circle->fill == c.dot;
    }
    EXPECT_EQ(dots, 1);
    EXPECT_TRUE(w.find(WidgetRole::Label, chrome::preflight_label(c.lang, c.errors)));
  }
  panels::set_preflight_check({});
}

TEST(StatusBar, NoPagesAndManyPages) {
  // A document whose pages are all gone: the four buttons do nothing and the field is empty.
  Window empty;
  empty.new_doc(1);
  std::shared_ptr<Document> bare = std::make_shared<Document>(*empty.session.docs[0].document);
  for (Shared<Spread>& spread : bare->spreads) make_mut(spread).pages.clear();
  empty.session.docs[0].document = bare;
  ++empty.session.docs[0].revision;
  empty.frames(2);
  for (const char* button : {"First Spread", "Previous Spread", "Next Spread", "Last Spread"}) {
    ASSERT_TRUE(empty.click(WidgetRole::Button, button)) << button;
  }
  ASSERT_TRUE(empty.click(WidgetRole::Button, ""));
  EXPECT_FALSE(empty.find(WidgetRole::MenuItem, "1"));

  // A thousand pages: the list is at most 300 points tall and lays out only the rows in view.
  Window many({1440.0f, 900.0f});
  many.new_doc(1000);
  ASSERT_TRUE(many.click(WidgetRole::Button, "1"));
  std::size_t rows = 0;
  float top = 1e9f, bottom = -1e9f;
  for (const WidgetRecord& r : many.h.widgets()) {
    if (r.role != WidgetRole::MenuItem || r.label.empty() || !std::isdigit(static_cast<unsigned char>(r.label[0]))) continue;
    ++rows;
    top = std::min(top, r.rect.min.y);
    bottom = std::max(bottom, r.rect.max.y);
  }
  EXPECT_GT(rows, 5u);
  EXPECT_LT(rows, 40u);
  EXPECT_LE(bottom - top, 300.0f + 30.0f);
  ASSERT_TRUE(many.click(WidgetRole::MenuItem, "2"));
  EXPECT_EQ(many.page(), 1u);
  ASSERT_TRUE(many.click(WidgetRole::Button, "Last Spread"));
  EXPECT_EQ(many.page(), 999u);
  EXPECT_TRUE(many.find(WidgetRole::Button, "1000"));
}

}  // namespace status_bar_test
}  // namespace qv::ui
