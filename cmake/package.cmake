# What an installation holds beside the programs, and the Debian package of
# it: `cpack -G DEB` in a build folder (or `cmake --workflow --preset
# package`) writes pi-compare_VERSION_ARCH.deb, its dependencies read from
# the libraries the programs link.

# The manual pages, compressed as Debian's are: pi_compare's, written from
# its options at build time, and the four programs' one page, which the
# other three names lead to.
set(man1 ${PROJECT_BINARY_DIR}/share/man/man1)
configure_file(${PROJECT_SOURCE_DIR}/man/pi_serial.1.in ${man1}/pi_serial.1 @ONLY)
set(manual_pages ${PI_MANUAL_PAGE}.gz ${man1}/pi_serial.1.gz)
foreach(program pi_serial_plain pi_partial_sums pi_locked_terms)
  file(WRITE ${man1}/${program}.1 ".so man1/pi_serial.1\n")
  list(APPEND manual_pages ${man1}/${program}.1.gz)
endforeach()
foreach(program pi_serial pi_serial_plain pi_partial_sums pi_locked_terms)
  execute_process(COMMAND gzip -9nkf ${man1}/${program}.1 COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PI_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/pi-compare)
install(FILES README.md DESTINATION ${doc_dir})
install(DIRECTORY docs/ DESTINATION ${doc_dir}/docs)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES LICENSE DESTINATION ${doc_dir} RENAME copyright)
endif()

set(CPACK_PACKAGE_NAME pi-compare)
set(CPACK_PACKAGE_VENDOR "pi_compare's developers")
set(CPACK_PACKAGE_CONTACT "pi_compare's developers <pi-compare@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "midpoint-rule pi three ways, and pi_compare to measure and compare them")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Four small OpenMP programs compute pi by the midpoint rule, summing in\n"
  "one thread, in per-thread partial sums, or every term under a lock;\n"
  "pi_compare runs them over a range of team sizes and prints what each\n"
  "way of summing costs, with intervals, verdicts and exports.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The plot is drawn by gnuplot when it is there; everything else runs
# without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnuplot-nox | gnuplot")
set(CPACK_STRIP_FILES ON)
include(CPack)
