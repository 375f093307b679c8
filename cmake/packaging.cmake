# What the packages install besides the programs, the engines, the icons and
# the desktop file (src/*): man pages, bash completion, the user unit,
# AppStream metadata, changelog and copyright; and CPack's settings for the
# three Debian packages (make package), one per install component:
#   search   korvane-search: the command line, the Torznab server and its
#            user unit, the built-in engines; no Qt
#   desktop  korvane: the window, its menu entry and icons; depends on
#            korvane-search
#   demo     korvane-demo-sites
include(GNUInstallDirs)
set(package_files ${PROJECT_BINARY_DIR}/packaging)
execute_process(COMMAND date -u -R -d "${KORVANE_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE KORVANE_RELEASE_DATE_RFC2822
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(korvane_components search desktop demo)
set(korvane_search_package korvane-search)
set(korvane_desktop_package korvane)
set(korvane_demo_package korvane-demo-sites)

# Man pages and the changelog are installed gzipped (-n: no name or time in
# the file, so that two builds give the same package).
set(gzipped_files)
function(korvane_gzip source)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${source}.gz
    COMMAND gzip -9nkf ${source}
    DEPENDS ${source}
    COMMENT "Compressing ${name}")
  set(gzipped_files ${gzipped_files} ${source}.gz PARENT_SCOPE)
endfunction()

# Each program's man page goes with its program.
foreach(page IN ITEMS korvane-search:search korvane:desktop korvane-demo-sites:demo)
  string(REPLACE ":" ";" page ${page})
  list(GET page 0 program)
  list(GET page 1 component)
  configure_file(docs/man/${program}.1.in ${package_files}/${program}.1 @ONLY)
  korvane_gzip(${package_files}/${program}.1)
  install(FILES ${package_files}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT ${component})
endforeach()
# Every package has the copyright and the changelog in its own doc folder.
configure_file(packaging/changelog.in ${package_files}/changelog @ONLY)
korvane_gzip(${package_files}/changelog)
foreach(component IN LISTS korvane_components)
  set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${korvane_${component}_package})
  install(FILES packaging/copyright ${package_files}/changelog.gz DESTINATION ${docdir}
          COMPONENT ${component})
endforeach()
add_custom_target(korvane_package_files ALL DEPENDS ${gzipped_files})

install(FILES packaging/korvane-search.bash RENAME korvane-search
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT search)
# The Torznab server as a systemd user unit; it names the program where it
# is installed (the package's files go under /usr whatever the build's prefix).
if(KORVANE_PACKAGE_BUILD)
  set(KORVANE_UNIT_BINDIR /usr/${CMAKE_INSTALL_BINDIR})
else()
  set(KORVANE_UNIT_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
endif()
configure_file(packaging/korvane-search.service.in ${package_files}/korvane-search.service @ONLY)
install(FILES ${package_files}/korvane-search.service DESTINATION lib/systemd/user
        COMPONENT search)
configure_file(packaging/io.github.korvane.Korvane.metainfo.xml.in
               ${package_files}/io.github.korvane.Korvane.metainfo.xml @ONLY)
install(FILES ${package_files}/io.github.korvane.Korvane.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT desktop)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The korvane developers <korvane@users.noreply.github.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${korvane_components})
foreach(component IN LISTS korvane_components)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${korvane_${component}_package})
endforeach()
# One source, three binary packages: the changelog names the source.
set(CPACK_DEBIAN_PACKAGE_SOURCE korvane)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/korvane/korvane)
# dpkg-shlibdeps runs on each package's own programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# korvane needs korvane-search of the same version (CPack writes "(= 2.3)").
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_DESKTOP_DEPENDS search)

