# Installs one man page that help2man made at build time (QV_PAGE, uncompressed) into
# QV_MANDIR under the prefix of this install, compressed, with the places it names filled in
# for that prefix: @QUORVANE_DATADIR@ (share) and @QUORVANE_LIBEXECDIR@ (libexec). Run by
# install(CODE) from packaging/InstallTool.cmake, so the prefix is the one given to
# `cmake --install --prefix`, or /usr in a Debian package.
foreach(Dir DATADIR LIBEXECDIR)
  if(IS_ABSOLUTE "${QV_${Dir}}")
    set(Place_${Dir} "${QV_${Dir}}")
  else()
    set(Place_${Dir} "${CMAKE_INSTALL_PREFIX}/${QV_${Dir}}")
  endif()
  # In roff a hyphen is "\-": a prefix's hyphens print as typed.
  string(REPLACE "-" "\\-" Place_${Dir} "${Place_${Dir}}")
endforeach()
file(READ "${QV_PAGE}" Text)
string(REPLACE "@QUORVANE_DATADIR@" "${Place_DATADIR}" Text "${Text}")
string(REPLACE "@QUORVANE_LIBEXECDIR@" "${Place_LIBEXECDIR}" Text "${Text}")
get_filename_component(Name "${QV_PAGE}" NAME)
set(Out "${QV_PAGE}.installed/${Name}")
file(WRITE "${Out}" "${Text}")
execute_process(COMMAND "${QV_GZIP}" -9nf "${Out}" RESULT_VARIABLE Failed)
if(Failed)
  message(FATAL_ERROR "cannot compress the man page ${Out}")
endif()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${QV_MANDIR}" TYPE FILE FILES "${Out}.gz")
