/*
 * Plays a list of clips one after another as one clip. getData reads from the part the cursor
 * names, and when that part gives no more bytes it moves the cursor to the next part at position
 * 0. Format queries take the first part's values, which stand for all parts; with no parts each
 * gives 0.
 */
#include <audio/CompositeAudioClip.h>

namespace audio {

CompositeAudioClip::CompositeAudioClip(AudioOutput* output,
                                       const std::vector<lang::Ptr<AudioClip>>& parts)
    : AudioClip(output), m_parts(parts) {}

CompositeAudioClip::~CompositeAudioClip() = default;

int CompositeAudioClip::getData(void* buffer, int length, AudioClipCursor* cursor) {
    unsigned char* out = static_cast<unsigned char*>(buffer);
    int total = 0;
    while (total < length) {
        const int part = cursor->part();
        if (part < 0 || part >= static_cast<int>(m_parts.size())) return total;
        const int n = m_parts[part]->getData(out + total, length - total, cursor);
        // A part that returns 0 is done, and the last part returning 0 ends the clip.
        if (n == 0) {
            if (part == static_cast<int>(m_parts.size()) - 1) return total;
            cursor->setPosition(0);
            cursor->setPart(part + 1);
            // Bytes already taken are returned before the next part's, so one call ends at a
            // part's end; only a call that has got nothing yet goes on into the next part.
            if (total > 0) return total;
            continue;
        }
        total += n;
    }
    return total;
}

int CompositeAudioClip::audioFormat() const {
    return m_parts.empty() ? 0 : m_parts[0]->audioFormat();
}

int CompositeAudioClip::channels() const {
    return m_parts.empty() ? 0 : m_parts[0]->channels();
}

int CompositeAudioClip::sampleRate() const {
    return m_parts.empty() ? 0 : m_parts[0]->sampleRate();
}

int CompositeAudioClip::byteRate() const {
    return m_parts.empty() ? 0 : m_parts[0]->byteRate();
}

int CompositeAudioClip::blockAlign() const {
    return m_parts.empty() ? 0 : m_parts[0]->blockAlign();
}

int CompositeAudioClip::bitsPerSample() const {
    return m_parts.empty() ? 0 : m_parts[0]->bitsPerSample();
}

int CompositeAudioClip::dataSize() const {
    int total = 0;
    for (const lang::Ptr<AudioClip>& part : m_parts) {
        const int size = part->dataSize();
        // -1 marks a part of unknown length and makes the whole length unknown; otherwise the
        // sizes add, e.g. parts of 1000 and 2000 bytes give 3000.
        if (size == -1) return -1;
        total += size;
    }
    return total;
}

}  // namespace audio