# Each description's first line is the package's synopsis
# (CPACK_PACKAGE_DESCRIPTION_SUMMARY is left unset, since CPack would put the
# same one before every package's text).
set(CPACK_DEBIAN_SEARCH_DESCRIPTION [=[command-line search of BitTorrent index sites, Torznab server
Korvane searches BitTorrent index web sites: every result page of the
chosen engines is fetched at once, and the hits are listed with their name,
size and magnet link, merged by info-hash. Engines are data files; the
built-in ones are in /usr/share/korvane/engines. korvane-search is the
command-line program, without Qt: it searches the sites or the local
library of earlier results, checks a torrent's swarm (its files, seeders
and leechers), sends magnet links to a torrent client (Transmission,
qBittorrent, aria2) and, with --serve, answers as a Torznab indexer for
media managers and qBittorrent, also as the systemd user unit
korvane-search.service. The desktop program is in the package korvane.
.
Korvane 搜索 BitTorrent 索引网站：同时抓取所选引擎的每一个结果页，
列出名称、大小和磁力链接，并按信息哈希合并。引擎是数据文件，
内置引擎在 /usr/share/korvane/engines。korvane-search 是不依赖 Qt
的命令行程序：搜索站点或以前结果的本地库，检查种子的蜂群（文件、
做种和下载人数），把磁力链接发送给下载客户端（Transmission、
qBittorrent、aria2），并可用 --serve 作为 Torznab 索引器为媒体管理程序和
qBittorrent 提供搜索，也可作为 systemd 用户单元 korvane-search.service
运行。桌面程序在软件包 korvane 中。]=])
# Sites are HTTPS; magnet links can go to these clients' daemons.
set(CPACK_DEBIAN_SEARCH_PACKAGE_RECOMMENDS "ca-certificates")
set(CPACK_DEBIAN_SEARCH_PACKAGE_SUGGESTS "transmission-daemon, qbittorrent-nox, aria2")

set(CPACK_DEBIAN_DESKTOP_DESCRIPTION [=[desktop program to search BitTorrent index sites and list magnet links
Korvane searches BitTorrent index web sites: type a keyword, pick one
engine or all of them, and every result page is fetched at once; the hits
are listed with their name, size and magnet link, merged by info-hash.
Every result found is kept in a local library that can be searched again
offline; a torrent's swarm can be checked for its files, seeders and
leechers; picked magnet links go to the desktop's torrent client or
straight to Transmission, qBittorrent or aria2. This package holds the Qt
desktop program; the command line, the Torznab server and the engines are
in korvane-search, on which it depends.
.
Korvane 搜索 BitTorrent 索引网站：输入关键词，选一个或全部引擎，
它同时抓取每一个结果页，列出名称、大小和磁力链接，并按信息哈希合并。
找到的每个结果都存入本地库，以后可离线再搜；可检查种子的蜂群（文件、
做种和下载人数）；选中的磁力链接交给桌面的种子客户端，或直接发送给
Transmission、qBittorrent 或 aria2。本软件包含有 Qt 桌面程序；
命令行程序、Torznab 服务和引擎在它所依赖的软件包 korvane-search 中。]=])
# What dpkg-shlibdeps cannot see: Qt loads its platform plugins at run time;
# the window is Chinese (Qt's own texts, a CJK font); sites are HTTPS.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS
    "qt6-translations-l10n, fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei, ca-certificates")
# 下载 hands magnet links to the torrent client the desktop has for them, or
# sends them to a client's daemon.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SUGGESTS
    "transmission-gtk | qbittorrent | deluge, transmission-daemon | qbittorrent-nox | aria2")

set(CPACK_DEBIAN_DEMO_DESCRIPTION [=[demo BitTorrent index sites on 127.0.0.1 for korvane
Korvane searches BitTorrent index web sites and merges the hits by
info-hash. korvane-demo-sites serves the result pages of the four built-in
engines on the loopback address, so that korvane and korvane-search can be
tried without the network (their option --host points an engine at it);
its options make pages that fail, break off or hang, to see how the
programs bear such sites. Both programs' --demo starts the same sites
within themselves.
.
Korvane 搜索 BitTorrent 索引网站并按信息哈希合并结果。korvane-demo-sites
在本机回环地址上提供四个内置引擎的结果页，不需要网络即可试用 korvane
和 korvane-search（用它们的 --host 选项把引擎指向它）；各选项可以制造
出错、中断或卡住的页，用来试验程序面对异常站点时的表现。两个程序的
--demo 选项在程序内部启动同样的站点。]=])
set(CPACK_DEBIAN_DEMO_PACKAGE_SUGGESTS "korvane-search | korvane")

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
