# Compiler and linker flags for a build Debian could ship.
#
# Hardening: the flags dpkg-buildflags gives with every hardening feature on
# (stack protector, _FORTIFY_SOURCE, read-only relocations, immediate
# binding; PIE is the compiler's default). Its -g and -O levels are left out:
# they are the build type's business. A build run by dpkg-buildpackage has
# these flags in its environment already and turns BROVA_DPKG_BUILDFLAGS off.
#
# Reproducible: the folders of the sources and of the build are mapped to
# relative names in debug information and __FILE__, so that two builds of
# the same sources in different folders give the same bytes.
if(BROVA_DPKG_BUILDFLAGS)
  find_program(BROVA_DPKG_BUILDFLAGS_COMMAND dpkg-buildflags)
  if(BROVA_DPKG_BUILDFLAGS_COMMAND)
    foreach(kind CPPFLAGS CXXFLAGS CFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${BROVA_DPKG_BUILDFLAGS_COMMAND} --get ${kind}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed; configure with -DBROVA_DPKG_BUILDFLAGS=OFF")
      endif()
      separate_arguments(flags UNIX_COMMAND "${flags}")
      list(FILTER flags EXCLUDE REGEX "^-(g[0-9]?|O[0-9sgz]?)$")
      set(BROVA_DPKG_${kind} ${flags})
    endforeach()
    add_compile_options(${BROVA_DPKG_CPPFLAGS})
    foreach(flag ${BROVA_DPKG_CXXFLAGS})
      add_compile_options($<$<COMPILE_LANGUAGE:CXX>:${flag}>)
    endforeach()
    foreach(flag ${BROVA_DPKG_CFLAGS})
      add_compile_options($<$<COMPILE_LANGUAGE:C>:${flag}>)
    endforeach()
    add_link_options(${BROVA_DPKG_LDFLAGS})
    # What newer releases of dpkg-buildflags add on x86 as well: stack clash
    # protection and control-flow protection (debian/rules adds the same).
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i[3-6]86)$")
      foreach(flag -fstack-clash-protection -fcf-protection)
        if(NOT flag IN_LIST BROVA_DPKG_CXXFLAGS)
          add_compile_options(${flag})
        endif()
      endforeach()
    endif()
  else()
    message(STATUS "dpkg-buildflags not found: built without Debian's hardening flags")
  endif()
endif()

# dpkg-buildflags maps the source folder (where it ran); a build folder
# outside it is mapped too.
file(RELATIVE_PATH brova_build_from_source ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
if(NOT BROVA_DPKG_BUILDFLAGS_COMMAND)
  add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)
endif()
if(brova_build_from_source MATCHES "^\\.\\./")
  add_compile_options(-ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
endif()
