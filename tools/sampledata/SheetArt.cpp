// The pictures of the sample game's sprite sheet, drawn from shapes so that
// the sheet's sources stay readable: data/sample/images/sheet.json names and
// places every sprite, and this file says what each one looks like.

#include "SheetArt.h"

#include <Description.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <vector>

namespace sampledata {

namespace {

// Kept as a float so every angle stays in float arithmetic with the other coordinates.
const float PI = 3.14159265f;

const Colour WOOD(182, 124, 66);
const Colour WOOD_DARK(122, 78, 38);
const Colour WOOD_EDGE(78, 48, 22);
const Colour CRACK(52, 30, 14);
const Colour OUTLINE(40, 30, 30);
const Colour WHITE(255, 255, 255);
// The theme's ground colour continues below the grass strip.
const Colour EARTH(112, 80, 50);
const Colour STONE(150, 144, 134);
const Colour STONE_DARK(104, 98, 92);
const Colour VEIN(226, 220, 204);

// Fills the w by h cell with a dark-edged plank and grain lines that run along it: vertical lines
// spread across the width for posts, horizontal lines spread down the height for beams.
void planks(Canvas& c, float w, float h, bool vertical) {
    c.roundRect(0, 0, w, h, 2, WOOD_EDGE);
    c.roundRect(1.5f, 1.5f, w - 3, h - 3, 1, WOOD);
    // Grain along the plank.
    const int lines = int((vertical ? w : h) / 4);
    for (int i = 1; i <= lines; ++i) {
        const float t = (vertical ? w : h) * float(i) / float(lines + 1);
        if (vertical)
            c.line(t, 3, t + 0.5f, h - 3, 0.8f, WOOD_DARK.withAlpha(150));
        else
            c.line(3, t, w - 3, t + 0.5f, 0.8f, WOOD_DARK.withAlpha(150));
    }
    // The seed depends only on the cell's size, so a sprite comes out the same on every build. For
    // example, 20 by 60 gives seed 20*31+60 = 680.
    c.grain(0.08f, unsigned(w * 31 + h));
}

// Every point is a fraction of the cell, so the same crack fits any sprite size. The cracked
// painters call this after their base painter, so the cracks lie on top.
void cracks(Canvas& c, float w, float h) {
    c.line(w * 0.2f, h * 0.1f, w * 0.45f, h * 0.45f, 1.2f, CRACK);
    c.line(w * 0.45f, h * 0.45f, w * 0.35f, h * 0.7f, 1.2f, CRACK);
    c.line(w * 0.45f, h * 0.45f, w * 0.8f, h * 0.6f, 1.f, CRACK);
    c.line(w * 0.35f, h * 0.7f, w * 0.55f, h * 0.92f, 1.f, CRACK);
}

void box(Canvas& c, float w, float h) {
    c.roundRect(0, 0, w, h, 2, WOOD_EDGE);
    c.rect(2, 2, w - 4, h - 4, WOOD);
    // Three plank seams at a quarter, a half and three quarters of the height.
    for (int i = 1; i < 4; ++i) c.line(2, h * i / 4.f, w - 2, h * i / 4.f, 0.8f, WOOD_DARK);
    // The cross brace.
    c.line(3, 3, w - 3, h - 3, 3, WOOD_EDGE);
    // Drawn at half the width over the 3-pixel dark stroke, which leaves a dark rim along both
    // sides of the brace.
    c.line(3, 3, w - 3, h - 3, 1.5f, WOOD.shade(1.15f));
    c.grain(0.08f, 7);
}

void barrel(Canvas& c, float w, float h) {
    // The radius comes from the shorter side, so the barrel stays round and inside a cell that is
    // not square.
    const float r = std::min(w, h) / 2.f;
    c.circle(w / 2, h / 2, r, WOOD_EDGE);
    c.circle(w / 2, h / 2, r - 1.5f, WOOD);
    c.circle(w / 2, h / 2, r * 0.55f, WOOD_DARK);
    c.circle(w / 2, h / 2, r * 0.45f, WOOD.shade(1.1f));
    // Spokes show the barrel turning.
    for (int i = 0; i < 3; ++i) {
        // The angles are 0, 60 and 120 degrees. Each line runs through the centre from one side to
        // the other, so three lines give six spokes.
        const float a = PI * float(i) / 3.f;
        c.line(w / 2 - std::cos(a) * (r - 2), h / 2 - std::sin(a) * (r - 2),
               w / 2 + std::cos(a) * (r - 2), h / 2 + std::sin(a) * (r - 2), 1.2f, WOOD_EDGE);
    }
    c.grain(0.06f, 11);
}

// A round brook stone with a pale vein, which shows it rolling.
void character(Canvas& c, float w, float h) {
    const float r = std::min(w, h) / 2.f;
    const float cx = w / 2, cy = h / 2;
    c.circle(cx, cy, r, OUTLINE);
    c.circle(cx, cy, r - 1.2f, STONE_DARK);
    // Offset up and left from the centre so the darker ring shows more on the lower right, like a
    // shadow; the highlight ellipse follows the same side.
    c.circle(cx - r * 0.1f, cy - r * 0.1f, r * 0.78f, STONE);
    c.ellipse(cx - r * 0.35f, cy - r * 0.4f, r * 0.28f, r * 0.16f, STONE.shade(1.3f));
    c.line(cx - r * 0.75f, cy + r * 0.3f, cx + r * 0.2f, cy - r * 0.1f, 1.6f, VEIN);
    c.line(cx + r * 0.2f, cy - r * 0.1f, cx + r * 0.8f, cy - r * 0.35f, 1.2f, VEIN);
    // Three fixed specks at angles given in radians. The vertical reach of 0.55r against a
    // horizontal reach of 0.5r spreads them slightly taller than wide.
    for (float a : {0.6f, 2.2f, 4.1f})
        c.circle(cx + std::cos(a) * r * 0.5f, cy + std::sin(a) * r * 0.55f, 0.8f,
                 STONE_DARK.withAlpha(200));
    c.grain(0.05f, 3);
}

void puff(Canvas& c, float w, float h) {
    // Three overlapping translucent circles whose radii come from the width only, so a tall cell
    // keeps the same puff size.
    c.circle(w * 0.35f, h * 0.55f, w * 0.3f, WHITE.withAlpha(220));
    c.circle(w * 0.62f, h * 0.45f, w * 0.32f, WHITE.withAlpha(220));
    c.circle(w * 0.5f, h * 0.65f, w * 0.28f, WHITE.withAlpha(220));
}

void dot(Canvas& c, float w, float h, int alpha, bool outlined) {
    const float r = std::min(w, h) / 2.f;
    if (outlined) c.circle(w / 2, h / 2, r, OUTLINE.withAlpha(alpha));
    // When the dot is outlined, the dark circle is drawn first and a white one 1 pixel smaller
    // goes over it, leaving a one-pixel ring. Both circles use the same alpha.
    c.circle(w / 2, h / 2, outlined ? r - 1.f : r, WHITE.withAlpha(alpha));
}

// The post and back arm, and the front arm drawn over the character.
void slingBack(Canvas& c, float w, float h) {
    const Colour stick(92, 58, 30);
    c.line(w / 2, h - 1, w / 2, h * 0.45f, 6, stick);
    c.line(w / 2, h * 0.5f, w * 0.15f, h * 0.08f, 5, stick);
    c.line(w / 2, h * 0.5f, w * 0.85f, h * 0.08f, 5, stick.shade(0.8f));
    c.line(w / 2 - 1.5f, h - 1, w / 2 - 1.5f, h * 0.5f, 1.5f, stick.shade(1.3f));
}

void slingFront(Canvas& c, float w, float h) {
    const Colour stick(92, 58, 30);
    // Repeats the back arm's left stroke from the same points in a lighter shade, plus the stub of
    // the post where the arms join.
    c.line(w / 2, h * 0.5f, w * 0.15f, h * 0.08f, 5, stick.shade(1.1f));
    c.line(w / 2, h * 0.5f, w / 2, h * 0.62f, 6, stick.shade(1.1f));
}

// Rolling hills that repeat every width w.
void hills(Canvas& c, float w, float h) {
    std::vector<float> far, near;
    // Samples every 2 pixels. t runs from 0 to 2π across w, and every sine term uses a whole
    // multiple of t, so the heights at x = 0 and x = w match and neighbouring copies join without
    // a step.
    for (int x = 0; x <= int(w); x += 2) {
        const float t = 2.f * PI * float(x) / w;
        far.insert(far.end(), {float(x), h * 0.35f + h * 0.12f * std::sin(t + 1.f) +
                                             h * 0.06f * std::sin(3.f * t)});
        near.insert(near.end(), {float(x), h * 0.6f + h * 0.1f * std::sin(2.f * t + 0.4f)});
    }
    // The points are flat x, y pairs. Each outline is closed down the right edge to the bottom and
    // back to the bottom-left corner, so the polygon fills everything below its curve.
    far.insert(far.end(), {w, h, 0, h});
    near.insert(near.end(), {w, h, 0, h});
    // The far hills are painted first so the nearer, darker ones cover their lower part.
    c.polygon(far, Colour(134, 184, 120));
    c.polygon(near, Colour(96, 160, 86));
}

void clouds(Canvas& c, float w, float h) {
    const Colour cloud = WHITE.withAlpha(235);
    c.ellipse(w * 0.18f, h * 0.6f, w * 0.1f, h * 0.25f, cloud);
    c.ellipse(w * 0.27f, h * 0.45f, w * 0.1f, h * 0.32f, cloud);
    c.ellipse(w * 0.36f, h * 0.62f, w * 0.09f, h * 0.22f, cloud);
    c.ellipse(w * 0.7f, h * 0.35f, w * 0.08f, h * 0.2f, cloud);
    c.ellipse(w * 0.78f, h * 0.3f, w * 0.07f, h * 0.22f, cloud);
}

// Grass on top of the ground line (8 pixels up), earth below it.
void grass(Canvas& c, float w, float h) {
    c.rect(0, 6, w, h - 6, EARTH);
    c.rect(0, 5, w, 5, Colour(70, 140, 50));
    // One blade every 3 pixels. Its top leans by (x*7)%3-1, which is -1, 0 or 1, and rises to
    // (x*5)%4, so the pattern is fixed arithmetic rather than random. For example, x = 3 leans -1
    // with its top at y 3.
    for (int x = 0; x < int(w); x += 3)
        c.line(float(x) + 1.f, 7, float(x) + 1.f + float((x * 7) % 3 - 1), float((x * 5) % 4), 1.4f,
               Colour(84, 162, 58));
    // Ten darker earth specks with x at i*37 wrapped to the width and y between 13 and 21.
    for (int i = 0; i < 10; ++i)
        c.circle(float((i * 37) % int(w)), 13.f + float((i * 11) % 9), 1.2f, EARTH.shade(0.75f));
}

void splinter(Canvas& c, float w, float h) {
    c.rect(0, 0, w, h, WOOD_EDGE);
    c.rect(0.5f, 0.5f, w - 1, h - 1, WOOD.shade(1.1f));
}

using Painter = std::function<void(Canvas&, float, float)>;

// The table is built once, on the first call. Its keys must match the sprite names of the sheet's
// description exactly; a sprite whose name is missing here makes the tool fail for that sprite.
// Each cracked entry paints its base and then the cracks.
const std::map<std::string, Painter>& painters() {
    static const std::map<std::string, Painter> table = {
        {"WOOD_POST", [](Canvas& c, float w, float h) { planks(c, w, h, true); }},
        {"WOOD_POST_CRACKED",
         [](Canvas& c, float w, float h) {
             planks(c, w, h, true);
             cracks(c, w, h);
         }},
        {"WOOD_BEAM", [](Canvas& c, float w, float h) { planks(c, w, h, false); }},
        {"WOOD_BEAM_CRACKED",
         [](Canvas& c, float w, float h) {
             planks(c, w, h, false);
             cracks(c, w, h);
         }},
        {"WOOD_BOX", box},
        {"WOOD_BOX_CRACKED",
         [](Canvas& c, float w, float h) {
             box(c, w, h);
             cracks(c, w, h);
         }},
        {"BARREL", barrel},
        {"BARREL_CRACKED",
         [](Canvas& c, float w, float h) {
             barrel(c, w, h);
             cracks(c, w, h);
         }},
        {"CHARACTER", character},
        {"CHARACTER_SPECIAL", puff},
        {"TRAIL_WHITE_1", [](Canvas& c, float w, float h) { dot(c, w, h, 255, true); }},
        {"TRAIL_WHITE_2", [](Canvas& c, float w, float h) { dot(c, w, h, 230, true); }},
        {"TRAIL_WHITE_3", [](Canvas& c, float w, float h) { dot(c, w, h, 200, false); }},
        {"SIGHTLANCE_DOT", [](Canvas& c, float w, float h) { dot(c, w, h, 210, true); }},
        {"SLING_BACK", slingBack},
        {"SLING_FRONT", slingFront},
        {"BG_HILLS", hills},
        {"BG_CLOUDS", clouds},
        {"FG_GRASS", grass},
        {"DUST", [](Canvas& c, float w,
                    float h) { c.circle(w / 2, h / 2, w / 2, Colour(200, 176, 140, 170)); }},
        {"SPLINTER_1", splinter},
        {"SPLINTER_2", splinter},
    };
    return table;
}

// The theme's layers, drawn side by side across the screen.
bool tiledAcross(const std::string& name) {
    // Only these three names return true. The result is passed to repeatEdges for each cell after
    // it is painted.
    return name == "BG_HILLS" || name == "BG_CLOUDS" || name == "FG_GRASS";
}

struct Cell {
    std::string name;
    // The sprite's rectangle in image pixels, as its description places it.
    int x, y, width, height;

