# Fails when the C++ library's default terminate handler, and with it its demangler (about 47 KB), is in
# the program: the program's own handler takes its place. Both leave their texts in the read-only data,
# which stripping keeps. The program's own help text must be found, so the file is known to be read.
file(STRINGS ${PROGRAM} found REGEX "terminate called after throwing|\\(anonymous namespace\\)|vorlan list")
foreach(text IN LISTS found)
  if(NOT text MATCHES "vorlan list")
    message(FATAL_ERROR "${PROGRAM} holds the library's terminate handler or demangler: \"${text}\"")
  endif()
endforeach()
if(NOT found)
  message(FATAL_ERROR "no text of the program itself found in ${PROGRAM}")
endif()
