#pragma once
// The Conditional Text panel: the active document's conditions in stored order, each row with its
// visibility eye, a box ticked when the selected text carries the condition, its name and its colour.
// A click on the eye shows or hides the condition's text, a click on the name applies the condition
// to the selected text or takes it off, a secondary click offers Delete Condition; under the rows a
// field and New make a condition, and Remove Conditions from Selection clears the selected text's.
// Everything it changes goes through named commands ("condition.options", "condition.apply",
// "condition.new", "condition.delete"); only the rows in view are drawn. Between frames it keeps only
// the new condition's name, in the toolkit's temporary memory. Interface thread only.
//
// The Conditional Text panel lists the document's conditions, each with its eye (showing or hiding its
// text), a box ticked when the selected text carries it, its name and its colour, drawing only the rows in
// view; a click on a name applies the condition to the selected text or takes it off, a secondary click
// offers Delete Condition, New makes a condition of the name typed (without white space at its ends), and
// Remove Conditions from Selection clears the selected text's.
#include "ui/command_context.hpp"

namespace qv::ui {
class Context;
}  // namespace qv::ui

namespace qv::ui::panels::conditions {

void show(CommandContext app, Context& ui);

}  // namespace qv::ui::panels::conditions
