# Refuses an include that runs up the layers of src/ (or sideways between lxcmd and the
# program's own layers below app), and a system header outside the system folders, naming the
# file and the line.
#   cmake -DSOURCE_DIR=<a tree laid out as src/> -P tools/check-layers.cmake
# Each folder may include its own headers and those of the folders listed for it.
cmake_minimum_required(VERSION 3.20)
set(allowed_platform platform)
set(allowed_store store platform)
set(allowed_ui ui store platform)
set(allowed_run run ui store platform)
set(allowed_app app run ui store platform lxcmd)
set(allowed_lxcmd lxcmd store platform)
# A system folder holds the bodies of the platform's seams for that system, and the program's
# entry (main.cpp), which builds the system's platform and so may include every layer.
set(system_folders platform/posix platform/windows)
set(allowed_entry app run ui store platform lxcmd)

# Outside the system folders a file includes no header but those of the C and C++ standard
# libraries: the C++ ones are named without a dot or a slash, the C ones are these.
set(c_standard_headers assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h
  limits.h locale.h math.h setjmp.h signal.h stdalign.h stdarg.h stdatomic.h stdbool.h stddef.h
  stdint.h stdio.h stdlib.h stdnoreturn.h string.h tgmath.h threads.h time.h uchar.h wchar.h
  wctype.h)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check-layers: give -DSOURCE_DIR=<the src folder>")
endif()
set(layers platform store ui run app lxcmd)
set(refused)
foreach(folder_of_file ${layers} ${system_folders})
  file(GLOB files "${SOURCE_DIR}/${folder_of_file}/*.cpp" "${SOURCE_DIR}/${folder_of_file}/*.h")
  list(FIND system_folders "${folder_of_file}" in_system_folder)
  foreach(file ${files})
    file(RELATIVE_PATH shown "${SOURCE_DIR}/.." "${file}")
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
    get_filename_component(file_name "${file}" NAME)
    set(layer ${folder_of_file})
    if(NOT in_system_folder EQUAL -1)
      set(layer platform)
      if(file_name STREQUAL "main.cpp")
        set(layer entry)
      endif()
    endif()

    if(in_system_folder EQUAL -1)
      file(STRINGS "${file}" system_lines REGEX "^[ \t]*#[ \t]*include[ \t]*<")
      foreach(line ${system_lines})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>.*" "\\1" header "${line}")
        if(header MATCHES "[./]" AND NOT header IN_LIST c_standard_headers)
          list(JOIN system_folders " or " where)
          list(APPEND refused "${shown} includes <${header}> (a system header belongs in ${where})")
        endif()
      endforeach()
    endif()

    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      # A system folder's headers are for that folder alone.
      foreach(system_folder ${system_folders})
        if(header MATCHES "^${system_folder}/" AND NOT folder_of_file STREQUAL system_folder)
          list(APPEND refused "${shown} includes \"${header}\" (of ${system_folder} alone)")
        endif()
      endforeach()
      string(REGEX MATCH "^[^/]+" folder "${header}")
      # A header named without a folder, or from outside the layers, is no layer's concern.
      list(FIND layers "${folder}" known)
      if(known EQUAL -1 OR NOT header MATCHES "/")
        continue()
      endif()
      list(FIND allowed_${layer} "${folder}" ok)
      if(ok EQUAL -1)
        list(JOIN allowed_${layer} ", " may)
        list(APPEND refused "${shown} includes \"${header}\" (${layer} may include ${may})")
      endif()
    endforeach()
  endforeach()
endforeach()
if(refused)
  list(JOIN refused "\n  " text)
  message(FATAL_ERROR "Includes that run up the layers or reach the system outside its folders:\n  ${text}")
endif()
