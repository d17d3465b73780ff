# SPDX-License-Identifier: GPL-3.0-or-later
# The display codec and the icons: Qt's Core and Gui only, no QObjects.
add_library(runeshift_display STATIC
    ${CMAKE_CURRENT_LIST_DIR}/display_codec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/icons.cpp
)
target_include_directories(runeshift_display PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(runeshift_display PUBLIC runeshift_core Qt6::Gui PRIVATE runeshift_warnings)
set_target_properties(runeshift_display PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)

# The icon files for installation, drawn at build time by the same code the
# window uses.
add_executable(runeshift-icon-export ${CMAKE_CURRENT_LIST_DIR}/icon_export.cpp)
target_link_libraries(runeshift-icon-export PRIVATE runeshift_display runeshift_warnings)
set_target_properties(runeshift-icon-export PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)

set(RUNESHIFT_ICON_SIZES 16 32 48)
set(RUNESHIFT_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(RUNESHIFT_ICON_FILES ${RUNESHIFT_ICON_DIR}/runeshift.png)
foreach(size IN LISTS RUNESHIFT_ICON_SIZES)
    list(APPEND RUNESHIFT_ICON_FILES ${RUNESHIFT_ICON_DIR}/runeshift-${size}.png)
endforeach()
add_custom_command(
    OUTPUT ${RUNESHIFT_ICON_FILES}
    COMMAND runeshift-icon-export ${RUNESHIFT_ICON_DIR}
    DEPENDS runeshift-icon-export
    COMMENT "Drawing the application icons"
    VERBATIM)
add_custom_target(runeshift_icon_files ALL DEPENDS ${RUNESHIFT_ICON_FILES})

install(FILES ${PROJECT_SOURCE_DIR}/app/runeshift.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size IN LISTS RUNESHIFT_ICON_SIZES)
    install(FILES ${RUNESHIFT_ICON_DIR}/runeshift-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME runeshift.png)
endforeach()
# For desktops that look up Icon= outside the icon theme.
install(FILES ${RUNESHIFT_ICON_DIR}/runeshift.png DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps)
