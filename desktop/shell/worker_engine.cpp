#include "worker_engine.hpp"

#include <stdexcept>

#include "orvanta/layout/library_loader.hpp"
#include "orvanta/pagemind/pagemind.hpp"

namespace orvanta::shell {

job::WorkerEngine real_worker_engine() {
  job::WorkerEngine e;
  e.load = [] {
    const auto& api = load_api<pagemind::PagemindApi>("pagemind");
    // The recognition entries join the table with its second version.
    if (api.abi_version < 2) throw std::runtime_error("модуль pagemind этой сборки не умеет распознавать страницы");
  };
  e.pdf_page_count = [](const std::string&) -> int { throw std::runtime_error("нет модуля PDF"); };
  return e;
}

}  // namespace orvanta::shell
