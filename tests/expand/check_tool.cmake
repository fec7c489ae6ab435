# Runs flatcast-expand on tool_input.rs and checks that it reports every
# derive use of the file, in order and at its position, and nothing else.
#   cmake -DTOOL=... -DLIBRARY=... -DINPUT=... -P check_tool.cmake
execute_process(
  COMMAND ${TOOL} --library ${LIBRARY} ${INPUT}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "flatcast-expand failed (${status}):\n${output}${errors}")
endif()
string(REGEX MATCHALL "// #\\[derive\\([A-Za-z]+\\)\\] on [A-Za-z?]+ \\([^\n]*\\)"
       uses "${output}")
set(expected
  "// #[derive(Pod)] on Pair (${INPUT}:5:31)"
  "// #[derive(Zeroable)] on Pair (${INPUT}:5:48)"
  "// #[derive(ByteEq)] on Local (${INPUT}:15:14)")
if(NOT uses STREQUAL expected)
  string(REPLACE ";" "\n" uses_text "${uses}")
  string(REPLACE ";" "\n" expected_text "${expected}")
  message(FATAL_ERROR "expected the uses\n${expected_text}\nbut the tool printed\n${output}")
endif()
message(STATUS "flatcast-expand reported the derive uses:\n${output}")
