#include "files/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "files/file_error.h"
#include "files/link_target.h"
#include "message/message.h"

namespace ondara {

namespace {

constexpr char kTemporaryMark[] = ".tmp-XXXXXX";  // the six X are rewritten per try
constexpr size_t kTemporaryMarkChars = sizeof kTemporaryMark - 1;
constexpr size_t kDefaultNameMax = 255;  // when the folder cannot tell its own
constexpr int kNameAttempts = 64;
constexpr time_t kStaleTemporarySeconds = 10;  // a temporary untouched this long is no write

// The longest name the folder allows, at least the mark and one character.
size_t longest_name(const std::string& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  const size_t name_max = limit > 0 ? static_cast<size_t>(limit) : kDefaultNameMax;
  return name_max > kTemporaryMarkChars ? name_max : kTemporaryMarkChars + 1;
}

// Six letters and digits from the process number and a count of the names
// made in the whole process (threads that write at once included), so that
// two tries of one process never repeat a name (a name taken
// by someone else is tried again with the next count).
void write_suffix(char* at) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  static std::atomic<unsigned long> made{0};
  unsigned long value = static_cast<unsigned long>(::getpid()) * 65537ul + made.fetch_add(1);
  for (int i = 0; i < 6; ++i) {
    at[i] = kDigits[value % 36];
    value /= 36;
  }
}

// The permission bits the new file gets: those of the regular file at
// target, or 0666 less the umask for a new name (what open gives it). A
// name that is no regular file is refused (false, with its type in mode);
// a name that cannot be looked at is left to the open and the rename.
bool new_file_mode(const std::string& target, mode_t& mode, bool& keep_old) {
  struct stat status = {};
  keep_old = false;
  if (::stat(target.c_str(), &status) != 0) return true;
  if (!S_ISREG(status.st_mode)) {
    mode = status.st_mode;
    return false;
  }
  mode = status.st_mode & 0777;
  keep_old = true;
  return true;
}

}  // namespace

// The name written is where the links of path lead (path itself when they
// cannot be followed, which no write then touches). The temporary name: the
// written name's folder, its last component cut to leave room for the mark,
// then the mark.
AtomicFile::AtomicFile(const std::string& path) : path_(path) {
  const LinkTarget followed = follow_links(path);
  link_error_ = followed.error;
  target_ = link_error_ == 0 ? followed.name : path;
  const size_t slash = target_.rfind('/');
  folder_ = folder_of(target_);
  const std::string leaf = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  const size_t room = longest_name(folder_) - kTemporaryMarkChars;
  const std::string head = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  temporary_ = head + leaf.substr(0, room) + kTemporaryMark;
  name_cut_ = leaf.size() > room;
}

// Lists the folder for names of the temporary's form; one that cannot be
// listed removes nothing.
int AtomicFile::remove_stale_temporaries() const {
  if (link_error_ != 0 || name_cut_) return 0;
  const size_t slash = temporary_.rfind('/');
  const std::string pattern =
      slash == std::string::npos ? temporary_ : temporary_.substr(slash + 1);
  const std::string prefix = pattern.substr(0, pattern.size() - 6);
  DIR* dir = ::opendir(folder_.c_str());
  if (dir == nullptr) return 0;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != pattern.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    bool suffix = true;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
      const char c = name[i];
      suffix = suffix && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'));
    }
    if (suffix) stale.push_back(name);
  }
  ::closedir(dir);
  // Writers that lose the race for a name not made yet write temporaries
  // too, without the lock: a temporary changed in the last seconds, or
  // locked (a writer about to link it to the name), may be in flight.
  int removed = 0;
  const time_t now = ::time(nullptr);
  for (const std::string& name : stale) {
    const std::string path = folder_ == "." ? name : folder_ + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat status = {};
    const bool old_file = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                          status.st_mtime + kStaleTemporarySeconds <= now;
    if (old_file && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.c_str()) == 0) ++removed;
    ::close(fd);
  }
  return removed;
}

