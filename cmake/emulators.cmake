# Tests of the real-mode builds on emulators we did not write: DOSBox runs
# the .COM, QEMU and Bochs boot the floppy. Each test skips, with a message,
# where its emulator is not installed. The configurations are the machine
# files machines/qemu-*.toml, machines/bochs-*.toml and
# machines/dosbox-*.toml, each with its expected census in tests/emulators/;
# the host vantorel turns each QEMU and Bochs file into QEMU's command line
# or Bochs's configuration.
set(EMU_DIR ${CMAKE_SOURCE_DIR}/tests/emulators)
set(EMU_WORK ${CMAKE_BINARY_DIR}/emulators)

# The tests of one emulator, for each of its machine files machines/X.toml:
# X_census compares the whole census with tests/emulators/X.expect,
# X_agreement the host's census of the file with the emulator's, and
# X_machine_restored checks that the test build leaves the machine as it
# found it. Where PROGRAM is a test build, SHIPPED_MODE names the mode that
# runs the build users get, SHIPPED, on the same machine: X_shipped_census
# compares its whole census with X.expect as well. SCRIPT runs each: SCRIPT
# MODE PROGRAM MACHINE WORKDIR HOST [EXPECTED].
set(EMU_TESTS)
function(emulator_tests script pattern program test_program)
  set(shipped_mode ${ARGV4})
  set(shipped ${ARGV5})
  file(GLOB machines CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/machines/${pattern})
  set(host $<TARGET_FILE:vantorel>)
  set(tests ${EMU_TESTS})
  foreach(machine IN LISTS machines)
    get_filename_component(config ${machine} NAME_WE)
    string(REPLACE "-" "_" name ${config})
    add_test(NAME ${name}_census
      COMMAND sh ${EMU_DIR}/${script} report ${program} ${machine} ${EMU_WORK}/${name}_census
              ${host} ${EMU_DIR}/${config}.expect)
    add_test(NAME ${name}_agreement
      COMMAND sh ${EMU_DIR}/${script} agreement ${program} ${machine}
              ${EMU_WORK}/${name}_agreement ${host})
    add_test(NAME ${name}_machine_restored
      COMMAND sh ${EMU_DIR}/${script} machine ${test_program} ${machine}
              ${EMU_WORK}/${name}_machine_restored ${host})
    list(APPEND tests ${name}_census ${name}_agreement ${name}_machine_restored)
    if(shipped_mode)
      add_test(NAME ${name}_shipped_census
        COMMAND sh ${EMU_DIR}/${script} ${shipped_mode} ${shipped} ${machine}
                ${EMU_WORK}/${name}_shipped_census ${host} ${EMU_DIR}/${config}.expect)
      list(APPEND tests ${name}_shipped_census)
    endif()
  endforeach()
  set(EMU_TESTS ${tests} PARENT_SCOPE)
endfunction()

# DOSBox runs VANTOREL.COM (VTTEST.COM for the machine check) with the
# DOSBox settings that the host vantorel writes for machines/dosbox-X.toml.
emulator_tests(dosbox.sh "dosbox-*.toml" ${VANTOREL_COM} ${VANTOREL_TEST_COM})
# The test build once more with standard output on a character device, NUL
# and the console itself, where it is written at each line; its reports
# reach the test through a file of their own.
foreach(stdout NUL console)
  string(TOLOWER ${stdout} name)
  add_test(NAME dosbox_irq11_stdout_${name}
    COMMAND sh ${EMU_DIR}/dosbox.sh device ${VANTOREL_TEST_COM}
            ${CMAKE_SOURCE_DIR}/machines/dosbox-irq11.toml ${EMU_WORK}/dosbox_irq11_stdout_${name}
            $<TARGET_FILE:vantorel> ${stdout})
  list(APPEND EMU_TESTS dosbox_irq11_stdout_${name})
endforeach()
# QEMU boots the test build of the floppy, which ends the run through
# QEMU's exit device; the floppy users get is ended by the key that restarts
# the machine.
emulator_tests(qemu.sh "qemu-*.toml" ${VANTOREL_TEST_IMG} ${VANTOREL_TEST_IMG}
               shipped ${VANTOREL_IMG})
# Bochs boots the test build of the floppy, and the floppy users get; each
# run ends once the census is complete.
emulator_tests(bochs.sh "bochs-*.toml" ${VANTOREL_TEST_IMG} ${VANTOREL_TEST_IMG}
               report ${VANTOREL_IMG})

