# Guest test programs: C and assembly built for the R3000 with Debian's mipsel
# cross toolchain, linked at 0x80010000 and flattened to a raw binary.
#   tessarin_guest_program(NAME SOURCES a.c b.S [NO_CRT0] [DEPENDS included.c])
# produces ${TESSARIN_GUEST_DIR}/NAME.elf and NAME.bin, both built by the
# target tessarin_guest_programs.
find_program(MIPSEL_GCC mipsel-linux-gnu-gcc REQUIRED)
find_program(MIPSEL_OBJCOPY mipsel-linux-gnu-objcopy REQUIRED)
set(TESSARIN_GUEST_DIR ${CMAKE_BINARY_DIR}/guest CACHE INTERNAL "")
set(TESSARIN_GUEST_SUPPORT ${CMAKE_SOURCE_DIR}/tests/guest/support)
set(TESSARIN_GUEST_CFLAGS
    -march=r3000 -mno-abicalls -fno-pic -mno-shared -msoft-float -mfp32 -G0
    -no-pie -static -nostdlib -ffreestanding -fno-builtin -fno-stack-protector -O2 -EL
    -I${TESSARIN_GUEST_SUPPORT})
if(TESSARIN_WARNINGS_AS_ERRORS)
  list(APPEND TESSARIN_GUEST_CFLAGS -Werror)
endif()
add_custom_target(tessarin_guest_programs ALL)
file(MAKE_DIRECTORY ${TESSARIN_GUEST_DIR})

function(tessarin_guest_program name)
  cmake_parse_arguments(ARG "NO_CRT0" "" "SOURCES;DEPENDS" ${ARGN})
  set(srcs)
  set(deps)
  foreach(d IN LISTS ARG_DEPENDS)
    get_filename_component(abs ${d} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND deps ${abs})
  endforeach()
  foreach(s IN LISTS ARG_SOURCES)
    get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND srcs ${abs})
  endforeach()
  if(NOT ARG_NO_CRT0)
    list(PREPEND srcs ${TESSARIN_GUEST_SUPPORT}/crt0.S)
  endif()
  set(elf ${TESSARIN_GUEST_DIR}/${name}.elf)
  set(bin ${TESSARIN_GUEST_DIR}/${name}.bin)
  add_custom_command(
    OUTPUT ${elf} ${bin}
    COMMAND ${MIPSEL_GCC} ${TESSARIN_GUEST_CFLAGS} -T ${TESSARIN_GUEST_SUPPORT}/guest.ld
            -Wl,--build-id=none -o ${elf} ${srcs} -lgcc
    COMMAND ${MIPSEL_OBJCOPY} -O binary ${elf} ${bin}
    DEPENDS ${srcs} ${deps} ${TESSARIN_GUEST_SUPPORT}/guest.ld ${TESSARIN_GUEST_SUPPORT}/guest.h
    COMMENT "guest program ${name}"
    VERBATIM)
  add_custom_target(guest_${name} DEPENDS ${elf} ${bin})
  add_dependencies(tessarin_guest_programs guest_${name})
endfunction()

# Listings of documented routines for the tests of hand-written code: every
# tests/generated/**/*.S and tests/handwritten/*.S is assembled on its own (no
# start-up code) and flattened to ${TESSARIN_GUEST_DIR}/listings/<path under
# tests/>.bin, so adding one is adding the file. The test names the address its
# byte 0 stands for (tests/support/hw_listing.h).
function(tessarin_guest_listing src)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${src})
  string(REGEX REPLACE "\\.S$" "" rel ${rel})
  string(REPLACE "/" "_" id ${rel})
  set(elf ${TESSARIN_GUEST_DIR}/listings/${rel}.elf)
  set(bin ${TESSARIN_GUEST_DIR}/listings/${rel}.bin)
  get_filename_component(dir ${bin} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  add_custom_command(
    OUTPUT ${elf} ${bin}
    COMMAND ${MIPSEL_GCC} ${TESSARIN_GUEST_CFLAGS} -T ${TESSARIN_GUEST_SUPPORT}/guest.ld
            -Wl,--build-id=none -Wl,-e,0 -o ${elf} ${src}
    COMMAND ${MIPSEL_OBJCOPY} -O binary ${elf} ${bin}
    DEPENDS ${src} ${TESSARIN_GUEST_SUPPORT}/guest.ld
    COMMENT "listing ${rel}"
    VERBATIM)
  add_custom_target(listing_${id} DEPENDS ${elf} ${bin})
  add_dependencies(tessarin_guest_programs listing_${id})
endfunction()

file(GLOB_RECURSE tessarin_listings CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/generated/*.S
     ${CMAKE_SOURCE_DIR}/tests/handwritten/*.S)
foreach(listing IN LISTS tessarin_listings)
  tessarin_guest_listing(${listing})
endforeach()
