# Installing into a prefix (cmake --install build --prefix P) and the Debian package built from
# that install (cpack -G DEB, see scripts/package.sh). The layout is fixed: the program finds its
# assets in ../share/ornalis2 relative to its bin folder, so these paths are not configurable.

install(TARGETS ornalis2 RUNTIME DESTINATION bin)
install(FILES ${ORN_BIN}/Graphics.paq ${ORN_BIN}/Sound.paq DESTINATION share/ornalis2)
install(DIRECTORY ${ORN_BIN}/pix DESTINATION share/ornalis2 FILES_MATCHING PATTERN "*.png")
install(FILES ${CMAKE_SOURCE_DIR}/dist/ornalis2.desktop DESTINATION share/applications)

# The manual page carries the project's version.
configure_file(${CMAKE_SOURCE_DIR}/dist/ornalis2.6.in ${CMAKE_BINARY_DIR}/dist/ornalis2.6 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dist/ornalis2.6 DESTINATION share/man/man6)

# The icon is a picture the program grows itself: rendered on the headless backend, then shrunk,
# brightened and rounded by our own tool. It is made as the last step of building the program,
# so that any build of the program has it: the window shows it (icon.png among the assets), and
# an install after building the program alone finds every file it copies. A sanitizer build
# skips it, since running the instrumented program at build time would only add leak reports to
# the build; its window goes without an icon.
if(NOT ORN_SANITIZE)
  set(ORN_ICON_RECIPE "101,202,303,404,200000,0" CACHE STRING "Saved line the icon is grown from")
  set(ORN_ICON_SIZES 48 128 256)
  set(icon_dir ${CMAKE_BINARY_DIR}/icons)
  add_executable(make_icon ${CMAKE_SOURCE_DIR}/tools/make_icon.cpp)
  target_link_libraries(make_icon PRIVATE PNG::PNG)
  target_compile_options(make_icon PRIVATE -O2)
  add_dependencies(ornalis2 make_icon)
  set(icon_files)
  foreach(size ${ORN_ICON_SIZES})
    list(APPEND icon_files ${icon_dir}/${size}/ornalis2.png)
  endforeach()
  add_custom_command(TARGET ornalis2 POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}
    COMMAND $<TARGET_FILE:ornalis2> --render ${ORN_ICON_RECIPE} --out ${icon_dir}/grown.png --size 512 512
    COMMAND $<TARGET_FILE:make_icon> ${icon_dir}/grown.png ${icon_dir} ${ORN_ICON_SIZES}
    COMMAND ${CMAKE_COMMAND} -E copy ${icon_dir}/128/ornalis2.png ${ORN_BIN}/icon.png
    BYPRODUCTS ${icon_dir}/grown.png ${icon_files} ${ORN_BIN}/icon.png
    COMMENT "Growing the icons"
    VERBATIM)
  foreach(size ${ORN_ICON_SIZES})
    install(FILES ${icon_dir}/${size}/ornalis2.png DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${ORN_BIN}/icon.png DESTINATION share/ornalis2)
endif()

# Documents a Debian package carries: the copyright and a compressed changelog.
install(FILES ${CMAKE_SOURCE_DIR}/dist/copyright DESTINATION share/doc/ornalis2)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ornalis2)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Ornalis developers <dev@ornalis.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "generative art grown from short recipes of seeds")
# The long description; CPack puts the summary above it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Ornalis 2 grows each picture from a short recipe of seeds into up to
16,777,216 tinted, rotated and scaled sprites and frames it by itself.
Pictures can be saved as recipes, browsed in a gallery and rendered to
PNG files from the command line.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://ornalis.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Debian wants manual pages and changelogs gzipped; the plain install keeps them as they are.
configure_file(${CMAKE_SOURCE_DIR}/cmake/deb_compress.cmake.in ${CMAKE_BINARY_DIR}/dist/deb_compress.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/dist/deb_compress.cmake)
include(CPack)
