# The Debian libraries each subsystem calls, one line each, so that a
# subsystem taking up a new library touches only this file.
find_package(Threads REQUIRED)
lumivox_link(platform Threads::Threads)
lumivox_use_package(platform sdl2)
# The desktop's scale, from its X resources.
lumivox_use_package(platform x11)
lumivox_use_package(platform libsystemd)
lumivox_use_package(foundation minizip)
lumivox_use_package(data sqlite3)
lumivox_use_package(net openssl)
lumivox_use_package(playback vorbisfile)
lumivox_use_package(playback libmpg123)
lumivox_use_package(playback samplerate)
lumivox_use_package(graphics freetype2)
lumivox_use_package(graphics libagg)
lumivox_use_package(playback libpng16)
lumivox_use_package(playback libjpeg)
lumivox_use_package(playback libtiff-4)
lumivox_use_package(playback vpx)
# libyuv and libwebm ship no pkg-config module.
lumivox_link(playback yuv webm)
lumivox_use_package(playback rubberband)
