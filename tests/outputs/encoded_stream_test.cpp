// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// One encoder for every subscriber: the shared stream, its pictures and its
// registry, with the real software encoder.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "outputs/encoded_stream.h"
#include "tests/outputs/helpers.h"

namespace vdt {
namespace {

using test::Feeder;

// Pictures until `count` have come, or 10 s have passed.
std::vector<PicturePtr> take(StreamSubscription& subscription, size_t count) {
    std::vector<PicturePtr> pictures;
    double end = nowMs() + 10000;
    while (pictures.size() < count && nowMs() < end)
        if (PicturePtr picture = subscription.next(nowMs() + 100))
            pictures.push_back(picture);
    return pictures;
}

TEST(EncodedStream, EverySubscriberGetsTheSamePicturesFromAnIdrPictureOn) {
    EncodedStream stream({4, 25});
    Feeder feeder(stream.slot, 320, 180);
    auto first = stream.subscribe();
    auto early = take(*first, 10);
    ASSERT_EQ(early.size(), 10u);
    EXPECT_TRUE(early[0]->key);
    const StreamFormat& format = *early[0]->format;
    EXPECT_EQ(format.width, 320);
    EXPECT_EQ(format.label, "software encoder");
    ASSERT_TRUE(format.hasParameterSets());
    EXPECT_EQ(format.sps[0] & 0x1F, 7);
    EXPECT_EQ(format.pps[0] & 0x1F, 8);
    for (size_t i = 1; i < early.size(); ++i)
        EXPECT_GT(early[i]->pts, early[i - 1]->pts);

    // A joiner starts at an IDR picture asked for at once, and from then on
    // both get the very same pictures: one encode for the two.
    auto second = stream.subscribe();
    auto joined = take(*second, 5);
    ASSERT_EQ(joined.size(), 5u);
    EXPECT_TRUE(joined[0]->key);
    std::vector<PicturePtr> both = take(*first, 30);
    auto at = std::find(both.begin(), both.end(), joined[0]);
    ASSERT_NE(at, both.end()) << "the joiner's first picture did not reach the first subscriber";
    for (size_t i = 0; i < joined.size() && at + long(i) != both.end(); ++i)
        EXPECT_EQ(at[long(i)], joined[i]);
    EXPECT_LT(joined[0]->pts - early.back()->pts, 90000 * 2) << "the key picture came late";
}

TEST(EncodedStream, ASubscriberThatFallsBehindStartsAgainAtTheNextIdrPicture) {
    EncodedStream stream({4, 25});
    Feeder feeder(stream.slot, 320, 180);
    auto keeping = stream.subscribe(), lagging = stream.subscribe();
    ASSERT_EQ(take(*lagging, 1).size(), 1u);
    // The lagging one takes nothing while the other takes more than the queue holds.
    auto meanwhile = take(*keeping, StreamSubscription::maxQueued + 8);
    ASSERT_EQ(meanwhile.size(), StreamSubscription::maxQueued + 8);
    auto after = take(*lagging, 1);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(after[0]->key);
    EXPECT_GT(after[0]->pts, meanwhile[StreamSubscription::maxQueued]->pts);
}

TEST(EncodedStream, ANewPictureSizeOpensANewGenerationWithItsOwnParameterSets) {
    EncodedStream stream({4, 25});
    Feeder feeder(stream.slot, 320, 180);
    EXPECT_EQ(stream.waitForVideo(nowMs() + 5000).width, 320);
    auto subscription = stream.subscribe();
    auto small = take(*subscription, 2);
    ASSERT_EQ(small.size(), 2u);
    feeder.resize(640, 360);
    PicturePtr large;
    for (int i = 0; i < 100 && !large; ++i)
        if (PicturePtr picture = subscription->next(nowMs() + 100); picture && picture->format->width == 640)
            large = picture;
    ASSERT_TRUE(large);
    EXPECT_TRUE(large->key);
    EXPECT_EQ(large->format->generation, small[0]->format->generation + 1);
    EXPECT_TRUE(large->format->hasParameterSets());
    EXPECT_NE(large->format->sps, small[0]->format->sps);
    EXPECT_EQ(stream.waitForVideo(nowMs()).height, 360);
}

TEST(EncodedStream, NothingIsEncodedWithoutSubscribers) {
    EncodedStream stream({4, 25});
    EXPECT_EQ(stream.waitForVideo(nowMs() + 200).width, 0); // no video yet
    Feeder feeder(stream.slot, 320, 180);
    EXPECT_EQ(stream.waitForVideo(nowMs() + 5000).width, 320);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The first picture of the first subscriber is the encoder's first: pts 0.
    auto subscription = stream.subscribe();
    auto pictures = take(*subscription, 1);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0]->pts, 0);
}

// An engine slower than the output rate, whose frames are 300 ms old when
// they come: repeats fill the gaps, and the timestamps still follow the
// moments the pictures go out. Stamped by arrival, every new picture came a
// single tick after the repeat before it, and receivers saw two pictures in
// one frame's time.
TEST(EncodedStream, TimestampsFollowTheOutputsPaceWhateverTheFramesAge) {
    EncodedStream stream({4, 25});
    auto still = test::stillFrame(320, 180);
    std::atomic<bool> stop{false};
    std::thread engine([&] {
        for (double next = nowMs(); !stop; next += 200) {
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(next - nowMs()));
            auto frame = std::make_shared<VideoFrame>(*still);
            frame->time = nowMs() - 300;
            stream.slot->put(frame);
        }
    });
    auto subscription = stream.subscribe();
    auto pictures = take(*subscription, 40);
    stop = true;
    engine.join();
    ASSERT_EQ(pictures.size(), 40u);
    int fresh = 0;
    for (size_t i = 1; i < pictures.size(); ++i) {
        EXPECT_GT(pictures[i]->pts - pictures[i - 1]->pts, 1) << "picture " << i << " is stamped on the one before";
        if (!pictures[i]->repeated) {
            fresh++;
            EXPECT_LT(pictures[i]->time, nowMs() - 300) << "a new picture keeps its arrival time";
        }
    }
    EXPECT_GT(fresh, 3);
}

TEST(EncodedStreams, OneStreamPerEncoderSettingWhileItIsHeld) {
    EncodedStreams streams;
    auto srt = streams.streamFor({12, 25});
    EXPECT_EQ(streams.streamFor({12, 25.02}), srt); // the same encoder rate and key interval
    EXPECT_NE(streams.streamFor({12, 30}), srt);    // another rate
    EXPECT_NE(streams.streamFor({8, 25}), srt);     // another bitrate
    std::weak_ptr<EncodedStream> gone = srt;
    srt.reset();
    EXPECT_TRUE(gone.expired()); // the registry does not keep a stream alive
    EXPECT_TRUE(sameEncoding({12, 25}, {12, 25.3}));
    EXPECT_FALSE(sameEncoding({12, 24.5}, {12, 25.4}));  // 24 and 25 are different broadcast rates
    EXPECT_FALSE(sameEncoding({12, 29.97}, {12, 30.2})); // so are 30000/1001 and 30
}

} // namespace
} // namespace vdt
