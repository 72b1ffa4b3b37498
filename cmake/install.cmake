# cmake --install puts the plug-in where PSEmu Pro hosts look for plug-ins:
#  - by default the distribution's psemu folder under the prefix, on Debian
#    lib/<multiarch>/psemu (with --prefix /usr, the folder Debian's pcsxr
#    ships its own plug-ins in);
#  - component pcsxr-user, with --prefix ~/.pcsxr: ~/.pcsxr/plugins, the
#    folder pcsxr loads one user's plug-ins from.
# The dialogs' program, spuQuorvel-config, goes beside the plug-in in both
# (tools/CMakeLists.txt).
if(WIN32)
  return()
endif()
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(psemu_dir lib/${CMAKE_LIBRARY_ARCHITECTURE}/psemu)
else()
  set(psemu_dir lib/psemu)
endif()
set(QUORVEL_PSEMU_DIR ${psemu_dir} CACHE STRING "Plug-in folder of a system install, under the prefix")
install(TARGETS spuQuorvel LIBRARY DESTINATION ${QUORVEL_PSEMU_DIR} COMPONENT psemu)
install(TARGETS spuQuorvel LIBRARY DESTINATION plugins COMPONENT pcsxr-user EXCLUDE_FROM_ALL)
