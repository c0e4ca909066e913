# Builds the packages from the build tree with cpack and checks them: the
# .deb's fields and declared dependencies, its contents with their modes,
# the program unpacked from it, and the .tar.gz holding the same tree.
#   -D SOURCE_DIR, BUILD_DIR, WORK_DIR, VERSION
include(${CMAKE_CURRENT_LIST_DIR}/support.cmake)

find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(DPKG dpkg)
if(NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS OR NOT DPKG)
  skip_test("dpkg-deb or dpkg-shlibdeps not found (Debian: apt-get install dpkg-dev)")
endif()
get_filename_component(cmake_bin "${CMAKE_COMMAND}" DIRECTORY)
find_program(CPACK cpack HINTS "${cmake_bin}" NO_DEFAULT_PATH)

file(REMOVE_RECURSE "${WORK_DIR}")
run_ok(cpack "${CPACK}" --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}")
file(GLOB debs "${WORK_DIR}/*.deb")
file(GLOB archives "${WORK_DIR}/*.tar.gz")
list(LENGTH debs deb_count)
list(LENGTH archives archive_count)
if(NOT deb_count EQUAL 1 OR NOT archive_count EQUAL 1)
  message(FATAL_ERROR "expected one .deb and one .tar.gz, got: ${debs} ${archives}")
endif()

run_ok(arch ${DPKG} --print-architecture)
string(STRIP "${arch_OUT}" arch)
run_ok(fields ${DPKG_DEB} --field ${debs} Package Version Architecture Depends Recommends Maintainer)
expect_contains(".deb fields" "${fields_OUT}" "Package: ondara16\n" "Version: ${VERSION}\n"
                "Architecture: ${arch}\n" "Maintainer: ")
string(REGEX MATCH "Depends: [^\n]*" depends "${fields_OUT}")
expect_contains(".deb dependencies" "${depends}" "libc6 (>= " "libstdc++6 (>= ")
expect_contains(".deb recommendations" "${fields_OUT}" "Recommends: python3, python3-matplotlib\n")

run_ok(contents ${DPKG_DEB} --contents ${debs})
foreach(entry "-rwxr-xr-x +root/root +[0-9]+ [-0-9]+ [:0-9]+ \\./usr/bin/ondara16\n"
              "-rwxr-xr-x +root/root +[0-9]+ [-0-9]+ [:0-9]+ \\./usr/bin/ondara16-plot\n"
              "-rw-r--r-- +root/root +[0-9]+ [-0-9]+ [:0-9]+ \\./usr/share/man/man1/ondara16\\.1\\.gz\n"
              "-rw-r--r-- +root/root +[0-9]+ [-0-9]+ [:0-9]+ \\./usr/share/man/man1/ondara16-plot\\.1\\.gz\n"
              "-rw-r--r-- +root/root +[0-9]+ [-0-9]+ [:0-9]+ \\./usr/share/doc/ondara16/README\\.md\n"
              "-rw-r--r-- +root/root +[0-9]+ [-0-9]+ [:0-9]+ \\./usr/share/doc/ondara16/Ondara16\\.ini\n")
  if(NOT contents_OUT MATCHES "${entry}")
    message(FATAL_ERROR "the .deb lacks ${entry}:\n${contents_OUT}")
  endif()
endforeach()
if(EXISTS "${BUILD_DIR}/locale/es/LC_MESSAGES/ondara16.mo")
  expect_contains(".deb catalogs" "${contents_OUT}" "./usr/share/locale/es/LC_MESSAGES/ondara16.mo\n"
                  "./usr/share/locale/en/LC_MESSAGES/ondara16.mo\n")
endif()

# The program as unpacked from the .deb runs.
run_ok(extract ${DPKG_DEB} -x ${debs} "${WORK_DIR}/unpacked")
run_ok(version "${WORK_DIR}/unpacked/usr/bin/ondara16" --version)
expect_contains("unpacked --version" "${version_OUT}" "ondara16 ${VERSION}\n")

# The archive is named as the manual says, and holds the same files,
# relative to one top folder.
get_filename_component(top "${archives}" NAME)
cmake_host_system_information(RESULT processor QUERY OS_PLATFORM)
if(NOT top STREQUAL "ondara16-${VERSION}-Linux-${processor}.tar.gz")
  message(FATAL_ERROR "the archive is named ${top}, not ondara16-${VERSION}-Linux-${processor}.tar.gz")
endif()
run_ok(archive ${CMAKE_COMMAND} -E tar tzf ${archives})
string(REGEX REPLACE "\\.tar\\.gz$" "" top "${top}")
expect_contains(".tar.gz contents" "${archive_OUT}" "${top}/bin/ondara16\n"
                "${top}/share/man/man1/ondara16.1.gz\n" "${top}/share/doc/ondara16/README.md\n")
