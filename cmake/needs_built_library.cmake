# quorvane_needs_built_library(TARGET [EXTRA_LIBRARY_TARGET...])
# For a test, benchmark or fuzz target that loads the built controller library
# with dlopen, as a host does: the public header, the library's path compiled
# in as QUORVANE_PU_LIBRARY_PATH, and the library built before the target.
# Further shared-library targets the program loads are built first too.
function(quorvane_needs_built_library target)
  target_link_libraries(${target} PRIVATE quorvane::headers)
  target_compile_definitions(${target} PRIVATE QUORVANE_PU_LIBRARY_PATH="$<TARGET_FILE:quorvane_pu>")
  add_dependencies(${target} quorvane_pu ${ARGN})
endfunction()
