# The real-mode targets: VANTOREL.COM for DOS and the bootable floppy image
# vantorel.img, built from the same portable modules as the host program with
# the machine's own g++ in its 16-bit mode, GNU as and ld.
#
# The portable modules are compiled once with the real-mode flags and linked
# with one of two runtimes (src/machine/dos or src/machine/boot, both over the
# shared part in src/machine/realmode). Test builds of both (VTTEST.COM and
# vantorel-test.img) add reports on the debug channel for the emulator tests.

# The runtime's formatting, heap and timer wait are plain portable code: the
# host tests check them against the host C library and the simulated 8254.
# Their state is part of the program's, put back before each run like the
# rest (cmake/program-state.ld).
add_library(vantorel_runtime_portable OBJECT src/machine/realmode/format.cpp
  src/machine/realmode/heap.cpp src/machine/realmode/output.cpp src/machine/realmode/timer.cpp)
target_link_libraries(vantorel_tests PRIVATE vantorel_runtime_portable)

option(VANTOREL_REALMODE "Build VANTOREL.COM and the boot floppy image" ON)
if(NOT VANTOREL_REALMODE)
  return()
endif()

set(RM_DIR ${CMAKE_BINARY_DIR}/realmode)
set(RM_SRC ${CMAKE_SOURCE_DIR}/src/machine/realmode)
set(RM_LINKER_SCRIPT ${RM_SRC}/program.ld)
if(NOT CMAKE_OBJCOPY)
  find_program(CMAKE_OBJCOPY objcopy)
endif()
find_program(RM_LD NAMES ld.bfd ld)

# The processor the real-mode targets are built for: the 386 (g++ -m16, the
# rest of this file) or the 8086 (realmode8086.cmake).
set(VANTOREL_REALMODE_CPU 386 CACHE STRING "Processor of VANTOREL.COM and the floppy: 386 or 8086")
set_property(CACHE VANTOREL_REALMODE_CPU PROPERTY STRINGS 386 8086)
if(VANTOREL_REALMODE_CPU STREQUAL "8086")
  include(${CMAKE_CURRENT_LIST_DIR}/realmode8086.cmake)
  return()
endif()

include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-m16 -march=i386 -ffreestanding")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY) # compile only: nothing to link with
check_cxx_source_compiles("int f(int x) { return x + 1; }" VANTOREL_HAVE_M16)
unset(CMAKE_TRY_COMPILE_TARGET_TYPE)
unset(CMAKE_REQUIRED_FLAGS)
if(NOT VANTOREL_HAVE_M16 OR NOT RM_LD OR NOT CMAKE_OBJCOPY)
  message(WARNING "No 16-bit code generation, ld or objcopy: VANTOREL.COM and vantorel.img are not built")
  return()
endif()

# The required flags, and what keeps the output plain real-mode code: no
# position-independent code, no unwind tables, no stack protector or CET
# marks, 4-byte stack alignment (not 16), and no loops turned into calls of
# memset/memcpy (the runtime's own memset is such a loop).
set(RM_CXXFLAGS -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -Os
    -fno-pie -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector
    -fcf-protection=none -mpreferred-stack-boundary=2 -fno-tree-loop-distribute-patterns
    -Wall -Wextra)
set(RM_LDFLAGS -m elf_i386 -nostdlib)
execute_process(COMMAND ${RM_LD} --no-warn-rwx-segments --version
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(rc EQUAL 0)
  list(APPEND RM_LDFLAGS --no-warn-rwx-segments)
endif()

# Compiles one source (C++ or preprocessed assembly) to OUT with the real-mode
# flags and any extra arguments.
function(rm_compile src out)
  get_filename_component(dir ${out} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_CXX_COMPILER} ${RM_CXXFLAGS} -I${CMAKE_SOURCE_DIR}/src ${ARGN} -MD -MF ${out}.d -c ${src} -o ${out}
    DEPENDS ${src}
    DEPFILE ${out}.d
    COMMENT "Compiling ${src} for real mode"
    VERBATIM)
endfunction()

