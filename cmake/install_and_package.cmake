# `cmake --install` and the packages that `make dist` makes with CPack: on Unix the
# program and its man page, greeting(1), in a .deb; on Windows greeting.exe and the
# README in a .zip. The program ignores any arguments it is given.
include(GNUInstallDirs)

if(WIN32)
  install(TARGETS greeting RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
else()
  install(TARGETS greeting RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  configure_file(docs/greeting.1.in greeting.1 @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/greeting.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME greeting)
set(CPACK_PACKAGE_VENDOR "The greeting developers")
set(CPACK_PACKAGE_CONTACT "The greeting developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A console greeting in French with a line editor of its own")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME greeting-${PROJECT_VERSION}-windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # greeting_<version>_<architecture>.deb
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the C library only: the C++ run-time is linked in
endif()
include(CPack)
