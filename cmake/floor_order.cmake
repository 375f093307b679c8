# Checks that every include in src/ points down the floors of the house:
#
#   text -> web -> pool -> search -> sort | library -> demo | testing -> app | cli -> fuzz
#
# A file may include its own folder and any folder on a lower floor; folders
# on the same floor do not include each other. Only tests, benchmarks and the
# fuzz targets may include the loopback servers of src/testing. Nothing below
# src/app includes Qt, so the command line and the demo link none.
#
# Usage: cmake -DSRC=<the src folder> -P floor_order.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SRC)
  message(FATAL_ERROR "floor_order.cmake: set SRC to the src folder")
endif()
get_filename_component(SRC ${SRC} ABSOLUTE)

set(floor_text 0)
set(floor_web 1)
set(floor_pool 2)
set(floor_search 3)
set(floor_sort 4)
set(floor_library 4)
set(floor_demo 5)
set(floor_testing 5)
set(floor_app 6)
set(floor_cli 6)
set(floor_fuzz 7)
set(qt_free text web pool search sort library demo cli testing)

set(faults "")
file(GLOB folders RELATIVE ${SRC} ${SRC}/*)
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY ${SRC}/${folder} OR NOT DEFINED floor_${folder})
    continue()
  endif()
  file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/${folder}/*.h ${SRC}/${folder}/*.cpp)
  foreach(file IN LISTS files)
    set(checked TRUE)
    file(STRINGS ${SRC}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    string(REGEX MATCH "(_test|_bench|_fuzz)\\.cpp$|test_support" for_tests ${file})
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]*\"([a-z_]+)/")
        set(target ${CMAKE_MATCH_1})
        if(NOT DEFINED floor_${target} OR target STREQUAL folder)
          continue()
        endif()
        if(target STREQUAL "testing")
          if(NOT for_tests AND NOT folder STREQUAL "fuzz")
            list(APPEND faults "${file}: only tests include testing/: ${line}")
          endif()
        elseif(NOT floor_${target} LESS floor_${folder})
          list(APPEND faults "${file}: includes upward or sideways (${target}): ${line}")
        endif()
      elseif(folder IN_LIST qt_free AND line MATCHES "#[ \t]*include[ \t]*[<\"](Q[A-Za-z]|qt)")
        list(APPEND faults "${file}: includes Qt: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(NOT checked)
  message(FATAL_ERROR "floor_order.cmake: no source file found under ${SRC}")
endif()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes against the floor order:\n  ${text}")
endif()
