# What `cmake --install build --prefix <dir>` lays out, and the Debian package `cpack -G DEB` makes
# of it: the program in bin/, its two libraries (App and the platform layer) in lib/folvan/, found
# through run paths relative to the program and to each other, never through the build folder;
# the desktop entry with its icon, and the licences of
# the fonts and icons. The fonts, icons and pictures themselves are Qt resources inside the
# library, so the installed program needs nothing of the source tree.
set(FOLVAN_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/folvan)

set_target_properties(App PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS App platform LIBRARY DESTINATION ${FOLVAN_INSTALL_LIBDIR} COMPONENT folvan)
install(TARGETS folvan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT folvan)
install(FILES ${CMAKE_SOURCE_DIR}/host/folvan.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT folvan)
install(FILES ${CMAKE_SOURCE_DIR}/application/src/resources/image/general/img_logo.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps RENAME folvan.png COMPONENT folvan)
install(FILES ${CMAKE_SOURCE_DIR}/application/src/resources/fonts/OFL.txt
              ${CMAKE_SOURCE_DIR}/application/src/resources/fonts/AUTHORS.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/fonts COMPONENT folvan)
install(FILES ${CMAKE_SOURCE_DIR}/application/src/resources/icons/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/icons COMPONENT folvan)

# Only the program's own component goes into the package (the test libraries install nothing).
set(CPACK_COMPONENTS_ALL folvan)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_PACKAGE_NAME folvan)
set(CPACK_PACKAGE_VENDOR folvan)
set(CPACK_PACKAGE_CONTACT "folvan <support@folvan.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Property files, binders and matching for real-estate agents (Persian)")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The shared libraries' packages (Qt, LMDB, libsodium, libzip, libxlsxwriter, libmpv, rlottie,
# QCoro, QtKeychain, HarfBuzz, qpdf, ICU) are found by dpkg-shlibdeps from what the program and its library link; the
# rest is what they load or run at run time (the encoder, the picture and window plugins, the
# Persian catalogue of the file dialogs, the colour emoji font drawn behind the text font).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/application)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, qt6-image-formats-plugins, qt6-qpa-plugins, qt6-translations-l10n, fonts-noto-color-emoji")
include(CPack)
