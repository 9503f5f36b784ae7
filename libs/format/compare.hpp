#pragma once
// Whether two documents hold the same content: equal in everything the native file keeps of them,
// the bytes of their assets and their font scope included.
//
// An edit works on a copy whose parts stay shared with the document it came from until they are
// changed, so two versions of one document share nearly every part: only the parts whose pointers
// differ are compared, each by its JSON form, and a story's text is compared before it is written;
// a table's cells are compared member by member, a cell's text by identity first.
// The cost is that of writing the parts an edit touched, not the document.
#include "doc/document.hpp"

namespace qv::format {

bool same_content(const Document& a, const Document& b);

}  // namespace qv::format
