# Compiles every .cpp of the folders that hold no system calls with another system's compiler
# (mingw-w64 for Windows), naming each file that does not build there.
#   cmake -DCXX=<compiler> -DSOURCE_DIR=<the src folder> -P tools/check-cross-build.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT CXX OR NOT SOURCE_DIR)
  message(FATAL_ERROR "check-cross-build: give -DCXX=<compiler> -DSOURCE_DIR=<the src folder>")
endif()
set(portable_folders store ui run app lxcmd)
set(failed)
foreach(folder ${portable_folders})
  file(GLOB sources "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source ${sources})
    execute_process(COMMAND ${CXX} -std=c++20 -I${SOURCE_DIR} -fsyntax-only ${source}
      RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET)
    if(NOT result EQUAL 0)
      file(RELATIVE_PATH shown "${SOURCE_DIR}/.." "${source}")
      string(REGEX MATCH "[^\n]*error[^\n]*" first "${errors}")
      string(REPLACE ";" "," first "${first}")  # a list's separator, in a message of the list
      list(APPEND failed "${shown}: ${first}")
    endif()
  endforeach()
endforeach()
if(failed)
  list(JOIN failed "\n  " text)
  message(FATAL_ERROR "Files that do not build for another system:\n  ${text}")
endif()
