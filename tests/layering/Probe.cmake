# One wrong-way include probe, run by CTest as a script:
#   cmake -D SOURCE=<project root> -D BUILD=<build tree> -D TARGET=<probe target> -D HEADER=<path>
#         -P Probe.cmake
# Passes only when the header is a file of the tree and the probe fails to compile because the
# compiler cannot find that very header: a probe that compiles, fails on another error (a
# header it includes in turn, a typo in the build), or names a header the tree no longer has,
# fails.
# Says why, unwrapped, and fails.
function(probe_fails Text)
  message(NOTICE "probe ${TARGET}: ${Text}")
  message(FATAL_ERROR "include probe failed")
endfunction()

foreach(Variable SOURCE BUILD TARGET HEADER)
  if(NOT DEFINED ${Variable})
    message(FATAL_ERROR "Probe.cmake: ${Variable} not given")
  endif()
endforeach()

if(NOT EXISTS "${SOURCE}/${HEADER}" OR IS_DIRECTORY "${SOURCE}/${HEADER}")
  probe_fails("${HEADER} is no header of the tree, so its absence proves nothing")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD}" --target "${TARGET}"
                RESULT_VARIABLE Status OUTPUT_VARIABLE Output ERROR_VARIABLE Output)
if(Status EQUAL 0)
  probe_fails("compiled, so its library sees ${HEADER}")
endif()

# GCC: "fatal error: a/B.h: No such file or directory"; Clang: "fatal error: 'a/B.h' file not found".
string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\1" Quoted "${HEADER}")
if(NOT Output MATCHES "fatal error: (${Quoted}: No such file or directory|'${Quoted}' file not found)")
  probe_fails("failed, but not because ${HEADER} is out of sight:\n${Output}")
endif()
message(STATUS "probe ${TARGET}: ${HEADER} is out of sight")
