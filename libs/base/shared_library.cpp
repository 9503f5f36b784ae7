#include "base/shared_library.hpp"

#include <dlfcn.h>

namespace qv::shared_library {

Library::Library(const char* soname) : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
  if (handle_ == nullptr) {
    const char* why = dlerror();
    error_ = why ? why : std::string(soname) + " could not be opened";
  }
}

void* Library::symbol(const char* name) {
  if (handle_ == nullptr) return nullptr;
  dlerror();  // clears an earlier error, so the one read below is this look-up's
  void* const found = dlsym(handle_, name);
  if (found == nullptr && error_.empty()) {
    const char* why = dlerror();
    error_ = why ? why : std::string(name) + " is missing";
  }
  return found;
}

}  // namespace qv::shared_library
