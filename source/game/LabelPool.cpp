/*
 * Caches rendered text images keyed by font name, size, colour, text and style, within a byte
 * budget. Keys are 32-bit hashes, and each label also keeps its full key fields, so a lookup whose
 * hash matches another text's misses. m_order lists keys newest first. When adding would exceed
 * BUDGET, the oldest additions are dropped from the back. A lookup does not move a label in that
 * order.
 */
#include <game/LabelPool.h>

#include <algorithm>

namespace game {

LabelPool::Label::Label(gr::Image* image)
    : image(image), width(image ? image->width() : 0), height(image ? image->height() : 0) {}

// Compares every field, the cheap numbers first, to tell a real hit from a hash collision.
bool LabelPool::Label::shows(const std::string& font, int fontSize, int fontColour,
                             const std::string& shown, int fontStyle) const {
    return size == fontSize && colour == fontColour && style == fontStyle && text == shown &&
           fontName == font;
}

int LabelPool::Label::bytes() const {
    if (!image) return 0;
    return static_cast<int>(image->format().getMemoryUsage(width, height));
}

LabelPool& LabelPool::instance() {
    // The pool is created on first use and shared by all callers.
    static LabelPool pool;
    return pool;
}

LabelPool::Text LabelPool::makeText(const std::string& fontName, int size, int colour,
                                    const std::string& text, int style) {
    // A multiply-by-33 hash starting at 5381, taken over the font name's bytes, the text's bytes,
    // then size, colour and style. It wraps at 32 bits.
    uint32_t h = 5381;
    for (unsigned char b : fontName) h = h * 33 + b;
    h *= 33;
    for (unsigned char b : text) h = (h + b) * 33;
    h = ((h + static_cast<uint32_t>(size)) * 33 + static_cast<uint32_t>(colour)) * 33 +
        static_cast<uint32_t>(style);
    Text key;
    key.key = h;
    return key;
}

LabelPool::Label* LabelPool::getLabel(const std::string& fontName, int size, int colour,
                                      const std::string& text, int style) const {
    auto it = m_labels.find(makeText(fontName, size, colour, text, style));
    if (it == m_labels.end() || !it->second->shows(fontName, size, colour, text, style))
        return nullptr;
    return it->second.ptr();
}

void LabelPool::addLabel(const std::string& fontName, int size, int colour, const std::string& text,
                         int style, Label* label) {
    lang::Ptr<Label> keep(label);
    label->fontName = fontName;
    label->size = size;
    label->colour = colour;
    label->style = style;
    label->text = text;
    const int bytes = label->bytes();
    // A label larger than the whole budget is not kept. One exactly at the budget is kept, after
    // every other label is dropped.
    if (bytes > BUDGET) return;

    const Text key = makeText(fontName, size, colour, text, style);
    // Only a text whose key collides with another's gets here with its key
    // taken: the newer text takes the place.
    if (m_labels.count(key)) erase(key);
    while (m_total + bytes > BUDGET && !m_order.empty()) erase(m_order.back());
    m_labels[key] = label;
    m_order.insert(m_order.begin(), key);
    m_total += bytes;
}

void LabelPool::erase(const Text& text) {
    auto it = m_labels.find(text);
    if (it == m_labels.end()) return;
    m_total -= it->second->bytes();
    m_labels.erase(it);
    // m_order is searched linearly.
    m_order.erase(std::find(m_order.begin(), m_order.end(), text));
}

void LabelPool::clear() {
    m_labels.clear();
    m_order.clear();
    m_total = 0;
}

}  // namespace game
