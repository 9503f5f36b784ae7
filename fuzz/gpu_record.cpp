// gpu.json: whatever the file holds reads as a record (the empty one for anything else), and the
// record's own text reads back to the same record.
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "quorvel/gpu.hpp"

QV_FUZZ_TARGET(gpu_record) {
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  const qv::gpu::Record record = qv::gpu::Record::read(bytes);
  if (!(qv::gpu::Record::read(record.to_json()) == record)) std::abort();
}
