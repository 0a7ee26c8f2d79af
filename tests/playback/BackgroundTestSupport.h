#pragma once
#include "platform/ContentFolder.h"
#include "platform/TempFolder.h"
#include "playback/BackgroundHelper.h"
#include "playback/PictureFixtures.h"
#include "playback/VideoFixtures.h"
#include "playback/VideoTestSupport.h"

#include <filesystem>
#include <string>

// A content folder of the test's own with its "visual/" folder, put back
// afterwards.
class ClsContentFolderScope
{
public:
    ClsContentFolderScope() : kept(GetContentFolder())
    {
        std::filesystem::create_directories(folder.Path() + "visual");
        SetContentFolder(folder.Path());
    }
    ~ClsContentFolderScope() { SetContentFolder(kept); }
    ClsContentFolderScope(const ClsContentFolderScope&) = delete;
    ClsContentFolderScope& operator=(const ClsContentFolderScope&) = delete;

    std::string Visual(const std::string& name) const { return folder.Path() + "visual/" + name; }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Visual(name)); }

private:
    std::string kept;
    ClsTempFolder folder;
};

// A PNG of the RGB ramp fixture.
inline void WriteRampPng(const std::string& path, uint32_t width, uint32_t height)
{
    PngFixture png;
    png.width = width;
    png.height = height;
    png.colourType = 2; // PNG_COLOR_TYPE_RGB
    png.rows = RgbRamp(width, height);
    WritePng(path, png);
}

// A short clip at a rate the frame timer never reaches in a test: the test
// steps the frames itself.
inline VideoFixture SteppedClip()
{
    VideoFixture video;
    video.frameRate = handSteppedRate;
    video.frames = 4;
    return video;
}

// Counts the loader's ready calls.
class ClsReadyCounter : public ClsBackgroundHelperTarget
{
public:
    bool OnBackgroundReady() override
    {
        ++ready;
        return true;
    }
    int ready = 0;
};

inline ClsString Name(const std::string& text)
{
    return ClsString::FromText(text.c_str());
}
