# Tests of the real-mode builds on emulators we did not write: DOSBox runs
# the .COM, QEMU boots the floppy. Each test skips, with a message, where its
# emulator is not installed. The QEMU configurations are the machine files
# machines/qemu-*.toml, each with its expectations in tests/emulators/.
set(EMU_DIR ${CMAKE_SOURCE_DIR}/tests/emulators)
set(EMU_WORK ${CMAKE_BINARY_DIR}/emulators)

add_test(NAME dosbox_census
  COMMAND sh ${EMU_DIR}/dosbox.sh report ${VANTOREL_COM} ${EMU_WORK}/dosbox_census
          ${CMAKE_SOURCE_DIR} ${EMU_DIR}/dosbox.expect)
add_test(NAME dosbox_machine_restored
  COMMAND sh ${EMU_DIR}/dosbox.sh machine ${VANTOREL_TEST_COM} ${EMU_WORK}/dosbox_machine_restored
          ${CMAKE_SOURCE_DIR})
set(EMU_TESTS dosbox_census dosbox_machine_restored)

file(GLOB EMU_MACHINES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/machines/qemu-*.toml)
foreach(machine IN LISTS EMU_MACHINES)
  get_filename_component(config ${machine} NAME_WE)
  string(REPLACE "-" "_" name ${config})
  add_test(NAME ${name}_census
    COMMAND sh ${EMU_DIR}/qemu.sh report ${VANTOREL_TEST_IMG} ${machine} ${EMU_WORK}/${name}_census
            ${CMAKE_SOURCE_DIR} ${EMU_DIR}/${config}.expect)
  add_test(NAME ${name}_machine_restored
    COMMAND sh ${EMU_DIR}/qemu.sh machine ${VANTOREL_TEST_IMG} ${machine}
            ${EMU_WORK}/${name}_machine_restored ${CMAKE_SOURCE_DIR})
  add_test(NAME ${name}_agreement
    COMMAND sh ${EMU_DIR}/qemu.sh agreement ${VANTOREL_TEST_IMG} ${machine}
            ${EMU_WORK}/${name}_agreement ${CMAKE_SOURCE_DIR} $<TARGET_FILE:vantorel>)
  list(APPEND EMU_TESTS ${name}_census ${name}_machine_restored ${name}_agreement)
endforeach()
set_tests_properties(${EMU_TESTS} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS emulator)
