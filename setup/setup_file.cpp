// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Map: numbers and Base64 · addresses without secrets · the writer's lines ·
// the reader (one handler a key) · reading the file (regular files only, the
// header and the size before the rest) · replacing the file on disk.
#include "setup/setup_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <memory>
#include <span>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>

extern "C" {
#include <libavutil/base64.h>
}

#include "frame/frame.h"
#include "frame/log.h"
#include "graphics/graphic_fields.h"
#include "models/model_blob.h"

namespace vdt {

// Writes a setup as text, one key with its value a line, and reads it back. setupText builds the
// text, and writeSetupFile checks its size before replaceFileWith swaps it in for the old file.
// readSetupFile takes in the bytes and readSetupText hands the lines to a SetupReader, which keeps
// pictures pending until complete() decodes them. Graphic and view lines belong to the last
// graphic or view begun, so their order matters. Numbers get 17 significant digits, enough for a
// double to come back unchanged.
std::string setupNumber(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// AV_BASE64_SIZE counts the terminating zero as well: three bytes need a buffer of 5 for 4
// characters. The resize to strlen cuts that zero off again, so the text can go straight into a
// line.
std::string base64Of(const std::vector<uint8_t>& bytes) {
    if (bytes.empty())
        return {};
    // Three bytes become four characters, so the bytes stop near three quarters of INT32_MAX; the
    // 4 taken off leaves room for rounding up and the terminating zero. The exception ends in
    // writeSetupFile as a message.
    if (bytes.size() > size_t(INT32_MAX) / 4 * 3 - 4) // FFmpeg counts in int
        throw std::length_error("A part of the setup is too large for Base64 text.");
    std::string text(AV_BASE64_SIZE(bytes.size()), '\0');
    if (!av_base64_encode(text.data(), int(text.size()), bytes.data(), int(bytes.size())))
        return {};
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::vector<uint8_t> bytesOfBase64(std::string_view text) {
    // Only the alphabet goes to the decoder; without its padding a short last
    // group gives the bytes it holds, and the terminating zero ends the run.
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/')
            kept += c;
    // The extra byte keeps the buffer from being empty when no character was kept. For 8 kept
    // characters it holds 7 bytes, of which the decoder fills 6, and the resize below cuts it to
    // what was decoded, or to nothing on an error.
    std::vector<uint8_t> bytes(AV_BASE64_DECODE_SIZE(kept.size()) + 1);
    int decoded = av_base64_decode(bytes.data(), kept.c_str(), int(bytes.size()));
    bytes.resize(decoded > 0 ? size_t(decoded) : 0);
    return bytes;
}

// Takes out the user part before the host and the query options that carry a secret, and leaves
// the rest in its order. setupText saves the result, and decideInput compares it with the running
// stream's address cleaned the same way, so a change here also changes which streams count as the
// same.
std::string addressWithoutSecrets(const std::string& address, bool* secretRemoved) {
    std::string saved = address;
    bool removed = false;
    size_t scheme = saved.find("://");
    if (scheme != std::string::npos) {
        size_t start = scheme + 3;
        size_t end = saved.find_first_of("/?", start);
        std::string authority = saved.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The last @ ends the user part, because a password may hold one itself: of "u:a@b@host"
        // only "host" stays. The search is kept to the text before the first slash or question
        // mark, so an @ in the path is left alone.
        size_t at = authority.rfind('@');
        if (at != std::string::npos) {
            saved.erase(start, at + 1);
            removed = true;
        }
    }
    // Options that carry a secret, by the names the log hides too.
    static const std::regex secretOption(R"(^(passphrase|password|passwd|pw|user-pw)=)", std::regex::icase);
    size_t query = saved.find('?');
    if (query != std::string::npos) {
        std::string kept;
        // Rebuilds the query option by option: "?mode=caller&pw=x&a=1" becomes "?mode=caller&a=1".
        // With no further & the minimum turns npos into the text's size, so start then passes the
        // end and the loop stops. Empty options fall out without counting as secrets.
        for (size_t start = query + 1; start <= saved.size();) {
            size_t end = std::min(saved.find('&', start), saved.size());
            std::string option = saved.substr(start, end - start);
            if (std::regex_search(option, secretOption))
                removed = true;
            else if (!option.empty())
                kept += (kept.empty() ? "" : "&") + option;
            start = end + 1;
        }
        saved.erase(query + 1);
        saved += kept;
    }
    // When the options were all secrets a bare question mark is left over, and it goes here, so
    // that the saved address equals one that had no query.
    while (!saved.empty() && (saved.back() == '&' || saved.back() == '?'))
        saved.pop_back();
    if (secretRemoved)
        *secretRemoved = removed;
    return saved;
}

namespace {

// The shown value of a match clock at `now`, as the scoreboard reckons it.
double shownClockMs(const MatchClock& clock, double now) {
    // A start time later than `now` counts as no time passed. With valueMs 60000 and 10000 ms
    // elapsed, a clock counting down shows 50000 and one counting up 70000; neither goes below
    // zero.
    double elapsed = clock.running ? std::max(0.0, now - clock.sinceMs) : 0.0;
    return clock.countDown ? std::max(0.0, clock.valueMs - elapsed) : std::max(0.0, clock.valueMs + elapsed);
}

// ---------------------------------------------------------------- writing

class Lines {
public:
    // A line break inside a value would start a new line and be read as another key, so each CR or
    // LF becomes a space. A name with a break in it therefore comes back on one line.
    void text(const char* key, const std::string& value) {
        out += key;
        out += ' ';
        for (char c : value)
            out += c == '\r' || c == '\n' ? ' ' : c;
        out += '\n';
    }
    // Lets callers list the values in braces; the span only borrows them, and they live until the
    // call returns.
    void numbers(const char* key, std::initializer_list<double> values) {
        numbers(key, std::span<const double>(values.begin(), values.size()));
    }
    void numbers(const char* key, std::span<const double> values) {
        out += key;
        for (double value : values) {
            out += ' ';
            out += setupNumber(value);
        }
        out += '\n';
    }
    void bare(const char* key) {
        out += key;
        out += '\n';
    }
    std::string out;
};

// An empty picture skips the encoder and gives empty text. The parameters go to the encoder
// unchanged, as the JPEG quality does for the views.
std::string encoded(const cv::Mat& picture, const char* extension, std::vector<int> parameters = {}) {
    std::vector<uint8_t> bytes;
    if (!picture.empty())
        cv::imencode(extension, picture, bytes, parameters);
    return base64Of(bytes);
}

double flag(bool value) {
    return value ? 1 : 0;
}

// Every picture of a setup as Base64 text, encoded side by side: the graphics'
// pictures, then each view's picture and mask.
struct EncodedPictures {
    std::vector<std::string> graphics, views, grounds;
};

EncodedPictures encodeAll(const Setup& setup) {
    size_t g = setup.contents.size(), v = setup.scan.views.size();
    EncodedPictures out{std::vector<std::string>(g), std::vector<std::string>(v), std::vector<std::string>(v)};
    // One range covers three lists. With 2 graphics and 3 views, indexes 0 and 1 are graphics, 2
    // to 4 view pictures and 5 to 7 masks. The lists have their full size beforehand and each
    // index writes its own string, so the threads need no lock.
    cv::parallel_for_(cv::Range(0, int(g + 2 * v)), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; i++) {
            size_t k = size_t(i);
            if (k < g) {
                out.graphics[k] = encoded(setup.contents[k].picture, ".png");
            } else if (k < g + v) {
                // The views go out as JPEG, which loses a little detail but keeps the file small;
                // the masks and the graphics use PNG, which gives back the exact pixels.
                out.views[k - g] = encoded(setup.scan.views[k - g].picture, ".jpg", {cv::IMWRITE_JPEG_QUALITY, 93});
            } else {
                out.grounds[k - g - v] = encoded(setup.scan.views[k - g - v].ground, ".png");
            }
        }
    });
    return out;
}

// One of a graphic's lines, its values in the order of the setting's table.
template <typename Record> std::vector<double> lineValues(const Record& record, std::string_view line) {
    std::vector<double> values;
    for (const SettingField<Record>& field : settingFields<Record>())
        if (line == field.line)
            values.push_back(fieldValue(field, record));
    return values;
}

// The "graphic" line has to come first, because the reader starts a new graphic there and gives
// the lines after it to that one.
void writeGraphic(Lines& lines, const GraphicSettings& g, const GraphicContent& content, double now,
                  const std::string& picture) {
    lines.text("graphic", content.name);
    // The look's settings live in a record of their own inside the graphic, so that one line takes
    // its values from g.look and the others from the graphic itself.
    for (const char* line : graphicLines)
        lines.numbers(line, line == std::string_view("look") ? lineValues(g.look, line) : lineValues(g, line));
    if (content.model)
        lines.text("model", base64Of(writeModelBlob(*content.model)));
    if (content.isBoard) {
        const BoardSettings& b = content.board;
        // The eight numbers stand in the order SetupReader::board takes them. The clock is saved
        // as the value it shows at `now`, not as a start time, so a clock at 12:30 is stored as
        // 750000 and comes back stopped there.
        lines.numbers("board", {double(b.shape), flag(b.showClock), double(b.homeScore), double(b.awayScore),
                                double(b.homeColour), double(b.awayColour), flag(b.clock.countDown),
                                std::round(shownClockMs(b.clock, now))});
        lines.text("board-home", b.homeName);
        lines.text("board-away", b.awayName);
        lines.text("board-period", b.period);
    } else if (content.isMoving()) {
        lines.numbers("moving", {flag(content.repeat)});
        // Bytes held in memory go into the setup itself, which then no longer depends on the file
        // they came from; without them only the file's path is saved.
        if (content.movingData)
            lines.text("moving-data", base64Of(*content.movingData));
        else
            lines.text("moving-file", content.movingFile);
    }
    lines.text("picture", picture);
}

} // namespace

// Builds the whole text in memory, so that writeSetupFile can check its size before it touches the
// disk. An exception from an encoder or from base64Of passes through to that caller.
std::string setupText(const Setup& setup) {
    const SceneSettings& s = setup.scene;
    Lines lines;
    lines.out = std::string(setupHeader) + "\n";
    const InputChoice& input = setup.inputChoice;
    if (!input.empty()) {
        bool secret = false;
        std::string value = addressWithoutSecrets(input.value, &secret);
        // Mode 1 marks an address that lost a secret, whatever mode the input had. For a stream,
        // decideInput then asks the operator for the password instead of connecting with an
        // address that lacks it.
        lines.text("input", std::string(inputKindName(input.kind)) + " " + std::to_string(secret ? 1 : input.mode));
        lines.text("input-name", input.name);
        lines.text("input-value", value);
    }
    const auto& c = s.corners;
    lines.numbers("field",
                  {s.fieldWidth, s.fieldLength, c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y});
    lines.numbers("colour", {double(s.colourMeasured != 0), s.fieldColour[0], s.fieldColour[1], s.fieldColour[2],
                             s.lineColour[0], s.lineColour[1], s.lineColour[2]});
    lines.numbers("learning", {flag(s.learning)});
    // The automatic setting is left out, and a setup without this line keeps the value a new Setup
    // starts with.
    if (s.fieldOrder != FieldSetting::Automatic)
        lines.numbers("fields", {double(int(s.fieldOrder))});
    lines.numbers("upright", {s.postHeight, s.postLean, s.viewAngle});
    lines.numbers("light", {s.lightFrom, s.lightHeight});
    // Taken once for the whole setup, so that the clocks of several boards are saved as they stood
    // at the same moment.
    double now = nowMs();
    EncodedPictures pictures = encodeAll(setup);
    // Settings and contents are two lists matched by index; the loop stops at the shorter one, so
    // a graphic without its partner is not written.
    for (size_t i = 0; i < s.graphics.size() && i < setup.contents.size(); i++)
        writeGraphic(lines, s.graphics[i], setup.contents[i], now, pictures.graphics[i]);
    const OutputSettings& o = setup.outputSettings;
    lines.numbers("srt", {double(int(o.srtMode)), double(o.srtPort), double(o.srtLatency)});
    lines.text("srt-address", addressWithoutSecrets(o.srtAddress));
    lines.numbers("rtsp", {double(int(o.rtspMode)), double(o.rtspPort)});
    lines.text("rtsp-address", addressWithoutSecrets(o.rtspAddress));
    lines.text("ndi-name", o.ndiName);
    lines.numbers("bitrate", {double(o.bitrate)});
    const FieldMemory& scan = setup.scan;
    // Without views the lens curve is not saved either, and the reader then sets it to 0. The
    // "scan" line carries the picture size the views were taken at.
    if (!scan.views.empty()) {
        lines.numbers("scan", {double(scan.pictureWidth), double(scan.pictureHeight), scan.lensCurve});
        for (size_t i = 0; i < scan.views.size(); i++) {
            const Homography& h = scan.views[i].homography;
            lines.numbers("view", {h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8]});
            lines.text("view-picture", pictures.views[i]);
            // A view may have no mask, and then the line is left out: an empty one would not
            // decode, and the reader would call the whole setup damaged.
            if (!scan.views[i].ground.empty())
                lines.text("view-ground", pictures.grounds[i]);
        }
    }
    // The last line tells the reader that the text is whole; a file cut short has no such line,
    // and complete() refuses it.
    lines.bare("end");
    // A member of a local object is not moved by itself on return, and this text can be large, so
    // the move is written out.
    return std::move(lines.out);
}