# IRQ 9's vector left empty by the BIOS, with QEMU's NE2000 on IRQ 9: the
# card's interrupt must leave nothing in service, so the serial port probed
# later keeps its IRQ 4; the census is the one of the machine file.
add_test(NAME qemu_ne300_empty_irq9_census
  COMMAND sh ${EMU_DIR}/qemu.sh report ${VANTOREL_TEST_IRQ9_IMG}
          ${CMAKE_SOURCE_DIR}/machines/qemu-ne300.toml ${EMU_WORK}/qemu_ne300_empty_irq9_census
          $<TARGET_FILE:vantorel> ${EMU_DIR}/qemu-ne300.expect)
add_test(NAME qemu_ne300_empty_irq9_machine_restored
  COMMAND sh ${EMU_DIR}/qemu.sh machine ${VANTOREL_TEST_IRQ9_IMG}
          ${CMAKE_SOURCE_DIR}/machines/qemu-ne300.toml
          ${EMU_WORK}/qemu_ne300_empty_irq9_machine_restored $<TARGET_FILE:vantorel>)
list(APPEND EMU_TESTS qemu_ne300_empty_irq9_census qemu_ne300_empty_irq9_machine_restored)

# The floppy as users get it, without the test build's exit device: once the
# census is complete a key press restarts the machine.
add_test(NAME qemu_key_restarts
  COMMAND sh ${EMU_DIR}/qemu.sh restart ${VANTOREL_IMG} ${CMAKE_SOURCE_DIR}/machines/qemu-ne300.toml
          ${EMU_WORK}/qemu_key_restarts $<TARGET_FILE:vantorel>)
list(APPEND EMU_TESTS qemu_key_restarts)

# The emulator check users run, scripts/check-emulator.sh, with the floppy
# (the DOS program) as users get it; and with --trace, where the build
# makes the tracing floppy and DOS program, the first differing access
# behind each line that differs.
foreach(emulator qemu bochs dosbox)
  if(emulator STREQUAL dosbox)
    set(program ${VANTOREL_COM})
    set(trace_program ${VANTOREL_TRACE_COM})
    set(machine ${CMAKE_SOURCE_DIR}/machines/dosbox-irq11.toml)
  else()
    set(program ${VANTOREL_IMG})
    set(trace_program ${VANTOREL_TRACE_IMG})
    set(machine ${CMAKE_SOURCE_DIR}/machines/${emulator}-ne300.toml)
  endif()
  add_test(NAME check_emulator_${emulator}
    COMMAND sh ${EMU_DIR}/check_emulator.sh ${emulator} ${program} $<TARGET_FILE:vantorel>
            ${EMU_WORK}/check_emulator_${emulator} ${machine})
  list(APPEND EMU_TESTS check_emulator_${emulator})
  if(DEFINED VANTOREL_TRACE_IMG AND DEFINED VANTOREL_TRACE_COM)
    add_test(NAME check_emulator_${emulator}_trace
      COMMAND sh ${EMU_DIR}/check_trace.sh ${emulator} ${trace_program} $<TARGET_FILE:vantorel>
              $<TARGET_FILE:vantorel-align> ${EMU_WORK}/check_emulator_${emulator}_trace ${machine})
    list(APPEND EMU_TESTS check_emulator_${emulator}_trace)
  endif()
endforeach()
# The check on files of real boards, which QEMU builds with its own: an
# NE2000 with National's chip at 0x2E0, where the serial probe finds a
# phantom UART among the card's registers that QEMU's RTL8029AS does not
# show; a parallel port at 0x3BC, which QEMU builds with its registers four
# ports higher.
foreach(real real-ne2e0 real-lpt3bc)
  string(REPLACE "-" "_" name ${real})
  add_test(NAME check_emulator_qemu_${name}
    COMMAND sh ${EMU_DIR}/check_differs.sh qemu ${VANTOREL_IMG} $<TARGET_FILE:vantorel>
            ${EMU_WORK}/check_emulator_qemu_${name} ${EMU_DIR}/${real}.toml
            ${EMU_DIR}/${real}.qemu.diff)
  list(APPEND EMU_TESTS check_emulator_qemu_${name})
endforeach()
set_tests_properties(${EMU_TESTS} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS emulator)

# The aligner on two traces of vantorel itself, a real NE2000 at 0x2E0 and
# the same file with QEMU's chip: the output the guide's walk-through shows.
add_test(NAME align_models
  COMMAND sh ${EMU_DIR}/align_models.sh $<TARGET_FILE:vantorel> $<TARGET_FILE:vantorel-align>
          ${EMU_WORK}/align_models ${EMU_DIR}/real-ne2e0.toml ${EMU_DIR}/real-ne2e0.rtl8029as.align
          ${CMAKE_SOURCE_DIR}/docs/guide.md)
set_tests_properties(align_models PROPERTIES LABELS unit)
