# Run by CPack on the staged files before it packs them: takes the
# compiler's .comment and the .note section out of the programs and the
# window module, as Debian's dh_strip does (the Build ID notes stay).
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file ${staged})
  if(IS_SYMLINK ${file})
    continue()
  endif()
  file(READ ${file} magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND ${CPACK_BROVA_OBJCOPY} --remove-section=.comment --remove-section=.note ${file}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${CPACK_BROVA_OBJCOPY} failed on ${file}")
    endif()
  endif()
endforeach()
