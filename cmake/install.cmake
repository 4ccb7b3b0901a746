# Installation and packages: the header, the library, a CMake package
# (find_package(quorvane) gives quorvane::quorvane_pu), a pkg-config file
# (quorvane.pc) and the quorvane tool. `package` makes one archive per platform.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(quorvane_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/quorvane)
set(quorvane_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Windows: the DLL goes to bin/, beside quorvane.exe and the host's programs;
# its import library to lib/.
install(TARGETS quorvane_pu EXPORT quorvaneTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/quorvane_pu.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(TARGET quorvane)
  install(TARGETS quorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The ngspice engine starts its worker from the tool's own folder.
  if(TARGET quorvane-ngspice-worker)
    install(TARGETS quorvane-ngspice-worker RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  # Every report page carries uPlot's code: its licence travels beside the tool.
  install(FILES ${PROJECT_SOURCE_DIR}/workbench/report/web/node_modules/uplot/LICENSE DESTINATION ${CMAKE_INSTALL_BINDIR}
          RENAME uPlot.LICENSE)
  # simulate and response look for their plot scripts in share/quorvane/plots.
  file(GLOB plot_scripts ${PROJECT_SOURCE_DIR}/workbench/plots/*.py)
  install(FILES ${plot_scripts} DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvane/plots)
  # The tool looks for the library beside itself, then here.
  file(RELATIVE_PATH library_dir_from_bin /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
  target_compile_definitions(quorvane PRIVATE QUORVANE_LIBRARY_DIR_FROM_BIN="${library_dir_from_bin}")
endif()
# A man page per command, from its --help (help2man), in share/man/man1.
include(${CMAKE_CURRENT_LIST_DIR}/man_pages.cmake)

install(EXPORT quorvaneTargets NAMESPACE quorvane:: DESTINATION ${quorvane_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/quorvaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/quorvaneConfig.cmake INSTALL_DESTINATION ${quorvane_cmake_dir})
# Before 1.0 a new minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quorvaneConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quorvaneConfig.cmake ${PROJECT_BINARY_DIR}/quorvaneConfigVersion.cmake
  DESTINATION ${quorvane_cmake_dir})

# The .pc file finds its prefix from where it lies, so the tree can be moved.
file(RELATIVE_PATH pc_prefix_from_pcfiledir /${quorvane_pkgconfig_dir} /)
string(REGEX REPLACE "/$" "" pc_prefix_from_pcfiledir "${pc_prefix_from_pcfiledir}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/quorvane.pc.in ${PROJECT_BINARY_DIR}/quorvane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quorvane.pc DESTINATION ${quorvane_pkgconfig_dir})

# A Windows archive is unpacked and read where it lands; on Unix the README and the licence are documentation.
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/package-README.txt DESTINATION . RENAME README.txt)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/package-README.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}
          RENAME README.txt)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(quorvane_platform windows-x64)
  else()
    set(quorvane_platform windows-x86)
  endif()
  set(CPACK_GENERATOR ZIP)
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" quorvane_platform)
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR Quorvane)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME quorvane-${PROJECT_VERSION}-${quorvane_platform})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git/")
include(CPack)
