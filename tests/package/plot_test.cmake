# The installed plotting script as a user runs it: a seeded search of the
# installed example with a log, then `ondara16-plot run` on that log, which
# replays the champions with the installed program beside it.
#   -D SOURCE_DIR, BUILD_DIR, WORK_DIR
include(${CMAKE_CURRENT_LIST_DIR}/support.cmake)

execute_process(COMMAND /usr/bin/python3 -c "import matplotlib" RESULT_VARIABLE no_matplotlib
                OUTPUT_QUIET ERROR_QUIET)
if(NOT no_matplotlib EQUAL 0)
  skip_test("Python 3 with matplotlib not found (Debian: apt-get install python3-matplotlib)")
endif()
set(root "${WORK_DIR}/root")
install_into("${root}")
set(bin "${root}/usr/bin")

set(run "${WORK_DIR}/run")
file(MAKE_DIRECTORY "${run}")
file(COPY "${root}/usr/share/doc/ondara16/Ondara16.ini" DESTINATION "${run}")
execute_process(COMMAND "${bin}/ondara16" --seed 1 --log log.jsonl WORKING_DIRECTORY "${run}"
                RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT code EQUAL 1)
  message(FATAL_ERROR "example: exit code ${code}, not 1 (completed)\n${err}")
endif()

# PATH without the build tree or the installed bin folder, so that the script
# can only find the program beside itself.
run_ok(plot ${CMAKE_COMMAND} -E env PATH=/usr/bin:/bin MPLBACKEND=Agg
       "${bin}/ondara16-plot" run log.jsonl --config Ondara16.ini -o figures
       WORKING_DIRECTORY "${run}")
foreach(figure errors outputs)
  foreach(suffix png svg csv)
    set(file "${run}/figures/${figure}.${suffix}")
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "ondara16-plot did not write ${figure}.${suffix}\n${plot_OUT}${plot_ERR}")
    endif()
    file(SIZE "${file}" size)
    if(size LESS 100)
      message(FATAL_ERROR "${figure}.${suffix} has only ${size} bytes")
    endif()
  endforeach()
endforeach()
# The outputs table holds every phase's champion at every X of the range.
file(STRINGS "${run}/figures/outputs.csv" rows)
list(LENGTH rows count)
if(NOT count EQUAL 100)
  message(FATAL_ERROR "outputs.csv: ${count} lines, not a header and 9 phases x 11 X")
endif()
