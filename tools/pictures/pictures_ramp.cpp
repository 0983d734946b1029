#include "tools/pictures/pictures_ramp.h"

#include <algorithm>
#include <stdexcept>

namespace pictures {

namespace {

// Thousandths as fixed point: fx(1500) is 1.5.
constexpr std::int64_t fx(std::int64_t thousandths) { return thousandths * fix_one / 1000; }

constexpr std::int64_t max0(std::int64_t v) { return v < 0 ? 0 : v; }

// The display shows 320x200 at 4:3, so a pixel is 1.2 times as tall as wide.
constexpr std::int64_t pixel_aspect_thousandths = 1200;

// ---------------------------------------------------------------------------
// Slide-in picture 0: spheres on a chequered floor, ray-traced.

struct sphere {
    vec3 centre;
    std::int64_t radius;
    std::int64_t mirror;  // share of the reflected ray in the colour
};

constexpr sphere spheres[] = {
    {{fx(0), fx(1000), fx(600)}, fx(1000), fx(450)},    {{fx(-1900), fx(650), fx(900)}, fx(650), fx(300)},
    {{fx(1750), fx(750), fx(200)}, fx(750), fx(300)},   {{fx(850), fx(330), fx(-1300)}, fx(330), fx(200)},
    {{fx(-900), fx(280), fx(-1500)}, fx(280), fx(200)},
};

const vec3 light_direction = normalise({fx(-600), fx(1100), fx(-900)});

struct hit {
    std::int64_t t = -1;  // distance along the ray; negative: nothing hit
    int sphere = -1;      // -1: the floor
};

constexpr std::int64_t epsilon = fx(2);

std::int64_t sphere_distance(const sphere& s, vec3 origin, vec3 dir) {
    const vec3 oc = origin - s.centre;
    const std::int64_t b = dot(oc, dir);
    const std::int64_t c = dot(oc, oc) - fix_mul(s.radius, s.radius);
    const std::int64_t disc = fix_mul(b, b) - c;
    if (disc < 0) return -1;
    const auto root = static_cast<std::int64_t>(isqrt(static_cast<std::uint64_t>(disc) << fix_bits));
    std::int64_t t = -b - root;
    if (t < epsilon) t = -b + root;
    return t < epsilon ? -1 : t;
}

hit nearest(vec3 origin, vec3 dir) {
    hit h;
    for (int i = 0; i < static_cast<int>(std::size(spheres)); ++i) {
        const std::int64_t t = sphere_distance(spheres[i], origin, dir);
        if (t > 0 && (h.t < 0 || t < h.t)) h = {t, i};
    }
    if (dir.y < -fx(1)) {
        const std::int64_t t = fix_div(-origin.y, dir.y);
        if (t > epsilon && t < fx(80000) && (h.t < 0 || t < h.t)) h = {t, -1};
    }
    return h;
}

bool in_shadow(vec3 point) {
    for (const sphere& s : spheres)
        if (sphere_distance(s, point, light_direction) > 0) return true;
    return false;
}

vec3 reflect(vec3 dir, vec3 normal) { return dir - scale(normal, 2 * dot(dir, normal)); }

std::int64_t sky(vec3 dir) {
    // Faint haze at the horizon, darkening upward.
    return max0(fx(140) - fix_mul(dir.y, fx(260)));
}

std::int64_t trace(vec3 origin, vec3 dir, int depth) {
    const hit h = nearest(origin, dir);
    if (h.t < 0) return sky(dir);
    const vec3 p = origin + scale(dir, h.t);
    if (h.sphere < 0) {
        const bool light_tile = (((p.x >> fix_bits) + (p.z >> fix_bits)) & 1) != 0;
        std::int64_t c = fix_mul(light_tile ? fx(720) : fx(260), light_direction.y);
        if (in_shadow(p)) c = fix_mul(c, fx(350));
        c += fx(40);
        if (depth == 0) c += fix_mul(trace(p, reflect(dir, {0, fix_one, 0}), depth + 1), fx(180));
        // Fade into the haze with distance.
        const std::int64_t fog = h.t > fx(26000) ? fix_one : fix_div(h.t, fx(26000));
        return fix_mul(c, fix_one - fog) + fix_mul(fx(140), fog);
    }
    const sphere& s = spheres[h.sphere];
    const vec3 n = normalise(p - s.centre);
    const std::int64_t diffuse = max0(dot(n, light_direction));
    const vec3 r = reflect(dir, n);
    const std::int64_t specular = fix_pow2n(max0(dot(r, light_direction)), 6);
    std::int64_t c = fx(60) + fix_mul(diffuse, fx(900));
    if (diffuse > 0 && in_shadow(p + scale(n, fx(5))))
        c = fx(50) + fix_mul(diffuse, fx(180));
    else
        c += specular;
    if (depth < 2) c = fix_mul(c, fix_one - s.mirror) + fix_mul(trace(p + scale(n, fx(5)), r, depth + 1), s.mirror);
    return c;
}

canvas spheres_picture() {
    canvas out(slide_in_width, slide_in_height);
    const vec3 eye{fx(0), fx(1500), fx(-5600)};
    const vec3 target{fx(0), fx(700), fx(0)};
    const vec3 forward = normalise(target - eye);
    const vec3 right = normalise(cross({0, fix_one, 0}, forward));
    const vec3 up = cross(forward, right);
    const std::int64_t half_width = fx(560);
    const std::int64_t half_height = half_width * slide_in_height * pixel_aspect_thousandths / 1000 / slide_in_width;
    for (int y = 0; y < slide_in_height; ++y)
        for (int x = 0; x < slide_in_width; ++x) {
            std::int64_t sum = 0;
            for (int sub = 0; sub < 4; ++sub) {  // 2x2 samples per pixel
                const std::int64_t sx =
                    (4 * x + 1 + 2 * (sub & 1) - 2 * slide_in_width) * half_width / (2 * slide_in_width);
                const std::int64_t sy =
                    -(4 * y + 1 + (sub & 2) - 2 * slide_in_height) * half_height / (2 * slide_in_height);
                const vec3 dir = normalise(forward + scale(right, sx) + scale(up, sy));
                sum += trace(eye, dir, 0);
            }
            out.at(x, y) = ramp_index(sum / 4);
        }
    return out;
}

// ---------------------------------------------------------------------------
// Slide-in picture 1: a ringed torus, drawn as a dense cloud of surface points
// into a depth buffer at twice the size and then averaged down.

canvas torus_picture() {
    constexpr int w = slide_in_width * 2, h = slide_in_height * 2;
    std::vector<std::int64_t> depth(static_cast<std::size_t>(w * h), std::int64_t{1} << 40);
    std::vector<std::int64_t> light(static_cast<std::size_t>(w * h), -1);

    constexpr std::int64_t ring_radius = fx(1000), tube_radius = fx(400);
    // Tilt about the x axis, then turn about the z axis.
    const std::int64_t tilt = 65536 * 62 / 360, turn = 65536 * 18 / 360;
    const std::int64_t ct = fix_cos(tilt), st = fix_sin(tilt), cz = fix_cos(turn), sz = fix_sin(turn);
    auto rotate = [&](vec3 v) {
        const vec3 a{v.x, fix_mul(v.y, ct) - fix_mul(v.z, st), fix_mul(v.y, st) + fix_mul(v.z, ct)};
        return vec3{fix_mul(a.x, cz) - fix_mul(a.y, sz), fix_mul(a.x, sz) + fix_mul(a.y, cz), a.z};
    };
    const vec3 to_light = normalise({fx(-500), fx(800), fx(-900)});
    const vec3 half_vector = normalise(to_light + vec3{0, 0, -fix_one});
    const std::int64_t pixels_per_unit = 48 * 2;  // in the doubled buffer

    constexpr int u_steps = 4096, v_steps = 1024;
    for (int iu = 0; iu < u_steps; ++iu) {
        const std::int64_t cu = fix_cos(iu * 65536 / u_steps), su = fix_sin(iu * 65536 / u_steps);
        // Grooves split the ring into 24 segments.
        const int segment_phase = (iu * 24) % u_steps;
        const bool groove = segment_phase < u_steps / 40 || segment_phase > u_steps - u_steps / 40;
        for (int iv = 0; iv < v_steps; ++iv) {
            const std::int64_t cv = fix_cos(iv * 65536 / v_steps), sv = fix_sin(iv * 65536 / v_steps);
            const std::int64_t rr = ring_radius + fix_mul(tube_radius, cv);
            const vec3 p = rotate({fix_mul(rr, cu), fix_mul(rr, su), fix_mul(tube_radius, sv)});
            const vec3 n = rotate({fix_mul(cv, cu), fix_mul(cv, su), sv});
            const int px = static_cast<int>(w / 2 + ((p.x * pixels_per_unit) >> fix_bits));
            const int py =
                static_cast<int>(h / 2 - ((p.y * pixels_per_unit * 1000 / pixel_aspect_thousandths) >> fix_bits));
            if (px < 0 || py < 0 || px >= w || py >= h) continue;
            const std::size_t i = static_cast<std::size_t>(py * w + px);
            if (p.z >= depth[i]) continue;
            depth[i] = p.z;
            const std::int64_t diffuse = max0(dot(n, to_light));
            const std::int64_t specular = fix_pow2n(max0(dot(n, half_vector)), 6);
            // Light from below as well, faintly, for a rim.
            const std::int64_t rim = fix_mul(max0(-n.y), fx(120));
            std::int64_t c = fx(40) + fix_mul(diffuse, fx(760)) + rim;
            if (groove)
                c = fix_mul(c, fx(450));
            else
                c += specular;
            light[i] = c;
        }
    }

    // Background: a soft glow behind the ring and a few stars.
    canvas out(slide_in_width, slide_in_height);
    generator stars(0x70305u);
    std::vector<std::int64_t> backdrop(static_cast<std::size_t>(slide_in_width * slide_in_height));
    for (int y = 0; y < slide_in_height; ++y)
        for (int x = 0; x < slide_in_width; ++x) {
            const std::int64_t dx = (x - slide_in_width / 2) * fix_one / 80;
            const std::int64_t dy = (y - slide_in_height / 2) * fix_one * 12 / 10 / 80;
            const std::int64_t d = fix_mul(dx, dx) + fix_mul(dy, dy);
            backdrop[static_cast<std::size_t>(y * slide_in_width + x)] = max0(fx(130) - fix_mul(d, fx(110)));
        }
    for (int i = 0; i < 70; ++i) {
        const int x = stars.below(slide_in_width), y = stars.below(slide_in_height);
        backdrop[static_cast<std::size_t>(y * slide_in_width + x)] = fx(250) + stars.below(static_cast<int>(fx(500)));
    }
    for (int y = 0; y < slide_in_height; ++y)
        for (int x = 0; x < slide_in_width; ++x) {
            std::int64_t sum = 0;
            for (int sub = 0; sub < 4; ++sub) {
                const std::size_t i = static_cast<std::size_t>((2 * y + (sub >> 1)) * w + 2 * x + (sub & 1));
                sum += light[i] >= 0 ? light[i] : backdrop[static_cast<std::size_t>(y * slide_in_width + x)];
            }
            out.at(x, y) = ramp_index(sum / 4);
        }
    return out;
}

// ---------------------------------------------------------------------------
// Slide-in picture 2: a chrome emblem (a ring around a bevelled letter),
// shaded from a height map with an environment of sky, bright horizon and
// dark ground, again at twice the size and averaged down.

std::int64_t chrome_environment(std::int64_t up) {
    // up: the reflected ray's vertical component, -1..1.
    if (up >= 0) {
        // Sky: brightest just above the horizon.
        return fx(980) - fix_mul(up, fx(620));
    }
    const std::int64_t down = -up;
    if (down < fx(60)) return fx(120);  // the dark band just under the horizon
    return fx(120) + fix_mul(down - fx(60), fx(560));
}

canvas chrome_picture() {
    constexpr int w = slide_in_width * 2, h = slide_in_height * 2;
    int_map mask = render_lettering(w, h, {{"K", 124, 146, 8}});
    // The ring, an ellipse in buffer pixels that shows round on screen.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::int64_t dx = x - w / 2, dy = (y - h / 2) * 12 / 10;
            const std::int64_t d2 = dx * dx + dy * dy;
            if (d2 >= 78 * 78 && d2 <= 95 * 95) mask.at(x, y) = 255;
        }
    for (int& c : mask.cells) c = c >= 128 ? 1 : 0;

