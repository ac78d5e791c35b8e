// The worker's binding to the engine libraries, reached through the loader.
#pragma once

#include "orvanta/job/desktop_runner.hpp"

namespace orvanta::shell {

job::WorkerEngine real_worker_engine();

}  // namespace orvanta::shell
