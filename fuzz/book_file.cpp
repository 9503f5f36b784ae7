// The book file's reader with any bytes: a text either reads as a book or gives a message, and a book
// it reads writes back as a text that reads as the same book.
#include <cstdlib>
#include <string_view>

#include "engine/book/commands.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(book_file) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const auto book = qv::cmd::book::parse_file(text);
  if (!book) {
    if (book.error().empty()) std::abort();
    return;
  }
  const auto again = qv::cmd::book::parse_file(qv::cmd::book::file_text(*book));
  if (!again || *again != *book) std::abort();
}
