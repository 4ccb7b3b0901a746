# Writes build_info.h: the tool's version and the source revision (the git
# commit, "-modified" when the checkout differs from it; "unknown" outside a
# git checkout or without git). Run at every build; the header changes only
# when its text does, so nothing is rebuilt needlessly. Never fails the build.
# -D VERSION=... -D SOURCE_DIR=... -D OUTPUT=...
set(revision "unknown")
find_program(git_program git)
if(git_program)
  execute_process(COMMAND ${git_program} -C ${SOURCE_DIR} rev-parse HEAD
                  RESULT_VARIABLE status OUTPUT_VARIABLE commit ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(status EQUAL 0 AND commit MATCHES "^[0-9a-f]+$")
    set(revision ${commit})
    execute_process(COMMAND ${git_program} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                    RESULT_VARIABLE status OUTPUT_VARIABLE changes ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0 OR NOT changes STREQUAL "")
      string(APPEND revision "-modified")
    endif()
  endif()
endif()
set(text "// Written by write_build_info.cmake at build time; do not edit.
#pragma once
#define QUORVANE_TOOL_VERSION \"${VERSION}\"
#define QUORVANE_SOURCE_REVISION \"${revision}\"
")
set(existing "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} existing)
endif()
if(NOT existing STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
