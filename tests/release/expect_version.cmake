# SPDX-License-Identifier: MIT
# expect_version(<where> <text> <regex> <form>): fails unless the text is of
# the form (the regex, whose first group is a version) and names the
# project's version, VERSION.
function(expect_version where text regex form)
  if(NOT text MATCHES "${regex}")
    message(FATAL_ERROR "${where}: '${text}' is not of the form '${form}'")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "${where} is for ${CMAKE_MATCH_1}; the project is ${VERSION}")
  endif()
endfunction()
