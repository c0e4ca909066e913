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
  wake_all();
  for (std::thread& thread : threads_of_workers_) thread.join();
  threads_of_workers_.clear();
}

void WorkerPool::assign(PoolWork* work, int first, int last) {
  if (first < 1) first = 1;
  if (last > workers()) last = workers();
  // Written only where it changes: each worker reads its line all the time.
  bool woken = false;
  for (int w = first; w <= last; ++w) {
    Assignment& assignment = assigned_[static_cast<size_t>(w)];
    if (assignment.work.load() == work) continue;
    assignment.work.store(work);
    woken = woken || assignment.asleep.load();
  }
  if (woken) wake_all();
}

// Only when some worker sleeps are the workers looked at; one wake-up
// serves all of them (a worker woken with nothing to do for its own work
// goes back to sleep).
void WorkerPool::wake_workers(const PoolWork* work) {
  if (sleeping_.load() == 0) return;
  for (int w = 1; w < threads_; ++w) {
    const Assignment& assignment = assigned_[static_cast<size_t>(w)];
    if (assignment.asleep.load() && assignment.work.load() == work) {
      wake_all();
      return;
    }
  }
}

void WorkerPool::wake_all() {
  wakeups_.fetch_add(1);
  wakeups_.notify_all();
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
    const uint32_t seen = wakeups_.load();
    mine.asleep.store(true);
    sleeping_.fetch_add(1);
    work = assigned.load();
    if ((work == nullptr || !work->has_work(worker)) && !stopping_.load()) wakeups_.wait(seen);
    sleeping_.fetch_sub(1);
    mine.asleep.store(false);
    idle_since = {};
  }
}

}  // namespace ondara
