# Shell completions, each where its shell looks below the installation prefix: bash's
# completion loader in share/bash-completion/completions, fish's vendor directory, and
# zsh's site-functions, except below /usr, where Debian's zsh reads vendor-completions.
install(FILES ${PROJECT_SOURCE_DIR}/completions/quorvel.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quorvel)
install(FILES ${PROJECT_SOURCE_DIR}/completions/quorvel.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
# The prefix is known only when installing (cmake --install --prefix, or a package).
install(CODE "
  if(CMAKE_INSTALL_PREFIX MATCHES \"^/usr/?$\")
    set(quorvel_zsh_dir vendor-completions)
  else()
    set(quorvel_zsh_dir site-functions)
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/zsh/\${quorvel_zsh_dir}\"
       TYPE FILE FILES \"${PROJECT_SOURCE_DIR}/completions/_quorvel\")
")
