# The raw sqlite3 C API, measured beside the recordset.
target_link_libraries(recordset_bench PRIVATE PkgConfig::sqlite3)
# The same writes on the raw sqlite3 C API, beside the change list's replay.
target_link_libraries(change_replay_bench PRIVATE PkgConfig::sqlite3)
# Plain libvorbisfile and libmpg123 loops beside the file sources, whose
# input the bench encodes with the playback tests' fixture encoder.
if(NOT TARGET PkgConfig::audio_encoders)
  pkg_check_modules(audio_encoders REQUIRED IMPORTED_TARGET GLOBAL vorbisenc vorbis ogg lame)
endif()
target_sources(audio_sources_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/playback/AudioEncoder.cpp)
target_include_directories(audio_sources_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(audio_sources_bench PRIVATE PkgConfig::audio_encoders)
# The sound test harness: test sources and the per-thread allocation counter.
target_link_libraries(audio_output_bench PRIVATE lumivox_test_support)
# pixman and cairo, measured beside the software surface.
pkg_check_modules(pixman_1 REQUIRED IMPORTED_TARGET pixman-1)
pkg_check_modules(cairo REQUIRED IMPORTED_TARGET cairo)
target_link_libraries(surface_bench PRIVATE PkgConfig::pixman_1 PkgConfig::cairo)
# Bare FreeType and cairo with FreeType, beside the font faces.
target_link_libraries(font_bench PRIVATE PkgConfig::cairo PkgConfig::freetype2)
# The bare picture libraries beside the picture loaders, on files the tests'
# own writers make.
pkg_check_modules(libturbojpeg REQUIRED IMPORTED_TARGET libturbojpeg)
target_sources(picture_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/playback/PictureFixtures.cpp)
target_include_directories(picture_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(picture_bench PRIVATE PkgConfig::libturbojpeg)
# The video decoder beside Debian's vpxdec (vpx-tools), on a clip the tests'
# own encoder and muxer make.
target_sources(video_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/playback/VideoFixtures.cpp
  ${CMAKE_SOURCE_DIR}/tests/playback/PictureFixtures.cpp)
target_include_directories(video_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
# The per-thread allocation counter, beside the display-list build.
target_link_libraries(view_draws_bench PRIVATE lumivox_test_support)
target_include_directories(view_draws_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
# cairo drawing the same lyric frame beside the display list.
target_link_libraries(display_list_bench PRIVATE PkgConfig::cairo PkgConfig::freetype2)
# The stretcher on its own, measured beside the pitch and tempo unit.
target_link_libraries(stretch_bench PRIVATE lumivox_test_support PkgConfig::rubberband)
# The same stretcher alone, its levels beside the unit's.
target_link_libraries(stretch_level_bench PRIVATE PkgConfig::rubberband)
# Bare FreeType advances beside the lyric page layout.
target_link_libraries(lyric_layout_bench PRIVATE PkgConfig::freetype2)
# The download manager beside curl --parallel on the network tests' local server.
target_sources(download_manager_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/net/DownloadFixtures.cpp)
target_link_libraries(download_manager_bench PRIVATE lumivox_test_net)
# The playing screen's player plays on the test support's memory output; the
# plain fill it is measured beside is the surface's own.
target_link_libraries(playing_screen_bench PRIVATE lumivox_test_support)
# The foundation tests' hostile key sets.
target_include_directories(plist_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_include_directories(json_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
