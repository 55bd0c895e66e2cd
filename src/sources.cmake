# The sources of each folder under src/, one static library a folder (see CMakeLists.txt), and
# the bodies of the platform's seams for each system, which join the platform library of the
# system built for. Each system's entry, main.cpp, is its executable's own. The test
# SourceLists.EveryFileIsListed names a file under src/ that no list here holds.
set(LUMVEX_SOURCES_platform
  cp437.cpp file_errors.cpp frame_presenter.cpp key_decoder.cpp owner_check.cpp
  plain_presenter.cpp text_screen.cpp)
set(LUMVEX_SOURCES_platform_posix
  environment.cpp file_lookup.cpp file_steps_posix.cpp owner_check_posix.cpp posix_platform.cpp
  posix_waits.cpp processes.cpp run_lock_posix.cpp saved_terminal.cpp)
set(LUMVEX_SOURCES_platform_windows
  chain_lock.cpp console_frame.cpp console_keys.cpp current_folder.cpp file_steps.cpp
  owner_check_windows.cpp system_file_steps.cpp windows_platform.cpp)
set(LUMVEX_SOURCES_store
  calendar.cpp data_files.cpp field_reader.cpp hand_off_file.cpp history_file.cpp number_text.cpp
  pair_save.cpp program_state.cpp run_folder.cpp run_history.cpp)
set(LUMVEX_SOURCES_ui
  field_entry.cpp list_screens.cpp setup_editor.cpp)
set(LUMVEX_SOURCES_run
  daily_gate.cpp hand_off.cpp reentry.cpp run_loop.cpp single_item.cpp)
set(LUMVEX_SOURCES_app
  direct_start.cpp due_check.cpp failure_reason.cpp lumvex_main.cpp shell_start.cpp start_up.cpp)
set(LUMVEX_SOURCES_lxcmd
  batch_file.cpp batch_line.cpp chain_summary.cpp interpreter.cpp lxcmd_main.cpp
  plain_command.cpp run_lock.cpp shell_command.cpp substitute.cpp words.cpp)
