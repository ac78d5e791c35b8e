// pagemind engine library: public entries.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <stdexcept>

namespace orvanta::pagemind {

// The handle of one task of the page pool. Every member is virtual, so a
// library that reaches the pool through the loader (without linking pagemind)
// can use it.
class PoolFuture {
 public:
  virtual ~PoolFuture() = default;
  // Withdraws a task that has not started; true when it will not run.
  virtual bool cancel() = 0;
  virtual bool cancelled() const = 0;
  virtual bool running() const = 0;
  virtual bool done() const = 0;
  // Waits without a time limit until the task has ended; returns its value or
  // throws what it threw. A withdrawn task throws PoolTaskCancelled.
  virtual std::any result() = 0;
};

// What result() of a withdrawn task throws.
class PoolTaskCancelled : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using PoolFuturePtr = std::shared_ptr<PoolFuture>;
using PoolTask = std::function<std::any()>;

struct PagemindApi {
  int abi_version;
  // The page pool's thread count (ORVANTA_PAGE_SLOTS, at least 1).
  int (*page_slots)();
  // Queues a task on the process-wide page pool (created on first use); lower
  // priorities run first, equal ones in submission order.
  PoolFuturePtr (*page_pool_submit)(int priority, PoolTask task);
  // The process-wide semaphore bounding the pages rendered but not yet
  // recognised: take one permit (waits while none is free), give one back.
  void (*inflight_acquire)();
  void (*inflight_release)();
};

}  // namespace orvanta::pagemind

extern "C" const orvanta::pagemind::PagemindApi* orvanta_pagemind_api();
