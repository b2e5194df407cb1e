# Each source folder is one static library made of every .cpp/.c in it (and its
# subfolders). New files need no CMake edit.
#
# The libraries are layers: tessarin_layer() is called lowest first, and each
# library links the one below it (and through it every lower one), never one
# above. Upward calls go through the registered hooks of runtime/core/hooks.h.
# The order is recorded so the layer check (scripts/check_layers.py) tests the
# same order the build uses.
set(TESSARIN_LAYERS "" CACHE INTERNAL "")
set(TESSARIN_LAYER_FOLDERS "" CACHE INTERNAL "")

function(tessarin_layer name folder)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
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
  list(LENGTH TESSARIN_LAYERS count)
  if(count GREATER 0)
    list(GET TESSARIN_LAYERS -1 below)
    target_link_libraries(${lib} PUBLIC tessarin_${below})
  endif()
  set(TESSARIN_LAYERS ${TESSARIN_LAYERS} ${name} CACHE INTERNAL "")
  set(TESSARIN_LAYER_FOLDERS ${TESSARIN_LAYER_FOLDERS} "${name}=${folder}" CACHE INTERNAL "")
endfunction()

# Everything: the top layer, which brings every lower one in order.
function(tessarin_link_all)
  add_library(tessarin_all INTERFACE)
  list(GET TESSARIN_LAYERS -1 top)
  target_link_libraries(tessarin_all INTERFACE tessarin_${top})
endfunction()
