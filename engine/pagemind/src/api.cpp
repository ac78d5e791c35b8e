#include "orvanta/pagemind/pagemind.hpp"

#include "driver/page_pool.hpp"

namespace {

int page_slots_entry() { return orvanta::pagemind::page_slots(); }

orvanta::pagemind::PoolFuturePtr page_pool_submit_entry(int priority, orvanta::pagemind::PoolTask task) {
  return orvanta::pagemind::_page_pool().submit(priority, std::move(task));
}

void inflight_acquire_entry() { orvanta::pagemind::detail::INFLIGHT().acquire(); }
void inflight_release_entry() { orvanta::pagemind::detail::INFLIGHT().release(); }

}  // namespace

extern "C" const orvanta::pagemind::PagemindApi* orvanta_pagemind_api() {
  static const orvanta::pagemind::PagemindApi api{1, &page_slots_entry, &page_pool_submit_entry,
                                                  &inflight_acquire_entry, &inflight_release_entry};
  return &api;
}
