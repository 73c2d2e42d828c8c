#pragma once

namespace gr {

// The classes of a back end under the names the code both back ends share
// uses (GL_StateBase, GL_TextureBase, GL_PrimitiveBase, GL_ContextBase, all
// templates of a back end B). B derives from this and adds what differs:
// - PLATFORM, the context's platform value;
// - CAPABILITIES and CAPABILITY_LIST, the capabilities its state mirror
//   keeps, GL_TEXTURE_2D once per unit;
// - TEXTURE_UNITS_QUERY, how the GL tells the units a texture may be bound
//   on;
// - RENDER_TARGET_ALPHA, the alpha of the magenta a new render target is
//   cleared to.
template <class Functions, class Calls, class Context, class Image, class Primitive, class State,
          class Texture>
struct GL_BackEndTypes {
    typedef Functions GLFunctions;
    typedef Calls gl;
    typedef Context GL_Context;
    typedef Image GL_Image;
    typedef Primitive GL_Primitive;
    typedef State GL_State;
    typedef Texture GL_Texture;
};

}  // namespace gr
