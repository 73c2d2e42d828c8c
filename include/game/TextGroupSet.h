#pragma once

#include <game/TextGroup.h>
#include <lang/Object.h>
#include <lang/Ptr.h>

#include <map>
#include <string>
#include <vector>

namespace game {

class ChunkFile;

// One text file: the same text ids in several locales, each loaded on
// demand. "ALL" stands for every locale of the file. Every load reads the
// file anew.
class TextGroupSet : public lang::Object {
public:
    // A bundle path; nothing is read yet.
    explicit TextGroupSet(const std::string& fileName);
    ~TextGroupSet() override;

    // Reads the file's locale codes.
    void loadLocaleCodes();
    // The group of the code, read now and replacing one loaded before; null
    // when the file ends before it. "ALL" loads each locale and returns the
    // first. A code the file does not list throws lang::Exception.
    TextGroup* loadTextGroup(const std::string& code);
    void releaseTextGroup(const std::string& code);
    // A loaded group; throws lang::Exception when it is not loaded.
    TextGroup* getTextGroup(const std::string& code) const;

    const std::vector<std::string>& getLocaleCodes() const { return m_codes; }
    const std::string& getFileName() const { return m_fileName; }

private:
    int indexOf(const std::string& code) const;
    TextGroup* loadLocale(const std::string& code);
    lang::Ptr<TextGroup> readGroup(const ChunkFile& file, int index) const;
    lang::Ptr<TextGroup> readHeaderlessGroup(const ChunkFile& file, int index) const;

    std::vector<std::string> m_codes;
    std::map<std::string, lang::Ptr<TextGroup>> m_groups;
    std::string m_fileName;
};

}  // namespace game
