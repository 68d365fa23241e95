# Release packages (cpack, after a build):
# - ZIP: the package the self-update installs. Its root is the application folder (on Windows
#   verta.exe with everything beside it; on Linux the prefix with bin/ and lib/verta/), the
#   "application" component only. Beside it the release manifest the release check reads
#   (cmake/write-release-manifest.cmake): app-release-windows.json on Windows, app-release.json
#   elsewhere, with the package's SHA-256.
# - DEB (Linux): verta_<version>_amd64.deb installed below /usr, its dependencies computed from the
#   binaries (dpkg-shlibdeps) plus what the program loads at run time: the QML modules it imports,
#   the GStreamer plugins of its media back end.
set(VERTA_RELEASE_PACKAGE_URL "" CACHE STRING
  "The release package's address written into the release manifest (empty: a placeholder below the portal's /download)")
set(VERTA_RELEASE_NOTES "" CACHE STRING "Release notes written into the release manifest")

set(CPACK_PACKAGE_NAME verta)
set(CPACK_PACKAGE_VENDOR "Brakmoor")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Member application of the Brakmoor off-road racing community")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Brakmoor <support@brakmoor.example>")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(_verta_package_platform windows)
  set(VERTA_RELEASE_MANIFEST_NAME app-release-windows.json)
else()
  set(CPACK_GENERATOR "ZIP;DEB")
  set(_verta_package_platform linux-x64)
  set(VERTA_RELEASE_MANIFEST_NAME app-release.json)
endif()
set(CPACK_PACKAGE_FILE_NAME verta-${PROJECT_VERSION}-${_verta_package_platform})
set(CPACK_ARCHIVE_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
if(VERTA_RELEASE_PACKAGE_URL)
  set(_verta_package_url ${VERTA_RELEASE_PACKAGE_URL})
else()
  set(_verta_package_url "${VERTA_PORTAL_ORIGIN}/download/${CPACK_PACKAGE_FILE_NAME}.zip")
endif()

# Read by cpack per generator (cmake/VertaCPackProject.cmake).
set(CPACK_VERTA_RELEASE_MANIFEST ${VERTA_RELEASE_MANIFEST_NAME})
set(CPACK_VERTA_VERSION_CODE ${VERTA_BUILD_NUMBER})
set(CPACK_VERTA_PACKAGE_URL ${_verta_package_url})
set(CPACK_VERTA_NOTES ${VERTA_RELEASE_NOTES})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/VertaCPackProject.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/write-release-manifest.cmake)

set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so not seen in the binaries: the QML modules the screens import, the image,
# multimedia and platform plugins, and the GStreamer elements of the media back end (the AAC
# encoder of voice notes is in gstreamer1.0-libav).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtquick-dialogs, qml6-module-qtquick-shapes, qml6-module-qtqml-workerscript, qml6-module-qtqml-models, qml6-module-qt5compat-graphicaleffects, qml6-module-qtmultimedia, libqt6svg6, libqt6multimedia6, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
# Where a keychain service runs, the sign-in session is kept across restarts.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-keyring | kwalletmanager")

include(CPack)