// ---------------------------------------------------------------- reading

namespace {

// A picture of at most 16384 on a side and 8192 × 8192 pixels, decoded only
// when its header says PNG, JPEG or WebP; empty otherwise.
cv::Mat decodedPicture(const std::vector<uint8_t>& bytes) {
    uint64_t width = 0, height = 0;
    if (bytes.empty() || bytes.size() > size_t(INT32_MAX) || !pictureSize(bytes.data(), bytes.size(), &width, &height))
        return {};
    // The sides are checked before the product, which then stays far inside 64 bits. A picture of
    // 16384 by 4096 has exactly 8192 × 8192 pixels and passes; 16384 by 4097 does not. All this
    // happens before memory is taken for the pixels.
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || width * height > 8192ull * 8192ull)
        return {};
    try {
        // The Mat only wraps the bytes without copying them, and imdecode just reads them, which
        // is why the const_cast does no harm. IMREAD_UNCHANGED keeps the stored channels, so that
        // decodePending can compare the type.
        return cv::imdecode(cv::Mat(1, int(bytes.size()), CV_8U, const_cast<uint8_t*>(bytes.data())),
                            cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception& failure) {
        logLine("setup", std::string("A picture did not decode: ") + failure.what());
        return {};
    }
}

// from_chars takes no leading plus sign, so one is removed first. The token must be used up to its
// end, so "12x" fails, and the words for infinity and NaN, which from_chars accepts, are refused
// by isfinite.
bool parsedNumber(std::string_view token, double& value) {
    if (!token.empty() && token[0] == '+')
        token.remove_prefix(1);
    auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    return error == std::errc() && end == token.data() + token.size() && std::isfinite(value);
}

// Exactly as many numbers as `numbers` holds, whitespace-separated.
bool parsedNumbers(std::string_view value, std::span<double> numbers) {
    size_t found = 0;
    size_t at = 0;
    while (true) {
        at = value.find_first_not_of(" \t\v\f\r", at);
        if (at == std::string_view::npos)
            break;
        size_t end = value.find_first_of(" \t\v\f\r", at);
        std::string_view token = value.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // The count is checked before numbers[found] is touched, so a surplus number fails instead
        // of being written past the end. Too few fail at the last comparison. After a false some
        // numbers may already be filled in, so callers drop them.
        if (found == numbers.size() || !parsedNumber(token, numbers[found]))
            return false;
        found++;
        if (end == std::string_view::npos)
            break;
        at = end;
    }
    return found == numbers.size();
}

// Clamped while still a double, so that a huge number cannot overflow the float. A value out of
// range is pulled to the nearest limit and is not damage.
float within(double value, double low, double high) {
    return float(std::clamp(value, low, high));
}

// The clamp comes before the cast, since casting a double beyond int32_t is undefined. The
// fraction is cut off towards zero: 5.9 gives 5. NaN does not get here, as parsedNumber refuses
// it.
int32_t integerWithin(double value, double low, double high) {
    return int32_t(std::trunc(std::clamp(value, low, high)));
}

bool truth(double value) {
    return value > 0.5;
}

// Fills the setup line by line. Most trouble only sets `damaged` and reading goes on, since the
// verdict falls in complete(); `stopped` is for the limits on graphics and views, where going on
// would only cost memory.
class SetupReader {
public:
    explicit SetupReader(Setup& setup) : setup(setup) {
        // The graphics start empty so that the first "graphic" line makes number 0, in step with
        // its content. The lens curve starts at 0 for setups that have no "scan" line.
        setup.scene.graphics.clear();
        setup.scan.lensCurve = 0;
    }

