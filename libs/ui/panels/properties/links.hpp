#pragma once
// The Links dock panel: the document's linked stories with an Update for those out of date, then its
// placed graphics in a grid of name, link state ("▲ Modified", "Embedded", "⚠ Missing", "OK") and the
// first placement's page and effective resolution (in the warning colour below 150 ppi), a click on a
// name choosing that link for Relink…, Go To, Update and Embed, and Relink to Folder… for graphics
// that moved. Every change is a named command ("story.updateLink", "links.relink", "links.goTo",
// "links.update", "links.embed", "links.relinkFolder") run through DesignApp::run.
//
// "links.list" reads every linked file to find its state, so its answer is kept in the toolkit's
// temporary memory with the document's uid and revision and the time it was asked: it is asked again
// after any change of the document or a switch of document, and at most every half second while the
// document stays as it is (a file changed on disk shows within that time). The linked stories depend
// on the document alone and are asked for once per document version. Only the rows in view are drawn.
// Between frames the panel keeps those two answers and, per document, the chosen link's asset id
// (asset ids are a document's own). Interface thread only.
//
// The Links panel lists the document's linked stories with an Update for those out of date, then its
// placed graphics with their link state (OK, modified, missing or embedded, asked again after every change
// and every half second) and the first placement's page and resolution (marked below 150 ppi); a click on
// a name chooses the link (each document keeps its own choice) for Relink…, Go To, Update and Embed, and
// Relink to Folder… takes the folder of a file picked there.
namespace qv::ui {
class DesignApp;
class Context;
}  // namespace qv::ui

namespace qv::ui::properties {

// The body of the "links" dock panel.
void links_panel(DesignApp& app, Context& ui);

}  // namespace qv::ui::properties
