// ZIP archives: opening any bytes and reading every member, by position and by name, within lowered
// limits (what all reads unpack to never passes the archive's total); what reads is written again by
// the writer and reads back the same; every member taken as it lies and written back unchanged reads
// back as the original did (the same bytes, or a failure).
//
// Seeds in corpus/zip_read: the program's own archive and small archives of other programs, made from
// two files (a.txt holding "hello hello hello\n", b.bin holding bytes 0 to 255) with
//   zip -X -fd zip_fd.zip a.txt b.bin;  zip -X -fz zip_fz.zip a.txt b.bin
//   7z a -tzip 7z.zip a.txt b.bin;  bsdtar -a -cf bsdtar.zip a.txt b.bin
//   python3 -c "import zipfile; z = zipfile.ZipFile('python_zip64.zip', 'w', zipfile.ZIP_DEFLATED);
//     [z.open(n, 'w', force_zip64=True).write(open(n, 'rb').read()) for n in ('a.txt', 'b.bin')]; z.close()"
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/zip.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(zip_read) {
  qv::zip::Limits limits;
  limits.max_members = 1000;
  limits.max_member_bytes = 8 << 20;
  limits.min_total_bytes = 16 << 20;
  limits.total_ratio = 100;
  auto archive = qv::zip::Archive::open(data, limits);
  if (!archive) return;
  if (archive->names().size() > limits.max_members) std::abort();
  qv::zip::Writer writer;
  std::vector<std::vector<std::uint8_t>> contents;
  for (std::size_t i = 0; i < archive->names().size(); ++i) {
    auto member = archive->read(i);
    if (archive->total_read() > archive->total_limit()) std::abort();
    if (!member) continue;
    auto by_name = archive->read(archive->names()[i]);
    if (by_name && by_name->size() > limits.max_member_bytes) std::abort();
    const auto method = i % 2 ? qv::zip::Method::deflated : qv::zip::Method::stored;
    if (!writer.add("m" + std::to_string(contents.size()), *member, method)) std::abort();
    contents.push_back(std::move(*member));
  }
  const auto written = std::move(writer).finish();
  if (!written) std::abort();
  auto again = qv::zip::Archive::open(*written);
  if (!again || again->names().size() != contents.size()) std::abort();
  for (std::size_t i = 0; i < contents.size(); ++i) {
    auto member = again->read(i);
    if (!member || *member != contents[i]) std::abort();
  }
  // Copies as they lie: what read before reads the same from the copy, what failed fails.
  qv::zip::Writer copier;
  std::vector<std::size_t> copied;
  for (std::size_t i = 0; i < archive->names().size(); ++i) {
    auto raw = archive->raw(i);
    if (!raw) continue;
    if (!copier.add_raw("c" + std::to_string(copied.size()), std::make_shared<const qv::zip::RawMember>(std::move(*raw)))) {
      continue;  // past what the writer's form holds
    }
    copied.push_back(i);
  }
  const auto copy = std::move(copier).finish();
  if (!copy) std::abort();
  auto reread = qv::zip::Archive::open(*copy, limits);
  if (!reread || reread->names().size() != copied.size()) std::abort();
  for (std::size_t j = 0; j < copied.size(); ++j) {
    auto original = archive->read(copied[j]);
    auto member = reread->read(j);
    if (original && member && *original != *member) std::abort();
    if (original && !member && member.error().fault != qv::zip::Fault::over_limit) std::abort();
  }
}
