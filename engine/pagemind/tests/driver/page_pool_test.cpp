/*
 * Checks a page pool's queue order, futures, withdrawal and thread names, and the semaphore that
 * limits pages in flight. The first two tests block a one-thread pool with a task waiting on a
 * promise, so later submissions pile up until the gate opens. Values and exceptions then come back
 * through each task's future as std::any or a rethrow. The last two tests use process-wide state,
 * directly and through the API table, so permits taken there must be given back.
 */
#include <pthread.h>

#include <chrono>
#include <future>
#include <latch>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/page_pool.hpp"
#include "orvanta/pagemind/pagemind.hpp"

namespace orvanta::pagemind {
namespace {

// Pools under test live for the whole process, as the real one does: their
// threads are never stopped.
detail::PagePool& new_pool(int n) { return *new detail::PagePool(n, {}); }

std::string thread_name() {
  char buf[32] = {};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  return buf;
}

TEST(PagePool, RunsLowerPrioritiesFirstAndEqualOnesInSubmissionOrder) {
  auto& pool = new_pool(1);
  std::promise<void> gate;
  auto gate_future = gate.get_future().share();
  // Priority 0 runs ahead of 1 and 5, so even if the worker wakes late only "m2" can overtake the
  // blocker, and the expected order still holds.
  auto blocker = pool.submit(0, [gate_future] {
    gate_future.wait();
    return std::any{};
  });
  std::mutex mu;
  std::vector<std::string> order;
  std::vector<PoolFuturePtr> futures;
  const std::vector<std::pair<int, std::string>> tasks = {
      {5, "p5-a"}, {1, "p1-a"}, {5, "p5-b"}, {-2, "m2"}, {1, "p1-b"}};
  for (const auto& [prio, name] : tasks) {
    futures.push_back(pool.submit(prio, [&, n = name] {
      std::lock_guard lock(mu);
      order.push_back(n);
      return std::any(n);
    }));
  }
  gate.set_value();
  // Futures stand in submission order, whatever order the tasks ran in. Waiting for them all also
  // makes it sound to read order below without the lock.
  for (size_t i = 0; i < futures.size(); ++i)
    EXPECT_EQ(std::any_cast<std::string>(futures[i]->result()), tasks[i].second);
  blocker->result();
  EXPECT_EQ(order, (std::vector<std::string>{"m2", "p1-a", "p1-b", "p5-a", "p5-b"}));
}

TEST(PagePool, FutureCarriesValueOrExceptionAndWithdrawnTasksNeverRun) {
  auto& pool = new_pool(1);
  std::promise<void> gate;
  auto gate_future = gate.get_future().share();
  auto blocker = pool.submit(0, [gate_future] {
    gate_future.wait();
    return std::any(7);
  });
  bool ran = false;
  // Equal priority keeps this task behind the blocker, so it is still queued when cancel() is
  // called.
  auto withdrawn = pool.submit(0, [&] {
    ran = true;
    return std::any{};
  });
  auto failing = pool.submit(0, []() -> std::any { throw std::runtime_error("страница 3"); });
  EXPECT_TRUE(withdrawn->cancel());
  EXPECT_TRUE(withdrawn->done());
  EXPECT_FALSE(blocker->done());
  gate.set_value();
  EXPECT_EQ(std::any_cast<int>(blocker->result()), 7);
  EXPECT_FALSE(blocker->cancel());  // already finished
  EXPECT_THROW(withdrawn->result(), PoolTaskCancelled);
  try {
    failing->result();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "страница 3");
  }
  // The failing task was queued after the withdrawn one at the same priority, so once its result
  // is in, the withdrawn task's turn has passed.
  EXPECT_FALSE(ran);
}

TEST(PagePool, ThreadsAreNamedAndRunTasksSideBySide) {
  auto& pool = new_pool(3);
  EXPECT_EQ(pool.size(), 3);
  // Three tasks that can only finish together prove three threads serve.
  std::latch all_in(3);
  std::vector<PoolFuturePtr> futures;
  for (int i = 0; i < 3; ++i) {
    // Each task holds its thread at the latch, so no thread can serve two and the three names must
    // differ. With fewer threads this would hang, not fail.
    futures.push_back(pool.submit(0, [&] {
      all_in.arrive_and_wait();
      return std::any(thread_name());
    }));
  }
  std::set<std::string> names;
  for (auto& f : futures) names.insert(std::any_cast<std::string>(f->result()));
  EXPECT_EQ(names, (std::set<std::string>{"ocr-pg0", "ocr-pg1", "ocr-pg2"}));
}

TEST(PagePool, ProcessPoolIsMadeOnceAndServedThroughTheApiTable) {
  std::vector<std::thread> threads;
  std::vector<detail::PagePool*> seen(8, nullptr);
  // Eight threads race for the first call; each writes only its own slot, so joining them is
  // synchronisation enough.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = &_page_pool(); });
  for (auto& t : threads) t.join();
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(seen[0]->size(), page_slots());

  const auto* api = orvanta_pagemind_api();
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->abi_version, PAGEMIND_ABI_VERSION);
  EXPECT_EQ(api->page_slots(), page_slots());
  auto f = api->page_pool_submit(3, [] { return std::any(std::string("pdf")); });
  EXPECT_EQ(std::any_cast<std::string>(f->result()), "pdf");
}

TEST(PagePool, InflightSemaphoreHoldsItsPermits) {
  // The test program runs without ORVANTA_PAGE_* variables: one slot and two
  // permits.
  ASSERT_EQ(page_slots(), 1);
  auto& sem = detail::INFLIGHT();
  const auto* api = orvanta_pagemind_api();
  api->inflight_acquire();
  EXPECT_TRUE(sem.try_acquire());
  EXPECT_FALSE(sem.try_acquire());
  // A waiter goes on once a permit comes back.
  auto waiter = std::async(std::launch::async, [&] { api->inflight_acquire(); });
  // Both permits are held here, so the waiter can finish only with this one, whether it is already
  // blocked or starts later.
  api->inflight_release();
  waiter.get();
  api->inflight_release();
  api->inflight_release();
  EXPECT_TRUE(sem.try_acquire());
  EXPECT_TRUE(sem.try_acquire());
  // Gives back the two permits just taken to prove the count returned to two.
  sem.release(2);
}

}  // namespace
}  // namespace orvanta::pagemind
