# npm/package.json must name the package, carry the program's version, link the command to the file that
# install.js replaces, and let npm install it only where one of the shipped programs runs; a package whose
# version differs from the program's would hint at an update forever.
#   cmake -DPACKAGE_JSON=<file> -DVERSION=<project version> -P check_package_json.cmake
file(READ "${PACKAGE_JSON}" json)
# member path (">" between levels; "[]" for an array, whose items are joined by ",") = expected text
set(checks
  "name=vorlan"
  "version=${VERSION}"
  "license=MIT"
  "bin>vorlan=bin/vorlan.exe"
  "scripts>postinstall=node install.js"
  # Windows on arm64 runs the x64 program through its emulation.
  "os[]=win32,linux"
  "cpu[]=x64,arm64")
set(failed FALSE)
foreach(check IN LISTS checks)
  string(FIND "${check}" "=" eq)
  string(SUBSTRING "${check}" 0 ${eq} member)
  math(EXPR eq "${eq} + 1")
  string(SUBSTRING "${check}" ${eq} -1 expected)
  string(REGEX REPLACE "\\[\\]$" "" path "${member}")
  string(REPLACE ">" ";" keys "${path}")
  if(path STREQUAL member)
    string(JSON actual ERROR_VARIABLE error GET "${json}" ${keys})
  else()
    set(actual "")
    string(JSON type ERROR_VARIABLE error TYPE "${json}" ${keys})
    if(error STREQUAL "NOTFOUND" AND type STREQUAL "ARRAY")
      string(JSON count LENGTH "${json}" ${keys})
      set(items "")
      if(count GREATER 0)
        math(EXPR last "${count} - 1")
        foreach(i RANGE ${last})
          string(JSON item GET "${json}" ${keys} ${i})
          list(APPEND items "${item}")
        endforeach()
      endif()
      list(JOIN items "," actual)
    elseif(error STREQUAL "NOTFOUND")
      set(error "not an array")
    endif()
  endif()
  if(NOT error STREQUAL "NOTFOUND" OR NOT actual STREQUAL expected)
    message(SEND_ERROR "${PACKAGE_JSON}: ${member} is \"${actual}\", expected \"${expected}\"")
    set(failed TRUE)
  endif()
endforeach()
if(NOT failed)
  message(STATUS "npm/package.json: vorlan ${VERSION}, bin/vorlan.exe, MIT, win32/linux on x64/arm64")
endif()
