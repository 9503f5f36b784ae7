#pragma once
// The Info dock panel: where the selection is and how big (X, Y, W and H of the union of the selected
// items' bounds on their page, in the document's horizontal unit) with the first item's fill and
// stroke names; with nothing selected, the document's page, story and item counts; always last, in
// the muted colour, how long the canvas's last page render took. It only reads and runs no command.
// The selection summary and the totals each cost a walk over the document, so they are kept in the
// toolkit's temporary memory for the document version and selection they were read from: a frame in
// which neither changed reads nothing of the document. Interface thread only.
//
// The Info panel shows the selection's X, Y, W and H on its page in the document's horizontal unit with
// the first object's fill and stroke, or with nothing selected the document's page, story and item counts,
// and the last page render's time.
namespace qv::ui {
class DesignApp;
class Context;
}  // namespace qv::ui

namespace qv::ui::properties {

// The body of the "info" dock panel.
void info_panel(DesignApp& app, Context& ui);

}  // namespace qv::ui::properties
