// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Draws the program's own pictures with Cairo at build time and writes them,
// as PNG bytes, into one C++ source: draw_pictures OUTPUT.cpp
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One drawn picture as PNG bytes. For the pictures built into the program, `id` names the
// generated array and its case label; the icon files are rendered with 0, as their number is not
// used.
struct Picture {
    int id;
    std::vector<unsigned char> png;
};

// Only adds the path; the caller fills it. Cairo joins each arc to the end of the previous one
// with a straight line, so four corner arcs, clockwise from the top right, also make the sides.
// The new sub-path prevents a stray line from an earlier current point.
void roundedSquare(cairo_t* cr, double x, double y, double size, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + size - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + size - radius, y + size - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + size - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The emblem: a pitch seen from the stand on a green tile, with a marking
// laid on the grass.
void drawEmblem(cairo_t* cr, double size) {
    // Everything below is in hundredths of the size, so one drawing serves every size: at 128, `u`
    // is 1.28 and the tile is 122.88 wide, inset by 2.56.
    double u = size / 100.0;
    roundedSquare(cr, 2 * u, 2 * u, 96 * u, 22 * u);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, size);
    cairo_pattern_add_color_stop_rgb(fill, 0, 0x3A / 255.0, 0xD6 / 255.0, 0x9C / 255.0);
    cairo_pattern_add_color_stop_rgb(fill, 1, 0x1B / 255.0, 0x93 / 255.0, 0x68 / 255.0);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    // The context holds its own reference to the pattern, so this one can be dropped.
    cairo_pattern_destroy(fill);

    // The pitch: a trapezoid narrowing toward the far side.
    double nearY = 78 * u, farY = 30 * u;
    double nearL = 12 * u, nearR = 88 * u, farL = 28 * u, farR = 72 * u;
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 4.2 * u);
    cairo_move_to(cr, nearL, nearY);
    cairo_line_to(cr, farL, farY);
    cairo_line_to(cr, farR, farY);
    cairo_line_to(cr, nearR, nearY);
    cairo_close_path(cr);
    cairo_stroke(cr);
    // Halfway line and centre circle, squashed by the view.
    cairo_move_to(cr, 50 * u, farY);
    cairo_line_to(cr, 50 * u, nearY);
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_translate(cr, 50 * u, 54 * u);
    cairo_scale(cr, 1.0, 0.45);
    cairo_arc(cr, 0, 0, 13 * u, 0, 2 * M_PI);
    // Restored before the stroke: the path is already squashed, 13 units across by 5.85 down from
    // the centre, while the pen goes back to round. Stroking under the scale would thin the line
    // at the top and bottom.
    cairo_restore(cr);
    cairo_stroke(cr);

    // A graphic lying on the grass of the left half.
    cairo_move_to(cr, 21 * u, 66 * u);
    cairo_line_to(cr, 27 * u, 43 * u);
    cairo_line_to(cr, 40 * u, 43 * u);
    cairo_line_to(cr, 38 * u, 66 * u);
    cairo_close_path(cr);
    // At three quarters opacity the pitch lines underneath still show through.
    cairo_set_source_rgba(cr, 0x08 / 255.0, 0x18 / 255.0, 0x12 / 255.0, 0.75);
    cairo_fill(cr);
}

