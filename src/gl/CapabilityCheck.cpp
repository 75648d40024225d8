/*
 * Tries to load the shader functions and, if that fails, gathers the driver's strings and the
 * system and machine names into a report with a support address; a GL context must be current for
 * the strings to be filled.
 */
#include "gl/CapabilityCheck.h"

#include "gl/ShaderProgram.h"
#include "platform/SystemInfo.h"
#include "platform/Url.h"

namespace gl {
namespace {

std::string glString(GLenum name)
{
    // glGetString returns null on an error, and building a std::string from null is undefined.
    const auto* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : "";
}

}  // namespace

platform::HardwareErrorDetails hardwareErrorDetails()
{
    platform::HardwareErrorDetails d;
    d.vendor = glString(GL_VENDOR);
    d.renderer = glString(GL_RENDERER);
    d.version = glString(GL_VERSION);
    auto os = platform::operatingSystemName();
    auto machine = platform::platformName();
    d.operatingSystem = os.shown;
    d.platform = machine.shown;

    // The driver's strings are outside text: they are percent-encoded so they
    // can only ever be values of the query.
    std::vector<std::pair<std::string, std::string>> query = {
        {"Vendor", d.vendor}, {"Renderer", d.renderer}, {"Opengl", d.version}};
    // A name without a query form is left out of the address, though the report still shows it.
    if (!machine.query.empty())
        query.emplace_back("Platform", machine.query);
    if (!os.query.empty())
        query.emplace_back("OS", os.query);
    d.supportUrl = platform::buildQuery(platform::graphicsProblemQueryBase(), query);
    d.supportText = platform::graphicsProblemPage();
    return d;
}

void runCapabilityCheck()
{
    ShaderProgram scratch;
    if (scratch.functions.load())
        return;
    platform::showHardwareErrorAndExit(hardwareErrorDetails());
}

}  // namespace gl
