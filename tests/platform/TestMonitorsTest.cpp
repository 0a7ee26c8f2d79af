#include "platform/TestMonitors.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

std::string Listed(const std::vector<ClsMonitor>& monitors)
{
    std::string text;
    for (const ClsMonitor& monitor : monitors)
        text += std::to_string(monitor.width) + "x" + std::to_string(monitor.height) + "@" +
                std::to_string(monitor.x) + "," + std::to_string(monitor.y) + (monitor.primary ? "*" : "") + " ";
    return text;
}

TEST(TestMonitorsTest, AListReadsWholeWithTheFirstAsPrimaryOrNotAtAll)
{
    const struct
    {
        const char* text;
        bool read;
        const char* monitors;
    } cases[] = {
        {"1280x720+0+0,1280x720+1280+0", true, "1280x720@0,0* 1280x720@1280,0 "},
        {"1920x1080+0+0", true, "1920x1080@0,0* "},
        {"800x600+0+0,1024x768-1024-10", true, "800x600@0,0* 1024x768@-1024,-10 "},
        {"", false, ""},
        {nullptr, false, ""},
        {"1280x720+0+0,", false, ""},
        {"1280x720", false, ""},
        {"1280x720+0", false, ""},
        {"1280*720+0+0", false, ""},
        {"0x720+0+0", false, ""},
        {"70000x720+0+0", false, ""},
        {"1280x720+0+0;1280x720+1280+0", false, ""},
        {"1280x720+0+0,1280x720+99999+0", false, ""},
        {"1280x720+0+-5", false, ""},
    };
    for (const auto& c : cases)
    {
        std::vector<ClsMonitor> monitors;
        EXPECT_EQ(ReadMonitorList(c.text, monitors), c.read) << (c.text ? c.text : "(unset)");
        EXPECT_EQ(Listed(monitors), c.monitors) << (c.text ? c.text : "(unset)");
    }
}

} // namespace
