#pragma once
// The open book as the session holds it: an ordered list of chapter files and the chapter whose
// paragraph styles, character styles and swatches are the master copies. Only the book commands read
// or change it, and only its file keeps it between sessions.
#include <cstdint>
#include <string>
#include <vector>

namespace qv::cmd::book {

struct Book {
  // The book file's path as "book.new" or "book.open" was given it; never written into the file.
  std::string path;
  // The chapter paths in book order, exactly as the user gave them: not made absolute, normalised or
  // resolved against the book's folder, so a relative one counts from the working folder. A path may
  // appear more than once.
  std::vector<std::string> documents;
  // Position in `documents` of the style source. Not checked against the list when a file is read;
  // the commands that use it check it.
  std::uint64_t style_source = 0;

  friend bool operator==(const Book&, const Book&) = default;
};

}  // namespace qv::cmd::book
