/*
 * Turns keyframes into object properties over time. A track names an object by id and holds one
 * curve per channel; evaluating at a time looks each object up through the manager and writes
 * interpolated values straight into its channels. Curves must be sized before their keys are set,
 * because setting a key only overwrites an existing slot.
 */
#include "Animation.h"

#include <algorithm>

#include "MenuManager.h"

void Track::Clear() {
    objectId = 0;
    for (Curve& curve : curves) curve.keys.clear();
}

Curve* Track::GetCurve(unsigned channel) {
    return channel < static_cast<unsigned>(kChannelCount) ? &curves[channel] : nullptr;
}

void Track::AllocateCurve(int channel, unsigned keyCount) {
    if (channel < 0 || channel >= kChannelCount) return;
    curves[channel].keys.assign(std::min(keyCount, kMaxCurveKeys), KeyFrame{});
}

void Track::SetKey(int channel, unsigned index, float time, float value, int curve) {
    if (channel < 0 || channel >= kChannelCount) return;
    std::vector<KeyFrame>& keys = curves[channel].keys;
    if (index >= keys.size()) return;
    keys[index] = KeyFrame{time, curve, value};
}

void Animation::Clear() {
    id = 0;
    name[0] = 0;
    mode = kAnimationOnce;
    trackCount = 0;
    duration = 0.0f;
    tracks.clear();
}

void Animation::SetTrackCount(unsigned n) {
    n = std::min(n, kMaxTracks);
    // Replaces every earlier track, so pointers taken from GetTrack before this call no longer
    // hold.
    tracks.assign(n, Track{});
    trackCount = static_cast<int>(n);
}

Track* Animation::GetTrack(unsigned i) { return i < tracks.size() ? &tracks[i] : nullptr; }

float InterpolateConstant(float a, float b, float u) { return u > 0.999f ? b : a; }

float InterpolateLinear(float a, float b, float u) { return a + (b - a) * u; }

float InterpolateSmooth(float p0, float p1, float p2, float p3, float u) {
    const float u2 = u * u;
    const float u3 = u2 * u;
    // Catmull-Rom weights: u = 0 gives p1 and u = 1 gives p2, so the curve passes through its
    // keys.
    return 0.5f * ((2.0f * u2 - u3 - u) * p0 + (3.0f * u3 - 5.0f * u2 + 2.0f) * p1 + (4.0f * u2 - 3.0f * u3 + u) * p2 +
                   (u3 - u2) * p3);
}

bool EvaluateCurve(const Curve& curve, float t, float* value) {
    const std::vector<KeyFrame>& keys = curve.keys;
    const size_t n = keys.size();
    if (n == 0) return false;
    size_t k = 0;
    while (k < n && keys[k].time < t) ++k;
    if (k == 0) {
        *value = keys[0].value;
        return true;
    }
    if (k == n) {
        *value = keys[n - 1].value;
        return true;
    }
    const KeyFrame& a = keys[k - 1];
    const KeyFrame& b = keys[k];
    // The search left a.time < t <= b.time, so the divisor is not zero. Keys at 10 and 20 with t =
    // 15 give u = 0.5.
    const float u = (t - a.time) / (b.time - a.time);
    // The later key's type shapes the segment leading to it.
    switch (b.curve) {
    case CONSTANT:
        *value = InterpolateConstant(a.value, b.value, u);
        return true;
    case LINEAR:
        *value = InterpolateLinear(a.value, b.value, u);
        return true;
    case SMOOTH: {
        // At either end of the curve the missing neighbour is replaced by the segment's own end
        // key.
        const float p0 = k >= 2 ? keys[k - 2].value : a.value;
        const float p3 = k + 1 < n ? keys[k + 1].value : b.value;
        *value = InterpolateSmooth(p0, a.value, b.value, p3, u);
        return true;
    }
    default:
        return false;
    }
}

void Animation::Evaluate(float t, MenuManager* manager) const {
    if (!manager) return;
    for (const Track& track : tracks) {
        Object* object = manager->FindObjectById(track.objectId);
        if (!object) continue;
        for (int c = 0; c < kChannelCount; ++c) {
            float value;
            // A channel without keys keeps the value it had.
            if (EvaluateCurve(track.curves[c], t, &value)) object->channels[c] = value;
        }
    }
}
