# Run by CPack on the staged tree of the Debian package just before it is packed: Debian
# wants manual pages and the changelog compressed (without a time stamp, so the package is
# reproducible) and a copyright file beside the changelog.
set(usr "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
file(GLOB pages "${usr}/share/man/man1/*.1")
set(doc "${usr}/share/doc/quorvel")
file(MAKE_DIRECTORY "${doc}")
file(COPY "${CPACK_QUORVEL_PACKAGING_DIR}/copyright" "${CPACK_QUORVEL_PACKAGING_DIR}/changelog"
     DESTINATION "${doc}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
foreach(file IN LISTS pages ITEMS "${doc}/changelog")
  execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
