#include "search/parallel/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace ondara {
namespace {

// Numbered items up to a published end, each taken once by whichever
// worker claims it; what each worker took is counted, and the main thread
// is woken as each item is done.
class Items final : public PoolWork {
 public:
  Items(WorkerPool& pool, int threads) : pool_(pool), taken_by_(static_cast<size_t>(threads)) {}

  void publish(int end) {
    published_.store(end);
    pool_.wake_workers(this);
  }
  bool work(int worker) override {
    int next = claimed_.load();
    do {
      if (next >= published_.load()) return false;
    } while (!claimed_.compare_exchange_weak(next, next + 1));
    taken_by_[static_cast<size_t>(worker)].fetch_add(1);
    done_.fetch_add(1);
    pool_.wake_main();
    return true;
  }
  bool has_work(int /*worker*/) const override { return claimed_.load() < published_.load(); }

  void wait_for(int done) {
    pool_.wait_until([&] { return done_.load() >= done; });
  }
  int taken_by(int worker) const { return taken_by_[static_cast<size_t>(worker)].load(); }

 private:
  WorkerPool& pool_;
  std::vector<std::atomic<int>> taken_by_;
  std::atomic<int> published_{0};
  std::atomic<int> claimed_{0};
  std::atomic<int> done_{0};
};

// The pool is stopped before the work it takes from goes.
struct PoolAndItems {
  explicit PoolAndItems(int threads) : pool(threads), first(pool, threads), second(pool, threads) {}
  ~PoolAndItems() { pool.stop(); }
  WorkerPool pool;
  Items first;
  Items second;
};

TEST(WorkerPool, OnlyTheAssignedWorkersTakeWorkAndAllOfItIsDone) {
  auto shared = std::make_unique<PoolAndItems>(6);
  ASSERT_EQ(shared->pool.workers(), 5);
  shared->pool.assign(&shared->first, 1, 2);
  shared->pool.assign(&shared->second, 3, 5);
  shared->first.publish(2000);
  shared->second.publish(3000);
  shared->first.wait_for(2000);
  shared->second.wait_for(3000);
  int first = 0, second = 0;
  for (int w = 1; w <= 5; ++w) {
    first += shared->first.taken_by(w);
    second += shared->second.taken_by(w);
  }
  EXPECT_EQ(first, 2000);
  EXPECT_EQ(second, 3000);
  for (int w = 3; w <= 5; ++w) EXPECT_EQ(shared->first.taken_by(w), 0) << "worker " << w;
  for (int w = 1; w <= 2; ++w) EXPECT_EQ(shared->second.taken_by(w), 0) << "worker " << w;
}

// Workers that went to sleep for want of work (well past their spin) wake
// for work published later, and for a new assignment; the main thread
// sleeps until they are done.
TEST(WorkerPool, SleepingWorkersWakeForNewWorkAndNewAssignments) {
  auto shared = std::make_unique<PoolAndItems>(4);
  shared->pool.assign(&shared->first, 1, 3);
  for (int round = 1; round <= 20; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    shared->first.publish(round * 10);
    shared->first.wait_for(round * 10);
  }
  shared->second.publish(50);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  shared->pool.assign(&shared->second, 1, 3);
  shared->second.wait_for(50);
  int second = 0;
  for (int w = 1; w <= 3; ++w) second += shared->second.taken_by(w);
  EXPECT_EQ(second, 50);
}

// A pool of one thread has no worker: the work is the main thread's.
TEST(WorkerPool, OneThreadHasNoWorkers) {
  WorkerPool pool(1);
  EXPECT_EQ(pool.workers(), 0);
  pool.assign(nullptr, 1, 4);
  pool.stop();
}

}  // namespace
}  // namespace ondara
