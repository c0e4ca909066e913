#include "message/message.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#ifndef ONDARA16_INSTALL_LOCALEDIR
#define ONDARA16_INSTALL_LOCALEDIR "/usr/local/share/locale"
#endif

namespace ondara {

namespace {

// Whether path names an existing folder.
bool is_folder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder of the running executable, from /proc/self/exe; "" when the
// link cannot be read.
std::string executable_folder() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  path[n] = '\0';
  char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return "";
  *slash = '\0';
  return path;
}

// Whether a locale name is C, POSIX or C with a character set ("C.UTF-8"):
// a locale that names no language.
bool names_no_language(const char* locale) {
  if (locale == nullptr) return true;
  return std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0 ||
         std::strncmp(locale, "C.", 2) == 0;
}

// The locale name that the environment asks for messages, as setlocale
// reads it: LC_ALL, else LC_MESSAGES, else LANG; nullptr when none is set.
const char* requested_messages_locale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);  // NOLINT(concurrency-mt-unsafe)
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

// Whether a locale name asks for UTF-8 ("en_US.UTF-8", "de_DE.utf8").
bool names_utf8(const char* locale) {
  if (locale == nullptr) return false;
  const char* dot = std::strchr(locale, '.');
  if (dot == nullptr) return false;
  return strncasecmp(dot + 1, "utf-8", 5) == 0 || strncasecmp(dot + 1, "utf8", 4) == 0;
}

// Narrows LANGUAGE to the language of the catalog the list led to, so that
// the system's own texts quoted in messages (strerror's, from glibc's
// catalogs) come in the same language: with "en:es" glibc has no English
// catalog of its own and would give its Spanish texts inside English
// messages. The catalog's header ("Language: en") names its language; no
// catalog found (no header) leaves LANGUAGE as it is. Nothing has been
// translated before this call, so no cached lookup depends on the old list.
void use_only_the_catalogs_language() {
  const char* header = ::dgettext(kMessageDomain, "");
  const char* field = std::strstr(header, "Language: ");
  if (field == nullptr) return;
  field += std::strlen("Language: ");
  const std::string language(field, std::strcspn(field, "\n"));
  if (language.empty()) return;
  ::setenv("LANGUAGE", language.c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
}

}  // namespace

namespace message_detail {

bool untranslated_to_utf8 = false;

// Converted once per text (iconv, Windows-1252 to UTF-8) and kept: the
// pointer translate returns must stay valid, as a catalog's would. A text
// iconv cannot convert is given as it is.
const char* utf8_of(const char* windows_1252) {
  bool ascii = true;
  for (const char* c = windows_1252; *c != '\0' && ascii; ++c) {
    ascii = static_cast<unsigned char>(*c) < 0x80;
  }
  if (ascii) return windows_1252;
  static std::mutex guard;
  static std::unordered_map<std::string, std::unique_ptr<std::string>> converted;
  const std::lock_guard<std::mutex> lock(guard);
  auto& kept = converted[windows_1252];
  if (kept) return kept->c_str();
  const iconv_t to_utf8 = ::iconv_open("UTF-8", "WINDOWS-1252");
  // iconv_open's failure value is (iconv_t)-1.
  const iconv_t failed = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
  if (to_utf8 == failed) return windows_1252;
  std::string in(windows_1252);
  std::string out(in.size() * 3 + 1, '\0');
  char* from = in.data();
  size_t left = in.size();
  char* to = out.data();
  size_t room = out.size() - 1;
  const bool whole = ::iconv(to_utf8, &from, &left, &to, &room) != static_cast<size_t>(-1);
  ::iconv_close(to_utf8);
  if (!whole) return windows_1252;
  out.resize(static_cast<size_t>(to - out.data()));
  kept = std::make_unique<std::string>(std::move(out));
  return kept->c_str();
}

}  // namespace message_detail

// The length is measured first so that any message fits.
std::string format_message(const char* pattern, ...) {
  va_list arguments;
  va_start(arguments, pattern);
  va_list copy;
  va_copy(copy, arguments);
  const int length = std::vsnprintf(nullptr, 0, pattern, copy);
  va_end(copy);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), pattern, arguments);
    text.resize(static_cast<size_t>(length));
  }
  va_end(arguments);
  return text;
}

std::string message_catalog_folder() {
  const char* chosen = std::getenv("ONDARA16_LOCALEDIR");
  if (chosen != nullptr && *chosen != '\0') return chosen;
  const std::string beside = executable_folder();
  if (!beside.empty() && is_folder(beside + "/locale")) return beside + "/locale";
#ifdef ONDARA16_LOCALEDIR_FROM_BINDIR
  std::string installed = beside + "/" ONDARA16_LOCALEDIR_FROM_BINDIR;
  if (!beside.empty() && is_folder(installed)) return installed;
#endif
  return ONDARA16_INSTALL_LOCALEDIR;
}

// glibc ignores LANGUAGE under the plain C locale (the code's texts, in
// Windows-1252, are printed then) and honours it under every other one, so
// the language list is set only there: "es" when the locale names no
// language, otherwise the user's list (LANGUAGE, or the locale's own name)
// followed by "es", so that a language without a catalog falls back to
// Spanish in the terminal's character set rather than to raw Windows-1252.
// Called once at start-up, before any thread exists, which is what makes
// setlocale and setenv (not thread-safe) safe here.
//
// A UTF-8 locale that the system lacks (LANG=en_US.UTF-8 without its locale
// data, common in containers) makes setlocale fail; the program then uses
// C.UTF-8 for the character set and the requested name for the language,
// rather than falling back to Windows-1252 bytes on a UTF-8 terminal.
void start_messages(const std::string& folder) {
  const char* requested = requested_messages_locale();
  const bool utf8 = names_utf8(requested);
  if (std::setlocale(LC_CTYPE, "") == nullptr && utf8) {  // NOLINT(concurrency-mt-unsafe)
    std::setlocale(LC_CTYPE, "C.UTF-8");                  // NOLINT(concurrency-mt-unsafe)
  }
  const char* messages = std::setlocale(LC_MESSAGES, "");  // NOLINT(concurrency-mt-unsafe)
  const char* named = messages;  // the locale whose name gives the language
  if (messages == nullptr && utf8) {
    messages = std::setlocale(LC_MESSAGES, "C.UTF-8");  // NOLINT(concurrency-mt-unsafe)
    named = requested;
  }
  if (messages != nullptr && std::strcmp(messages, "C") != 0 &&
      std::strcmp(messages, "POSIX") != 0) {
    const char* language = std::getenv("LANGUAGE");  // NOLINT(concurrency-mt-unsafe)
    std::string list;
    if (language != nullptr && *language != '\0') {
      list = std::string(language) + ":es";
    } else if (names_no_language(named)) {
      list = "es";
    } else {
      list = std::string(named) + ":es";
    }
    ::setenv("LANGUAGE", list.c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
  }
  ::bindtextdomain(kMessageDomain, folder.c_str());
  if (messages != nullptr) use_only_the_catalogs_language();
  // With the catalogs, every message comes translated into the character
  // set of LC_CTYPE; without them (or with messages asked in C), a UTF-8
  // terminal still gets UTF-8.
  const char* codeset = ::nl_langinfo(CODESET);
  message_detail::untranslated_to_utf8 =
      codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

std::string shown_name(const std::string& name) {
  std::string text;
  text.reserve(name.size());
  for (const char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else if (c == '\t') {
      text += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      text += escape;
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace ondara
