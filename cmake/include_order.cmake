# Checks that the includes of a tree point down its levels:
#
#   cmake -DROOT=<folder> -DLEVELS=<levels> [-DPREFIX=app/] [-DTEST_ONLY=<folders>]
#         [-DQT_FREE=<folders>] [-DTORRENT_PARTS=<folders>] [-DSKIP_TESTS=ON]
#         -P include_order.cmake
#
# ROOT holds one folder per part; LEVELS lists the parts from the bottom up,
# one level per element, the parts of a level joined by commas. A file of a
# part may include its own part and the parts of lower levels; parts of one
# level include none of one another. Includes are written from above ROOT:
# "search/x.h" for src, "app/base/x.h" for src/app with PREFIX "app/".
# TEST_ONLY parts are included only by tests, benchmarks and fuzz targets;
# QT_FREE parts include no Qt header. When TORRENT_PARTS is given, only those
# parts include libtorrent's headers. With SKIP_TESTS the tests, benchmarks
# and fuzz targets are not checked (programs on top of the whole tree).
# Every fault is listed; the script fails when there is one.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT OR NOT LEVELS)
  message(FATAL_ERROR "include_order.cmake needs ROOT and LEVELS")
endif()
get_filename_component(ROOT ${ROOT} ABSOLUTE)

set(level 0)
set(parts "")
foreach(group IN LISTS LEVELS)
  string(REPLACE "," ";" group_parts "${group}")
  foreach(part IN LISTS group_parts)
    set(level_of_${part} ${level})
    list(APPEND parts ${part})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()

set(faults "")
set(checked 0)
foreach(part IN LISTS parts)
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${part}/*.h ${ROOT}/${part}/*.cpp)
  foreach(file IN LISTS files)
    string(REGEX MATCH "(_test|_bench|_fuzz)\\.cpp$|test_support" for_tests "${file}")
    if(for_tests AND SKIP_TESTS)
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]*\"${PREFIX}([a-z_]+)/")
        set(other ${CMAKE_MATCH_1})
        if(other STREQUAL part)
          continue()
        elseif(NOT DEFINED level_of_${other})
          if(PREFIX)
            list(APPEND faults "${file}: names no part of the order: ${line}")
          endif()
        elseif(other IN_LIST TEST_ONLY)
          if(NOT for_tests)
            list(APPEND faults "${file}: only tests include ${other}/: ${line}")
          endif()
        elseif(NOT level_of_${other} LESS level_of_${part})
          list(APPEND faults "${file}: includes upward or sideways (${other}): ${line}")
        endif()
      elseif(PREFIX AND line MATCHES "#[ \t]*include[ \t]*\"${PREFIX}[^/]*\"")
        list(APPEND faults "${file}: names no part of the order: ${line}")
      elseif(part IN_LIST QT_FREE AND line MATCHES "#[ \t]*include[ \t]*[<\"](Q[A-Za-z]|qt)")
        list(APPEND faults "${file}: includes Qt: ${line}")
      elseif(DEFINED TORRENT_PARTS AND NOT part IN_LIST TORRENT_PARTS
             AND line MATCHES "#[ \t]*include[ \t]*[<\"]libtorrent/")
        list(APPEND faults "${file}: includes libtorrent: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "include_order.cmake: no source file found under ${ROOT}")
endif()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes against the order of ${ROOT}:\n  ${text}")
endif()
message("${checked} files keep the order of ${ROOT}")
