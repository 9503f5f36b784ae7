// The recovery store's readers of files other runs left behind: a metadata file reads as a JSON object
// or as the empty one, and writes back to text that reads as an object of as many keys; a lock file
// gives its whole marker when shorter than the limit and an error otherwise; an entry name gives a uid
// only for digits with at most one leading "+".
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "base/json_write.hpp"
#include "engine/recovery/dirs.hpp"
#include "engine/recovery/store.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(recovery_files) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());

  const qv::json::Object meta = qv::recovery::read_metadata(text);
  if (!meta.empty()) {
    const std::size_t keys = meta.size();
    const auto written = qv::json::to_compact(qv::json::Value(meta));
    if (!written || qv::recovery::read_metadata(*written).size() != keys) std::abort();
  }

  const qv::recovery::File lock(::memfd_create("lock", MFD_CLOEXEC));
  if (!lock) return;
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(lock.fd(), data.data() + done, data.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
  const auto marker = qv::recovery::lock_marker(lock);
  if (data.size() < qv::recovery::MARKER_LIMIT) {
    if (!marker || *marker != text) std::abort();
  } else if (marker) {
    std::abort();
  }

  const auto uid = qv::recovery::stem_uid(text);
  if (uid) {
    const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) std::abort();
  }
}
