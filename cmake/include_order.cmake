# Checks that the includes of a tree point down its levels:
#
#   cmake -DROOT=<folder> -DLEVELS=<levels> [-DPREFIX=app/] [-DTEST_ONLY=<folders>]
#         [-DQT_FREE=<folders>] [-DTHIRD_PARTY=<table>] [-DTEST_THIRD_PARTY=<headers>]
#         [-DSKIP_TESTS=ON] -P include_order.cmake
#
# ROOT holds one folder per part; LEVELS lists the parts from the bottom up,
# one level per element, the parts of a level joined by commas. A file of a
# part may include its own part and the parts of lower levels; parts of one
# level include none of one another. Includes are written from above ROOT:
# "search/x.h" for src, "app/base/x.h" for src/app with PREFIX "app/".
# TEST_ONLY parts are included only by tests, benchmarks and fuzz targets;
# QT_FREE parts include no Qt header. THIRD_PARTY is a table of the
# libraries' headers, an element "header=part,part" each: a header whose
# name starts with `header` (<libtorrent/..>, <sqlite3.h>) is included only
# by those parts; headers the table does not name are free for all. Tests,
# benchmarks and fuzz targets may also include the headers that start with
# one of TEST_THIRD_PARTY (a test's own server, say). An include never
# climbs out of its folder with "../", and no file includes itself through
# others: a cycle of files (a file and its header count as one) is named
# with the files in it. With SKIP_TESTS the tests, benchmarks and fuzz
# targets are not checked (programs on top of the whole tree). Every fault is
# listed; the script fails when there is one.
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

set(library_headers "")
foreach(row IN LISTS THIRD_PARTY)
  if(NOT row MATCHES "^([^=]+)=(.+)$")
    message(FATAL_ERROR "include_order.cmake: THIRD_PARTY row \"${row}\" is not header=parts")
  endif()
  list(APPEND library_headers "${CMAKE_MATCH_1}")
  string(REPLACE "," ";" allowed_parts "${CMAKE_MATCH_2}")
  set("parts_for_${CMAKE_MATCH_1}" ${allowed_parts})
endforeach()

# A file's unit: its path without the extension, so that x.h and x.cpp are
# one node of the include graph.
function(unit_of file out)
  string(REGEX REPLACE "\\.(h|cpp)$" "" unit "${file}")
  set(${out} "${unit}" PARENT_SCOPE)
endfunction()

set(faults "")
set(units "")
set(checked 0)
foreach(part IN LISTS parts)
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${part}/*.h ${ROOT}/${part}/*.cpp)
  foreach(file IN LISTS files)
    string(REGEX MATCH "(_test|_bench|_fuzz)\\.cpp$|test_support" for_tests "${file}")
    if(for_tests AND SKIP_TESTS)
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    unit_of(${file} unit)
    list(APPEND units ${unit})
    file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]*)\"" AND CMAKE_MATCH_1 MATCHES "^\\.\\./|/\\.\\./")
        list(APPEND faults "${file}: climbs out of its folder: ${line}")
        continue()
      endif()
      if(line MATCHES "#[ \t]*include[ \t]*\"(${PREFIX}[a-z_]+/[^\"]+)\\.h\"")
        # The include graph holds the tree's own headers, written from above ROOT.
        string(LENGTH "${PREFIX}" prefix_length)
        string(SUBSTRING "${CMAKE_MATCH_1}" ${prefix_length} -1 target)
        if(EXISTS ${ROOT}/${target}.h AND NOT target STREQUAL unit)
          list(APPEND "edges_${unit}" ${target})
        endif()
      endif()
      if(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
        set(header "${CMAKE_MATCH_1}")
        foreach(library IN LISTS library_headers)
          string(FIND "${header}" "${library}" at)
          if(NOT at EQUAL 0 OR part IN_LIST "parts_for_${library}")
            continue()
          endif()
          set(test_header FALSE)
          foreach(free IN LISTS TEST_THIRD_PARTY)
            string(FIND "${header}" "${free}" free_at)
            if(free_at EQUAL 0)
              set(test_header TRUE)
            endif()
          endforeach()
          if(NOT (for_tests AND test_header))
            list(JOIN "parts_for_${library}" ", " allowed)
            list(APPEND faults "${file}: includes <${header}> outside ${allowed}")
          endif()
        endforeach()
      endif()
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
      endif()
    endforeach()
  endforeach()
endforeach()

# Units that include nothing left, or are included by nothing left, are on
# no cycle: take them away until none is; what remains is on a cycle.
list(REMOVE_DUPLICATES units)
set(remaining ${units})
set(changed TRUE)
while(changed)
  set(changed FALSE)
  set(included "")
  foreach(unit IN LISTS remaining)
    set(kept_edges "")
    foreach(target IN LISTS edges_${unit})
      if(target IN_LIST remaining)
        list(APPEND kept_edges ${target})
      endif()
    endforeach()
    set(edges_${unit} ${kept_edges})
    list(APPEND included ${kept_edges})
  endforeach()
  set(next "")
  foreach(unit IN LISTS remaining)
    if(edges_${unit} AND unit IN_LIST included)
      list(APPEND next ${unit})
    else()
      set(changed TRUE)
    endif()
  endforeach()
  set(remaining ${next})
endwhile()
foreach(unit IN LISTS remaining)
  list(JOIN edges_${unit} ", " targets)
  list(APPEND faults "${unit}: in a cycle of includes, through ${targets}")
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "include_order.cmake: no source file found under ${ROOT}")
endif()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes against the order of ${ROOT}:\n  ${text}")
endif()
message("${checked} files keep the order of ${ROOT}")