    // False once reading has to stop.
    bool line(std::string_view text);
    // Decodes the pictures the lines named, side by side; then whether the
    // record is whole.
    bool complete();

private:
    using Handler = void (SetupReader::*)(std::string_view);
    // ofGraphic and ofView mark keys whose handlers use the last graphic or the last view. line()
    // skips such a key while there is none, because back() on an empty list is undefined; a new
    // key whose handler calls settings() or content() must set ofGraphic.
    struct Key {
        std::string_view name;
        Handler handler;
        bool ofGraphic, ofView;
    };
    static const Key keys[];

    void input(std::string_view value);
    void inputName(std::string_view value) { setup.inputChoice.name = value; }
    void inputValue(std::string_view value) { setup.inputChoice.value = value; }
    void field(std::string_view value);
    void colour(std::string_view value);
    void learning(std::string_view value);
    void fields(std::string_view value);
    void upright(std::string_view value);
    void light(std::string_view value);
    void graphic(std::string_view value);
    void place(std::string_view value);
    void look(std::string_view value);
    void screen(std::string_view value);
    void body(std::string_view value);
    void model(std::string_view value);
    void board(std::string_view value);
    void boardHome(std::string_view value) { content().board.homeName = value; }
    void boardAway(std::string_view value) { content().board.awayName = value; }
    void boardPeriod(std::string_view value) { content().board.period = value; }
    void moving(std::string_view value);
    void movingData(std::string_view value);
    void movingFile(std::string_view value) { content().movingFile = value; }
    void picture(std::string_view value);
    void srt(std::string_view value);
    void srtAddress(std::string_view value) { setup.outputSettings.srtAddress = value; }
    void rtsp(std::string_view value);
    void rtspAddress(std::string_view value) { setup.outputSettings.rtspAddress = value; }
    void ndiName(std::string_view value) { setup.outputSettings.ndiName = value; }
    void bitrate(std::string_view value);
    void scan(std::string_view value);
    void view(std::string_view value);
    void viewPicture(std::string_view value);
    void viewGround(std::string_view value);

