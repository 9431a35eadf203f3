# msp2x86, the translator from clang's msp430 assembly to 8086 nasm source,
# and the compile function built on it:
#
#   msp2x86_compile(SRC OUT_OBJ [extra clang arguments...])
#
# compiles the C++ source SRC with clang for the msp430 (16-bit int), turns
# the assembly into nasm source for the 8086 and assembles it with nasm into
# the ELF object OUT_OBJ, for GNU ld -m elf_i386. The headers SRC includes
# are tracked through clang's depfile. MSP2X86_SUPPORT_OBJECT is the object
# of msp2x86/support.asm (register words and run-time helpers), which every
# link of translated code needs once.
include_guard(GLOBAL)

add_executable(msp2x86 ${CMAKE_CURRENT_LIST_DIR}/../msp2x86/msp2x86.cpp)

find_program(MSP2X86_CLANG NAMES clang++-14 clang++ clang-14 clang)
find_program(MSP2X86_NASM nasm)
set(MSP2X86_FOUND FALSE)
if(MSP2X86_CLANG AND MSP2X86_NASM)
  execute_process(COMMAND ${MSP2X86_CLANG} --target=msp430 -x c++ -S -o /dev/null /dev/null
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(rc EQUAL 0)
    set(MSP2X86_FOUND TRUE)
  endif()
endif()
if(NOT MSP2X86_FOUND)
  message(WARNING "No clang with the msp430 target or no nasm: nothing is translated for the 8086")
  return()
endif()

# The portable sources' dialect; the warnings catch code that assumes a
# 32-bit int.
set(MSP2X86_CLANG_FLAGS --target=msp430 -std=c++20 -Os -ffreestanding -fno-exceptions -fno-rtti
    -Wall -Wextra -Wformat=2 -Wconstant-conversion -Wshift-count-overflow -Wimplicit-int-conversion)

function(msp2x86_compile src out)
  get_filename_component(dir ${out} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  add_custom_command(OUTPUT ${out}
    COMMAND ${MSP2X86_CLANG} ${MSP2X86_CLANG_FLAGS} ${ARGN} -MD -MF ${out}.d -MT ${out}
            -S -o ${out}.s ${src}
    COMMAND msp2x86 ${out}.s ${out}.asm
    COMMAND ${MSP2X86_NASM} -f elf32 -o ${out} ${out}.asm
    DEPENDS ${src} msp2x86
    DEPFILE ${out}.d
    COMMENT "Compiling ${src} for the 8086"
    VERBATIM)
endfunction()

set(MSP2X86_SUPPORT_OBJECT ${CMAKE_BINARY_DIR}/msp2x86/support.o)
set(MSP2X86_SUPPORT_SOURCE ${CMAKE_CURRENT_LIST_DIR}/../msp2x86/support.asm)
add_custom_command(OUTPUT ${MSP2X86_SUPPORT_OBJECT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/msp2x86
  COMMAND ${MSP2X86_NASM} -f elf32 -o ${MSP2X86_SUPPORT_OBJECT} ${MSP2X86_SUPPORT_SOURCE}
  DEPENDS ${MSP2X86_SUPPORT_SOURCE}
  COMMENT "Assembling the 8086 support of translated code"
  VERBATIM)
