#include "pipeline/page_threads.hpp"

#include <pthread.h>

#include <string>
#include <thread>

namespace orvanta::pagemind::pipeline {

PageThreads::PageThreads(int n) : q_(std::make_shared<Queue>()) {
  for (int i = 0; i < n; ++i) {
    // Each worker holds the queue itself, so it outlives the pool object.
    std::thread([q = q_, i] {
      const std::string name = "orvanta-page" + std::to_string(i);
      pthread_setname_np(pthread_self(), name.c_str());
      for (;;) {
        std::function<void()> job;
        {
          std::unique_lock lk(q->mu);
          q->cv.wait(lk, [&] { return q->closed || !q->jobs.empty(); });
          if (q->jobs.empty()) return;
          job = std::move(q->jobs.front());
          q->jobs.pop_front();
        }
        job();  // a packaged task: its failure goes into its future
      }
    }).detach();
  }
}

PageThreads::~PageThreads() { shutdown(); }

void PageThreads::shutdown() {
  {
    std::lock_guard lk(q_->mu);
    q_->closed = true;
  }
  q_->cv.notify_all();
}

void PageThreads::push(std::function<void()> job) {
  {
    std::lock_guard lk(q_->mu);
    q_->jobs.push_back(std::move(job));
  }
  q_->cv.notify_one();
}

}  // namespace orvanta::pagemind::pipeline
