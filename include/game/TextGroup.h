#pragma once

#include <lang/Object.h>

#include <map>
#include <string>

namespace game {

// The texts of one locale, by text id.
class TextGroup : public lang::Object {
public:
    TextGroup();
    ~TextGroup() override;

    void set(const std::string& id, const std::string& text) { m_texts[id] = text; }
    // A missing id is stored as its own text, so that it shows where a text
    // is missing. The reference lives as long as the group.
    const std::string& get(const std::string& id);
    int size() const { return static_cast<int>(m_texts.size()); }

private:
    std::map<std::string, std::string> m_texts;
};

}  // namespace game
