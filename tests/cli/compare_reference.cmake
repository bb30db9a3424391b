# Writes the class reference afresh and fails unless it equals the committed one; to update it:
# `korvel info --reference > docs/classes.md` from the build.
execute_process(COMMAND ${KORVEL} info --reference OUTPUT_FILE ${FRESH} RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "korvel info --reference failed: ${made}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${FRESH} ${COMMITTED} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} differs from what the registrations record (${FRESH}); regenerate it with "
                      "`korvel info --reference > docs/classes.md`")
endif()
