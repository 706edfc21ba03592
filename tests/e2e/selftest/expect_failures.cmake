# Runs the end-to-end runner on cases that must fail and checks that it says
# why for each of them; a runner that passed them would hide broken output.
execute_process(COMMAND ${RUNNER} --vevez ${FAKE} --cases ${CASES}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
foreach(want
    "FAIL files/differs\n  file out.txt differs:\n    -hello there\n    \\+other text\n"
    "FAIL files/escape\n  bad file directive in [^\n]*escape.cmd: file: ../escape.txt \\(not a plain file name\\)\n"
    "FAIL files/unexpected\n  file new.txt was written but unexpected.new.txt is missing\n"
    "FAIL files/unwritten\n  file gone.txt was not written\n"
    "0 passed, 4 failed\n")
  if(NOT out MATCHES "${want}")
    message(FATAL_ERROR "runner output lacks «${want}»:\n${out}")
  endif()
endforeach()
if(status EQUAL 0)
  message(FATAL_ERROR "runner passed cases that must fail:\n${out}")
endif()
file(GLOB left ${CASES}/files/new.txt ${CASES}/files/out.txt)
if(left)
  message(FATAL_ERROR "written files were left behind: ${left}")
endif()