    // Rounded bevel: height rises as a quarter circle over `bevel` pixels.
    const int_map inside = distance_inside(mask);
    constexpr int bevel = 7 * 3;  // distances are in thirds of a pixel
    int_map height(w, h);
    for (std::size_t i = 0; i < inside.cells.size(); ++i) {
        const int d = inside.cells[i] > bevel ? bevel : inside.cells[i];
        const int rest = bevel - d;
        height.cells[i] = inside.cells[i] == 0
                              ? 0
                              : static_cast<int>(isqrt(static_cast<std::uint64_t>(bevel * bevel - rest * rest))) * 16;
    }
    const vec3 to_viewer{0, 0, fix_one};
    const vec3 to_light = normalise({fx(-700), fx(700), fx(800)});

    std::vector<std::int64_t> light(static_cast<std::size_t>(w * h), -1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!mask.at(x, y)) continue;
            const int gx = height.clamped(x + 1, y) - height.clamped(x - 1, y);
            const int gy = height.clamped(x, y + 1) - height.clamped(x, y - 1);
            // Height steps are 16ths of a third of a pixel: scale the slope.
            const vec3 n = normalise({-std::int64_t{gx} * fix_one / 96, std::int64_t{gy} * fix_one / 96, fix_one});
            const std::int64_t nv = dot(n, to_viewer);
            const vec3 r = scale(n, 2 * nv) - to_viewer;
            // Lean the horizon across the emblem so flat faces show it too.
            const std::int64_t up = r.y - (y - h / 2 + 6) * fix_one / 110 + (x - w / 2) * fix_one / 1200;
            std::int64_t c = chrome_environment(up);
            c += fix_pow2n(max0(dot(n, normalise(to_light + to_viewer))), 7);
            light[static_cast<std::size_t>(y * w + x)] = c;
        }

