# SPDX-License-Identifier: GPL-3.0-or-later
# The display codec and the icons: Qt's Core and Gui only, no QObjects.
add_library(runeshift_display STATIC
    ${CMAKE_CURRENT_LIST_DIR}/display_codec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/icons.cpp
)
target_include_directories(runeshift_display PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(runeshift_display PUBLIC runeshift_core Qt6::Gui PRIVATE runeshift_warnings)
set_target_properties(runeshift_display PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)

# The application icon: SVG sources in data/icons, rendered to PNG at build
# time. The window takes the PNGs as resources, so it needs no SVG support
# at run time; the desktop gets the PNGs and the scalable SVG installed.
find_program(RUNESHIFT_RSVG_CONVERT rsvg-convert)
if(NOT RUNESHIFT_RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert renders the application icon: install librsvg2-bin "
                        "(scripts/setup-debian.sh does)")
endif()
set(RUNESHIFT_ICON_SOURCE ${PROJECT_SOURCE_DIR}/data/icons/hicolor/scalable/apps/runeshift.svg)
set(RUNESHIFT_SMALL_ICON_SOURCE ${PROJECT_SOURCE_DIR}/data/icons/runeshift-16.svg)
# The same sizes as kApplicationIconSizes in icons.hpp.
set(RUNESHIFT_ICON_SIZES 16 32 48 64 128)
set(RUNESHIFT_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(RUNESHIFT_ICON_FILES)
foreach(size IN LISTS RUNESHIFT_ICON_SIZES)
    set(source ${RUNESHIFT_ICON_SOURCE})
    if(size EQUAL 16)
        set(source ${RUNESHIFT_SMALL_ICON_SOURCE})
    endif()
    set(png ${RUNESHIFT_ICON_DIR}/runeshift-${size}.png)
    add_custom_command(
        OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${RUNESHIFT_ICON_DIR}
        COMMAND ${RUNESHIFT_RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${source}
        DEPENDS ${source}
        COMMENT "Rendering the ${size}-pixel application icon"
        VERBATIM)
    list(APPEND RUNESHIFT_ICON_FILES ${png})
endforeach()
qt_add_resources(runeshift_display runeshift_icons
    PREFIX /icons
    BASE ${RUNESHIFT_ICON_DIR}
    FILES ${RUNESHIFT_ICON_FILES})

foreach(size IN LISTS RUNESHIFT_ICON_SIZES)
    install(FILES ${RUNESHIFT_ICON_DIR}/runeshift-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME runeshift.png)
endforeach()
install(FILES ${RUNESHIFT_ICON_SOURCE} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
