# Checks that the layers above the window backend stay free of SDL and
# FluidSynth:
#   - no source under FOLDERS (relative to ROOT) includes an SDL or FluidSynth
#     header, whatever the spelling (<SDL.h>, <SDL2/SDL_events.h>, "fluidsynth.h");
#   - no include folder of the targets named in INCLUDES is one of FORBIDDEN,
#     the folders pkg-config gives for SDL2 and FluidSynth.
#   - none of PROGRAMS needs an SDL or FluidSynth library (READELF reads them).
# FOLDERS, INCLUDES, FORBIDDEN and PROGRAMS are lists joined with '|'; a folder ending
# in /* is read without its subfolders.
cmake_minimum_required(VERSION 3.22)

set(problems "")

string(REPLACE "|" ";" folders "${FOLDERS}")
foreach(folder ${folders})
  set(glob GLOB_RECURSE)
  if(folder MATCHES "/\\*$")
    set(glob GLOB)
    string(REGEX REPLACE "/\\*$" "" folder "${folder}")
  endif()
  file(${glob} sources LIST_DIRECTORIES false
       ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.hpp
       ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.cc ${ROOT}/${folder}/*.c)
  foreach(source ${sources})
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
      if(line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]*/)?(SDL[^>\"/]*|fluidsynth[^>\"/]*)[>\"]")
        file(RELATIVE_PATH shown ${ROOT} ${source})
        string(STRIP "${line}" line)
        list(APPEND problems "${shown}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

string(REPLACE "|" ";" forbidden "${FORBIDDEN}")
string(REPLACE "|" ";" includes "${INCLUDES}")
foreach(entry ${includes})
  # TARGET=dir,dir,...
  string(FIND "${entry}" "=" at)
  string(SUBSTRING "${entry}" 0 ${at} target)
  math(EXPR after "${at} + 1")
  string(SUBSTRING "${entry}" ${after} -1 dirs)
  string(REPLACE "," ";" dirs "${dirs}")
  foreach(dir ${dirs})
    if(dir IN_LIST forbidden)
      list(APPEND problems "target ${target} has the include folder ${dir}")
    endif()
  endforeach()
endforeach()

string(REPLACE "|" ";" programs "${PROGRAMS}")
foreach(program ${programs})
  execute_process(COMMAND ${READELF} -d ${program} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
  if(failed)
    list(APPEND problems "${program} cannot be read")
  elseif(dynamic MATCHES "\\[(lib(SDL|fluidsynth)[^]]*)\\]")
    list(APPEND problems "${program} needs ${CMAKE_MATCH_1}")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " shown)
  message(FATAL_ERROR "SDL or FluidSynth reached above the window backend:\n  ${shown}")
endif()
message(STATUS "no SDL or FluidSynth above the window backend")
