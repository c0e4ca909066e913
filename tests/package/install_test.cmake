# Installs the build tree into a DESTDIR and runs the installed program as a
# user would: the banner, a seeded search of the installed example
# configuration to completion (at 1 and 4 threads), a reference case, and
# its messages in the terminal's character set from the installed catalogs.
#   -D SOURCE_DIR, BUILD_DIR, WORK_DIR
include(${CMAKE_CURRENT_LIST_DIR}/support.cmake)

set(root "${WORK_DIR}/root")
install_into("${root}")
set(program "${root}/usr/bin/ondara16")
set(doc "${root}/usr/share/doc/ondara16")

# Everything lands under the prefix, each file where a Debian system keeps
# that kind of file.
file(GLOB_RECURSE installed RELATIVE "${root}" "${root}/*")
foreach(file IN LISTS installed)
  if(NOT file MATCHES "^usr/(bin/[^/]+|share/(doc/ondara16|man/man1|locale/[^/]+/LC_MESSAGES)/[^/]+)$")
    message(FATAL_ERROR "installed outside the expected folders: ${file}")
  endif()
endforeach()
foreach(file usr/bin/ondara16 usr/bin/ondara16-plot usr/share/doc/ondara16/README.md
             usr/share/doc/ondara16/manual.md
             usr/share/doc/ondara16/Ondara16.ini usr/share/doc/ondara16/sweep.sbatch)
  if(NOT EXISTS "${root}/${file}")
    message(FATAL_ERROR "not installed: ${file}\ninstalled: ${installed}")
  endif()
endforeach()

# The banner, byte for byte, and a completed seeded search of the example
# configuration as installed. The expected results file was written by this
# program's build at one thread; every thread count must give its bytes.
set(expected "${CMAKE_CURRENT_LIST_DIR}/expected")
foreach(threads 1 4)
  set(run "${WORK_DIR}/example-${threads}")
  file(REMOVE_RECURSE "${run}")
  file(MAKE_DIRECTORY "${run}")
  file(COPY "${doc}/Ondara16.ini" DESTINATION "${run}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C "${program}" --seed 1 --threads ${threads}
                  WORKING_DIRECTORY "${run}" RESULT_VARIABLE code
                  OUTPUT_FILE "${run}/stdout.txt" ERROR_VARIABLE err)
  if(NOT code EQUAL 1)
    message(FATAL_ERROR "example at ${threads} threads: exit code ${code}, not 1 (completed)\n${err}")
  endif()
  expect_same_file("banner" "${run}/stdout.txt" "${expected}/banner.txt")
  expect_same_file("example at ${threads} threads" "${run}/resultados.txt"
                   "${expected}/example-seed-1-resultados.txt")
endforeach()

# A reference run made by an independent implementation.
set(case "${SOURCE_DIR}/tests/e2e/cases/g-01")
set(run "${WORK_DIR}/g-01")
file(REMOVE_RECURSE "${run}")
file(MAKE_DIRECTORY "${run}")
file(COPY "${case}/Ondara16.ini" DESTINATION "${run}")
file(STRINGS "${case}/seed" seed LIMIT_COUNT 1)
string(STRIP "${seed}" seed)
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C "${program}" --seed ${seed}
                WORKING_DIRECTORY "${run}" RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT code EQUAL 1)
  message(FATAL_ERROR "case g-01: exit code ${code}, not 1\n${err}")
endif()
expect_same_file("case g-01" "${run}/resultados.txt" "${case}/expected/resultados.txt")

# The installed program finds the installed catalogs relative to itself
# (here inside the DESTDIR, not at the prefix it was configured with): under
# a UTF-8 locale without a language its Spanish messages come in UTF-8.
if(EXISTS "${BUILD_DIR}/locale/es/LC_MESSAGES/ondara16.mo")
  set(run "${WORK_DIR}/refused")
  file(REMOVE_RECURSE "${run}")
  file(MAKE_DIRECTORY "${run}")
  file(WRITE "${run}/Ondara16.ini" "iXini = 7;\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 LANGUAGE= ONDARA16_LOCALEDIR=
                          "${program}" --seed 1
                  WORKING_DIRECTORY "${run}" RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT code EQUAL 1)
    message(FATAL_ERROR "refused configuration: exit code ${code}, not 1\n${err}")
  endif()
  expect_contains("refused configuration under C.UTF-8" "${err}" "la configuración tiene")
endif()
