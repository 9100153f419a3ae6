# What an install puts where, and the Debian package cpack makes of it
# (cpack -G DEB in a Release build; scripts/package.sh does both).
include(GNUInstallDirs)

set(KWGEN_PACKAGE_NAME keyword-generator)
# Directories an install makes on its way take these, whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS KeywordGenerator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The rest is for a Linux desktop and Debian.
if(WIN32)
    return()
endif()

# Debian wants the changelog and the man page compressed, without a time stamp
# that would make two builds of the same sources differ.
function(kwgen_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND gzip -9nc ${source} > ${output}
        DEPENDS ${source}
        VERBATIM)
endfunction()

set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(package_release 1)

# The changelog's newest entry names the version the package gets, so a new
# version cannot leave it behind.
file(STRINGS ${packaging_dir}/changelog changelog_top LIMIT_COUNT 1)
string(REGEX REPLACE "^${KWGEN_PACKAGE_NAME} \\(([^)]*)\\) .*$" "\\1" changelog_version
    "${changelog_top}")
if(NOT changelog_version STREQUAL "${PROJECT_VERSION}-${package_release}")
    message(FATAL_ERROR "packaging/changelog: the newest entry must be for "
        "${PROJECT_VERSION}-${package_release}, not ${changelog_version}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packaging_dir}/changelog)

kwgen_gzip(${packaging_dir}/changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
# The man page's footer names the version.
configure_file(${packaging_dir}/KeywordGenerator.1 ${CMAKE_CURRENT_BINARY_DIR}/KeywordGenerator.1
    @ONLY)
kwgen_gzip(${CMAKE_CURRENT_BINARY_DIR}/KeywordGenerator.1
    ${CMAKE_CURRENT_BINARY_DIR}/KeywordGenerator.1.gz)
add_custom_target(package_docs ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz
    ${CMAKE_CURRENT_BINARY_DIR}/KeywordGenerator.1.gz)

# A stripped install also drops the compiler's notes, as Debian's own packages do.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/KeywordGenerator\"
            COMMAND_ERROR_IS_FATAL ANY)
    endif()")
install(FILES app/keyword-generator.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES app/keyword-generator.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/KeywordGenerator.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${KWGEN_PACKAGE_NAME})
install(FILES ${packaging_dir}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz
        DESTINATION ${doc_dir})
install(FILES ${packaging_dir}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${KWGEN_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KWGEN_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Keyword Generator developers")
set(CPACK_PACKAGE_CONTACT "Keyword Generator developers <keyword-generator@lists.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "add folder keywords to the media records of a GEDCOM file")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${packaging_dir}/description.txt)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_NAME ${KWGEN_PACKAGE_NAME})
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${package_release})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its platform plugins (xcb, wayland) at run time, where
# dpkg-shlibdeps does not look.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
