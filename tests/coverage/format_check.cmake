# Fails when a C++ source of the tree differs from what clang-format makes of
# it (the style is .clang-format at the root). Run by CTest as `format`.
file(GLOB_RECURSE sources LIST_DIRECTORIES false
     ${ROOT}/src/*.cpp ${ROOT}/src/*.h ${ROOT}/tests/*.cpp ${ROOT}/tests/*.h
     ${ROOT}/bench/*.cpp ${ROOT}/bench/*.h ${ROOT}/fuzz/*.cpp ${ROOT}/fuzz/*.h)
list(FILTER sources EXCLUDE REGEX "/tests/cases/")
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${sources}
                RESULT_VARIABLE status ERROR_VARIABLE complaints)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "not formatted (run clang-format-19 -i on these files):\n${complaints}")
endif()
