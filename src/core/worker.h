// A thread of its own that runs jobs one after another, in the order they
// are posted. A job that throws ends the work: the jobs after it are
// skipped, and Wait hands the exception to the thread that waits.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace zvr {

class Worker {
 public:
  Worker();
  // Waits for the jobs posted so far; a failure nobody waited for is
  // dropped.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void Post(std::function<void()> job);
  // Returns once every job posted so far has run (or been skipped), and
  // rethrows the first job's exception, once.
  void Wait();

 private:
  void Loop();
  std::mutex mu_;
  std::condition_variable posted_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;  // a job is out of the queue and running
  bool stop_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace zvr
