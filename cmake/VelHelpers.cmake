# vel_add_test(<name> SOURCES a.cpp ... LIBS lib ...)
# One Qt Test executable per behaviour group, run by CTest with the offscreen platform.
# VEL_TEST_TIMEOUT: seconds each test may take (a sanitizer build runs several times slower).
set(VEL_TEST_TIMEOUT 600 CACHE STRING "Seconds each test may run")
function(vel_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} vel_testsupport Qt6::Test)
  # QTRY_ checks wait as long as a sanitizer build on a busy machine needs.
  target_compile_options(${name} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/TryTimeout.h)
  add_test(NAME ${name} COMMAND ${name})
  # Qt Test's own watch on one test function (5 minutes unless told) follows the same bound.
  math(EXPR _function_ms "${VEL_TEST_TIMEOUT} * 1000")
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VEL_SOURCE_DIR=${CMAKE_SOURCE_DIR};QTEST_FUNCTION_TIMEOUT=${_function_ms}"
    TIMEOUT ${VEL_TEST_TIMEOUT})
endfunction()
