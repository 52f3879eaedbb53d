# Run by cpack after it has installed the package's files into its staging
# tree and before it packs them (CPACK_PRE_BUILD_SCRIPTS). The directories
# there were made under the umask of whoever builds, and the package keeps
# their modes: a umask of 077 would install /usr/share/vornquist unreadable
# to every user but root. Each gets 755, the mode Debian gives directories.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(directories "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    list(APPEND directories "${entry}")
  endif()
endforeach()
file(CHMOD ${directories} DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
