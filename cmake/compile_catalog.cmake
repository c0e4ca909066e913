# Compiles one message catalog: the UTF-8 po file is converted to
# Windows-1252 (the character set of the message texts in the code, so that
# its message ids match them byte for byte), checked and compiled.
# Usage: cmake -DMSGCONV=... -DMSGFMT=... -DSOURCE=po/xx.po -DOUTPUT=.../ondara16.mo -P
foreach(variable MSGCONV MSGFMT SOURCE OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "compile_catalog.cmake: ${variable} is not set")
  endif()
endforeach()
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
set(converted "${OUTPUT}.cp1252.po")
# msgconv warns about every message id that is not ASCII, which is all of
# them here; its output is shown only when it fails.
execute_process(COMMAND "${MSGCONV}" --to-code=CP1252 "${SOURCE}" -o "${converted}"
                RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "msgconv failed on ${SOURCE}:\n${errors}")
endif()
execute_process(COMMAND "${MSGFMT}" --check-format --check-domain -o "${OUTPUT}" "${converted}"
                RESULT_VARIABLE result ERROR_VARIABLE errors)
file(REMOVE "${converted}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "msgfmt failed on ${SOURCE}:\n${errors}")
endif()
