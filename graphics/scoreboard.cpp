// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Map: the clock's arithmetic and texts; the drawing kit (Cairo and Pango,
// one per thread) and the two shapes; the view with its drawing thread; the
// Score panel's edits.
#include "graphics/scoreboard.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "frame/frame.h"
#include "frame/log.h"
#include "graphics/thread_priority.h"

namespace vdt {

// Turns match settings into a board picture and keeps that picture in step with a running clock. A
// clock is stored as a value plus the moment it was taken, so the time it shows is computed on
// demand and nothing has to tick. A drawing passes from drawBoard through the thread's Pango kit
// and a canvas to a rounded picture with straight alpha. The view's thread repeats this when the
// settings change or the next shown second comes near, and leaves the result under a mutex for
// frameAt to take once its moment has come. The editing functions at the end change a caller's
// copy, which reaches a running view through show.
const char* const boardDrawFailure = "The scoreboard could not be drawn.";

namespace {

// In seconds. Absorbs rounding errors: without it a countdown at 5000.0000001 ms would round up to
// 6, and a clock counting up at 4999.9999999 ms would still show 4.
constexpr double epsilon = 0.000001;
constexpr double aheadMs = 250; // a running clock's next picture is drawn this early
constexpr size_t keptDrawTimes = 10000;

// The whole seconds the clock shows for a value.
long long shownSeconds(const MatchClock& clock, double valueMs) {
    // Counting up shows completed seconds, counting down shows started ones: 59,999 ms upwards is
    // 59, while 500 ms downwards is still 1, so 00:00 appears only when the time has run out.
    double seconds = clock.countDown ? std::ceil(valueMs / 1000 - epsilon) : std::floor(valueMs / 1000 + epsilon);
    // Clamped before the cast, because converting a double beyond the range of long long is
    // undefined.
    return (long long)std::clamp(seconds, 0.0, 1e12);
}

} // namespace

// A moment before sinceMs counts as no time passed, so the clock cannot run backwards. Counting
// down from 60,000 ms since 1000, the value at 3500 is 57,500, shown as 00:58.
double clockValue(const MatchClock& clock, double nowMs) {
    double elapsed = clock.running ? std::max(0.0, nowMs - clock.sinceMs) : 0;
    return clock.countDown ? std::max(0.0, clock.valueMs - elapsed) : std::max(0.0, clock.valueMs + elapsed);
}

// Two digits are a minimum width, so 6,000,000 ms gives 100:00. The limit in shownSeconds keeps
// even the longest text well inside the buffer.
std::string clockText(const MatchClock& clock, double nowMs) {
    long long s = shownSeconds(clock, clockValue(clock, nowMs));
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld", s / 60, s % 60);
    return text;
}

double parseClock(const std::string& text) {
    // The typed field holds 16 bytes; longer runs of digits would overflow the scan.
    if (text.size() > 15)
        return -1;
    int minutes = -1, seconds = 0;
    char extra = 0;
    // The last %c catches anything left after the seconds: "45:00x" reads three items and is
    // refused. The blank before it skips trailing spaces, so "7 : 5 " still reads two.
    int read = std::sscanf(text.c_str(), " %d : %d %c", &minutes, &seconds, &extra);
    if (read != 1 && read != 2)
        return -1;
    // With a single number the scan does not tell what stopped it, as "45", "45:" and "45x" all
    // read one item. Only digits and spaces may therefore remain in the text.
    if (read == 1 && text.find_first_not_of("0123456789 ") != std::string::npos)
        return -1;
    if (read == 1)
        seconds = 0;
    if (minutes < 0 || minutes > 999 || seconds < 0 || seconds > 59)
        return -1;
    // "45" gives 2,700,000 and "7:5" gives 425,000. The largest accepted time, 999:59, gives
    // 59,999,000, so -1 can never be a valid result.
    return (minutes * 60.0 + seconds) * 1000;
}

// These sizes must agree with the fixed coordinates in drawPanel and drawBar. The panel has two
// rows of 210 below an optional strip of 150; the bar ends at 1270, where the away stripe ends, or
// 340 further right with the clock.
cv::Size boardSize(const BoardSettings& board) {
    if (board.shape == 1)
        return {1000, (board.showClock ? 150 : 0) + 420};
    return {board.showClock ? 1610 : 1270, 150};
}

namespace {

// In board pixels, measured from the top left corner.
struct Box {
    double x, y, width, height;
};

struct Colour {
    int red, green, blue;
};

constexpr Colour background{18, 22, 30};
constexpr Colour light{245, 247, 250};
constexpr Colour scoreBox{30, 36, 48};
constexpr Colour dash{174, 184, 198};
constexpr Colour periodColour{74, 85, 102};
constexpr Colour separator{57, 65, 79};

// Red is in bits 16 to 23, green in 8 to 15 and blue in the lowest eight; the top byte is ignored.
// 0x12161E gives 18, 22, 30.
Colour colourOf(uint32_t rgb) {
    return {int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)};
}

// Carries the cause of a failed drawing step up to drawBoard, which logs it and returns an empty
// picture.
struct DrawFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Pango's font map and context for one thread; Pango objects are not shared
// between threads.
class DrawingKit {
public:
    // Does not throw: a failure leaves the context null, and users have to ask ready() before they
    // build a canvas on it.
    DrawingKit() {
        fontMap = pango_cairo_font_map_new();
        context = fontMap ? pango_font_map_create_context(fontMap) : nullptr;
        if (!context)
            return;
        pango_context_set_language(context, pango_language_from_string("en-us"));
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        // Without metric hinting, glyph widths are not rounded to whole pixels, so a text's width
        // follows its font size closely. The shrinking in Canvas::text counts on that.
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
    }
    ~DrawingKit() {
        if (context)
            g_object_unref(context);
        if (fontMap)
            g_object_unref(fontMap);
    }
    // A copy would release the same two Pango objects a second time.
    DrawingKit(const DrawingKit&) = delete;
    DrawingKit& operator=(const DrawingKit&) = delete;