    // A graphic's line: one number for each setting its table gives the line,
    // clamped to the setting's range for files.
    template <typename Record> void readLine(std::string_view value, std::string_view line, Record& record) {
        std::vector<const SettingField<Record>*> fields;
        for (const SettingField<Record>& field : settingFields<Record>())
            if (line == field.line)
                fields.push_back(&field);
        std::vector<double> n(fields.size());
        // The line must hold exactly as many numbers as the table has settings for it, and nothing
        // is stored otherwise. Adding a setting to an existing line therefore makes setups saved
        // before it count as damaged.
        if (!read(value, n))
            return;
        for (size_t i = 0; i < fields.size(); i++) {
            const SettingField<Record>& field = *fields[i];
            // A table entry is a flag, a whole-number choice or a plain number, told apart by
            // which member pointer is set.
            if (field.flag)
                record.*field.flag = truth(n[i]);
            else if (field.choice)
                record.*field.choice = integerWithin(n[i], field.file.low, field.file.high);
            else
                record.*field.number = within(n[i], field.file.low, field.file.high);
        }
    }

    GraphicSettings& settings() { return setup.scene.graphics.back(); }
    GraphicContent& content() { return setup.contents.back(); }
    // A line that does not parse marks the whole setup as damaged, so a handler can simply return
    // and leave its settings as they were.
    bool read(std::string_view value, std::span<double> numbers) {
        if (parsedNumbers(value, numbers))
            return true;
        damaged = true;
        return false;
    }

    // A picture line waiting to be decoded; the text stays alive while reading.
    enum class Target { Graphic, ViewPicture, ViewGround };
    // Names its place by index and not by pointer, because the lists still grow and move their
    // elements while lines are read.
    struct Pending {
        Target target;
        size_t index;
        std::string_view base64;
    };
    void decodePending();

