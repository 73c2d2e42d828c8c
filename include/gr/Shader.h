/*
 * Declares the abstract effect interface that back ends implement. Parameters are set and read
 * either by built-in ParamType or by name, techniques are chosen by name, and drawing runs between
 * begin and end, with beginPass and endPass around each pass. A shader also carries a name, a
 * depth-sort mode, a priority and an enabled flag, and every instance reports CLASSID_SHADER.
 * Built-in parameter names come from PARAM_NAMES in ParamType order.
 */
#pragma once

#include <gr/ContextObject.h>
#include <math/float4.h>
#include <math/float4x4.h>

#include <string>

namespace gr {

class BaseTexture;

// A drawing effect with techniques, passes and named parameters.
class Shader : public ContextObject {
public:
    // The built-in parameters, named by toString after PARAM_NAMES.
    enum ParamType : int {
        PARAM_NONE,
        PARAM_CAMERAP,
        PARAM_WORLDTM,
        PARAM_VIEWTM,
        PARAM_VIEWTMINV,
        PARAM_VIEWPROJTM,
        PARAM_PROJTM,
        PARAM_TOTALTM,
        PARAM_BONEWORLDTM,
        PARAM_TIME,
        PARAM_LIGHTP0,
        PARAM_LIGHTP1,
        PARAM_LIGHTP2,
        PARAM_LIGHTP3,
        PARAM_LIGHTP4,
        PARAM_LIGHTP5,
        PARAM_LIGHTP6,
        PARAM_LIGHTP7,
        PARAM_LIGHTC0,
        PARAM_LIGHTC1,
        PARAM_LIGHTC2,
        PARAM_LIGHTC3,
        PARAM_LIGHTC4,
        PARAM_LIGHTC5,
        PARAM_LIGHTC6,
        PARAM_LIGHTC7,
        // Sizes PARAM_NAMES, so a new parameter goes before it with its name at the same index of
        // that table; otherwise toString gives neighbouring names.
        PARAM_COUNT
    };

    enum SortType : int {
        SORT_NONE,
        SORT_BACKTOFRONT,
        SORT_FRONTTOBACK,
        SORT_INSIDEOUT,
        SORT_OUTSIDEIN
    };

    // Every shader reports CLASSID_SHADER (1) from classId().
    Shader() : ContextObject(CLASSID_SHADER) {}

    // The parameter's name; "NONE" for values outside the table.
    static const char* toString(ParamType param);

    virtual Shader* clone() const = 0;
    virtual void setTechnique(const char* name) = 0;
    virtual bool hasTechnique(const char* name) const = 0;
    virtual void setTexture(ParamType param, BaseTexture* texture) = 0;
    virtual void setTexture(const char* name, BaseTexture* texture) = 0;
    virtual void setMatrix(ParamType param, const math::float4x4& value) = 0;
    virtual void setMatrix(const char* name, const math::float4x4& value) = 0;
    // Takes count pointers to matrices rather than one contiguous array.
    virtual void setMatrixArray(ParamType param, math::float4x4** values, int count) = 0;
    virtual void setVector(ParamType param, const math::float4& value) = 0;
    virtual void setVector(const char* name, const math::float4& value) = 0;
    virtual void setFloat(ParamType param, float value) = 0;
    virtual void setFloat(const char* name, float value) = 0;
    virtual BaseTexture* getTexture(const char* name) const = 0;
    virtual math::float4x4 getMatrix(const char* name) const = 0;
    virtual math::float4 getVector(const char* name) const = 0;
    virtual float getFloat(const char* name) const = 0;
    // Flushes the context's 2D batch; returns the number of passes.
    virtual int begin() = 0;
    // pass is an index below the count that begin returned.
    virtual void beginPass(int pass) = 0;
    virtual void endPass() = 0;
    virtual void end() = 0;
    virtual void setName(const std::string& name) = 0;
    // The mode set here is read back through sort(); SORT_NONE is 0.
    virtual void setSort(SortType sort) = 0;
    virtual int priority() const = 0;
    virtual SortType sort() const = 0;
    virtual bool enabled() const = 0;
    virtual const std::string& name() const = 0;
};

// Names of the built-in parameters in value order.
extern const char* const PARAM_NAMES[Shader::PARAM_COUNT];

}  // namespace gr
