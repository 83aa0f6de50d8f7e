# Installed data of the programs and the Debian package (cpack -G DEB).

# The help pages: share/vorax/help/<program>/, where the programs look beside their own directory.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vorax/help)

if(VORAX_BUILD_GUI)
  install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/vorax.desktop ${PROJECT_SOURCE_DIR}/data/desktop/Dedado.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/data/man/vorax.1 ${PROJECT_SOURCE_DIR}/data/man/Dedado.1
              ${PROJECT_SOURCE_DIR}/data/man/vorax-panelsim.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/data/man/vorax-collector.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
# The report program exists once its part is built.
if(TARGET VoraxTisk)
  install(FILES ${PROJECT_SOURCE_DIR}/data/man/VoraxTisk.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "vorax")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Vorax <vorax@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Stanice záznamu událostí zabezpečovacích a přístupových ústředen")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Stanice záznamu událostí zabezpečovacích a přístupových ústředen\n"
    " Stanice operátora (vorax), sběr dat bez grafického prostředí se službou systemd\n"
    " (vorax-collector), servisní nástroj (Dedado), náhled a tisk sestav (VoraxTisk) a simulátor\n"
    " ústředny (vorax-panelsim), s českou nápovědou a manuálovými stránkami.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The Czech texts of Qt's own dialogs and the tools of the post-installation script.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, passwd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/data/debian/postinst")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