    // With the pixel around it, where its edges are repeated.
    bool meets(const Cell& other) const {
        // Grows both rectangles by one pixel on every side and tests whether they overlap, which
        // is true when fewer than two free pixels lie between them. For example, a cell at x = 1
        // with width 10 covers 1 to 10. Another at x = 12 meets it because 11 < 12, leaving only
        // pixel 11 free; at x = 13 it does not, leaving pixels 11 and 12 free.
        return x - 1 < other.x + other.width + 1 && other.x - 1 < x + width + 1 &&
               y - 1 < other.y + other.height + 1 && other.y - 1 < y + height + 1;
    }
};

int nextPowerOfTwo(int n) {
    // Returns the smallest power of two not below n, and 1 for n up to 1. For example, 300 gives
    // 512.
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

}  // namespace

// Painters draw in cell coordinates from (0, 0) with the cell's size. The caller sets the canvas's
// clip to the cell first, as sheetArtMain does.
bool paintSprite(Canvas& canvas, const std::string& name, int width, int height) {
    const auto it = painters().find(name);
    if (it == painters().end()) return false;
    it->second(canvas, float(width), float(height));
    return true;
}

int sheetArtMain(int argc, const char* const* argv) {
    if (argc != 3) {
        std::cerr << "Usage: " << argv[0]
                  << " SHEET.json OUTPUT.png\n"
                     "Paints every sprite of the sheet's description into its rectangle and\n"
                     "repeats its edges in the free pixel around it; the image is the smallest\n"
                     "power-of-two size that holds them all.\n";
        // A wrong argument count exits with status 2; failures while reading or painting exit with
        // 1.
        return 2;
    }
    try {
        const reswriter::Description description(argv[1]);
        const auto sprites = description.root().member("sprites").items();
        std::vector<Cell> cells;
        int width = 1, height = 1;
        for (const auto& sprite : sprites) {
            const Cell cell{sprite.member("name").text(), sprite.member("x").integer(0, 4096),
                            sprite.member("y").integer(0, 4096),
                            sprite.member("width").integer(1, 4096),
                            sprite.member("height").integer(1, 4096)};
            // A cell at x or y 0 leaves no free pixel on its top or left for its repeated edge.
            if (cell.x < 1 || cell.y < 1)
                sprite.fail(cell.name +
                            " needs a free pixel between it and the image's edge, where its "
                            "edges are repeated");
            // Each new cell is checked against every earlier one, so the first pair that is too
            // close is the one named.
            for (const Cell& other : cells)
                if (cell.meets(other))
                    sprite.fail(cell.name + " and " + other.name +
                                " need two free pixels between them, where their edges are "
                                "repeated");
            // The image extent includes the free pixel to the right of and below each cell. For
            // example, x = 1 with width 62 needs 64, which nextPowerOfTwo keeps at 64.
            width = std::max(width, cell.x + cell.width + 1);
            height = std::max(height, cell.y + cell.height + 1);
            cells.push_back(cell);
        }
        // The canvas is made only after every cell has passed its checks, so nothing is painted
        // from a description that is rejected.
        Canvas canvas(nextPowerOfTwo(width), nextPowerOfTwo(height));
        // Each sprite pushed exactly one cell, so index i reaches the matching entry in sprites
        // when a painter is missing.
        for (size_t i = 0; i < cells.size(); ++i) {
            const Cell& cell = cells[i];
            canvas.clip(cell.x, cell.y, cell.width, cell.height);
            if (!paintSprite(canvas, cell.name, cell.width, cell.height))
                sprites[i].fail("no picture is drawn for " + cell.name);
            // Runs while the clip is still set to this cell, so each cell's edges are repeated
            // right after it is painted.
            canvas.repeatEdges(tiledAcross(cell.name));
        }
        // Reached only when every sprite has been painted. Any exception before this writes no
        // image.
        canvas.writePNG(argv[2]);
    } catch (const std::exception& e) {
        std::cerr << argv[0] << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace sampledata
