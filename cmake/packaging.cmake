# Install rules and packages (included by the top-level CMakeLists.txt when
# ONDARA16_INSTALL is on). The program goes to the bin folder, the man page
# to man1, the README, the manual and the example configuration to the doc folder; the
# message catalogs are installed by po/CMakeLists.txt.
#   cmake --install build/release --prefix /usr/local
#   cpack --preset release          (a .deb and a .tar.gz in build/release)

install(TARGETS ondara16 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The plotting script as configured in the build tree (its interpreter set);
# installed beside the program, which it runs for replays.
install(PROGRAMS ${ONDARA16_PLOT_SCRIPT} DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/doc/manual.md
              ${PROJECT_SOURCE_DIR}/examples/Ondara16.ini DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The job-array script of a sweep on Slurm (sbatch reads it; it need not be
# executable, and the doc folder holds no executables).
install(FILES ${PROJECT_SOURCE_DIR}/scripts/slurm/sweep.sbatch DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The man pages, made at build time by help2man from the programs' own
# --help (and --version) and the sections of doc/<name>.h2m, so that they
# never drift from the programs; compressed as Debian installs man pages.
# They need the programs to run, so not when cross-compiling.
find_program(HELP2MAN_EXECUTABLE help2man)
find_program(GZIP_EXECUTABLE gzip)

# The pages are dated by the release date that the banner prints ("December
# 2026"), not by the day of the build: help2man takes the date from
# SOURCE_DATE_EPOCH, here noon UTC on the 15th of that month (days from the
# civil date by the usual era arithmetic, valid from the year 1 on).
function(release_epoch OUT)
  if(NOT ONDARA16_RELEASE_DATE MATCHES "^([A-Z][a-z]+) ([0-9][0-9][0-9][0-9])$")
    message(FATAL_ERROR "ONDARA16_RELEASE_DATE must read like \"December 2026\", not "
                        "\"${ONDARA16_RELEASE_DATE}\"")
  endif()
  set(year ${CMAKE_MATCH_2})
  set(months January February March April May June July August September October November
             December)
  list(FIND months "${CMAKE_MATCH_1}" month)
  if(month EQUAL -1)
    message(FATAL_ERROR "ONDARA16_RELEASE_DATE: no month called ${CMAKE_MATCH_1}")
  endif()
  math(EXPR month "${month} + 1")
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR shifted "${month} + 9")
  else()
    math(EXPR shifted "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${shifted} + 2) / 5 + 15 - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  math(EXPR seconds "${days} * 86400 + 12 * 3600")
  set(${OUT} ${seconds} PARENT_SCOPE)
endfunction()
release_epoch(ONDARA16_RELEASE_EPOCH)

# add_man_page(NAME PROGRAM [DEPENDS files or targets...] [OPTIONS help2man options...]):
# NAME.1.gz from PROGRAM and doc/NAME.h2m, built by default and installed into man1.
function(add_man_page name program)
  cmake_parse_arguments(PARSE_ARGV 2 page "" "" "DEPENDS;OPTIONS")
  set(page ${PROJECT_BINARY_DIR}/man/${name}.1)
  set(include ${PROJECT_SOURCE_DIR}/doc/${name}.h2m)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${ONDARA16_RELEASE_EPOCH}
            ${HELP2MAN_EXECUTABLE} --no-info --section=1 ${page_OPTIONS} --include=${include}
            --output=${page} ${program}
    COMMAND ${GZIP_EXECUTABLE} -9 -n -f ${page}
    DEPENDS ${page_DEPENDS} ${include}
    COMMENT "Generating the man page ${name}.1 with help2man"
    VERBATIM)
  add_custom_target(${name}_man ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

if(CMAKE_CROSSCOMPILING)
  message(STATUS "Cross-compiling: the man pages are not built")
elseif(NOT HELP2MAN_EXECUTABLE OR NOT GZIP_EXECUTABLE)
  message(STATUS "help2man or gzip not found: the man pages are not built (Debian: apt-get install help2man)")
else()
  if(NOT MSGFMT_EXECUTABLE OR NOT MSGCONV_EXECUTABLE)
    # Without the catalogs the program has no English --help to make it from.
    message(STATUS "No message catalogs: the man page of ondara16 is not built")
  else()
    # The page is in English. help2man runs the program under the C locale,
    # where its messages are Spanish, so it runs a wrapper of the same name
    # that asks for English (from the catalogs of the build tree). The
    # wrapper also marks two headings of --help as sections of their own
    # (help2man's "*Name*" lines): the list of exit codes becomes the page's
    # EXIT STATUS, the list of subcommands its SUBCOMMANDS.
    set(english_program ${PROJECT_BINARY_DIR}/man/english/ondara16)
    set(run_english "LC_ALL=C.UTF-8 LANGUAGE=en ONDARA16_LOCALEDIR='${PROJECT_BINARY_DIR}/locale' '$<TARGET_FILE:ondara16>'")
    file(GENERATE OUTPUT ${english_program}
         CONTENT "#!/bin/sh\nif [ \"$1\" = --help ]; then\n  ${run_english} --help | sed -e 's/^Exit codes:$/*Exit status*/' -e 's/^Subcommands (.*):$/*Subcommands*/'\n  exit 0\nfi\n${run_english} \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                          WORLD_EXECUTE)
    # The English catalog as a file too, so that a changed translation of
    # --help makes the page again even when the program itself is unchanged.
    add_man_page(ondara16 ${english_program} DEPENDS ondara16 ondara16_catalogs
                 ${PROJECT_BINARY_DIR}/locale/en/LC_MESSAGES/ondara16.mo)
  endif()
  # The plotting script has no --version: the page takes the project's.
  if(EXISTS ${ONDARA16_PLOT_PYTHON})
    add_man_page(ondara16-plot ${ONDARA16_PLOT_SCRIPT} DEPENDS ${ONDARA16_PLOT_SCRIPT}
                 OPTIONS --version-string=${PROJECT_VERSION})
  else()
    message(STATUS "${ONDARA16_PLOT_PYTHON} not found: the man page of ondara16-plot is not built")
  endif()
endif()

# Packages: a .deb for Debian and its derivatives (installing under /usr)
# and a .tar.gz of the same tree (relative paths). The .deb's library
# dependencies are found by dpkg-shlibdeps (Debian package dpkg-dev) from
# the program itself.
set(ONDARA16_PACKAGE_CONTACT "Ondara16 developers <ondara16@example.org>"
    CACHE STRING "Maintainer named in the .deb")
set(CPACK_PACKAGE_NAME ondara16)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ondara16 developers")
set(CPACK_PACKAGE_CONTACT ${ONDARA16_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Ondara16 breeds small programs in a tiny language of four single-precision\n"
    "variables against a cyclic environment, keeping one champion per phase,\n"
    "and writes the champions as C-like listings. Seeded runs give the same\n"
    "results on every machine and at every thread count.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ondara16-plot needs Python 3 with matplotlib; the program does not.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3, python3-matplotlib")
# The archive's name (the .deb takes its own, DEB-DEFAULT, above); this
# CMake reads CPACK_ARCHIVE_FILE_NAME only for packages of several
# components, so the package file name is set.
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git" "/out/")
include(CPack)
