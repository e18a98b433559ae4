// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "inputs/capture_devices.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "inputs/v4l2_device.h"

namespace vdt {

namespace fs = std::filesystem;

namespace v4l2 {

// Repeats a request that a signal interrupted, so EINTR never reaches a caller. On other failures
// errno stays as ioctl left it, and callers build their messages from it.
int control(int fd, unsigned long request, void* argument) {
    int result;
    do
        result = ioctl(fd, request, argument);
    while (result < 0 && errno == EINTR);
    return result;
}

namespace {

// Returns a descriptor the caller must close, or -1 with errno saying why. A node that opens but
// is no streaming capture device gives ENODEV, set after close() so that close() cannot overwrite
// it. O_NONBLOCK makes a later VIDIOC_DQBUF return EAGAIN instead of waiting.
int openCaptureNamed(const std::string& path, std::string* card) {
    int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    v4l2_capability capability{};
    if (control(fd, VIDIOC_QUERYCAP, &capability) < 0) {
        close(fd);
        errno = ENODEV;
        return -1;
    }
    // `capabilities` describes the whole physical device, `device_caps` only the node that was
    // opened. Preferring the latter rejects a node that captures nothing itself although a sibling
    // node does.
    uint32_t caps = capability.capabilities & V4L2_CAP_DEVICE_CAPS ? capability.device_caps : capability.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) {
        close(fd);
        errno = ENODEV;
        return -1;
    }
    if (card)
        *card = std::string(reinterpret_cast<const char*>(capability.card),
                            strnlen(reinterpret_cast<const char*>(capability.card), sizeof capability.card));
    return fd;
}

// Appends one mode for each frame interval of this size. `index` is shared by all calls of one
// readModes pass, so it numbers modes across formats and sizes.
void addSize(int fd, uint32_t pixelFormat, uint32_t width, uint32_t height, std::vector<DeviceMode>& modes,
             int& index) {
    // The place is used up even when an empty size is skipped, so the numbers follow the driver's
    // order and can differ from positions in `modes`. An interval is seconds per frame, so the
    // rate is its inverse: 1001/30000 gives 29.97 fps.
    auto add = [&](uint32_t numerator, uint32_t denominator) {
        int place = index++;
        if (width == 0 || height == 0)
            return;
        DeviceMode mode;
        mode.mode = {place, int(width), int(height), numerator == 0 ? 0.0 : double(denominator) / numerator,
                     fourccText(pixelFormat)};
        mode.pixelFormat = pixelFormat;
        mode.intervalNumerator = numerator;
        mode.intervalDenominator = denominator;
        modes.push_back(mode);
    };
    v4l2_frmivalenum interval{};
    interval.pixel_format = pixelFormat;
    interval.width = width;
    interval.height = height;
    for (interval.index = 0; control(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; interval.index++) {
        // A range of intervals arrives as a single entry. Only its shortest interval, the highest
        // rate, becomes a mode.
        if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE) {
            add(interval.stepwise.min.numerator, interval.stepwise.min.denominator);
            return;
        }
        add(interval.discrete.numerator, interval.discrete.denominator);
    }
    // The driver listed no interval for this size. The mode is still offered, with a rate of 0 and
    // a numerator of 0, which tells the capture code not to request a rate.
    if (interval.index == 0)
        add(0, 0);
}

} // namespace

int openCapture(const std::string& path) {
    return openCaptureNamed(path, nullptr);
}

// Walks formats, then sizes, then intervals, each until the driver refuses the next index. Listing
// and capturing both use this walk, which is what makes a mode's index mean the same in both.
std::vector<DeviceMode> readModes(int fd) {
    std::vector<DeviceMode> modes;
    int index = 0;
    v4l2_fmtdesc format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (format.index = 0; control(fd, VIDIOC_ENUM_FMT, &format) == 0; format.index++) {
        v4l2_frmsizeenum size{};
        size.pixel_format = format.pixelformat;
        for (size.index = 0; control(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; size.index++) {
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                addSize(fd, format.pixelformat, size.discrete.width, size.discrete.height, modes, index);
                continue;
            }
            // A stepwise or continuous size is one entry covering a range. Its largest and
            // smallest sizes stand for it, the smallest only when it differs, and the loop then
            // ends.
            auto& range = size.stepwise;
            addSize(fd, format.pixelformat, range.max_width, range.max_height, modes, index);
            if (range.min_width != range.max_width || range.min_height != range.max_height)
                addSize(fd, format.pixelformat, range.min_width, range.min_height, modes, index);
            break;
        }
    }
    return modes;
}

// Finds a link that resolves to the same node as `devicePath`, looking in by-id before by-path.
// The path comes back unchanged when it cannot be resolved or nothing links to it.
std::string stableLink(const std::string& deviceFolder, const std::string& devicePath) {
    std::error_code error;
    fs::path target = fs::canonical(devicePath, error);
    if (error)
        return devicePath;
    for (const char* kind : {"by-id", "by-path"}) {
        std::vector<fs::path> links;
        for (auto& entry : fs::directory_iterator(fs::path(deviceFolder) / "v4l" / kind, error)) {
            std::error_code unreadable;
            if (entry.is_symlink(unreadable) && fs::canonical(entry.path(), unreadable) == target)
                links.push_back(entry.path());
        }
        // Directory order is unspecified, so the alphabetically first of several links is taken to
        // get the same answer each time.
        if (!links.empty())
            return std::min_element(links.begin(), links.end())->string();
    }
    return devicePath;
}

} // namespace v4l2