    bool ready() const { return context != nullptr; }

    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
};

// Built at a thread's first call and destroyed when that thread ends, so repeated drawings reuse
// the font map.
DrawingKit& threadKit() {
    thread_local DrawingKit kit;
    return kit;
}

class Canvas {
public:
    Canvas(cv::Size size, double radius, PangoContext* context) : size(size), radius(radius), context(context) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
            throw DrawFailure("cairo_image_surface_create: " + status(cairo_surface_status(surface)));
        cr = cairo_create(surface);
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
            throw DrawFailure("cairo_create: " + status(cairo_status(cr)));
        // One context serves all canvases of a thread in turn, so it is matched to this surface
        // before any layout is made from it.
        pango_cairo_update_context(cr, context);
        // Drawn whole first and masked by the rounded outline once, so that
        // the edge's partly covered pixels keep the colour drawn there.
        cairo_push_group(cr);
    }
    ~Canvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void fill(Box box, Colour colour) {
        setColour(colour);
        cairo_rectangle(cr, box.x, box.y, box.width, box.height);
        cairo_fill(cr);
    }

    // Centred in its box on one line, shrunk once when too wide, clipped to the box.
    void text(const std::string& words, Box box, double size, Colour colour) {
        PangoLayout* layout = pango_layout_new(context);
        if (!layout)
            throw DrawFailure("pango_layout_new failed");
        // Pango expects valid UTF-8; broken bytes in a typed name are replaced instead of spoiling
        // the whole text.
        gchar* valid = g_utf8_make_valid(words.c_str(), -1);
        pango_layout_set_text(layout, valid, -1);
        g_free(valid);
        // Together with the width of -1, which turns wrapping off, this keeps a name holding a
        // line break on one line.
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        pango_layout_set_width(layout, -1);
        PangoRectangle logical = laidOut(layout, size);
        double width = double(logical.width) / PANGO_SCALE;
        if (width > box.width && width > 0) {
            // A text 780 wide at size 74 in a box of 390 gets 390 * 74 / 780 * 0.99 = 36.63. The
            // extra one percent leaves room for widths that do not scale exactly, and the size
            // never drops below 8.
            size = std::max(8.0, box.width * size / width * 0.99);
            logical = laidOut(layout, size); // drawn even when still too wide
        }
        // The logical rectangle need not begin at the layout's origin, so its own offset is taken
        // off as well. Pango's units are divided by PANGO_SCALE to get pixels.
        double x = box.x + (box.width - double(logical.width) / PANGO_SCALE) / 2 - double(logical.x) / PANGO_SCALE;
        double y = box.y + (box.height - double(logical.height) / PANGO_SCALE) / 2 - double(logical.y) / PANGO_SCALE;
        // Save and restore limit the clip to this text; otherwise later fills and texts would be
        // cut to this box too.
        cairo_save(cr);
        cairo_rectangle(cr, box.x, box.y, box.width, box.height);
        cairo_clip(cr);
        setColour(colour);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
        g_object_unref(layout);
    }

