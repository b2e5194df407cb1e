# tessarin_clang_fuzzer(NAME SOURCES <files...> [LIBS <-l flags...>] [IGNORELIST <file>])
# A libFuzzer program built from the listed sources with Debian's clang,
# AddressSanitizer and UndefinedBehaviorSanitizer (any report aborts the run),
# placed in build/fuzz. The project's own compiler need not be clang, so the
# objects are built by custom commands. Without clang++ the target is skipped
# with a warning.
find_program(TESSARIN_CLANGXX NAMES clang++ clang++-14)

function(tessarin_clang_fuzzer name)
  cmake_parse_arguments(ARG "" "IGNORELIST" "SOURCES;LIBS" ${ARGN})
  if(NOT TESSARIN_CLANGXX)
    message(WARNING "clang++ not found: ${name} is not built (scripts/dev.sh installs clang)")
    return()
  endif()
  set(san address,undefined)
  set(cflags -std=c++20 -O1 -g -fno-omit-frame-pointer -fno-sanitize-recover=all -I${CMAKE_SOURCE_DIR})
  set(deps)
  if(ARG_IGNORELIST)
    list(APPEND cflags -fsanitize-coverage-ignorelist=${ARG_IGNORELIST})
    list(APPEND deps ${ARG_IGNORELIST})
  endif()
  set(objs)
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(stem ${src} NAME_WE)
    set(obj ${CMAKE_CURRENT_BINARY_DIR}/${stem}.o)
    add_custom_command(OUTPUT ${obj}
      COMMAND ${CMAKE_CXX_COMPILER_LAUNCHER} ${TESSARIN_CLANGXX} ${cflags} -fsanitize=fuzzer-no-link,${san}
              -MD -MF ${obj}.d -c ${src} -o ${obj}
      DEPENDS ${src} ${deps}
      DEPFILE ${obj}.d
      COMMENT "${name}: ${stem}.cpp"
      VERBATIM)
    list(APPEND objs ${obj})
  endforeach()
  set(fuzz_exe ${CMAKE_BINARY_DIR}/fuzz/${name})
  add_custom_command(OUTPUT ${fuzz_exe}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fuzz
    COMMAND ${TESSARIN_CLANGXX} -fsanitize=fuzzer,${san} ${objs} ${ARG_LIBS} -o ${fuzz_exe}
    DEPENDS ${objs}
    COMMENT "${name}: link"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${fuzz_exe})
endfunction()
