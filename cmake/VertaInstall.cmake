# Install rules of the application (cmake --install, and cpack below). The installed program is
# self-contained: the executable finds the LiveKit core and the stand-ins for its Node symbols in
# its library folder relative to itself (run path $ORIGIN/../lib/verta on Linux; beside verta.exe
# on Windows, where the installation folder is the application folder). Nothing installed names the
# build tree or a home folder.
#
# Components: "application" (the program and its media libraries: what the self-update's ZIP
# carries) and "desktop" (on Linux the desktop entry, which registers the com.example.verta link
# scheme through its MimeType, and the icon).
include(GNUInstallDirs)

if(WIN32)
  set(VERTA_INSTALL_BINDIR .)
  set(VERTA_INSTALL_MEDIADIR .)
else()
  set(VERTA_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(VERTA_INSTALL_MEDIADIR ${VERTA_MEDIA_LIBRARY_DIR})
  # The same run path in the build tree (build/src/verta -> build/lib/verta) and installed, so
  # that installing rewrites nothing and the build tree's program runs as the installed one does.
  file(RELATIVE_PATH _verta_bin_to_media /${VERTA_INSTALL_BINDIR} /${VERTA_INSTALL_MEDIADIR})
  set_target_properties(verta PROPERTIES INSTALL_RPATH "$ORIGIN/${_verta_bin_to_media}"
    BUILD_WITH_INSTALL_RPATH ON)
endif()

install(TARGETS verta RUNTIME DESTINATION ${VERTA_INSTALL_BINDIR} COMPONENT application)
if(VERTA_BUILD_LIVEKIT_CORE)
  install(FILES ${VERTA_BUILD_LIVEKIT_CORE} DESTINATION ${VERTA_INSTALL_MEDIADIR} COMPONENT application)
endif()
if(TARGET verta_napi_stubs)
  install(TARGETS verta_napi_stubs LIBRARY DESTINATION ${VERTA_INSTALL_MEDIADIR} COMPONENT application)
endif()

if(WIN32)
  # The Qt libraries, plugins and QML modules the program uses, beside it (windeployqt).
  qt_generate_deploy_qml_app_script(TARGET verta OUTPUT_SCRIPT _verta_deploy_script NO_UNSUPPORTED_PLATFORM_ERROR)
  install(SCRIPT ${_verta_deploy_script} COMPONENT application)
elseif(UNIX AND NOT APPLE)
  set(_verta_linux ${PROJECT_SOURCE_DIR}/packaging/linux)
  install(FILES ${_verta_linux}/com.example.verta.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT desktop)
  # The entry names the installed executable by its full path below the prefix it is installed
  # to (the packaging prefix /usr when cpack stages it).
  install(CODE "
    set(_exec \"\${CMAKE_INSTALL_PREFIX}/${VERTA_INSTALL_BINDIR}/verta\")
    if(_exec MATCHES \" \")
      set(_exec \"\\\"\${_exec}\\\"\")
    endif()
    file(READ \"${_verta_linux}/com.example.verta.desktop.in\" _entry)
    string(REPLACE \"@VERTA_EXEC@\" \"\${_exec}\" _entry \"\${_entry}\")
    set(_to \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/com.example.verta.desktop\")
    message(STATUS \"Installing: \${_to}\")
    file(WRITE \"\${_to}\" \"\${_entry}\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_to}\")
  " COMPONENT desktop)
endif()
