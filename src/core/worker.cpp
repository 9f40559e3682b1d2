#include "core/worker.h"

#include <signal.h>

#include <utility>

namespace zvr {

// The thread starts with every signal blocked, so signals still reach the
// thread that started it, whose handlers expect them there.
Worker::Worker() {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    thread_ = std::thread([this] { Loop(); });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

Worker::~Worker() {
  {
    std::unique_lock lock(mu_);
    idle_.wait(lock, [&] { return jobs_.empty() && !running_; });
    stop_ = true;
  }
  posted_.notify_one();
  thread_.join();
}

void Worker::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
  }
  posted_.notify_one();
}

void Worker::Wait() {
  std::unique_lock lock(mu_);
  idle_.wait(lock, [&] { return jobs_.empty() && !running_; });
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void Worker::Loop() {
  std::unique_lock lock(mu_);
  for (;;) {
    posted_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopped, nothing left
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    // After a failure the rest are skipped, so that nothing follows the
    // step that failed (a commit after a failed write, say).
    if (!failure_) {
      running_ = true;
      lock.unlock();
      std::exception_ptr caught;
      try {
        job();
      } catch (...) {
        caught = std::current_exception();
      }
      job = nullptr;  // what it holds is released here, not under the lock
      lock.lock();
      running_ = false;
      if (caught && !failure_) failure_ = caught;
    }
    if (jobs_.empty()) idle_.notify_all();
  }
}

}  // namespace zvr