    // The pixels as straight-alpha BGRA.
    cv::Mat picture() {
        // Ends the group opened in the constructor, so this is called once, after all drawing. The
        // finished group becomes the paint with which the rounded outline is filled.
        cairo_pop_group_to_source(cr);
        roundedOutline();
        cairo_fill(cr);
        // Cairo must complete pending drawing before the pixels are read directly from memory.
        cairo_surface_flush(surface);
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
            throw DrawFailure("drawing: " + status(cairo_status(cr)));
        const uint8_t* data = cairo_image_surface_get_data(surface);
        if (!data)
            throw DrawFailure("cairo_image_surface_get_data gave no pixels");
        // ARGB32 in native words is B, G, R, A in memory on this little-endian machine.
        cv::Mat premultiplied(size, CV_8UC4, const_cast<uint8_t*>(data),
                              size_t(cairo_image_surface_get_stride(surface)));
        // The wrapping Mat only points into the surface, which dies with the canvas; the clone
        // owns its pixels.
        cv::Mat out = premultiplied.clone();
        unpremultiply(out);
        return out;
    }

private:
    static std::string status(cairo_status_t code) { return cairo_status_to_string(code); }

    void setColour(Colour c) { cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0); }

    // The outline stays one pixel inside the surface. At width 1000 and radius 30 the top right
    // arc is centred on (969, 31). Cairo joins the end of each arc to the start of the next with a
    // straight line, which gives the four sides.
    void roundedOutline() {
        double r = radius;
        double left = 1, top = 1, right = size.width - 1, bottom = size.height - 1;
        cairo_new_sub_path(cr);
        cairo_arc(cr, right - r, top + r, r, -M_PI / 2, 0);
        cairo_arc(cr, right - r, bottom - r, r, 0, M_PI / 2);
        cairo_arc(cr, left + r, bottom - r, r, M_PI / 2, M_PI);
        cairo_arc(cr, left + r, top + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    }

    // Sets the bold font at this size on the layout and measures it. The layout keeps the size of
    // the last call, which is the one then drawn.
    PangoRectangle laidOut(PangoLayout* layout, double size) {
        PangoFontDescription* font = pango_font_description_from_string("Noto Sans");
        pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
        pango_font_description_set_style(font, PANGO_STYLE_NORMAL);
        pango_font_description_set_stretch(font, PANGO_STRETCH_NORMAL);
        // An absolute size is in device units, here pixels, so the text does not depend on a
        // screen resolution setting.
        pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        PangoRectangle logical{};
        pango_layout_get_extents(layout, nullptr, &logical);
        return logical;
    }

    cv::Size size;
    double radius;
    // Borrowed from the thread's kit and not released here, so the kit must outlive the canvas.
    PangoContext* context;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
};

