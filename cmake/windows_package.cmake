# The Windows zip: cpack -G ZIP in the cross build gives
# railfix-VERSION-win64.zip, flat, for a user to unpack anywhere:
#   railfix.exe          the program, static, needing no DLL beyond Windows' own
#   README.txt           packaging/README-windows.txt, with CR LF line ends
#                        for every Notepad: how to start, in one screen
#   LICENSE.txt          the licence
#   CHANGELOG.txt        packaging/changelog
#   railfix-manual.html  the manual page, made by mandoc
#   railfix-web.html     the converter page (RAILFIX_WEB_PAGE), for machines
#                        that run no unsigned program; tools/build-web makes
#                        it, before cpack
find_program(RAILFIX_MANDOC mandoc REQUIRED)
set(railfix_zip_docs ${PROJECT_BINARY_DIR}/zip-docs)
set(railfix_zip_files ${railfix_zip_docs}/README.txt ${railfix_zip_docs}/LICENSE.txt
    ${railfix_zip_docs}/CHANGELOG.txt ${railfix_zip_docs}/railfix-manual.html)
add_custom_command(OUTPUT ${railfix_zip_files}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DOUT=${railfix_zip_docs} -DMANDOC=${RAILFIX_MANDOC}
          -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/windows_docs.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt ${PROJECT_SOURCE_DIR}/LICENSE
          ${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_SOURCE_DIR}/man/railfix.1
          ${PROJECT_SOURCE_DIR}/cmake/windows_docs.cmake
  VERBATIM)
add_custom_target(railfix_zip_docs ALL DEPENDS ${railfix_zip_files})

install(TARGETS railfix RUNTIME DESTINATION .)
install(FILES ${railfix_zip_files} DESTINATION .)
railfix_install_web_page(. TRUE)

set(CPACK_PACKAGE_NAME railfix)
set(CPACK_PACKAGE_VENDOR "railfix maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts Nodrel netlists to the digital format of release 4.05")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME railfix-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
