// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// verdanta-tool relocate: how quickly and how safely the tracker finds the
// demo pitch again after cuts. The camera first scans for a while, storing
// views as in the program; then, in real time, the picture cuts to another
// moment of the scan, or to a foreign picture for two seconds (a plain colour,
// random noise, the pitch mirrored left to right) and back. With --earlier N,
// every odd cut goes back to where the cut N before it went, a view the
// search last needed several cuts ago; those returns are reported apart as
// well. A producer thread
// plays the pictures at 30 frames a second into a slot, as an input does; the
// main thread tracks the newest frame, as the engine does.
//
// The engine's frame time is compared on the same tracked field pictures with
// and without a search running beside it (blocks of 2 s for 32 s after the cuts), since
// frames during the tracker's own searches are lost frames, which do more work
// of their own; those are reported apart.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <opencv2/core.hpp>

#include "engine/measure.h"
#include "inputs/demo.h"
#include "tools/figures.h"
#include "tools/options.h"
#include "tracking/field.h"
#include "tracking/tracker.h"

namespace vdt::tool {

namespace {

constexpr double frameMs = 1000.0 / 30;
constexpr double foreignMs = 2000;
constexpr double giveUpMs = 3000;   // a cut back not found again by then counts as not found
constexpr int framesAfterFind = 30; // whose corner error is averaged
constexpr double foundErrorPx = 3, wrongErrorPx = 10;

enum class Shown { Field, Colour, Noise, Mirrored };

constexpr double probeMs = 32000, probeBlockMs = 2000;
constexpr int probeQuiet = -2, probeBusy = -3;

int probeCut(double sinceStartMs) {
    return int(sinceStartMs / probeBlockMs) % 2 == 1 ? probeBusy : probeQuiet;
}

// Keeps a relocalisation search running, as a lost tracker does: a second
// tracker with the same stored views, shown random noise. It is updated only
// when its last search has ended, so that its own frames add little work.
class SearchLoad {
public:
    explicit SearchLoad(const FieldMemory& memory, cv::Size size) : noise(size, CV_8UC1) {
        cv::randu(noise, 0, 256);
        if (!tracker.restoreMemory(memory))
            throw std::runtime_error("The scan could not be copied into a second tracker.");
        thread = std::thread([this] { run(); });
    }
    ~SearchLoad() {
        stop.store(true);
        thread.join();
    }

private:
    void run() {
        while (!stop.load()) {
            if (!tracker.searching())
                tracker.update(noise, {});
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    cv::Mat noise;
    Tracker tracker;
    std::atomic<bool> stop{false};
    std::thread thread; // last
};

// The cut goes back to where the cut `earlier` before it went.
bool returnsEarlier(int cut, int earlier) {
    return earlier > 0 && cut >= earlier && cut % 2 == 1;
}

// What one played frame showed.
struct Played {
    Shown shown = Shown::Field;
    double demoSeconds = 0; // the demo's clock, for the field and its mirror
    int cut = -1;           // the cut this frame follows; -1 during the scan
};

// The frames played so far, by number, shared by the two threads.
class PlayLog {
public:
    void add(uint64_t number, const Played& played) {
        std::lock_guard guard(lock);
        frames[number] = played;
    }
    Played at(uint64_t number) {
        std::lock_guard guard(lock);
        return frames[number];
    }

private:
    std::mutex lock; // guards `frames`
    std::map<uint64_t, Played> frames;
};

// Where the tracker stands after one cut back to the field.
struct CutFigures {
    double backMs = 0;      // when the field came back
    double refindMs = -1;   // from then to the first frame found within 3 px
    int framesMeasured = 0; // after the find
    bool settled = false;   // measured enough, or given up
};

class Player {
public:
    Player(FrameSlot& slot, PlayLog& log, int width, int height, double scanSeconds, int cuts, int earlier,
           uint64_t seed)
        : slot(slot), log(log), scene(buildDemoScene(width, height, true, 2.5)), scanSeconds(scanSeconds), cuts(cuts),
          earlier(earlier), random(seed) {
        thread = std::thread([this] { run(); });
    }
    ~Player() {
        stop.store(true);
        thread.join();
    }

    std::atomic<bool> stop{false};
    std::atomic<int> settledCut{-1}; // set by the tracking side once a cut is measured
    std::atomic<double> lastBackMs{0};
    std::atomic<bool> done{false};

private:
    void play(const Played& played, double due) {
        cv::Mat picture;
        if (played.shown == Shown::Colour) {
            picture = cv::Mat(scene.pictureHeight, scene.pictureWidth, CV_8UC4, cv::Scalar(150, 60, 40, 255));
        } else if (played.shown == Shown::Noise) {
            picture = cv::Mat(scene.pictureHeight, scene.pictureWidth, CV_8UC4);
            random.fill(picture, cv::RNG::UNIFORM, 0, 256);
        } else {
            picture = renderDemo(scene, played.demoSeconds);
            if (played.shown == Shown::Mirrored)
                cv::flip(picture, picture, 1);
        }
        while (nowMs() < due && !stop.load())
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        number++;
        log.add(number, played);
        slot.put(frameOfPicture(std::make_shared<cv::Mat>(picture), nowMs(), number));
    }

    void run() {
        double start = nowMs();
        double due = start;
        for (double t = 0; t < scanSeconds && !stop.load(); t += frameMs / 1000, due += frameMs)
            play({Shown::Field, t, -1}, due);
        const Shown foreign[] = {Shown::Colour, Shown::Noise, Shown::Mirrored};
        for (int cut = 0; cut < cuts && !stop.load(); cut++) {
            // Back to a moment that leaves a few seconds of the scan to follow.
            double back = random.uniform(0.0, std::max(scanSeconds - 4, 0.5));
            if (returnsEarlier(cut, earlier))
                back = backs[size_t(cut - earlier)];
            backs.push_back(back);
            bool toForeign = cut % 4 != 0;
            if (toForeign) {
                Shown kind = foreign[(cut / 4 + cut) % 3];
                double end = due + foreignMs;
                for (double clock = back - foreignMs / 1000; due < end && !stop.load();
                     clock += frameMs / 1000, due += frameMs)
                    play({kind, clock, cut}, due);
            }
            lastBackMs.store(due);
            double clock = back;
            while (!stop.load() && settledCut.load() < cut) {
                play({Shown::Field, clock, cut}, due);
                clock += frameMs / 1000;
                due += frameMs;
                if (clock > scanSeconds)
                    clock = back; // never leaves the scanned span
            }
        }
        // The frame-time probe: the field tracked from the start of the scan,
        // with a search running elsewhere in every other block of 2 s.
        double probeStart = due;
        for (double t = 0; due < probeStart + probeMs && !stop.load(); t += frameMs / 1000, due += frameMs)
            play({Shown::Field, std::fmod(t, scanSeconds), probeCut(due - probeStart)}, due);
        done.store(true);
    }

    FrameSlot& slot;
    PlayLog& log;
    DemoScene scene;
    double scanSeconds;
    int cuts;
    int earlier;
    cv::RNG random;
    std::vector<double> backs; // where each cut went back to
    uint64_t number = 0;
    std::thread thread; // last
};

} // namespace

int runRelocate(const Options& options) {
    InputChoice choice = parseInput(options.text("input", "demo"));
    if (choice.kind != InputKind::Demo)
        throw std::runtime_error("The relocate command needs the demo pitch, whose camera is known.");
    double scanSeconds = options.number("scan-seconds", 20);
    int cuts = int(options.number("cuts", 60));
    if (!(scanSeconds >= 6 && scanSeconds <= 600))
        throw std::runtime_error("--scan-seconds must lie between 6 and 600.");
    if (cuts < 1 || cuts > 10000)
        throw std::runtime_error("--cuts must lie between 1 and 10000.");
    int earlier = int(options.number("earlier", 0));
    if (earlier < 0 || earlier > 100)
        throw std::runtime_error("--earlier must lie between 0 and 100.");
    uint64_t seed = uint64_t(options.number("seed", 1));
    if (options.has("threads"))
        cv::setNumThreads(int(options.number("threads", 0)));
    int width = 1280, height = 720;
    cv::Size size(width, height);
    DemoScene truthScene; // the demo camera's formulas need only the picture size
    truthScene.pictureWidth = width;
    truthScene.pictureHeight = height;
    cv::Matx33d referenceInverse = demoGroundToPicture(truthScene, 0).inv();

    FrameSlot slot;
    PlayLog log;
    Tracker tracker;
    std::vector<CutFigures> figures(static_cast<size_t>(cuts));
    std::vector<double> refinds, earlierRefinds, cornerErrors, searchingMs, otherwiseMs;
    std::vector<double> probeBusyMs, probeQuietMs;
    std::unique_ptr<SearchLoad> load;
    int wrongFinds = 0, foreignTracked = 0;
    double longestRefindMs = 0;
    uint64_t views = 0;
    {
        Player player(slot, log, width, height, scanSeconds, cuts, earlier, seed);
        while (!player.done.load()) {
            FramePtr frame = slot.take(nowMs() + 50);
            if (!frame)
                continue;
            Played played = log.at(frame->number);
            bool searching = tracker.searching();
            double start = nowMs();
            TrackResult result = tracker.update(lumaOf(*frame), [&frame] { return grassMask(*frame); });
            double frameTime = nowMs() - start;
            (searching ? searchingMs : otherwiseMs).push_back(frameTime);
            views = uint64_t(result.viewCount);
            if (played.shown != Shown::Field) {
                if (result.tracked) {
                    wrongFinds++;
                    foreignTracked++;
                }
                continue;
            }
            cv::Matx33d truth = normalised(demoGroundToPicture(truthScene, played.demoSeconds) * referenceInverse);
            double error = cornerError(toMatx(result.homography), truth, size);
            if (result.tracked && error > wrongErrorPx)
                wrongFinds++;
            if (played.cut == probeQuiet || played.cut == probeBusy) {
                bool busy = played.cut == probeBusy;
                if (busy && !load)
                    load = std::make_unique<SearchLoad>(tracker.exportMemory(), size);
                if (!busy)
                    load.reset();
                if (result.tracked)
                    (busy ? probeBusyMs : probeQuietMs).push_back(frameTime);
                continue;
            }
            if (played.cut < 0)
                continue;
            CutFigures& cut = figures[size_t(played.cut)];
            if (cut.settled)
                continue;
            if (cut.backMs == 0)
                cut.backMs = player.lastBackMs.load();
            if (cut.refindMs < 0 && result.tracked && error < foundErrorPx)
                cut.refindMs = frame->time - cut.backMs;
            if (cut.refindMs >= 0) {
                cornerErrors.push_back(error);
                cut.framesMeasured++;
            }
            bool givenUp = cut.refindMs < 0 && frame->time - cut.backMs > giveUpMs;
            if (cut.framesMeasured >= framesAfterFind || givenUp) {
                cut.settled = true;
                bool foundBack = cut.refindMs >= 0 && cut.refindMs <= giveUpMs;
                if (foundBack)
                    refinds.push_back(cut.refindMs);
                double counted = foundBack ? cut.refindMs : giveUpMs; // a cut not found counts as the give-up time
                longestRefindMs = std::max(longestRefindMs, counted);
                if (returnsEarlier(played.cut, earlier))
                    earlierRefinds.push_back(counted);
                std::fprintf(stderr, "cut %d back at %.2f s: %s, %d searches so far\n", played.cut, played.demoSeconds,
                             cut.refindMs >= 0 ? std::to_string(cut.refindMs).c_str() : "not found",
                             tracker.searchesStarted());
                player.settledCut.store(played.cut);
            }
        }
        load.reset();
    }
    double found = double(refinds.size()) / double(cuts);
    std::fprintf(stderr, "%d searches started; %d foreign frames reported tracked\n", tracker.searchesStarted(),
                 foreignTracked);
    JsonLine line;
    line.add("cuts", cuts)
        .add("scanSeconds", scanSeconds)
        .add("views", double(views))
        .add("bytesPerView", views > 0 ? double(tracker.viewBytes()) / double(views) : 0)
        .add("allViewFeaturesMade", tracker.featuresReady() ? 1 : 0)
        .add("foundShare", found)
        .add("medianRefindMs", percentile(refinds, 0.5))
        .add("p95RefindMs", percentile(refinds, 0.95))
        .add("maxRefindMs", longestRefindMs)
        .add("meanCornerErrorPx", mean(cornerErrors));
    if (earlier > 0)
        line.add("earlierCuts", double(earlierRefinds.size()))
            .add("medianEarlierRefindMs", percentile(earlierRefinds, 0.5))
            .add("maxEarlierRefindMs", percentile(earlierRefinds, 1));
    line.add("wrongFinds", wrongFinds)
        .add("engineFrameMsDuringSearch", percentile(probeBusyMs, 0.5))
        .add("engineFrameMsOtherwise", percentile(probeQuietMs, 0.5))
        .add("lostFrameMsWhileSearching", percentile(searchingMs, 0.5))
        .add("frameMsWithoutSearch", percentile(otherwiseMs, 0.5))
        .add("cores", double(std::thread::hardware_concurrency()));
    std::printf("%s\n", line.str().c_str());
    return 0;
}

// The options relocate takes: "name=" with a value, "name?" with or without one.
const char* const relocateOptions[] = {
    // clang-format off
    "input=",
    "scan-seconds=",
    "cuts=",
    "seed=",
    "threads=",
    "earlier=",
    // clang-format on
};

extern const Subcommand relocateCommand = {
    "relocate", runRelocate, relocateOptions,
    "relocate --input demo [--scan-seconds 20] [--cuts 60] [--seed N] [--threads N] [--earlier N]\n"
    "    scans the demo pitch, then cuts away and back in real time and reports how the field is found again;\n"
    "    --earlier N sends every odd cut back to where the cut N before it went"};

} // namespace vdt::tool
