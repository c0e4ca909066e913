// The JSON Lines log of a run (--log): one object per line, flushed line by
// line so that a killed run loses nothing up to its last line. The first
// failed write (a full disk, a file-size limit, a pipe whose reader went
// away) is reported once and ends the log there: nothing more is written,
// and a regular file is cut back to its last whole line, so the file holds
// the run's lines up to that point, never a gap nor part of a line; ok()
// tells the caller that the log is incomplete.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "config/parameter_set.h"

namespace ondara {

class RunLog {
 public:
  RunLog() = default;
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;
  ~RunLog();

  // Creates (truncates) the file; false when it cannot be opened. A failed
  // write is reported on err (when not null) with the path.
  bool open(const char* path, std::FILE* err = nullptr);
  // Opens the file for appending, creating it if missing (a resumed run).
  bool open_for_append(const char* path, std::FILE* err = nullptr);
  // Whether lines are still written: open, and no write has failed.
  bool is_open() const { return fd_ >= 0 && ok_; }

  // {"event":"champion","step":S,"slot":s,"variation":V,"phase":p,
  //  "error":E,"instructions":c,"source":"..."}; E as %.9g prints it.
  void champion(uint64_t step, int slot, const char* variation, int phase, float error,
                uint32_t instructions, const char* source);
  // {"event":"complete","step":S} and {"event":"stopped","step":S}.
  void complete(uint64_t step);
  void stopped(uint64_t step);
  // {"event":"stopped","step":S,"reason":"R"}: a stop other than --max-steps.
  void stopped(uint64_t step, const char* reason);
  // {"event":"resumed","step":S}: a run continued from a checkpoint of step S.
  void resumed(uint64_t step);
  // {"event":"start","version":"V","seeding":"seeded"|"clock","seed":N,
  //  "threads":T,"iPosibIf":...,"sArchResult":"..."}: the first line a run
  // writes (a resumed run too, before its "resumed" line), so that the log
  // alone names the run. seed is --seed N, or in clock mode the clock second
  // the run was last seeded from. The 22 values follow in key order, flat:
  // integers as %d, fMaximoError as %.9g (the strings "inf" and "-inf" for
  // infinities, which JSON numbers cannot hold), texts as JSON strings.
  void started(const char* version, bool seeded, uint32_t seed, int threads,
               const ParameterSet& params);

  // False once any write failed.
  bool ok() const { return ok_; }

  // Called with context just before a failure is reported on err, so that
  // a line redrawn in place there (the progress line) is cleared first;
  // null: nothing is called.
  void set_before_message(void (*hook)(void* context), void* context) {
    before_message_ = hook;
    before_message_context_ = context;
  }

 private:
  bool start(const char* path, int flags, std::FILE* err);
  bool begin_line();
  void finish_line();
  void fail(int error_number);
  int fd_ = -1;  // the log
  // The line being formed, in memory: it is written to the log whole, with
  // a write repeated after a signal, so that no signal cuts a line.
  std::FILE* file_ = nullptr;
  char* line_ = nullptr;
  size_t line_size_ = 0;
  std::FILE* err_ = nullptr;
  void (*before_message_)(void*) = nullptr;
  void* before_message_context_ = nullptr;
  bool regular_ = false;       // a regular file, which can be cut back
  off_t whole_lines_end_ = 0;  // offset after the last line written whole
  std::string path_;
  bool ok_ = true;
};

}  // namespace ondara
