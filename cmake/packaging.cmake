# Install rules and packages (included by the top-level CMakeLists.txt when
# ONDARA16_INSTALL is on). The program goes to the bin folder, the man page
# to man1, the README and the example configuration to the doc folder; the
# message catalogs are installed by po/CMakeLists.txt.
#   cmake --install build/release --prefix /usr/local
#   cpack --preset release          (a .deb and a .tar.gz in build/release)

install(TARGETS ondara16 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The plotting script as configured in the build tree (its interpreter set);
# installed beside the program, which it runs for replays.
install(PROGRAMS ${ONDARA16_PLOT_SCRIPT} DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/examples/Ondara16.ini
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The job-array script of a sweep on Slurm (sbatch reads it; it need not be
# executable, and the doc folder holds no executables).
install(FILES ${PROJECT_SOURCE_DIR}/scripts/slurm/sweep.sbatch DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The man page, made at build time by help2man from the program's own
# --help and --version and the sections of doc/ondara16.h2m, so that it
# never drifts from the program; compressed as Debian installs man pages.
# It needs the program to run, so not when cross-compiling.
find_program(HELP2MAN_EXECUTABLE help2man)
find_program(GZIP_EXECUTABLE gzip)
if(CMAKE_CROSSCOMPILING)
  message(STATUS "Cross-compiling: the man page is not built")
elseif(NOT HELP2MAN_EXECUTABLE OR NOT GZIP_EXECUTABLE)
  message(STATUS "help2man or gzip not found: the man page is not built (Debian: apt-get install help2man)")
elseif(NOT MSGFMT_EXECUTABLE OR NOT MSGCONV_EXECUTABLE)
  # Without the catalogs the program has no English --help to make it from.
  message(STATUS "No message catalogs: the man page is not built")
else()
  set(man_page ${PROJECT_BINARY_DIR}/man/ondara16.1)
  # The page is in English. help2man runs the program under the C locale,
  # where its messages are Spanish, so it runs a wrapper of the same name
  # that asks for English (from the catalogs of the build tree).
  set(english_program ${PROJECT_BINARY_DIR}/man/english/ondara16)
  file(GENERATE OUTPUT ${english_program}
       CONTENT "#!/bin/sh\nLC_ALL=C.UTF-8 LANGUAGE=en ONDARA16_LOCALEDIR='${PROJECT_BINARY_DIR}/locale' exec '$<TARGET_FILE:ondara16>' \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                        WORLD_EXECUTE)
  add_custom_command(
    OUTPUT ${man_page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${HELP2MAN_EXECUTABLE} --no-info --section=1
            --include=${PROJECT_SOURCE_DIR}/doc/ondara16.h2m --output=${man_page}
            ${english_program}
    COMMAND ${GZIP_EXECUTABLE} -9 -n -f ${man_page}
    DEPENDS ondara16 ondara16_catalogs ${PROJECT_SOURCE_DIR}/doc/ondara16.h2m
    COMMENT "Generating the man page ondara16.1 with help2man"
    VERBATIM)
  add_custom_target(ondara16_man ALL DEPENDS ${man_page}.gz)
  install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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
set(CPACK_ARCHIVE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git" "/out/")
include(CPack)
