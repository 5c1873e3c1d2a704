# cmake --install puts the emulator under the prefix: bin/tindral, the stand-in platform it runs on
# (its two libraries) and the driver library it carries (the same bytes as its resource FILE 134)
# in lib/tindral/, and the READMEs in share/doc/tindral/. The installed tindral finds its
# platform libraries relative to itself ($ORIGIN), never in the build tree.
include(GNUInstallDirs)

set(TINDRAL_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/tindral)
file(RELATIVE_PATH tindral_bin_to_lib ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${TINDRAL_INSTALL_LIBDIR})
set(tindral_install_rpath ${CMAKE_INSTALL_RPATH})
list(PREPEND tindral_install_rpath "$ORIGIN/${tindral_bin_to_lib}")
set_target_properties(tindral PROPERTIES INSTALL_RPATH "${tindral_install_rpath}")

install(TARGETS tindral RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS cecore ceplatform LIBRARY DESTINATION ${TINDRAL_INSTALL_LIBDIR})
install(TARGETS quorvel LIBRARY DESTINATION ${TINDRAL_INSTALL_LIBDIR})
set(TINDRAL_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tindral)
install(FILES README.md DESTINATION ${TINDRAL_INSTALL_DOCDIR})
install(FILES emulator/README.md DESTINATION ${TINDRAL_INSTALL_DOCDIR} RENAME emulator.md)
