# The Debian package, made by CPack from this build tree (`make package-check`
# runs it): the installed tree, stripped, with the copyright file and the
# Debian changelog a binary package carries. The shared libraries it links
# come from dpkg-shlibdeps; what Qt loads at run time (QML modules, plug-ins)
# and GStreamer's plug-ins for the excerpt player are named below, since no
# tool can see them.
set(PARLUNE_DEB_DIR ${CMAKE_BINARY_DIR}/deb)
set(PARLUNE_DEB_CHANGELOG ${PARLUNE_DEB_DIR}/changelog.Debian.gz)
add_custom_command(
    OUTPUT ${PARLUNE_DEB_CHANGELOG}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PARLUNE_DEB_DIR}
    COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${CMAKE_CURRENT_LIST_DIR}/changelog ${PARLUNE_DEB_CHANGELOG}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog
    COMMENT "Compressing the Debian changelog"
    VERBATIM)
add_custom_target(debian-changelog ALL DEPENDS ${PARLUNE_DEB_CHANGELOG})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${PARLUNE_DEB_CHANGELOG}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/parlune)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME parlune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Parlune developers <support@parlune.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "speech-to-text for audio and video files, on this computer")
set(CPACK_PACKAGE_DESCRIPTION
    "Parlune transcribes the speech in audio and video files on the computer it
runs on, with whisper.cpp: nothing is uploaded. The window lists the files,
shows each transcription and exports it as text, subtitles, HTML or PDF;
parlune-cli does the same from scripts and can serve OpenAI's
audio-transcription API on this machine.
.
The speech models are downloaded separately (parlune-cli models download).")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://parlune.app)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg-shlibdeps finds ggml and whisper.cpp, the package's own private
# libraries, where the build keeps them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript, qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-dialogs, qml6-module-qtquick-layouts, qml6-module-qtquick-templates, qml6-module-qtquick-window, qml6-module-qt-labs-folderlistmodel, libqt6svg6, libqt6sql6-sqlite, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav")
# Wayland's platform plug-in, Qt's other ones (VNC, framebuffer; xcb and
# offscreen come with libqt6gui6), the desktop's own file dialog and Qt's
# German texts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-wayland, qt6-qpa-plugins, qt6-xdgdesktopportal-platformtheme, qt6-translations-l10n")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
