#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// The benchmarks' photographs, made at run time.
namespace {

// A photograph's texture: value noise of several octaves, broad shapes down to a fine grain, in three channels that
// follow one another as a scene's colours do, with hard edges where a shape's level crosses a threshold. It compresses
// as a camera's JPEG does (a few bits a pixel at quality 92), not as noise does.
class Scene {
public:
    explicit Scene(int width, int height) {
        std::uint32_t seed = 2024;
        for (int octave = 0; octave < kOctaves; ++octave) {
            Grid grid;
            grid.cell = std::max(2, 768 >> (2 * octave)); // 768, 192, 48, 12 and 3 pixels
            grid.columns = width / grid.cell + 2;
            grid.rows = height / grid.cell + 2;
            grid.values.resize(size_t(grid.columns) * size_t(grid.rows) * 3);
            for (float& v : grid.values) {
                seed = seed * 1664525u + 1013904223u;
                v = float(seed >> 8) / float(1 << 24) - 0.5f;
            }
            m_grids.push_back(std::move(grid));
        }
    }

    void row(int y, int width, unsigned char* rgb) const {
        std::vector<float> sum(size_t(width) * 3, 0.0f);
        const float amplitude[kOctaves] = {150.0f, 60.0f, 30.0f, 20.0f, 16.0f};
        for (int o = 0; o < kOctaves; ++o) {
            const Grid& g = m_grids[size_t(o)];
            const float fy = float(y) / float(g.cell);
            const int gy = int(fy);
            const float ty = fy - float(gy);
            for (int x = 0; x < width; ++x) {
                const float fx = float(x) / float(g.cell);
                const int gx = int(fx);
                const float tx = fx - float(gx);
                for (int c = 0; c < 3; ++c) {
                    const float a = g.at(gx, gy, c), b = g.at(gx + 1, gy, c);
                    const float d = g.at(gx, gy + 1, c), e = g.at(gx + 1, gy + 1, c);
                    const float top = a + (b - a) * tx, bottom = d + (e - d) * tx;
                    // The channels share the broad shapes: a scene's colours move together.
                    sum[size_t(x) * 3 + size_t(c)] += amplitude[o] * (top + (bottom - top) * ty);
                }
            }
        }
        // A sensor's grain on top, a few levels a pixel.
        std::uint32_t grain = 977u * std::uint32_t(y) + 13u;
        for (int x = 0; x < width; ++x) {
            const float* s = &sum[size_t(x) * 3];
            const float shape = (s[0] + s[1] + s[2]) / 3.0f;
            const float edge = shape > 20.0f ? 40.0f : 0.0f;
            for (int c = 0; c < 3; ++c) {
                grain = grain * 1664525u + 1013904223u;
                const float noise = float(grain >> 28) - 7.5f;
                const float v = 120.0f + 0.6f * shape + 0.4f * s[c] + edge + noise;
                rgb[3 * x + c] = static_cast<unsigned char>(std::clamp(int(std::lround(v)), 0, 255));
            }
        }
    }

    // The same row at 16 bits, with low bits of its own.
    void row16(int y, int width, std::uint16_t* rgb) const {
        std::vector<unsigned char> eight(size_t(width) * 3);
        row(y, width, eight.data());
        std::uint32_t low = 7919u * std::uint32_t(y) + 3u;
        for (size_t i = 0; i < eight.size(); ++i) {
            low = low * 1664525u + 1013904223u;
            rgb[i] = std::uint16_t(std::clamp(int(eight[i]) * 257 + int(low >> 25) - 64, 0, 65535));
        }
    }

private:
    static constexpr int kOctaves = 5;
    struct Grid {
        int cell = 0;
        int columns = 0;
        int rows = 0;
        std::vector<float> values;
        float at(int x, int y, int c) const {
            return values[(size_t(std::min(y, rows - 1)) * size_t(columns) + size_t(std::min(x, columns - 1))) * 3 +
                          size_t(c)];
        }
    };
    std::vector<Grid> m_grids;
};

} // namespace
