# Helpers of the packaging tests, which are CMake scripts run by ctest
# (cmake -P): each check that fails ends the script with FATAL_ERROR.

# Runs a command (the arguments after NAME) and fails unless it exits 0;
# its standard output and error are kept in <NAME>_OUT and <NAME>_ERR.
function(run_ok NAME)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    string(REPLACE ";" " " shown "${ARGN}")
    message(FATAL_ERROR "${NAME}: `${shown}` exited with ${code}\n--- stdout\n${out}\n--- stderr\n${err}")
  endif()
  set(${NAME}_OUT "${out}" PARENT_SCOPE)
  set(${NAME}_ERR "${err}" PARENT_SCOPE)
endfunction()

# Fails unless TEXT contains every one of the following strings.
function(expect_contains WHAT TEXT)
  foreach(needle IN LISTS ARGN)
    string(FIND "${TEXT}" "${needle}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${WHAT}: \"${needle}\" not found in:\n${TEXT}")
    endif()
  endforeach()
endfunction()

# Fails unless the two files hold the same bytes.
function(expect_same_file WHAT ACTUAL EXPECTED)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${ACTUAL}" "${EXPECTED}"
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${WHAT}: ${ACTUAL} differs from ${EXPECTED}")
  endif()
endfunction()

# Configures SOURCE in the fresh folder BINARY with the generator, its build
# program and the C++ compiler of the build under test, plus the given -D
# arguments.
function(configure_fresh NAME SOURCE BINARY)
  file(REMOVE_RECURSE "${BINARY}")
  run_ok(${NAME} ${CMAKE_COMMAND} -S "${SOURCE}" -B "${BINARY}" -G "${GENERATOR}"
         -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} ${ARGN})
  set(${NAME}_OUT "${${NAME}_OUT}" PARENT_SCOPE)
  set(${NAME}_ERR "${${NAME}_ERR}" PARENT_SCOPE)
endfunction()

# Installs the build tree BUILD_DIR with prefix /usr into the fresh folder
# ROOT, as a package build does (DESTDIR).
function(install_into ROOT)
  file(REMOVE_RECURSE "${ROOT}")
  run_ok(install ${CMAKE_COMMAND} -E env DESTDIR=${ROOT}
         ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix /usr)
endfunction()

# Ends the script as a skipped test (ctest's SKIP_REGULAR_EXPRESSION
# matches "SKIPPED:") with the reason; under the full test command
# (ONDARA16_NO_SKIPS) or on CI (CI) as a failed one.
macro(skip_test REASON)
  if(DEFINED ENV{ONDARA16_NO_SKIPS} OR DEFINED ENV{CI})
    message(FATAL_ERROR "${REASON} (the full test command runs every test)")
  endif()
  message("SKIPPED: ${REASON}")
  return()
endmacro()