# The program's modules: every portable source, as the host build has them.
file(GLOB RM_PROGRAM_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/lib/*.cpp ${CMAKE_SOURCE_DIR}/src/net/*.cpp)
set(RM_PROGRAM_OBJECTS)
foreach(src IN LISTS RM_PROGRAM_SOURCES)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${src})
  set(obj ${RM_DIR}/program/${rel}.o)
  rm_compile(${src} ${obj})
  list(APPEND RM_PROGRAM_OBJECTS ${obj})
endforeach()

set(RM_SHARED_SOURCES
  ${RM_SRC}/format.cpp ${RM_SRC}/heap.cpp ${RM_SRC}/irq.S ${RM_SRC}/irqcheck.S ${RM_SRC}/machine.cpp
  ${RM_SRC}/machine386.cpp ${RM_SRC}/output.cpp ${RM_SRC}/runtime.cpp ${RM_SRC}/stdio.cpp
  ${RM_SRC}/string.cpp ${RM_SRC}/timer.cpp)
set(RM_DOS_SOURCES ${CMAKE_SOURCE_DIR}/src/machine/dos/start.S ${CMAKE_SOURCE_DIR}/src/machine/dos/dos.cpp
  ${CMAKE_SOURCE_DIR}/src/machine/dos/dos386.cpp)
set(RM_BOOT_SOURCES ${CMAKE_SOURCE_DIR}/src/machine/boot/start.S ${CMAKE_SOURCE_DIR}/src/machine/boot/boot.cpp)

# Links the program with a runtime into DIR/program.bin; the runtime is
# compiled in DIR with the extra arguments.
function(rm_program dir runtime_sources)
  set(objects ${RM_PROGRAM_OBJECTS})
  foreach(src IN LISTS runtime_sources)
    get_filename_component(name ${src} NAME)
    get_filename_component(parent ${src} DIRECTORY)
    get_filename_component(parent ${parent} NAME)
    set(obj ${dir}/runtime/${parent}_${name}.o)
    rm_compile(${src} ${obj} ${ARGN})
    list(APPEND objects ${obj})
  endforeach()
  add_custom_command(OUTPUT ${dir}/program.bin ${dir}/program.elf
    COMMAND ${RM_LD} ${RM_LDFLAGS} -T ${RM_LINKER_SCRIPT} -Map=${dir}/program.map
            -o ${dir}/program.elf ${objects}
    COMMAND ${CMAKE_OBJCOPY} -O binary ${dir}/program.elf ${dir}/program.bin
    DEPENDS ${objects} ${RM_LINKER_SCRIPT}
    COMMENT "Linking ${dir}/program.bin"
    VERBATIM)
endfunction()

# The boot floppy around a program built in DIR.
function(rm_floppy dir image)
  set(src ${CMAKE_SOURCE_DIR}/src/machine/boot/floppy.S)
  add_custom_command(OUTPUT ${image}
    COMMAND ${CMAKE_CXX_COMPILER} -m16 -Wa,-I,${dir} -MD -MF ${dir}/floppy.o.d -c ${src} -o ${dir}/floppy.o
    COMMAND ${RM_LD} ${RM_LDFLAGS} -Ttext=0x7C00 -o ${dir}/floppy.elf ${dir}/floppy.o
    COMMAND ${CMAKE_OBJCOPY} -O binary ${dir}/floppy.elf ${image}
    DEPENDS ${src} ${dir}/program.bin
    DEPFILE ${dir}/floppy.o.d
    COMMENT "Writing the boot floppy ${image}"
    VERBATIM)
endfunction()

set(RM_TEST_FLAGS -DVANTOREL_TEST_HOOKS)
rm_program(${RM_DIR}/dos "${RM_SHARED_SOURCES};${RM_DOS_SOURCES}")
rm_program(${RM_DIR}/dos-test "${RM_SHARED_SOURCES};${RM_DOS_SOURCES}" ${RM_TEST_FLAGS})
rm_program(${RM_DIR}/boot "${RM_SHARED_SOURCES};${RM_BOOT_SOURCES}")
rm_program(${RM_DIR}/boot-test "${RM_SHARED_SOURCES};${RM_BOOT_SOURCES}" ${RM_TEST_FLAGS})
# The test floppy once more, clearing the vector of IRQ 9 before the census
# as some BIOSes leave the vectors of unused slave lines.
rm_program(${RM_DIR}/boot-test-irq9 "${RM_SHARED_SOURCES};${RM_BOOT_SOURCES}" ${RM_TEST_FLAGS}
  -DVANTOREL_TEST_EMPTY_IRQ=9)

set(VANTOREL_COM ${CMAKE_BINARY_DIR}/VANTOREL.COM)
set(VANTOREL_TEST_COM ${CMAKE_BINARY_DIR}/VTTEST.COM)
set(VANTOREL_IMG ${CMAKE_BINARY_DIR}/vantorel.img)
set(VANTOREL_TEST_IMG ${CMAKE_BINARY_DIR}/vantorel-test.img)
set(VANTOREL_TEST_IRQ9_IMG ${CMAKE_BINARY_DIR}/vantorel-test-irq9.img)
add_custom_command(OUTPUT ${VANTOREL_COM}
  COMMAND ${CMAKE_COMMAND} -E copy ${RM_DIR}/dos/program.bin ${VANTOREL_COM}
  DEPENDS ${RM_DIR}/dos/program.bin VERBATIM)
add_custom_command(OUTPUT ${VANTOREL_TEST_COM}
  COMMAND ${CMAKE_COMMAND} -E copy ${RM_DIR}/dos-test/program.bin ${VANTOREL_TEST_COM}
  DEPENDS ${RM_DIR}/dos-test/program.bin VERBATIM)
rm_floppy(${RM_DIR}/boot ${VANTOREL_IMG})
rm_floppy(${RM_DIR}/boot-test ${VANTOREL_TEST_IMG})
rm_floppy(${RM_DIR}/boot-test-irq9 ${VANTOREL_TEST_IRQ9_IMG})
add_custom_target(realmode ALL
  DEPENDS ${VANTOREL_COM} ${VANTOREL_TEST_COM} ${VANTOREL_IMG} ${VANTOREL_TEST_IMG}
          ${VANTOREL_TEST_IRQ9_IMG})

include(${CMAKE_CURRENT_LIST_DIR}/emulators.cmake)
