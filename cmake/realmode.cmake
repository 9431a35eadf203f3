# The real-mode targets: VANTOREL.COM for DOS and the bootable floppy image
# vantorel.img, built from the same portable modules as the host program, in
# 8086 code, so that they run on any PC from the 8088 on.
#
# The portable modules are compiled once and linked with one of two runtimes
# (src/machine/dos or src/machine/boot, both over the shared part in
# src/machine/realmode). Test builds of both (VTTEST.COM and
# vantorel-test.img) add reports on the debug channel for the emulator tests.
#
# The portable modules and the portable part of the runtime are compiled by
# clang for the msp430 (a 16-bit processor with a 16-bit int) and translated
# into 8086 assembly by msp2x86 (msp2x86_compile, cmake/msp2x86.cmake); the
# parts that need the processor itself are nasm sources with CPU 8086 (the
# .asm files of src/machine). ld links them with the runtime's linker
# script into the flat program, as for DOS's .COM files. Before each link
# every object's code is disassembled and the link refused should any
# instruction not be the 8086's (scripts/cpu8086.py).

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
if(NOT COMMAND msp2x86_compile)
  include(${CMAKE_CURRENT_LIST_DIR}/msp2x86.cmake OPTIONAL)
endif()
find_program(RM_NASM nasm)
find_package(Python3 COMPONENTS Interpreter)
find_program(RM_OBJDUMP objdump)
if(NOT COMMAND msp2x86_compile OR NOT RM_NASM OR NOT Python3_Interpreter_FOUND OR NOT RM_OBJDUMP
   OR NOT RM_LD OR NOT CMAKE_OBJCOPY)
  message(WARNING "No msp2x86, nasm, python3, objdump, ld or objcopy: VANTOREL.COM and vantorel.img are not built")
  return()
endif()

