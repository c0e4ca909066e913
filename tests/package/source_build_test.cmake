# Builds the program from the source tree as on a machine with only CMake
# and a C++20 compiler: GoogleTest and Google Benchmark are hidden from the
# configure step, which must say that it leaves the tests and benchmarks out.
# With REFUSED_FLAG set (Release flags such as -Ofast), the build must fail with the
# exactness error instead of producing a program with other results.
#   -D SOURCE_DIR, WORK_DIR, GENERATOR, CXX_COMPILER [, REFUSED_FLAG]
include(${CMAKE_CURRENT_LIST_DIR}/support.cmake)

set(build "${WORK_DIR}/build")
set(flags)
if(REFUSED_FLAG)
  # As the Release flags, which come last, so that -Ofast is not overridden.
  set(flags "-DCMAKE_CXX_FLAGS_RELEASE=${REFUSED_FLAG}")
endif()
configure_fresh(configure "${SOURCE_DIR}" "${build}"
                -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
                ${flags})
expect_contains("configure" "${configure_OUT}"
                "No build type given: building Release"
                "GoogleTest not found: the tests are not built"
                "Google Benchmark not found: the benchmarks are not built")

if(NOT REFUSED_FLAG)
  run_ok(build ${CMAKE_COMMAND} --build "${build}" --target ondara16)
  run_ok(version "${build}/ondara16" --version)
  expect_contains("--version" "${version_OUT}" "ondara16 ")
  return()
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build "${build}" --target ondara16
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(code EQUAL 0)
  message(FATAL_ERROR "the program was built with ${REFUSED_FLAG}")
endif()
expect_contains("build with ${REFUSED_FLAG}" "${out}${err}" "must not be built with")
