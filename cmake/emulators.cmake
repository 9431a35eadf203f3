# Tests of the real-mode builds on emulators we did not write: DOSBox runs
# the .COM, QEMU and Bochs boot the floppy. Each test skips, with a message,
# where its emulator is not installed. The QEMU and Bochs configurations are
# the machine files machines/qemu-*.toml and machines/bochs-*.toml, each with
# its expected census in tests/emulators/; the host vantorel turns each file
# into the emulator's command line or configuration.
set(EMU_DIR ${CMAKE_SOURCE_DIR}/tests/emulators)
set(EMU_WORK ${CMAKE_BINARY_DIR}/emulators)

# Each DOSBox configuration is a machine file machines/dosbox-*.toml and the
# DOSBox settings tests/emulators/dosbox-*.conf that build it.
set(EMU_TESTS)
file(GLOB DOSBOX_MACHINES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/machines/dosbox-*.toml)
foreach(machine IN LISTS DOSBOX_MACHINES)
  get_filename_component(config ${machine} NAME_WE)
  string(REPLACE "-" "_" name ${config})
  add_test(NAME ${name}_census
    COMMAND sh ${EMU_DIR}/dosbox.sh report ${VANTOREL_COM} ${machine} ${EMU_WORK}/${name}_census
            ${EMU_DIR}/${config}.expect)
  list(APPEND EMU_TESTS ${name}_census)
endforeach()
add_test(NAME dosbox_machine_restored
  COMMAND sh ${EMU_DIR}/dosbox.sh machine ${VANTOREL_TEST_COM}
          ${CMAKE_SOURCE_DIR}/machines/dosbox-hercules.toml ${EMU_WORK}/dosbox_machine_restored)
list(APPEND EMU_TESTS dosbox_machine_restored)

# Each machine file machines/EMULATOR-*.toml boots the test build of the
# floppy on the emulator (tests/emulators/EMULATOR.sh) as the host vantorel
# describes the file to it: the census against its expectation
# tests/emulators/EMULATOR-*.expect, the machine left as found, and the
# simulator's census of the same file.
function(add_floppy_tests emulator)
  file(GLOB machines CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/machines/${emulator}-*.toml)
  set(script ${EMU_DIR}/${emulator}.sh)
  foreach(machine IN LISTS machines)
    get_filename_component(config ${machine} NAME_WE)
    string(REPLACE "-" "_" name ${config})
    add_test(NAME ${name}_census
      COMMAND sh ${script} report ${VANTOREL_TEST_IMG} ${machine} ${EMU_WORK}/${name}_census
              $<TARGET_FILE:vantorel> ${EMU_DIR}/${config}.expect)
    add_test(NAME ${name}_machine_restored
      COMMAND sh ${script} machine ${VANTOREL_TEST_IMG} ${machine}
              ${EMU_WORK}/${name}_machine_restored $<TARGET_FILE:vantorel>)
    add_test(NAME ${name}_agreement
      COMMAND sh ${script} agreement ${VANTOREL_TEST_IMG} ${machine}
              ${EMU_WORK}/${name}_agreement $<TARGET_FILE:vantorel>)
    list(APPEND EMU_TESTS ${name}_census ${name}_machine_restored ${name}_agreement)
  endforeach()
  set(EMU_TESTS ${EMU_TESTS} PARENT_SCOPE)
endfunction()
add_floppy_tests(qemu)
add_floppy_tests(bochs)

# The floppy as users get it, without the test build's exit device: once the
# census is complete a key press restarts the machine.
add_test(NAME qemu_key_restarts
  COMMAND sh ${EMU_DIR}/qemu.sh restart ${VANTOREL_IMG} ${CMAKE_SOURCE_DIR}/machines/qemu-ne300.toml
          ${EMU_WORK}/qemu_key_restarts $<TARGET_FILE:vantorel>)
list(APPEND EMU_TESTS qemu_key_restarts)

# The emulator check users run, scripts/check-emulator.sh, with the floppy as
# users get it.
add_test(NAME check_emulator_qemu
  COMMAND sh ${EMU_DIR}/check_emulator.sh ${VANTOREL_IMG} $<TARGET_FILE:vantorel>
          ${EMU_WORK}/check_emulator_qemu)
list(APPEND EMU_TESTS check_emulator_qemu)
set_tests_properties(${EMU_TESTS} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS emulator)
