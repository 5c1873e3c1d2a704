// Photo-like pictures made on the fly, for the imaging benchmarks: smooth light and shade,
// hard edges and fine grain, as in a camera's picture, at any size without storing them; and
// the reference a downscale is judged against, an area average in double precision.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace imagingbench {

enum class Scene { landscape, city, portrait, foliage };

inline const char* sceneName(Scene scene) {
    switch (scene) {
        case Scene::landscape:
            return "landscape";
        case Scene::city:
            return "city";
        case Scene::portrait:
            return "portrait";
        case Scene::foliage:
            return "foliage";
    }
    return "";
}

// Grain: a fixed pseudo-random value in [-1, 1] for each pixel.
inline double grain(int x, int y) {
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return (h & 0xFFFF) / 32767.5 - 1.0;
}

inline std::uint8_t channel(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Row y of `scene` at width x height as red, green, blue bytes.
inline void sceneRow(Scene scene, int width, int height, int y, std::uint8_t* rgb) {
    const double v = static_cast<double>(y) / height;
    for (int x = 0; x < width; ++x) {
        const double u = static_cast<double>(x) / width;
        const double g = grain(x, y);
        double r = 0, gr = 0, b = 0;
        switch (scene) {
            case Scene::landscape: {
                const double ridge = 0.55 + 0.08 * std::sin(u * 9.0) + 0.04 * std::sin(u * 31.0);
                const double sun = std::hypot(u - 0.7, v - 0.2);
                if (sun < 0.05) {
                    r = 255, gr = 240, b = 200;
                } else if (v < ridge) {
                    r = 90 + 100 * v, gr = 140 + 80 * v, b = 230 - 40 * v;
                } else {
                    const double field = 0.5 + 0.5 * std::sin(u * 140.0 + v * 60.0);
                    r = 60 + 40 * field + 18 * g, gr = 110 + 60 * field + 18 * g, b = 40 + 12 * g;
                }
                break;
            }
            case Scene::city: {
                const int column = x * 23 / width;
                const double top = 0.25 + 0.4 * (0.5 + 0.5 * std::sin(column * 2.7));
                if (v < top) {
                    r = 200 - 80 * v, gr = 190 - 60 * v, b = 170;
                } else {
                    const bool window = (x * 97 / width) % 4 != 0 && (y * 71 / height) % 3 != 0;
                    const double shade = 70 + 40 * std::sin(column * 1.3);
                    r = window ? 230 : shade, gr = window ? 210 : shade,
                    b = window ? 120 : shade + 15;
                    r += 10 * g, gr += 10 * g, b += 10 * g;
                }
                break;
            }
            case Scene::portrait: {
                const double face = std::hypot((u - 0.5) * 1.3, v - 0.45);
                const double light = 0.5 + 0.5 * std::cos(face * 6.0);
                if (face < 0.3) {
                    r = 150 + 90 * light, gr = 110 + 70 * light, b = 90 + 50 * light;
                } else {
                    const double stripes = 0.5 + 0.5 * std::sin(v * 200.0 + u * 15.0);
                    r = 40 + 50 * stripes, gr = 50 + 30 * u, b = 90 + 60 * stripes;
                }
                r += 6 * g, gr += 6 * g, b += 6 * g;
                break;
            }
            case Scene::foliage: {
                // Leaves at every scale, from a few across the picture to single pixels:
                // detail right at and beyond what the fitted picture can show.
                double leaves = 0;
                for (int octave = 0; octave < 9; ++octave) {
                    const double f = 6.0 * (1 << octave);
                    leaves += std::sin(u * f * 6.283 + std::sin(v * f * 2.1 + octave)) *
                              std::sin(v * f * 4.7 + octave * 1.7) / std::sqrt(1.0 + octave);
                }
                r = 70 + 40 * leaves + 20 * g, gr = 120 + 55 * leaves + 20 * g,
                b = 50 + 25 * leaves + 10 * g;
                break;
            }
        }
        rgb[std::size_t(x) * 3] = channel(r);
        rgb[std::size_t(x) * 3 + 1] = channel(gr);
        rgb[std::size_t(x) * 3 + 2] = channel(b);
    }
}

// For each destination index of an axis shrunk from `from` to `to` pixels, the source indices
// and the share of each, an exact area average.
struct Share {
    int source;
    double weight;
};
inline std::vector<std::vector<Share>> areaShares(int from, int to) {
    std::vector<std::vector<Share>> shares(static_cast<std::size_t>(to));
    const double scale = static_cast<double>(from) / to;
    for (int d = 0; d < to; ++d) {
        const double begin = d * scale, end = (d + 1) * scale;
        for (int s = static_cast<int>(begin); s < std::min(from, static_cast<int>(std::ceil(end)));
             ++s) {
            const double covered = std::min<double>(end, s + 1) - std::max<double>(begin, s);
            if (covered > 0) shares[std::size_t(d)].push_back({s, covered / scale});
        }
    }
    return shares;
}

// Shrinks a picture given row by row (rows(y, rgb)) to width x height in double precision, with
// the weights `shares` gives each axis.
template <typename Shares, typename Rows>
std::vector<double> shrink(int fromWidth, int fromHeight, int width, int height, Shares&& shares,
                           Rows&& rows) {
    const auto columns = shares(fromWidth, width);
    const auto lines = shares(fromHeight, height);
    std::vector<double> out(std::size_t(width) * height * 3, 0.0);
    std::vector<std::uint8_t> row(std::size_t(fromWidth) * 3);
    std::vector<double> shrunk(std::size_t(width) * 3);
    // Each source row is shrunk across once, then added to the destination rows it falls in.
    std::vector<std::vector<std::pair<int, double>>> rowsOf(static_cast<std::size_t>(fromHeight));
    for (int d = 0; d < height; ++d)
        for (const Share& s : lines[std::size_t(d)])
            rowsOf[std::size_t(s.source)].push_back({d, s.weight});
    for (int y = 0; y < fromHeight; ++y) {
        rows(y, row.data());
        for (int d = 0; d < width; ++d)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (const Share& s : columns[std::size_t(d)])
                    sum += row[std::size_t(s.source) * 3 + c] * s.weight;
                shrunk[std::size_t(d) * 3 + c] = sum;
            }
        for (const auto& [d, weight] : rowsOf[std::size_t(y)])
            for (int i = 0; i < width * 3; ++i)
                out[std::size_t(d) * width * 3 + i] += shrunk[std::size_t(i)] * weight;
    }
    return out;
}

