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

// Each line defines both share and make_mut for its type. make_mut is compiled whole, with its
// branch for a null pointer and its branch for a shared part, so the type must be complete here,
// default constructible and copyable.
QV_SHARED_INSTANTIATE(Spread);
// A list is a part apart from its elements: make_mut on it copies the pointers, and changing one
// spread needs a second make_mut on that element.
QV_SHARED_INSTANTIATE(std::vector<Shared<Spread>>);
QV_SHARED_INSTANTIATE(Story);
QV_SHARED_INSTANTIATE(Footnote);
QV_SHARED_INSTANTIATE(std::vector<Shared<Footnote>>);
QV_SHARED_INSTANTIATE(std::vector<ParaFormat>);
QV_SHARED_INSTANTIATE(CrossRef);
QV_SHARED_INSTANTIATE(std::vector<Shared<CrossRef>>);
QV_SHARED_INSTANTIATE(EditorialNote);
QV_SHARED_INSTANTIATE(std::vector<Shared<EditorialNote>>);
QV_SHARED_INSTANTIATE(TextAnchor);
QV_SHARED_INSTANTIATE(std::vector<Shared<TextAnchor>>);
QV_SHARED_INSTANTIATE(IndexRef);
QV_SHARED_INSTANTIATE(std::vector<Shared<IndexRef>>);
// The comma between the template arguments passes through because the macro is variadic.
QV_SHARED_INSTANTIATE(IdMap<std::uint64_t, Shared<Table>>);
QV_SHARED_INSTANTIATE(Item);
QV_SHARED_INSTANTIATE(std::vector<ItemId>);
QV_SHARED_INSTANTIATE(AnchoredObject);
QV_SHARED_INSTANTIATE(std::vector<Shared<AnchoredObject>>);
QV_SHARED_INSTANTIATE(Asset);
QV_SHARED_INSTANTIATE(std::vector<std::uint8_t>);
QV_SHARED_INSTANTIATE(Table);
QV_SHARED_INSTANTIATE(std::vector<Cell>);
QV_SHARED_INSTANTIATE(std::vector<Shared<std::vector<Cell>>>);
QV_SHARED_INSTANTIATE(std::vector<Row>);
QV_SHARED_INSTANTIATE(std::vector<Column>);
QV_SHARED_INSTANTIATE(std::array<CellStroke, 4>);
QV_SHARED_INSTANTIATE(Document);
QV_SHARED_INSTANTIATE(styles::Styles);

}  // namespace qv
