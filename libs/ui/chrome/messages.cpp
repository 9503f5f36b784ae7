// The status bar's and the alerts' messages in the interface language (messages.hpp): the forms the
// engine's errors and the interface's notices are made from, matched piece by piece.
#include "ui/chrome/messages.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "kit/i18n.hpp"

namespace qv::ui::chrome {

namespace {

// The forms, most specific first. A placeholder matches the shortest text up to the literal after it
// (the rest of the message for the last one). {reason} holds a message of its own and is shown
// translated; every other placeholder is shown as written. {location} is where in a JSON tree a read
// failed ("entries[0].name"): it ends the message, so the text before it runs to its last " at ".
struct MessageForm {
  std::string_view form;
  // The engine's wording for a script or the control channel, which names the command it ran
  // (`file.place`): a person is shown the reason alone, in their language.
  bool reason_alone = false;
};
constexpr MessageForm kMessageForms[] = {
    // The engine's errors (EngineError::message).
    {"unknown command `{command}`"},
    {"command `{command}` is not available right now: {reason}", true},
    {"invalid parameters for `{command}`: {reason}", true},
    {"internal error in `{command}` (the document was kept as it was): {reason}"},
    // The interface's notices and the prefixes it puts before a failure.
    {"Couldn't write recovery data: {reason}"},
    {"Convert Shape: {reason}"},
    {"Notes: {reason}"},
    {"User Dictionary: {reason}"},
    {"Color Settings: {reason}"},
    {"Media: {reason}"},
    {"Scripts: {reason}"},
    {"Glyphs: {reason}"},
    {"Table: {reason}"},
    {"Book: {reason}"},
    {"Object States: {reason}"},
    {"Library: {reason}"},
    {"Conditional Text: {reason}"},
    {"Hyperlinks: {reason}"},
    {"Buttons: {reason}"},
    {"Load DTD: {reason}"},
    {"Import XML: {reason}"},
    // What a file that could not be read as a document, a package or an archive is refused with.
    {"not a Vantrel Design document: {reason}"},
    {"document is from a newer Vantrel Design (format {count}); please update"},
    {"not an IDML package: {reason}"},
    {"IDML part {name}: {reason}"},
    {"invalid IDML document: {reason}"},
    {"invalid Zip archive: {reason}"},
    {"unsupported Zip archive: {reason}"},
    {"Zip archive over a limit: {reason}"},
    {"the ZIP reading library could not be opened: {reason}"},
    {"not a library: {reason}"},
    // Refusals that name a parameter the command was given (or not given). A parameter between
    // backticks never holds one, so "`a` or `b` required" does not fit the form of one.
    {"`{parameter}` or `{other}` required"},
    {"`{parameter}` required"},
    {"missing `{parameter}` (document has never been saved)"},
    {"missing `{parameter}` or `{other}`"},
    {"missing `{parameter}`"},
    {"give `{parameter}` or `{other}`"},
    {"give `{parameter}` or select a frame"},
    {"give `{parameter}`"},
    {"select an object or give `{parameter}`"},
    {"no recovery folder (give `{parameter}`)"},
    {"`{parameter}` must be an integer"},
    {"`{parameter}` must be a non-negative integer"},
    {"`{parameter}` must be a finite number"},
    {"`{parameter}` must be a number"},
    {"`{parameter}` must be a string"},
    // Names the document does not hold.
    {"no paragraph style `{name}`"},
    {"no character style `{name}`"},
    {"no object style `{name}`"},
    {"no table style `{name}`"},
    {"no cell style `{name}`"},
    {"no style `{name}`"},
    // What a command given a swatch the document lacks says, with the name it may have meant.
    {"no swatch named `{name}` (did you mean `{other}`?); create one with `swatch.create` and use its returned name"},
    {"no swatch named `{name}`; create one with `swatch.create` and use its returned name"},
    {"no swatch named `{name}`"},
    {"no swatch `{name}`"},
    {"no color group `{name}`"},
    {"no cross-reference format `{name}`"},
    {"no preset `{name}`"},
    // A book's chapters, named by their paths.
    {"chapter {path} is open; close it before updating the book"},
    {"chapter {path} is not a regular file"},
    {"chapter {path} has no parent folder"},
    {"{path} has no parent folder"},
    // Refusals of an export or a print, shown in their dialogs as well as in the bar.
    {"page {number} does not exist"},
    {"bad page range `{range}`"},
    {"too many pages selected ({count}; at most {limit})"},
    {"PDF writer error: {reason}"},
    {"{name} writer error: {reason}"},
    {"unknown type `{name}` (saddleStitch, twoUpConsecutive)"},
    {"bad page {value}"},
    {"unknown standard `{name}` (none, x4, a2b)"},
    {"unknown pageLayout `{name}`"},
    {"unknown view `{name}` (fitPage, fitWidth, actual)"},
    {"unknown format `{name}` (txt, rtf, tagged)"},
    // What placing a PDF page refuses.
    {"the PDF has {count} page(s)"},
    {"unknown pdfCrop `{name}` (crop, trim, bleed, art, media)"},
    {"no story {number}"},
    {"`{command}` gave no base64 to write"},
    {"`{command}` gave no text or base64 to write"},
    // What an export could not hold, one line each of its warnings.
    {"{count} hyperlinks were not written (a script address, no address, or a page left out)"},
    {"{count} frame on a parent page was not written (a reflowing book has no pages to repeat parent-page items on)"},
    {"{count} frames on parent pages were not written (a reflowing book has no pages to repeat parent-page items on)"},
    {"{count} hidden frame was not written"},
    {"{count} hidden frames were not written"},
    {"{count} frame outside the exported articles was not written"},
    {"{count} frames outside the exported articles were not written"},
    // What an e-book could not hold, kind by kind (one of a kind is a whole message, below).
    {"{count} graphic frames without their files were not written"},
    {"{count} pictures that reading systems cannot show were not written (no PNG could be made of them)"},
    {"{count} hyperlinks without an address were not written (the text is kept)"},
    {"{count} hyperlinks to scripts were not written (the text is kept)"},
    {"{count} links to pages were not written (no section holds the page's text; the text is kept)"},
    {"{count} anchored objects were not written (only pictures can stand in the text of a book)"},
    {"{count} unresolved cross-references were not written"},
    {"{count} page numbers of cross-references were not written (a reflowing book has no pages)"},
    {"{count} page numbers of cross-references were not written (the target is set on no page)"},
    {"{count} vertical justifications of table cells were not written (the text is set at the top)"},
    {"{count} notes nested too deeply were not written"},
    {"{count} tables nested too deeply were not written"},
    {"{count} pictures in table cells were not written"},
    {"{count} shapes were not written"},
    {"{count} effects other than drop shadows were not written"},
    {"{count} frame fills or strokes without a plain colour were not written"},
    {"{count} frame stroke details were not written (CSS draws no dash lengths, gap colours, patterned lines or bevelled corners)"},
    {"{count} looks of threaded frames after the first were not written (a story's section takes its first frame's look)"},
    // What an IDML package does not hold, when the export names one kind only.
    {"{count} hyperlinks were not written"},
    {"{count} bookmarks were not written"},
    {"{count} form fields were not written"},
    {"{count} buttons were not written"},
    {"{count} alternative texts were not written"},
    {"{count} endnotes were not written"},
    {"{count} editorial notes were not written"},
    {"{count} text variables were not written"},
    {"{count} text colours were not written"},
    {"1 character has no glyph in its font and is drawn as a box (the text keeps it): {characters}"},
    {"{count} characters have no glyph in their fonts and are drawn as boxes (the text keeps them): {characters}"},
    {"font `{name}` has no glyph for 1 character ({characters}): drawn as missing-glyph boxes, the text kept"},
    {"font `{name}` has no glyph for {count} characters ({characters}): drawn as missing-glyph boxes, the text kept"},
    {"font `{name}` could not be embedded and has no glyph for 1 character ({characters}): drawn as the outline of its missing glyph, not as text"},
    {"font `{name}` could not be embedded and has no glyph for {count} characters ({characters}): drawn as the outline of its missing glyph, not as text"},
    {"1 character drawn into an image has no glyph in its font and shows as a box there: {characters}"},
    {"{count} characters drawn into images have no glyph in their fonts and show as boxes there: {characters}"},
    {"transparency flattened: {count} region(s) rasterised"},
    {"{count} spread(s) or object(s) with transparency exported as vectors (too large, not finite, or showing placed SVG artwork)"},
    {"{count} object(s) with soft effects (shadows, glows, feathers, bevels) or knockout groups exported as images"},
    {"{count} object(s) with soft effects exported without them"},
    {"{count} object(s) marked to be rasterized could not be drawn as images and were exported as they are"},
    {"{count} placed PDF(s) with hidden layers exported as images"},
    {"{count} footnote(s) left out of the exported text"},
    {"{count} endnote(s) left out of the exported text"},
    {"{count} anchored object(s) left out of the exported text"},
    {"{count} table(s) written as tab-separated text"},
    // What the preflight found, as its panel lists it (the whole ones are below).
    {"Missing link: {name}"},
    {"{name}: effective {value} ppi (< {limit})"},
    {"Overset text: {count} characters"},
    {"Missing font: {name}"},
    {"Missing glyphs in {name}: {characters} and {count} more"},
    {"Missing glyphs in {name}: {characters}"},
    {"RGB swatch in a print document: {name}"},
    {"Arabic justification policy `{name}` is preserved; vendor-specific Naskh/Arabic algorithms are not implemented"},
    {"Mojikumi `{name}` is preserved, but its spacing table is not applied"},
    {"Diacritic preset `{name}` is preserved; font OpenType anchors and explicit offsets are used"},
    {"Unknown positional form `{name}` is preserved but not applied"},
    // What a Word import left out of an element it does not read.
    {"Text inside the Word file's \"{name}\" elements was not imported."},
    {"link `{name}` was left out: `{scheme}:` addresses are not exported"},
    {"font `{name}` could not be embedded; its text was drawn as outlines"},
    {"gradient '{name}': mixed color spaces converted to RGB (colour appearance and separations may change)"},
    // An image named with the file it was linked to before the one named without.
    {"image `{name}` is missing ({path}) and was skipped"},
    {"image `{name}` is missing and was skipped"},
    {"image `{name}` could not be decoded and was skipped"},
    // What a standard's file left out, and what its check found (each finding with the pages it is on;
    // the plural first, since "on page" begins "on pages").
    {"PDF/X-4: {reason}"},
    {"PDF/A: {reason}"},
    {"{reason} on pages {pages}: under a CMYK output intent RGB needs an ICC profile"},
    {"{reason} on page {pages}: under a CMYK output intent RGB needs an ICC profile"},
    {"an RGB image (object {number}, {width} \u00d7 {height} px)"},
    {"the print spooler is not available: {reason}"},
    {"the print job could not be sent to the spooler: {reason}"},
    {"Packaged {count} files into {path}"},
    {"Relinked {count}"},
    // The default printer's form first: the other would take its words for a printer's name.
    {"Sent {pages} page(s) to the default printer"},
    {"Sent {pages} page(s) to {name}"},
    // The count decides the noun's number, so each has its own form.
    {"Recovered {count} unsaved document from the last session."},
    {"Recovered {count} unsaved documents from the last session."},
    {"Graphics: switched from {from} to {to} \u2014 the last start with {from} never showed a frame (set {variable} to choose)."},
    {"{name}: import cancelled while a dialog is open; choose the file again"},
    {"{name}: {count} step(s) done"},
    // The Find/Change dialog's tally.
    {"{count} changed"},
    {"{count} found"},
    {"{count} match(es)"},
    {"{count} replacement(s) made"},
    // Values a command's parameters or a file's JSON could not be read as: what was found and what was
    // expected are shown in words (kNotations). Where in a file's tree the value stands comes last, so
    // its form comes first: the forms below would take it for a part of what was expected.
    {"{reason} at {location}"},
    {"unknown variant `{name}`, there are no variants"},
    {"unknown variant `{name}`, expected {list}"},
    {"invalid type: {found}, expected {expected}"},
    {"invalid value: {found}, expected {expected}"},
    {"invalid length {count}, expected {expected}"},
    {"missing field `{parameter}`"},
    {"duplicate field `{parameter}`"},
    {"bad `{parameter}`: {value}"},
    // A DTD or an XML file refused by Load DTD, Import XML and Validate.
    {"parameter entities expand past {count} MiB"},
    {"unexpected `{token}` in a content model"},
    {"unexpected `{token}` after the content model"},
    {"groups nested deeper than {count}"},
    {"DTD text larger than {count} MiB"},
    {"<!ELEMENT {name}>: {reason}"},
    {"not well-formed XML: {reason}"},
    {"bad reference `&{name};`"},
    {"XML error at {offset}: {reason}"},
    {"attribute {name} has no \"=\""},
    {"attribute {name} has no quoted value"},
    {"attribute {name} has no closing quote"},
    {"\"<\" in the value of attribute {name}"},
    {"end tag </{name}> does not match the start tag <{other}>"},
    // Text import: a Word, RTF, Excel or text file that is not read, and what it found wrong.
    {"unsupported text file: {name} (save it as .docx or .rtf)"},
    {"unsupported text file: {name} (save it as .xlsx)"},
    {"unsupported text file: {reason}"},
    {"can't read the file: {reason}"},
    {"end tag </{name}> with no element open"},
    {"the XML ends inside <{name}>"},
    {"{name} is larger than 64 MiB uncompressed"},
    {"{name} is damaged ({reason})"},
    {"{name} is not UTF-8 text"},
    {"groups nest more than {count} deep"},
    {"the sheet's cells hold more than {count} MiB of text"},
    {"no worksheet \"{name}\""},
    {"worksheet \"{name}\" has no file"},
    {"the sheet has {count} columns; the limit is {limit}"},
    {"the sheet has {count} data rows; the limit is {limit}"},
    {"no {name} (not an Excel workbook)"},
    // What an opening left out, one line each of its warnings: assets, and the fonts of the
    // document's own font folder, each named by its file.
    {"asset {number} ({name}) could not be read"},
    {"Document Fonts: {reason}"},
    {"the folder holds more than {count} font files"},
    {"the folder's fonts would pass {size}"},
    {"the file could not be read: {reason}"},
    {"the file is larger than {size}"},
    {"the file holds more than {count} faces"},
    {"face {number}: {reason}"},
    // What an import left out, one line each of its warnings.
    {"only the first {count} columns were placed"},
    {"only the first {count} rows were placed"},
    {"{count} formatting tag(s) not kept"},
    // What an import was refused for.
    {"the Word file has more than {count} distinct paragraph formats; the limit is {limit}"},
    {"the Word file has more than {count} distinct character formats; the limit is {limit}"},
    // A package's or an archive's faults. A member is named as the archive lists it.
    {"unexpected mimetype `{name}`"},
    {"designmap root is <{name}>"},
    // The parts a package lacks, given as the likely reason it holds no spread.
    {"document has no spreads ({reason})"},
    {"{name}: listed in designmap.xml but missing from the package; its contents were not imported"},
    {"member \"{name}\" is shorter than it declares"},
    {"member \"{name}\" holds more than it declares"},
    {"member \"{name}\" declares {count} bytes, more than the {limit} a member may hold"},
    {"member \"{name}\" declares {count} bytes, more than its {limit} stored bytes hold"},
    {"member \"{name}\" declares {count} bytes, more than its {limit} compressed bytes can give"},
    {"member \"{name}\" would bring what the archive unpacks to past {count} bytes"},
    {"it lists {count} members, more than the {limit} read"},
    // An archive too large to write without the 64-bit extension (a package or an EPUB).
    {"more than {count} members cannot be written without ZIP64"},
    {"a member name of {count} bytes is longer than 65535"},
    {"member \"{name}\" of {count} bytes cannot be written without ZIP64 (at most {limit})"},
    {"member \"{name}\" would start at byte {count}, past what an archive without ZIP64 can address"},
    {"member \"{name}\" has a name or extra field longer than 65535 bytes"},
    {"member \"{name}\" cannot be copied without ZIP64"},
    {"member \"{name}\" cannot be copied as it lies"},
    {"the directory would start at byte {count}, past what an archive without ZIP64 can address"},
    {"a directory of {count} bytes cannot be written without ZIP64"},
    {"cannot decode input using UTF-8: invalid sequence at byte {offset}"},
    {"malformed reference &{name};"},
    // Where a JSON text broke.
    {"{reason} at line {line} column {column}"},
    // What Validate finds, each after the element's path ("{name}: {reason}" below). An element with
    // no children says so in words, which its own form translates.
    {"`{name}` isn't declared in the DTD"},
    {"`{name}` should be empty"},
    {"`{name}` isn't allowed in `{other}`"},
    {"`{name}` can't contain text"},
    {"`{name}` has content too complex to check against the DTD"},
    {"`{name}` contains nothing; the DTD asks for {model}"},
    {"`{name}` contains {children}; the DTD asks for {model}"},
    {"`{name}` is missing the required attribute `{attribute}`"},
    // Last: a file's or a script's name before a refusal or an import's warnings. The name is shown as
    // written and the reason looked up.
    {"{name}: {reason}"},
};
// What the last form takes for its name is a file's or a script's own name (message_names): a form
// added after it would be taken for it.
static_assert(std::end(kMessageForms)[-1].form == std::string_view("{name}: {reason}"));

// Whole messages the engine and the interface show as they stand, and the reasons they give most.
struct WholeMessage {
  std::string_view text;
};
constexpr WholeMessage kWholeMessages[] = {
    {"no active document"},
    {"no document open"},
    {"nothing selected"},
    {"clipboard is empty"},
    {"nothing to change"},
    {"select a text frame or place the cursor in text"},
    {"PDF import cancelled: the originating document has closed"},
    {"Import cancelled: the originating document has closed"},
    // An export superseded by a later one to the same file.
    {"cancelled"},
    {"stopped"},
    {"nothing to export (no pages selected)"},
    {"the file came out empty"},
    {"no composition cache"},
    {"unknown format"},
    {"edit text or select a text frame"},
    {"no page could be rendered"},
    {"`flatten`: high|medium|low or 36\u20131200 ppi"},
    {"1 hyperlink was not written (a script address, no address, or a page left out)"},
    {"no writer"},
    // What a PDF export could not write as asked: its edits of the finished file, placed files, colours.
    {"the transparency blend space couldn't be set"},
    {"the PDF view options couldn't be set"},
    {"page timings couldn't be set"},
    {"page transitions couldn't be added to this PDF"},
    {"form fields and media were left out"},
    {"form fields and media couldn't be added to this PDF"},
    {"the output intent couldn't be added"},
    {"overprint is not exported yet"},
    {"CMYK colours were converted to RGB (no CMYK output intent profile is available yet)"},
    {"converted to RGB (a CMYK TIFF that is planar, has premultiplied alpha, uses other inks or is over 256 MiB)"},
    {"can't read the placed PDF"},
    {"a PDF 1.7 placed in a PDF 1.6 file, embedded as PDF 1.6"},
    {"placed PDF drawn as an image for PDF/A"},
    {"can't read the placed SVG"},
    {"parts of the placed SVG could not be drawn"},
    // What the check of a PDF/X-4 file finds.
    {"the PDF version must be 1.6 or lower"},
    {"no PDF/X output intent"},
    {"the output intent has no destination profile"},
    {"the document information doesn't name PDF/X-4"},
    {"the XMP metadata doesn't name PDF/X-4"},
    {"an image asks for interpolation"},
    {"the file is encrypted"},
    {"every page needs a trim box"},
    {"Type 3 fonts aren't allowed"},
    {"the file couldn't be read to check its colour spaces"},
    {"an RGB inline image"},
    {"RGB fills or strokes"},
    {"a transparency group blending in RGB"},
    {"RGB gradients"},
    {"no document"},
    {"no such page"},
    {"`scale` must be a positive number"},
    {"not available yet"},
    {"the print job could not be sent to the spooler"},
    {"the print job was refused"},
    {"No matches"},
    {"Found"},
    {"Export a PDF, IDML or package to share \u2014 no cloud account needed."},
    // What a file's path is refused for ("{path}: {reason}"): the system's own texts and the checks
    // the engine makes before it reads or writes.
    {"No such file or directory"},
    {"Permission denied"},
    {"Is a directory"},
    {"Not a directory"},
    {"File exists"},
    {"No space left on device"},
    {"Read-only file system"},
    {"File name too long"},
    {"not a regular file"},
    {"failed to write whole buffer"},
    {"no changes since the last save"},
    // A book's or a library's file that does not read as one.
    {"`documents` must be an array of strings"},
    {"a book array holds at most 2 elements"},
    {"expected an object {documents, styleSource}"},
    {"no book open"},
    {"no library open"},
    {"not a file path"},
    {"too many levels of symbolic links"},
    {"unsupported or corrupt image"},
    {"the EPS has no bounding box"},
    {"can't read that PDF page"},
    {"no such spread"},
    {"output file has no parent directory"},
    {"the data file is larger than 256 MiB"},
    {"stream did not contain valid UTF-8"},
    {"the file is not UTF-8 text"},
    // A DTD's or an XML file's faults.
    {"mixed `,` and `|` in one group"},
    {"no element declarations"},
    {"`&` without `;`"},
    {"unbalanced end tag"},
    {"no root element"},
    {"text that is not UTF-8"},
    {"the input ends inside an element"},
    {"\"]]>\" in character data"},
    {"unexpected end of input in a tag"},
    {"malformed start tag: a name must follow \"<\""},
    {"nesting too deep"},
    {"expected \">\" after \"/\""},
    {"expected white space before an attribute"},
    {"malformed attribute name"},
    {"malformed end tag: a name must follow \"</\""},
    {"expected \">\" to end the end tag"},
    {"malformed processing instruction: a name must follow \"<?\""},
    {"unterminated processing instruction"},
    {"expected white space after the instruction's target"},
    {"an XML declaration is allowed only at the start"},
    {"unterminated comment"},
    {"a CDATA section outside the document element"},
    {"unterminated CDATA section"},
    {"a document type declaration after the document element"},
    {"unterminated document type declaration"},
    {"malformed markup after \"<!\""},
    // What an IDML import left out, and a font file refused.
    {"index topics were left out where their names would have taken more than 64 MiB in all"},
    {"only the first 1000 columns of a table were imported"},
    {"table rows past 100000 cells in all were left out"},
    {"some merged table cells were imported unmerged (too many merges)"},
    {"tables nested more than 64 deep were left out"},
    {"page items nested more than 64 deep in groups and frames were left out"},
    {"footnotes nested more than 64 deep were left out"},
    {"anchored objects holding text frames were left out (text frames can't be anchored yet); their text is kept as a story without a frame"},
    {"the file is not a regular file"},
    {"the file is empty"},
    {"the font has no family name"},
    {"no such face in the file"},
    {"not a font file, or a damaged one"},
    {"not an OpenType or TrueType font"},
    {"the font has no outlines"},
    // What an e-book or an IDML package could not hold, one of a kind (the forms above give more).
    {"1 graphic frame without its file was not written"},
    {"1 picture that reading systems cannot show was not written (no PNG could be made of them)"},
    {"1 hyperlink without an address was not written (the text is kept)"},
    {"1 hyperlink to a script was not written (the text is kept)"},
    {"1 link to a page was not written (no section holds the page's text; the text is kept)"},
    {"1 anchored object was not written (only pictures can stand in the text of a book)"},
    {"1 unresolved cross-reference was not written"},
    {"1 page number of a cross-reference was not written (a reflowing book has no pages)"},
    {"1 page number of a cross-reference was not written (the target is set on no page)"},
    {"1 vertical justification of a table cell was not written (the text is set at the top)"},
    {"1 note nested too deeply was not written"},
    {"1 table nested too deeply was not written"},
    {"1 picture in a table cell was not written"},
    {"1 shape was not written"},
    {"1 effect other than a drop shadow was not written"},
    {"1 frame fill or stroke without a plain colour was not written"},
    {"1 frame stroke detail was not written (CSS draws no dash lengths, gap colours, patterned lines or bevelled corners)"},
    {"1 look of a threaded frame after the first was not written (a story's section takes its first frame's look)"},
    {"1 hyperlink was not written"},
    {"1 bookmark was not written"},
    {"1 form field was not written"},
    {"1 button was not written"},
    {"1 alternative text was not written"},
    {"1 endnote was not written"},
    {"1 editorial note was not written"},
    {"1 text variable was not written"},
    {"1 text colour was not written"},
    // What the preflight found, whole.
    {"Empty text frame"},
    {"Missing graphic"},
    {"Paragraph Kashida width preset is preserved; automatic elongation uses the engine's bounded allocation"},
    // Text import's faults and warnings.
    {"no word/document.xml (not a Word document)"},
    {"no document body"},
    {"nested too deeply"},
    {"the XML part is too large"},
    {"not an RTF file"},
    {"legacy Word .doc (save it as .docx)"},
    {"no xl/workbook.xml (not an Excel workbook)"},
    {"the workbook has no sheets"},
    {"no workbook relationships"},
    {"the worksheet is empty"},
    {"Pictures in the RTF file were not imported."},
    {"Some formatting in the RTF file was not kept: the file has too many distinct formats."},
    {"Some formatting in the tagged text file was not kept: the file has too many distinct formats."},
    {"Images and drawings in the Word file were not imported (place them separately)."},
    {"Headers and footers in the Word file were not imported (put them on parent pages)."},
    {"List numbers and bullets in the Word file were not imported: the paragraphs are kept without them."},
    {"Comments in the Word file were not imported."},
    {"Equations in the Word file were not imported."},
    {"Footnotes and endnotes in table cells were not imported."},
    {"Notes referenced inside footnotes or endnotes were not imported (a note holds no notes)."},
    {"Ruby (readings set above the text) in the Word file was not imported: the base text is kept."},
    {"Symbols inserted from symbol fonts in the Word file were not imported."},
    {"some footnote references were left out: copying their footnotes again would have made the story too large"},
    {"characters reserved for the program's own markers (U+E000 to U+E1FF) were replaced with U+FFFD"},
    {"Text colours and highlighting in the Word file were not imported."},
    {"Hyperlinks in the Word file were not imported: their text is kept without the link."},
    {"Table cell fills (shading) in the Word file were not imported."},
    {"Tables inside table cells in the Word file were not imported."},
    {"Some merged table cells in the Word file were placed as separate cells: the table has too many merges."},
    {"Table border colours in the Word file were not imported: the borders are drawn in black."},
    {"Some table border styles in the Word file were placed as solid lines."},
    {"Text colours and highlighting in the RTF file were not imported."},
    {"Hyperlinks in the RTF file were not imported: their text is kept without the link."},
    {"Table cell fills (shading) in the RTF file were not imported."},
    {"Tables inside table cells in the RTF file were placed as text of their cell: a tab between cells, a line per row."},
    {"Some merged table cells in the RTF file were placed as separate cells: the table has too many merges."},
    {"Table border colours in the RTF file were not imported: the borders are drawn in black."},
    {"Some table border styles in the RTF file were placed as solid lines."},
    {"Some table rows in the RTF file were left out: its tables have too many cells."},
    {"Line spacing of at least a height in the RTF file was placed as exactly that height."},
    {"Line spacing of at least a height in the Word file was placed as exactly that height."},
    {"Some merged cells of the sheet were placed as separate cells: the sheet has too many merges."},
    // A package's or an archive's faults.
    {"missing designmap.xml"},
    {"document has no spreads"},
    {"a document holds at most 9,999 pages"},
    {"no central directory found"},
    {"inconsistent directory or member headers"},
    {"cut short"},
    {"CRC mismatch"},
    {"damaged compressed data"},
    {"archive spans several disks"},
    {"compression method not supported"},
    {"encrypted member"},
    {"members overlap"},
    {"member data runs into the directory"},
    {"too many end records"},
    {"member without a size"},
    {"specified file not found in archive"},
    {"i/o error"},
    {"unterminated reference"},
    {"undefined entity"},
    {"unexpected end of document"},
    {"empty document"},
    // What a JSON text broke on (before " at line {line} column {column}").
    {"expected value"},
    {"expected ident"},
    {"trailing characters"},
    {"trailing comma"},
    {"EOF while parsing a string"},
    {"EOF while parsing a list"},
    {"EOF while parsing an object"},
    {"EOF while parsing a value"},
    {"expected `,` or `]`"},
    {"expected `,` or `}`"},
    {"expected `:`"},
    {"key must be a string"},
    {"invalid escape"},
    {"invalid number"},
    {"number out of range"},
    {"lone surrogate in hex escape"},
    {"invalid unicode code point"},
    {"control character (\\u0000-\\u001F) found while parsing a string"},
    {"invalid JSON text"},
};

// How a JSON read names the value it found and the one it expected, and the words a person reads for
// them: "integer `7`" is "whole number 7", "u32" is "a whole number of 0 or more". The first that fits
// is taken; a placeholder keeps its value as written. What fits none is looked up as a message of its
// own (a command's own expected-text, "a stroke"), else shown as it is. The control channel's clients
// get the notation: only the interface shows the words.
struct Notation {
  std::string_view notation, words;
};
constexpr Notation kNotations[] = {
    // What was found.
    {"integer `{number}`", "whole number {number}"},
    {"floating point `{number}`", "number {number}"},
    {"string {text}", "text {text}"},
    {"boolean `{value}`", "yes/no value {value}"},
    {"null", "empty value"},
    {"sequence", "list"},
    {"map", "set of named values"},
    // What was expected.
    {"u8", "a whole number from 0 to 255"},
    {"u16", "a whole number from 0 to 65535"},
    {"u32", "a whole number of 0 or more"},
    {"u64", "a whole number of 0 or more"},
    {"usize", "a whole number of 0 or more"},
    {"i8", "a whole number from -128 to 127"},
    {"i16", "a whole number from -32768 to 32767"},
    {"i32", "a whole number"},
    {"i64", "a whole number"},
    {"isize", "a whole number"},
    {"f32", "a number"},
    {"f64", "a number"},
    {"a boolean", "true or false"},
    {"a string", "a text"},
    {"a sequence", "a list"},
    {"a map", "a set of named values"},
    {"an array of length {count}", "a list of {count} values"},
    {"a tuple of size {count}", "a list of {count} values"},
    {"1 element in sequence", "a list of one value"},
    {"{count} elements in sequence", "a list of {count} values"},
    {"fewer elements in array", "a shorter list"},
    {"string or map", "a text or a set of named values"},
    {"map with a single key", "a set of one named value"},
    {"unit", "no value"},
    {"variant identifier", "a name"},
    {"variant index 0 <= i < {count}", "a kind number below {count}"},
    {"internally tagged enum {name}", "a set of named values with its kind"},
    {"adjacently tagged enum {name}", "a set of named values with its kind"},
    // A record's type name is the program's own: a person reads what it is made of.
    {"struct {name} with 1 element", "a list of one value"},
    {"struct {name} with {count} elements", "a list of {count} values"},
    {"struct {name}", "a set of named values"},
    // The names an unknown one could have been.
    {"one of {names}", "one of {names}"},
    {"`{name}` or `{other}`", "`{name}` or `{other}`"},
};

// The placeholders of the forms whose values are a JSON read's notation, shown in words.
bool names_notation(std::string_view name) { return name == "{found}" || name == "{expected}" || name == "{list}"; }

// Whether `text` reads as a place in a JSON tree as a record's read names it: keys and positions,
// "spreads[3].items[7].fill.tint" or "[0].name". Anything else (a path with spaces, a sentence) is
// not one, so a message that merely holds " at " is left to its own form.
bool json_location(std::string_view text) {
  const auto key_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  };
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    if (text[at] == '[') {
      const std::size_t close = text.find(']', at);
      if (close == std::string_view::npos || close == at + 1) return false;
      for (std::size_t i = at + 1; i < close; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
      }
      at = close + 1;
    } else {
      if (!first) {
        if (text[at] != '.') return false;
        ++at;
      }
      const std::size_t start = at;
      while (at < text.size() && key_char(text[at])) ++at;
      if (at == start) return false;
    }
    first = false;
  }
  return !text.empty();
}

