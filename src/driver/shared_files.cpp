#include "driver/shared_files.h"

#include <sys/stat.h>

#include <cerrno>

#include "files/file_error.h"
#include "files/link_target.h"
#include "message/message.h"

namespace ondara {

namespace {

// The two messages of this file, translated where they are printed: the
// first name is an output, the second the file it must not be.
constexpr const char* kIsMessage = message_id(
    "ondara16: %s es %s, que se sobrescribir\xED"
    "a: elija otro nombre\n");
constexpr const char* kSameMessage = message_id(
    "ondara16: %s y %s son el mismo archivo; cada uno sobrescribir\xED"
    "a al otro: elija dos nombres\n");

// A name of the run, as a message shows it.
struct NamedFile {
  std::string shown;  // "--log 'x'", "el archivo de resultados 'x'", ...
  FileIdentity identity;
  bool given = false;
};

// The name path as form (a printf form with one %s) shows it, and what it
// leads to; nothing when path is empty (the option was not given).
NamedFile named(const char* form, const std::string& path) {
  NamedFile file;
  file.given = !path.empty();
  if (!file.given) return file;
  char shown[600];
  std::snprintf(shown, sizeof shown, form, path.c_str());
  file.shown = shown;
  file.identity = identify_file(path);
  return file;
}

// Prints the message and returns true when output and other are one file.
bool clash(const NamedFile& output, const NamedFile& other, const char* form, std::FILE* err) {
  if (!output.given || !other.given || !same_file(output.identity, other.identity)) return false;
  std::fprintf(err, translate(form), output.shown.c_str(), other.shown.c_str());
  return true;
}

// Whether the checkpoint's name, when it is a symbolic link, leads to a name
// where the checkpoint can be made: false, after a message naming it and
// the reason, for links that cannot be followed (a loop) or that lead into
// a folder that does not exist. A name that is no link is judged when it is
// written, as before.
bool checkpoint_links_lead_somewhere(const std::string& path, std::FILE* err) {
  if (path.empty()) return true;
  const LinkTarget target = follow_links(path);
  if (!target.through_link) return true;
  char reason[1200];
  if (target.error != 0) {
    std::snprintf(reason, sizeof reason,
                  translate("no se puede seguir el enlace simb\xF3lico '%s': %s"), path.c_str(),
                  file_error_reason(target.error, FileAccess::open).c_str());
  } else {
    struct stat status = {};
    const std::string folder = folder_of(target.name);
    int error = 0;
    if (::stat(folder.c_str(), &status) != 0) {
      error = errno;
    } else if (!S_ISDIR(status.st_mode)) {
      error = ENOTDIR;
    }
    if (error == 0) return true;
    std::snprintf(reason, sizeof reason, translate("el enlace simb\xF3lico lleva a '%s': %s"),
                  target.name.c_str(), file_error_reason(error, FileAccess::create).c_str());
  }
  std::fprintf(err, translate("ondara16: no se puede escribir el punto de control '%s': %s\n"),
               path.c_str(), reason);
  return false;
}

// The entry that path makes: its folder (the text before the last '/') and
// last component; a name ending in '/' or whose last component is "." or
// ".." makes no entry of its own and is judged by its file alone.
FileEntry entry_of(const std::string& path) {
  FileEntry entry;
  const size_t slash = path.rfind('/');
  entry.leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  if (entry.leaf.empty() || entry.leaf == "." || entry.leaf == "..") return entry;
  struct stat status = {};
  if (::stat(folder_of(path).c_str(), &status) == 0) {
    entry.known = true;
    entry.folder_device = status.st_dev;
    entry.folder_inode = status.st_ino;
  }
  return entry;
}

// Whether two entries are known and the same.
bool same_entry(const FileEntry& a, const FileEntry& b) {
  return a.known && b.known && a.folder_device == b.folder_device &&
         a.folder_inode == b.folder_inode && a.leaf == b.leaf;
}

}  // namespace

FileIdentity identify_file(const std::string& path) {
  FileIdentity id;
  struct stat status = {};
  if (::stat(path.c_str(), &status) == 0) {
    id.exists = true;
    id.device = status.st_dev;
    id.inode = status.st_ino;
  }
  id.entry = entry_of(path);
  const LinkTarget target = follow_links(path);
  if (target.through_link && target.error == 0) id.linked_entry = entry_of(target.name);
  return id;
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  if (a.exists && b.exists && a.device == b.device && a.inode == b.inode) return true;
  for (const FileEntry* one : {&a.entry, &a.linked_entry}) {
    for (const FileEntry* other : {&b.entry, &b.linked_entry}) {
      if (same_entry(*one, *other)) return true;
    }
  }
  return false;
}

// The results file against the configuration is the configuration check's
// (a refused configuration); everything else is a refused command line.
bool refuse_shared_files(const Options& options, const char* config_path,
                         const ParameterSet& params, std::FILE* err) {
  const NamedFile log = named("--log '%s'", options.log_path);
  const NamedFile checkpoint = named("--checkpoint '%s'", options.checkpoint_path);
  const NamedFile results = named(translate("el archivo de resultados '%s'"), params.sArchResult);
  const NamedFile config = named(translate("el archivo de configuraci\xF3n '%s'"), config_path);
  const NamedFile resumed =
      named(translate("el punto de control '%s' de --resume"), options.resume_path);
  const bool refused =
      !checkpoint_links_lead_somewhere(options.checkpoint_path, err) ||
      clash(log, config, kIsMessage, err) || clash(checkpoint, config, kIsMessage, err) ||
      clash(log, results, kIsMessage, err) || clash(checkpoint, results, kIsMessage, err) ||
      clash(log, checkpoint, kSameMessage, err) || clash(log, resumed, kIsMessage, err) ||
      clash(results, resumed, kIsMessage, err);
  if (refused) std::fflush(err);
  return !refused;
}

}  // namespace ondara
