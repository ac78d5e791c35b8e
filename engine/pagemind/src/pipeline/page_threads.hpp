// The small pool of one page: two named threads ("orvanta-page0", "-1") that
// run the neural detection and the Tesseract pass beside the table search,
// and then the graphics probe beside the later stages.
// Every task owns its input; the pool can be left without waiting, and tasks
// still running then finish on their own and their results are dropped.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace orvanta::pagemind::pipeline {

class PageThreads {
 public:
  explicit PageThreads(int n = 2);
  ~PageThreads();  // shutdown without waiting
  PageThreads(const PageThreads&) = delete;
  PageThreads& operator=(const PageThreads&) = delete;

  template <class F>
  auto submit(F fn) -> std::shared_future<decltype(fn())> {
    using R = decltype(fn());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    std::shared_future<R> fut = task->get_future().share();
    push([task] { (*task)(); });
    return fut;
  }

  // No further work is accepted; work queued or running goes on to its end
  // without anyone waiting for it.
  void shutdown();

 private:
  struct Queue {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::function<void()>> jobs;
    bool closed = false;
  };
  void push(std::function<void()> job);
  std::shared_ptr<Queue> q_;
};

}  // namespace orvanta::pagemind::pipeline