    Setup& setup;
    std::vector<Pending> pending;
    bool damaged = false;
    bool stopped = false;
    bool ended = false;
    bool hasField = false;
};

// Keys are looked up by name, so the order here is free. A key must match in full: "board" does
// not catch "board-home".
const SetupReader::Key SetupReader::keys[] = {
    {"input", &SetupReader::input, false, false},
    {"input-name", &SetupReader::inputName, false, false},
    {"input-value", &SetupReader::inputValue, false, false},
    {"field", &SetupReader::field, false, false},
    {"colour", &SetupReader::colour, false, false},
    {"learning", &SetupReader::learning, false, false},
    {"fields", &SetupReader::fields, false, false},
    {"upright", &SetupReader::upright, false, false},
    {"light", &SetupReader::light, false, false},
    {"graphic", &SetupReader::graphic, false, false},
    {"place", &SetupReader::place, true, false},
    {"look", &SetupReader::look, true, false},
    {"screen", &SetupReader::screen, true, false},
    {"body", &SetupReader::body, true, false},
    {"model", &SetupReader::model, true, false},
    {"board", &SetupReader::board, true, false},
    {"board-home", &SetupReader::boardHome, true, false},
    {"board-away", &SetupReader::boardAway, true, false},
    {"board-period", &SetupReader::boardPeriod, true, false},
    {"moving", &SetupReader::moving, true, false},
    {"moving-data", &SetupReader::movingData, true, false},
    {"moving-file", &SetupReader::movingFile, true, false},
    {"picture", &SetupReader::picture, true, false},
    {"srt", &SetupReader::srt, false, false},
    {"srt-address", &SetupReader::srtAddress, false, false},
    {"rtsp", &SetupReader::rtsp, false, false},
    {"rtsp-address", &SetupReader::rtspAddress, false, false},
    {"ndi-name", &SetupReader::ndiName, false, false},
    {"bitrate", &SetupReader::bitrate, false, false},
    {"scan", &SetupReader::scan, false, false},
    {"view", &SetupReader::view, false, false},
    {"view-picture", &SetupReader::viewPicture, false, true},
    {"view-ground", &SetupReader::viewGround, false, true},
};

// Only the first space divides key and value, so "graphic Home side" gives the value "Home side".
// A line without a space is all key, with an empty value.
bool SetupReader::line(std::string_view text) {
    size_t space = text.find(' ');
    std::string_view key = text.substr(0, space);
    std::string_view value = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    if (key == "end") {
        ended = true;
        return false;
    }
    for (const Key& entry : keys) {
        if (entry.name != key)
            continue;
        // A line that comes before the graphic or view it needs is passed over and does not count
        // as damage.
        if ((entry.ofGraphic && setup.scene.graphics.empty()) || (entry.ofView && setup.scan.views.empty()))
            return true;
        (this->*entry.handler)(value);
        return !stopped;
    }
    return true; // a key of a later version, or none at all
}

void SetupReader::decodePending() {
    // A target named twice takes its last line, as any other value does.
    std::map<std::pair<Target, size_t>, size_t> last;
    for (size_t i = 0; i < pending.size(); i++)
        last[{pending[i].target, pending[i].index}] = i;
    // Everything starts as superseded, and only the last entry for each target is cleared. If
    // entries 0 and 2 both name graphic 0, the map keeps 2 and entry 0 is skipped. This also gives
    // each picture a single writer in the parallel loop below.
    std::vector<bool> superseded(pending.size(), true);
    for (auto& [target, i] : last)
        superseded[i] = false;
    std::atomic<bool> failed{false};
    cv::parallel_for_(cv::Range(0, int(pending.size())), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; i++) {
            const Pending& entry = pending[size_t(i)];
            if (superseded[size_t(i)])
                continue;
            // Graphics must have four 8-bit channels, while views and masks must have one. A
            // picture that decodes well but has another layout is refused, as later code would
            // read its pixels wrongly.
            int type = entry.target == Target::Graphic ? CV_8UC4 : CV_8UC1;
            cv::Mat decoded = decodedPicture(bytesOfBase64(entry.base64));
            if (decoded.empty() || decoded.type() != type) {
                // Several threads may report a failure at once, so this is atomic and is merged
                // into `damaged` after the loop.
                failed = true;
                continue;
            }
            if (entry.target == Target::Graphic)
                setup.contents[entry.index].picture = decoded;
            else if (entry.target == Target::ViewPicture)
                setup.scan.views[entry.index].picture = decoded;
            else
                setup.scan.views[entry.index].ground = decoded;
        }
    });
    damaged = damaged || failed;
}

bool SetupReader::complete() {
    // The cheap checks come first, so that a text without its end, its field or a graphic is
    // refused before time goes into decoding pictures.
    if (damaged || !ended || !hasField || setup.contents.empty())
        return false;
    decodePending();
    if (damaged)
        return false;
    // A graphic without a "picture" line has no pending entry, so decodePending cannot notice it;
    // this check does.
    return std::all_of(setup.contents.begin(), setup.contents.end(),
                       [](const GraphicContent& content) { return !content.picture.empty(); });
}

void SetupReader::input(std::string_view value) {
    size_t space = value.find(' ');
    std::array<double, 1> mode;
    // The value is a kind's name, one space and the mode. A missing name or a missing mode is
    // damage, like a mode that is no number.
    if (space == 0 || space == std::string_view::npos || !read(value.substr(space + 1), mode))
        return void(damaged = true);
    setup.inputChoice.kind = inputKindNamed(value.substr(0, space));
    setup.inputChoice.mode = integerWithin(mode[0], 0, 10000);
}

