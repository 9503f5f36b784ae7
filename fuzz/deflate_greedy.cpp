// The native file's deflate encoder: any bytes, deflated as an archive member at the native file's
// level, read back through the archive reader (libdeflate's inflate, CRC checked) as the same bytes.
// An input whose first byte is odd is repeated past the size from which members are deflated in
// parts on several threads, so the joins between parts are fuzzed too; deflating twice gives the same
// archive.
//
// Seeds in corpus/deflate_greedy: a piece of a document's text, a run of one byte, noise and an
// empty file.
#include <cstdlib>
#include <vector>

#include "base/deflate.hpp"
#include "base/zip.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(deflate_greedy) {
  std::vector<std::uint8_t> input(data.begin(), data.end());
  if (!input.empty() && (input[0] & 1) != 0) {
    while (input.size() <= qv::flate::kParallelAbove + 1) input.insert(input.end(), data.begin(), data.end());
  }
  const auto archive = [&] {
    qv::zip::Writer writer;
    if (!writer.add("m", input, qv::zip::Method::deflated, qv::flate::kNativeDocument)) std::abort();
    auto bytes = std::move(writer).finish();
    if (!bytes) std::abort();
    return std::move(*bytes);
  };
  const std::vector<std::uint8_t> written = archive();
  auto read = qv::zip::Archive::open(written);
  if (!read) std::abort();
  auto member = read->read("m");
  if (!member || *member != input) std::abort();
  if (archive() != written) std::abort();
}
