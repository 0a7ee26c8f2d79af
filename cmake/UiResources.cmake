# The UI resource folder of the build tree: share/lumivox/ui/ at the top of
# the build folder, found by the program beside it and by the test and
# benchmark programs one folder below. Debian's font files are linked in
# under the names the theme uses (a font package installed later needs no new
# configure run); our own icon font is copied, so that an installed tree
# holds it and not a link into the sources.
set(LUMIVOX_UI_FOLDER ${CMAKE_BINARY_DIR}/share/lumivox/ui)
set(lumivox_ui_links
  "inter-regular.ttf=/usr/share/fonts/opentype/inter/Inter-Regular.otf"
  "inter-bold.ttf=/usr/share/fonts/opentype/inter/Inter-Bold.otf"
  "material_icons.ttf=/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf")
file(MAKE_DIRECTORY ${LUMIVOX_UI_FOLDER})
foreach(entry IN LISTS lumivox_ui_links)
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 name)
  list(GET pair 1 target)
  if(NOT EXISTS ${target})
    message(WARNING "${target} is missing (scripts/install-deps.sh installs it): text in ${name} will not show")
  endif()
  file(CREATE_LINK ${target} ${LUMIVOX_UI_FOLDER}/${name} SYMBOLIC)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/resources/ui/faticons_normal.ttf ${LUMIVOX_UI_FOLDER}/faticons_normal.ttf COPYONLY)

if(TARGET lumivox)
  install(TARGETS lumivox RUNTIME DESTINATION bin)
  install(DIRECTORY ${LUMIVOX_UI_FOLDER} DESTINATION share/lumivox)
  # Where desktops find the launcher and its icon, the word mark the program
  # draws (a test keeps the picture equal to the drawing).
  install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/lumivox.desktop DESTINATION share/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/lumivox.png DESTINATION share/icons/hicolor/256x256/apps)
endif()

# The tab icons, drawn by resources/ui/make_tab_icons.py and copied like the icon font.
file(GLOB lumivox_ui_pictures CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/ui/*.png)
foreach(picture IN LISTS lumivox_ui_pictures)
  configure_file(${picture} ${LUMIVOX_UI_FOLDER} COPYONLY)
endforeach()
