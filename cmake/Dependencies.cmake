# The Debian libraries each subsystem calls, one line each, so that a
# subsystem taking up a new library touches only this file.
find_package(Threads REQUIRED)
lumivox_link(platform Threads::Threads)
lumivox_use_package(platform sdl2)
lumivox_use_package(foundation minizip)
lumivox_use_package(data sqlite3)
lumivox_use_package(net openssl)
