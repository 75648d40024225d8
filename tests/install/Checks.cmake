# Helpers shared by the install tests, which run as `cmake -P` scripts.
# A failed check is reported and counted; finish_checks() ends the script
# with an error when any failed, so one run shows every fault at once.

function(check_failed text)
  set_property(GLOBAL APPEND PROPERTY install_check_failures "${text}")
  message("FAILED: ${text}")
endfunction()

function(finish_checks)
  get_property(failures GLOBAL PROPERTY install_check_failures)
  list(LENGTH failures count)
  if(count GREATER 0)
    message(FATAL_ERROR "${count} check(s) failed")
  endif()
  message("all checks passed")
endfunction()

# Marks the test as skipped (ctest's SKIP_REGULAR_EXPRESSION matches the
# line); the caller returns.
function(skip_test reason)
  message("install test skipped: ${reason}")
endfunction()

function(check_exists path)
  if(NOT EXISTS "${path}")
    check_failed("missing: ${path}")
  endif()
endfunction()

# run(<output var> <command...> [WORKING_DIRECTORY <dir>]): runs a command;
# a failure is a failed check that shows the command and what it printed.
function(run out_var)
  cmake_parse_arguments(R "" "WORKING_DIRECTORY" "" ${ARGN})
  set(where "")
  if(R_WORKING_DIRECTORY)
    set(where WORKING_DIRECTORY "${R_WORKING_DIRECTORY}")
  endif()
  execute_process(COMMAND ${R_UNPARSED_ARGUMENTS} ${where}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(JOIN R_UNPARSED_ARGUMENTS " " shown)
    check_failed("`${shown}` exited with ${rc}:\n${out}${err}")
  endif()
  set(${out_var} "${out}${err}" PARENT_SCOPE)
endfunction()

# check_png(<file> <width> <height>): the file is a PNG of that size.
function(check_png file width height)
  if(NOT EXISTS "${file}")
    check_failed("no picture written: ${file}")
    return()
  endif()
  file(READ "${file}" head LIMIT 24 HEX)
  if(NOT head MATCHES "^89504e470d0a1a0a0000000d49484452([0-9a-f]+)$")
    check_failed("not a PNG file: ${file}")
    return()
  endif()
  string(SUBSTRING "${CMAKE_MATCH_1}" 0 8 w)
  string(SUBSTRING "${CMAKE_MATCH_1}" 8 8 h)
  math(EXPR w "0x${w}")
  math(EXPR h "0x${h}")
  if(NOT w EQUAL width OR NOT h EQUAL height)
    check_failed("${file} is ${w}x${h}, not ${width}x${height}")
  endif()
endfunction()

# desktop_key(<out var> <file> <key>): a key of the file's first group.
function(desktop_key out_var file key)
  set(value "")
  if(EXISTS "${file}")
    file(STRINGS "${file}" lines REGEX "^${key}=")
    if(lines)
      list(GET lines 0 line)
      string(REGEX REPLACE "^${key}=" "" value "${line}")
    endif()
  endif()
  set(${out_var} "${value}" PARENT_SCOPE)
endfunction()
