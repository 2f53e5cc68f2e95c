# Compiles SOURCE with the include flags in FLAGS. EXPECT is PASS, or the
# header the compiler must fail to find.
file(STRINGS ${FLAGS} flags)
# The system folder comes first on its own; naming it again with -I would
# put it before the compiler's own headers.
list(REMOVE_ITEM flags "-I/usr/include")
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${flags} ${SOURCE}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT STREQUAL "PASS")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${SOURCE} should compile with these include roots:\n${flags}\n${output}")
  endif()
  return()
endif()
if(result EQUAL 0)
  message(FATAL_ERROR "${SOURCE} compiled, but its library must not see ${EXPECT}:\n${flags}")
endif()
string(FIND "${output}" "${EXPECT}: No such file or directory" found)
if(found EQUAL -1)
  message(FATAL_ERROR "${SOURCE} failed for another reason than the missing ${EXPECT}:\n${output}")
endif()
