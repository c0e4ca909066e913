#include "files/file_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "message/message.h"

namespace ondara {

// The reasons of the failures a user can cause or meet on a full or
// read-only disk; every other errno is told by the system's text alone.
static const char* reason_of(int error_number, FileAccess access) {
  switch (error_number) {
    case ENOENT:
      return access == FileAccess::create ? translate("la carpeta no existe")
                                          : translate("no existe");
    case ENOTDIR:
      return translate("una parte de la ruta no es una carpeta");
    case EACCES:
    case EPERM:
      return translate("no hay permiso");
    case EISDIR:
      return translate("es una carpeta");
    case ENOSPC:
      return translate("no queda espacio en el disco");
    case EDQUOT:
      return translate("se ha agotado la cuota de disco");
    case EFBIG:
      return translate("el archivo supera el tama\xF1o m\xE1ximo permitido");
    case EROFS:
      return translate("el sistema de archivos es de solo lectura");
    case ENAMETOOLONG:
      return translate("el nombre es demasiado largo");
    case ELOOP:
      return translate("demasiados enlaces simb\xF3licos");
    default:
      return nullptr;
  }
}

// The text that strerror_r gives: the GNU form returns it (maybe not in the
// buffer), the XSI form returns 0 after filling the buffer.
[[maybe_unused]] static const char* strerror_text(const char* returned, const char*) {
  return returned;
}
[[maybe_unused]] static const char* strerror_text(int, const char* buffer) {
  return buffer;
}

std::string system_error_text(int error_number) {
  char buffer[256] = "";
  return strerror_text(strerror_r(error_number, buffer, sizeof buffer), buffer);
}

std::string file_error_reason(int error_number, FileAccess access) {
  if (error_number == 0) return translate("sin detalle");
  std::string system_text = system_error_text(error_number);
  const char* reason = reason_of(error_number, access);
  if (reason == nullptr) return system_text;
  return std::string(reason) + " (" + system_text + ")";
}

const char* file_kind(mode_t mode) {
  if (S_ISDIR(mode)) return translate("una carpeta");
  if (S_ISFIFO(mode))
    return translate(
        "una tuber\xED"
        "a");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return translate("un dispositivo");
  if (S_ISSOCK(mode)) return translate("un socket");
  return translate("ni un archivo ni una carpeta");
}

}  // namespace ondara
