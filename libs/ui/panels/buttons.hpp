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
