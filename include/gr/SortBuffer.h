#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gr {

// Reusable scratch memory of the triangle depth sort: distances (floats) at
// the start, then 16-bit numbers (triangle order and scratch indices). Each
// drawing context owns one and lends it to every sort, so a warm buffer
// makes a sort allocate nothing.
class SortBuffer {
public:
    SortBuffer();
    ~SortBuffer();
    SortBuffer(const SortBuffer&) = delete;
    SortBuffer& operator=(const SortBuffer&) = delete;

    // Room for shorts 16-bit numbers and floats floats; old content is kept.
    void reset(int shorts, int floats);

    float* floats() { return m_floats; }
    uint16_t* shorts() { return m_shorts; }
    size_t byteSize() const { return m_data.size(); }
    const uint8_t* bytes() const { return m_data.data(); }

private:
    std::vector<uint8_t> m_data;
    float* m_floats;
    uint16_t* m_shorts;
};

}  // namespace gr
