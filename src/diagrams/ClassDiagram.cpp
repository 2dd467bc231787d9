// The chart's placement and scales.

#include "diagrams/ClassDiagram.h"

#include "core/DialogHost.h"
#include "core/Globals.h"

#include <array>
#include <cmath>

namespace {

constexpr std::array<int, 6> kSteps = {5, 10, 20, 25, 40, 50};

// Bounds that keep every scaling finite: no loop runs longer, and no pixel position
// of a base or zero point leaves this range (it would not fit the integer fields).
constexpr int kMaxDecades = 700;
constexpr int kMaxGrowth = 1000;
constexpr double kMaxPixel = 1e9;

bool Finite(double v) { return std::isfinite(v); }

// Brings v = range * mult into [low, high] by powers of ten. False when that is not
// possible in finite numbers (a range too close to 0 or too large for a double).
bool Decade(double range, double low, double high, double& mult, double& v)
{
    mult = 1.0;
    v = range;
    for (int i = 0; v < low; ++i) {
        if (i > kMaxDecades)
            return false;
        mult *= 10.0;
        v = range * mult;
    }
    for (int i = 0; v > high; ++i) {
        if (i > kMaxDecades)
            return false;
        mult /= 10.0;
        v = range * mult;
    }
    return Finite(mult) && mult > 0.0 && Finite(v);
}

// A signed count of divisions that is a usable integer, else false.
bool ZeroPoint(double value, int& zero)
{
    const double z = std::ceil(value);
    if (!Finite(z) || std::fabs(z) > kMaxPixel)
        return false;
    zero = static_cast<int>(z);
    return true;
}

bool PixelOk(double v) { return Finite(v) && std::fabs(v) <= kMaxPixel; }

bool RangeOk(double min, double max) { return Finite(min) && Finite(max) && Finite(max - min) && max - min > 0.0; }

}

void ClassDiagram::Placement(int left, int top, int width, int height)
{
    baseX = left;
    baseY1 = top + height;
    reqwidth = width;
    reqheight = height;
}

double ClassDiagram::Scaler(int& size, int& parts, double& range)
{
    // 1. Division count limits.
    int lo = parts;
    int hi = parts;
    if (parts < 1) {
        lo = minDiaParts > 0 ? minDiaParts : 3;
        hi = maxDiaParts > 0 ? maxDiaParts : 15;
        hi = Globals::ToInt(std::min(static_cast<double>(hi), size / 20.0));
        lo = Globals::ToInt(std::max(static_cast<double>(lo), size / 100.0));
        if (hi < lo) {
            Dialogs().Message(QStringLiteral("Diagram too small"));
            size = 0;
            return 0.0;
        }
    }
    if (!(range > 0.0) || !Finite(range)) {
        size = 0;
        return 0.0;
    }

    // 2. Decade scaling, 3. rounded top.
    double mult = 1.0, v = range;
    if (!Decade(range, 5.0 * lo, 50.0 * hi, mult, v)) {
        size = 0;
        return 0.0;
    }
    const double top = std::ceil(v / 5.0) * 5.0;

    // 4. Candidates, newest (least excess) first.
    struct Candidate {
        int step, count;
    };
    std::array<Candidate, 4> candidates{};
    int candidateCount = 0;
    double best = 999999.0;
    for (int count = hi; count >= lo; --count) {
        for (int step : kSteps) {
            const double total = static_cast<double>(step) * count;
            if (total >= top && total - top < best) {
                best = total - top;
                for (int k = std::min(candidateCount, 3); k > 0; --k)
                    candidates[k] = candidates[k - 1];
                candidates[0] = {step, count};
                candidateCount = std::min(candidateCount + 1, 4);
            }
        }
    }
    if (candidateCount == 0) {
        size = 0;
        return 0.0;
    }

    // 5. Pixel fit: the least remainder of the length, stopping below 1/80 of it.
    int rem = 999999;
    Candidate chosen = candidates[0];
    for (int k = 0; k < candidateCount; ++k) {
        const int r = size % candidates[k].count;
        if (r < rem) {
            rem = r;
            chosen = candidates[k];
            if (rem < size / 80.0)
                break;
        }
    }

    // 6. Results.
    size = (size / chosen.count) * chosen.count;
    partval = chosen.step / mult;
    parts = chosen.count;
    range = chosen.count * partval;
    return size / range;
}

