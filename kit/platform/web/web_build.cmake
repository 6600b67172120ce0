# The browser build, configured with `emcmake cmake` (scripts/web.sh).
#
# The game and the editor are the same code as on the desktop, on the web
# platform (kit/platform/web) beside the headless one. What needs the desktop
# to make is taken from a native build (BROVA_HOST_BUILD): the console-font
# converter, the game directory's data files, and the tunes rendered through
# FluidSynth with the shipped soundfont. Nothing is downloaded: no ports, no
# libraries but Emscripten's own.
set(BROVA_HOST_BUILD "" CACHE PATH "A native build of BROVA (its bin/ and game/)")
set(BROVA_WEB_TUNES "" CACHE PATH "A folder of the rendered tunes (NAME.ogg)")
if(NOT EXISTS ${BROVA_HOST_BUILD}/bin/psf2cpp OR NOT EXISTS ${BROVA_HOST_BUILD}/game/BROVA.DAT)
  message(FATAL_ERROR "BROVA_HOST_BUILD must name a native build with bin/psf2cpp and game/BROVA.DAT")
endif()

add_library(Threads::Threads INTERFACE IMPORTED)
add_executable(psf2cpp IMPORTED)
set_target_properties(psf2cpp PROPERTIES IMPORTED_LOCATION ${BROVA_HOST_BUILD}/bin/psf2cpp)

add_subdirectory(safefile)
add_subdirectory(kit)
add_subdirectory(worlddata)

# The state checksum's hash, used as a header-only library.
configure_file(/usr/include/xxhash.h ${CMAKE_BINARY_DIR}/web-include/xxhash.h COPYONLY)

set(P ${CMAKE_SOURCE_DIR}/kit/platform)
file(GLOB BROVA_PLATFORM_SOURCES ${P}/*.cpp ${P}/headless/*.cpp)
# Screen dumps are written without libpng (kit/platform/png_writer_stored.cpp).
list(REMOVE_ITEM BROVA_PLATFORM_SOURCES ${P}/png_writer.cpp)
# Another program runs as its page, not as a process (web/program_runner_web.cpp).
add_library(brova_platform STATIC ${BROVA_PLATFORM_SOURCES} ${P}/command_line/command_line.cpp)
set_source_files_properties(${P}/command_line/command_line.cpp PROPERTIES
                            COMPILE_DEFINITIONS BROVA_VERSION="${PROJECT_VERSION}")
target_link_libraries(brova_platform PUBLIC brova_kit)
# Linked whole into each program: launch.cpp finds the backend by a weak name.
add_library(brova_web_backend OBJECT ${P}/web/web_backend.cpp ${P}/web/program_runner_web.cpp)
target_link_libraries(brova_web_backend PUBLIC brova_platform)

file(GLOB BROVA_GAME_SOURCES ${CMAKE_SOURCE_DIR}/game/*/*.cpp)
list(REMOVE_ITEM BROVA_GAME_SOURCES ${CMAKE_SOURCE_DIR}/game/web/net_link_none.cpp
     ${CMAKE_SOURCE_DIR}/game/web/relay_link_web.cpp ${CMAKE_SOURCE_DIR}/game/net/net_link.cpp
     ${CMAKE_SOURCE_DIR}/game/net/relay_link.cpp)
# The direct link needs UDP, which a page has not; the relay's link speaks
# WebSocket to the relay's WebSocket port.
add_library(brova_game STATIC ${BROVA_GAME_SOURCES} ${CMAKE_SOURCE_DIR}/game/web/net_link_none.cpp
            ${CMAKE_SOURCE_DIR}/game/web/relay_link_web.cpp ${CMAKE_SOURCE_DIR}/relay/relay_wire.cpp)
# The link without a network keeps the desktop link's fields unused.
set_source_files_properties(${CMAKE_SOURCE_DIR}/game/web/net_link_none.cpp
                            PROPERTIES COMPILE_OPTIONS -Wno-unused-private-field)