// Painted back to front on fixed positions: home stripe and name, the score box from 450 to 820,
// then away name and stripe. The clock field starts at 1270, just where the board without a clock
// ends.
void drawBar(Canvas& canvas, const BoardSettings& board, const std::string& clock, int width) {
    canvas.fill({0, 0, double(width), 150}, background);
    canvas.fill({0, 0, 22, 150}, colourOf(board.homeColour));
    canvas.text(board.homeName, {40, 0, 390, 150}, 74, light);
    canvas.fill({450, 0, 370, 150}, scoreBox);
    canvas.text(std::to_string(board.homeScore), {450, 0, 165, 150}, 96, light);
    canvas.text("\u2013", {610, -4, 50, 150}, 70, dash);
    canvas.text(std::to_string(board.awayScore), {655, 0, 165, 150}, 96, light);
    canvas.text(board.awayName, {840, 0, 390, 150}, 74, light);
    canvas.fill({1248, 0, 22, 150}, colourOf(board.awayColour));
    if (!board.showClock)
        return;
    canvas.fill({1270, 0, 340, 150}, light);
    // Without a period the clock has the full height; with one it moves up and the period takes
    // the strip below.
    if (board.period.empty()) {
        canvas.text(clock, {1280, 0, 320, 150}, 80, background);
        return;
    }
    canvas.text(clock, {1280, 4, 320, 96}, 80, background);
    canvas.text(board.period, {1285, 94, 310, 42}, 34, periodColour);
}

void drawPanel(Canvas& canvas, const BoardSettings& board, const std::string& clock, int height) {
    // The team rows begin below the clock strip: at 150 and 360 with the clock, at 0 and 210
    // without it.
    double e = board.showClock ? 150 : 0;
    canvas.fill({0, 0, 1000, double(height)}, background);
    if (board.showClock) {
        canvas.fill({0, 0, 1000, 150}, light);
        if (board.period.empty()) {
            canvas.text(clock, {40, 0, 920, 150}, 104, background);
        } else {
            canvas.text(clock, {560, 0, 410, 150}, 104, background);
            canvas.text(board.period, {40, 0, 500, 150}, 66, periodColour);
        }
    }
    const std::string* names[] = {&board.homeName, &board.awayName};
    const int32_t scores[] = {board.homeScore, board.awayScore};
    const uint32_t colours[] = {board.homeColour, board.awayColour};
    for (int r = 0; r < 2; r++) {
        double top = e + 210 * r;
        canvas.fill({0, top, 40, 210}, colourOf(colours[r]));
        canvas.text(*names[r], {70, top, 620, 210}, 118, light);
        canvas.fill({720, top, 280, 210}, scoreBox);
        canvas.text(std::to_string(scores[r]), {730, top, 260, 210}, 150, light);
    }
    // Drawn last because it straddles the border of the two rows, 358 to 362 with the clock; the
    // second row's fills would otherwise cover its lower half.
    canvas.fill({0, e + 208, 1000, 4}, separator);
}

} // namespace

// Colours of partly covered pixels back to their own value.
void unpremultiply(cv::Mat& bgra) {
    for (int y = 0; y < bgra.rows; y++) {
        uint8_t* p = bgra.ptr<uint8_t>(y);
        for (int x = 0; x < bgra.cols; x++, p += 4) {
            int a = p[3];
            // Alpha 0 would divide by zero, and at 255 the stored colour is already its own value.
            if (a == 0 || a == 255)
                continue;
            // Adding a / 2 rounds to the nearest: colour 64 at alpha 128 gives (16320 + 64) / 128
            // = 128. The minimum keeps a colour above its alpha from wrapping around in 8 bits.
            for (int c = 0; c < 3; c++)
                p[c] = uint8_t(std::min(255, (p[c] * 255 + a / 2) / a));
        }
    }
}