bool ClassDiagram::ScaleAxis(double min, double max, int parts, int request, int edge, int direction, int& size,
                             int& count, double& range, double& factor, int& zero, int& base)
{
    auto fail = [&] {
        size = 0;
        count = 0;
        factor = 0.0;
        return false;
    };
    if (!RangeOk(min, max))
        return fail();
    double r = max - min;
    for (int pass = 0;; ++pass) {
        if (pass > kMaxGrowth || !Finite(r))
            return fail();
        count = parts;
        size = request;
        range = r;
        factor = Scaler(size, count, range);
        if (factor == 0.0) {
            // An automatic count on too short an axis keeps the requested count (the message
            // has been shown); any other failure leaves no divisions either.
            if (parts >= 1)
                return fail();
            size = 0;
            return false;
        }
        if (!ZeroPoint(-min * count / range, zero))
            return fail();
        // The value at the far end (right or top) must reach max, else the range grows.
        const double end = (range / count) * (static_cast<double>(count) - zero);
        if (end >= max)
            break;
        r *= 1.05;
    }
    const double row = edge + direction * (static_cast<double>(size) / count) * zero;
    if (!PixelOk(row))
        return fail();
    base = Globals::ToInt(row);
    return true;
}

void ClassDiagram::scaleX(double min, double max, int parts)
{
    const int left = baseX;
    int base = 0;
    if (!ScaleAxis(min, max, parts, reqwidth, left, 1, sizeX, partsX, maxXVal, factorX, ZeroPointX, base))
        return;
    minXVal = (-maxXVal / partsX) * ZeroPointX;
    maxXVal = maxXVal + minXVal;
    LBaseX = left;
    baseX = base;
    Y0Pos = LBaseX;
    Y1Pos = baseX;
    Y2Pos = LBaseX + sizeX;
    Y3Pos = Y2Pos + 44;
}

void ClassDiagram::scaleY(double min, double max, int parts)
{
    const int bottom = baseY1;
    int base = 0;
    if (!ScaleAxis(min, max, parts, reqheight, bottom, -1, sizeY, partsY, maxY1Val, factorY1, ZeroPointY1, base))
        return;
    valY1 = partval;
    minY1Val = -partval * ZeroPointY1;
    maxY1Val = maxY1Val + minY1Val;
    LBaseY = bottom;
    baseY1 = base;
}

void ClassDiagram::SetScaleY(int axis, double min, double max)
{
    double* factor = nullptr;
    double* val = nullptr;
    double* minVal = nullptr;
    double* maxVal = nullptr;
    int* zeroPoint = nullptr;
    int* base = nullptr;
    switch (axis) {
    case 0:
        factor = &factorY0, val = &valY0, minVal = &minY0Val, maxVal = &maxY0Val, zeroPoint = &ZeroPointY0,
        base = &baseY0;
        break;
    case 2:
        factor = &factorY2, val = &valY2, minVal = &minY2Val, maxVal = &maxY2Val, zeroPoint = &ZeroPointY2,
        base = &baseY2;
        break;
    case 3:
        factor = &factorY3, val = &valY3, minVal = &minY3Val, maxVal = &maxY3Val, zeroPoint = &ZeroPointY3,
        base = &baseY3;
        break;
    default:
        return;
    }
    // An axis that cannot be scaled is left without factor and step, so nothing is drawn on it.
    auto fail = [&] {
        *factor = 0.0;
        *val = 0.0;
    };
    if (partsY < 1 || !RangeOk(min, max))
        return fail();

    const double pixelsPerPart = static_cast<double>(sizeY) / partsY;
    double r = max - min;
    double mult = 1.0;
    int step = 0;
    for (int pass = 0;; ++pass) {
        double v = 0.0;
        if (pass > kMaxGrowth || !Decade(r, 5.0 * partsY, 50.0 * partsY, mult, v))
            return fail();
        const double top = std::ceil(v / 10.0) * 10.0;
        step = 0;
        for (int s : kSteps) {
            if (static_cast<double>(s) * partsY >= top) {
                step = s;
                break;
            }
        }
        int zero = 0;
        if (step == 0 || !ZeroPoint(-min * mult / step, zero))
            return fail();
        const double row = baseY1 - pixelsPerPart * zero;
        if (!PixelOk(row))
            return fail();
        *zeroPoint = zero;
        *base = Globals::ToInt(row);
        if (max * mult <= top - static_cast<double>(step) * zero)
            break;
        r *= 1.05;
    }
    const double d = step / mult;
    partval = d;
    *val = d;
    *minVal = -d * *zeroPoint;
    *factor = pixelsPerPart / d;
    *maxVal = partsY * d + *minVal;
}
