// verdanta-tool key: how well the player key keeps the demo's players in
// front of a flat graphic. The demo is drawn twice per frame, with and
// without its players and with the same grain: the pixels that differ are
// the players. The default flat graphic lies under a player each frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <epoxy/gl.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "compositor/compositor.h"
#include "compositor/gpu_context.h"
#include "engine/arrange.h"
#include "graphics/load.h"
#include "inputs/demo.h"
#include "tools/options.h"

namespace vdt::tool {

namespace {

// The finished picture as 8-bit BGRA.
cv::Mat readOutput(const Compositor& compositor) {
    cv::Mat rgba(compositor.frameHeight(), compositor.frameWidth(), CV_8UC4);
    glGetTextureImage(compositor.outputTexture().id(), 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(rgba.total() * 4),
                      rgba.data);
    cv::Mat bgra;
    cv::cvtColor(rgba, bgra, cv::COLOR_RGBA2BGRA);
    return bgra;
}

// The grass colour as display RGB: the median of the picture without players.
std::array<float, 3> fieldColourOf(const cv::Mat& bgra) {
    std::array<float, 3> colour{};
    for (int channel = 0; channel < 3; ++channel) {
        std::vector<uint8_t> values;
        for (int y = 0; y < bgra.rows; y += 4)
            for (int x = 0; x < bgra.cols; x += 4)
                values.push_back(bgra.at<cv::Vec4b>(y, x)[channel]);
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        colour[size_t(2 - channel)] = values[values.size() / 2] / 255.0f;
    }
    return colour;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

double finishedAfter(double start) {
    glFinish();
    return nowMs() - start;
}

} // namespace

int runKey(const Options& options) {
    InputChoice choice = parseInput(options.text("input", "demo"));
    if (choice.kind != "demo")
        throw std::runtime_error("The key command needs the demo pitch, whose players are known.");
    double frames = options.number("frames", 30);
    if (frames < 1 || frames > 100000)
        throw std::runtime_error("The option --frames needs a number from 1 to 100000.");
    int width = 1280, height = 720;
    if (options.has("size"))
        parseSize(options.text("size", ""), &width, &height);

    GpuContext context;
    context.makeCurrent();
    struct Release {
        ~Release() { GpuContext::releaseCurrent(); }
    } release;
    Compositor compositor; // goes before the context stops being current
    DemoScene withPlayers = buildDemoScene(width, height, true, 2.5);
    DemoScene withoutPlayers = buildDemoScene(width, height, false, 2.5);

    GraphicContent logo = samplePicture();
    const uint64_t id = 0, coverageId = 1;
    compositor.uploadGraphic(id, logo.picture);
    cv::Mat coverageLogo(logo.picture.size(), CV_8UC4, cv::Scalar::all(255));
    cv::mixChannels(logo.picture, coverageLogo, {3, 3});
    compositor.uploadGraphic(coverageId, coverageLogo);
    cv::Mat black(height, width, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    std::vector<GraphicSettings> graphics(1);
    graphics[0].id = id;
    graphics[0].turn = 180; // reads the right way up from the demo camera
    std::vector<GraphicFrame> graphicFrames(1);
    graphicFrames[0].fade = 1;
    graphicFrames[0].aspect = double(logo.picture.cols) / logo.picture.rows;

    double truePositive = 0, falsePositive = 0, falseNegative = 0;
    std::vector<double> compositeTimes, copyTimes;
    cv::Mat saved;
    for (int i = 0; i < int(frames); ++i) {
        double t = i / 30.0;
        cv::Mat picture = renderDemo(withPlayers, t);
        cv::Mat ground = renderDemo(withoutPlayers, t);
        LayerColours colours{true, fieldColourOf(ground), {1, 1, 1}};

        cv::Point2d under = demoPlayerPosition(i % 9, t);
        graphics[0].x = float(under.x);
        graphics[0].y = float(-under.y);
        FrameGeometry geometry;
        geometry.fieldUsable = true;
        // The demo's ground axes seen from its camera are mirrored; the field
        // rectangle's y runs the other way so that the logo reads.
        geometry.toFrame = demoGroundToPicture(withPlayers, t) * cv::Matx33d(1, 0, 0, 0, -1, 0, 0, 0, 1);
        geometry.width = width;
        geometry.height = height;
        geometry.trackingFade = geometry.onAirFade = 1;
        std::vector<DrawItem> items = arrangeGraphics(graphics, graphicFrames, geometry);
        if (items.empty())
            continue;

        // The graphic's own alpha as the GPU samples it: its alpha in white,
        // with a neutral look and no key, over black.
        DrawItem coverage = items[0];
        coverage.id = coverageId;
        coverage.look = {1, 0, 0, 1, 1, 0, 0, 0, coverage.look[8], 0, 0, 0};
        coverage.playersInFront = false;
        compositor.upload(frameOfPicture(black), colours.field, true);
        compositor.drawItems(frameOfPicture(black), {coverage}, colours, 0, 0);
        cv::Mat alpha = readOutput(compositor);

        VideoFrame frame = frameOfPicture(picture);
        compositor.upload(frame, colours.field, true);
        glFinish();
        double start = nowMs();
        compositor.drawEmptyLayer();
        copyTimes.push_back(finishedAfter(start));
        start = nowMs();
        compositor.drawItems(frame, items, colours, uint32_t(i), 0);
        compositeTimes.push_back(finishedAfter(start));
        cv::Mat output = readOutput(compositor);
        if (options.has("save") && (saved.empty() || i == int(frames) / 2))
            saved = output;

        // Inside the footprint (alpha above one half is 186 once gamma-encoded).
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (alpha.at<cv::Vec4b>(y, x)[1] <= 186)
                    continue;
                auto in = picture.at<cv::Vec4b>(y, x), out = output.at<cv::Vec4b>(y, x);
                bool player = in != ground.at<cv::Vec4b>(y, x);
                bool kept = true;
                for (int c = 0; c < 3; ++c)
                    kept = kept && std::abs(int(in[c]) - int(out[c])) <= 6;
                truePositive += kept && player;
                falsePositive += kept && !player;
                falseNegative += !kept && player;
            }
    }
    if (!saved.empty() && !cv::imwrite(options.text("save", ""), saved))
        throw std::runtime_error("The picture could not be saved to \"" + options.text("save", "") + "\".");

    double precision = truePositive / std::max(truePositive + falsePositive, 1.0);
    double recall = truePositive / std::max(truePositive + falseNegative, 1.0);
    double f1 = precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0;
    std::fprintf(stderr, "%d frames of %d x %d; %.0f player pixels over the graphic\n", int(frames), width, height,
                 truePositive + falseNegative);
    std::printf("%s\n", JsonLine()
                            .add("frames", frames)
                            .add("playerPixels", truePositive + falseNegative)
                            .add("precision", precision)
                            .add("recall", recall)
                            .add("f1", f1)
                            .add("compositeMs", median(compositeTimes))
                            .add("copyMs", median(copyTimes))
                            .str()
                            .c_str());
    return 0;
}

extern const Subcommand keyCommand = {
    "key", runKey,
    "key --input demo [--frames N] [--size WxH] [--save PATH]\n"
    "    composites the default flat graphic under the demo's players and reports the player key's\n"
    "    precision, recall and F1 and the times of the layer and of a plain copy; --save keeps one frame"};

} // namespace vdt::tool