namespace {

// Gives 10 for "video10", and -1 for "video" alone or for a name with anything but digits after
// it.
int videoNumber(const std::string& name) {
    if (name.size() <= 5 || name.compare(0, 5, "video") != 0 ||
        !std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::atoi(name.c_str() + 5);
}

} // namespace

std::vector<CaptureDevice> listCaptureDevicesIn(const std::string& deviceFolder) {
    std::vector<std::pair<int, fs::path>> candidates;
    std::error_code error;
    for (auto& entry : fs::directory_iterator(deviceFolder, error))
        if (int number = videoNumber(entry.path().filename().string()); number >= 0)
            candidates.push_back({number, entry.path()});
    // Sorting by the number puts video2 before video10, which sorting by name would not.
    std::sort(candidates.begin(), candidates.end());
    std::vector<CaptureDevice> devices;
    for (auto& [number, path] : candidates) {
        std::string card;
        int fd = v4l2::openCaptureNamed(path.string(), &card);
        // Nodes that cannot be opened, or that do not both capture and stream, are left out of the
        // list.
        if (fd < 0)
            continue;
        close(fd);
        devices.push_back({card, utf16FromUtf8(v4l2::stableLink(deviceFolder, path.string()))});
    }
    return devices;
}

std::vector<CaptureDevice> listCaptureDevices() {
    return listCaptureDevicesIn("/dev");
}

// Opens the device just long enough to read its modes. An empty list can mean a failed open as
// well as a device without modes.
std::vector<CaptureMode> listCaptureModes(const std::u16string& link) {
    int fd = v4l2::openCapture(utf8FromUtf16(link));
    if (fd < 0)
        return {};
    std::vector<CaptureMode> modes;
    for (auto& found : v4l2::readModes(fd))
        modes.push_back(found.mode);
    close(fd);
    return modes;
}

std::string fourccText(uint32_t pixelFormat) {
    if (pixelFormat == V4L2_PIX_FMT_YUYV)
        return "YUY2";
    std::string text;
    for (int i = 0; i < 4; i++) {
        // The first character sits in the lowest byte, so the shifts 0, 8, 16 and 24 read the code
        // in written order.
        auto byte = uint8_t(pixelFormat >> (8 * i));
        if (byte == 0)
            break;
        text += byte >= 0x20 && byte <= 0x7E ? char(byte) : '?';
    }
    return text;
}

std::string modeLabel(const CaptureMode& mode) {
    char text[128];
    std::snprintf(text, sizeof text, "%d x %d   %.4g fps   %s", mode.width, mode.height, mode.fps, mode.fourcc.c_str());
    return text;
}

int defaultMode(const std::vector<CaptureMode>& modes) {
    auto score = [](const CaptureMode& m) {
        // Area times 1000 outweighs ordinary frame rates, so size decides first: 1920 x 1080 at 60
        // fps scores 2073600060, and NV12 adds 0.5. Modes above 1080 lines count as an area of 1,
        // so among them rate decides, not size.
        double size = m.height > 1080 ? 1 : double(m.width) * m.height;
        return size * 1000 + m.fps + (m.fourcc == "NV12" ? 0.5 : 0);
    };
    int chosen = 0;
    // The strict comparison keeps the earlier of two equal modes.
    for (int i = 1; i < int(modes.size()); i++)
        if (score(modes[i]) > score(modes[chosen]))
            chosen = i;
    return chosen;
}

// Equal text is enough even if the device is gone. Otherwise both paths must resolve, and an error
// counts as different.
bool sameCaptureDevice(const std::string& path, const std::string& other) {
    std::error_code error;
    return path == other || (fs::equivalent(path, other, error) && !error);
}

// Malformed input never fails: each byte that starts no valid sequence becomes U+FFFD and decoding
// resumes at the next byte.
std::u16string utf16FromUtf8(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        auto byte = uint8_t(text[i]);
        // The lead byte's top bits give the sequence length. 0 marks a byte that cannot start one,
        // such as a stray continuation byte.
        int length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
        uint32_t code = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
        bool valid = length > 0 && i + length <= text.size();
        for (int k = 1; valid && k < length; k++) {
            auto next = uint8_t(text[i + k]);
            valid = (next >> 6) == 2;
            code = (code << 6) | (next & 0x3F);
        }
        // The smallest code each length may carry, indexed by length. It rejects overlong forms:
        // C0 80 decodes to 0, below the 0x80 that two bytes require.
        static const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!valid || code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out += char16_t(0xFFFD);
            i++;
            continue;
        }
        // Codes past U+FFFF need a surrogate pair: U+1F600 leaves 0xF600 after the subtraction,
        // giving D83D and DE00.
        if (code >= 0x10000) {
            out += char16_t(0xD800 + ((code - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += char16_t(code);
        }
        i += length;
    }
    return out;
}

std::string utf8FromUtf16(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        uint32_t code = text[i];
        // A high surrogate followed by a low one is joined, and `++i` consumes the second unit. An
        // unpaired surrogate becomes U+FFFD, since UTF-8 has no form for it.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (code >= 0xD800 && code <= 0xDFFF)
            code = 0xFFFD;
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }
    return out;
}

namespace {

// A zero wait only asks for the state, so the caller's thread is not held up. valid() must come
// first, because waiting on an empty future is undefined.
template <class T> bool finished(const std::future<T>& task) {
    return task.valid() && task.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace

CaptureChooser::CaptureChooser(DeviceLister devices, ModeLister modes)
    : listDevices(std::move(devices)), listModes(std::move(modes)) {
    refresh();
}

// Does nothing while a listing is pending. The future stays valid until poll() takes its result,
// so a finished but uncollected list also counts as pending.
void CaptureChooser::refresh() {
    if (!deviceTask.valid())
        deviceTask = std::async(std::launch::async, listDevices);
}

void CaptureChooser::poll() {
    // Positions refer to the old list, so a new one clears the choice. Doing this before the mode
    // task is looked at means modes that finish in the same call are dropped too.
    if (finished(deviceTask)) {
        deviceList = deviceTask.get();
        device = -1;
        modeList.clear();
        mode = 0;
    }
    if (finished(modeTask)) {
        auto modes = modeTask.get();
        // A list for a device that is no longer chosen is dropped.
        if (device >= 0 && deviceList[device].link == modeTaskLink) {
            modeList = std::move(modes);
            mode = defaultMode(modeList);
        }
    }
}

// Clearing the modes keeps canConnect() false until poll() delivers this device's list. The link
// is remembered so that poll() can match the result to the device.
void CaptureChooser::chooseDevice(int position) {
    if (position < 0 || position >= int(deviceList.size()))
        return;
    device = position;
    modeList.clear();
    mode = 0;
    modeTaskLink = deviceList[position].link;
    modeTask = std::async(std::launch::async, listModes, modeTaskLink);
}

void CaptureChooser::chooseMode(int position) {
    if (position >= 0 && position < int(modeList.size()))
        mode = position;
}

// A chosen device keeps showing during a refresh, because the choice is only cleared when the new
// list arrives.
std::string CaptureChooser::deviceText() const {
    if (device >= 0)
        return deviceList[device].name;
    if (listingDevices())
        return "Looking for devices";
    return deviceList.empty() ? "No devices found" : "Choose a device";
}

// `mode` is a valid position whenever the list is not empty: poll() sets it through defaultMode
// and chooseMode checks its range.
std::string CaptureChooser::modeText() const {
    if (!modeList.empty())
        return modeLabel(modeList[mode]);
    return readingModes() ? "Reading video modes" : "No video modes available";
}

// The position keeps two devices with the same name apart, as in "Camera##0" and "Camera##1".
std::vector<std::string> CaptureChooser::deviceEntries() const {
    std::vector<std::string> entries;
    for (size_t i = 0; i < deviceList.size(); i++)
        entries.push_back(deviceList[i].name + "##" + std::to_string(i));
    return entries;
}

std::vector<std::string> CaptureChooser::modeEntries() const {
    std::vector<std::string> entries;
    for (size_t i = 0; i < modeList.size(); i++)
        entries.push_back(modeLabel(modeList[i]) + "##" + std::to_string(i));
    return entries;
}

// Passes on the mode's driver index rather than its position in the list, because the capture side
// searches by that index. Without a device and a mode the result is a default InputChoice.
InputChoice CaptureChooser::connectChoice() const {
    if (!canConnect())
        return {};
    const CaptureDevice& chosen = deviceList[device];
    return {InputKind::Device, chosen.name, utf8FromUtf16(chosen.link), modeList[mode].index};
}

} // namespace vdt
