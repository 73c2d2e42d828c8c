#pragma once

#include <lang/Exception.h>

namespace gr {

// The exception of the graphics layer.
class GraphicsException : public lang::Exception {
public:
    GraphicsException() = default;
    explicit GraphicsException(const lang::Format& message) : lang::Exception(message) {}
};

}  // namespace gr
