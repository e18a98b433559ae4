// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Cameras and capture cards as the Input panel offers them: the device list,
// each device's video modes with their labels, and the mode chosen when a
// list arrives. Everything the panel needs is here, so that it only draws.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "inputs/source.h"

namespace vdt {

struct CaptureDevice {
    std::string name;    // the driver's card name
    std::u16string link; // the stable path under /dev/v4l/by-id (or by-path) when there is one, else /dev/videoN
};

// One of a device's (pixel format, frame size, frame interval) combinations.
struct CaptureMode {
    int index = 0; // its place in the order the driver lists them; what InputChoice::mode holds
    int width = 0;
    int height = 0;
    double fps = 0; // 0 when the driver gives no frame interval
    std::string fourcc;
};

// The video capture devices under /dev, in the order of their numbers.
// Both listings take a moment and run as background tasks.
std::vector<CaptureDevice> listCaptureDevices();
std::vector<CaptureDevice> listCaptureDevicesIn(const std::string& deviceFolder);
std::vector<CaptureMode> listCaptureModes(const std::u16string& link);

// The pixel format's four characters, ending at the first zero byte, each
// other byte outside 0x20 to 0x7E shown as "?"; YUYV is shown as "YUY2".
std::string fourccText(uint32_t pixelFormat);

// "1920 x 1080   30 fps   NV12"
std::string modeLabel(const CaptureMode& mode);

// The position in `modes` of the one to offer first: the largest picture up
// to 1080 lines, then the highest rate, then NV12; taller modes only when
// nothing else is offered. 0 for an empty list.
int defaultMode(const std::vector<CaptureMode>& modes);

// Whether two paths name one device: the same path, or links to the same node.
bool sameCaptureDevice(const std::string& path, const std::string& other);

std::u16string utf16FromUtf8(const std::string& text);
std::string utf8FromUtf16(const std::u16string& text);

// The state behind the panel's device and mode choosers. Lives on the
// operator's thread; it starts the first device list when made, and `poll`
// is called once per operator frame.
class CaptureChooser {
public:
    using DeviceLister = std::function<std::vector<CaptureDevice>()>;
    using ModeLister = std::function<std::vector<CaptureMode>(const std::u16string&)>;

    explicit CaptureChooser(DeviceLister devices = listCaptureDevices, ModeLister modes = listCaptureModes);

    // Starts a new device list task ("Refresh list").
    void refresh();
    // Takes the lists of finished tasks.
    void poll();
    void chooseDevice(int position);
    void chooseMode(int position);

    bool listingDevices() const { return deviceTask.valid(); }
    bool readingModes() const { return modeTask.valid(); }
    const std::vector<CaptureDevice>& devices() const { return deviceList; }
    const std::vector<CaptureMode>& modes() const { return modeList; }
    int chosenDevice() const { return device; } // -1 for none
    int chosenMode() const { return mode; }

    // The closed texts of the two combos, and their entries made unique with "##" and the position.
    std::string deviceText() const;
    std::string modeText() const;
    std::vector<std::string> deviceEntries() const;
    std::vector<std::string> modeEntries() const;

    bool canConnect() const { return device >= 0 && !modeList.empty(); }
    // What "Connect" hands to startInput.
    InputChoice connectChoice() const;

private:
    DeviceLister listDevices;
    ModeLister listModes;
    std::future<std::vector<CaptureDevice>> deviceTask;
    std::future<std::vector<CaptureMode>> modeTask;
    std::u16string modeTaskLink;
    std::vector<CaptureDevice> deviceList;
    std::vector<CaptureMode> modeList;
    int device = -1;
    int mode = 0;
};

} // namespace vdt
