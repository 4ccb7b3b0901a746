# Runs the reference model into OUT_DIR and compares its files with GOLDEN_DIR byte for byte.
execute_process(COMMAND ${PYTHON} ${MODEL} ${OUT_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "reference model failed: ${status}")
endif()
foreach(name sine_tracking_input.csv sine_tracking_output.csv)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${GOLDEN_DIR}/${name} ${OUT_DIR}/${name}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${name} differs from what the reference model writes")
  endif()
endforeach()
