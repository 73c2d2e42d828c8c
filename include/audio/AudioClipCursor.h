#pragma once

#include <lang/Object.h>

namespace audio {

// Where one playing instance is within its clip. Only the thread that reads
// the clip uses it.
class AudioClipCursor : public lang::Object {
public:
    AudioClipCursor() : m_position(0), m_part(0) {}
    ~AudioClipCursor() override;

    // Byte position within the clip (within the current part of a composite).
    int position() const { return m_position; }
    void setPosition(int position) { m_position = position; }
    // Index of the current part of a composite clip.
    int part() const { return m_part; }
    void setPart(int part) { m_part = part; }

private:
    int m_position;
    int m_part;
};

}  // namespace audio