void SetupReader::field(std::string_view value) {
    std::array<double, 10> n;
    if (!read(value, n))
        return;
    SceneSettings& s = setup.scene;
    s.fieldWidth = within(n[0], 0.1, 500);
    s.fieldLength = within(n[1], 0.1, 500);
    // The corners follow the two field sizes as pairs of x and y: corner 2 takes n[6] and n[7].
    for (size_t i = 0; i < 4; i++)
        s.corners[i] = {within(n[2 + 2 * i], -1e6, 1e6), within(n[3 + 2 * i], -1e6, 1e6)};
    // Set only after a line that parsed, and complete() insists on it, so no setup opens without
    // its field.
    hasField = true;
}

void SetupReader::colour(std::string_view value) {
    std::array<double, 7> n;
    if (!read(value, n))
        return;
    SceneSettings& s = setup.scene;
    s.colourMeasured = truth(n[0]) ? 1 : 0;
    // Both colours are filled in one pass: for i = 2 the field takes n[3] and the lines take n[6].
    for (size_t i = 0; i < 3; i++) {
        s.fieldColour[i] = within(n[1 + i], 0, 1);
        s.lineColour[i] = within(n[4 + i], 0, 1);
    }
}

void SetupReader::learning(std::string_view value) {
    std::array<double, 1> n;
    if (read(value, n))
        setup.scene.learning = truth(n[0]);
}

// 0 as the source says, 1 progressive, 2 top field first, 3 bottom field first.
void SetupReader::fields(std::string_view value) {
    std::array<double, 1> n;
    // Rounds to the nearest setting, so 1.6 gives 2, and the clamp keeps the cast inside the four
    // known values.
    if (read(value, n))
        setup.scene.fieldOrder = FieldSetting(int(std::lround(within(n[0], 0, 3))));
}

void SetupReader::upright(std::string_view value) {
    std::array<double, 3> n;
    if (!read(value, n))
        return;
    setup.scene.postHeight = within(n[0], 0.1, 10);
    setup.scene.postLean = within(n[1], -60, 60);
    setup.scene.viewAngle = within(n[2], -1, 150);
}

void SetupReader::light(std::string_view value) {
    std::array<double, 2> n;
    if (!read(value, n))
        return;
    setup.scene.lightFrom = within(n[0], -360, 360);
    setup.scene.lightHeight = within(n[1], 1, 90);
}

void SetupReader::graphic(std::string_view value) {
    // Checked before anything is added, so the limit itself is still allowed. Both flags are set:
    // one stops the reading and the other makes complete() refuse the setup.
    if (setup.scene.graphics.size() >= setupMaxGraphics) {
        damaged = stopped = true;
        return;
    }
    // Settings and content grow together, so that index i means the same graphic in both lists;
    // applyOpened relies on that when it hands out new ids.
    setup.scene.graphics.emplace_back();
    GraphicContent content;
    content.name = value;
    setup.contents.push_back(std::move(content));
}

void SetupReader::place(std::string_view value) {
    readLine(value, "place", settings());
}

void SetupReader::look(std::string_view value) {
    readLine(value, "look", settings().look);
}

void SetupReader::screen(std::string_view value) {
    readLine(value, "screen", settings());
}

void SetupReader::body(std::string_view value) {
    readLine(value, "body", settings());
}

// A blob that cannot be read is damage and not a graphic without its model, so the setup is
// refused instead of opening with a part missing.
void SetupReader::model(std::string_view value) {
    auto made = readModelBlob(bytesOfBase64(value));
    if (!made)
        damaged = true;
    content().model = std::move(made);
}

void SetupReader::board(std::string_view value) {
    std::array<double, 8> n;
    if (!read(value, n))
        return;
    GraphicContent& c = content();
    BoardSettings& b = c.board;
    c.isBoard = true;
    b.shape = integerWithin(n[0], 0, 1);
    b.showClock = truth(n[1]);
    b.homeScore = integerWithin(n[2], 0, 999);
    b.awayScore = integerWithin(n[3], 0, 999);
    // 16777215 is 0xFFFFFF, the largest 24-bit colour; the clamp also keeps a negative number from
    // wrapping round in the unsigned cast.
    b.homeColour = uint32_t(integerWithin(n[4], 0, 16777215));
    b.awayColour = uint32_t(integerWithin(n[5], 0, 16777215));
    b.clock.countDown = truth(n[6]);
    // At most 60000000 ms, which is 1000 minutes. The clock is left stopped, and shownClockMs
    // ignores sinceMs for a stopped clock, so it shows this value until it is started.
    b.clock.valueMs = std::trunc(std::clamp(n[7], 0.0, 60000000.0));
    b.clock.running = false;
    b.clock.sinceMs = 0;
}

void SetupReader::moving(std::string_view value) {
    std::array<double, 1> n;
    if (read(value, n))
        content().repeat = truth(n[0]);
}

void SetupReader::movingData(std::string_view value) {
    content().movingData = std::make_shared<const std::vector<uint8_t>>(bytesOfBase64(value));
}

// Only notes where the picture belongs; the costly decoding waits for complete(), where the
// pictures are done side by side.
void SetupReader::picture(std::string_view value) {
    pending.push_back({Target::Graphic, setup.contents.size() - 1, value});
}

void SetupReader::srt(std::string_view value) {
    std::array<double, 3> n;
    if (!read(value, n))
        return;
    OutputSettings& o = setup.outputSettings;
    // The clamp leaves just the two modes, so a strange number in the file cannot become an enum
    // value that has no name.
    o.srtMode = SrtMode(integerWithin(n[0], 0, 1));
    o.srtPort = integerWithin(n[1], 1, 65535);
    o.srtLatency = integerWithin(n[2], 20, 8000);
}

