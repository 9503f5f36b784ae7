#pragma once
// The shell starts its helper programs (the file dialogs, the link opener) through libs/base's
// process layer: by argument vector, never through a shell.
#include "base/process.hpp"

namespace qv::app {

using process::find_program;
using process::Finished;
using process::run_and_read;
using process::start_detached;

}  // namespace qv::app
