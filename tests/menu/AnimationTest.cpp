// Keyframe evaluation against values worked out by hand from the curve
// definitions, and the guards of the track and animation records.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Animation.h"
#include "LogicMenuManager.h"

namespace {

struct Key {
    float time;
    float value;
    int curve;
};

Curve MakeCurve(const std::vector<Key>& keys) {
    Curve curve;
    for (const Key& k : keys) curve.keys.push_back(KeyFrame{k.time, k.curve, k.value});
    return curve;
}

struct EvalRow {
    const char* what;
    std::vector<Key> keys;
    float t;
    float expected;
};

TEST(Animation, CurvesEvaluateToHandComputedValues) {
    // Catmull-Rom weights at u = 0.5 are -0.125, 1.125, 1.125, -0.125: through
    // 0, 1, 0, 1 that is 0.5 x (1.125 - 0.125) = 0.5; on the first segment of
    // 1, 0, 1 (p0 = p1 = 1) it is 0.5 x (-0.125 + 1.125 - 0.125) = 0.4375.
    const EvalRow rows[] = {
        {"before the first key", {{1, 4, LINEAR}, {2, 8, LINEAR}}, 0.5f, 4.0f},
        {"at the first key", {{1, 4, LINEAR}, {2, 8, LINEAR}}, 1.0f, 4.0f},
        {"after the last key", {{1, 4, LINEAR}, {2, 8, LINEAR}}, 3.0f, 8.0f},
        {"linear midpoint", {{0, 0, LINEAR}, {2, 10, LINEAR}}, 1.0f, 5.0f},
        {"constant holds the first value", {{0, 2, CONSTANT}, {1, 8, CONSTANT}}, 0.5f, 2.0f},
        {"constant switches past 0.999", {{0, 2, CONSTANT}, {1, 8, CONSTANT}}, 0.9995f, 8.0f},
        {"constant at 0.999 still holds", {{0, 2, CONSTANT}, {1, 8, CONSTANT}}, 0.999f, 2.0f},
        {"smooth inner segment", {{0, 0, SMOOTH}, {1, 1, SMOOTH}, {2, 0, SMOOTH}, {3, 1, SMOOTH}}, 1.5f, 0.5f},
        {"smooth first segment", {{0, 1, SMOOTH}, {1, 0, SMOOTH}, {2, 1, SMOOTH}}, 0.5f, 0.4375f},
        {"smooth ends at b", {{0, 0, SMOOTH}, {1, 3, SMOOTH}, {2, 0, SMOOTH}}, 1.0f, 3.0f},
        {"single key", {{5, 7, LINEAR}}, 100.0f, 7.0f},
    };
    for (const EvalRow& row : rows) {
        float value = -1.0f;
        ASSERT_TRUE(EvaluateCurve(MakeCurve(row.keys), row.t, &value)) << row.what;
        EXPECT_NEAR(value, row.expected, 1e-5f) << row.what;
    }
}

TEST(Animation, SmoothSegmentWithShortNeighbours) {
    EXPECT_NEAR(InterpolateSmooth(0, 1, 0, 1, 0.5f), 0.5f, 1e-6f);
    EXPECT_NEAR(InterpolateSmooth(1, 1, 0, 1, 0.5f), 0.4375f, 1e-6f);
    EXPECT_FLOAT_EQ(InterpolateSmooth(9, 2, 5, -9, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ(InterpolateSmooth(9, 2, 5, -9, 1.0f), 5.0f);
}

TEST(Animation, UnknownCurveKindLeavesTheChannel) {
    float value = 42.0f;
    EXPECT_FALSE(EvaluateCurve(MakeCurve({{0, 0, LINEAR}, {1, 10, 7}}), 0.5f, &value));
    EXPECT_FALSE(EvaluateCurve(Curve{}, 0.5f, &value));
    EXPECT_FLOAT_EQ(value, 42.0f);
}

TEST(Animation, KeysOutsideTheAllocatedCurveAreIgnored) {
    Track track;
    track.AllocateCurve(kTranslationY, 2);
    track.SetKey(kTranslationY, 1, 1.0f, 3.0f, LINEAR);
    track.SetKey(kTranslationY, 2, 9.0f, 9.0f, LINEAR);  // index == count
    track.SetKey(13, 0, 9.0f, 9.0f, LINEAR);             // no channel 13
    track.SetKey(-1, 0, 9.0f, 9.0f, LINEAR);
    track.AllocateCurve(13, 5);
    track.AllocateCurve(-1, 5);
    ASSERT_EQ(track.curves[kTranslationY].Count(), 2);
    EXPECT_FLOAT_EQ(track.curves[kTranslationY].keys[1].value, 3.0f);
    EXPECT_EQ(track.GetCurve(13), nullptr);
    EXPECT_EQ(track.GetCurve(0), &track.curves[0]);
    int allocated = 0;
    for (const Curve& c : track.curves) allocated += c.Count();
    EXPECT_EQ(allocated, 2);
}

TEST(Animation, HugeCountsFromAScriptAreCut) {
    Track track;
    track.AllocateCurve(kScaleX, 0xFFFFFFFFu);  // a script's -1
    EXPECT_EQ(track.curves[kScaleX].Count(), static_cast<int>(kMaxCurveKeys));
    Animation animation;
    animation.SetTrackCount(0xFFFFFFFFu);
    EXPECT_EQ(animation.trackCount, static_cast<int>(kMaxTracks));
    EXPECT_EQ(animation.GetTrack(kMaxTracks), nullptr);
}

TEST(Animation, CopiesAreDeep) {
    Animation original;
    original.SetTrackCount(1);
    original.tracks[0].AllocateCurve(kColourA, 1);
    original.tracks[0].SetKey(kColourA, 0, 0.0f, 0.5f, LINEAR);
    Animation copy = original;
    original.tracks[0].SetKey(kColourA, 0, 0.0f, 0.9f, LINEAR);
    EXPECT_FLOAT_EQ(copy.tracks[0].curves[kColourA].keys[0].value, 0.5f);
}

TEST(Animation, EvaluationWritesKeyedChannelsAndSkipsMissingObjects) {
    LogicMenuManager manager;
    auto* object = new Object;
    manager.AddObject(object, "");
    Animation animation;
    animation.SetTrackCount(2);
    animation.tracks[0].objectId = 999;  // names no object
    animation.tracks[0].AllocateCurve(kTranslationX, 1);
    animation.tracks[0].SetKey(kTranslationX, 0, 0.0f, 77.0f, LINEAR);
    animation.tracks[1].objectId = object->id;
    animation.tracks[1].AllocateCurve(kTranslationX, 2);
    animation.tracks[1].SetKey(kTranslationX, 0, 0.0f, 0.0f, LINEAR);
    animation.tracks[1].SetKey(kTranslationX, 1, 2.0f, 10.0f, LINEAR);
    object->channels[kTranslationY] = 3.0f;

    animation.Evaluate(1.0f, &manager);
    EXPECT_FLOAT_EQ(object->channels[kTranslationX], 5.0f);
    EXPECT_FLOAT_EQ(object->channels[kTranslationY], 3.0f);  // no keys: kept
}

}  // namespace