void SetupReader::rtsp(std::string_view value) {
    std::array<double, 2> n;
    if (!read(value, n))
        return;
    setup.outputSettings.rtspMode = RtspMode(integerWithin(n[0], 0, 1));
    setup.outputSettings.rtspPort = integerWithin(n[1], 1, 65535);
}

void SetupReader::bitrate(std::string_view value) {
    std::array<double, 1> n;
    if (read(value, n))
        setup.outputSettings.bitrate = integerWithin(n[0], 1, 100);
}

void SetupReader::scan(std::string_view value) {
    std::array<double, 3> n;
    if (!read(value, n))
        return;
    setup.scan.pictureWidth = integerWithin(n[0], 16, 16384);
    setup.scan.pictureHeight = integerWithin(n[1], 16, 16384);
    // readSetupText copies this to the scene once the reading has succeeded, so scene and scan
    // start with the same curve.
    setup.scan.lensCurve = std::clamp(n[2], -0.1, 0.3);
}

void SetupReader::view(std::string_view value) {
    if (setup.scan.views.size() >= setupMaxViews) {
        damaged = stopped = true;
        return;
    }
    std::array<double, 9> n;
    StoredView stored;
    if (read(value, n))
        for (size_t i = 0; i < 9; i++)
            stored.homography[i] = std::clamp(n[i], -1e9, 1e9);
    // The view is added even when its numbers were bad, so that the picture lines after it do not
    // attach to the view before; the setup is refused in the end anyway.
    setup.scan.views.push_back(std::move(stored));
}

void SetupReader::viewPicture(std::string_view value) {
    pending.push_back({Target::ViewPicture, setup.scan.views.size() - 1, value});
}

// A mask that does not decode is damage too: silently dropping it would let
// features come from the stands.
void SetupReader::viewGround(std::string_view value) {
    pending.push_back({Target::ViewGround, setup.scan.views.size() - 1, value});
}

} // namespace

std::string readSetupText(std::string_view text, Setup& setup) {
    size_t end = text.find('\n');
    std::string_view first = text.substr(0, end);
    if (text.empty())
        return setupMessage::notOpened;
    if (first != setupHeader)
        return setupMessage::notSetup;
    // Everything goes into a new Setup, which replaces the caller's only after complete() agreed.
    // A damaged text therefore leaves the caller's setup untouched.
    Setup read;
    SetupReader reader(read);
    size_t at = end == std::string_view::npos ? text.size() : end + 1;
    // Walks the text without copying it, which the pending pictures depend on, as they point into
    // it. A last line without a line break is read too, and reading ends at "end" or at a limit.
    while (at < text.size()) {
        end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        if (!reader.line(line))
            break;
    }
    if (!reader.complete())
        return setupMessage::damaged;
    read.scene.lensCurve = read.scan.lensCurve;
    setup = std::move(read);
    return {};
}

namespace {

// Reads errno, so it has to be called straight after the call that failed, before another one can
// change it.
void logFailure(const std::string& what, const std::string& path) {
    logLine("setup", what + " " + path + ": " + std::strerror(errno));
}

// Owns a file descriptor and closes it on each way out of readSetupBytes. It cannot be copied,
// since two owners would close the same number twice; a negative one, from a failed open, is left
// alone.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    const int fd;
};

// Appends up to `wanted` bytes; false on a read error. Fewer at the file's end.
bool readInto(int fd, std::string& text, size_t wanted) {
    size_t done = text.size(), end = text.size() + wanted;
    // The text grows to its full length first and is cut back to what really came. After an error
    // it keeps the zeros that were not filled, so callers give the text up.
    text.resize(end);
    while (done < end) {
        ssize_t got = ::read(fd, text.data() + done, end - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break; // shrank while we read
        done += size_t(got);
    }
    text.resize(done);
    return true;
}

bool startsWithHeader(std::string_view head) {
    std::string_view header = setupHeader;
    // The header has to be the whole first line. A file holding nothing but the header passes here
    // and fails later for want of its other lines.
    return head.substr(0, header.size()) == header && (head.size() == header.size() || head[header.size()] == '\n');
}

// The whole text of a regular file that begins as a setup and is not too
// large, or the message that says why not. Not blocking, so that a pipe or a
// device under a setup's name never stalls the open.
std::string readSetupBytes(const std::string& path, std::string& text) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat status {};
    // Asks the open descriptor and not the path, so that type and size belong to the very file
    // that is read below, even if the path is given to another file meanwhile.
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0) {
        logFailure("Could not open", path);
        return setupMessage::notOpened;
    }
    if (!S_ISREG(status.st_mode)) {
        logLine("setup", path + " is not a regular file.");
        return S_ISDIR(status.st_mode) ? setupMessage::notOpened : setupMessage::notAFile;
    }
    // One byte more than the header is read, so that startsWithHeader can see whether a line break
    // follows it.
    if (!readInto(file.fd, text, std::strlen(setupHeader) + 1)) {
        logFailure("Could not read", path);
        return setupMessage::notOpened;
    }
    if (text.empty())
        return setupMessage::notOpened;
    if (!startsWithHeader(text))
        return setupMessage::notSetup;
    // Checked before the rest is read, because readInto takes memory for the full length at once.
    if (uint64_t(status.st_size) > setupMaxFileBytes) {
        logLine("setup", path + " holds " + std::to_string(status.st_size) + " bytes.");
        return setupMessage::tooLarge;
    }
    // What is left after the first bytes: of 1000 bytes with 20 read, 980. A file that grows in
    // the meantime is read only up to the size checked above, and one that shrank gives 0 and not
    // a wrapped number.
    size_t rest = size_t(status.st_size) > text.size() ? size_t(status.st_size) - text.size() : 0;
    if (!readInto(file.fd, text, rest)) {
        logFailure("Could not read", path);
        return setupMessage::notOpened;
    }
    return {};
}

} // namespace

