# Builds the program from the source tree as on a machine with only CMake
# and a C++20 compiler: GoogleTest and Google Benchmark are hidden from the
# configure step, and so are all programs on the PATH and in the system
# folders (msgfmt, help2man, gzip), which it must say it goes without. The
# whole default build then succeeds and the program searches the example
# configuration to completion with the expected results.
# With REFUSED_FLAG set (Release flags such as -Ofast), the build must fail
# with the exactness error instead of producing a program with other results.
#   -D SOURCE_DIR, WORK_DIR, GENERATOR, MAKE_PROGRAM, CXX_COMPILER [, REFUSED_FLAG]
include(${CMAKE_CURRENT_LIST_DIR}/support.cmake)

set(build "${WORK_DIR}/build")
set(flags)
if(REFUSED_FLAG)
  # As the Release flags, which come last, so that -Ofast is not overridden.
  set(flags "-DCMAKE_CXX_FLAGS_RELEASE=${REFUSED_FLAG}")
endif()
configure_fresh(configure "${SOURCE_DIR}" "${build}"
                -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
                -DCMAKE_FIND_USE_SYSTEM_ENVIRONMENT_PATH=OFF -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF
                ${flags})
expect_contains("configure" "${configure_OUT}"
                "No build type given: building Release"
                "GoogleTest not found: the tests are not built"
                "Google Benchmark not found: the benchmarks are not built"
                "the message catalogs are not built"
                "the man pages are not built")

if(NOT REFUSED_FLAG)
  run_ok(build ${CMAKE_COMMAND} --build "${build}" --parallel 4)
  set(run "${WORK_DIR}/example")
  file(REMOVE_RECURSE "${run}")
  file(MAKE_DIRECTORY "${run}")
  file(COPY "${SOURCE_DIR}/examples/Ondara16.ini" DESTINATION "${run}")
  execute_process(COMMAND "${build}/ondara16" --seed 1 WORKING_DIRECTORY "${run}"
                  RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT code EQUAL 1)
    message(FATAL_ERROR "example: exit code ${code}, not 1 (completed)\n${err}")
  endif()
  expect_same_file("example" "${run}/resultados.txt"
                   "${CMAKE_CURRENT_LIST_DIR}/expected/example-seed-1-resultados.txt")
  return()
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build "${build}" --parallel 4 --target ondara16
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(code EQUAL 0)
  message(FATAL_ERROR "the program was built with ${REFUSED_FLAG}")
endif()
expect_contains("build with ${REFUSED_FLAG}" "${out}${err}" "must not be built with")
