// The one instantiation of share and make_mut for each part of a document that every module copies
// on write; their headers declare them extern (see doc/shared.hpp).
#include "doc/asset.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/pages/page.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"

namespace qv {

template Shared<Spread> share(Spread);
template Spread& make_mut(Shared<Spread>&);
template Shared<std::vector<Shared<Spread>>> share(std::vector<Shared<Spread>>);
template std::vector<Shared<Spread>>& make_mut(Shared<std::vector<Shared<Spread>>>&);
template Shared<Story> share(Story);
template Story& make_mut(Shared<Story>&);
template Shared<Footnote> share(Footnote);
template Footnote& make_mut(Shared<Footnote>&);
template Shared<std::vector<Shared<Footnote>>> share(std::vector<Shared<Footnote>>);
template std::vector<Shared<Footnote>>& make_mut(Shared<std::vector<Shared<Footnote>>>&);
template Shared<std::vector<ParaFormat>> share(std::vector<ParaFormat>);
template std::vector<ParaFormat>& make_mut(Shared<std::vector<ParaFormat>>&);
template Shared<CrossRef> share(CrossRef);
template CrossRef& make_mut(Shared<CrossRef>&);
template Shared<std::vector<Shared<CrossRef>>> share(std::vector<Shared<CrossRef>>);
template std::vector<Shared<CrossRef>>& make_mut(Shared<std::vector<Shared<CrossRef>>>&);
template Shared<EditorialNote> share(EditorialNote);
template EditorialNote& make_mut(Shared<EditorialNote>&);
template Shared<std::vector<Shared<EditorialNote>>> share(std::vector<Shared<EditorialNote>>);
template std::vector<Shared<EditorialNote>>& make_mut(Shared<std::vector<Shared<EditorialNote>>>&);
template Shared<TextAnchor> share(TextAnchor);
template TextAnchor& make_mut(Shared<TextAnchor>&);
template Shared<std::vector<Shared<TextAnchor>>> share(std::vector<Shared<TextAnchor>>);
template std::vector<Shared<TextAnchor>>& make_mut(Shared<std::vector<Shared<TextAnchor>>>&);
template Shared<IndexRef> share(IndexRef);
template IndexRef& make_mut(Shared<IndexRef>&);
template Shared<std::vector<Shared<IndexRef>>> share(std::vector<Shared<IndexRef>>);
template std::vector<Shared<IndexRef>>& make_mut(Shared<std::vector<Shared<IndexRef>>>&);
template Shared<IdMap<std::uint64_t, Shared<Table>>> share(IdMap<std::uint64_t, Shared<Table>>);
template IdMap<std::uint64_t, Shared<Table>>& make_mut(Shared<IdMap<std::uint64_t, Shared<Table>>>&);
template Shared<Item> share(Item);
template Item& make_mut(Shared<Item>&);
template Shared<std::vector<ItemId>> share(std::vector<ItemId>);
template std::vector<ItemId>& make_mut(Shared<std::vector<ItemId>>&);
template Shared<AnchoredObject> share(AnchoredObject);
template AnchoredObject& make_mut(Shared<AnchoredObject>&);
template Shared<std::vector<Shared<AnchoredObject>>> share(std::vector<Shared<AnchoredObject>>);
template std::vector<Shared<AnchoredObject>>& make_mut(Shared<std::vector<Shared<AnchoredObject>>>&);
template Shared<Asset> share(Asset);
template Asset& make_mut(Shared<Asset>&);
template Shared<std::vector<std::uint8_t>> share(std::vector<std::uint8_t>);
template std::vector<std::uint8_t>& make_mut(Shared<std::vector<std::uint8_t>>&);
template Shared<Table> share(Table);
template Table& make_mut(Shared<Table>&);
template Shared<std::vector<Cell>> share(std::vector<Cell>);
template std::vector<Cell>& make_mut(Shared<std::vector<Cell>>&);
template Shared<std::vector<Shared<std::vector<Cell>>>> share(std::vector<Shared<std::vector<Cell>>>);
template std::vector<Shared<std::vector<Cell>>>& make_mut(Shared<std::vector<Shared<std::vector<Cell>>>>&);
template Shared<std::vector<Row>> share(std::vector<Row>);
template std::vector<Row>& make_mut(Shared<std::vector<Row>>&);
template Shared<std::vector<Column>> share(std::vector<Column>);
template std::vector<Column>& make_mut(Shared<std::vector<Column>>&);
template Shared<std::array<CellStroke, 4>> share(std::array<CellStroke, 4>);
template std::array<CellStroke, 4>& make_mut(Shared<std::array<CellStroke, 4>>&);
template Shared<Document> share(Document);
template Document& make_mut(Shared<Document>&);
template Shared<styles::Styles> share(styles::Styles);
template styles::Styles& make_mut(Shared<styles::Styles>&);

}  // namespace qv
