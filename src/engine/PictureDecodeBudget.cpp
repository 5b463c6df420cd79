#include "PictureDecodeBudget.h"

#include <FileReport.h>

namespace {

// The game thread alone reads pictures: no lock.
struct Budget {
    bool open = false;
    uint64_t total = 0;
    uint64_t spent = 0;
};
Budget budget;

constexpr double kNsPerSecond = 1e9;

uint64_t Add(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }
uint64_t Multiply(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

// PNG through our own decoder, BMP and TGA through SDL_image, by their
// bytes: every byte read, checked (a PNG chunk's CRC) and inflated or
// copied, measured by bench_pictures (thread CPU time, 15-core host at load
// 30-40): 48 MB of stored rows 0.24 s, an 80 MB PNG of chunks 1.8 ns a
// byte. Their pixels are bounded as a whole by the texture budget, which
// a start's pictures meet before they are decoded: at most four of the
// largest, 1.5-1.7 s each there.
constexpr uint64_t kPictureByteNs = 5;

}  // namespace

uint64_t PictureDecodeNs(uint64_t fileBytes) { return Multiply(fileBytes, kPictureByteNs); }

uint64_t PictureReadNs(uint64_t fileBytes) { return fileBytes; }

void BeginPictureDecodeBudget(uint64_t ns) { budget = Budget{true, ns, 0}; }

void EndPictureDecodeBudget() { budget = Budget{}; }

bool ChargePictureDecode(const char* name, const PictureSize& picture, const char* kind, uint64_t readNs,
                         uint64_t decodeNs) {
    const uint64_t left = budget.total > budget.spent ? budget.total - budget.spent : 0;
    if (budget.open) budget.spent = Add(budget.spent, readNs);
    if (decodeNs > kStartPictureDecodeNs) {
        ReportFileLinef("%s : %ux%u %s whose decode would take about %.1f s here, past the %g s all the "
                        "pictures of a start may take: not read",
                        name, unsigned(picture.width), unsigned(picture.height), kind, double(decodeNs) / kNsPerSecond,
                        double(kStartPictureDecodeNs) / kNsPerSecond);
        return false;
    }
    // While the budget has room, a picture within the bound above is read
    // whatever it takes of what is left: the estimate bounds the decode
    // from above by up to 2.6 times, so a picture refused for passing what
    // is left could be one that decodes in well under a second.
    if (budget.open && left == 0) {
        ReportPictureDecodeBudgetSpent(name);
        return false;
    }
    if (budget.open) budget.spent = Add(budget.spent, decodeNs);
    return true;
}

bool PictureDecodeBudgetSpent() { return budget.open && budget.spent >= budget.total; }

void ReportPictureDecodeBudgetSpent(const char* name) {
    ReportFileLinef("%s : not read, the start's pictures have taken the %g s of decode they may", name,
                    double(budget.total) / kNsPerSecond);
}
