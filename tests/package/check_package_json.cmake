# npm/package.json must name the package, carry the program's version and link the command to the file
# that install.js replaces; a package whose version differs from the program's would hint at an update
# forever.  cmake -DPACKAGE_JSON=<file> -DVERSION=<project version> -P check_package_json.cmake
file(READ "${PACKAGE_JSON}" json)
# member path (">" between levels) = expected text
set(checks
  "name=vorlan"
  "version=${VERSION}"
  "bin>vorlan=bin/vorlan.exe"
  "scripts>postinstall=node install.js")
set(failed FALSE)
foreach(check IN LISTS checks)
  string(FIND "${check}" "=" eq)
  string(SUBSTRING "${check}" 0 ${eq} member)
  math(EXPR eq "${eq} + 1")
  string(SUBSTRING "${check}" ${eq} -1 expected)
  string(REPLACE ">" ";" keys "${member}")
  string(JSON actual ERROR_VARIABLE error GET "${json}" ${keys})
  if(NOT error STREQUAL "NOTFOUND" OR NOT actual STREQUAL expected)
    message(SEND_ERROR "${PACKAGE_JSON}: ${member} is \"${actual}\", expected \"${expected}\"")
    set(failed TRUE)
  endif()
endforeach()
if(NOT failed)
  message(STATUS "npm/package.json: vorlan ${VERSION}, bin/vorlan.exe")
endif()
