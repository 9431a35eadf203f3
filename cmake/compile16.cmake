# Compiles each portable source as freestanding 16-bit real-mode code, the
# way the DOS and boot-floppy targets build it. Any use of the hosted C++
# library, exceptions or RTTI fails here.
file(MAKE_DIRECTORY ${OUT})
foreach(src IN LISTS SOURCES)
  get_filename_component(name ${src} NAME_WE)
  execute_process(
    COMMAND ${CXX} -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -Os
            -Wall -Wextra -Werror -c ${src} -o ${OUT}/${name}.o
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${src} does not compile as freestanding 16-bit code")
  endif()
endforeach()
