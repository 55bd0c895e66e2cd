# The Windows console build (cmake --preset windows): lumvex.exe alone, no lxcmd, since cmd.exe
# runs lx.bat and lxshell.bat there. The same layers as on POSIX, with the bodies of
# src/platform/windows/ in the platform layer; its main.cpp is the entry of lumvex.exe.
lumvex_layer(lumvex_platform platform SYSTEM windows)
lumvex_layer(lumvex_store store lumvex_platform)
lumvex_layer(lumvex_ui ui lumvex_store)
lumvex_layer(lumvex_run run lumvex_ui)
lumvex_layer(lumvex_app app lumvex_run)

add_custom_target(layer_check ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/src
    -P ${PROJECT_SOURCE_DIR}/tools/check-layers.cmake
  COMMENT "Checking that includes run down the layers" VERBATIM)

include(GNUInstallDirs)
target_compile_definitions(lumvex_app PUBLIC LUMVEX_VERSION="${PROJECT_VERSION}")
# The first-run help's starter folder, beside the installed program.
target_compile_definitions(lumvex_app PUBLIC LUMVEX_STARTER_DIR="%LOCALAPPDATA%\\\\Programs\\\\Lumvex")

set(LUMVEX_WINDOWS_MAIN ${PROJECT_SOURCE_DIR}/src/platform/windows/main.cpp)
if(EXISTS ${LUMVEX_WINDOWS_MAIN})
  add_executable(lumvex ${LUMVEX_WINDOWS_MAIN})
  target_link_libraries(lumvex PRIVATE lumvex_app)
  install(TARGETS lumvex RUNTIME DESTINATION .)
endif()
# The folder install.cmd runs from: lumvex.exe, the install's scripts, the unlock and resume
# task and the starter pair (install.cmd writes the launcher, which names lumvex.exe by the
# full path it is installed at). tests/windows/install_test.py lays out the same folder.
install(FILES dist/windows/install.cmd dist/windows/uninstall.cmd dist/windows/lumvex-logon.cmd
  dist/windows/lumvex-new-day.cmd dist/windows/lumvex-new-day.xml dist/starter/lumvex.d1
  dist/starter/lumvex.d2 DESTINATION .)

if(LUMVEX_TESTS)
  enable_testing()
  add_subdirectory(tests)
endif()
