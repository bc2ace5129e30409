# The desktop program: the window shell, the embedded front end and icons, and their tests.
if(NOT VOR_BUILD_GUI)
    return()
endif()

# The front end: web/ builds into web/dist. When web/ is not there (or its packages are not
# installed and it was never built) a small page of our own is embedded instead.
set(VOR_WEB_DIR ${CMAKE_SOURCE_DIR}/web)
set(web_stamp ${CMAKE_CURRENT_BINARY_DIR}/web-build.stamp)
if(EXISTS ${VOR_WEB_DIR}/package.json AND EXISTS ${VOR_WEB_DIR}/node_modules)
    find_program(VOR_NPM npm REQUIRED)
    file(GLOB_RECURSE web_inputs CONFIGURE_DEPENDS
        ${VOR_WEB_DIR}/src/* ${VOR_WEB_DIR}/public/* ${VOR_WEB_DIR}/plugins/*)
    file(GLOB web_configs CONFIGURE_DEPENDS
        ${VOR_WEB_DIR}/index.html ${VOR_WEB_DIR}/package.json ${VOR_WEB_DIR}/package-lock.json
        ${VOR_WEB_DIR}/vite.config.* ${VOR_WEB_DIR}/tsconfig*.json)
    add_custom_command(OUTPUT ${web_stamp}
        COMMAND ${VOR_NPM} run build
        COMMAND ${CMAKE_COMMAND} -E touch ${web_stamp}
        WORKING_DIRECTORY ${VOR_WEB_DIR}
        DEPENDS ${web_inputs} ${web_configs}
        COMMENT "Building the web front end"
        USES_TERMINAL
        VERBATIM)
    set(VOR_DIST_DIR ${VOR_WEB_DIR}/dist)
    set(dist_depends ${web_stamp})
elseif(EXISTS ${VOR_WEB_DIR}/dist/index.html)
    message(STATUS "web/node_modules missing: embedding the existing web/dist")
    set(VOR_DIST_DIR ${VOR_WEB_DIR}/dist)
    file(GLOB_RECURSE dist_depends CONFIGURE_DEPENDS ${VOR_DIST_DIR}/*)
else()
    if(EXISTS ${VOR_WEB_DIR}/package.json)
        message(WARNING "web/ has no node_modules (run scripts/setup.sh): embedding the fallback page")
    endif()
    set(VOR_DIST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fallback)
    file(GLOB_RECURSE dist_depends CONFIGURE_DEPENDS ${VOR_DIST_DIR}/*)
endif()

vor_embed_folder(vorpane_dist ${VOR_DIST_DIR} vorpane_dist_assets DEPENDS ${dist_depends})
file(GLOB icon_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/icons/*.png)
vor_embed_folder(vorpane_icons ${CMAKE_CURRENT_SOURCE_DIR}/icons vorpane_icon_assets DEPENDS ${icon_files})

find_package(PkgConfig REQUIRED)
pkg_check_modules(VOR_DESKTOP_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
function(vorpane_desktop_shell_library name gtk_shell)
    add_library(${name} src/shell/run.cpp)
    target_link_libraries(${name}
        PUBLIC vorpane_desktop_lib ${gtk_shell}
        PRIVATE vorpane_dist vorpane_icons PkgConfig::VOR_DESKTOP_GLIB)
    vor_target(${name})
endfunction()
vorpane_desktop_shell_library(vorpane_desktop_shell vor_gtk_shell)

add_executable(vorpane_desktop src/main.cpp)
target_link_libraries(vorpane_desktop PRIVATE vorpane_desktop_shell)
vor_target(vorpane_desktop)

# Tests: the embedded table against its folder, the start-up failure, and the window under Xvfb
# (a test build of the same shell that runs a scenario script inside the page).
add_executable(vorpane_shell_probe tests/shell_probe.cpp tests/window_hooks.cpp)
pkg_check_modules(VOR_DESKTOP_GTK REQUIRED IMPORTED_TARGET gtk+-3.0 x11 xtst)
target_link_libraries(vorpane_shell_probe PRIVATE vorpane_desktop_shell PkgConfig::VOR_DESKTOP_GTK)
vor_target(vorpane_shell_probe)

vor_test(vorpane_shell_tests SERIAL
    SOURCES tests/shell_assets_test.cpp tests/shell_gui_test.cpp tests/assist_window_test.cpp
    LIBS vorpane_desktop_shell vorpane_dist vor_assist_testserver vor_private_keyring)
target_include_directories(vorpane_shell_tests PRIVATE ${CMAKE_SOURCE_DIR}/platform/gtk-shell/tests)
target_compile_definitions(vorpane_shell_tests PRIVATE
    VOR_DIST_DIR="${VOR_DIST_DIR}"
    VORPANE_DESKTOP="$<TARGET_FILE:vorpane_desktop>"
    VORPANE_SHELL_PROBE="$<TARGET_FILE:vorpane_shell_probe>"
    VOR_SECRET_PROBE="$<TARGET_FILE:vor-secret-probe>"
    VOR_ARTIFACT_DIR="${CMAKE_BINARY_DIR}/test-artifacts")
add_dependencies(vorpane_shell_tests vorpane_desktop vorpane_shell_probe vor-secret-probe)

# The automation test build (VOR_AUTOMATION): the product's configuration on the shell variant
# that WebKit's WebDriver may drive, and the end-to-end test that drives it under Xvfb.
if(VOR_AUTOMATION)
    vorpane_desktop_shell_library(vorpane_desktop_shell_automation vor_gtk_shell_automation)
    add_executable(vorpane_desktop_automation tests/automation_main.cpp tests/window_hooks.cpp)
    target_link_libraries(vorpane_desktop_automation
        PRIVATE vorpane_desktop_shell_automation PkgConfig::VOR_DESKTOP_GTK)
    vor_target(vorpane_desktop_automation)
    find_program(VOR_NODE node REQUIRED)
    add_test(NAME desktop.end_to_end
        COMMAND ${VOR_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/run.mjs
                $<TARGET_FILE:vorpane_desktop_automation> ${CMAKE_BINARY_DIR}/test-artifacts/e2e)
    set_tests_properties(desktop.end_to_end PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
endif()
