/*
 * Wraps the ARB shader-object calls for one vertex and fragment shader pair. build() loads the
 * entry points that the other methods call through, so it comes first; the setters write to
 * whichever program is in use, so use() comes before them. The same context has to be current from
 * build() to release().
 */
#include "gl/ShaderProgram.h"

#include "platform/Messages.h"

#include <cstdio>
#include <vector>

namespace gl {

// Overwrites the three handles, so a program built earlier must be released before building again.
bool ShaderProgram::build(const char* vertexSource, const char* fragmentSource)
{
    if (!functions.load())
        return false;
    program = functions.glCreateProgramObjectARB();
    vertexShader = functions.glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
    fragmentShader = functions.glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    functions.glShaderSourceARB(vertexShader, 1, &vertexSource, nullptr);
    functions.glShaderSourceARB(fragmentShader, 1, &fragmentSource, nullptr);
    functions.glCompileShaderARB(vertexShader);
    functions.glCompileShaderARB(fragmentShader);
    functions.glAttachObjectARB(program, vertexShader);
    functions.glAttachObjectARB(program, fragmentShader);
    functions.glLinkProgramARB(program);
    // Logs are printed after linking, in the order vertex, fragment, program. A true result means
    // only that the entry points were loaded.
    printInfoLog(vertexShader);
    printInfoLog(fragmentShader);
    printInfoLog(program);
    return true;
}

int ShaderProgram::uniformLocation(const char* name) const
{
    // GL answers -1 for a name that is not an active uniform, and it ignores values set at
    // location -1.
    return functions.glGetUniformLocationARB(program, name);
}

void ShaderProgram::use() const { functions.glUseProgramObjectARB(program); }
void ShaderProgram::stopUsing() const { functions.glUseProgramObjectARB(0); }

void ShaderProgram::setInt(int location, int value) const { functions.glUniform1iARB(location, value); }
void ShaderProgram::setFloat(int location, float value) const { functions.glUniform1fARB(location, value); }
void ShaderProgram::setVec3(int location, const float* values) const { functions.glUniform3fvARB(location, 1, values); }
void ShaderProgram::setVec4(int location, const float* values) const { functions.glUniform4fvARB(location, 1, values); }

void ShaderProgram::setMatrix4(int location, bool transpose, const float* values) const
{
    functions.glUniformMatrix4fvARB(location, 1, transpose ? GL_TRUE : GL_FALSE, values);
}

void ShaderProgram::printInfoLog(GLhandleARB object) const
{
    GLint length = 0;
    functions.glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if (length < 1)
        return;
    // The reported length counts the terminating null; the extra zeroed byte keeps the text
    // terminated in any case.
    std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
    GLsizei written = 0;
    functions.glGetInfoLogARB(object, length, &written, log.data());
    platform::consoleLine(log.data());
}

void ShaderProgram::release()
{
    if (program == 0)
        return;
    // Attached shaders are only marked here; GL frees them once the program that holds them is
    // gone.
    functions.glDeleteObjectARB(vertexShader);
    functions.glDeleteObjectARB(fragmentShader);
    functions.glDeleteObjectARB(program);
}

}  // namespace gl
