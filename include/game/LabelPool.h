#pragma once

#include <gr/Image.h>
#include <lang/Object.h>
#include <lang/Ptr.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace game {

// Rendered system-font texts, kept as images so that each distinct text is
// drawn by the platform once. One instance per process, emptied when the last
// system font goes; older labels make room for new ones within the budget.
class LabelPool {
public:
    enum { BUDGET = 0x500000 };  // bytes of label images

    // The key of a label: a 32-bit hash of what was drawn.
    struct Text {
        uint32_t key = 0;
        bool operator<(const Text& other) const { return key < other.key; }
        bool operator==(const Text& other) const { return key == other.key; }
    };

    // One rendered text. The image is null when nothing could be drawn (an
    // empty label). Besides its key a label keeps what it shows, so that two
    // texts whose keys collide never share one image.
    class Label : public lang::Object {
    public:
        explicit Label(gr::Image* image);

        lang::Ptr<gr::Image> image;
        int width = 0;
        int height = 0;
        int xOffset = 0;
        int yOffset = 0;

        std::string fontName;
        int size = 0;
        int colour = 0;
        int style = 0;
        std::string text;

        bool shows(const std::string& fontName, int size, int colour, const std::string& text,
                   int style) const;
        // Bytes its image takes.
        int bytes() const;
    };

    static LabelPool& instance();

    static Text makeText(const std::string& fontName, int size, int colour, const std::string& text,
                         int style);

    // The cached label of exactly this text, or null.
    Label* getLabel(const std::string& fontName, int size, int colour, const std::string& text,
                    int style) const;
    // Stores the label under the text's key, oldest labels going first when
    // the budget needs room. A label larger than the whole budget is not
    // kept (its caller draws it once), and the cache is left as it was.
    void addLabel(const std::string& fontName, int size, int colour, const std::string& text,
                  int style, Label* label);
    void clear();

    int total() const { return m_total; }
    int size() const { return static_cast<int>(m_labels.size()); }
    // Keys, newest first.
    const std::vector<Text>& order() const { return m_order; }

private:
    LabelPool() = default;

    void erase(const Text& text);

    int m_total = 0;
    std::map<Text, lang::Ptr<Label>> m_labels;
    std::vector<Text> m_order;
};

}  // namespace game
