# Run at install time: the manual page and the query pack name the directory the query
# pack is installed in, below whatever prefix this install uses (the Debian package's
# /usr, /usr/local by default, or a --prefix), instead of the default the sources name.
# Set before this script runs: quorvel_source_dir, quorvel_build_dir, quorvel_datadir and
# quorvel_mandir (the last two as GNUInstallDirs gives them, relative to the prefix).
foreach(dir IN ITEMS datadir mandir)
  if(IS_ABSOLUTE "${quorvel_${dir}}")
    set(quorvel_full_${dir} "${quorvel_${dir}}")
  else()
    set(quorvel_full_${dir} "${CMAKE_INSTALL_PREFIX}/${quorvel_${dir}}")
  endif()
endforeach()
set(queries "${quorvel_full_datadir}/quorvel/queries")
set(staged "${quorvel_build_dir}/placed-texts")
file(REMOVE_RECURSE "${staged}")

file(READ "${quorvel_source_dir}/doc/quorvel.1" page)
string(REPLACE "/usr/local/share/quorvel/queries" "${queries}" page "${page}")
file(WRITE "${staged}/man1/quorvel.1" "${page}")
file(INSTALL DESTINATION "${quorvel_full_mandir}/man1" TYPE FILE FILES "${staged}/man1/quorvel.1")

file(GLOB pack "${quorvel_source_dir}/share/queries/*.sql")
set(placed)
foreach(file IN LISTS pack)
  get_filename_component(name "${file}" NAME)
  file(READ "${file}" text)
  # The headers' commands run from the top of the repository; an installed copy names
  # its own place instead.
  string(REPLACE " (from the top of the repository):" ":" text "${text}")
  string(REPLACE "share/queries/" "${queries}/" text "${text}")
  file(WRITE "${staged}/queries/${name}" "${text}")
  list(APPEND placed "${staged}/queries/${name}")
endforeach()
file(INSTALL DESTINATION "${queries}" TYPE FILE FILES ${placed})
