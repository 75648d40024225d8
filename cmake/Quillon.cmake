# Small helpers shared by every folder's CMakeLists.

include(GoogleTest)

# quillon_gtest(NAME <name> [GL] SOURCES <files...> [LIBS <targets...>])
# A GoogleTest program. GL tests share one headless context per process and
# carry the ctest label "gl"; the others are labelled "core".
function(quillon_gtest)
  cmake_parse_arguments(T "GL" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE quillon_test_support ${T_LIBS})
  # Pictures of vector artwork are drawn by the helper program.
  if(TARGET quillon-artwork)
    add_dependencies(${T_NAME} quillon-artwork)
  endif()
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
  if(T_GL)
    # Mesa's software rasteriser leaves a small allocation behind whenever it
    # draws, from code whose frames cannot be named (so no suppression can
    # match it). GL programs therefore run with AddressSanitizer and UBSan
    # but without leak checking; every program without GL checks leaks.
    list(APPEND env "ASAN_OPTIONS=detect_leaks=0")
  endif()
  if(QUILLON_SANITIZE)
    # One ctest entry per program: every discovered test would start the
    # instrumented GL stack again.
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${label}" ENVIRONMENT "${env}" TIMEOUT 1200)
  else()
    gtest_discover_tests(${T_NAME}
      PROPERTIES LABELS "${label}"
      DISCOVERY_TIMEOUT 60)
    # gtest_discover_tests hands its PROPERTIES on word by word, which cuts a
    # list such as the environment after its first entry. Set it on the
    # discovered tests once their list is known (this file is read after the
    # one that defines ${T_NAME}_TESTS).
    set(env_script "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_environment.cmake")
    file(WRITE "${env_script}"
      "if(${T_NAME}_TESTS)\n  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES ENVIRONMENT \"${env}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${env_script}")
  endif()
endfunction()
