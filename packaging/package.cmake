# The Debian package, built by CPack's DEB generator from the install rules
# (scripts/package.sh runs it): postlark_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME postlark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Postlark developers")
set(CPACK_PACKAGE_CONTACT "The Postlark developers <developers@postlark.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "watch one POP3 mailbox from the notification area")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://postlark.example/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The extended description; CPack puts the synopsis above it and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Postlark lives in the notification area (the system tray) and checks one
POP3 mailbox every few minutes. Its icon blinks while mail waits, its
tooltip says how many mails are waiting, and a box shows the sender and
subject of each new mail. From its menu you can check at once, see a
summary of the waiting mails and delete one on the server, and start your
own mail program.

The package also holds postlark-pop3, which prints what a POP3 server
really says, for troubleshooting.")
# The shared libraries give the dependencies; Qt's platform plugins, a
# keyring and the libraries loaded at their first use (libsodium, libsecret,
# Qt Svg with its image plug-in, libcanberra) are loaded at run time, so no
# library names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libsodium23, libsecret-1-0, libqt6svg6, libcanberra0")
# xdg-utils opens the web pages and the browser's sign-in; Qt's own texts in
# German come from qt6-translations-l10n.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
