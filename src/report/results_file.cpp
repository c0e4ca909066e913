#include "report/results_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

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

// Closes file and reports whether every write and the close succeeded.
bool finish(std::FILE* file, bool written) {
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

}  // namespace

// The 14 header pieces; false when a write failed.
bool print_results_header(std::FILE* file, const ParameterSet& p) {
  // Hex escapes are closed by splitting the literal wherever a hex digit
  // follows, so each accented letter stays one byte.
  const int results[] = {
      std::fprintf(file, "ONDARA16. Talvenor \n"),
      std::fprintf(file, "\nPosibilidades:\n"),
      std::fprintf(file, "1. Tipo de Instrucciones. If Condicional: %d, Asignacion: %d\n",
                   p.iPosibIf, p.iPosibSet),
      std::fprintf(file,
                   "2. En Instrucciones de If Condicional, el operador de comparacion es:  "
                   "'==':%d, '>':%d, '<':%d, '!=':%d\n",
                   p.iPosIg, p.iPosMay, p.iPosMen, p.iPosDif),
      std::fprintf(file, "3. Longitud de la expresi\xF3n (n\xFAmero de operadores): %d\n\n",
                   p.iLongExpr),
      std::fprintf(file,
                   "4. Construcci\xF3n de las expresiones, posibilidad de salir X=%d, "
                   "Parentesis:%d, N\xFAmeros=%d\n",
                   p.iPosibX, p.iPosibP, p.iPosibN),
      std::fprintf(file,
                   "5. Variables que se asignar\xE1n, comparar\xE1n o estar\xE1n al interior "
                   "de las expresiones: W=%d, X=%d, Y=%d, Z=%d\n",
                   p.iPosW, p.iPosX, p.iPosY, p.iPosZ),
      std::fprintf(file, "\n"),
      std::fprintf(file, "N\xFAmero m\xE1ximo de ciclos CPU: %d\n", p.iNumCiclos),
      std::fprintf(file, "N\xFAmero de Instrucciones m\xEDnimas para algoritmo: %d\n",
                   p.iNumInstMin),
      std::fprintf(file, "N\xFAmero de Instrucciones m\xE1ximas para algoritmo: %d\n",
                   p.iNumInstMax),
      std::fprintf(file, "Error m\xE1ximo de adaptaci\xF3n: %f\n",
                   static_cast<double>(p.fMaximoError)),
      std::fprintf(file,
                   "Ambiente C\xED"
                   "clico (0 a PI) es: F(z) = sin(y) * ( %s )\n",
                   p.sAmbiente),
      std::fprintf(file, "Desde X=[%d] hasta [%d]\n\n", p.iXini, p.iXfin),
  };
  bool written = true;
  for (int result : results) written = written && result >= 0;
  return written;
}

// Deletes the file named by sArchResult (a missing file is the normal first
// run), then creates it and writes the 14 header pieces in Windows-1252.
// Returns false when the name exists and is no regular file (a folder, a
// device: left alone, errno EISDIR or EINVAL), when the file cannot be
// created, or when a write or the close fails. fMaximoError is widened to
// double for %f.
bool write_results_header(const ParameterSet& p) {
  if (names_other_than_file(p.sArchResult)) {
    std::error_code error;
    errno = std::filesystem::is_directory(p.sArchResult, error) ? EISDIR : EINVAL;
    return false;
  }
  std::remove(p.sArchResult);  // failure, e.g. no such file, is not looked at
  std::FILE* file = std::fopen(p.sArchResult, "a");
  if (file == nullptr) return false;
  return finish(file, print_results_header(file, p));
}

// Forms the header in memory and compares it with the whole file; a missing
// or unreadable file does not match.
bool results_file_holds_header(const ParameterSet& p) {
  char* header = nullptr;
  size_t header_size = 0;
  std::FILE* memory = open_memstream(&header, &header_size);
  if (memory == nullptr) return false;
  const bool formed = print_results_header(memory, p);
  std::fclose(memory);
  bool same = false;
  std::FILE* file = formed ? std::fopen(p.sArchResult, "rb") : nullptr;
  if (file != nullptr) {
    same = true;
    size_t at = 0;
    int c = 0;
    while (same && (c = std::fgetc(file)) != EOF) {
      same = at < header_size && static_cast<unsigned char>(header[at]) == c;
      ++at;
    }
    same = same && at == header_size && !std::ferror(file);
    std::fclose(file);
  }
  std::free(header);
  return same;
}

// Appends the record of phase k: its "PosY" line with the error widened to
// double for %f, then "Organismo" and the listing followed by two line ends.
// Returns false when source is null, the file cannot be opened, or a write or
// the close fails.
bool append_phase_record(const ParameterSet& p, int32_t phase, const char* source, float error) {
  if (source == nullptr) return false;
  std::FILE* file = std::fopen(p.sArchResult, "a");
  if (file == nullptr) return false;
  const bool written =
      std::fprintf(file, "PosY: %d*PI/8, Error: [%f]\n", phase, static_cast<double>(error)) >= 0 &&
      std::fprintf(file, "Organismo\n%s\n\n", source) >= 0;
  return finish(file, written);
}

// The name first (a folder, or another thing that is no regular file and is
// never deleted), then the errno of the failing call; the system's own text
// follows in parentheses.
std::string results_failure_reason(const char* name, int error_number) {
  std::error_code error;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(name, error))) {
    return "es una carpeta";
  }
  if (names_other_than_file(name)) return "existe y no es un archivo normal (no se borra)";
  const char* reason = nullptr;
  switch (error_number) {
    case ENOENT:
      reason = "la carpeta no existe";
      break;
    case ENOTDIR:
      reason = "una parte de la ruta no es una carpeta";
      break;
    case EACCES:
    case EPERM:
      reason = "no hay permiso";
      break;
    case EISDIR:
      reason = "es una carpeta";
      break;
    case ENOSPC:
      reason = "no queda espacio en el disco";
      break;
    case EDQUOT:
      reason = "se ha agotado la cuota de disco";
      break;
    case EFBIG:
      reason = "el archivo supera el tama\xF1o m\xE1ximo permitido";
      break;
    case EROFS:
      reason = "el sistema de archivos es de solo lectura";
      break;
    case ENAMETOOLONG:
      reason = "el nombre es demasiado largo";
      break;
    default:
      break;
  }
  const std::string system_text = error_number != 0 ? std::strerror(error_number) : "sin detalle";
  if (reason == nullptr) return system_text;
  return std::string(reason) + " (" + system_text + ")";
}

}  // namespace ondara
