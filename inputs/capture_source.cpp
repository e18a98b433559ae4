// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "inputs/capture_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include "inputs/capture_convert.h"
#include "inputs/capture_devices.h"
#include "inputs/v4l2_device.h"

namespace vdt {

namespace {

// Reads errno, so it has to be called before anything else can change it.
std::string systemError(const char* step) {
    return std::string(step) + ": " + std::strerror(errno);
}

const char* const cannotOpen =
    "Could not open this device. Another program may be using it, or you may not have permission to use it.";
const char* const refusedMode = "This device refused the selected video mode.";
const char* const unsupportedFormat = "This video format is not supported yet. Pick another mode.";
const char* const fieldsApart =
    "This mode sends the two fields of each picture apart, which is not supported yet. Pick "
    "another mode.";
const char* const stoppedSending = "The device stopped sending video. Check the cable, then connect again.";

// How long one wait for a picture lasts before the stop flag is looked at again.
constexpr int pollMs = 100;

// The driver's buffers, mapped into this process while the device streams.
class MappedBuffers {
public:
    // The descriptor is borrowed. It must stay open until the destructor has run, which holds
    // because run() closes it only after stream() has returned.
    explicit MappedBuffers(int fd) : fd(fd) {}
    ~MappedBuffers() {
        // The order matters: streaming stops first so the driver no longer fills the memory, then
        // the mappings go, and last a request for zero buffers frees them. Some drivers refuse
        // that request while buffers are still mapped.
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        v4l2::control(fd, VIDIOC_STREAMOFF, &type);
        for (auto& b : buffers)
            munmap(const_cast<uint8_t*>(b.start), b.length);
        v4l2_requestbuffers none{};
        none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        none.memory = V4L2_MEMORY_MMAP;
        v4l2::control(fd, VIDIOC_REQBUFS, &none);
    }

    // Maps and queues `count` buffers; false on any failure.
    bool map(uint32_t count) {
        for (uint32_t i = 0; i < count; i++) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            // Fills in the length and the offset that mmap needs to select this buffer.
            if (v4l2::control(fd, VIDIOC_QUERYBUF, &buffer) < 0)
                return false;
            void* start = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buffer.m.offset);
            if (start == MAP_FAILED)
                return false;
            // Recorded before queueing, so the destructor unmaps this buffer even if VIDIOC_QBUF
            // fails.
            buffers.push_back({static_cast<const uint8_t*>(start), buffer.length});
            if (v4l2::control(fd, VIDIOC_QBUF, &buffer) < 0)
                return false;
        }
        return true;
    }

    struct Mapping {
        const uint8_t* start;
        size_t length;
    };
    // Null for an index outside the mapped buffers. The pointers stay good while streaming because
    // the vector grows only in map().
    const Mapping* find(uint32_t index) const { return index < buffers.size() ? &buffers[index] : nullptr; }

private:
    int fd;
    std::vector<Mapping> buffers;
};

} // namespace

// The thread starts in the body, once the members it reads are initialised. It uses `sink` until
// the destructor joins it, so the slot must outlive this object.
CaptureSource::CaptureSource(std::u16string link, int mode, FrameSlot* sink)
    : sink(sink), link(std::move(link)), modeIndex(mode) {
    thread = std::thread([this] { run(); });
}

// The capture loop sees the flag after at most one poll timeout plus the picture in hand. The flag
// is not looked at during setup, so join() also waits for that to end.
CaptureSource::~CaptureSource() {
    stop.store(true);
    thread.join();
}

// Owns the descriptor, so every early return in stream() still leads to the one close().
void CaptureSource::run() {
    int fd = v4l2::openCapture(utf8FromUtf16(link));
    if (fd < 0) {
        status.fail("Opening " + utf8FromUtf16(link) + ": " + std::strerror(errno), cannotOpen);
        return;
    }
    stream(fd);
    close(fd);
}

