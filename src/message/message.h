// The program's messages in the language and character set of the run. The
// message texts in the code are Spanish, in Windows-1252 bytes; the catalogs
// (po/es.po, po/en.po, compiled at build time) give the same Spanish texts
// and their English translations. Under the C or POSIX locale the texts come
// back as written in the code, so such a run prints the Windows-1252 bytes
// it always printed; under any other locale they come in its character set.
#pragma once

#include <libintl.h>

#include <string>

namespace ondara {

inline constexpr const char* kMessageDomain = "ondara16";

// The text of a message in the run's language; the message itself when the
// catalogs have no translation or were never opened (start_messages not
// called: tests in process, which see the texts of the code).
// (format_arg: a printf format passed through it is still checked against
// its arguments.)
namespace message_detail {
// Set by start_messages when the terminal's character set is UTF-8: a
// message no catalog translated (none installed, or messages asked in C
// while the character type is UTF-8) is then given in UTF-8 rather than as
// the Windows-1252 bytes of the code.
extern bool untranslated_to_utf8;
// The message in UTF-8, kept for the rest of the run; itself when ASCII.
const char* utf8_of(const char* windows_1252);

}  // namespace message_detail

// A name (a file, a folder, a configuration) as a message shows it on a
// terminal: a line feed, carriage return or tab written as \n, \r, \t and
// any other control byte as \xNN, so that no name can break a message's
// line or move the cursor; every other byte stays as it is (names in UTF-8
// or Windows-1252 keep their letters).
std::string shown_name(const std::string& name);

[[gnu::format_arg(1)]] inline const char* translate(const char* message) {
  const char* text = ::dgettext(kMessageDomain, message);
  if (text == message && message_detail::untranslated_to_utf8) {
    return message_detail::utf8_of(message);
  }
  return text;
}

// The singular or plural form of a message for the count n, in the run's
// language (in Spanish and English: singular for n == 1).
[[gnu::format_arg(1)]] [[gnu::format_arg(2)]] inline const char* translate_plural(
    const char* singular, const char* plural, unsigned long n) {
  const char* text = ::dngettext(kMessageDomain, singular, plural, n);
  if ((text == singular || text == plural) && message_detail::untranslated_to_utf8) {
    return message_detail::utf8_of(text);
  }
  return text;
}

// Marks a message for the catalogs where it is only named; it is translated
// where it is printed, with translate().
[[gnu::format_arg(1)]] constexpr const char* message_id(const char* message) {
  return message;
}

// printf into a std::string, for messages whose pattern comes from
// translate(); an encoding error gives an empty text.
[[gnu::format(printf, 1, 2)]] std::string format_message(const char* pattern, ...);

// The folder of the compiled catalogs: $ONDARA16_LOCALEDIR when set and not
// empty; otherwise "locale" beside the executable when that folder exists
// (the build tree); otherwise the installed folder at its place relative to
// the executable's (an installed tree moved elsewhere, or unpacked into a
// DESTDIR); otherwise the installed folder chosen at build time.
std::string message_catalog_folder();

// Takes the character set and the language of messages from the environment
// (LC_CTYPE and LC_MESSAGES only: numbers keep the C formatting of every
// output file) and opens the catalogs in folder. Spanish is the language of
// a run whose environment names none (C.UTF-8 and the like) and the
// fallback after any language the catalogs lack. Call once, first thing in
// main, before any thread starts (it may set LANGUAGE).
void start_messages(const std::string& folder);

}  // namespace ondara
