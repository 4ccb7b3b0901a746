# A man page per command of the quorvane tool, made at build time from the
# command's own --help by Debian's help2man and installed in man1, so that
# `man quorvane-simulate` tells what `quorvane simulate --help` tells.
# Without help2man the build goes on without them; QUORVANE_REQUIRE_MAN_PAGES
# (set by the presets) makes that a configure error.
option(QUORVANE_REQUIRE_MAN_PAGES "Fail the configure step when help2man is missing" OFF)
set(quorvane_man_pages "")
# The pages are made by running the tool, which a cross build cannot do.
if(NOT TARGET quorvane OR WIN32 OR CMAKE_CROSSCOMPILING)
  return()
endif()
find_program(HELP2MAN_EXECUTABLE help2man)
if(NOT HELP2MAN_EXECUTABLE)
  if(QUORVANE_REQUIRE_MAN_PAGES)
    message(FATAL_ERROR "help2man not found (Debian: apt-get install help2man, or scripts/install-deps.sh); "
                        "it makes the man pages. Configure with -DQUORVANE_REQUIRE_MAN_PAGES=OFF to build without them.")
  endif()
  message(STATUS "help2man not found: building without the man pages (Debian: apt-get install help2man)")
  return()
endif()

# Page name, the words after `quorvane`, and the line under NAME.
set(quorvane_man_commands
  "quorvane||drive the Quorvane controller library as a circuit-simulation host does"
  "quorvane-replay|replay|call the controller library once per row of a trace, exactly"
  "quorvane-simulate|simulate|run the controller library in closed loop with a simulated inverter"
  "quorvane-response|response|measure the regulator's frequency response through the library"
  "quorvane-loop|loop|the voltage loop's gain, margins, closed loop and output impedance"
  "quorvane-stability|stability|map where the voltage loop stops being stable"
  "quorvane-report|report|write report.html again for an existing results folder"
  "quorvane-sweep|sweep|run a plan of closed-loop runs on every core, or on a Slurm cluster"
  "quorvane-sweep-status|sweep status|show a Slurm sweep's done, queued and missing shards"
  "quorvane-sweep-collect|sweep collect|merge a Slurm sweep's shard stores into its store")

set(man_dir ${PROJECT_BINARY_DIR}/man)
set(see_also ${man_dir}/see-also.h2m)
set(see_also_text "[SEE ALSO]\n")
foreach(entry IN LISTS quorvane_man_commands)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 page)
  string(APPEND see_also_text ".BR ${page} (1),\n")
endforeach()
string(APPEND see_also_text "and the manual, docs/ in the source tree (docs/README.md).\n\n"
                            "[COPYRIGHT]\nCopyright 2026 the Quorvane developers. BSD-3-Clause licence.\n")
file(WRITE ${see_also} "${see_also_text}")

foreach(entry IN LISTS quorvane_man_commands)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 page)
  list(GET fields 1 words)
  list(GET fields 2 summary)
  # help2man names the page after the program it runs: a wrapper of that name
  # runs the command, with argv[0] "quorvane" so that the usage reads as typed.
  set(wrapper ${man_dir}/bin/${page})
  file(GENERATE OUTPUT ${wrapper}
       CONTENT "#!/bin/bash\nexec -a quorvane '$<TARGET_FILE:quorvane>' ${words} \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(output ${man_dir}/${page}.1)
  add_custom_command(OUTPUT ${output}
    COMMAND ${HELP2MAN_EXECUTABLE} --no-info --section=1 --version-string=${PROJECT_VERSION}
            "--source=Quorvane ${PROJECT_VERSION}" --manual=Quorvane "--name=${summary}"
            --include=${see_also} --output=${output} ${wrapper}
    DEPENDS quorvane ${wrapper} ${see_also}
    COMMENT "Man page ${page}.1 from quorvane ${words} --help"
    VERBATIM)
  list(APPEND quorvane_man_pages ${output})
endforeach()
add_custom_target(quorvane_man_pages ALL DEPENDS ${quorvane_man_pages})
install(FILES ${quorvane_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
