# Runs the end-to-end runner on guides whose examples cannot be checked and
# checks that it names the place and the reason instead of passing them.
foreach(pair
    "missing_output.md:3: a complete program needs an ```output block after it"
    "stray_output.md:3: an ```output block that follows no program"
    "unclosed.md:1: the block is never closed"
    "no_program.md: holds no complete program")
  string(REGEX MATCH "^[a-z_]+\\.md" guide "${pair}")
  execute_process(COMMAND ${RUNNER} --vevez ${FAKE} --guide ${GUIDES}/${guide} --build ${BUILD}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(FIND "${out}" "FAIL " at)
  string(FIND "${out}" "${pair}" found)
  if(status EQUAL 0 OR at EQUAL -1 OR found EQUAL -1)
    message(FATAL_ERROR "runner on ${guide} (status ${status}) lacks «${pair}»:\n${out}")
  endif()
endforeach()
