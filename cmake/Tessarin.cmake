# Each source folder is one static library made of every .cpp/.c in it (and its
# subfolders). New files need no CMake edit.
#
# The libraries are layers: tessarin_layer() is called lowest first, and each
# library names the lower layers it uses directly (DEPENDS) and links exactly
# those, never one above. Upward calls go through the registered hooks of
# runtime/core/hooks.h. The order and the declared edges are recorded so the
# layer check (scripts/check_layers.py) holds every include and every library
# symbol to them: a new edge between two libraries is declared here, once.
set(TESSARIN_LAYERS "" CACHE INTERNAL "")
set(TESSARIN_LAYER_FOLDERS "" CACHE INTERNAL "")
set(TESSARIN_LAYER_DEPENDS "" CACHE INTERNAL "")

function(tessarin_layer name folder)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPENDS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "/${folder}/${ex}$")
  endforeach()
  if(NOT srcs)
    # An empty folder still gets a library so the chain of layers stays whole.
    set(srcs ${CMAKE_BINARY_DIR}/empty_${name}.cpp)
    file(WRITE ${srcs} "namespace { [[maybe_unused]] int tessarin_empty_${name}; }\n")
  endif()
  set(lib tessarin_${name})
  add_library(${lib} STATIC ${srcs})
  target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/include)
  foreach(dep IN LISTS ARG_DEPENDS)
    if(NOT dep IN_LIST TESSARIN_LAYERS)
      message(FATAL_ERROR "layer ${name} depends on ${dep}, which is no lower layer")
    endif()
    target_link_libraries(${lib} PUBLIC tessarin_${dep})
  endforeach()
  string(REPLACE ";" "," deps "${ARG_DEPENDS}")
  set(TESSARIN_LAYERS ${TESSARIN_LAYERS} ${name} CACHE INTERNAL "")
  set(TESSARIN_LAYER_FOLDERS ${TESSARIN_LAYER_FOLDERS} "${name}=${folder}" CACHE INTERNAL "")
  set(TESSARIN_LAYER_DEPENDS ${TESSARIN_LAYER_DEPENDS} "${name}=${deps}" CACHE INTERNAL "")
endfunction()

# Everything: the top layer, which depends on every other one.
function(tessarin_link_all)
  add_library(tessarin_all INTERFACE)
  list(GET TESSARIN_LAYERS -1 top)
  target_link_libraries(tessarin_all INTERFACE tessarin_${top})
endfunction()

# The topic-file list of the hand-written BIOS and game code: every .cpp under
# generated/bios/<topic>/ and generated/game/<topic>/ is a topic file that
# defines hw_part_<path>() (its path below generated/ with '/' as '_' and no
# extension; HW_PART_BEGIN/END). The list is made from the folders each time
# CMake runs (the glob re-runs it when files come or go), so a new topic file
# needs no edit anywhere else.
function(tessarin_part_list target)
  file(GLOB_RECURSE parts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/generated/bios/*.cpp
       ${CMAKE_SOURCE_DIR}/generated/game/*.cpp)
  list(SORT parts)
  set(decls "")
  set(calls "")
  set(count 0)
  foreach(p IN LISTS parts)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/generated ${p})
    # Files directly in generated/bios or generated/game are no topic files.
    if(NOT rel MATCHES "^(bios|game)/[^/]+/.+\\.cpp$")
      continue()
    endif()
    string(REGEX REPLACE "\\.cpp$" "" id "${rel}")
    string(REPLACE "/" "_" id "${id}")
    string(APPEND decls "const HwPart* hw_part_${id}();\n")
    string(APPEND calls "      hw_part_${id}(),\n")
    math(EXPR count "${count} + 1")
  endforeach()
  if(count EQUAL 0)
    set(body "  *count = 0;\n  return nullptr;\n")
  else()
    set(body "  static const HwPart* const parts[] = {\n${calls}  };\n  *count = ${count};\n  return parts;\n")
  endif()
  set(out ${CMAKE_BINARY_DIR}/generated_parts/part_list.cpp)
  file(CONFIGURE OUTPUT ${out} CONTENT
"// Made by the build from the topic files under generated/bios/<topic>/ and
// generated/game/<topic>/ (cmake/Tessarin.cmake). Do not edit.
#include \"handwritten/registry.h\"

${decls}
const HwPart* const* hw_generated_parts(uint32_t* count) {
${body}}
" @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()
