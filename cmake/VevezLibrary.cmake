# One static library per source folder: vevez_add_library(<folder> [SOURCES ...] DEPS ...).
# Without SOURCES, every .cpp file of the folder belongs to it.
function(vevez_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(vevez_${name} STATIC ${ARG_SOURCES})
  target_include_directories(vevez_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vevez_${name} PUBLIC ${ARG_DEPS})
endfunction()

# A GoogleTest executable for one folder's unit tests, run as one CTest test.
# Without SOURCES, every .cpp file of the folder belongs to it.
function(vevez_add_unit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(unit_${name} ${ARG_SOURCES})
  target_link_libraries(unit_${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(unit_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME unit.${name} COMMAND unit_${name})
endfunction()
