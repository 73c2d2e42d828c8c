/*
 * Holds the platform-independent side of system fonts. The public methods forward to Impl, which
 * shifts the position by the anchor and then looks up the label in the LabelPool by font name,
 * size, colour, text and style. On a miss it renders the label once through the platform's measure
 * and rasterize and stores it. Rendering turns the coverage mask into premultiplied pixels and
 * uploads them into a new image. s_count tracks live Impls, and the label pool is emptied when the
 * last one is destroyed.
 */
#include "SystemFontImpl.h"

#include <gr/Context.h>
#include <gr/SurfaceFormat.h>
#include <lang/string.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace game {

namespace {

// Raised by created and lowered by destroyed, once per Impl.
int s_count = 0;

const gr::SurfaceFormat LABEL_FORMAT(gr::SurfaceFormat::SURFACE_A8B8G8R8);

// Cuts a range to a length; negative numbers count as 0.
void cutRange(size_t length, int start, int count, size_t* begin, size_t* n) {
    *begin = std::min(length, static_cast<size_t>(std::max(start, 0)));
    *n = std::min(length - *begin, static_cast<size_t>(std::max(count, 0)));
}

}  // namespace

SystemFont::SystemFont(gr::Context*, const std::string& fontName, int size, int colour, int style)
    : m_impl(new Impl(fontName, size, colour, style)) {}

SystemFont::~SystemFont() = default;

// Listed once, on the first call, and kept for the rest of the process.
const std::vector<std::string>& SystemFont::getAvailableFontNames() {
    static const std::vector<std::string> names = Impl::listFontNames();
    return names;
}

void SystemFont::drawString(gr::Context* context, const std::string& text, float x, float y,
                            Anchor anchor) {
    // INT_MAX means to the end of the text; cutRange cuts the count to what is left.
    m_impl->drawString(context, text, 0, INT_MAX, x, y, anchor);
}

void SystemFont::drawString(gr::Context* context, const std::string& text, int start, int count,
                            float x, float y, Anchor anchor) {
    // Here start and count count bytes of the UTF-8 text.
    m_impl->drawString(context, text, start, count, x, y, anchor);
}

// Text passes unchanged, and every character is reported as supported.
std::string SystemFont::filter(const std::string& text) {
    return text;
}

bool SystemFont::isCharacterSupported(int) {
    return true;
}

// Unlike drawString, start and count count code points: the text is widened to UTF-32 before it is
// cut and narrowed back to be measured.
int SystemFont::getStringWidth(const std::string& text, int start, int count) {
    if (text.empty()) return 0;
    const std::u32string characters = lang::string::toUTF32string(text);
    size_t begin, n;
    // Negative start or count count as 0, and both are cut to the text's length.
    cutRange(characters.size(), start, count, &begin, &n);
    int width = 0;
    m_impl->measure(lang::string::toUTF8string(characters.substr(begin, n)), &width);
    return width;
}

// These metrics are set once when the platform Impl is built.
int SystemFont::getMaxAscending() {
    return m_impl->m_ascent;
}

int SystemFont::getMaxDescending() {
    return m_impl->m_descent;
}

int SystemFont::getLeading() {
    return m_impl->m_leading;
}

int SystemFont::getTracking() {
    // Tracking is always 0.
    return 0;
}

int SystemFont::Impl::count() {
    return s_count;
}

void SystemFont::Impl::created() {
    ++s_count;
}

void SystemFont::Impl::destroyed() {
    // When the last font goes, the cached labels go with it.
    if (--s_count == 0) LabelPool::instance().clear();
}

