# Makes the text files of the Windows zip (cmake -P, from
# windows_package.cmake): SOURCE is the source tree, OUT the directory to
# write, MANDOC the mandoc program, VERSION the release.
file(MAKE_DIRECTORY ${OUT})

# A text file with CR LF line ends, as every Windows editor shows it.
function(windows_text source target)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "{VERSION}" "${VERSION}" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${target} "${text}")
endfunction()

windows_text(${SOURCE}/packaging/README-windows.txt ${OUT}/README.txt)
windows_text(${SOURCE}/LICENSE ${OUT}/LICENSE.txt)
windows_text(${SOURCE}/packaging/changelog ${OUT}/CHANGELOG.txt)
execute_process(COMMAND ${MANDOC} -T html ${SOURCE}/man/railfix.1
                OUTPUT_FILE ${OUT}/railfix-manual.html RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mandoc could not make the manual page's HTML (${status})")
endif()
