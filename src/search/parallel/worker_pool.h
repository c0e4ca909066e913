// The worker threads of the threaded search: one pool for a search, whose
// workers take work from whatever the main thread assigns them (the
// segments of a call, the step ring of a walked call, or part of the
// workers each), and the one way its threads wait for one another: a short
// spin, then a sleep on a futex until woken.
//
// Work is handed to workers through PoolWork: the main thread assigns a
// range of workers to an object, makes work visible in it and wakes them;
// each worker asks its object for work until there is none, spins a little
// while, and sleeps until woken. Which worker does what decides only speed:
// every piece of work gives the same result whichever thread does it, so a
// worker that still finishes what it took from its former object after a
// new assignment does no harm.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "search/parallel/spin_wait.h"

namespace ondara {

// Work the pool's workers take, numbered 1 to the pool's workers.
class PoolWork {
 public:
  // Worker `worker` does some work if there is any; false when there was
  // none.
  virtual bool work(int worker) = 0;
  // Whether work(worker) would now find some: asked by a worker about to
  // sleep after it counted itself among the sleepers, so that work made
  // visible before its waker looked for sleepers is not slept through.
  virtual bool has_work(int worker) const = 0;

 protected:
  ~PoolWork() = default;
};

class WorkerPool {
 public:
  // threads from 1 to 64: the main thread and threads - 1 workers, started
  // here, with no work.
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int threads() const { return threads_; }
  int workers() const { return threads_ - 1; }

  // Workers first to last (clamped to 1 to workers()) take work from `work`
  // from now on (nullptr: none, they sleep); the others keep theirs. Wakes
  // the workers when any assignment changed.
  void assign(PoolWork* work, int first, int last);

  // Wakes the workers assigned to work that sleep: to be called after
  // making work visible in it.
  void wake_workers(const PoolWork* work);

  // For the main thread (the only one that waits this way): returns once
  // ready() holds, asking it while spinning for a little while, then
  // sleeping until a worker calls wake_main. The main thread shows that it
  // sleeps before it asks once more: a worker whose store ready() reads
  // came before that sign is seen by that last look, one whose store came
  // after sees the sign and wakes it (Dekker's pattern: with `order`
  // sequentially consistent in wake_main; a relaxed one may be missed and
  // the main thread then waits for the next wake_main).
  template <class Ready>
  void wait_until(Ready&& ready) {
    std::chrono::steady_clock::time_point began{};
    while (!spun_long_enough(began)) {
      if (ready()) return;
    }
    for (;;) {
      main_waiting_.store(true);
      const uint32_t seen = main_wakeups_.load();
      if (ready()) break;
      main_wakeups_.wait(seen);
    }
    main_waiting_.store(false);
  }

  // A worker made visible what the main thread may be waiting for.
  void wake_main(std::memory_order order = std::memory_order_seq_cst) {
    if (main_waiting_.load(order)) {
      main_wakeups_.fetch_add(1);
      main_wakeups_.notify_one();
    }
  }

  // Stops the workers once they have finished what they are doing, and
  // joins them; afterwards no worker runs. The owner of the work objects
  // calls it before they go away.
  void stop();

 private:
  void worker_loop(int worker);

  static constexpr int kMaxWorkers = 63;

  int threads_ = 1;
  void wake_all();

  // One line per worker: what it takes work from, and whether it sleeps or
  // is about to.
  struct alignas(64) Assignment {
    std::atomic<PoolWork*> work{nullptr};
    std::atomic<bool> asleep{false};
  };
  std::vector<Assignment> assigned_;  // 0 unused
  std::vector<std::thread> threads_of_workers_;

  alignas(64) std::atomic<int> sleeping_{0};  // workers asleep or about to be
  std::atomic<uint32_t> wakeups_{0};          // bumped to wake them
  std::atomic<bool> stopping_{false};
  alignas(64) std::atomic<bool> main_waiting_{false};  // the main thread sleeps in wait_until
  std::atomic<uint32_t> main_wakeups_{0};              // bumped to wake it
};

}  // namespace ondara
