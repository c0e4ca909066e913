#include "search/parallel/batched_search.h"

namespace ondara {

namespace {

// The fewest threads on which walked calls are walked ahead by segments: on
// bodies of 60 to 66 instructions that measured 0.8 to 0.95 times as fast as
// the main thread walking alone on four and six threads, 1.0 to 1.2 times on
// eight and 1.25 to 1.45 times on fourteen.
constexpr int kLeastThreadsWalkingAhead = 8;

}  // namespace

BatchedSearch::BatchedSearch(int threads)
    : threads_(threads),
      workers_(std::make_unique<WorkerPool>(threads)),
      segments_(*workers_),
      chain_(segments_) {}

BatchedSearch::~BatchedSearch() {
  workers_->stop();
}

StepBatch BatchedSearch::run(SearchState& state, RandomSource& random, SeedSource& seeds,
                             uint64_t max_steps) {
  if (walks()) return run_walked(state, random, seeds, max_steps);
  return run_segmented(state, random, seeds, max_steps);
}

// The call shared by walking every draw. On eight threads or more some of
// them walk the chain ahead in segments that only walk (walking a step
// costs about what deriving and scoring it do, and where chains meet late
// they walk some steps twice), the main thread follows them and hands the
// steps to the others, which derive and score them; on fewer (where that
// measured slower), and in calls too short for segments, the main thread
// walks every draw itself.
StepBatch BatchedSearch::run_walked(SearchState& state, RandomSource& random, SeedSource& seeds,
                                    uint64_t max_steps) {
  if (!walked_) walked_ = std::make_unique<WalkedSearch>(*workers_);
  if (threads_ < kLeastThreadsWalkingAhead || max_steps < kLeastSegmentedCall) {
    walked_->score_on(1, threads_ - 1);
    const StepBatch batch = walked_->run(state, random, seeds, max_steps);
    note_draws(walked_->walked_draws(), walked_->walked_steps());
    return batch;
  }
  if (!walk_ahead_) walk_ahead_ = std::make_unique<WalkAhead>(chain_, threads_);
  WalkAhead& ahead = *walk_ahead_;
  workers_->assign(&segments_, 1, ahead.walkers());
  walked_->score_on(ahead.walkers() + 1, threads_ - 1);
  ahead.start(state, random, max_steps, draws_per_step_);
  const StepBatch batch = walked_->run(state, random, seeds, max_steps, &ahead);
  if (ahead.steps_before_last() > 0) {
    note_draws(ahead.draws_before_last(), ahead.steps_before_last());
  }
  ahead.steer(batch.steps, walked_->score_wait());
  return batch;
}

// Folds the draws a call's steps took into the average, half the weight
// going to the latest call; a call of no step but its first tells nothing.
void BatchedSearch::note_draws(uint32_t draws, uint64_t steps) {
  if (steps == 0) return;
  draws_per_step_ =
      (draws_per_step_ + static_cast<double>(draws) / static_cast<double>(steps)) / 2.0;
}

// Commits the steps one by one in chain order: a step that cleared the
// flags starts them again, its flags and owed runs are folded in, and the
// first that replaces a champion ends the call, the working organism made
// that step's candidate before the replacement is committed. When the
// budget is spent, the working organism becomes the last step's.
StepBatch BatchedSearch::run_segmented(SearchState& state, RandomSource& random, SeedSource& seeds,
                                       uint64_t max_steps) {
  workers_->assign(&segments_, 1, threads_ - 1);
  chain_.start(state, random, max_steps, draws_per_step_, false);
  folded_.start(state.organism, 0);

  StepBatch batch;
  ChainStep step;
  Organism& working = state.organism;
  auto rebuilt = [&]() -> const CandidateBody& { return chain_.rebuild(step); };
  while (batch.steps < max_steps) {
    step = chain_.next(random);
    const uint64_t index = batch.steps;
    ++batch.steps;
    ++state.step;
    if (step.derivation.flags_cleared) {
      chain_.made_body(step);
      folded_.restart(index);
    }
    const StepScore& score = *step.score;
    folded_.fold(score, state.targets, working, chain_.program(), rebuilt);
    batch.last = outcome_of(step.derivation);
    if (!score.cut) {
      batch.last.phase = score.phase;
      batch.last.error = score.error;
    }
    if (!score.replaces) {
      chain_.passed(step);
      continue;
    }
    chain_.close();
    // The steps before the replacing one took the draws up to its start.
    note_draws(step.offset, batch.steps - 1);
    folded_.end_call(state, random, seeds, chain_.program(), rebuilt, true, batch.last);
    return batch;
  }
  chain_.close();
  chain_.end_random(random, step);
  note_draws(chain_.offset(), batch.steps);
  folded_.end_call(state, random, seeds, chain_.program(), rebuilt, false, batch.last);
  return batch;
}

}  // namespace ondara
