#pragma once
// Tagged text: the reader, the test that picks it, its decoding, and the writer of a story as tagged
// text.
#include <cstdint>
#include <string>
#include <string_view>

#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "textimport/export.hpp"
#include "textimport/import.hpp"

namespace qv::textimport::tagged {

// The story as tagged text: the "<ASCII-WIN>" header, a colour table of the swatches the text and
// its styles name, the destinations of the story's hyperlinks to web and e-mail addresses, the
// definitions of the styles the story uses (with their parents), each paragraph's style, each run's
// character style and font, style, size, colour and tint, tracking, baseline shift, underline,
// strikethrough and case overrides, each such hyperlink where its text starts, every character
// outside printable ASCII as a code tag. A colour that is not one swatch colour (a gradient, no
// fill, a swatch the document lacks) is not written; `colours_left_out`, when given, is set to the
// number of distinct such colours (swatch and tint) of the written text. A hyperlink to a page is not
// written.
// A table is written as text, as RTF writes it: cells by tabs, rows by forced line breaks. The
// characters that stand for other objects are left out, page numbers written "#", a cross-reference
// written as its shown text, a text variable as its text where the document gives it one without a
// page (else left out). A paragraph's list label stands as text before the paragraph's own, followed
// by a tab.
std::string tagged_text(const Document& document, const Story& story, const exports::Shown& shown = {},
                        std::size_t* colours_left_out = nullptr);

// The bytes as text for the tagged-text reader: UTF-16 after its byte-order mark (either order),
// else UTF-8 with leading byte-order marks dropped, bad sequences made U+FFFD.
std::string decode(std::string_view bytes);
// Whether the bytes begin, after white space, with a tagged-text header ("<ASCII-", "<UNICODE-" or
// "<ANSI-").
bool is_tagged(std::string_view bytes);

// Reads tagged text into one story: paragraph and character style names (in order of first
// appearance; the built-in "[Basic Paragraph]" and "[None]" never), each with what its definition
// gives (parent, and the attributes the writer defines), and the font family, font style, size,
// tracking, baseline shift, underline, strikethrough and case overrides (a value that does not read
// ends the override; a size must be positive). Every other formatting tag is dropped and counted in
// one warning; past kMaxDistinctFormats distinct formats a run takes its style's look (named). Code tags
// ("<0x00E9>", surrogate pairs as two) give their characters: the five breaks end their paragraph,
// the program's other marker characters become U+FFFD. Never fails.
Imported import(std::string_view bytes);

// Distinct formats kept: a distinct one holds every attribute's slot (a kilobyte or two), so past this
// many a file of a few megabytes would take gigabytes. A run of a format beyond them takes its
// style's own look.
inline constexpr std::size_t kMaxDistinctFormats = 100'000;
inline constexpr std::string_view kFormatsWarning =
    "Some formatting in the tagged text file was not kept: the file has too many distinct formats.";

// The warning for `count` formatting tags that were dropped.
std::string not_kept_warning(std::uint64_t count);

}  // namespace qv::textimport::tagged
