# Each source folder is one static library made of every .cpp/.c in it (and its
# subfolders). New files need no CMake edit.
set(TESSARIN_LIBRARIES "" CACHE INTERNAL "")

function(tessarin_library name folder)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "/${folder}/${ex}$")
  endforeach()
  if(NOT srcs)
    # An empty folder still gets a library so every target can link the same set.
    set(srcs ${CMAKE_BINARY_DIR}/empty_${name}.cpp)
    file(WRITE ${srcs} "namespace { [[maybe_unused]] int tessarin_empty_${name}; }\n")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/include)
  set(TESSARIN_LIBRARIES ${TESSARIN_LIBRARIES} ${name} CACHE INTERNAL "")
endfunction()

# The runtime's folders call one another both ways, so they link as one group
# (--start-group/--end-group). Whole-archive is not used: nothing self-registers.
function(tessarin_link_all)
  add_library(tessarin_all INTERFACE)
  string(JOIN "," group ${TESSARIN_LIBRARIES})
  target_link_libraries(tessarin_all INTERFACE "$<LINK_GROUP:RESCAN,${group}>")
endfunction()
