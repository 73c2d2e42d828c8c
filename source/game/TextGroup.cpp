/*
 * Maps text ids to texts; an id without a text is stored mapping to itself and returned.
 */
#include <game/TextGroup.h>

namespace game {

TextGroup::TextGroup() = default;

TextGroup::~TextGroup() = default;

const std::string& TextGroup::get(const std::string& id) {
    auto it = m_texts.find(id);
    if (it == m_texts.end()) it = m_texts.emplace(id, id).first;
    return it->second;
}

}  // namespace game