// Can be called from any thread, as each has its own kit. Standard exceptions stop here, so the
// view's thread sees a failure as an empty picture and is not ended by it through an exception.
cv::Mat drawBoard(const BoardSettings& board, double nowMs) {
    try {
        DrawingKit& kit = threadKit();
        if (!kit.ready())
            throw DrawFailure("Pango could not make a font map and context");
        cv::Size size = boardSize(board);
        Canvas canvas(size, board.shape == 1 ? 30 : 22, kit.context);
        std::string clock = clockText(board.clock, nowMs);
        if (board.shape == 1)
            drawPanel(canvas, board, clock, size.height);
        else
            drawBar(canvas, board, clock, size.width);
        return canvas.picture();
    } catch (const std::exception& failure) {
        logLine("scoreboard", std::string(boardDrawFailure) + " " + failure.what());
        return {};
    }
}

namespace {

using Clock = std::chrono::steady_clock;

// Carries a moment on the nowMs scale over to steady_clock by way of the time still left. A moment
// already past becomes now, so a wait for it ends at once.
Clock::time_point steadyAt(double ms) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double, std::milli>(std::max(0.0, ms - nowMs())));
}

// The time until the shown second changes, from a clock value.
double untilNextSecond(const MatchClock& clock, double value) {
    // At 4200 ms a countdown shows 5 and turns to 4 at 4000, so 200 ms remain. Counting up, 4200
    // shows 4 and turns to 5 at 5000, so 800 remain.
    if (clock.countDown)
        return value - double(shownSeconds(clock, value) - 1) * 1000;
    return double(shownSeconds(clock, value) + 1) * 1000 - value;
}

class BoardView final : public Scoreboard {
public:
    explicit BoardView(const BoardSettings& board) : settings(board) {
        thread = std::thread([this] { run(); });
    }

    // The flag is set under the mutex so that the thread cannot miss it between testing its
    // condition and falling asleep. The join waits for a drawing in progress, since the thread
    // uses this object's members.
    ~BoardView() override {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_all();
        thread.join();
    }

    // Each picture is handed out once. An empty result means there is nothing new: no picture is
    // waiting, or the one waiting is not due yet.
    cv::Mat frameAt(double now) override {
        std::lock_guard lock(mutex);
        if (picture.empty() || now < readyAt)
            return {};
        return std::exchange(picture, cv::Mat());
    }

    void show(const BoardSettings& board) override {
        {
            std::lock_guard lock(mutex);
            // Equal settings change nothing, so repeated calls neither redraw the board nor
            // disturb a picture prepared for the next second.
            if (board == settings)
                return;
            settings = board;
            dirty = true;
        }
        wake.notify_all();
    }

    BoardStatistics statistics() {
        std::lock_guard lock(mutex);
        return counted;
    }

private:
    void run();
    // Gives up the lock while waiting and returns at `ms`, or earlier on stop or new settings. The
    // caller has to test both flags afterwards to know which it was.
    void waitUntil(std::unique_lock<std::mutex>& lock, double ms) {
        wake.wait_until(lock, steadyAt(ms), [this] { return stop || dirty; });
    }
    void count(double drawMs, bool timed, bool late) {
        // Only the list of times is limited, by dropping the oldest; the counters go on over the
        // view's whole life.
        if (counted.drawMs.size() >= keptDrawTimes)
            counted.drawMs.erase(counted.drawMs.begin());
        counted.drawMs.push_back(drawMs);
        counted.pictures++;
        counted.timedPictures += timed ? 1 : 0;
        counted.latePictures += late ? 1 : 0;
    }

    // All under `mutex`, shared by the drawing thread, the engine thread
    // (frameAt) and the operator's thread (show).
    std::mutex mutex;
    std::condition_variable wake;
    BoardSettings settings;
    bool stop = false;
    bool dirty = false;
    cv::Mat picture;    // the latest finished picture, until handed out
    double readyAt = 0; // from when it may be shown
    BoardStatistics counted;

    std::thread thread; // last: started once everything above exists
};