// For each destination index of an axis shrunk from `from` to `to` pixels, the source indices
// and weights of a Lanczos filter of three lobes stretched to the destination's pixel size:
// the sharper reference a photo editor's downscale gives.
inline std::vector<std::vector<Share>> lanczosShares(int from, int to) {
    constexpr double kPi = 3.14159265358979323846;
    auto sinc = [&](double t) { return t == 0 ? 1.0 : std::sin(kPi * t) / (kPi * t); };
    std::vector<std::vector<Share>> shares(static_cast<std::size_t>(to));
    const double scale = static_cast<double>(from) / to;
    for (int d = 0; d < to; ++d) {
        const double centre = (d + 0.5) * scale;
        double total = 0;
        auto& out = shares[std::size_t(d)];
        for (int s = static_cast<int>(std::floor(centre - 3 * scale));
             s <= static_cast<int>(std::ceil(centre + 3 * scale)); ++s) {
            const double t = (s + 0.5 - centre) / scale;
            if (std::abs(t) >= 3) continue;
            const double weight = sinc(t) * sinc(t / 3);
            out.push_back({std::clamp(s, 0, from - 1), weight});
            total += weight;
        }
        for (Share& share : out) share.weight /= total;
    }
    return shares;
}

// Peak signal-to-noise ratio of 8-bit red, green, blue bytes against a reference, in dB.
inline double psnr(const std::vector<double>& reference, const std::vector<std::uint8_t>& rgb) {
    double squares = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const double d = reference[i] - rgb[i];
        squares += d * d;
    }
    const double mean = squares / static_cast<double>(reference.size());
    return mean == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

}  // namespace imagingbench
