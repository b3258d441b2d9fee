# `cmake --install` and the packages that `make dist` makes with CPack: on Unix the
# program, its man page greeting(1), the changelog and the copyright file in a .deb, as
# Debian's checker (lintian) wants them; on Windows greeting.exe and a README for its
# users in a .zip. The program ignores any arguments it is given.
include(GNUInstallDirs)

# Who answers for the package: Debian's Maintainer field and the copyright file's
# contact. Set it to your own name and address when you publish a package.
set(GREETING_MAINTAINER "The greeting developers <greeting@example.org>"
  CACHE STRING "Name <address> of whoever publishes the packages")

if(WIN32)
  install(TARGETS greeting RUNTIME DESTINATION .)
  configure_file(docs/README-windows.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)
else()
  install(TARGETS greeting RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The release date as a Debian changelog writes it (RFC 2822), through the days since
  # 1970 (the civil calendar's count), since string(TIMESTAMP) reads a given time only
  # from SOURCE_DATE_EPOCH.
  string(REGEX MATCH "^([0-9]+)-0?([0-9]+)-0?([0-9]+)$" release_date ${GREETING_RELEASE_DATE})
  set(year ${CMAKE_MATCH_1})
  set(month ${CMAKE_MATCH_2})
  set(day ${CMAKE_MATCH_3})
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR days "${year} * 365 + ${year} / 4 - ${year} / 100 + ${year} / 400 \
    + (153 * ${month} + 2) / 5 + ${day} - 1 - 719468")
  set(build_time "$ENV{SOURCE_DATE_EPOCH}")
  math(EXPR release_time "${days} * 86400")
  set(ENV{SOURCE_DATE_EPOCH} ${release_time})
  string(TIMESTAMP GREETING_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${build_time}")
  configure_file(docs/greeting.1.in greeting.1 @ONLY)
  configure_file(docs/debian/changelog.in changelog @ONLY)
  configure_file(docs/debian/copyright.in copyright @ONLY)
  # Compressed as Debian's tools do it: no file name or time in the gzip header.
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/greeting.1.gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND gzip -9 -n -k -f greeting.1 changelog
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/greeting.1 ${CMAKE_CURRENT_BINARY_DIR}/changelog
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} VERBATIM)
  add_custom_target(greeting_documents ALL DEPENDS ${compressed})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/greeting.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz ${CMAKE_CURRENT_BINARY_DIR}/copyright
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME greeting)
set(CPACK_PACKAGE_VENDOR "The greeting developers")
set(CPACK_PACKAGE_CONTACT "${GREETING_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console greeting in French with a line editor of its own")
# Debian shows each line as it stands: at most 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "greeting shows a two-line producer notice, asks for your name in French,
lets you type it in a small line editor of its own (Backspace, Esc, Left,
Right, Home, End; at most 254 characters), greets you by it and waits for a
key. It draws its text cell by cell with its own wrapping and scrolling,
leaves the terminal as it found it on every way out, and reads and writes
plain streams when its input or output is a pipe or a file.")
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
