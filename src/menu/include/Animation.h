// Keyframe animations of the thirteen object channels.
//
// An Animation holds one Track per animated object; a Track holds one Curve
// of keys per channel. Evaluating an animation at a time writes each keyed
// channel of each track's object. Copies are deep.
#pragma once

#include <list>
#include <vector>

#include "Object.h"

class MenuManager;

const int kAnimationNameSize = 64;
// Keys per curve and tracks per animation that a definition may ask for;
// the script's counts are cut to these, so a stray number cannot exhaust
// memory.
const unsigned kMaxCurveKeys = 1024;
const unsigned kMaxTracks = 256;

// Curve kinds, the segment kind stored in the key that ends it.
enum CurveKind : int { CONSTANT = 0, LINEAR = 1, SMOOTH = 2 };

struct KeyFrame {
    float time = 0.0f;  // seconds from the animation's start
    int curve = CONSTANT;
    float value = 0.0f;
};

// Keys in ascending time order, as the script gives them.
struct Curve {
    std::vector<KeyFrame> keys;
    int Count() const { return static_cast<int>(keys.size()); }
};

struct Track {
    int objectId = 0;  // 0: no object
    Curve curves[kChannelCount];

    void Clear();
    Curve* GetCurve(unsigned channel);
    // Gives the channel keyCount zeroed keys (at most kMaxCurveKeys); any
    // channel outside 0..12 changes nothing.
    void AllocateCurve(int channel, unsigned keyCount);
    void SetKey(int channel, unsigned index, float time, float value, int curve);
};

// Animation::mode, as the menu script gives it: how an animation ends when
// its time reaches its duration. Any other mode loops for ever, as
// kAnimationForever does.
enum AnimationMode : int {
    kAnimationOnce = 0,       // ends (EVENT_ANIM_END) and leaves its queue
    kAnimationUntilNext = 1,  // loops while alone in its queue, ends when another waits
    kAnimationForever = 2,    // loops, and keeps what waits behind it from playing
};

struct Animation {
    int id = 0;
    char name[kAnimationNameSize] = {};
    int mode = kAnimationOnce;  // an AnimationMode, or any other number (for ever)
    int trackCount = 0;
    float duration = 0.0f;
    std::vector<Track> tracks;

    void Clear();
    // Frees the old tracks and makes n empty ones (at most kMaxTracks).
    void SetTrackCount(unsigned n);
    Track* GetTrack(unsigned i);
    // Writes the keyed channels of every track's object at time t (seconds).
    void Evaluate(float t, MenuManager* manager) const;
};

// A queue of animations played one after the other; the front one plays.
struct AnimationQueue {
    int key = 0;
    float time = 0.0f;  // seconds into the front animation
    std::list<Animation*> animations;
};

float InterpolateConstant(float a, float b, float u);
float InterpolateLinear(float a, float b, float u);
// Catmull-Rom through p1 and p2, in single precision.
float InterpolateSmooth(float p0, float p1, float p2, float p3, float u);

// The value of one channel's keys at time t; false when the segment's curve
// kind is none of the three (the channel then keeps its value).
bool EvaluateCurve(const Curve& curve, float t, float* value);
