# Installed data of the programs and the Debian package (cpack -G DEB).

# The help pages: share/vorax/help/<program>/, where the programs look beside their own directory.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vorax/help)

if(VORAX_BUILD_GUI)
  install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/vorax.desktop ${PROJECT_SOURCE_DIR}/data/desktop/Dedado.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()

# The manual pages, compressed without a time stamp as Debian has them. The report program's page
# comes with the program.
set(VRX_MAN_PAGES vorax.1 Dedado.1 vorax-panelsim.1 vorax-collector.8)
if(TARGET VoraxTisk)
  list(APPEND VRX_MAN_PAGES VoraxTisk.1)
endif()
set(VRX_MAN_GZ)
foreach(page ${VRX_MAN_PAGES})
  set(gz ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${gz}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${PROJECT_SOURCE_DIR}/data/man/${page} ${gz}
                     DEPENDS ${PROJECT_SOURCE_DIR}/data/man/${page}
                     COMMENT "Compressing the manual page ${page}"
                     VERBATIM)
  list(APPEND VRX_MAN_GZ ${gz})
  string(REGEX MATCH "[0-9]$" section ${page})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(vorax_man_pages ALL DEPENDS ${VRX_MAN_GZ})

# /usr/share/doc/vorax: the README, example settings files, the copyright and the changelog (compressed
# without a time stamp, as Debian has it).
set(VRX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vorax)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/data/debian/copyright DESTINATION ${VRX_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/examples/VORAX.INI ${PROJECT_SOURCE_DIR}/data/examples/DEDADO.INI
        DESTINATION ${VRX_DOC_DIR}/examples)
set(VRX_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${VRX_CHANGELOG_GZ}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
                   COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${PROJECT_SOURCE_DIR}/data/debian/changelog
                           ${VRX_CHANGELOG_GZ}
                   DEPENDS ${PROJECT_SOURCE_DIR}/data/debian/changelog
                   COMMENT "Compressing the changelog"
                   VERBATIM)
add_custom_target(vorax_changelog ALL DEPENDS ${VRX_CHANGELOG_GZ})
install(FILES ${VRX_CHANGELOG_GZ} DESTINATION ${VRX_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME vorax)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "vorax")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# The package's maintainer: the vendor's address belongs here (lintian knows the placeholder for one
# that is no mail host; data/debian/lintian-overrides says so until it is set).
set(VORAX_PACKAGE_CONTACT "Vorax <vorax@localhost>" CACHE STRING "Maintainer of the Debian package")
set(CPACK_PACKAGE_CONTACT "${VORAX_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Stanice záznamu událostí zabezpečovacích a přístupových ústředen")
# The extended description (the summary above is its first line) as one string of lines up to 80
# characters (separate quoted strings would make a CMake list, shown with ";" between them).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Stanice operátora (vorax), sběr dat bez grafického prostředí se službou
systemd (vorax-collector), servisní nástroj (Dedado), náhled a tisk sestav
(VoraxTisk) a simulátor ústředny (vorax-panelsim), s českou nápovědou
a manuálovými stránkami.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The Czech texts of Qt's own dialogs and the tools of the post-installation script.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, passwd")
# The tables on a PostgreSQL server: libpq is loaded when a server location is first used.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libpq5")
# The account and directory, and the services: made known to systemd, restarted on an upgrade,
# stopped on removal.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/data/debian/postinst"
                                       "${PROJECT_SOURCE_DIR}/data/debian/prerm"
                                       "${PROJECT_SOURCE_DIR}/data/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
