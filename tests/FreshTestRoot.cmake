# Empties every suite's folder below ROOT and makes its user and temporary folders again.
file(GLOB suites LIST_DIRECTORIES true ${ROOT}/*)
foreach(suite ${suites})
  if(IS_DIRECTORY ${suite})
    file(REMOVE_RECURSE ${suite})
    file(MAKE_DIRECTORY ${suite}/user ${suite}/tmp)
  endif()
endforeach()
