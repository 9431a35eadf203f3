# Compiles each portable source as freestanding 16-bit code with the
# compiler CXX and FLAGS, the way the DOS and boot-floppy targets build it
# (clang for the msp430), every warning an error. Any use of the hosted C++
# library, exceptions or RTTI fails here, and so does code that assumes a
# 32-bit int where the compiler can tell.
file(MAKE_DIRECTORY ${OUT})
foreach(src IN LISTS SOURCES)
  get_filename_component(name ${src} NAME_WE)
  execute_process(
    COMMAND ${CXX} ${FLAGS} -Werror -S ${src} -o ${OUT}/${name}.s
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${src} does not compile as freestanding 16-bit code")
  endif()
endforeach()
