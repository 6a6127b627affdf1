# The converter page that the Windows zip and the Debian package carry as
# railfix-web.html: the self-contained build-web/railfix.html, which
# tools/build-web (emscripten) makes; the C++ build does not.
set(RAILFIX_WEB_PAGE ${PROJECT_SOURCE_DIR}/build-web/railfix.html CACHE FILEPATH
    "the self-contained converter page (bash tools/build-web makes it)")

# Installs the page under destination as railfix-web.html. required: an
# install without it stops and says how to make it; otherwise a missing
# page is left out.
function(railfix_install_web_page destination required)
  if(required)
    install(CODE "if(NOT EXISTS \"${RAILFIX_WEB_PAGE}\")
  message(FATAL_ERROR \"the converter page ${RAILFIX_WEB_PAGE} is missing: bash tools/build-web makes it\")
endif()")
    install(FILES ${RAILFIX_WEB_PAGE} DESTINATION ${destination} RENAME railfix-web.html)
  else()
    install(FILES ${RAILFIX_WEB_PAGE} DESTINATION ${destination} RENAME railfix-web.html OPTIONAL)
  endif()
endfunction()
