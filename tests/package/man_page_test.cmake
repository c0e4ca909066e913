# Renders the installed man pages with man -l and checks that they are
# complete: for ondara16 every option of the installed program's --help,
# every configuration key and every exit code of the sources; for
# ondara16-plot its commands and every exit code of the script; neither with
# a warning from groff.
#   -D SOURCE_DIR, BUILD_DIR, WORK_DIR, MAN_EXECUTABLE
include(${CMAKE_CURRENT_LIST_DIR}/support.cmake)

if(NOT MAN_EXECUTABLE)
  skip_test("man was not found (Debian: apt-get install man-db)")
endif()
set(root "${WORK_DIR}/root")
install_into("${root}")

# The installed page NAME as man shows it on an 80-column terminal, in OUT.
function(rendered_page NAME OUT)
  set(page "${root}/usr/share/man/man1/${NAME}.1.gz")
  if(NOT EXISTS "${page}")
    message(FATAL_ERROR "no man page ${NAME}.1.gz installed (was help2man found when configuring?)")
  endif()
  run_ok(man ${CMAKE_COMMAND} -E env LC_ALL=C MANWIDTH=80 MAN_KEEP_FORMATTING= MANPAGER=cat
         ${MAN_EXECUTABLE} --warnings -l "${page}")
  if(NOT man_ERR STREQUAL "")
    message(FATAL_ERROR "man reported on ${NAME}.1:\n${man_ERR}")
  endif()
  set(${OUT} "${man_OUT}" PARENT_SCOPE)
endfunction()

rendered_page(ondara16 text)
expect_contains("man page" "${text}" "NAME" "ondara16 - " "SYNOPSIS" "DESCRIPTION" "OPTIONS"
                "CONFIGURATION" "EXIT STATUS" "SUBCOMMANDS" "FILES" "EXAMPLES" "ondara16-plot(1)")

# DESCRIPTION opens by saying what the program is (man justifies the line).
if(NOT text MATCHES "\nDESCRIPTION\n +ondara16 +is +a +console +program +for +")
  message(FATAL_ERROR "DESCRIPTION does not open with what the program is:\n${text}")
endif()

# The page is dated as the banner dates the release ("Version 1.0.0,
# December 2026"), in its last line, whatever the day of the build.
execute_process(COMMAND "${root}/usr/bin/ondara16" --config "${WORK_DIR}/no-such.ini"
                OUTPUT_VARIABLE banner ERROR_QUIET)
if(NOT banner MATCHES "\nVersion [0-9.]+, ([A-Z][a-z]+ [0-9][0-9][0-9][0-9])\n")
  message(FATAL_ERROR "no release date in the banner:\n${banner}")
endif()
set(release_date "${CMAKE_MATCH_1}")
string(REGEX MATCH "[^\n]+\n*$" last_line "${text}")
if(NOT last_line MATCHES "  +${release_date}  +")
  message(FATAL_ERROR "the page is dated otherwise than the banner's ${release_date}: ${last_line}")
endif()

# The exit codes are listed once, in EXIT STATUS: no other section has the
# list of --help or a sentence of codes.
foreach(listing "Exit codes" "exit codes:" "Exit codes of")
  string(FIND "${text}" "${listing}" at)
  if(NOT at EQUAL -1)
    string(SUBSTRING "${text}" ${at} 200 around)
    message(FATAL_ERROR "the exit codes are listed outside EXIT STATUS: ${around}")
  endif()
endforeach()

# Every option that --help lists.
run_ok(help "${root}/usr/bin/ondara16" --help)
string(REGEX MATCHALL "\n  --[a-z-]+" options "${help_OUT}")
list(LENGTH options count)
if(count LESS 5)
  message(FATAL_ERROR "too few options found in --help:\n${help_OUT}")
endif()
foreach(option IN LISTS options)
  string(STRIP "${option}" option)
  expect_contains("option ${option}" "${text}" "       ${option}")
endforeach()

# The rendered section HEADING of the page, up to the next heading NEXT.
function(section_of HEADING NEXT OUT)
  string(FIND "${text}" "\n${HEADING}\n" from)
  string(FIND "${text}" "\n${NEXT}\n" to)
  if(from EQUAL -1 OR to LESS from)
    message(FATAL_ERROR "no section ${HEADING} followed by ${NEXT} in:\n${text}")
  endif()
  math(EXPR length "${to} - ${from}")
  string(SUBSTRING "${text}" ${from} ${length} section)
  set(${OUT} "${section}" PARENT_SCOPE)
endfunction()

# Fails unless SECTION has a match of PATTERN, the entry for WHAT.
function(expect_entry WHAT SECTION PATTERN)
  string(REGEX MATCH "${PATTERN}" found "${SECTION}")
  if(NOT found)
    message(FATAL_ERROR "${WHAT} missing from the man page:\n${SECTION}")
  endif()
endfunction()

# Every key of the configuration table, as an entry of CONFIGURATION.
section_of(CONFIGURATION "EXIT STATUS" configuration)
file(READ "${SOURCE_DIR}/src/config/parameter_keys.h" key_table)
string(REGEX MATCHALL "\n  KEY\\([A-Za-z]+," keys "${key_table}")
list(LENGTH keys count)
if(NOT count EQUAL 22)
  message(FATAL_ERROR "expected the 22 keys in parameter_keys.h, read ${count}")
endif()
foreach(key IN LISTS keys)
  string(REGEX REPLACE "\n  KEY\\(([A-Za-z]+)," "\\1" key "${key}")
  expect_entry("configuration key ${key}" "${configuration}" "(\n       |, )${key}[\n, ]")
endforeach()

# Every exit code of the program and its subcommands (each a constant
# kExit... of a header), as an entry of EXIT STATUS.
section_of("EXIT STATUS" ENVIRONMENT exit_status)
file(GLOB_RECURSE headers "${SOURCE_DIR}/src/*.h")
set(codes)
foreach(header IN LISTS headers)
  file(READ "${header}" header_text)
  string(REGEX MATCHALL "constexpr int kExit[A-Za-z]* = [0-9]+" found "${header_text}")
  list(APPEND codes ${found})
endforeach()
list(LENGTH codes count)
if(count LESS 5)
  message(FATAL_ERROR "too few exit codes found in the headers: ${codes}")
endif()
foreach(constant IN LISTS codes)
  string(REGEX REPLACE ".* = " "" code "${constant}")
  expect_entry("exit code ${code} (${constant})" "${exit_status}" "\n       ${code} ")
endforeach()

# The plotting script's page: both commands with their options, and every
# exit code that the script defines (EXIT_... = N) besides 0 and argparse's 2.
rendered_page(ondara16-plot text)
expect_contains("ondara16-plot page" "${text}" "ondara16-plot - " "COMMANDS" "SEE ALSO"
                "ondara16-plot run LOG" "--config FILE" "ondara16-plot sweep DIR -o OUT")
section_of("EXIT STATUS" "SEE ALSO" exit_status)
file(READ "${SOURCE_DIR}/scripts/ondara16-plot.in" script)
string(REGEX MATCHALL "\nEXIT_[A-Z]+ = [0-9]+" codes "${script}")
list(LENGTH codes count)
if(count LESS 3)
  message(FATAL_ERROR "too few EXIT_ constants in ondara16-plot: ${codes}")
endif()
foreach(constant IN LISTS codes 0 2)
  string(REGEX REPLACE ".* = " "" code "${constant}")
  expect_entry("ondara16-plot exit code ${code}" "${exit_status}" "\n       ${code} ")
endforeach()
