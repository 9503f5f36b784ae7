#pragma once
// The Buttons and Forms panel: what the first selected object does when it is released in an
// interactive PDF ("On Release", with the address of a go-to-URL button or the page of a go-to-page
// button), and the form field it stands for (its kind, name, default value or default state,
// choices, and the Required and Multiline flags). The panel shows the first selected object and every
// change goes through a named command on the whole selection ("button.set", "form.set",
// "form.clear").
//
// It reads the object from the document, once per change of the document or of the selection, so a
// frame's work does not grow with the document. Between frames it keeps only that reading, the
// address being typed for an object and the texts of its form fields being edited, in the toolkit's
// temporary memory. Interface thread only.
//
// The Buttons and Forms panel shows the first selected object's action on release in interactive PDF
// (none, next, previous, first or last page, a page, whose number is typed or dragged within the
// document's pages, or an address typed into its field) and its form field (text field, check box, combo
// box, list box or signature, with its name, default value or Checked by default, the choices typed as one
// text separated by commas, Required and, for a text field, Multiline); every change goes to the whole
// selection, the texts of a field when one of its text boxes is left.
#include <string>
#include <string_view>
#include <vector>
#include "ui/command_context.hpp"

namespace qv::ui {
class Context;
}  // namespace qv::ui

namespace qv::ui::panels::interactive {

// The choices typed as one text: split at every comma, each piece trimmed of white space at both
// ends, empty pieces dropped, in order.
std::vector<std::string> split_choices(std::string_view text);

void buttons(CommandContext app, Context& ui);

}  // namespace qv::ui::panels::interactive
