# The Windows platform's own suites, under Wine. The first runs with no console at all, as a
# redirected start does; the console session's runs on a pseudo-terminal (tests/windows/on_pty.py),
# which Wine takes for the program's console.
set(here ${CMAKE_CURRENT_SOURCE_DIR})
add_executable(lumvex_windows_platform_tests
  ${here}/chain_lock_test.cpp ${here}/console_cells_test.cpp ${here}/file_steps_test.cpp
  ${here}/history_file_test.cpp ${here}/no_console_test.cpp ${here}/security_rule_test.cpp
  ${here}/system_file_steps_test.cpp
  ${here}/scratch_folder.cpp
  ${here}/test_main.cpp)
target_include_directories(lumvex_windows_platform_tests PRIVATE ${tests})
target_link_libraries(lumvex_windows_platform_tests PRIVATE lumvex_store GTest::gtest)
gtest_discover_tests(lumvex_windows_platform_tests DISCOVERY_TIMEOUT 120
  PROPERTIES ${LUMVEX_WINE_TEST_PROPERTIES})

add_executable(lumvex_windows_console_tests ${here}/console_session_test.cpp
  ${here}/scratch_folder.cpp)
target_include_directories(lumvex_windows_console_tests PRIVATE ${tests})
target_link_libraries(lumvex_windows_console_tests PRIVATE lumvex_store GTest::gtest
  GTest::gtest_main)
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME WindowsConsole.Session
  COMMAND ${Python3_EXECUTABLE} ${here}/on_pty.py ${PROJECT_SOURCE_DIR}/cmake/wine-run
    $<TARGET_FILE:lumvex_windows_console_tests>)
set_tests_properties(WindowsConsole.Session PROPERTIES ${LUMVEX_WINE_TEST_PROPERTIES} TIMEOUT 120)

# lumvex.exe end to end in tmux and through Wine's cmd. Given the POSIX build's lumvex
# (-DLUMVEX_POSIX_LUMVEX=PATH), the files of the same items are compared with its own.
set(LUMVEX_POSIX_LUMVEX "" CACHE FILEPATH "The POSIX build's lumvex, to compare files with")
add_test(NAME WindowsEndToEnd.Console
  COMMAND bash ${here}/console_e2e.sh $<TARGET_FILE:lumvex> ${LUMVEX_POSIX_LUMVEX})
set_tests_properties(WindowsEndToEnd.Console PROPERTIES ${LUMVEX_WINE_TEST_PROPERTIES}
  TIMEOUT 300)