// Each round draws one picture: for the present after a start or a change, or for a future moment
// chosen by the round before. The lock is held except while drawing and waiting.
void BoardView::run() {
    lowerThisThread();
    if (!threadKit().ready()) {
        logLine("scoreboard", std::string(boardDrawFailure) + " Pango could not make a font map and context");
        return; // the graphic keeps the picture it has
    }
    std::optional<double> scheduled;
    std::unique_lock lock(mutex);
    while (!stop) {
        // Cleared under the same lock as the settings are copied, so a show() during the drawing
        // sets it again and is noticed afterwards.
        dirty = false;
        BoardSettings board = settings;
        // Drawing is the slow part; with the lock released, frameAt and show need not wait for it.
        lock.unlock();
        double t = scheduled.value_or(nowMs());
        bool timed = scheduled.has_value();
        // A scheduled moment serves one round only. If new settings interrupt that round, the
        // redraw is for the present.
        scheduled.reset();
        double start = nowMs();
        cv::Mat drawn = drawBoard(board, t);
        double finished = nowMs();
        lock.lock();
        if (stop)
            break;
        if (dirty)
            continue; // drawn again at once from the newer settings
        if (drawn.empty())
            return; // the graphic keeps its last picture
        picture = std::move(drawn);
        readyAt = t;
        count(finished - start, timed, timed && finished > t);
        // A picture finished early waits for its moment. A change during this wait leads to a new
        // picture for the present, which takes its place.
        if (t > nowMs())
            waitUntil(lock, t);
        if (stop || dirty)
            continue;
        if (!board.showClock || !board.clock.running) {
            wake.wait(lock, [this] { return stop || dirty; });
            continue;
        }
        double value = clockValue(board.clock, t);
        bool runOut = board.clock.countDown && value <= 0;
        if (runOut || !std::isfinite(value)) { // nothing changes until told
            wake.wait(lock, [this] { return stop || dirty; });
            continue;
        }
        // If t is 10,000 and a clock counting up stands at 4200, the next change is at 10,800 and
        // drawing starts at 10,550. The minimum of 1 ms keeps a rounding error from choosing the
        // same moment again and again.
        double next = t + std::max(untilNextSecond(board.clock, value), 1.0);
        waitUntil(lock, next - aheadMs);
        if (stop || dirty)
            continue;
        // Slightly past the change, so that rounding cannot bring back the old second. The shift
        // does not add up: from 10,800.01 the clock value is 5000.01 and the next change is again
        // found at 11,800.
        scheduled = next + 0.01;
    }
}

} // namespace

std::shared_ptr<Scoreboard> makeBoardView(const BoardSettings& board) {
    return std::make_shared<BoardView>(board);
}

// A Moving of another kind gives zeroed statistics.
BoardStatistics boardStatistics(Moving& moving) {
    auto* view = dynamic_cast<BoardView*>(&moving);
    return view ? view->statistics() : BoardStatistics{};
}

void changeScore(int32_t& score, int step) {
    score = std::clamp(score + step, 0, 999);
}

// Starting a running clock must do nothing, since moving sinceMs would lose the time passed since
// the start.
void startClock(MatchClock& clock, double nowMs) {
    if (clock.running)
        return;
    clock.running = true;
    clock.sinceMs = nowMs;
}

void stopClock(MatchClock& clock, double nowMs) {
    if (!clock.running)
        return;
    // Computed first, because clockValue reads sinceMs and running, which the next lines change.
    clock.valueMs = clockValue(clock, nowMs);
    clock.sinceMs = nowMs;
    clock.running = false;
}

// Leaves the clock running or stopped as it was; a running one goes on from the new value.
void setClock(MatchClock& clock, double valueMs, double nowMs) {
    clock.valueMs = valueMs;
    clock.sinceMs = nowMs;
}

void countDown(MatchClock& clock, bool down, double nowMs) {
    if (clock.countDown == down)
        return;
    // The value is fixed in the old direction before the turn. A clock counting up from 0 for 90 s
    // becomes 90,000 and then falls from there; turned without this, it would compute 0 - 90,000
    // and show 00:00.
    clock.valueMs = std::max(0.0, clockValue(clock, nowMs));
    clock.sinceMs = nowMs;
    clock.countDown = down;
}

} // namespace vdt
