# What the package installs besides the programs, the icons and the desktop
# file (src/app): man pages, bash completion, AppStream metadata, changelog
# and copyright; and CPack's settings for the Debian package (make package).
include(GNUInstallDirs)
set(package_files ${PROJECT_BINARY_DIR}/packaging)
execute_process(COMMAND date -u -R -d "${KORVANE_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE KORVANE_RELEASE_DATE_RFC2822
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# Man pages and the changelog are installed gzipped (-n: no name or time in
# the file, so that two builds give the same package).
set(gzipped_files)
function(korvane_gzip_install source destination)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${source}.gz
    COMMAND gzip -9nkf ${source}
    DEPENDS ${source}
    COMMENT "Compressing ${name}")
  set(gzipped_files ${gzipped_files} ${source}.gz PARENT_SCOPE)
  install(FILES ${source}.gz DESTINATION ${destination})
endfunction()

foreach(page korvane korvane-search korvane-demo-sites)
  configure_file(docs/man/${page}.1.in ${package_files}/${page}.1 @ONLY)
  korvane_gzip_install(${package_files}/${page}.1 ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
configure_file(packaging/changelog.in ${package_files}/changelog @ONLY)
korvane_gzip_install(${package_files}/changelog ${CMAKE_INSTALL_DOCDIR})
add_custom_target(korvane_package_files ALL DEPENDS ${gzipped_files})

install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/korvane-search.bash RENAME korvane-search
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# The Torznab server as a systemd user unit; it names the program where it
# is installed (the package's files go under /usr whatever the build's prefix).
if(KORVANE_PACKAGE_BUILD)
  set(KORVANE_UNIT_BINDIR /usr/${CMAKE_INSTALL_BINDIR})
else()
  set(KORVANE_UNIT_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
endif()
configure_file(packaging/korvane-search.service.in ${package_files}/korvane-search.service @ONLY)
install(FILES ${package_files}/korvane-search.service DESTINATION lib/systemd/user)
configure_file(packaging/io.github.korvane.Korvane.metainfo.xml.in
               ${package_files}/io.github.korvane.Korvane.metainfo.xml @ONLY)
install(FILES ${package_files}/io.github.korvane.Korvane.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The korvane developers <korvane@users.noreply.github.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "search BitTorrent index sites and list magnet links")
# The synopsis above is the first line; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[Korvane searches BitTorrent index web sites: type a keyword, pick one
engine or all of them, and every result page is fetched at once; the hits
are listed with their name, size and magnet link, merged by info-hash.
Engines are data files. The package holds the desktop program (korvane),
the command-line program (korvane-search) and the demo sites
(korvane-demo-sites) that show both at work without the network.
.
Korvane 搜索 BitTorrent 索引网站：输入关键词，选一个或全部引擎，
它同时抓取每一个结果页，列出名称、大小和磁力链接，并按信息哈希合并。
软件包含有桌面程序 korvane、命令行程序 korvane-search
和演示站点 korvane-demo-sites。]=])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/korvane/korvane)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see: Qt loads its platform plugins at run time;
# the window is Chinese (Qt's own texts, a CJK font); sites are HTTPS.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-translations-l10n, fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei, ca-certificates")
# Magnet links go to the torrent client the desktop has for them.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "transmission-gtk | qbittorrent | deluge")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)

# The man pages and the programs' --help name the same options.
foreach(program korvane korvane-search korvane-demo-sites)
  if(TARGET ${program})
    string(REPLACE "-" "_" test_name "man_page_${program}")
    add_test(NAME ${test_name}
             COMMAND python3 ${PROJECT_SOURCE_DIR}/scripts/check_man_page.py
                     $<TARGET_FILE:${program}> ${package_files}/${program}.1)
  endif()
endforeach()

# The README and docs/*.md name only options that the programs' --help names,
# each on the command lines of its own program (scripts/check_doc_options.py).
if(TARGET korvane AND TARGET korvane-search AND TARGET korvane-demo-sites)
  add_test(NAME doc_options
           COMMAND python3 ${PROJECT_SOURCE_DIR}/scripts/check_doc_options.py
                   $<TARGET_FILE:korvane> $<TARGET_FILE:korvane-search>
                   $<TARGET_FILE:korvane-demo-sites>
                   -- ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs)
endif()
add_test(NAME doc_options_self_test
         COMMAND python3 ${PROJECT_SOURCE_DIR}/scripts/check_doc_options.py --self-test)
