# One refusal test: the accepted form must build and the refused form must
# fail with the expected message.
#   -DKIND=compile -DCOMPILER=... -DSOURCE_DIR=... -DSOURCE=... -DMESSAGE=...
#   -DKIND=blockgen -DBLOCKGEN=... -DACCEPTED=... -DREFUSED=... -DOUT=... -DMESSAGE=...
if(KIND STREQUAL "compile")
  set(base ${COMPILER} -std=c++20 -fsyntax-only -I${SOURCE_DIR} ${SOURCE})
  execute_process(COMMAND ${base} RESULT_VARIABLE ok_result ERROR_VARIABLE ok_output)
  execute_process(COMMAND ${base} -DREFUSED RESULT_VARIABLE bad_result ERROR_VARIABLE bad_output)
else()
  file(MAKE_DIRECTORY ${OUT})
  execute_process(COMMAND ${BLOCKGEN} accepted ${OUT} ${ACCEPTED}
                  RESULT_VARIABLE ok_result ERROR_VARIABLE ok_output)
  execute_process(COMMAND ${BLOCKGEN} refused ${OUT} ${REFUSED}
                  RESULT_VARIABLE bad_result ERROR_VARIABLE bad_output)
endif()
if(NOT ok_result EQUAL 0)
  message(FATAL_ERROR "the accepted form does not build:\n${ok_output}")
endif()
if(bad_result EQUAL 0)
  message(FATAL_ERROR "the refused form builds")
endif()
string(FIND "${bad_output}" "${MESSAGE}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "refused without \"${MESSAGE}\":\n${bad_output}")
endif()
if(DEFINED COUNT)
  string(REGEX MATCHALL "${MESSAGE}" found "${bad_output}")
  list(LENGTH found n)
  if(NOT n EQUAL COUNT)
    message(FATAL_ERROR "${n} refusals instead of ${COUNT}:\n${bad_output}")
  endif()
endif()
