#pragma once
// A GLSL vertex + fragment program built through the ARB shader-object entry
// points, with sixteen uniform slots that its owner fills in the order it
// looks the names up.

#include "gl/Extensions.h"

namespace gl {

class ShaderProgram {
public:
    int uniforms[16] = {};
    ShaderObjectFunctions functions;
    GLhandleARB program = 0;
    GLhandleARB vertexShader = 0;
    GLhandleARB fragmentShader = 0;

    // False, creating nothing, without the ARB shader extensions. Compile
    // and link errors are not detected; their logs go to stdout.
    bool build(const char* vertexSource, const char* fragmentSource);
    int uniformLocation(const char* name) const;
    void use() const;
    void stopUsing() const;

    void setInt(int location, int value) const;
    void setFloat(int location, float value) const;
    void setVec3(int location, const float* values) const;
    void setVec4(int location, const float* values) const;
    void setMatrix4(int location, bool transpose, const float* values) const;

    void printInfoLog(GLhandleARB object) const;
    // Deletes the shaders and the program if a program was built; the handles
    // keep their values.
    void release();
};

}  // namespace gl
