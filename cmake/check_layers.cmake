# Checks that the folders of src/ include only downward:
#   cmake -DROOT=<source tree> -P check_layers.cmake
# Every "folder/file.h" include in ROOT/src/<folder>/ must name the same
# folder or one listed before it in LAYERS. A folder of src/ that LAYERS does
# not list is an error too, so that a new folder gets its place in the order.
# Prints every offending include and fails when there is one.
set(LAYERS message random files expression config organism search checkpoint report readback experiment driver)

if(NOT DEFINED ROOT)
  message(FATAL_ERROR "check_layers: pass -DROOT=<source tree>")
endif()

file(GLOB_RECURSE sources RELATIVE "${ROOT}/src" "${ROOT}/src/*.h" "${ROOT}/src/*.cpp")
list(JOIN LAYERS " < " order)
set(problems 0)
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" folder "${source}")
  list(FIND LAYERS "${folder}" own)
  if(own EQUAL -1)
    message("src/${source}: folder '${folder}' has no place in the layer order ${order}")
    math(EXPR problems "${problems} + 1")
    continue()
  endif()
  file(STRINGS "${ROOT}/src/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" target "${line}")
    list(FIND LAYERS "${target}" other)
    if(other GREATER own OR other EQUAL -1)
      string(STRIP "${line}" line)
      message("src/${source}: '${line}' points up: ${folder} may include only itself and folders before it in ${order}")
      math(EXPR problems "${problems} + 1")
    endif()
  endforeach()
endforeach()

if(problems GREATER 0)
  message(FATAL_ERROR "check_layers: ${problems} problem(s) with the layer order")
endif()
list(LENGTH sources count)
message("check_layers: ${count} files of src/ include only downward")
