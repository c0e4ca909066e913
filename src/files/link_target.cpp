#include "files/link_target.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ondara {

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A missing name or a missing folder on the way (ENOENT, ENOTDIR) ends the
// chain there: what cannot be made at that name is told by whoever makes it.
// A name that cannot be looked at before any link is its own target, judged
// by whoever opens it, as without links.
LinkTarget follow_links(const std::string& path) {
  LinkTarget target;
  target.name = path;
  for (int followed = 0;; ++followed) {
    struct stat status = {};
    if (::lstat(target.name.c_str(), &status) != 0) {
      if (target.through_link && errno != ENOENT && errno != ENOTDIR) target.error = errno;
      return target;
    }
    if (!S_ISLNK(status.st_mode)) return target;
    target.through_link = true;
    if (followed == kMaxLinksFollowed) {
      target.error = ELOOP;
      return target;
    }
    char link[PATH_MAX];
    const ssize_t length = ::readlink(target.name.c_str(), link, sizeof link);
    if (length < 0 || static_cast<size_t>(length) >= sizeof link) {
      target.error = length < 0 ? errno : ENAMETOOLONG;
      return target;
    }
    const std::string to(link, static_cast<size_t>(length));
    const size_t slash = target.name.rfind('/');
    const bool relative = to.empty() || to[0] != '/';
    target.name =
        relative && slash != std::string::npos ? target.name.substr(0, slash + 1) + to : to;
  }
}

}  // namespace ondara
