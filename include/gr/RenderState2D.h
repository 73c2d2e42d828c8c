#pragma once

#include <gr/Rect.h>
#include <math/float2.h>
#include <math/float4x4.h>

namespace gr {

// The 2D drawing state, held by the context and changed in place through
// Context::getRenderState2D. The batcher copies it whole when a batch starts.
struct RenderState2D {
    // 2 by 2 rotation; the game writes (cos a, sin a, -sin a, cos a).
    struct Rotation {
        float m00 = 1;
        float m01 = 0;
        float m10 = 0;
        float m11 = 1;
    };

    // Scissor rectangle in pixels of each flushed batch and of clear.
    Rect clipRect{-32000, -32000, 32000, 32000};
    Rotation rotation;
    // Added before scaling.
    math::float2 translation{0, 0};
    // Multiplies the translated position (zoom).
    math::float2 scale{1, 1};
    // Rotation centre, relative to the origin of each drawn shape.
    math::float2 pivot{0, 0};
    // Global opacity, handed to the shader as "ALPHA_FACTOR".
    float alphaFactor = 1;
    // Handed to the shader as "COLOR_SATURATION".
    float colorSaturation = 1;
    // Radians; when exactly zero image draws skip the rotation and pivot.
    float angle = 0;
    // The quad-with-coordinates image draw then hands its corners untransformed.
    bool passThrough = false;
    // Multiplied into the projection of every batch drawn with this state.
    math::float4x4 worldMatrix{1};
};

}  // namespace gr