// Each step retries writes cut short by a signal. Syncing the folder is best
// effort: some file systems refuse it, and the rename has happened by then.
bool AtomicFile::replace(const uint8_t* bytes, size_t size, char* reason, size_t reason_size,
                         FileLock* lock) {
  return write(bytes, size, reason, reason_size, lock, false);
}

bool AtomicFile::create(const uint8_t* bytes, size_t size, char* reason, size_t reason_size) {
  return write(bytes, size, reason, reason_size, nullptr, true);
}

// One way for both: only_if_absent, or a lock that may claim the name,
// links the new file to the name instead of renaming it there.
bool AtomicFile::write(const uint8_t* bytes, size_t size, char* reason, size_t reason_size,
                       FileLock* lock, bool only_if_absent) {
  if (link_error_ != 0) {
    std::snprintf(reason, reason_size,
                  translate("no se puede seguir el enlace simb\xF3lico '%s': %s"), path_.c_str(),
                  file_error_reason(link_error_, FileAccess::open).c_str());
    errno = link_error_;
    return false;
  }
  mode_t mode = 0;
  bool keep_mode = false;
  if (!new_file_mode(target_, mode, keep_mode)) {
    std::snprintf(reason, reason_size,
                  translate("'%s' existe y no es un archivo normal (%s); no se toca"),
                  target_.c_str(), file_kind(mode));
    errno = EEXIST;
    return false;
  }
  char* suffix = temporary_.data() + temporary_.size() - 6;
  int fd = -1;
  for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
    write_suffix(suffix);
    fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    std::snprintf(reason, reason_size, translate("no se puede crear '%s': %s"), temporary_.c_str(),
                  file_error_reason(error, FileAccess::create).c_str());
    return false;
  }
  const char* failed_step = nullptr;  // the message of the step that failed
  if (keep_mode && ::fchmod(fd, mode) != 0) {
    failed_step = message_id("no se pueden dar a '%s' los permisos del archivo que sustituye: %s");
  }
  size_t done = 0;
  while (failed_step == nullptr && done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_step = message_id("no se puede escribir '%s': %s");
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (failed_step == nullptr && ::fsync(fd) != 0) {
    failed_step = message_id("no se puede sincronizar '%s' con el disco: %s");
  }
  int error = errno;
  const bool claiming = only_if_absent || (lock != nullptr && !lock->held() && lock->claimable());
  const bool locking = lock != nullptr && (lock->held() || claiming);
  if (failed_step == nullptr && locking && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    failed_step = message_id("no se puede bloquear '%s': %s");
    error = errno;
  }
  // Kept open as the lock once renamed; otherwise closed now, when a failed
  // close can still refuse the write.
  if (!locking && ::close(fd) != 0 && failed_step == nullptr) {
    failed_step = message_id("no se puede cerrar '%s': %s");
    error = errno;
  }
  bool linked = false;
  if (failed_step == nullptr && claiming) {
    linked = ::link(temporary_.c_str(), target_.c_str()) == 0;
    if (!linked && errno == EEXIST) {
      failed_step = message_id("no se puede enlazar '%s': %s");
      error = errno;
    }
  }
  if (failed_step == nullptr && !linked && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    failed_step = message_id("no se puede renombrar '%s': %s");
    error = errno;
  }
  if (failed_step != nullptr || linked) ::unlink(temporary_.c_str());
  if (failed_step != nullptr) {
    std::snprintf(reason, reason_size, translate(failed_step), temporary_.c_str(),
                  file_error_reason(error, FileAccess::create).c_str());
    if (locking) ::close(fd);
    errno = error;
    return false;
  }
  if (locking) lock->moved_to(fd);
  const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// One AtomicFile for one write.
bool replace_file(const std::string& path, const std::string& bytes, std::string& reason) {
  char text[1024] = "";
  AtomicFile file(path);
  if (file.replace(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), text, sizeof text))
    return true;
  const int error = errno;
  reason = text;
  errno = error;
  return false;
}

bool create_file(const std::string& path, const std::string& bytes, std::string& reason) {
  char text[1024] = "";
  AtomicFile file(path);
  if (file.create(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), text, sizeof text))
    return true;
  const int error = errno;
  reason = text;
  errno = error;
  return false;
}

}  // namespace ondara