void CaptureSource::stream(int fd) {
    // Only the mode's index was handed over, so the list is read again to recover its pixel format
    // and exact interval.
    auto modes = v4l2::readModes(fd);
    auto mode = std::find_if(modes.begin(), modes.end(), [&](auto& m) { return m.mode.index == modeIndex; });
    if (mode == modes.end()) {
        status.fail("The device no longer lists mode " + std::to_string(modeIndex), refusedMode);
        return;
    }
    // VIDIOC_S_FMT is a negotiation: the driver writes back what it will really send. Another size
    // is accepted, and another pixel format is refused below.
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = uint32_t(mode->mode.width);
    format.fmt.pix.height = uint32_t(mode->mode.height);
    format.fmt.pix.pixelformat = mode->pixelFormat;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    if (v4l2::control(fd, VIDIOC_S_FMT, &format) < 0) {
        status.fail(systemError("VIDIOC_S_FMT"),
                    errno == EBUSY ? cannotOpen : refusedMode); // busy: another program streams from it
        return;
    }
    if (format.fmt.pix.pixelformat != mode->pixelFormat) {
        status.fail("The device chose another pixel format", refusedMode);
        return;
    }
    if (mode->intervalNumerator != 0) {
        v4l2_streamparm rate{};
        rate.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // The time per frame is a fraction of a second, so 1/30 asks for 30 fps.
        rate.parm.capture.timeperframe = {mode->intervalNumerator, mode->intervalDenominator};
        v4l2::control(fd, VIDIOC_S_PARM, &rate); // some drivers have one fixed rate
    }
    // From here on the driver's answer counts, not the chosen mode: size, row pitch and fields all
    // come from it.
    const v4l2_pix_format& picture = format.fmt.pix;
    v4l2_std_id standard = 0;
    if (picture.field == V4L2_FIELD_INTERLACED && v4l2::control(fd, VIDIOC_G_STD, &standard) < 0)
        standard = 0; // the device has no analogue standard
    DeviceFields fields = deviceFields(picture.field, standard, int(picture.height));
    if (fields.apart) {
        status.fail("The device sends each field in a buffer of its own (V4L2_FIELD_ALTERNATE)", fieldsApart);
        return;
    }
    int width = int(picture.width), height = int(picture.height), pitch = int(picture.bytesperline);
    // Set for the two layouts that are copied as they are. Otherwise it stays empty and a
    // converter is required, so the loop can rely on having one or the other.
    std::optional<PixelFormat> direct;
    if (picture.pixelformat == V4L2_PIX_FMT_NV12)
        direct = PixelFormat::NV12;
    else if (picture.pixelformat == V4L2_PIX_FMT_YUYV)
        direct = PixelFormat::YUY2;
    std::unique_ptr<CaptureConverter> converter;
    if (!direct && !(converter = CaptureConverter::make(picture.pixelformat, width, height, pitch))) {
        status.fail("No converter for pixel format " + fourccText(picture.pixelformat), unsupportedFormat);
        return;
    }
    bool extended = picture.priv == V4L2_PIX_FMT_PRIV_MAGIC; // the encoding and range fields are filled in
    // Without the marker those two fields may hold anything, so 0, the V4L2 default value, is
    // passed for both.
    DeviceColour colour =
        deviceColour(picture.colorspace, extended ? picture.ycbcr_enc : 0, extended ? picture.quantization : 0, height);

    // Four is only a request. The driver writes back the count it granted, and that is the number
    // mapped.
    v4l2_requestbuffers request{};
    request.count = 4;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (v4l2::control(fd, VIDIOC_REQBUFS, &request) < 0) {
        status.fail(systemError("VIDIOC_REQBUFS"), errno == EBUSY ? cannotOpen : refusedMode);
        return;
    }
    if (request.count == 0) {
        status.fail("The device gave no buffers", refusedMode);
        return;
    }
    // Created after the buffers are granted, so each way out from here stops the stream and
    // releases them. They are queued before VIDIOC_STREAMON so that the driver has somewhere to
    // write.
    MappedBuffers buffers(fd);
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (!buffers.map(request.count) || v4l2::control(fd, VIDIOC_STREAMON, &type) < 0) {
        status.fail(systemError("Mapping or starting the buffers"), refusedMode);
        return;
    }

    while (!stop.load()) {
        pollfd waiting{fd, POLLIN, 0};
        int ready = poll(&waiting, 1, pollMs);
        // A signal is no failure; going round again also checks the stop flag.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || (waiting.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            status.fail(ready < 0 ? systemError("poll") : std::string("The device reported an error or went away"),
                        stoppedSending);
            break;
        }
        // No picture within the timeout is not an error, so a device that pauses is simply waited
        // for.
        if (ready == 0)
            continue;
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (v4l2::control(fd, VIDIOC_DQBUF, &buffer) < 0) {
            // The descriptor is non-blocking, so a wake-up without a finished buffer ends here.
            if (errno == EAGAIN)
                continue;
            status.fail(systemError("VIDIOC_DQBUF"), stoppedSending);
            break;
        }
        // Taken before copying or decoding, so the time that work needs does not shift the frame's
        // time.
        double time = nowMs();
        std::shared_ptr<VideoFrame> frame;
        const MappedBuffers::Mapping* mapping = buffers.find(buffer.index);
        // A buffer the driver flags as damaged yields no frame but is still queued again below.
        // Skipping that would leave the driver one buffer fewer each time.
        if (mapping && !(buffer.flags & V4L2_BUF_FLAG_ERROR)) {
            // A `bytesused` of 0 is read as the whole buffer, and a larger value than the mapping
            // is cut to it so that reads stay inside.
            size_t used = buffer.bytesused ? std::min<size_t>(buffer.bytesused, mapping->length) : mapping->length;
            frame = direct ? packedFrame(mapping->start, used, pitch, *direct, width, height)
                           : converter->convert(mapping->start, used, colour);
        }
        // The picture has been copied out; the driver may fill the buffer again.
        if (v4l2::control(fd, VIDIOC_QBUF, &buffer) < 0) {
            status.fail(systemError("VIDIOC_QBUF"), stoppedSending);
            break;
        }
        // Works on the copy, so the device's buffer is already back with the driver.
        if (frame && fields.sequential)
            frame = wovenFrame(*frame, fields.order);
        // A picture that was damaged, short or undecodable is dropped before it gets a number, so
        // the numbers count delivered frames without gaps.
        if (!frame)
            continue;
        frame->fields = fields.order;
        // Converted frames are left alone, because convert() was given the colour and may have
        // changed it, as it does for RGB.
        if (direct) {
            frame->bt709 = colour.bt709;
            frame->fullRange = colour.fullRange;
        }
        frame->time = time;
        frame->number = ++frameCount;
        status.set("");
        // Handed over last, once every field is filled in; the move gives up this thread's
        // reference.
        sink->put(std::move(frame));
    }
}

} // namespace vdt