void SystemFont::Impl::drawString(gr::Context* context, const std::string& text, int start,
                                  int count, float x, float y, Anchor anchor) {
    if (text.empty()) return;
    size_t begin, n;
    // Start and count are byte positions.
    cutRange(text.size(), start, count, &begin, &n);
    const std::string drawn = text.substr(begin, n);

    // Labels are drawn from their top edge, one leading high, with the baseline a descent above
    // the bottom. With leading 20 and descent 4, VCENTER moves y up 10, BOTTOM up 20, and BASELINE
    // up 16, which puts the baseline at y.
    switch (anchor.vertical) {
        case Anchor::VCENTER:
            y -= m_leading >> 1;
            break;
        case Anchor::BOTTOM:
            y -= m_leading;
            break;
        case Anchor::BASELINE:
            y -= m_leading - m_descent;
            break;
        default:
            break;
    }
    if (anchor.horizontal == Anchor::RIGHT || anchor.horizontal == Anchor::HCENTER) {
        // The bytes that are drawn are the ones measured.
        int width = 0;
        measure(drawn, &width);
        // RIGHT moves by the whole width and HCENTER by half, rounded down: a width of 51 moves x
        // by 25.
        x -= anchor.horizontal == Anchor::RIGHT ? width : width >> 1;
    }

    LabelPool& pool = LabelPool::instance();
    lang::Ptr<LabelPool::Label> label = pool.getLabel(m_name, m_size, m_colour, drawn, m_style);
    if (!label) {
        // A label without an image is cached too, so empty or unmeasurable text is not rendered
        // again.
        label = render(context, drawn);
        pool.addLabel(m_name, m_size, m_colour, drawn, m_style, label.ptr());
    }
    if (!label->image) return;
    // x and y are truncated to whole pixels, and the label's own offsets are taken off. The whole
    // label is drawn at its own size, unscaled.
    label->image->draw(context, std::trunc(x) - label->xOffset, std::trunc(y) - label->yOffset, 0,
                       0, label->width, label->height, static_cast<float>(label->width),
                       static_cast<float>(label->height));
}

lang::Ptr<LabelPool::Label> SystemFont::Impl::render(gr::Context* context,
                                                     const std::string& text) const {
    int width = 0;
    // Text that measure rejects gets height 0 and so the imageless label.
    const int height = measure(text, &width) ? m_leading : 0;
    // Nothing to see: an empty label without an image.
    if (width <= 0 || height <= 0) return new LabelPool::Label(nullptr);

    lang::Ptr<gr::Image> image = context->createImage(width, height, 0, LABEL_FORMAT, 0);
    // Multiplied in size_t so width times height is not formed in int.
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint8_t> coverage(pixels);
    rasterize(text, width, height, coverage.data());
    std::vector<uint8_t> rows(LABEL_FORMAT.getMemoryUsage(width, height));
    // Each pixel is 4 bytes, so coverage pixel i lands at byte i * 4. The pitch passed to blt is
    // one row's memory usage in the same format.
    for (size_t i = 0; i < pixels; ++i) labelPixel(m_colour, coverage[i], &rows[i * 4]);
    image->blt(0, 0, rows.data(), static_cast<int>(LABEL_FORMAT.getMemoryUsage(width, 1)), 0, width,
               height, LABEL_FORMAT);
    return new LabelPool::Label(image.ptr());
}

void SystemFont::Impl::labelPixel(uint32_t colour, int coverage, uint8_t* pixel) {
    const uint32_t red = colour & 0xFF, green = colour >> 8 & 0xFF, blue = colour >> 16 & 0xFF;
    // Alpha is scaled by coverage. For 0xFF0000FF, opaque red, at coverage 128: alpha is 255 * 128
    // / 255 = 128 and red is 255 * 128 / 255 = 128, so the bytes are 128, 128, 0, 0.
    const uint32_t alpha = (colour >> 24) * static_cast<uint32_t>(coverage) / 255;
    // Premultiplied with alpha first, as the device's bitmap context wrote
    // it, in an image that is read as red, green, blue, alpha: the games'
    // colours were chosen against what that showed.
    pixel[0] = static_cast<uint8_t>(alpha);
    pixel[1] = static_cast<uint8_t>(red * alpha / 255);
    pixel[2] = static_cast<uint8_t>(green * alpha / 255);
    pixel[3] = static_cast<uint8_t>(blue * alpha / 255);
}

}  // namespace game
