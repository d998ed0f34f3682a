# The Debian packages, made by CPack from the install rules above: the layout
# is written once, for `cmake --install` and the packages alike.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hestora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${HESTORA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HESTORA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME hestora)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
# Library dependencies come from dpkg-shlibdeps; what the programs start or
# load by name does not show in them: the opener of read-me pages and Qt's
# platform plugins (the X11 one among them).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "xdg-utils, qt6-qpa-plugins")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/mvklog)
# libmvklog.so.1's shlibs file (its exports keep one version node, so later
# versions serve), and the loader's cache renewed by the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_SOURCE_DIR}/debian/postinst ${CMAKE_CURRENT_SOURCE_DIR}/debian/postrm
    ${CMAKE_CURRENT_SOURCE_DIR}/debian/triggers)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "firmware upgrade wizard for the Talvio II USB dictation microphone
The wizard hestora finds a Talvio II microphone, tells whether newer firmware
exists, switches the microphone into firmware-upgrade mode, loads the chosen
image, reads it back, checks it and resets the device. mvkusb-events prints
the events of the maker's HID devices (buttons, bar codes, arrivals and
removals). The udev rules give the user of the desktop session access to
these devices.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME hestora-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "hestora (= ${PROJECT_VERSION}), libusb-1.0-0-dev, libudev-dev, libsystemd-dev, nlohmann-json3-dev")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "HID device library and logging library of Hestora (development files)
Headers, the static HID device library mvkusblb with the platform libraries
below it, the link to the shared logging library libmvklog.so.1, a CMake
package (find_package(Hestora COMPONENTS mvkusblb mvklog)) and pkg-config
files (mvkusblb, mvklog).")

include(CPack)