    canvas out(slide_in_width, slide_in_height);
    for (int y = 0; y < slide_in_height; ++y)
        for (int x = 0; x < slide_in_width; ++x) {
            std::int64_t sum = 0;
            for (int sub = 0; sub < 4; ++sub) {
                const std::int64_t v = light[static_cast<std::size_t>((2 * y + (sub >> 1)) * w + 2 * x + (sub & 1))];
                sum += v < 0 ? 0 : v;
            }
            out.at(x, y) = ramp_index(sum / 4);
        }
    // A four-pointed glint on the ring's upper left.
    const int gx = 52, gy = 18;
    for (int k = -9; k <= 9; ++k) {
        const int a = 255 - (k < 0 ? -k : k) * 22;
        auto brighten = [&](int x, int y, int v) {
            if (x >= 0 && y >= 0 && x < slide_in_width && y < slide_in_height && out.at(x, y) < v)
                out.at(x, y) = static_cast<std::uint8_t>(v);
        };
        brighten(gx + k, gy, a);
        brighten(gx, gy + k * 10 / 12, a);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Lettering for the ramp palette.

// Rounds an index down to a multiple of 5, keeping it at least 5: the zoom
// lowers indices by 5 per pass, and a multiple of 5 ends at 0 instead of
// wrapping round to the white end of the palette.
std::uint8_t trail_safe(int index) {
    const int v = clamp_int(index, 5, 255);
    return static_cast<std::uint8_t>(v - v % 5);
}

struct banner_style {
    std::vector<text_line> lines;
    int outline;  // width of the blue outline, in pixels
};

canvas bevelled_banner(const banner_style& style) {
    const int_map coverage = render_lettering(band_width, band_height, style.lines);
    int_map mask(band_width, band_height);
    for (std::size_t i = 0; i < mask.cells.size(); ++i) mask.cells[i] = coverage.cells[i] >= 110 ? 1 : 0;
    const int_map inside = distance_inside(mask);
    const int_map outside = distance_outside(mask);

    // Top and bottom of the ink, for the vertical sheen.
    int top = band_height, bottom = 0;
    for (int y = 0; y < band_height; ++y)
        for (int x = 0; x < band_width; ++x)
            if (mask.at(x, y)) {
                top = y < top ? y : top;
                bottom = y > bottom ? y : bottom;
            }
    const int span = bottom > top ? bottom - top : 1;

    // Height rises over the bevel's first pixels from the edge inward; the
    // bevel catches light from the upper left.
    constexpr int bevel = 4 * 3;  // distances are in thirds of a pixel
    auto height = [&](int x, int y) { return std::min(inside.clamped(x, y), bevel); };

    canvas out(band_width, band_height);
    for (int y = 0; y < band_height; ++y)
        for (int x = 0; x < band_width; ++x) {
            if (mask.at(x, y)) {
                const int gx = height(x + 1, y) - height(x - 1, y);
                const int gy = height(x, y + 1) - height(x, y - 1);
                int v = 235 - 45 * (y - top) / span;  // brighter at the top
                v += (gx + gy) * 5;
                out.at(x, y) = trail_safe(clamp_int(v, 160, 255));
            } else if (outside.at(x, y) <= style.outline * 3) {
                out.at(x, y) = trail_safe(outside.at(x, y) <= 3 ? 150 : 130);
            }
        }
    return out;
}

canvas glowing_banner(const std::vector<text_line>& lines) {
    const int_map coverage = render_lettering(band_width, band_height, lines);
    int_map mask(band_width, band_height);
    for (std::size_t i = 0; i < mask.cells.size(); ++i) mask.cells[i] = coverage.cells[i] >= 128 ? 1 : 0;
    const int_map outside = distance_outside(mask);
    canvas out(band_width, band_height);
    for (int y = 0; y < band_height; ++y) {
        // The letters run from white at the top of their line to light blue
        // at its baseline (cap height is about three quarters of the size).
        int letter = 255;
        for (const text_line& line : lines) {
            const int top = line.baseline - line.pixel_size * 3 / 4;
            if (y >= top - 2 && y <= line.baseline + line.pixel_size / 4)
                letter = 255 - clamp_int(y - top, 0, line.baseline - top) * 80 / (line.baseline - top);
        }
        for (int x = 0; x < band_width; ++x) {
            // A blue glow round the letters, blended with the letters by the
            // font's own coverage.
            const int glow = clamp_int(100 - outside.at(x, y) * 5, 0, 100);
            const int cover = coverage.at(x, y);
            out.at(x, y) = static_cast<std::uint8_t>((glow * (255 - cover) + letter * cover) / 255);
        }
    }
    return out;
}

}  // namespace

std::uint8_t ramp_index(std::int64_t brightness) {
    const std::int64_t v = (brightness * 255 + fix_one / 2) >> fix_bits;
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

canvas slide_in_picture(int k) {
    switch (k) {
        case 0: return spheres_picture();
        case 1: return torus_picture();
        case 2: return chrome_picture();
        default: throw std::out_of_range("slide-in picture number");
    }
}

canvas zoom_banner(int k) {
    switch (k) {
        case 0: return bevelled_banner({{{"KOBALT", 86, 82, 10}}, 2});
        case 1: return bevelled_banner({{{"PRESENTS", 54, 72, 10}}, 2});
        case 2: return bevelled_banner({{{"BLUE SHIFT", 60, 74, 8}}, 2});
        default: throw std::out_of_range("banner number");
    }
}

canvas still_banner(int k) {
    switch (k) {
        case 0:
            return glowing_banner(
                {{"GREETINGS", 46, 52, 12}, {"to every coder, tracker and pixel artist", 14, 80, 12}});
        case 1: return glowing_banner({{"SEE YOU", 46, 52, 12}, {"at the next party", 18, 82, 12}});
        default: throw std::out_of_range("still banner number");
    }
}

}  // namespace pictures
