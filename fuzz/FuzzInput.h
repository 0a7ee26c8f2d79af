#pragma once
// The picture and video readers take a path, so every input passes through a
// file of this process's own.
#include "foundation/String.h"
#include "playback/PictureFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

// The files of this process, removed when the fuzzer exits: a run makes
// millions of inputs, each written over the last of its name.
struct FuzzInputFiles
{
    ~FuzzInputFiles()
    {
        for (const std::string& path : paths)
            std::remove(path.c_str());
    }
    std::set<std::string> paths;
};

inline ClsString FuzzInputFile(const uint8_t* data, size_t size, const char* name)
{
    static FuzzInputFiles files;
    ClsString path;
    path.Format("%s/lumivox-fuzz-%d-%s", std::filesystem::temp_directory_path().c_str(), int(getpid()), name);
    files.paths.insert(path.CStr());
    std::FILE* file = std::fopen(path.CStr(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) __builtin_trap();
    return path;
}

// A picture that loads saves as a JPEG that loads again at the same size.
template <class Load> int FuzzPicture(const uint8_t* data, size_t size, const char* name, Load load)
{
    ClsSurface picture;
    if (!load(FuzzInputFile(data, size, name), picture)) return 0;
    const ClsString copy = FuzzInputFile(nullptr, 0, "copy.jpg");
    ClsSurface reloaded;
    if (!SaveJpegImage(copy, picture) || !LoadJpegImage(copy, reloaded) || reloaded.right != picture.right ||
        reloaded.bottom != picture.bottom)
        __builtin_trap();
    return 0;
}