std::string readSetupFile(const std::string& path, Setup& setup) {
    std::string text;
    std::string message;
    // A file within the limit may still be too much for the memory left; that ends in a message
    // for the operator, not in an exception on the background task.
    try {
        message = readSetupBytes(path, text);
    } catch (const std::bad_alloc&) {
        logLine("setup", "No memory for the text of " + path);
        message = setupMessage::notOpened;
    }
    if (message.empty())
        message = readSetupText(text, setup);
    if (!message.empty())
        logLine("setup", path + ": " + message);
    return message;
}

// ---------------------------------------------------------------- the file on disk

namespace {

// "/a.vdt" gives "/", "/x/a.vdt" gives "/x", and a bare name gives ".", so there is a folder to
// check and to flush in each case.
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    // write() may take only a part, so the loop goes on from where it stopped, and an interrupted
    // call is tried again. A result of 0 counts as a failure, as the loop might otherwise never
    // end.
    while (done < text.size()) {
        ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += size_t(wrote);
    }
    return true;
}

// A target the operator protected, or a place nothing can be replaced in.
bool replaceable(const std::string& path, const std::string& folder) {
    struct stat info {};
    // Renaming over a file needs rights to its folder alone, so a write-protected setup would be
    // replaced if this did not ask. A path with no file there yet passes.
    if (stat(path.c_str(), &info) == 0 && (S_ISDIR(info.st_mode) || access(path.c_str(), W_OK) != 0)) {
        logLine("setup", path + " is a folder or cannot be written to.");
        return false;
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        logFailure("No files can be made in", folder);
        return false;
    }
    return true;
}

} // namespace

// Writes the text to a ".part" file next to the target and renames it over the old one at the end.
// Until that rename the old setup stays whole, so a full disk or a crash on the way costs only the
// new copy.
std::string replaceFileWith(const std::string& text, const std::string& path) {
    std::string folder = folderOf(path);
    if (!replaceable(path, folder))
        return setupMessage::notSavedThere;
    std::string part = path + ".part";
    // O_EXCL insists on a file made here, so nothing already standing under that name, a link
    // included, is written into. One left by a broken save is removed and the open tried a second
    // time.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(part.c_str(), flags, 0666);
    if (fd < 0 && errno == EEXIST && ::unlink(part.c_str()) == 0)
        fd = ::open(part.c_str(), flags, 0666); // once: whatever comes back in between wins nothing
    if (fd < 0) {
        logFailure("Could not create", part);
        return setupMessage::notWritten;
    }
    struct stat old {};
    // The mask keeps the permission bits and drops the file type: 0100640 gives 0640. A setup
    // saved for the first time keeps what 0666 and the process's umask gave it.
    if (stat(path.c_str(), &old) == 0)
        fchmod(fd, old.st_mode & 07777); // the new file keeps the old one's permissions
    bool written = writeAll(fd, text);
    if (!written)
        logFailure("Could not write", part);
    // The data must be on the disk before the rename; otherwise a power cut could leave the
    // setup's name on a file without its contents.
    if (written && ::fsync(fd) != 0) {
        logFailure("Could not flush", part);
        written = false;
    }
    // Some file systems report a failed write only on closing, so this result counts too. The
    // descriptor is closed even after an earlier failure, which has then been logged already.
    if (::close(fd) != 0 && written) {
        logFailure("Could not close", part);
        written = false;
    }
    if (!written) {
        ::unlink(part.c_str());
        return setupMessage::notWritten;
    }
    // Both names are in the same folder, so the rename is a single step: whoever opens the path
    // finds the old setup or the new one, not a mixture.
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        logFailure("Could not rename the new setup over", path);
        ::unlink(part.c_str());
        return setupMessage::notSavedThere;
    }
    // The rename itself reaches the disk with the folder.
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here is only logged. The new setup is already in place under its name, so the save
    // still counts as done.
    if (folderFd < 0 || ::fsync(folderFd) != 0)
        logFailure("Could not flush the folder", folder);
    if (folderFd >= 0)
        ::close(folderFd);
    return {};
}

std::string writeSetupFile(const Setup& setup, const std::string& path) {
    std::string text;
    // Encoding can run out of memory, fail in OpenCV or exceed the limit in base64Of. At this
    // point nothing on the disk has been touched.
    try {
        text = setupText(setup);
    } catch (const std::exception& failure) {
        logLine("setup", std::string("Could not make the setup's text: ") + failure.what());
        return setupMessage::notWritten;
    }
    // What the reader would refuse is never written, and the old file stays.
    if (text.size() > setupMaxFileBytes) {
        logLine("setup", "The setup's text is " + std::to_string(text.size()) + " bytes.");
        return setupMessage::tooLargeToSave;
    }
    return replaceFileWith(text, path);
}

} // namespace vdt
