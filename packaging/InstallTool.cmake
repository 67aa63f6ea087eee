# quorvane_install_tool(TARGET "what it does"): installs the command-line tool TARGET into bin/
# with a man page, which help2man makes at build time from the tool's --help and --version and
# from packaging/man/NAME.h2m (NAME: the installed command), which adds the sections that
# --help does not give: EXAMPLES, FILES and SEE ALSO, whose paths name the install's prefix
# (packaging/InstallManPage.cmake fills them in at install time). One line per tool.
find_program(HELP2MAN help2man)
find_program(GZIP gzip REQUIRED)
if(NOT HELP2MAN)
  message(WARNING "help2man not found: the tools' man pages are not built (bash tools/scripts/deps.sh installs it)")
endif()

function(quorvane_install_tool Tool Summary)
  install(TARGETS ${Tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  get_target_property(Command ${Tool} OUTPUT_NAME)
  if(NOT Command)
    set(Command ${Tool})
  endif()
  set(Include ${PROJECT_SOURCE_DIR}/packaging/man/${Command}.h2m)
  if(NOT EXISTS ${Include})
    message(FATAL_ERROR "${Command} has no man page sections of its own: write packaging/man/${Command}.h2m")
  endif()
  # Windows has no man pages: its package carries the documentation alone.
  if(NOT HELP2MAN OR WIN32)
    return()
  endif()
  set(Page ${CMAKE_BINARY_DIR}/man/${Command}.1)
  add_custom_command(
    OUTPUT ${Page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1 --version-string=${PROJECT_VERSION}
            --source=Quorvane --name=${Summary} --include=${Include} --output=${Page} $<TARGET_FILE:${Tool}>
    DEPENDS ${Tool} ${Include}
    COMMENT "Writing the man page of ${Command} from its --help"
    VERBATIM)
  add_custom_target(${Tool}-man ALL DEPENDS ${Page})
  # The files the page names are where this install puts them: the prefix is known only now.
  install(CODE "set(QV_PAGE \"${Page}\")
set(QV_MANDIR \"${CMAKE_INSTALL_MANDIR}/man1\")
set(QV_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
set(QV_LIBEXECDIR \"${CMAKE_INSTALL_LIBEXECDIR}\")
set(QV_GZIP \"${GZIP}\")
include(\"${PROJECT_SOURCE_DIR}/packaging/InstallManPage.cmake\")")
endfunction()
