#pragma once
// The Hyperlinks and Bookmarks panels. Each lists what the active document holds (one row per
// hyperlink, or per top-level bookmark), in document order, and changes the document only through
// named commands: a hyperlink made from the selection to an address typed in the panel, a row's name
// going to its source (or, for a bookmark, the view going to its page), and a row's Delete.
//
// The listing command runs again only when the document changed: every change replaces the document
// whole, so the same document gives the same list, and one listing serves all its frames. Only the
// rows in view are drawn, so a frame's work does not grow with the document. Between frames the
// panels keep that listing and the typed address, in the toolkit's temporary memory. Interface thread
// only.
//
// The Hyperlinks panel lists the document's hyperlinks by name (a hover shows where each leads, a click
// selects its text or frame, Delete removes it), listed once per document version with only the rows in
// view drawn, under an address field whose text New links from the selected text or frames (a leading
// "mailto:" makes an e-mail link).
//
// The Bookmarks panel lists the document's top-level bookmarks, which become the PDF outline (a hover
// names the page by its section page name, a click brings the page into view, Delete removes the bookmark
// with what is nested below it), under New Bookmark for This Page, which bookmarks the page in view.
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "ui/command_context.hpp"

namespace qv::ui {
class Context;
}  // namespace qv::ui

namespace qv::ui::panels::interactive {

// The address field and New, then one row per hyperlink: its name (a click selects its text or
// frame, a hover shows where it leads) and Delete.
void hyperlinks(CommandContext app, Context& ui);

// New Bookmark for This Page (the page under the centre of the view, else the first), then one row
// per top-level bookmark: its name (a click brings its page into view, a hover names the page) and
// Delete. Nested bookmarks are not listed.
void bookmarks(DesignApp& app, Context& ui);

// What a hyperlink row's tooltip says of a destination as "hyperlink.list" gives it: the address of a
// "url", "mailto:" and the address of an "email", the form "Page {page}" in LANGUAGE with the page
// counted from 1 of a "page"; anything else as compact JSON ("null" for none).
std::string destination_text(const json::Value* dest, std::string_view language);

// The arguments of "hyperlink.create" for the typed address: {"email"} with the text after a leading
// "mailto:" (exactly so, in lower case), else {"url"} with the text as typed.
json::Value new_link_args(const std::string& address);

}  // namespace qv::ui::panels::interactive