// The name in semi-bold letters with a short green bar under its start.
void drawName(cairo_t* cr, double width, double height) {
    const char* name = "Verdanta";
    cairo_select_font_face(cr, "Noto Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, height * 0.62);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, name, &extents);
    // Shrinks the name when it is wider than 96 % of the picture and never enlarges it: at width
    // 1200 the limit is 1152, so a text 1280 wide would get 0.9.
    double scale = std::min(1.0, width * 0.96 / extents.width);
    cairo_set_font_size(cr, height * 0.62 * scale);
    // Measured again because the position and the bar depend on the final size.
    cairo_text_extents(cr, name, &extents);
    // Centres the ink rather than the text origin: the bearing is the gap from the origin to the
    // leftmost ink, so subtracting it puts that ink at `barX`, where the bar starts as well.
    double x = (width - extents.width) / 2 - extents.x_bearing;
    double y = height * 0.70;
    cairo_move_to(cr, x, y);
    cairo_set_source_rgb(cr, 0xE8 / 255.0, 0xEB / 255.0, 0xF0 / 255.0);
    cairo_show_text(cr, name);
    double barX = (width - extents.width) / 2;
    cairo_rectangle(cr, barX, height * 0.82, extents.width * 0.22, height * 0.06);
    cairo_set_source_rgb(cr, 0x2E / 255.0, 0xC4 / 255.0, 0x8E / 255.0);
    cairo_fill(cr);
}

// Cairo hands over the PNG in pieces, so each call appends to the vector passed as `closure`.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* bytes = static_cast<std::vector<unsigned char>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// Draws on a new surface, which starts fully transparent, so whatever `draw` leaves untouched
// stays clear. ARGB32 makes Cairo write a PNG with alpha, which `interfacePicture` needs to accept
// it.
template <typename Draw> Picture render(int id, int width, int height, Draw draw) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    cairo_destroy(cr);
    Picture picture{id, {}};
    cairo_surface_write_to_png_stream(surface, appendBytes, &picture.png);
    cairo_surface_destroy(surface);
    return picture;
}

} // namespace

// The program's icon at the sizes desktops look for, as ICONS/verdanta-SIZE.png.
bool writeIcons(const std::string& folder) {
    // Each size is drawn afresh from the shapes instead of being scaled from a larger picture.
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        Picture icon = render(0, size, size, [size](cairo_t* cr) { drawEmblem(cr, size); });
        std::string path = folder + "/verdanta-" + std::to_string(size) + ".png";
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out || std::fwrite(icon.png.data(), 1, icon.png.size(), out) != icon.png.size()) {
            std::fprintf(stderr, "Could not write %s.\n", path.c_str());
            if (out)
                std::fclose(out);
            return false;
        }
        // Buffered bytes may reach the disk only at the close, so a failure here counts as a
        // failed write.
        if (std::fclose(out) != 0)
            return false;
    }
    return true;
}

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "Usage: draw_pictures OUTPUT.cpp [ICON-FOLDER]\n");
        return 1;
    }
    // The icons come first, so if they fail the C++ source is not opened and an existing one keeps
    // its content.
    if (argc == 3 && !writeIcons(argv[2]))
        return 1;
    // The numbers must match `EmbeddedPicture`, since they become the cases of the generated
    // `embeddedPicture`.
    std::vector<Picture> pictures = {
        render(1, 128, 128, [](cairo_t* cr) { drawEmblem(cr, 128); }),
        render(101, 176, 176, [](cairo_t* cr) { drawEmblem(cr, 176); }),
        render(102, 1200, 240, [](cairo_t* cr) { drawName(cr, 1200, 240); }),
    };
    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::fprintf(stderr, "Could not write %s.\n", argv[1]);
        return 1;
    }
    std::fprintf(out, "// Made by draw_pictures at build time.\n#include \"app/pictures.h\"\n\nnamespace vdt {\n\n");
    for (auto& picture : pictures) {
        std::fprintf(out, "static const unsigned char picture%d[] = {", picture.id);
        // A line break goes before bytes 0, 24, 48 and so on; C++ allows the comma left after the
        // last one.
        for (size_t i = 0; i < picture.png.size(); i++)
            std::fprintf(out, "%s%u,", i % 24 == 0 ? "\n" : "", picture.png[i]);
        std::fprintf(out, "\n};\n\n");
    }
    std::fprintf(out, "std::span<const unsigned char> embeddedPicture(int id) {\n    switch (id) {\n");
    // The returned array converts to a span with its own length, and being static it stays valid
    // for the whole run.
    for (auto& picture : pictures)
        std::fprintf(out, "    case %d:\n        return picture%d;\n", picture.id, picture.id);
    std::fprintf(out, "    default:\n        return {};\n    }\n}\n\n} // namespace vdt\n");
    // A failed close gives exit status 1, so the calling build step can stop.
    return std::fclose(out) == 0 ? 0 : 1;
}
