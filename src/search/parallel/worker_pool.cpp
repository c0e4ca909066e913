#include "search/parallel/worker_pool.h"

namespace ondara {

WorkerPool::WorkerPool(int threads)
    : threads_(threads < 1 ? 1 : (threads > kMaxWorkers + 1 ? kMaxWorkers + 1 : threads)),
      assigned_(static_cast<size_t>(threads_)) {
  for (int w = 1; w < threads_; ++w)
    threads_of_workers_.emplace_back([this, w] { worker_loop(w); });
}

WorkerPool::~WorkerPool() {
  stop();
}

void WorkerPool::stop() {
  if (threads_of_workers_.empty()) return;
  stopping_.store(true);
  for (int w = 1; w < threads_; ++w) wake(w);
  for (std::thread& thread : threads_of_workers_) thread.join();
  threads_of_workers_.clear();
}

void WorkerPool::assign(PoolWork* work, int first, int last) {
  if (first < 1) first = 1;
  if (last > workers()) last = workers();
  for (int w = first; w <= last; ++w) {
    Assignment& assignment = assigned_[static_cast<size_t>(w)];
    if (assignment.work.exchange(work) != work && assignment.asleep.load()) wake(w);
  }
}

// Only the workers that sleep are looked at, and only when some do.
void WorkerPool::wake_workers(const PoolWork* work) {
  if (sleeping_.load() == 0) return;
  for (int w = 1; w < threads_; ++w) {
    const Assignment& assignment = assigned_[static_cast<size_t>(w)];
    if (assignment.asleep.load() && assignment.work.load() == work) wake(w);
  }
}

void WorkerPool::wake(int worker) {
  Assignment& assignment = assigned_[static_cast<size_t>(worker)];
  assignment.wakeups.fetch_add(1);
  assignment.wakeups.notify_one();
}

// A worker takes work from its assignment while there is any; without, it
// spins a little while, then sleeps until woken. Either the waker, looking
// after it made the work visible, sees this worker asleep and wakes it, or
// this worker, looking once more after showing itself asleep, sees the
// work and does not sleep (Dekker's pattern on sequentially consistent
// atomics).
void WorkerPool::worker_loop(int worker) {
  Assignment& mine = assigned_[static_cast<size_t>(worker)];
  const std::atomic<PoolWork*>& assigned = mine.work;
  std::chrono::steady_clock::time_point idle_since{};
  while (!stopping_.load(std::memory_order_relaxed)) {
    PoolWork* work = assigned.load();
    if (work != nullptr && work->work(worker)) {
      idle_since = {};
      continue;
    }
    if (!spun_long_enough(idle_since)) continue;
    const uint32_t seen = mine.wakeups.load();
    mine.asleep.store(true);
    sleeping_.fetch_add(1);
    work = assigned.load();
    if ((work == nullptr || !work->has_work(worker)) && !stopping_.load()) mine.wakeups.wait(seen);
    sleeping_.fetch_sub(1);
    mine.asleep.store(false);
    idle_since = {};
  }
}

}  // namespace ondara