target_include_directories(brova_game PRIVATE ${CMAKE_BINARY_DIR}/web-include)
target_compile_definitions(brova_game PRIVATE XXH_INLINE_ALL)
target_link_libraries(brova_game PUBLIC brova_kit brova_worlddata)

file(GLOB BROVA_EDITOR_SOURCES ${CMAKE_SOURCE_DIR}/editor/*.cpp)
list(REMOVE_ITEM BROVA_EDITOR_SOURCES ${CMAKE_SOURCE_DIR}/editor/main.cpp)
add_library(brova_editor STATIC ${BROVA_EDITOR_SOURCES})
target_link_libraries(brova_editor PUBLIC brova_kit brova_worlddata brova_platform)

# The shipped data files, packed beside each program and copied into the
# player's folder at the start (kit/platform/web/shell.html).
set(BROVA_WEB_DATA ${CMAKE_BINARY_DIR}/shipped)
file(REMOVE_RECURSE ${BROVA_WEB_DATA})
file(GLOB data_files ${BROVA_HOST_BUILD}/game/*.DAT ${BROVA_HOST_BUILD}/game/*.FNT ${BROVA_HOST_BUILD}/game/*.wav
     ${BROVA_HOST_BUILD}/game/*.WAV ${BROVA_HOST_BUILD}/game/*.MID ${BROVA_HOST_BUILD}/game/*.WLD
     ${BROVA_HOST_BUILD}/game/README.TXT)
file(COPY ${data_files} DESTINATION ${BROVA_WEB_DATA})
file(COPY ${BROVA_HOST_BUILD}/game/LEVELS DESTINATION ${BROVA_WEB_DATA})

set(BROVA_WEB_OUT ${CMAKE_BINARY_DIR}/site)
file(MAKE_DIRECTORY ${BROVA_WEB_OUT})
set(BROVA_WEB_LINK
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sEXIT_RUNTIME=1 -sFORCE_FILESYSTEM=1 -lidbfs.js -lwebsocket.js
  # Debian's emscripten has no HTML minifier: the page stays as written.
  -sMINIFY_HTML=0
  "-sEXPORTED_RUNTIME_METHODS=[FS,IDBFS,callMain]"
  "-sEXPORTED_FUNCTIONS=[_main,_malloc,_free]"
  --preload-file ${BROVA_WEB_DATA}@/shipped
  --shell-file ${P}/web/shell.html)

# Each program's main() is called by the web platform's (web_backend.cpp).
set_source_files_properties(${CMAKE_SOURCE_DIR}/game/main.cpp ${CMAKE_SOURCE_DIR}/editor/main.cpp
                            PROPERTIES COMPILE_DEFINITIONS main=brova_program_main)
foreach(program px_brova mapforge)
  if(program STREQUAL px_brova)
    add_executable(px_brova ${CMAKE_SOURCE_DIR}/game/main.cpp)
    target_link_libraries(px_brova PRIVATE brova_game brova_platform brova_web_backend)
  else()
    add_executable(mapforge ${CMAKE_SOURCE_DIR}/editor/main.cpp)
    target_link_libraries(mapforge PRIVATE brova_editor brova_platform brova_web_backend)
  endif()
  target_link_options(${program} PRIVATE ${BROVA_WEB_LINK})
  set_target_properties(${program} PROPERTIES SUFFIX .html RUNTIME_OUTPUT_DIRECTORY ${BROVA_WEB_OUT}
                        LINK_DEPENDS "${P}/web/shell.html")
endforeach()

# The page that opens first, and the tunes beside the programs.
configure_file(${P}/web/index.html ${BROVA_WEB_OUT}/index.html COPYONLY)
if(BROVA_WEB_TUNES)
  file(GLOB tunes ${BROVA_WEB_TUNES}/*.ogg ${BROVA_WEB_TUNES}/loops.json)
  file(COPY ${tunes} DESTINATION ${BROVA_WEB_OUT}/tunes)
endif()
