// The process-wide page pool: a fixed set of threads serving one priority
// queue of page tasks, and the semaphore that bounds how many pages are
// rendered but not yet recognised across the whole process.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <queue>
#include <semaphore>
#include <thread>
#include <vector>

#include "orvanta/pagemind/pagemind.hpp"

namespace orvanta::pagemind {

namespace detail {

class PagePool {
 public:
  // Starts `n` threads named "ocr-pg0", "ocr-pg1", ...; each binds itself to
  // `cpus` when that is not empty (a failure to bind is ignored). The threads
  // serve the queue for the life of the process.
  PagePool(int n, std::vector<int> cpus);
  PagePool(const PagePool&) = delete;
  PagePool& operator=(const PagePool&) = delete;

  // Queues `fn` and returns its future at once. Lower priorities run first,
  // equal priorities in submission order.
  PoolFuturePtr submit(int priority, PoolTask fn);

  int size() const { return n_; }

 private:
  struct State;
  struct Entry {
    int priority;
    std::uint64_t seq;
    PoolTask fn;
    std::shared_ptr<State> future;
  };
  struct Later {
    bool operator()(const Entry& a, const Entry& b) const {
      return a.priority != b.priority ? a.priority > b.priority : a.seq > b.seq;
    }
  };

  void serve(int index);

  int n_;
  std::vector<int> cpus_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::priority_queue<Entry, std::vector<Entry>, Later> queue_;
  std::uint64_t seq_ = 0;
};

// The pool, made on the first call of _page_pool() and never stopped (nor
// destroyed: its threads outlive static destruction).
extern std::atomic<PagePool*> PAGE_POOL;
extern std::mutex PAGE_POOL_LOCK;

// ORVANTA_PAGE_INFLIGHT permits (at least PAGE_SLOTS; PAGE_SLOTS + 1 by
// default), made when pagemind loads.
std::counting_semaphore<>& INFLIGHT();

}  // namespace detail

// The page pool's thread count and CPU set, from the engine settings.
int page_slots();

// The process-wide page pool: PagePool(PAGE_SLOTS, OCR_CPUS), made once even
// when the first calls come from several threads at the same time.
detail::PagePool& _page_pool();

}  // namespace orvanta::pagemind
