# quorvane_add_script_cases(PREFIX SCRIPT SCRATCH_ROOT TIMEOUT seconds [LABELS label...] [SKIP case...] [ARGS arg...])
# One CTest test per case of a case script: `SCRIPT --list` names its cases,
# and test PREFIX.CASE runs `SCRIPT CASE SCRATCH_ROOT/CASE ARGS...`, so a failure
# names its case. SKIP leaves out cases that need what this build lacks.
# The cases carry LABELS, "cli" unless given (and the labels of their folder).
# The tests made are left in QUORVANE_SCRIPT_CASE_TESTS for further properties.
function(quorvane_add_script_cases prefix script scratch_root)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "TIMEOUT" "LABELS;SKIP;ARGS")
  if(NOT arg_TIMEOUT)
    message(FATAL_ERROR "quorvane_add_script_cases(${prefix}): every case needs a TIMEOUT")
  endif()
  if(NOT arg_LABELS)
    set(arg_LABELS cli)
  endif()
  execute_process(COMMAND bash ${script} --list OUTPUT_VARIABLE names RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR names STREQUAL "")
    message(FATAL_ERROR "${script} --list named no cases (exit ${status})")
  endif()
  # A new or renamed case registers at the next build (the listing is the shared library's).
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script} ${PROJECT_SOURCE_DIR}/tests/case_lib.sh)
  string(STRIP "${names}" names)
  string(REPLACE "\n" ";" names "${names}")
  set(tests "")
  foreach(name IN LISTS names)
    if(name IN_LIST arg_SKIP)
      continue()
    endif()
    add_test(NAME ${prefix}.${name} COMMAND bash ${script} ${name} ${scratch_root}/${name} ${arg_ARGS})
    set_tests_properties(${prefix}.${name} PROPERTIES TIMEOUT ${arg_TIMEOUT} LABELS "${arg_LABELS}")
    list(APPEND tests ${prefix}.${name})
  endforeach()
  set(QUORVANE_SCRIPT_CASE_TESTS ${tests} PARENT_SCOPE)
endfunction()
