#include "report/run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdlib>

#include "config/parameter_keys.h"
#include "files/file_error.h"
#include "message/message.h"
#include "report/json_line.h"

namespace ondara {

RunLog::~RunLog() {
  if (file_ != nullptr) std::fclose(file_);
  std::free(line_);
  if (fd_ >= 0) ::close(fd_);
}

// Notes where the file's whole lines end, when it is a regular file: its
// size at opening (0 once truncated, the old size when appended to). A
// named pipe is waited on until its reader opens it.
bool RunLog::start(const char* path, int flags, std::FILE* err) {
  fd_ = ::open(path, flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  err_ = err;
  path_ = path;
  ok_ = true;
  struct stat status = {};
  regular_ = fd_ >= 0 && ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
  whole_lines_end_ = regular_ ? status.st_size : 0;
  return fd_ >= 0;
}

bool RunLog::open(const char* path, std::FILE* err) {
  return start(path, O_TRUNC, err);
}

bool RunLog::open_for_append(const char* path, std::FILE* err) {
  return start(path, O_APPEND, err);
}

// Starts forming a line in memory; false when the log is not written (or
// memory for the line cannot be had, which counts as a failed write).
bool RunLog::begin_line() {
  if (!is_open()) return false;
  file_ = open_memstream(&line_, &line_size_);
  if (file_ == nullptr) fail(errno);
  return file_ != nullptr;
}

// Ends the line and writes it out whole: a write cut short is carried on,
// one interrupted by a signal repeated (so a stop signal never leaves part
// of a line in a pipe). The first failure is reported once.
void RunLog::finish_line() {
  std::fputs("}\n", file_);
  const bool formed = std::fclose(file_) == 0;
  file_ = nullptr;
  int error_number = formed ? 0 : ENOMEM;
  for (size_t at = 0; formed && at < line_size_;) {
    const ssize_t n = ::write(fd_, line_ + at, line_size_ - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_number = n < 0 ? errno : EIO;
      break;
    }
    at += static_cast<size_t>(n);
  }
  std::free(line_);
  line_ = nullptr;
  line_size_ = 0;
  if (error_number == 0) {
    if (regular_) whole_lines_end_ = ::lseek(fd_, 0, SEEK_CUR);
    return;
  }
  fail(error_number);
}

// A regular file is cut back to the end of its last whole line, so the log
// never ends in part of a line (a pipe keeps what went through); nothing
// more is written to it.
void RunLog::fail(int error_number) {
  ok_ = false;
  if (regular_ && whole_lines_end_ >= 0) {
    const int ignored = ::ftruncate(fd_, whole_lines_end_);
    static_cast<void>(ignored);  // the failure itself is being reported
  }
  if (err_ == nullptr) return;
  if (before_message_ != nullptr) before_message_(before_message_context_);
  std::fprintf(err_,
               translate("ondara16: no se puede escribir el archivo de registro '%s': %s; la "
                         "b\xFAsqueda sigue y el registro termina aqu\xED\n"),
               path_.c_str(), file_error_reason(error_number, FileAccess::open).c_str());
  std::fflush(err_);
}

void RunLog::champion(uint64_t step, int slot, const char* variation, int phase, float error,
                      uint32_t instructions, const char* source) {
  if (!begin_line()) return;
  std::fprintf(file_,
               "{\"event\":\"champion\",\"step\":%" PRIu64
               ",\"slot\":%d,\"variation\":\"%s\",\"phase\":%d,\"error\":%.9g,\"instructions\":%u",
               step, slot, variation, phase, static_cast<double>(error), instructions);
  if (source != nullptr) {
    std::fputs(",\"source\":\"", file_);
    write_json_string(file_, source);
    std::fputc('"', file_);
  }
  finish_line();
}

void RunLog::complete(uint64_t step) {
  if (!begin_line()) return;
  std::fprintf(file_, "{\"event\":\"complete\",\"step\":%" PRIu64, step);
  finish_line();
}

void RunLog::stopped(uint64_t step) {
  if (!begin_line()) return;
  std::fprintf(file_, "{\"event\":\"stopped\",\"step\":%" PRIu64, step);
  finish_line();
}

void RunLog::stopped(uint64_t step, const char* reason) {
  if (!begin_line()) return;
  std::fprintf(file_, "{\"event\":\"stopped\",\"step\":%" PRIu64 ",\"reason\":\"", step);
  write_json_string(file_, reason);
  std::fputc('"', file_);
  finish_line();
}

void RunLog::resumed(uint64_t step) {
  if (!begin_line()) return;
  std::fprintf(file_, "{\"event\":\"resumed\",\"step\":%" PRIu64, step);
  finish_line();
}

void RunLog::started(const char* version, bool seeded, uint32_t seed, int threads,
                     const ParameterSet& params) {
  if (!begin_line()) return;
  std::fputs("{\"event\":\"start\",\"version\":\"", file_);
  write_json_string(file_, version);
  std::fprintf(file_, "\",\"seeding\":\"%s\",\"seed\":%" PRIu32 ",\"threads\":%d",
               seeded ? "seeded" : "clock", seed, threads);
  for (int key = 0; key < kParameterCount; ++key) {
    const ParameterKeyInfo& info = kParameterKeys[key];
    std::fprintf(file_, ",\"%s\":", info.name);
    switch (info.type) {
      case KeyType::integer:
        std::fprintf(file_, "%d", integer_value(params, key));
        break;
      case KeyType::real: {
        const float value = real_value(params, key);
        if (std::isinf(value)) {
          std::fputs(value > 0 ? "\"inf\"" : "\"-inf\"", file_);
        } else {
          std::fprintf(file_, "%.9g", static_cast<double>(value));
        }
        break;
      }
      case KeyType::text:
        std::fputc('"', file_);
        write_json_string(file_, text_value(params, key));
        std::fputc('"', file_);
        break;
    }
  }
  finish_line();
}

}  // namespace ondara