// A message's reasons nest (a prefix before an engine error before its reason): deeper than this the
// rest is shown as it is.
constexpr int kMaxDepth = 4;

struct Piece {
  std::string_view literal;  // the text before the placeholder (or the form's tail)
  std::string_view name;     // the placeholder's name with its braces; empty for the tail
};

// The form cut into literals and placeholders.
std::vector<Piece> pieces(std::string_view form) {
  std::vector<Piece> out;
  std::size_t at = 0;
  while (at <= form.size()) {
    const std::size_t open = form.find('{', at);
    const std::size_t close = open == std::string_view::npos ? open : form.find('}', open);
    if (close == std::string_view::npos) {
      out.push_back({form.substr(at), {}});
      break;
    }
    out.push_back({form.substr(at, open - at), form.substr(open, close + 1 - open)});
    at = close + 1;
  }
  return out;
}

struct Match {
  std::string_view name, value;
};

// The placeholders' values when the message fits the form.
std::optional<std::vector<Match>> fit(std::string_view form, std::string_view message) {
  const std::vector<Piece> ps = pieces(form);
  std::vector<Match> values;
  std::size_t at = 0;
  for (std::size_t i = 0; i < ps.size(); ++i) {
    const Piece& p = ps[i];
    if (!message.substr(at).starts_with(p.literal)) return std::nullopt;
    at += p.literal.size();
    if (p.name.empty()) return at == message.size() ? std::optional(values) : std::nullopt;
    const std::string_view next = i + 1 < ps.size() ? ps[i + 1].literal : std::string_view{};
    std::size_t end = message.size();
    // A placeholder followed by a literal takes the text up to its first occurrence (up to its last
    // when a {location} ends the form); one at the end of the form (its tail empty) takes the rest.
    const bool location_next = i + 3 == ps.size() && ps[i + 1].name == "{location}" && ps[i + 2].literal.empty();
    if (!next.empty()) {
      end = location_next ? message.rfind(next) : message.find(next, at);
      if (end == std::string_view::npos || end < at) return std::nullopt;
    } else if (i + 1 < ps.size() && !ps[i + 1].name.empty()) {
      return std::nullopt;  // two placeholders side by side cannot be told apart
    }
    if (end == at) return std::nullopt;  // an empty name or reason is not this form
    // A name between backticks holds none: "`a` or `b` required" is not "`{parameter}` required".
    if (p.literal.ends_with('`') && message.substr(at, end - at).find('`') != std::string_view::npos) {
      return std::nullopt;
    }
    if (p.name == "{location}" && !json_location(message.substr(at, end - at))) return std::nullopt;
    // A count is a number: "nothing found" is not a tally of "{count} found".
    if (p.name == "{count}" &&
        !std::ranges::all_of(message.substr(at, end - at), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    values.push_back({p.name, message.substr(at, end - at)});
    at = end;
  }
  return std::nullopt;
}

std::string shown(std::string_view language, std::string_view message, int depth);

// What a JSON read found or expected, in words.
std::string in_words(std::string_view language, std::string_view notation, int depth);

// A list of characters named by their code points ("U+062D ح, U+062E خ, …") with each
// code and its character isolated on their own: isolated as one, the list's right-to-left letters
// drifted away from their codes towards the neighbouring ones in a right-to-left line. A list
// without codes is isolated whole.
void append_isolated_characters(std::string& out, std::string_view list) {
  constexpr std::string_view kNext = ", U+", kRest = ", \u2026";
  // The "…" that stands for the characters not named ends the list, after a separator of its own.
  const std::size_t rest = list.ends_with(kRest) ? list.size() - kRest.size() : std::string_view::npos;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = std::min(list.find(kNext, start + 1), rest > start ? rest : std::string_view::npos);
    if (end == std::string_view::npos) end = list.size();
    out += "\u2068";
    out += list.substr(start, end - start);
    out += "\u2069";
    if (end == list.size()) break;
    out += ", ";
    start = end + 2;
  }
}

// The translated form filled piece by piece, so that a value holding braces of its own is never taken
// for a placeholder. In a right-to-left language a name or a path is isolated: it keeps its own order
// ("/tmp/a.idml" would otherwise show its first slash at its far end), and a name that begins the
// message does not turn the whole line left to right. Counts need no isolating.
std::string filled(std::string_view language, std::string_view form, const std::vector<Match>& values, int depth) {
  const bool isolate = i18n::right_to_left(language);
  std::string out;
  for (const Piece& p : pieces(form)) {
    out += p.literal;
    for (const Match& v : values) {
      if (v.name != p.name || p.name.empty()) continue;
      if (v.name == "{reason}") {
        out += shown(language, v.value, depth + 1);
      } else if (names_notation(v.name)) {
        out += in_words(language, v.value, depth + 1);
      } else if (isolate && v.name == "{characters}") {
        append_isolated_characters(out, v.value);
      } else if (isolate && !std::ranges::all_of(v.value, [](char c) { return c >= '0' && c <= '9'; })) {
        out += "\u2068";
        out += v.value;
        out += "\u2069";
      } else {
        out += v.value;
      }
      break;
    }
  }
  return out;
}

// The notation's entry, with the values of its placeholders.
std::optional<std::pair<const Notation*, std::vector<Match>>> notation_of(std::string_view notation) {
  for (const Notation& n : kNotations) {
    if (auto values = fit(n.notation, notation)) return std::pair(&n, std::move(*values));
  }
  return std::nullopt;
}

std::string in_words(std::string_view language, std::string_view notation, int depth) {
  const auto found = notation_of(notation);
  if (!found) return shown(language, notation, depth);
  const std::string_view phrase = found->first->words;
  return filled(language, i18n::tr(language, phrase), found->second, depth);
}

std::string shown(std::string_view language, std::string_view message, int depth) {
  for (const WholeMessage& m : kWholeMessages) {
    if (m.text == message) return std::string(i18n::tr(language, m.text));
  }
  // A message the tables hold whole is never cut at a colon by the forms below. A missing text comes
  // back as the very view it was given.
  if (const std::string_view whole = i18n::tr(language, message); whole.data() != message.data()) {
    return std::string(whole);
  }
  if (depth < kMaxDepth) {
    for (const MessageForm& f : kMessageForms) {
      const std::optional<std::vector<Match>> values = fit(f.form, message);
      if (!values) continue;
      if (f.reason_alone) {
        const auto reason = std::ranges::find(*values, std::string_view("{reason}"), &Match::name);
        if (reason != values->end() && !reason->value.empty()) return shown(language, reason->value, depth + 1);
      }
      return filled(language, i18n::tr(language, f.form), *values, depth);
    }
  }
  return std::string(i18n::tr(language, message));
}

// The texts looked up for a message (its reasons in turn), and the names the last form took.
struct Looked {
  std::vector<std::string> texts, names;
};

void texts_of(std::string_view message, int depth, Looked& out) {
  for (const WholeMessage& m : kWholeMessages) {
    if (m.text == message) {
      out.texts.emplace_back(message);
      return;
    }
  }
  if (depth < kMaxDepth) {
    for (const MessageForm& f : kMessageForms) {
      const std::optional<std::vector<Match>> values = fit(f.form, message);
      if (!values) continue;
      for (const Match& v : *values) {
        if (v.name == "{reason}") texts_of(v.value, depth + 1, out);
        if (!names_notation(v.name)) continue;
        if (const auto n = notation_of(v.value)) {
          out.texts.emplace_back(n->first->words);
        } else {
          texts_of(v.value, depth + 1, out);
        }
      }
      if (&f == &std::end(kMessageForms)[-1]) out.names.emplace_back(values->front().value);
      return;
    }
  }
  out.texts.emplace_back(message);
}

}  // namespace

std::string shown_lines(std::string_view language, std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (at > 0) out += '\n';
    out += shown_message(language, text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

std::vector<std::string> message_texts(std::string_view message) {
  Looked out;
  if (!message.empty()) texts_of(message, 0, out);
  return std::move(out.texts);
}

std::vector<std::string_view> notation_words() {
  std::vector<std::string_view> out;
  for (const Notation& n : kNotations) out.push_back(n.words);
  return out;
}

std::vector<std::string> message_names(std::string_view message) {
  Looked out;
  if (!message.empty()) texts_of(message, 0, out);
  return std::move(out.names);
}

std::string shown_message(std::string_view language, std::string_view message) {
  if (message.empty()) return {};
  return shown(language, message, 0);
}

}  // namespace qv::ui::chrome
