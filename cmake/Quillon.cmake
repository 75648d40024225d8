# Small helpers shared by every folder's CMakeLists.

include(GoogleTest)

# quillon_gtest(NAME <name> [GL] SOURCES <files...> [LIBS <targets...>])
# A GoogleTest program. GL tests share one headless context per process and
# carry the ctest label "gl"; the others are labelled "core".
function(quillon_gtest)
  cmake_parse_arguments(T "GL" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE quillon_test_support ${T_LIBS})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  if(T_GL)
    set(label gl)
  else()
    set(label core)
  endif()
  set(env
    "QUILLON_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    "QUILLON_PROGRAM_DIR=${QUILLON_PROGRAM_DIR}"
    "QUILLON_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  if(QUILLON_SANITIZE)
    # One ctest entry per program: every discovered test would start the
    # instrumented GL stack again.
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${label}" ENVIRONMENT "${env}" TIMEOUT 1200)
  else()
    gtest_discover_tests(${T_NAME}
      PROPERTIES LABELS "${label}" ENVIRONMENT "${env}"
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
