#include "report/results_file.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "config/parameter_keys.h"
#include "files/file_error.h"
#include "message/message.h"

namespace ondara {

namespace {

// Whether name exists as something other than a regular file or a symbolic
// link: a folder, a device, a pipe or a socket. Such a name is never
// deleted (removing an empty folder or a device node would succeed). A link
// is judged as a link, so removing it never touches what it points to.
bool names_other_than_file(const char* name) {
  std::error_code error;
  const auto type = std::filesystem::symlink_status(name, error).type();
  return type != std::filesystem::file_type::not_found &&
         type != std::filesystem::file_type::none && type != std::filesystem::file_type::regular &&
         type != std::filesystem::file_type::symlink;
}

// One piece of the header: a text whose conversions (%d for an integer, %f
// for a real, %s for a text) take the values of keys in turn.
struct HeaderPiece {
  const char* text;
  int keys[4];
  int key_count;
};

// The 14 header pieces, in Windows-1252. Hex escapes are closed by splitting
// the literal wherever a hex digit follows, so each accented letter stays one
// byte.
constexpr HeaderPiece kHeaderPieces[] = {
    {"ONDARA16. Talvenor \n", {}, 0},
    {"\nPosibilidades:\n", {}, 0},
    {"1. Tipo de Instrucciones. If Condicional: %d, Asignacion: %d\n",
     {key::iPosibIf, key::iPosibSet},
     2},
    {"2. En Instrucciones de If Condicional, el operador de comparacion es:  "
     "'==':%d, '>':%d, '<':%d, '!=':%d\n",
     {key::iPosIg, key::iPosMay, key::iPosMen, key::iPosDif},
     4},
    {"3. Longitud de la expresi\xF3n (n\xFAmero de operadores): %d\n\n", {key::iLongExpr}, 1},
    {"4. Construcci\xF3n de las expresiones, posibilidad de salir X=%d, "
     "Parentesis:%d, N\xFAmeros=%d\n",
     {key::iPosibX, key::iPosibP, key::iPosibN},
     3},
    {"5. Variables que se asignar\xE1n, comparar\xE1n o estar\xE1n al interior "
     "de las expresiones: W=%d, X=%d, Y=%d, Z=%d\n",
     {key::iPosW, key::iPosX, key::iPosY, key::iPosZ},
     4},
    {"\n", {}, 0},
    {"N\xFAmero m\xE1ximo de ciclos CPU: %d\n", {key::iNumCiclos}, 1},
    {"N\xFAmero de Instrucciones m\xEDnimas para algoritmo: %d\n", {key::iNumInstMin}, 1},
    {"N\xFAmero de Instrucciones m\xE1ximas para algoritmo: %d\n", {key::iNumInstMax}, 1},
    {"Error m\xE1ximo de adaptaci\xF3n: %f\n", {key::fMaximoError}, 1},
    {"Ambiente C\xED"
     "clico (0 a PI) es: F(z) = sin(y) * ( %s )\n",
     {key::sAmbiente},
     1},
    {"Desde X=[%d] hasta [%d]\n\n", {key::iXini, key::iXfin}, 2},
};

// How many times the pieces show key, and whether each conversion of every
// piece matches the type of its key and takes exactly the piece's keys.
constexpr int times_shown(int key) {
  int times = 0;
  for (const HeaderPiece& piece : kHeaderPieces) {
    for (int i = 0; i < piece.key_count; ++i) times += piece.keys[i] == key ? 1 : 0;
  }
  return times;
}
constexpr bool conversions_match_keys() {
  for (const HeaderPiece& piece : kHeaderPieces) {
    int taken = 0;
    for (const char* at = piece.text; *at != '\0'; ++at) {
      if (*at != '%') continue;
      ++at;
      if (taken == piece.key_count) return false;
      const KeyType type = kParameterKeys[piece.keys[taken++]].type;
      const char wanted = type == KeyType::integer ? 'd' : (type == KeyType::real ? 'f' : 's');
      if (*at != wanted) return false;
    }
    if (taken != piece.key_count) return false;
  }
  return true;
}
static_assert(conversions_match_keys(), "a header conversion does not match its key");
constexpr bool header_shows_the_marked_keys() {
  for (int key = 0; key < kParameterCount; ++key) {
    if (times_shown(key) != (kParameterKeys[key].in_results_header ? 1 : 0)) return false;
  }
  return true;
}
static_assert(header_shows_the_marked_keys(),
              "the header must show once each key marked in_results_header, and no other");

// Prints one piece: its text up to each conversion, then the value of the
// next key (fMaximoError widened to double for %f); false when a write failed.
bool print_piece(std::FILE* file, const HeaderPiece& piece, const ParameterSet& p) {
  bool written = true;
  int next = 0;
  const char* from = piece.text;
  for (const char* at = piece.text;; ++at) {
    if (*at != '%' && *at != '\0') continue;
    written = written && std::fwrite(from, 1, static_cast<size_t>(at - from), file) ==
                             static_cast<size_t>(at - from);
    if (*at == '\0') break;
    const int key = piece.keys[next++];
    switch (kParameterKeys[key].type) {
      case KeyType::integer:
        written = written && std::fprintf(file, "%d", integer_value(p, key)) >= 0;
        break;
      case KeyType::real:
        written = written && std::fprintf(file, "%f", static_cast<double>(real_value(p, key))) >= 0;
        break;
      case KeyType::text:
        written = written && std::fprintf(file, "%s", text_value(p, key)) >= 0;
        break;
    }
    ++at;  // the conversion letter
    from = at + 1;
  }
  return written;
}

// Takes the open descriptor fd into results as a stream for appending and
// notes which file it is. False (fd closed) when that fails.
bool adopt(int fd, ResultsFile& results) {
  struct stat status = {};
  std::FILE* file = ::fstat(fd, &status) == 0 ? ::fdopen(fd, "a") : nullptr;
  if (file == nullptr) {
    const int error_number = errno;
    ::close(fd);
    errno = error_number;
    return false;
  }
  if (results.file != nullptr) std::fclose(results.file);
  results.file = file;
  results.device = status.st_dev;
  results.inode = status.st_ino;
  return true;
}

// Writes everything buffered; false when a write failed now or before.
bool flushed(std::FILE* file) {
  return std::fflush(file) == 0 && std::ferror(file) == 0;
}

// The literal texts of a piece, split at its conversions: key_count + 1 of
// them (the first before the first value, the last after the last one).
std::vector<std::string_view> literal_parts(const HeaderPiece& piece) {
  std::vector<std::string_view> parts;
  const char* from = piece.text;
  for (const char* at = piece.text;; ++at) {
    if (*at != '%' && *at != '\0') continue;
    parts.emplace_back(from, static_cast<size_t>(at - from));
    if (*at == '\0') break;
    ++at;  // the conversion letter
    from = at + 1;
  }
  return parts;
}

// The piece that shows key, and the place of key among its values; null
// when the header does not show key.
const HeaderPiece* piece_showing(int key, int& place) {
  for (const HeaderPiece& piece : kHeaderPieces) {
    for (int i = 0; i < piece.key_count; ++i) {
      if (piece.keys[i] == key) {
        place = i;
        return &piece;
      }
    }
  }
  return nullptr;
}

}  // namespace

// The piece's first text must start a line of the header; each value runs
// to the next literal text of the piece (no value the program writes holds
// it: numbers have none, and a formula has no blank).
bool results_header_value(const std::string& header, int key, std::string& value) {
  int place = 0;
  const HeaderPiece* piece = piece_showing(key, place);
  if (piece == nullptr) return false;
  const std::vector<std::string_view> parts = literal_parts(*piece);
  size_t at = 0;
  while (header.compare(at, parts[0].size(), parts[0]) != 0) {
    at = header.find('\n', at);
    if (at == std::string::npos) return false;
    ++at;
  }
  at += parts[0].size();
  for (int i = 0; i <= place; ++i) {
    const size_t end = header.find(parts[i + 1], at);
    if (end == std::string::npos) return false;
    if (i == place) {
      value = header.substr(at, end - at);
      return true;
    }
    at = end + parts[i + 1].size();
  }
  return false;
}

// As print_piece converts it.
std::string results_header_value_of(const ParameterSet& params, int key) {
  switch (kParameterKeys[key].type) {
    case KeyType::integer:
      return format_message("%d", integer_value(params, key));
    case KeyType::real:
      return format_message("%f", static_cast<double>(real_value(params, key)));
    case KeyType::text:
      return text_value(params, key);
  }
  return std::string();
}

// The 14 header pieces; false when a write failed.
bool print_results_header(std::FILE* file, const ParameterSet& p) {
  bool written = true;
  for (const HeaderPiece& piece : kHeaderPieces) written = print_piece(file, piece, p) && written;
  return written;
}

ResultsFile::~ResultsFile() {
  if (file != nullptr) std::fclose(file);
}

// Deletes the file named by sArchResult (a missing file is the normal first
// run), then creates it, writes the 14 header pieces in Windows-1252 and
// keeps it open. The new file is created exclusively, so that what is kept
// open is the file made here and nothing that appeared under the name
// meanwhile. Returns false when the name exists and is no regular file (a
// folder, a device: left alone, errno EISDIR or EINVAL), when the file
// cannot be created, or when a write fails. fMaximoError is widened to
// double for %f.
bool write_results_header(const ParameterSet& p, ResultsFile& results) {
  if (names_other_than_file(p.sArchResult)) {
    std::error_code error;
    errno = std::filesystem::is_directory(p.sArchResult, error) ? EISDIR : EINVAL;
    return false;
  }
  std::remove(p.sArchResult);  // failure, e.g. no such file, is not looked at
  const int fd = ::open(p.sArchResult, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0 || !adopt(fd, results)) return false;
  const bool printed = print_results_header(results.file, p);
  return flushed(results.file) && printed;
}

// The header write_results_header would write for p, formed in memory;
// false when it cannot be formed.
static bool formed_header(const ParameterSet& p, std::string& header) {
  char* bytes = nullptr;
  size_t size = 0;
  std::FILE* memory = open_memstream(&bytes, &size);
  if (memory == nullptr) return false;
  const bool formed = print_results_header(memory, p);
  std::fclose(memory);
  if (formed) header.assign(bytes, size);
  std::free(bytes);
  return formed;
}

// Whether the open file fd begins with bytes.
static bool begins_with(int fd, const std::string& bytes) {
  size_t at = 0;
  char block[512];
  while (at < bytes.size()) {
    const size_t want = bytes.size() - at < sizeof block ? bytes.size() - at : sizeof block;
    const ssize_t n = ::pread(fd, block, want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || std::memcmp(block, bytes.data() + at, static_cast<size_t>(n)) != 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

// Opens without waiting (a pipe of that name has no writer to wait for),
// looks at what was opened, and compares the whole file with the header
// formed in memory.
bool reopen_results_holding_header(const ParameterSet& p, ResultsFile& results) {
  std::string header;
  const int fd = formed_header(p, header)
                     ? ::open(p.sArchResult, O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC)
                     : -1;
  struct stat status = {};
  const bool same = fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                    static_cast<size_t>(status.st_size) == header.size() && begins_with(fd, header);
  if (!same) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  return ::fcntl(fd, F_SETFL, O_APPEND) == 0 ? adopt(fd, results) : (::close(fd), false);
}

// The records a completed search appends follow the header: a regular file
// that begins with the header and goes on holds some.
bool results_file_holds_records(const ParameterSet& p) {
  std::string header;
  if (!formed_header(p, header)) return false;
  const int fd = ::open(p.sArchResult, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status = {};
  const bool holds = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                     static_cast<size_t>(status.st_size) > header.size() && begins_with(fd, header);
  ::close(fd);
  return holds;
}

// Compares the file the name leads to (links followed) with the open one.
bool results_file_still_named(const ResultsFile& results, const char* name) {
  struct stat status = {};
  return results.file != nullptr && ::stat(name, &status) == 0 && status.st_dev == results.device &&
         status.st_ino == results.inode;
}

// Appends the record of phase k: its "PosY" line with the error widened to
// double for %f, then "Organismo" and the listing followed by two line ends,
// and writes it out. Returns false when source is null, no file is open
// (errno EBADF), or a write fails.
bool append_phase_record(ResultsFile& results, int32_t phase, const char* source, float error) {
  if (source == nullptr) return false;
  if (results.file == nullptr) {
    errno = EBADF;
    return false;
  }
  std::FILE* file = results.file;
  struct stat before = {};
  const bool sized = std::fflush(file) == 0 && ::fstat(fileno(file), &before) == 0;
  const bool written =
      std::fprintf(file, "PosY: %d*PI/8, Error: [%f]\n", phase, static_cast<double>(error)) >= 0 &&
      std::fprintf(file, "Organismo\n%s\n\n", source) >= 0;
  if (flushed(file) && written) return true;
  // A record cut short (a full disk, a file-size limit) is taken out again,
  // so that the file holds the header and whole records only.
  const int error_number = errno;
  __fpurge(file);
  if (sized && S_ISREG(before.st_mode)) {
    const int ignored = ::ftruncate(fileno(file), before.st_size);
    static_cast<void>(ignored);  // the failure itself is being reported
  }
  errno = error_number;
  return false;
}

// The name first (a folder, or another thing that is no regular file and is
// never deleted), then the errno of the failing call; the system's own text
// follows in parentheses.
std::string results_failure_reason(const char* name, int error_number) {
  std::error_code error;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(name, error))) {
    return translate("es una carpeta");
  }
  if (names_other_than_file(name))
    return translate("existe y no es un archivo normal (no se borra)");
  return file_error_reason(error_number, FileAccess::create);
}

}  // namespace ondara
