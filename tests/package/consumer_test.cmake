# A user's project that adds the source tree with add_subdirectory builds
# against ondara16::core, gets the library's exactness flags, and none of
# this project's tests, benchmarks or install rules.
#   -D SOURCE_DIR, WORK_DIR, GENERATOR, CXX_COMPILER
include(${CMAKE_CURRENT_LIST_DIR}/support.cmake)

set(build "${WORK_DIR}/build")
configure_fresh(configure "${SOURCE_DIR}/tests/package/consumer" "${build}"
                -DONDARA16_SOURCE_DIR=${SOURCE_DIR} -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
if(EXISTS "${build}/ondara16/tests" OR EXISTS "${build}/ondara16/bench")
  message(FATAL_ERROR "the subproject configured its own tests or benchmarks")
endif()
if(EXISTS "${build}/cmake_install.cmake")
  file(READ "${build}/cmake_install.cmake" install_rules)
  if(install_rules MATCHES "CMAKE_INSTALL_BINDIR|/bin\"|ondara16\\.1")
    message(FATAL_ERROR "the subproject added install rules to the consumer")
  endif()
endif()
run_ok(build ${CMAKE_COMMAND} --build "${build}" --parallel 4 --target table_of_values)

file(READ "${build}/compile_commands.json" commands)
string(REGEX MATCH "[^\n]*table_of_values\\.cpp[^\n]*" consumer_command "${commands}")
if(NOT consumer_command MATCHES "-ffp-contract=off")
  message(FATAL_ERROR "the consumer was compiled without -ffp-contract=off:\n${consumer_command}")
endif()

set(program "${build}/table_of_values")
run_ok(square ${program} "x * x + 2" 4)
expect_contains("x*x+2" "${square_OUT}" "0 2\n1 3\n2 6\n3 11\n4 18\n")
# 1/3 rounded to single precision; a division by zero gives 0.
run_ok(third ${program} "1/3" 0)
expect_contains("1/3" "${third_OUT}" "0 0.333333343\n")
run_ok(pole ${program} "1/(x-2)" 3)
expect_contains("1/(x-2)" "${pole_OUT}" "0 -0.5\n1 -1\n2 0\n3 1\n")
