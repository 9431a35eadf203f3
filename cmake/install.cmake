# Installation and the Debian package.
#
# cmake --install puts the host program and the emulator check in bin,
# their manual pages in share/man/man1, the real program, the boot floppy
# and the example machines in share/vantorel, the check's aligner in
# libexec/vantorel, and the guides in share/doc/vantorel. cpack -G DEB makes
# the same tree into vantorel_<version>-1_<arch>.deb.
include(GNUInstallDirs)

set(VANTOREL_DATADIR ${CMAKE_INSTALL_DATADIR}/vantorel)

install(TARGETS vantorel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages are installed compressed, as Debian does; man reads both.
find_program(GZIP gzip)
set(VANTOREL_MANPAGES)
foreach(page vantorel.1 vantorel-check-emulator.1)
  if(GZIP)
    set(compressed ${CMAKE_BINARY_DIR}/${page}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/docs/${page} > ${compressed}
      DEPENDS ${CMAKE_SOURCE_DIR}/docs/${page}
      COMMENT "Compressing the manual page ${page}")
    list(APPEND VANTOREL_MANPAGES ${compressed})
  else()
    list(APPEND VANTOREL_MANPAGES ${CMAKE_SOURCE_DIR}/docs/${page})
  endif()
endforeach()
add_custom_target(manpage ALL DEPENDS ${VANTOREL_MANPAGES})
install(FILES ${VANTOREL_MANPAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The real-mode builds, where this build makes them.
if(DEFINED VANTOREL_COM AND DEFINED VANTOREL_IMG)
  install(FILES ${VANTOREL_COM} ${VANTOREL_IMG} DESTINATION ${VANTOREL_DATADIR})
  # The tracing builds beside them.
  install(FILES ${VANTOREL_TRACE_COM} ${VANTOREL_TRACE_IMG} DESTINATION ${VANTOREL_DATADIR})
endif()

# The emulator check, scripts/check-emulator.sh, as vantorel-check-emulator:
# told where its files are installed relative to itself, with the emulator
# runs it shares with the emulator tests, and the aligner of its traces.
set(VANTOREL_LIBEXECDIR ${CMAKE_INSTALL_LIBEXECDIR}/vantorel)
file(RELATIVE_PATH CHECK_DATADIR ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_FULL_DATADIR}/vantorel)
file(RELATIVE_PATH CHECK_LIBEXECDIR ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_FULL_LIBEXECDIR}/vantorel)
configure_file(scripts/check-emulator.sh ${CMAKE_BINARY_DIR}/vantorel-check-emulator @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/vantorel-check-emulator DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES tests/emulators/lib.sh DESTINATION ${VANTOREL_DATADIR} RENAME emulator-lib.sh)
install(TARGETS vantorel-align RUNTIME DESTINATION ${VANTOREL_LIBEXECDIR})

file(GLOB VANTOREL_MACHINE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/machines/*.toml)
install(FILES ${VANTOREL_MACHINE_FILES} DESTINATION ${VANTOREL_DATADIR}/machines)

install(FILES README.md docs/guide.md docs/architecture.md docs/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The installed tree works: the program from it, on its machine files, and
# its manual page; and it holds the real-mode builds exactly where this build
# makes them.
set(VANTOREL_INSTALLED_REALMODE)
if(DEFINED VANTOREL_COM AND DEFINED VANTOREL_IMG)
  set(VANTOREL_INSTALLED_REALMODE ${VANTOREL_COM} ${VANTOREL_IMG} ${VANTOREL_TRACE_COM}
    ${VANTOREL_TRACE_IMG})
endif()
add_test(NAME installed_tree
  COMMAND sh ${CMAKE_SOURCE_DIR}/tests/install/check.sh ${CMAKE_BINARY_DIR}
          ${CMAKE_BINARY_DIR}/installed-tree ${VANTOREL_INSTALLED_REALMODE})
set_tests_properties(installed_tree PROPERTIES LABELS install)

# --- the Debian package -------------------------------------------------------
set(CPACK_PACKAGE_NAME vantorel)
set(CPACK_PACKAGE_VENDOR "the Vantorel developers")
set(CPACK_PACKAGE_CONTACT "the Vantorel developers <vantorel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "census of the devices on the ISA bus of a PC/AT")
set(CPACK_PACKAGE_DESCRIPTION
  "Vantorel knocks on the customary I/O ports of serial and parallel ports, the\n"
  "keyboard controller, Hercules cards, ISA Ethernet cards (NE1000/NE2000,\n"
  "WD80x3, SMC Ultra, 3c509, ICL EtherTeam, HP Plus) and the CDU31A CD-ROM\n"
  "interface, recognises each device by the way its registers answer, finds\n"
  "its interrupt line and prints what it found.\n"
  "\n"
  "The vantorel command takes the census of a simulated PC/AT described by a\n"
  "machine file. The package also holds the real program, VANTOREL.COM for\n"
  "DOS, and a bootable floppy image that runs the census without DOS.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The shared libraries the program links against, as dpkg-shlibdeps finds
# them (libtomlplusplus3, libstdc++6, libgcc-s1, libc6); without it, the
# same list by hand.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libtomlplusplus3")
endif()
# The emulators the emulator check and the README's tests run.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "dosbox, qemu-system-x86, bochs, bochs-term, bochsbios, vgabios")
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