set(RM_LDFLAGS -m elf_i386 -nostdlib -z noexecstack)
execute_process(COMMAND ${RM_LD} --no-warn-rwx-segments --version
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(rc EQUAL 0)
  list(APPEND RM_LDFLAGS --no-warn-rwx-segments)
endif()
set(RM_CPU_CHECK ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/cpu8086.py objects)

# Every nasm source names the 8086 as its processor, so that nasm refuses
# any newer instruction in it.
function(rm_check_cpu src)
  file(STRINGS ${src} cpu REGEX "^[ \t]*CPU[ \t]+")
  if(NOT cpu STREQUAL "    CPU 8086")
    message(FATAL_ERROR "${src} must say CPU 8086, once, and name no other processor")
  endif()
endfunction()

# Assembles one nasm source to OUT with any extra arguments (-D...).
function(rm_nasm src out)
  rm_check_cpu(${src})
  get_filename_component(dir ${out} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  add_custom_command(OUTPUT ${out}
    COMMAND ${RM_NASM} -f elf32 -I${RM_SRC}/ ${ARGN} -MD ${out}.d -MT ${out} -o ${out} ${src}
    DEPENDS ${src}
    DEPFILE ${out}.d
    COMMENT "Assembling ${src} for the 8086"
    VERBATIM)
endfunction()

# Bytes kept free below the initial stack pointer for the stack; the heap
# ends there. The one figure for the C++ (rt.h), the assembly (rt.inc) and
# the linker script's check that the program fits in its segment.
set(RM_STACK_BYTES 6144)

# Compiles one source of the program or the runtime, C++ through msp2x86 or
# nasm, to OUT with any extra definitions.
function(rm_compile src out)
  get_filename_component(ext ${src} LAST_EXT)
  if(ext STREQUAL ".asm")
    rm_nasm(${src} ${out} -DRT_STACK_BYTES=${RM_STACK_BYTES} ${ARGN})
  else()
    msp2x86_compile(${src} ${out} -I${CMAKE_SOURCE_DIR}/src -DRT_STACK_BYTES=${RM_STACK_BYTES}
                    ${ARGN})
  endif()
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
# The translated code's helpers and register words.
list(APPEND RM_PROGRAM_OBJECTS ${MSP2X86_SUPPORT_OBJECT})

set(RM_SHARED_SOURCES
  ${RM_SRC}/format.cpp ${RM_SRC}/heap.cpp ${RM_SRC}/irq.asm ${RM_SRC}/irqcheck.asm ${RM_SRC}/machine.asm
  ${RM_SRC}/machine.cpp ${RM_SRC}/output.cpp ${RM_SRC}/runtime.cpp ${RM_SRC}/stdio.cpp
  ${RM_SRC}/string.cpp ${RM_SRC}/timer.cpp)
set(RM_DOS_DIR ${CMAKE_SOURCE_DIR}/src/machine/dos)
set(RM_BOOT_DIR ${CMAKE_SOURCE_DIR}/src/machine/boot)
set(RM_DOS_SOURCES ${RM_DOS_DIR}/start.asm ${RM_DOS_DIR}/dos.asm ${RM_DOS_DIR}/dos.cpp)
set(RM_BOOT_SOURCES ${RM_BOOT_DIR}/start.asm ${RM_BOOT_DIR}/boot.cpp)

# Links the program with a runtime into DIR/program.bin; the runtime is
# compiled in DIR with the extra definitions.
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
    COMMAND ${RM_CPU_CHECK} ${objects}
    COMMAND ${RM_LD} ${RM_LDFLAGS} --defsym=RT_STACK_BYTES=${RM_STACK_BYTES}
            -T ${RM_LINKER_SCRIPT} -Map=${dir}/program.map
            -o ${dir}/program.elf ${objects}
    COMMAND ${CMAKE_OBJCOPY} -O binary ${dir}/program.elf ${dir}/program.bin
    DEPENDS ${objects} ${RM_LINKER_SCRIPT} ${CMAKE_SOURCE_DIR}/scripts/cpu8086.py
    COMMENT "Linking ${dir}/program.bin"
    VERBATIM)
endfunction()

# The boot floppy around a program built in DIR.
function(rm_floppy dir image)
  set(src ${RM_BOOT_DIR}/floppy.asm)
  rm_check_cpu(${src})
  add_custom_command(OUTPUT ${image}
    COMMAND ${RM_NASM} -f bin -I${dir}/ -o ${image} ${src}
    DEPENDS ${src} ${dir}/program.bin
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

# The tracing build: the program with its probe marks, and a runtime that
# also writes every port access, interrupt, delay and mark (trace.cpp).
set(RM_PLAIN_OBJECTS ${RM_PROGRAM_OBJECTS})
set(RM_PROGRAM_OBJECTS)
foreach(src IN LISTS RM_PROGRAM_SOURCES)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${src})
  set(obj ${RM_DIR}/program-trace/${rel}.o)
  rm_compile(${src} ${obj} -DVANTOREL_PROBE_MARKS)
  list(APPEND RM_PROGRAM_OBJECTS ${obj})
endforeach()
list(APPEND RM_PROGRAM_OBJECTS ${MSP2X86_SUPPORT_OBJECT})
set(RM_TRACE_FLAGS -DVANTOREL_TRACE -DVANTOREL_PROBE_MARKS)
rm_program(${RM_DIR}/dos-trace "${RM_SHARED_SOURCES};${RM_SRC}/trace.cpp;${RM_DOS_SOURCES}"
  ${RM_TRACE_FLAGS})
rm_program(${RM_DIR}/boot-trace "${RM_SHARED_SOURCES};${RM_SRC}/trace.cpp;${RM_BOOT_SOURCES}"
  ${RM_TRACE_FLAGS})
set(RM_PROGRAM_OBJECTS ${RM_PLAIN_OBJECTS})

set(VANTOREL_COM ${CMAKE_BINARY_DIR}/VANTOREL.COM)
set(VANTOREL_TRACE_COM ${CMAKE_BINARY_DIR}/VTRACE.COM)
set(VANTOREL_TRACE_IMG ${CMAKE_BINARY_DIR}/vantorel-trace.img)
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
add_custom_command(OUTPUT ${VANTOREL_TRACE_COM}
  COMMAND ${CMAKE_COMMAND} -E copy ${RM_DIR}/dos-trace/program.bin ${VANTOREL_TRACE_COM}
  DEPENDS ${RM_DIR}/dos-trace/program.bin VERBATIM)
rm_floppy(${RM_DIR}/boot ${VANTOREL_IMG})
rm_floppy(${RM_DIR}/boot-trace ${VANTOREL_TRACE_IMG})
rm_floppy(${RM_DIR}/boot-test ${VANTOREL_TEST_IMG})
rm_floppy(${RM_DIR}/boot-test-irq9 ${VANTOREL_TEST_IRQ9_IMG})
add_custom_target(realmode ALL
  DEPENDS ${VANTOREL_COM} ${VANTOREL_TEST_COM} ${VANTOREL_IMG} ${VANTOREL_TEST_IMG}
          ${VANTOREL_TEST_IRQ9_IMG} ${VANTOREL_TRACE_COM} ${VANTOREL_TRACE_IMG})
# The unit tests boot the test floppy on the simulated processor too.
target_compile_definitions(vantorel_tests PRIVATE VANTOREL_TEST_FLOPPY="${VANTOREL_TEST_IMG}")

include(${CMAKE_CURRENT_LIST_DIR}/emulators.cmake)

# Every instruction the floppy executes under QEMU, the boot sector's and
# the program's, is one the 8086 has: the floppy as users get it and the
# test build with its checks of the IRQ entry points (a storm among them).
foreach(image vantorel vantorel-test)
  string(REPLACE "-" "_" name ${image})
  add_test(NAME qemu_8086_only_${name}
    COMMAND sh ${EMU_DIR}/qemu_8086.sh check ${CMAKE_BINARY_DIR}/${image}.img
            ${CMAKE_SOURCE_DIR}/machines/qemu-ne300.toml ${EMU_WORK}/qemu_8086_only_${name}
            $<TARGET_FILE:vantorel>)
  set_tests_properties(qemu_8086_only_${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120
                       LABELS emulator)
endforeach()

# VANTOREL.COM on DOSBox-X's 286 and 8086 processor models (the npm package
# "emulators" in build/npm, which .ci/run installs): the 286 raises the
# invalid-opcode interrupt for an instruction it lacks, which INT6.COM
# reports; the census must be the one of machines/dosboxx.toml.
set(RM_INT6_COM ${RM_DIR}/INT6.COM)
add_custom_command(OUTPUT ${RM_INT6_COM}
  COMMAND ${RM_NASM} -f bin -o ${RM_INT6_COM} ${EMU_DIR}/int6.asm
  DEPENDS ${EMU_DIR}/int6.asm VERBATIM)
add_custom_target(realmode_int6 ALL DEPENDS ${RM_INT6_COM})
foreach(cpu 286 8086)
  add_test(NAME dosboxx_${cpu}_census
    COMMAND sh ${EMU_DIR}/dosboxx.sh ${VANTOREL_COM} ${cpu} ${EMU_DIR}/dosboxx.expect
            ${EMU_WORK}/dosboxx_${cpu}_census ${CMAKE_BINARY_DIR}/npm ${RM_INT6_COM})
  set_tests_properties(dosboxx_${cpu}_census PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 400
                       LABELS emulator)
endforeach()

# The tracing floppy on QEMU: the census unchanged, every trace line in the
# host's format, the probe calls the host's.
add_test(NAME qemu_ne300_trace
  COMMAND sh ${EMU_DIR}/qemu_trace.sh ${VANTOREL_TRACE_IMG} ${CMAKE_SOURCE_DIR}/machines/qemu-ne300.toml
          ${EMU_WORK}/qemu_ne300_trace $<TARGET_FILE:vantorel> ${EMU_DIR}/qemu-ne300.expect)
set_tests_properties(qemu_ne300_trace PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS emulator)
