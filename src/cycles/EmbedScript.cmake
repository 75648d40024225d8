# Writes INPUT into OUTPUT as the text cycles::sceneScript() returns. The
# text goes in as hexadecimal bytes, so no character of it needs quoting.
file(READ ${INPUT} bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT} "// Made by EmbedScript.cmake from cycles_scene.py; edit that file instead.
#include \"cycles/Cycles.h\"

namespace cycles {
namespace {
const char scriptBytes[] = {
    ${bytes}
};
}  // namespace

const std::string& sceneScript()
{
    static const std::string text(scriptBytes, sizeof scriptBytes);
    return text;
}

}  // namespace cycles
")
