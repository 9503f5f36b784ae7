#pragma once
// The layer commands of placed PDFs: listing the layers (optional content groups) of one placed PDF
// with the state each frame shows it in, and storing on frames the names of the layers to hide
// (Item::pdf_hidden_layers; an empty list keeps the file's own default states).
//
// A frame whose list is not empty shows every layer the list does not name, so a layer the file
// keeps off by default is shown only while another layer is hidden.
//
// A placed PDF is a graphic frame whose asset's bytes begin "%PDF": neither the name nor the MIME
// type of the asset decides it.
#include "base/json.hpp"
#include "engine/error.hpp"

namespace qv {
struct Asset;
struct Document;
struct Item;
class Session;
}  // namespace qv

namespace qv::cmd::pdflayers {

// The asset of `item` when the item is a placed PDF, else null.
const Asset* placed_pdf(const Document& doc, const Item& item);

// "object.pdfLayers": [{default, name, visible}] of `id` (a JSON integer from 0 up; otherwise the
// first selected item).
EngineResult<json::Value> layers(Session& session, const json::Value& params);
// "object.layerOptions": sets the text elements of `hidden` on every target that exists, once one of
// them is a placed PDF. {"hidden": the list}.
EngineResult<json::Value> layer_options(Session& session, const json::Value& params);

}  // namespace qv::cmd::pdflayers
